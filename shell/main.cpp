// The entry point: the hand-over to a running player, process state in its fixed order, the
// command line, the windows, the loop, and the teardown. Every path ends with exit code 0, but
// a hand-over the running player did not take and a start without a display (1), and an
// option the program does not know (2).
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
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
#include "engine/module_names.h"
#include "engine/openmpt_library.h"
#include "engine/packed.h"
#include "engine/song_slot.h"
#include "playlist/list_file.h"
#include "engine/subsong_name.h"
#include "playlist/playlist.h"
#include "shell/command_line.h"
#include "shell/display_check.h"
#include "shell/main_window.h"
#include "shell/mpris.h"
#include "shell/player.h"
#include "shell/program.h"
#include "shell/single_instance.h"
#include "ui/app_context.h"
#include "ui/pm_error.h"
#include "ui/tool_windows.h"
#include "ui/window_utils.h"

// Hand-overs from later starts can be traced with QT_LOGGING_RULES="rondelay.shell.info=true".
Q_LOGGING_CATEGORY(lcStart, "rondelay.shell", QtWarningMsg)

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

// A start while this user's player runs: its files go to that player (as absolute paths, list
// files read as a new start would read them) and it ends without a window or the sound card.
// With -new, -help or an invalid option it goes on as a start of its own. True: handed over.
bool HandOverToRunningPlayer(rdl::SingleInstance& instance, const std::vector<std::string>& arguments, int& exitCode) {
    using namespace rdl;
    std::string problem;
    const std::string folder = InstanceFolder(&problem);
    const SingleInstance::Role role = instance.Claim(folder, InstanceName());
    if (role == SingleInstance::Role::Alone) {
        std::fprintf(stderr, "Rondelay: running without the one-instance check: %s\n",
                     (problem.empty() ? instance.Problem() : problem).c_str());
    }
    if (role != SingleInstance::Role::Secondary) return false;
    PlayList handed;
    LaunchOptions wanted;
    SetSubsongCountMode(ProfileAccurate());
    if (ReadCommandLine(arguments, handed, wanted, false) != CommandLineResult::Continue || wanted.newInstance) {
        return false;
    }
    HandOver handOver;
    for (const PlayListEntry* entry = handed.Head(); entry != nullptr; entry = entry->next) {
        handOver.files.push_back(entry->name);
    }
    handOver.raise = !wanted.startMinimized;
    exitCode = 0;
    if (instance.Send(handOver)) return true;
    // The running player ended just now: this start goes on as the player.
    if (instance.GetRole() == SingleInstance::Role::Primary) return false;
    std::fprintf(stderr, "Rondelay: %s\n", instance.Problem().c_str());
    exitCode = 1;
    return true;
}

void RaiseWindow(QWidget* frame) {
    if (frame->isMinimized()) frame->showNormal();
    frame->show();
    frame->raise();
    frame->activateWindow();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace rdl;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    if (std::any_of(arguments.begin(), arguments.end(), IsVersionOption)) {
        PrintVersion();
        return 0;
    }
    // Before anything else, so that a second start leaves the running player's log alone.
    SingleInstance instance;
    if (int exitCode = 0; HandOverToRunningPlayer(instance, arguments, exitCode)) return exitCode;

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
    // The other formats' names come from libopenmpt, asked only once a name that is no MOD's is
    // judged.
    SetOtherModuleExtensionSource([] { return OpenMptExtensions(); });
    SongSlot engine;  // the MOD engine, or libopenmpt for the other formats
    AudioOutput audio;
    audio.Attach(engine);
    engine.SetAnalyserTap(&SpectrumAnalysis::Tap, &analysis);
    audio.SetBufferHook([&analysis] { analysis.UpdateBands(); });
    PlayList playList;

    // The windows repaint small areas often (the song place, the scopes). Through MIT-SHM, Qt
    // waits for the X server (a round trip, and a second thread woken) before it paints again
    // where it sent pixels last; sending the pixels over the connection costs less.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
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
    // The modules named are listed song by song as the playback mode of the settings finds them.
    SetSubsongCountMode(ProfileAccurate());
    switch (ReadCommandLine(arguments, playList, options)) {
        case CommandLineResult::Stop:
            return 0;
        case CommandLineResult::Invalid:
            return 2;
        case CommandLineResult::Continue:
            break;
    }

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

    // Files from a later start or the desktop go in as a drop; before the output is open the
    // start-up plays the list itself.
    const auto addFiles = [&context, &engine, &player](const std::vector<std::string>& files, bool advance) {
        const auto& add = context.fileDialogs.addDroppedPaths;
        if (files.empty() || !add || !add(files)) return false;
        if (advance && engine.IsOpen()) player.FilesAdded();
        return true;
    };

    if (mainFrame != nullptr) {
        CloseOnTermination(mainFrame);
        instance.Serve([&addFiles, mainFrame](const HandOver& handOver) {
            qCInfo(lcStart, "handed over: %d files", static_cast<int>(handOver.files.size()));
            addFiles(handOver.files, true);
            if (handOver.raise) RaiseWindow(mainFrame);
        });
        MprisHooks hooks;
        hooks.command = [&context](int id) {
            if (context.command) context.command(id);
        };
        hooks.open = [&engine, &playList](const std::string& path) {
            // As a drop of one file, but byte for byte: a name that is not UTF-8 would not come
            // through the window's text forms.
            const std::string name = MakeAbsoluteName(path);
            if (!IsExistingRegularFile(name) && !IsArchiveEntryName(name)) return false;
            for (const std::string& entry : PackedEntryNames(name)) playList.AddFile(entry);
            playList.SetInsertBefore(nullptr);
            // As a double click in the play list window: this entry next.
            if (engine.IsOpen()) playList.PlayEntry(playList.FindEntry(name));
            return true;
        };
        hooks.raise = [mainFrame] { RaiseWindow(mainFrame); };
        hooks.quit = [mainFrame] { mainFrame->close(); };
        MprisService mpris(player, engine, playList, std::move(hooks));
        QString noBus;
        if (!SessionBusExists(&noBus)) {
            std::fprintf(stderr, "Rondelay: %s; the desktop's media controls are off\n",
                         noBus.toLocal8Bit().constData());
        } else if (!mpris.Start(QDBusConnection::sessionBus())) {
            std::fprintf(stderr, "Rondelay: %s; the desktop's media controls are off\n",
                         mpris.Problem().toLocal8Bit().constData());
        }
        QApplication::exec();
        instance.StopServing();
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
