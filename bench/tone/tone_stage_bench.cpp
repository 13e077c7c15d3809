// Processor time of the tone stage per second of 44100 Hz 16-bit stereo audio.
#include "audio/tone_stage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// The amplitudes add up to 9000 at most, so the int16_t cast cannot overflow; both channels carry
// the same samples.
std::vector<uint8_t> OneSecondOfMusic() {
    std::vector<uint8_t> pcm;
    for (int i = 0; i < 44100; ++i) {
        const double t = i / 44100.0;
        const double v = 6000.0 * std::sin(2 * 3.14159265 * 110.0 * t) + 3000.0 * std::sin(2 * 3.14159265 * 1760.0 * t);
        // Unsigned bits suit the byte split for negative samples too: -2 becomes 0xFFFE, stored
        // low byte first as FE FF.
        const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
        for (int ch = 0; ch < 2; ++ch) {
            pcm.push_back(static_cast<uint8_t>(s & 0xFF));
            pcm.push_back(static_cast<uint8_t>(s >> 8));
        }
    }
    return pcm;
}

// One iteration is one second of audio, processed in 4 KiB pieces as the device asks for it.
void Run(benchmark::State& state, int treble, int bass, int reverb, int chorus) {
    rdl::ToneStage stage;
    stage.SetFormat(44100, 16, 2);
    stage.SetLevel(rdl::ToneTreble, treble);
    stage.SetLevel(rdl::ToneBass, bass);
    stage.SetLevel(rdl::ToneReverb, reverb);
    stage.SetLevel(rdl::ToneChorus, chorus);
    const std::vector<uint8_t> music = OneSecondOfMusic();
    std::vector<uint8_t> pcm = music;
    for (auto _ : state) {
        // Process gets writable memory, so every iteration starts from the untouched copy, not
        // from audio already run through the stage; the pause keeps the copying out of the result.
        state.PauseTiming();
        pcm = music;
        state.ResumeTiming();
        // The 176400 bytes make 43 full pieces and a last one of 272, each a whole number of
        // 4-byte frames.
        for (size_t at = 0; at < pcm.size(); at += 4096)
            stage.Process(pcm.data() + at, std::min<size_t>(4096, pcm.size() - at));
        benchmark::DoNotOptimize(pcm.data());
    }
    // An iteration is one second of audio, so the rate is a multiple of real time: 2 ms per
    // iteration gives 500.
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AllFourFeatures(benchmark::State& state) {
    Run(state, 90, 90, 60, 60);
}
void BM_FlatBypass(benchmark::State& state) {
    Run(state, 75, 75, 0, 0);
}
void BM_ShelvesOnly(benchmark::State& state) {
    Run(state, 90, 40, 0, 0);
}

BENCHMARK(BM_AllFourFeatures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShelvesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatBypass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
