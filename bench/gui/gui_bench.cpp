// What the player's windows cost while a module plays: the main thread's processor time and the
// paint events per simulated second (the 32 buffers of one second, each refilled by the mixing
// thread and notified), with the main window alone, with the four restorable tool windows open,
// with a module loaded but stopped, and with the wave display or the pattern window alone open. Headless (offscreen);
// the device is driven by hand, so a simulated second takes as long as the work, not one real second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "displays/spectrum.h"
#include "engine/engine.h"
#include "playlist/playlist.h"
#include "shell/main_window.h"
#include "shell/player.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_device.h"
#include "ui/app_context.h"
#include "ui/frame_clock.h"
#include "ui/message_box.h"
#include "ui/profile.h"
#include "ui/tool_windows.h"
#include "ui/window_utils.h"

namespace rdl {
void InstallToolWindows(AppContext& context);
}

namespace {

using namespace rdl;

int64_t ThreadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

class PaintCounter : public QObject {
public:
    int64_t paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Four channels with a note on every row, the rows at speed 3: the place fields, the scopes and
// the analyser all change.
test::ModuleBuilder BusySong() {
    test::ModuleBuilder builder;
    builder.Title("busy").Channels(4);
    builder.Sample(1, test::SampleDef{"square", test::ModuleBuilder::Square(2048, 19, 60), 0, 2048, 40});
    builder.Sample(2, test::SampleDef{"sine", test::ModuleBuilder::Sine(1024, 60), 0, 1024, 40});
    builder.Order({0, 0, 0, 0, 0, 0, 0, 0});
    const int periods[] = {428, 381, 339, 320, 285, 254, 226, 214};
    for (int row = 0; row < 64; ++row) {
        for (int ch = 0; ch < 4; ++ch) builder.Cell(0, row, ch, 1 + (row + ch) % 2, periods[(row + ch) % 8]);
    }
    builder.Cell(0, 0, 0, 1, 428, 0xF, 3);
    builder.MinimumSize(4096);
    return builder;
}

// The last two open one window beside the main one: what each costs is its figure less the main
// window's alone, measured in the same run.
enum Scene { MainWindowPlaying = 0, ToolWindowsPlaying = 1, Stopped = 2, WaveDisplayPlaying = 3, PatternPlaying = 4 };

void GuiCost(benchmark::State& state) {
    const auto scene = static_cast<Scene>(state.range(0));
    QTemporaryDir dir;
    SetProfilePath(dir.filePath("Rondelay.ini").toStdString());
    WriteProfileInt("Freq", 44100);
    SetBoxRunner([](const BoxRequest&) {});
    StartPM();
    const std::string module = dir.filePath("busy.mod").toStdString();
    if (!BusySong().WriteTo(module)) {
        state.SkipWithError("cannot write the module");
        return;
    }

    SpectrumAnalysis analysis;
    analysis.ResetBands();
    Engine engine;
    auto owned = std::make_unique<TestDevice>();
    TestDevice* device = owned.get();
    AudioOutput audio(std::move(owned));
    audio.Attach(engine);
    engine.SetAnalyserTap(&SpectrumAnalysis::Tap, &analysis);
    audio.SetBufferHook([&analysis] { analysis.UpdateBands(); });
    PlayList list;
    list.AddFile(module);
    Player player(engine, audio, list, &analysis);
    AppContext context;
    context.engine = &engine;
    context.audio = &audio;
    context.playList = &list;
    context.analysis = &analysis;
    LaunchOptions options;
    options.skipSetup = true;
    auto* window = new MainWindow(context, player, options);
    InstallToolWindows(context);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    if (engine.Status() != Ready) {
        state.SkipWithError("the module did not load");
        return;
    }
    if (scene == ToolWindowsPlaying) {
        for (ToolWindow* tool : {&context.toolWindows.sampleList, &context.toolWindows.waveDisplay,
                                 &context.toolWindows.analyser, &context.toolWindows.playList})
            OpenTool(*tool);
    }
    if (scene == WaveDisplayPlaying) OpenTool(context.toolWindows.waveDisplay);
    if (scene == PatternPlaying) OpenTool(context.toolWindows.pattern);
    if (scene != Stopped) player.Play();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    PaintCounter counter;
    qApp->installEventFilter(&counter);
    // The frame clock keeps simulated time: a buffer is 1/32 s.
    int64_t simulatedMs = 0;
    FrameClock::SetTimeSource([&simulatedMs] { return simulatedMs; });
    uint64_t cycle = audio.CompletedCycles();
    int64_t cpu = 0;
    int64_t seconds = 0;
    for (auto _ : state) {
        // The song starts again whenever it has ended.
        if (scene != Stopped && engine.Status() != Playing) {
            player.Play();
            QCoreApplication::processEvents();
        }
        for (int buffer = 0; buffer < 32; ++buffer) {
            device->TakeBuffer(static_cast<int>(cycle % 4));
            // The mixing thread refills and notifies; the main thread takes what it posted. Only
            // the taking is counted, not this wait. A thread resting on a silent ring takes none.
            while (audio.CompletedCycles() == cycle && !audio.Resting()) std::this_thread::yield();
            cycle = audio.CompletedCycles();
            simulatedMs = (seconds * 32 + buffer) * 1000 / 32;
            const int64_t start = ThreadCpuNanoseconds();
            QCoreApplication::processEvents();
            cpu += ThreadCpuNanoseconds() - start;
        }
        ++seconds;
    }
    qApp->removeEventFilter(&counter);
    FrameClock::SetTimeSource(nullptr);
    state.counters["main_cpu_ms_per_sim_s"] = static_cast<double>(cpu) / 1e6 / static_cast<double>(seconds);
    state.counters["paints_per_sim_s"] = static_cast<double>(counter.paints) / static_cast<double>(seconds);

    CloseTool(context.toolWindows.mixer);
    CloseTool(context.toolWindows.sampleList);
    window->Destroy();
    delete window->Frame();
    audio.SetBufferHook(nullptr);
    engine.SetAnalyserTap(nullptr, nullptr);
    SetBoxRunner(nullptr);
    SetProfilePath("");
}

BENCHMARK(GuiCost)
    ->ArgName("scene")
    ->Arg(MainWindowPlaying)
    ->Arg(ToolWindowsPlaying)
    ->Arg(Stopped)
    ->Arg(WaveDisplayPlaying)
    ->Arg(PatternPlaying)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
