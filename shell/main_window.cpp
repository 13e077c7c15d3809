// The main window: start-up steps, transport, song advance, player notification and sliders.
#include "shell/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "engine/engine.h"
#include "ui/command_ids.h"
#include "ui/message_box.h"
#include "ui/profile.h"
#include "shell/program.h"
#include "shell/setup_dialog.h"
#include "ui/window_utils.h"

// The song advance can be traced with QT_LOGGING_RULES="rondelay.shell.info=true".
Q_LOGGING_CATEGORY(lcShell, "rondelay.shell", QtWarningMsg)

namespace rdl {

namespace {

// Two digits, the tens first. Values of 100 and more (song positions up to 127) are shown in
// full, three digits, rather than with a tens "digit" that is no digit.
QString TwoDigits(int32_t value) {
    if (value < 0) value = 0;
    return value < 10 ? "0" + QString::number(value) : QString::number(value);
}

int8_t LowByte(int value) {
    return static_cast<int8_t>(value & 0xFF);
}

}  // namespace

MainWindow::MainWindow(AppContext& context, const LaunchOptions& options)
    : QWidget(nullptr), m_context(context), m_options(options) {
    BuildControls();
    BuildMenu();
    m_frame = CreateDialogWindow(nullptr, ProgramTitle, this, m_menuBar);
    // Only once the client sits in its frame: a style sheet set before the move makes Qt give
    // the controls the application's font instead of the template's.
    SetTemplateGroupBoxStyle(this);
    m_frame->setObjectName("MainFrame");
    for (QAction* key : m_hiddenKeys) m_frame->addAction(key);
    QIcon icon(":/rondelay/icon3011.png");
    icon.addFile(":/rondelay/icon3011_64.png");
    m_frame->setWindowIcon(icon);
    m_frame->onSave = [this] {
        if (!m_quitRequested) SaveSettings();
    };
    m_frame->onQuit = [this] { Quit(); };
    setAcceptDrops(true);
    onQuit = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };

    m_context.mainFrame = m_frame;
    m_context.command = [this](int id) { command(id); };
    m_context.loadNext = [this] { LoadNext(); };
    m_context.transportMode = [this] { return m_state.transportMode; };
    m_context.setHoldNext = [this](bool hold) { m_state.holdNext = hold; };
    if (m_context.playList != nullptr) m_context.playList->SetHost(this);

    // The rest of the start-up runs inside the message loop.
    QMetaObject::invokeMethod(
        this, [this] { Init(); }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    Destroy();
}

void MainWindow::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_context.audio != nullptr) m_context.audio->SetNotifyTarget(nullptr);
    ToolWindows& tools = m_context.toolWindows;
    CloseTool(tools.mixer);
    CloseTool(tools.waveDisplay);
    CloseTool(tools.playList);
    CloseTool(tools.sampleList);
    CloseTool(tools.analyser);
    if (m_context.engine != nullptr) m_context.engine->EngineClose();
    if (m_context.playList != nullptr) m_context.playList->SetHost(nullptr);
    m_context.command = nullptr;
    m_context.loadNext = nullptr;
    m_context.transportMode = nullptr;
    m_context.setHoldNext = nullptr;
}

void MainWindow::Quit() {
    // Once the loop is asked to end, nothing else is handled (a close posted later never runs).
    m_quitRequested = true;
    if (onQuit) onQuit();
}

QScrollBar* MainWindow::Slider(int sliderId) const {
    const auto found = m_sliders.find(sliderId);
    return found != m_sliders.end() ? found->second : nullptr;
}

QLabel* MainWindow::Field(int id) const {
    const auto found = m_fields.find(id);
    return found != m_fields.end() ? found->second : nullptr;
}

QToolButton* MainWindow::Button(int id) const {
    const auto found = m_buttons.find(id);
    return found != m_buttons.end() ? found->second : nullptr;
}

QAction* MainWindow::Action(int id) const {
    const auto found = m_actions.find(id);
    return found != m_actions.end() ? found->second : nullptr;
}

void MainWindow::SetChecked(int id, bool on) {
    if (QAction* action = Action(id)) action->setChecked(on);
}

void MainWindow::SetEnabledItem(int id, bool on) {
    if (QAction* action = Action(id)) action->setEnabled(on);
}

void MainWindow::SetField(int id, const QString& text) {
    if (QLabel* label = Field(id)) label->setText(text);
}

QString MainWindow::NoSongText() const {
    const SetupFormat& f = m_state.format;
    return QString("(no song) %1 Hz, %2 bits, %3").arg(f.rate).arg(f.bits).arg(f.channels == 1 ? "mono" : "stereo");
}

void MainWindow::SetFrameTitle(const QString& title) {
    m_frame->setWindowTitle(title);
}

void MainWindow::Init() {
    if (m_destroyed || m_quitRequested) return;
    const QSize size = m_frame->size();
    const bool restored = RestoreWindowPos("ScrPos1", m_frame);
    m_frame->resize(size);
    FitFrameToClient(m_frame, true);
    if (ReadProfileInt("MiniWin", 0, 0, 1) == 1) ToggleMiniWindow();
    if (!restored) {
        CentreWindow(m_frame);
    } else {
        m_frame->show();
        m_frame->raise();
        m_frame->activateWindow();
    }
    if (m_options.startMinimized) m_frame->showMinimized();
    for (auto& [id, bar] : m_sliders) SbSetRange(bar, 0, 100);
    LoadSettings();
    SetTransport(ModeNoSong);
    SetChecked(cmd::MiniWindow, m_state.miniWindow);
    if (m_context.audio != nullptr) m_context.audio->SetNotifyTarget(this);
    QMetaObject::invokeMethod(
        this, [this] { StartAudio(); }, Qt::QueuedConnection);
}

void MainWindow::StartAudio() {
    if (m_destroyed || m_quitRequested) return;
    if (!ChooseAndOpenOutput(m_context, m_options, m_state.format, m_state.bufferDivisor, [this] { Quit(); })) {
        // The program ends: with saving after a failed start; after a cancel the quit comes first.
        QMetaObject::invokeMethod(
            m_frame,
            [this] {
                if (!m_quitRequested) m_frame->close();
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_context.engine != nullptr) m_context.engine->SetModuleDescription("");
    SetField(3015, NoSongText());
    LoadSettings();
    if (m_context.playList != nullptr && !m_context.playList->IsEmpty()) LoadNext();
}

void MainWindow::SetTransport(int32_t mode) {
    Engine* engine = m_context.engine;
    if (engine != nullptr) {
        if (mode == ModeStopped) {
            engine->Stop();
        } else if (mode == ModePlaying) {
            engine->Play();
        } else if (mode == ModePaused) {
            if (engine->IsPaused()) mode = ModePlaying;
            engine->TogglePause();
        }
    }
    struct Control {
        int button, item;
        bool on[4];
    };
    static constexpr Control Table[] = {
        {cmd::PlayButton, cmd::Play, {false, true, false, false}},
        {cmd::StopButton, cmd::Stop, {false, false, false, true}},
        {cmd::CueButton, cmd::Cue, {false, false, false, true}},
        {cmd::ReviewButton, cmd::Review, {false, false, false, true}},
        {cmd::PauseButton, cmd::Pause, {false, false, true, true}},
    };
    const int row = std::clamp(mode, 0, 3);
    for (const Control& control : Table) {
        if (QToolButton* button = Button(control.button)) button->setEnabled(control.on[row]);
        SetEnabledItem(control.item, control.on[row]);
    }
    m_state.transportMode = mode;
    if (m_context.toolWindows.refreshListStatus) m_context.toolWindows.refreshListStatus();
}

void MainWindow::LoadNext() {
    if (m_destroyed || m_quitRequested || m_loading) return;
    m_loading = true;
    Engine* engine = m_context.engine;
    PlayList* list = m_context.playList;
    for (;;) {
        const std::string name = list != nullptr ? list->NextFileToPlay() : std::string();
        if (name.empty()) {
            qCInfo(lcShell, "play list exhausted");
            m_state.holdNext = true;
            if (m_options.quitAtEnd) Quit();
            break;
        }
        const QString shownName = QString::fromStdString(name);
        SetField(3015, "(loading " + shownName + ")");
        SetTransport(ModeStopped);
        if (engine != nullptr && engine->LoadModule(name)) {
            SetField(3015, "\"" + QString::fromStdString(engine->GetModuleTitle()) + "\" " +
                               QString::number(engine->GetChannelCount()) + " channel");
            SetFrameTitle(QString(ProgramTitlePrefix) + QFileInfo(shownName).fileName());
            m_state.holdNext = !m_state.autoPlay;
            if (!m_state.holdNext) SetTransport(ModePlaying);
            qCInfo(lcShell, "loaded %s", name.c_str());
            ToolSongLoaded(m_context.toolWindows.sampleList);
            break;
        }
        qCInfo(lcShell, "cannot load %s", name.c_str());
        if (list != nullptr) list->RemoveFile(name);
        SetField(3015, NoSongText());
        m_state.holdNext = false;
        SetFrameTitle(ProgramTitle);
        ShowBox({"Loading Error", "Error loading MOD file \"" + shownName + "\"", BoxIcon::None, m_frame});
        SetTransport(ModeNoSong);
        ToolSongLoaded(m_context.toolWindows.sampleList);
        if (m_quitRequested || m_destroyed) break;
    }
    m_loading = false;
}

void MainWindow::PlayerNotify() {
    // Mixing thread: at most one notification waits in the queue.
    if (!m_notifyPending.exchange(true, std::memory_order_acq_rel)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_notifyPending.store(false, std::memory_order_release);
                HandlePlayerNotify();
            },
            Qt::QueuedConnection);
    }
}

void MainWindow::HandlePlayerNotify() {
    if (m_destroyed || m_quitRequested) return;
    Engine* engine = m_context.engine;
    if (engine == nullptr) return;
    const int32_t row = engine->GetRow();
    const int32_t position = engine->GetPosition();
    const int32_t length = engine->GetSongLength();
    if (row != m_state.shownRow) {
        SetField(3012, TwoDigits(row));
        m_state.shownRow = row;
    }
    if (position != m_state.shownPosition) {
        SetField(3013, TwoDigits(position));
        m_state.shownPosition = position;
    }
    if (length != m_state.shownLength) {
        SetField(3014, "/" + TwoDigits(length));
        m_state.shownLength = length;
    }
    if (engine->Status() != Ready) {
        m_state.holdNext = false;
    } else if (!m_loading) {
        if (m_state.transportMode != ModeStopped) SetTransport(ModeStopped);
        if (!m_state.holdNext) LoadNext();
    }
    if (m_destroyed || m_quitRequested) return;
    NotifyTool(m_context.toolWindows.sampleList);
    NotifyTool(m_context.toolWindows.waveDisplay);
    NotifyTool(m_context.toolWindows.analyser);
}

void MainWindow::OpenModules() {
    const auto& open = m_context.fileDialogs.openModFilesDialog;
    if (open && open()) FilesAdded();
}

void MainWindow::FilesAdded() {
    m_state.holdNext = false;
    const bool playing = m_context.engine != nullptr && m_context.engine->Status() == Playing;
    if (!playing || m_state.transportMode < ModePaused) LoadNext();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls() && m_context.fileDialogs.addDroppedPaths) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    const auto& add = m_context.fileDialogs.addDroppedPaths;
    if (!paths.empty() && add && add(paths)) FilesAdded();
    event->acceptProposedAction();
}

void MainWindow::SliderAction(int sliderId, int action) {
    QScrollBar* bar = Slider(sliderId);
    if (bar == nullptr) return;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            Scroll(sliderId, ScrollCommand::LineUp);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            Scroll(sliderId, ScrollCommand::LineDown);
            break;
        case QAbstractSlider::SliderPageStepSub:
            Scroll(sliderId, ScrollCommand::PageUp);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            Scroll(sliderId, ScrollCommand::PageDown);
            break;
        case QAbstractSlider::SliderMove:
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum:
            // The thumb already stands at the new place; Qt stores it as the value afterwards.
            Scroll(sliderId, ScrollCommand::Track, bar->sliderPosition());
            break;
        default:
            break;
    }
}

void MainWindow::SetSlider(int sliderId, int value) {
    Scroll(sliderId, ScrollCommand::SetValue, std::clamp(100 - value, 0, 100));
}

void MainWindow::Scroll(int sliderId, ScrollCommand scrollCommand, int value) {
    QScrollBar* bar = Slider(sliderId);
    if (bar == nullptr) return;
    int p = 0;
    switch (scrollCommand) {
        case ScrollCommand::LineUp:
            p = SbMoveBy(bar, -1);
            break;
        case ScrollCommand::LineDown:
            p = SbMoveBy(bar, 1);
            break;
        case ScrollCommand::PageUp:
            p = SbMoveBy(bar, -10);
            break;
        case ScrollCommand::PageDown:
            p = SbMoveBy(bar, 10);
            break;
        case ScrollCommand::SetValue:
            p = SbSetPosAndQuery(bar, LowByte(value));
            break;
        case ScrollCommand::Track:
        case ScrollCommand::Position:
            p = LowByte(value);
            break;
        case ScrollCommand::End:
            return;
    }
    Engine* engine = m_context.engine;
    int v = 0;
    switch (sliderId) {
        case VolumeSlider:
            v = 200 - 2 * p;
            if (m_context.audio != nullptr) m_context.audio->SetVolume(v);
            break;
        case QualitySlider: {
            if (p > 95) {
                SbSetPos(bar, 95);
                p = 95;
            }
            v = 100 - p;
            EffectBecomesCustom();
            m_state.qualityPercent = v;
            const int32_t mixRate = v * m_state.format.rate / 100;
            if (engine != nullptr) {
                engine->SetMixRate(mixRate);
                engine->SetReferenceRate(m_state.speedFactor * mixRate / 100);
            }
            break;
        }
        case SpeedSlider:
            v = 150 - p;
            m_state.speedFactor = p + 50;
            if (engine != nullptr) engine->SetReferenceRate(m_state.speedFactor * engine->MixRate() / 100);
            break;
        case TempoSlider:
            v = 150 - p;
            if (engine != nullptr) engine->SetTempoPercent(v);
            break;
        case EchoVolumeSlider:
            v = 100 - p;
            EffectBecomesCustom();
            if (engine != nullptr) engine->SetEchoVolume(v);
            m_state.echoVolume = v;
            break;
        case EchoDelaySlider:
            v = 100 - p;
            EffectBecomesCustom();
            if (engine != nullptr) engine->SetEchoDelay(v);
            m_state.echoDelay = v;
            break;
        default:
            return;
    }
    SetField(sliderId + 1, QString::number(v) + "%");
    if (sliderId == QualitySlider || sliderId == EchoVolumeSlider || sliderId == EchoDelaySlider) {
        if (m_state.qualityPercent == 100 && (m_state.echoVolume == 0 || m_state.echoDelay == 0)) EffectBecomesNormal();
    }
}

}  // namespace rdl
