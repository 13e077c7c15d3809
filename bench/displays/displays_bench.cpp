// Throughput of the band update and of each analyser renderer and pane style: reported, never asserted.
#include "displays/analyser_render.h"
#include "displays/spectrum.h"
#include "displays/wave_panes.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace rdl;

// Feeds pseudo-random bytes to the band analysis, the analyser renderers and the wave pane
// drawing, each timed in a benchmark of its own. The noise is a linear congruential step over a
// seed that the caller owns, and each benchmark starts from a fixed seed, so its input repeats
// from run to run. The two update benchmarks pass a span through the tap and then call UpdateBands
// in every iteration, while the drawing ones prepare their input once and time only the drawing.
int8_t NoiseByte(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after very few steps.
    return int8_t(seed >> 24);
}

BandSnapshot Bands(uint32_t& seed) {
    BandSnapshot s;
    for (int b = 0; b < kBandCount; ++b) {
        // The mask leaves 0 to 31 even for a negative byte, so the value runs from 1 to 32 and
        // cannot pass the peak set below: -1 gives 31 + 1 = 32.
        s.now[size_t(b)] = (NoiseByte(seed) & 0x1F) + 1;
        s.level[size_t(b)] = (NoiseByte(seed) & 0x1F) + 1;
        s.peak[size_t(b)] = 32;
        s.hold[size_t(b)] = 5;
    }
    return s;
}

void BM_UpdateBands(benchmark::State& state) {
    SpectrumAnalysis analysis;
    analysis.SetWindowOpen(true);
    uint32_t seed = 1;
    int8_t span[64];
    for (auto _ : state) {
        // The refill is inside the loop, so making 64 noise bytes is part of the measured time;
        // BM_CaptureSample fills its span beforehand.
        for (auto& v : span) v = NoiseByte(seed);
        SpectrumAnalysis::Tap(&analysis, span, 64, 4999);
        analysis.UpdateBands();
        benchmark::DoNotOptimize(analysis.BandLevel(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UpdateBands);

void BM_CaptureSample(benchmark::State& state) {
    SpectrumAnalysis analysis;
    analysis.SetWindowOpen(true);
    uint32_t seed = 2;
    int8_t span[1024];
    for (auto& v : span) v = NoiseByte(seed);
    for (auto _ : state) {
        SpectrumAnalysis::Tap(&analysis, span, 1024, 44100);
        analysis.UpdateBands();
    }
    state.SetItemsProcessed(state.iterations() * 1024);  // mixed frames
}
BENCHMARK(BM_CaptureSample);

template <int Mode>
void BM_Renderer(benchmark::State& state) {
    uint32_t seed = 3;
    const BandSnapshot bands = Bands(seed);
    AnalyserPicture picture;
    SiggyState siggy;
    for (auto _ : state) {
        switch (Mode) {
            case LedBars:
                DrawLedBars(bands, picture);
                break;
            case Flames:
                DrawFlames(bands, picture);
                break;
            case Waterfall:
                DrawWaterfall(bands, picture);
                break;
            default:
                DrawSiggy(Mode, bands, siggy, picture);
                break;
        }
        benchmark::DoNotOptimize(picture.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Renderer<LedBars>)->Name("BM_DrawLedBars");
BENCHMARK(BM_Renderer<Flames>)->Name("BM_DrawFlames");
BENCHMARK(BM_Renderer<Waterfall>)->Name("BM_DrawWaterfall");
BENCHMARK(BM_Renderer<SiggyLines>)->Name("BM_DrawSiggyLines");
BENCHMARK(BM_Renderer<SiggyLines2>)->Name("BM_DrawSiggyLines2");
BENCHMARK(BM_Renderer<SiggySolid>)->Name("BM_DrawSiggySolid");

void BM_DrawPane(benchmark::State& state) {
    WavePane pane;
    pane.style = int32_t(state.range(0));
    int32_t values[kPaneValues];
    uint32_t seed = 4;
    // A signed byte times 64 runs from -8192 to 8128.
    for (auto& v : values) v = NoiseByte(seed) * 64;
    for (auto _ : state) {
        DrawPane(pane, values);
        benchmark::DoNotOptimize(pane.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawPane)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
