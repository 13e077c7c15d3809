// A whole four-channel song with effects on most rows, rendered in the classic mode and in the
// accurate mode (argument 0 / 1): the cost of the tracker's rules beside the classic ones.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/bench_songs.h"
#include "engine/engine.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace {

using rdl::bench::AddLoopedSinesAndOrder;
using rdl::test::ModuleBuilder;

// Builds a song whose channels carry shifting effects and renders it from Play until the engine's
// status leaves Playing. The benchmark argument reaches the engine through SetAccurate before the
// module is loaded, and all other settings are the same for both runs. Each iteration makes a
// fresh engine, writer and buffer while timing is paused, so setup stays out of the result.
ModuleBuilder EffectsModule(int positions) {
    static const int kNotes[] = {428, 381, 339, 320, 285, 254, 226, 214, 190, 170, 160, 143};
    // Effect and parameter by row: arpeggio, vibrato, slides, portamento, volume slides, tremolo.
    static const int kEffects[][2] = {{0x0, 0x37}, {0x4, 0x46}, {0x1, 0x02}, {0x2, 0x02}, {0x3, 0x08}, {0xA, 0x02},
                                      {0x6, 0x01}, {0x5, 0x10}, {0x7, 0x44}, {0xE, 0x93}, {0x0, 0x00}, {0xC, 0x30}};
    ModuleBuilder b;
    AddLoopedSinesAndOrder(b, positions);
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < 4; ++c) {
                // Each channel reads three entries further on than the one before, and the second
                // pattern one further: row 0 of pattern 0 takes entries 0, 3, 6 and 9, so the
                // channels run different effects on one row.
                const int* effect = kEffects[(row + c * 3 + pattern) % 12];
                const bool note = row % 4 == 0;
                // Samples start on every fourth row only, but effect 0x3 gets a note value on any
                // row, because a tone portamento needs a target to slide to.
                b.Cell(pattern, row, c, note ? 1 + (row / 4 + c) % 4 : 0,
                       note || effect[0] == 0x3 ? kNotes[(row / 4 + c * 5 + pattern) % 12] : 0, effect[0], effect[1]);
            }
        }
    }
    return b;
}

void BM_WholeModuleByMode(benchmark::State& state) {
    const bool accurate = state.range(0) != 0;
    const std::vector<uint8_t> bytes = EffectsModule(8).Build();
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rdl::Engine engine;
        engine.EngineOpen(44100, 16, 2);
        engine.SetDeviceRate(44100);
        engine.SetAccurate(accurate);
        engine.LoadModuleFromMemory(bytes.data(), bytes.size());
        engine.Play();
        rdl::OutputWriter writer;
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(44100);
        std::vector<uint8_t> buffer(static_cast<size_t>(rdl::OutputWriter::BufferSizeFor(44100, 16, 2, 32)));
        state.ResumeTiming();
        while (engine.Status() == rdl::Playing) {
            engine.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
            // A frame is four bytes, two channels of 16 bits. The last buffer counts in full,
            // wherever in it the song ends.
            frames += static_cast<int64_t>(buffer.size() / 4);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeModuleByMode)->ArgName("accurate")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
