// What the short buffers cost: the mixing thread's processor time per second of audio while a
// module plays in real time at 44100 Hz, 16-bit stereo, in buffers of 1/32 s, and how often the
// threads behind it wake for each buffer.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "engine/engine.h"
#include "tests/support/module_builder.h"

namespace {

// Every channel plays a looped sample on every row, so the mixer has all voices busy.
std::vector<uint8_t> BusySong(int channels) {
    rdl::test::ModuleBuilder builder;
    builder.Title("busy").Channels(channels);
    builder.Sample(1, rdl::test::SampleDef{"square", rdl::test::ModuleBuilder::Square(2048, 19, 60), 0, 2048, 40});
    builder.Sample(2, rdl::test::SampleDef{"square", rdl::test::ModuleBuilder::Square(1024, 7, 60), 0, 1024, 40});
    builder.Order({0, 0, 0, 0});
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < channels; ++ch) builder.Cell(0, row, ch, 1 + (row + ch) % 2, periods[(row + ch) % 8]);
    }
    builder.MinimumSize(4096);
    return builder.Build();
}

// Context switches of every thread of this process but the calling one (the mixing thread and
// the device's own): each time one of them sleeps and is woken counts one.
uint64_t OtherThreadsSwitches() {
    const std::string self = std::to_string(static_cast<long>(syscall(SYS_gettid)));
    uint64_t total = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    while (const dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid == "." || tid == ".." || tid == self) continue;
        std::ifstream status("/proc/self/task/" + tid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::strtoull(line.substr(line.find(':') + 1).c_str(), nullptr, 10);
        }
    }
    closedir(tasks);
    return total;
}

void MixingThreadCost(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    rdl::Engine engine;
    rdl::AudioOutput audio;
    audio.Attach(engine);
    audio.SetBufferDivisor(32);
    if (!engine.EngineOpen(44100, 16, 2)) {
        state.SkipWithError("the audio device did not start");
        return;
    }
    engine.SetMixRate(44100);
    engine.SetReferenceRate(44100);
    const std::vector<uint8_t> song = BusySong(channels);
    if (!engine.LoadModuleFromMemory(song.data(), song.size())) {
        state.SkipWithError("the module did not load");
        return;
    }
    engine.Play();
    constexpr uint64_t kBuffers = 32;  // one second of audio per iteration
    int64_t cpu = 0;
    uint64_t buffers = 0;
    uint64_t switches = 0;
    for (auto _ : state) {
        const uint64_t firstCycle = audio.CompletedCycles();
        const int64_t firstCpu = audio.MixingThreadCpuNanoseconds();
        const uint64_t firstSwitches = OtherThreadsSwitches();
        // Looked at rarely, so that this thread adds little to what the others do.
        while (audio.CompletedCycles() < firstCycle + kBuffers)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cpu += audio.MixingThreadCpuNanoseconds() - firstCpu;
        switches += OtherThreadsSwitches() - firstSwitches;
        buffers += audio.CompletedCycles() - firstCycle;
    }
    const double audioSeconds = static_cast<double>(buffers) * audio.BufferSize() / (44100.0 * 4.0);
    state.counters["cpu_ms_per_audio_s"] = static_cast<double>(cpu) / 1e6 / audioSeconds;
    state.counters["cpu_percent"] = static_cast<double>(cpu) / 1e7 / audioSeconds;
    // The device's thread and the mixing thread: about two while each wakes once per buffer.
    state.counters["wakeups_per_buffer"] = static_cast<double>(switches) / static_cast<double>(buffers);
    state.counters["late_buffers"] = static_cast<double>(audio.CompletedCycles() - audio.OnTimeCycles());
    engine.EngineClose();
    audio.ShutdownAudio();
}

BENCHMARK(MixingThreadCost)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
