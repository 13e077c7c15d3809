// Seeking by time against playing: a seek 10 minutes into a long song, and the render of those
// 10 minutes it stands for. Both report song seconds per second; their ratio is the seek's gain.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/engine.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace {

using rdl::test::ModuleBuilder;

// Times a jump to a distant song position and the ordinary rendering that reaches the same place.
// Both benchmarks work on a Song, whose constructor loads the long module and starts it. The seek
// benchmark keeps one Song for all its iterations, while the render benchmark builds a new one
// each time with timing paused, then fills buffers until the target is reached or the song stops.
constexpr int32_t kRate = 44100;
// The target in frames, 600 * 44100 = 26460000.
constexpr int64_t kTenMinutes = 600LL * kRate;

// 128 positions (about 16 minutes) of four busy channels: looped and one-shot samples, with
// vibrato, slides, volume slides and arpeggios running on most rows.
ModuleBuilder LongSong() {
    ModuleBuilder b;
    for (int s = 1; s <= 4; ++s) {
        rdl::test::SampleDef def;
        def.name = "sample";
        def.data = ModuleBuilder::Sine(1500 * s, 24 + 8 * s);
        // Sample 4 has no loop and is the one-shot; the others loop from 300 up to 1500 * s, which
        // for sample 1 is a length of 1200.
        def.loopStart = s == 4 ? 0 : 300;
        def.loopLength = s == 4 ? 0 : 1500 * s - 300;
        b.Sample(s, def);
    }
    std::vector<int> order;
    for (int p = 0; p < 128; ++p) order.push_back(p % 4);
    b.Order(order);
    static const int kNotes[] = {428, 381, 339, 320, 285, 254, 226, 214};
    static const int kEffects[][2] = {{0x4, 0x46}, {0x1, 0x02}, {0xA, 0x03}, {0x0, 0x37}, {0x6, 0x01}, {0x2, 0x01}};
    for (int pattern = 0; pattern < 4; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < 4; ++c) {
                const int* effect = kEffects[(row + c + pattern) % 6];
                // Exactly one channel gets a note on each row, the one whose number equals row %
                // 4, so row 6 starts a note in channel 2 while the other three carry only their
                // effect.
                if (row % 4 == c) {
                    b.Cell(pattern, row, c, 1 + (row + c) % 4, kNotes[(row / 4 + c + pattern) % 8], effect[0],
                           effect[1]);
                } else {
                    b.Cell(pattern, row, c, 0, 0, effect[0], effect[1]);
                }
            }
        }
    }
    return b;
}

struct Song {
    rdl::Engine engine;
    rdl::OutputWriter writer;
    std::vector<uint8_t> buffer;

    Song() {
        engine.EngineOpen(kRate, 16, 2);
        engine.SetDeviceRate(kRate);
        engine.SetMixRate(kRate);
        engine.SetReferenceRate(kRate);
        const std::vector<uint8_t> bytes = LongSong().Build();
        engine.LoadModuleFromMemory(bytes.data(), bytes.size());
        engine.Play();
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(kRate);
        buffer.resize(static_cast<size_t>(rdl::OutputWriter::BufferSizeFor(kRate, 16, 2, 32)));
    }
};

void SetSongRate(benchmark::State& state, int64_t frames) {
    state.counters["song_s_per_s"] =
        benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_SeekTenMinutes(benchmark::State& state) {
    Song song;
    int64_t frames = 0;
    for (auto _ : state) {
        // Adds what SeekTo returns, not the requested target. From the second iteration on, the
        // seek starts from where the previous one left the song.
        frames += song.engine.SeekTo(kTenMinutes);
        benchmark::DoNotOptimize(song.engine.SongFrame());
    }
    SetSongRate(state, frames);
}
BENCHMARK(BM_SeekTenMinutes)->Unit(benchmark::kMillisecond);

void BM_RenderTenMinutes(benchmark::State& state) {
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Song song;
        state.ResumeTiming();
        // The status test ends the loop if the song stops short of the target. The last buffer may
        // run past the target, so the position actually reached is what gets counted.
        while (song.engine.SongFrame() < kTenMinutes && song.engine.Status() == rdl::Playing) {
            song.engine.FillBuffer(song.writer, song.buffer.data(), song.buffer.data() + song.buffer.size());
        }
        benchmark::DoNotOptimize(song.buffer.data());
        frames += song.engine.SongFrame();
    }
    SetSongRate(state, frames);
}
BENCHMARK(BM_RenderTenMinutes)->Unit(benchmark::kMillisecond);

}  // namespace
