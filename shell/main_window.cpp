// The main window: start-up steps, what the player shows, drops and the slider handler.
#include "shell/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>

#include "engine/subsong_name.h"
#include "shell/place_field.h"
#include "shell/position_bar.h"
#include "shell/program.h"
#include "shell/setup_dialog.h"
#include "ui/command_ids.h"
#include "ui/frame_clock.h"
#include "ui/message_box.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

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

MainWindow::MainWindow(AppContext& context, Player& player, const LaunchOptions& options)
    : QWidget(nullptr), m_context(context), m_player(player), m_options(options) {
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
        if (!m_player.Quitting()) SaveSettings();
    };
    m_frame->onQuit = [this] { Quit(); };
    setAcceptDrops(true);
    onQuit = [] {
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };

    m_context.mainFrame = m_frame;
    m_context.command = [this](int id) { command(id); };
    m_context.transportMode = [this] { return m_player.TransportMode(); };
    m_player.SetView(this);

    // The rest of the start-up runs inside the message loop.
    QMetaObject::invokeMethod(
        this, [this] { Init(); }, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    Destroy();
    m_player.SetView(nullptr);
}

void MainWindow::Destroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    for (const ToolWindowSlot& slot : kToolWindowSlots) CloseTool(m_context.toolWindows.*slot.entry);
    m_player.Close();
    m_context.command = nullptr;
    m_context.transportMode = nullptr;
}

void MainWindow::Quit() {
    // Once the loop is asked to end, nothing else is handled (a close posted later never runs).
    m_player.RequestQuit();
}

void MainWindow::QuitRequested() {
    if (onQuit) onQuit();
}

QScrollBar* MainWindow::Slider(int sliderId) const {
    const auto found = m_sliders.find(sliderId);
    return found != m_sliders.end() ? found->second : nullptr;
}

QLabel* MainWindow::Label(int id) const {
    const auto found = m_fields.find(id);
    return found != m_fields.end() ? found->second : nullptr;
}

QWidget* MainWindow::Field(int id) const {
    const auto place = m_placeFields.find(id);
    if (place != m_placeFields.end()) return place->second;
    return Label(id);
}

QString MainWindow::FieldText(int id) const {
    const auto place = m_placeFields.find(id);
    if (place != m_placeFields.end()) return place->second->text();
    const QLabel* label = Label(id);
    return label != nullptr ? label->text() : QString();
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
    const auto place = m_placeFields.find(id);
    if (place != m_placeFields.end()) {
        place->second->setText(text);
    } else if (QLabel* label = Label(id)) {
        label->setText(text);
    }
}

QString MainWindow::NoSongText() const {
    const SetupFormat& f = m_player.Format();
    return QString("(no song) %1 Hz, %2 bits, %3").arg(f.rate).arg(f.bits).arg(f.channels == 1 ? "mono" : "stereo");
}

void MainWindow::SetFrameTitle(const QString& title) {
    m_frame->setWindowTitle(title);
}

void MainWindow::Init() {
    if (m_destroyed || m_player.Quitting()) return;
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
    m_player.SetTransport(ModeNoSong);
    SetChecked(cmd::MiniWindow, m_state.miniWindow);
    m_player.StartNotifications();
    QMetaObject::invokeMethod(
        this, [this] { StartAudio(); }, Qt::QueuedConnection);
}

void MainWindow::StartAudio() {
    if (m_destroyed || m_player.Quitting()) return;
    if (!ChooseAndOpenOutput(m_frame, m_player, m_options, [this] { Quit(); })) {
        // The program ends: with saving after a failed start; after a cancel the quit comes first.
        QMetaObject::invokeMethod(
            m_frame,
            [this] {
                if (!m_player.Quitting()) m_frame->close();
            },
            Qt::QueuedConnection);
        return;
    }
    SetField(cmd::SongField, NoSongText());
    LoadSettings();
    m_player.ViewChanged();  // the tool windows the settings reopened
    m_player.StartList();
}

void MainWindow::ShowTransport(int32_t mode) {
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
        {0, cmd::ExportWav, {false, true, true, true}},  // a menu item only
        {0, cmd::ExportChannels, {false, true, true, true}},
    };
    const int row = std::clamp(mode, 0, 3);
    for (const Control& control : Table) {
        if (QToolButton* button = Button(control.button)) button->setEnabled(control.on[row]);
        SetEnabledItem(control.item, control.on[row]);
    }
    if (m_context.toolWindows.refreshListStatus) m_context.toolWindows.refreshListStatus();
    ShowTime();
}

void MainWindow::ShowLoading(const std::string& file) {
    SetField(cmd::SongField, "(loading " + QString::fromStdString(file) + ")");
}

void MainWindow::ShowSong(const std::string& file, const std::string& title, int32_t channels) {
    SetField(cmd::SongField, "\"" + QString::fromStdString(title) + "\" " + QString::number(channels) + " channel");
    // One song of a module: "game.mod [2/4]".
    const std::string label = SubsongLabel(file);
    const std::string path = label.empty() ? file : SplitSubsongName(file).path;
    SetFrameTitle(QString(ProgramTitlePrefix) + QFileInfo(QString::fromStdString(path)).fileName() +
                  QString::fromStdString(label));
    FidelitySongLoaded(path);
}

void MainWindow::ShowLoadError(const std::string& file, const std::string& reason) {
    SetField(cmd::SongField, NoSongText());
    SetFrameTitle(ProgramTitle);
    QString text = "Error loading MOD file \"" + QString::fromStdString(file) + "\"";
    if (!reason.empty()) text += "\n" + QString::fromStdString(reason);  // why, on a line of its own
    ShowBox({"Loading Error", text, BoxIcon::None, m_frame});
}

void MainWindow::SongChanged() {
    ToolSongLoaded(m_context.toolWindows.sampleList);
    ToolSongLoaded(m_context.toolWindows.pattern);
    ShowTime();
}

void MainWindow::ShowPlace(int32_t row, int32_t position, int32_t length) {
    // The fields that changed are painted together, at once: one paint and one flush to the
    // screen in the same wake-up as the notification, none when nothing changed.
    PlaceField* last = nullptr;
    QRegion lastChange;
    const auto show = [this, &last, &lastChange](int id, const QString& text) {
        PlaceField* field = m_placeFields[id];
        const QRegion change = field != nullptr ? field->Change(text) : QRegion();
        if (change.isEmpty()) return;
        if (last != nullptr) last->update(lastChange);
        last = field;
        lastChange = change;
    };
    if (row != m_state.shownRow) {
        show(cmd::RowField, TwoDigits(row));
        m_state.shownRow = row;
    }
    if (position != m_state.shownPosition) {
        show(cmd::PositionField, TwoDigits(position));
        m_state.shownPosition = position;
    }
    if (length != m_state.shownLength) {
        show(cmd::LengthField, "/" + TwoDigits(length));
        m_state.shownLength = length;
    }
    // Painting the last one paints every field marked before it in the same pass.
    if (last != nullptr) last->repaint(lastChange);
    ShowTime();
}

void MainWindow::ShowTime() {
    const int64_t length = m_player.SongLengthMs();
    int64_t elapsed = m_player.SongTimeMs();
    if (length >= 0) elapsed = std::min(elapsed, length);
    if (m_positionBar != nullptr) {
        m_positionBar->SetShare(length > 0 ? static_cast<double>(elapsed) / static_cast<double>(length) : -1.0);
    }
    const QString text = QString::fromStdString(SongTimeText(elapsed, length));
    if (text == m_shownTime) return;  // a label set anew lays itself out again
    m_shownTime = text;
    SetField(cmd::TimeField, text);
    if (m_miniTime != nullptr) m_miniTime->setText(text);
}

void MainWindow::Notified() {
    // The windows mark what changed; a due frame paints them all as this returns.
    const FrameGathering gathering;
    for (const ToolWindowSlot& slot : kToolWindowSlots) NotifyTool(m_context.toolWindows.*slot.entry);
}

bool MainWindow::WantsEveryNotification() const {
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        if (slot.everyNotification && ToolIsOpen(m_context.toolWindows.*slot.entry)) return true;
    }
    return false;
}

void MainWindow::OpenModules() {
    const auto& open = m_context.fileDialogs.openModFilesDialog;
    if (open && open()) FilesAdded();
}

void MainWindow::FilesAdded() {
    m_player.FilesAdded();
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
    int position = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            position = SbMoveBy(bar, -1);
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            position = SbMoveBy(bar, 1);
            break;
        case QAbstractSlider::SliderPageStepSub:
            position = SbMoveBy(bar, -10);
            break;
        case QAbstractSlider::SliderPageStepAdd:
            position = SbMoveBy(bar, 10);
            break;
        case QAbstractSlider::SliderMove:
        case QAbstractSlider::SliderToMinimum:
        case QAbstractSlider::SliderToMaximum:
            // The thumb already stands at the new place; Qt stores it as the value afterwards.
            position = LowByte(bar->sliderPosition());
            break;
        default:
            return;
    }
    m_player.MoveSlider(sliderId, position);
}

void MainWindow::ShowSlider(int sliderId, int position, int32_t value) {
    // The thumb moves only where the player put it elsewhere (a preset, a key, the quality floor).
    QScrollBar* bar = Slider(sliderId);
    if (bar != nullptr && bar->sliderPosition() != position) SbSetPos(bar, position);
    SetField(sliderId + 1, QString::number(value) + "%");
}

}  // namespace rdl
