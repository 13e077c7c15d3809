// The entry point: process state in its fixed order, the command line, the windows, the loop,
// and the teardown. Every path ends with exit code 0, except a start without a display (1).
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "audio/error_log.h"
#include "displays/spectrum.h"
#include "engine/engine.h"
#include "playlist/playlist.h"
#include "shell/command_line.h"
#include "shell/display_check.h"
#include "shell/main_window.h"
#include "shell/player.h"
#include "shell/program.h"
#include "ui/app_context.h"
#include "ui/pm_error.h"
#include "ui/tool_windows.h"
#include "ui/window_utils.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// Ctrl-C in the terminal or a polite kill closes the main window as Close does, so the
// settings are saved; the handler only writes a byte that the message loop picks up.
void CloseOnTermination(QWidget* frame) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, frame);
    QObject::connect(notifier, &QSocketNotifier::activated, frame, [frame] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        frame->close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace rdl;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // Without a display nothing is done; asked for the syntax, the terminal still gets it.
    if (!DisplayExpected(arguments)) {
        if (std::any_of(arguments.begin(), arguments.end(), IsHelpOption)) {
            PrintSyntax();
            return 0;
        }
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        return 1;
    }
    // Process state, in order: the error log anew, the analyser, the engine with the audio output
    // (destroyed in reverse: the mixing thread ends before the engine goes), the play list.
    // The log names the program file itself: argv[0] is only the name the shell was given.
    StartLog();
    SpectrumAnalysis analysis;
    analysis.ResetBands();
    Engine engine;
    AudioOutput audio;
    audio.Attach(engine);
    engine.SetAnalyserTap(&SpectrumAnalysis::Tap, &analysis);
    audio.SetBufferHook([&analysis] { analysis.UpdateBands(); });
    PlayList playList;

    std::optional<PlatformStartGuard> platformStart(std::in_place);
    QApplication application(argc, argv);
    platformStart.reset();
    QApplication::setQuitOnLastWindowClosed(false);  // the main frame's close ends the program
    QApplication::setApplicationName(ApplicationName);
    QGuiApplication::setDesktopFileName("io.github.rondelay.Rondelay");
    StartPM();

    // The arguments again: the application has taken its own (-platform and the like) out.
    arguments.clear();
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    LaunchOptions options;
    if (ReadCommandLine(arguments, playList, options) == CommandLineResult::Stop) return 0;

    // The hidden object window: it handles nothing, but carries the program title.
    QWidget objectWindow;
    objectWindow.setObjectName("ObjWnd");
    objectWindow.setWindowTitle(ProgramTitle);

    // The player core between the windows and the engine; every transport command goes through it.
    Player player(engine, audio, playList, &analysis);
    player.SetQuitAtEnd(options.quitAtEnd);

    AppContext context;
    context.engine = &engine;
    context.audio = &audio;
    context.playList = &playList;
    context.analysis = &analysis;
    auto* mainWindow = new MainWindow(context, player, options);
    DialogFrame* mainFrame = mainWindow->Frame();
    InstallToolWindows(context);

    if (mainFrame != nullptr) {
        CloseOnTermination(mainFrame);
        QApplication::exec();
    } else {
        ShowPMError("Unable to open window...");
    }

    // The mixer and the sample list go first, then the main window closes the others and stops
    // the engine.
    CloseTool(context.toolWindows.mixer);
    CloseTool(context.toolWindows.sampleList);
    mainWindow->Destroy();
    delete mainFrame;
    audio.SetBufferHook(nullptr);
    audio.ShutdownAudio();
    return 0;
}
