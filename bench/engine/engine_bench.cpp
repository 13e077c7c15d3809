// Render throughput through the 16-bit stereo writer at 44100 frames/s: mixed frames per second
// and nanoseconds per channel-frame (time over frames times channels).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/bench_songs.h"
#include "engine/engine.h"
#include "engine/interpolation.h"
#include "engine/output_rules.h"
#include "engine/render_kernels.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace {

using rdl::bench::AddLoopedSinesAndOrder;
using rdl::test::ModuleBuilder;

// Every channel plays looped notes all song long, no effects: the mixer's steady state.
ModuleBuilder PlainModule(int channels, int positions) {
    // Twelve periods, indexed modulo 12 below. Channels step through them by 5, which shares no
    // factor with 12, so eight channels start on eight different notes: 0, 5, 10, 3, 8, 1, 6, 11.
    static const int kNotes[] = {428, 381, 339, 320, 285, 254, 226, 214, 190, 170, 160, 143};
    ModuleBuilder b;
    b.Channels(channels);
    AddLoopedSinesAndOrder(b, positions);
    for (int pattern = 0; pattern < 2; ++pattern) {
        // A note on every eighth row is enough: the samples loop, so the voices keep sounding over
        // the empty rows between.
        for (int row = 0; row < 64; row += 8) {
            for (int c = 0; c < channels; ++c) {
                // For pattern 1, row 16, channel 3: sample 1 + (2 + 3) % 4 = 2 and note (2 + 15 +
                // 1) % 12 = 6, period 226.
                b.Cell(pattern, row, c, 1 + (row / 8 + c) % 4, kNotes[(row / 8 + c * 5 + pattern) % 12]);
            }
        }
    }
    return b;
}

// An engine already playing the given module, with the writer and the one buffer that every fill
// overwrites.
struct Player {
    rdl::Engine engine;
    rdl::OutputWriter writer;
    std::vector<uint8_t> buffer;

    explicit Player(const ModuleBuilder& module, int quality = 100) {
        engine.EngineOpen(44100, 16, 2);
        engine.SetDeviceRate(44100);
        // Quality changes only the rate the engine mixes at; the device and the writer stay at
        // 44100, so the buffer size is the same at every quality.
        const int32_t mixRate = rdl::MixRateForQuality(quality, 44100);
        engine.SetMixRate(mixRate);
        engine.SetReferenceRate(rdl::ReferenceRateForSpeed(100, mixRate));
        const std::vector<uint8_t> bytes = module.Build();
        engine.LoadModuleFromMemory(bytes.data(), bytes.size());
        engine.Play();
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(44100);
        buffer.resize(static_cast<size_t>(rdl::OutputWriter::BufferSizeFor(44100, 16, 2, 32)));
    }

    void FillBuffer() { engine.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size()); }
};

// The library divides a rate counter by the measured time, and kInvert takes the reciprocal. With
// 44100 frames of 4 channels in 1 ms, 1.764e-4 over 0.001 s inverts to about 5.67, the nanoseconds
// per channel-frame.
void SetCounters(benchmark::State& state, int64_t frames, int channels) {
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["ns_per_channel_frame"] = benchmark::Counter(
        static_cast<double>(frames) * channels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One player serves all iterations, each of which times a single buffer, so setting up stays
// outside the measurement.
void BM_RenderChannels(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    Player player(PlainModule(channels, 128));
    // A stereo frame of 16-bit samples takes 4 bytes.
    const int64_t framesPerBuffer = static_cast<int64_t>(player.buffer.size() / 4);
    int64_t frames = 0;
    for (auto _ : state) {
        // The library chooses the number of iterations, which may outlast even 128 positions; the
        // song is then started again.
        if (player.engine.Status() != rdl::Playing) player.engine.Play();
        player.FillBuffer();
        benchmark::DoNotOptimize(player.buffer.data());
        frames += framesPerBuffer;
    }
    SetCounters(state, frames, channels);
}
BENCHMARK(BM_RenderChannels)->Arg(4)->Arg(6)->Arg(8);

// A whole four-channel song from the start to its end, buffer by buffer.
void BM_WholeModule(benchmark::State& state) {
    const ModuleBuilder module = PlainModule(4, 8);
    int64_t frames = 0;
    for (auto _ : state) {
        // Every iteration needs a fresh player, since the song is played to its end; building and
        // loading it is kept off the clock.
        state.PauseTiming();
        Player player(module);
        state.ResumeTiming();
        while (player.engine.Status() == rdl::Playing) {
            player.FillBuffer();
            // Whole buffers are counted, including the one in which the song ends.
            frames += static_cast<int64_t>(player.buffer.size() / 4);
        }
        benchmark::DoNotOptimize(player.buffer.data());
    }
    SetCounters(state, frames, 4);
}
BENCHMARK(BM_WholeModule)->Unit(benchmark::kMillisecond);

// The same with the wave display open: every full capture is taken after each buffer.
void BM_WholeModuleWithScopes(benchmark::State& state) {
    const ModuleBuilder module = PlainModule(4, 8);
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Player player(module);
        state.ResumeTiming();
        while (player.engine.Status() == rdl::Playing) {
            player.FillBuffer();
            frames += static_cast<int64_t>(player.buffer.size() / 4);
            for (int c = 0; c < rdl::kMaxChannels; ++c) {
                rdl::ChannelScope& scope = player.engine.Scope(c);
                // Only a full capture is read; a partial one is left to fill. Storing 0 afterwards
                // marks the scope empty, and the release order keeps the read of the values ahead
                // of that store.
                if (scope.count.load(std::memory_order_acquire) == rdl::kScopeValues) {
                    benchmark::DoNotOptimize(scope.values[0]);
                    scope.count.store(0, std::memory_order_release);
                }
            }
        }
        benchmark::DoNotOptimize(player.buffer.data());
    }
    SetCounters(state, frames, 4);
}
BENCHMARK(BM_WholeModuleWithScopes)->Unit(benchmark::kMillisecond);

// Quality 50: half the frames are mixed, each stored twice; counted in mixed frames.
void BM_WholeModuleHalfQuality(benchmark::State& state) {
    const ModuleBuilder module = PlainModule(4, 8);
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Player player(module, 50);
        state.ResumeTiming();
        while (player.engine.Status() == rdl::Playing) {
            player.FillBuffer();
            // Eight bytes per mixed frame, 4 for each of its two copies: 5512 bytes would hold
            // 1378 stored frames but 689 mixed ones.
            frames += static_cast<int64_t>(player.buffer.size() / 8);
        }
        benchmark::DoNotOptimize(player.buffer.data());
    }
    SetCounters(state, frames, 4);
}
BENCHMARK(BM_WholeModuleHalfQuality)->Unit(benchmark::kMillisecond);

// The same through the plain loops, as on a processor without AVX2.
void BM_WholeModulePlainLoops(benchmark::State& state) {
    // The switch belongs to no single engine, so it must be turned on again afterwards, or the
    // benchmarks run later in this process would use the plain loops too.
    rdl::SetWideKernelsEnabled(false);
    BM_WholeModule(state);
    rdl::SetWideKernelsEnabled(true);
}
BENCHMARK(BM_WholeModulePlainLoops)->Unit(benchmark::kMillisecond);

// The whole song read in each way between the bytes: 0 None, 1 Linear, 2 Cubic, 3 Sinc, and the
// Amiga models 4 (A500) and 5 (A1200).
void BM_WholeModuleInterpolation(benchmark::State& state) {
    const ModuleBuilder module = PlainModule(4, 8);
    const int32_t mode = static_cast<int32_t>(state.range(0));
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Player player(module);
        // Set before the first buffer is filled, so the whole song is rendered in this mode.
        player.engine.SetInterpolation(mode);
        state.ResumeTiming();
        while (player.engine.Status() == rdl::Playing) {
            player.FillBuffer();
            frames += static_cast<int64_t>(player.buffer.size() / 4);
        }
        benchmark::DoNotOptimize(player.buffer.data());
    }
    SetCounters(state, frames, 4);
    state.SetLabel(rdl::InterpolationName(mode));
}
// DenseRange includes both ends, giving six runs, one per mode.
BENCHMARK(BM_WholeModuleInterpolation)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
