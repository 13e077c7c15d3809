// The main window's controls (template 3011) and its menu bar and accelerators (menu and
// accelerator table 3011).
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <functional>

#include "engine/engine_types.h"
#include "shell/main_window.h"
#include "shell/place_field.h"
#include "shell/position_bar.h"
#include "ui/command_ids.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

constexpr int TemplateWidth = 234;
// The template's 140 units and a line above the groups (units count from the bottom) for the
// song's time.
constexpr int TemplateHeight = 151;

struct Box {
    const char* text;
    int x, y, cx, cy;
};
struct Text {
    int id;
    const char* text;
    Qt::Alignment align;
    QRgb colour;
    int x, y, cx, cy;
};
struct ButtonSpec {
    int id;
    const char* icon;
    int x, y, cx, cy;
    const char* tip;
};
struct SliderSpec {
    int id;
    int x;
};

constexpr Box Boxes[] = {
    {"Player Info", 150, 118, 78, 21},
    {"Module Name", 6, 118, 142, 21},
    {"Audio", 6, 25, 142, 92},
    {"Echo", 150, 25, 78, 92},
};

constexpr QRgb NoColour = 0;

bool IsPlaceField(int id) {
    return id == cmd::RowField || id == cmd::PositionField || id == cmd::LengthField;
}

const Text Texts[] = {
    {0, "Note :", Qt::AlignRight, qRgb(255, 20, 0), 153, 122, 20, 8},
    {cmd::RowField, "00", Qt::AlignRight, qRgb(0, 0, 255), 173, 122, 11, 8},
    {0, "Seq :", Qt::AlignRight, qRgb(255, 0, 0), 184, 122, 18, 8},
    {cmd::PositionField, "00", Qt::AlignRight, qRgb(0, 0, 255), 202, 122, 11, 8},
    {cmd::LengthField, "/00", Qt::AlignLeft, qRgb(255, 0, 0), 213, 122, 14, 8},
    {cmd::SongField, "(no song)", Qt::AlignLeft, qRgb(255, 0, 0), 12, 122, 130, 8},
    {0, "Time :", Qt::AlignRight, qRgb(255, 20, 0), 6, 141, 24, 8},
    {cmd::TimeField, "0:00 / -:--", Qt::AlignLeft, qRgb(0, 0, 255), 32, 141, 100, 8},
    {0, "Volume", Qt::AlignHCenter, NoColour, 10, 100, 29, 8},
    {0, "Quality", Qt::AlignHCenter, NoColour, 45, 100, 29, 8},
    {0, "Speed", Qt::AlignHCenter, NoColour, 80, 100, 29, 8},
    {0, "Tempo", Qt::AlignHCenter, NoColour, 115, 100, 29, 8},
    {VolumeSlider + 1, "64%", Qt::AlignHCenter, qRgb(255, 15, 25), 10, 27, 29, 8},
    {QualitySlider + 1, "100%", Qt::AlignHCenter, qRgb(255, 15, 25), 45, 27, 29, 8},
    {SpeedSlider + 1, "100%", Qt::AlignHCenter, qRgb(255, 15, 25), 80, 27, 29, 8},
    {TempoSlider + 1, "100%", Qt::AlignHCenter, qRgb(255, 15, 25), 115, 27, 29, 8},
    {0, "Volume", Qt::AlignHCenter, NoColour, 155, 100, 29, 8},
    {0, "Delay", Qt::AlignHCenter, NoColour, 190, 100, 29, 8},
    {EchoVolumeSlider + 1, "0%", Qt::AlignHCenter, qRgb(255, 15, 25), 155, 27, 29, 8},
    {EchoDelaySlider + 1, "0%", Qt::AlignHCenter, qRgb(255, 15, 25), 190, 27, 29, 8},
};

constexpr ButtonSpec Buttons[] = {
    {cmd::StopButton, ":/rondelay/icon1005.png", 6, 5, 44, 15, "Stop"},
    {cmd::PauseButton, ":/rondelay/icon1002.png", 50, 5, 44, 15, "Pause"},
    {cmd::ReviewButton, ":/rondelay/icon1004.png", 94, 5, 44, 15, "Review (one position back)"},
    {cmd::PlayButton, ":/rondelay/icon1003.png", 138, 5, 44, 16, "Play"},
    {cmd::CueButton, ":/rondelay/icon1001.png", 182, 5, 44, 15, "Cue (one position on)"},
};

constexpr SliderSpec Sliders[] = {
    {VolumeSlider, 20}, {QualitySlider, 55},     {SpeedSlider, 90},
    {TempoSlider, 125}, {EchoVolumeSlider, 165}, {EchoDelaySlider, 200},
};

// Menus show a tick only on a ticked item, as the template's menus do: an unticked item draws no
// empty check box.
class TickOnlyStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                if (item->checkType != QStyleOptionMenuItem::NotCheckable && !item->checked) {
                    QStyleOptionMenuItem plain(*item);
                    plain.checkType = QStyleOptionMenuItem::NotCheckable;
                    QProxyStyle::drawControl(element, &plain, painter, widget);
                    return;
                }
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QStyle* MenuStyle() {
    static TickOnlyStyle* style = new TickOnlyStyle;
    return style;
}

// Items that can never carry a tick.
constexpr int PlainItems[] = {
    cmd::Open,      cmd::Play,        cmd::Stop,  cmd::Cue,      cmd::Review, cmd::Pause, cmd::DefaultChannels,
    cmd::AddEffect, cmd::ChannelInfo, cmd::Mixer, cmd::Contents, cmd::Keys,   cmd::About, cmd::ExportChannels};

// Runs an action instead of the watched widget's own shortcut for one key.
class KeyTakeover : public QObject {
public:
    KeyTakeover(QObject* parent, const QKeySequence& keys, std::function<void()> action)
        : QObject(parent), m_keys(keys), m_action(std::move(action)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->key() == m_keys) {
            m_action();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QKeySequence m_keys;
    std::function<void()> m_action;
};

}  // namespace

QString MenuText(const char* text) {
    return QString::fromUtf8(text).replace('~', '&');
}

void MainWindow::BuildControls() {
    setObjectName("Main");
    const QFont font = PmFont("8.Helv");
    setFont(font);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(203, 203, 203));
    setPalette(palette);
    const DialogUnits units(font, TemplateWidth, TemplateHeight);
    setFixedSize(units.ClientSize());

    for (const Box& box : Boxes) {
        auto* group = new QGroupBox(box.text, this);
        units.Place(group, box.x, box.y, box.cx, box.cy);
    }
    QWidget* previous = nullptr;
    for (const Text& text : Texts) {
        // Right-aligned texts get two units of room to their left: the faces here run a little
        // wider than the ones the template was measured with, and the text must not be cut.
        const int slack = text.align == Qt::AlignRight ? 2 : 0;
        QWidget* field = nullptr;
        if (IsPlaceField(text.id)) {
            // The song place changes several times a second: an opaque field of its own that
            // repaints only the digits that changed, on the panel's grey.
            auto* place = new PlaceField(text.text, text.align | Qt::AlignVCenter, this);
            QPalette colours = place->palette();
            colours.setColor(QPalette::Window, palette.color(QPalette::Window));
            place->setPalette(colours);
            m_placeFields[text.id] = place;
            field = place;
        } else {
            auto* label = new QLabel(text.text, this);
            label->setTextFormat(Qt::PlainText);  // module titles and file names are shown as written
            label->setAlignment(text.align | Qt::AlignVCenter);
            if (text.id != 0) m_fields[text.id] = label;
            field = label;
        }
        if (text.colour != NoColour) {
            QPalette colours = field->palette();
            colours.setColor(QPalette::WindowText, QColor(text.colour));
            field->setPalette(colours);
        }
        units.Place(field, text.x - slack, text.y, text.cx + slack, text.cy);
        if (text.id != 0) field->setObjectName(QString::number(text.id));
        // Neighbours overlap by a few pixels (the slack, the rounding of the units). The caption
        // before a right-aligned place field reaches into its slack: it stays on top. The caption
        // after a place field, right-aligned too, is blank where the field's digits end: it goes
        // beneath, so a new row does not repaint it.
        const bool place = IsPlaceField(text.id);
        if (place && slack != 0 && previous != nullptr) field->stackUnder(previous);
        if (!place && text.id == 0 && dynamic_cast<PlaceField*>(previous) != nullptr) field->stackUnder(previous);
        previous = field;
    }
    // Where the position field's digits run under the length field beside it, nothing shows.
    m_placeFields[cmd::PositionField]->LiesUnder(m_placeFields[cmd::LengthField]);
    for (const SliderSpec& slider : Sliders) {
        auto* bar = new QScrollBar(Qt::Vertical, this);
        bar->setObjectName(QString::number(slider.id));
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->setSingleStep(1);
        bar->setPageStep(10);
        units.Place(bar, slider.x, 35, 10, 65);
        const int id = slider.id;
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, id](int action) { SliderAction(id, action); });
        m_sliders[id] = bar;
    }
    // The song's position, under the transport buttons (the units count from the bottom edge).
    m_positionBar = new PositionBar(this);
    m_positionBar->setObjectName(QString::number(cmd::PositionBar));
    units.Place(m_positionBar, 6, 1, 220, 3);
    m_positionBar->onSeek = [this](double share) {
        const int64_t length = m_player.SongLengthMs();
        if (length > 0) m_player.SeekTo(static_cast<int64_t>(share * static_cast<double>(length)));
    };
    for (const ButtonSpec& button : Buttons) {
        auto* tool = new QToolButton(this);
        tool->setObjectName(QString::number(button.id));
        tool->setIcon(QIcon(button.icon));
        tool->setAutoRaise(true);
        tool->setToolTip(button.tip);
        tool->setFocusPolicy(Qt::TabFocus);
        const QRect area = units.Rect(button.x, button.y, button.cx, button.cy);
        tool->setGeometry(area);
        tool->setIconSize(QSize(area.height() - 4, area.height() - 4));
        const int id = button.id;
        connect(tool, &QToolButton::clicked, this, [this, id] { command(id); });
        m_buttons[id] = tool;
    }
}

QAction* MainWindow::AddItem(QMenu* menu, int id, const QString& text, const QString& keys) {
    auto* action = new QAction(text, menu);
    action->setData(id);
    action->setCheckable(true);  // ticks are set by the commands; see the triggered handler
    if (!keys.isEmpty()) {
        // An accelerator with a letter answers to either case; Qt matches the key, not the case.
        action->setShortcut(QKeySequence(keys));
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, action, id](bool) {
        // Qt flips a checkable item's tick itself; the tick belongs to the command, so undo it.
        if (action->isCheckable()) action->setChecked(!action->isChecked());
        command(id);
    });
    menu->addAction(action);
    if (m_actions.find(id) == m_actions.end()) m_actions[id] = action;
    return action;
}

void MainWindow::BuildMenu() {
    m_menuBar = new QMenuBar;
    m_menuBar->setNativeMenuBar(false);

    QMenu* file = m_menuBar->addMenu(MenuText("~File"));
    // Alt+O is also the mnemonic of "~Options"; the accelerator table comes first, so the key is
    // Open's alone: the item shows it as text only, and the menu bar's own Alt+O runs Open (the
    // Options menu is still reached with Alt, then O). Two shortcuts on one key would leave it dead.
    AddItem(file, cmd::Open, MenuText("~Open") + "\tAlt+O");
    m_menuBar->installEventFilter(
        new KeyTakeover(m_menuBar, QKeySequence(Qt::ALT | Qt::Key_O), [this] { command(cmd::Open); }));
    file->addSeparator();
    AddItem(file, cmd::Play, MenuText("~Play"), "Alt+P");
    AddItem(file, cmd::Stop, MenuText("~Stop"), "Esc");
    AddItem(file, cmd::Cue, MenuText("~Cue"));
    AddItem(file, cmd::Review, MenuText("~Review"));
    AddItem(file, cmd::Pause, MenuText("Pa~use"));
    AddItem(file, cmd::ExportWav, MenuText("~Export WAV..."));
    AddItem(file, cmd::ExportChannels, MenuText("Export C~hannels..."));

    QMenu* channels = m_menuBar->addMenu(MenuText("~Channels"));
    for (int c = 0; c < 8; ++c) {
        QMenu* channel = channels->addMenu(MenuText("Channel ~") + QString::number(c + 1));
        AddItem(channel, cmd::MuteFirst + c, MenuText("~Mute"));
        AddItem(channel, cmd::LeftFirst + c, MenuText("~Left"))->setChecked(DefaultPanCode(c) == PanLeft);
        AddItem(channel, cmd::MiddleFirst + c, MenuText("M~iddle"));
        AddItem(channel, cmd::RightFirst + c, MenuText("~Right"))->setChecked(DefaultPanCode(c) == PanRight);
        AddItem(channel, cmd::WideFirst + c, MenuText("~Wide"));
    }
    channels->addSeparator();
    AddItem(channels, cmd::DefaultChannels, MenuText("~Default"), "Alt+D");

    QMenu* effects = m_menuBar->addMenu(MenuText("~Effects"));
    AddItem(effects, cmd::Normal, MenuText("~Normal"), "Alt+N");
    effects->addSeparator();
    AddItem(effects, cmd::Cave, MenuText("~Cave"));
    AddItem(effects, cmd::Hall, MenuText("~Hall"));
    AddItem(effects, cmd::Stadium, MenuText("~Stadium"));
    AddItem(effects, cmd::Tannoy, MenuText("~Tannoy"));
    AddItem(effects, cmd::Telephone, MenuText("Tele~phone"));
    effects->addSeparator();
    QMenu* phased = effects->addMenu(MenuText("~Phased Audio"));
    AddItem(phased, cmd::Headphones, MenuText("~Headphones"));
    AddItem(phased, cmd::Speakers, MenuText("~Speakers"));
    AddItem(effects, cmd::Nonlinear, MenuText("Nonl~inear"));
    AddItem(effects, cmd::SwapLR, MenuText("Swap ~L/R"));
    effects->addSeparator();
    AddItem(effects, cmd::AddEffect, MenuText("~Add Effect..."))->setEnabled(false);

    QMenu* options = m_menuBar->addMenu(MenuText("~Options"));
    AddItem(options, cmd::AutoPlay, MenuText("~Auto Play"));
    AddItem(options, cmd::AutoRepeat, MenuText("Auto Re~peat"));
    AddItem(options, cmd::RandomSelect, MenuText("~Random Select"));
    AddItem(options, cmd::OpenWindows, MenuText("Open ~Windows"));
    AddItem(options, cmd::NtscTiming, MenuText("~NTSC Timing"));
    AddItem(options, cmd::AccuratePlayback, MenuText("Acc~urate Playback"));
    AddFidelityMenus(options);
    AddReadingMenus(options);
    options->addSeparator();
    AddItem(options, cmd::SaveOptions, MenuText("~Save Options"))->setEnabled(false);
    QAction* saveOnExit = AddItem(options, cmd::SaveOptions, MenuText("Save on E~xit"));
    saveOnExit->setEnabled(false);
    saveOnExit->setChecked(true);

    QMenu* window = m_menuBar->addMenu(MenuText("~Window"));
    AddItem(window, cmd::SampleInfo, MenuText("~Sample Info"));
    AddItem(window, cmd::WaveDisplay, MenuText("~Wave display"));
    AddItem(window, cmd::ChannelInfo, MenuText("~Channel Info"))->setEnabled(false);
    AddItem(window, cmd::Fourier, MenuText("~Fourier"));
    AddItem(window, cmd::PlayListWindow, MenuText("~Play List"));
    AddItem(window, cmd::Mixer, MenuText("Mi~xer"));
    AddItem(window, cmd::PatternWindow, MenuText("P~attern"));
    window->addSeparator();
    AddItem(window, cmd::MiniWindow, MenuText("~Mini Window"), "F5");
    connect(window, &QMenu::aboutToShow, this, [this] { UpdateWindowMenu(); });

    // The help menu stands apart at the right end of the bar.
    auto* help = new QMenu(MenuText("~Help"), m_menuBar);
    AddItem(help, cmd::Contents, MenuText("~Contents"), "Shift+F1");
    AddItem(help, cmd::Keys, MenuText("~Keys"), "F1");
    help->addSeparator();
    AddItem(help, cmd::About, MenuText("~About Rondelay..."));
    // A menu bar of its own in the corner: its title is drawn and placed exactly as the others
    // (a tool button there sat a little lower, in a face of its own).
    auto* helpBar = new QMenuBar(m_menuBar);
    helpBar->setObjectName("HelpBar");
    helpBar->setNativeMenuBar(false);
    helpBar->addMenu(help);
    helpBar->setFocusPolicy(Qt::NoFocus);  // a menu title, not a control: Space must not open it
    // The corner holds the song's time too, shown in the mini window, where the fields are not.
    auto* corner = new QWidget(m_menuBar);
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(4);
    m_miniTime = new QLabel(corner);
    m_miniTime->setObjectName(QStringLiteral("miniTime"));
    m_miniTime->setVisible(m_state.miniWindow);
    cornerLayout->addWidget(m_miniTime);
    cornerLayout->addWidget(helpBar);
    m_menuBar->setCornerWidget(corner, Qt::TopRightCorner);
    m_helpMenu = help;

    for (int id : PlainItems) {
        if (QAction* action = Action(id)) action->setCheckable(false);
    }
    for (QMenu* menu : m_menuBar->findChildren<QMenu*>()) menu->setStyle(MenuStyle());
    help->setStyle(MenuStyle());

    // Accelerators without a menu item: About on Alt+Space, the volume keys.
    auto addKey = [this](int id, const QKeySequence& keys, const char* what) {
        auto* action = new QAction(QString::fromLatin1(what), this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id] { command(id); });
        m_hiddenKeys.push_back(action);  // added to the frame, so they work in the mini window too
        return action;
    };
    addKey(cmd::About, QKeySequence(Qt::ALT | Qt::Key_Space), "About Rondelay");
    addKey(cmd::VolumeUp, QKeySequence(Qt::Key_Plus), "Volume up");
    addKey(cmd::VolumeDown, QKeySequence(Qt::Key_Minus), "Volume down");
    addKey(cmd::SeekForward, QKeySequence(Qt::CTRL | Qt::Key_Right), "10 seconds on");
    addKey(cmd::SeekBack, QKeySequence(Qt::CTRL | Qt::Key_Left), "10 seconds back");

    // Help > Keys reads the main window's keys from these very actions.
    m_context.keyHelp.push_back(
        [self = QPointer<MainWindow>(this)] { return self ? self->MainKeyHelp() : KeyHelpSection{}; });
}

KeyHelpSection MainWindow::MainKeyHelp() const {
    KeyHelpSection section{QStringLiteral("Main window"), {}};
    // The menus in the order they show, each item as "Menu > Item".
    std::function<void(const QMenu*, const QString&)> walk = [&](const QMenu* menu, const QString& path) {
        for (QAction* action : menu->actions()) {
            if (action->menu() != nullptr) {
                walk(action->menu(), path + PlainActionText(action->text()) + QStringLiteral(" > "));
                continue;
            }
            for (KeyHelpLine line : ShortcutLines({action})) {
                line.action = path + line.action;
                section.lines.append(line);
            }
        }
    };
    for (QAction* title : m_menuBar->actions())
        if (title->menu() != nullptr) walk(title->menu(), PlainActionText(title->text()) + QStringLiteral(" > "));
    walk(m_helpMenu, QStringLiteral("Help > "));
    section.lines.append(ShortcutLines(QList<QAction*>(m_hiddenKeys.begin(), m_hiddenKeys.end())));
    // The mouse, as the controls answer it.
    section.lines.append({QStringLiteral("Click on a button"), QStringLiteral("Stop, Pause, Review, Play or Cue")});
    section.lines.append({QStringLiteral("Drag a slider, or arrows on it"),
                          QStringLiteral("Volume, Quality, Speed, Tempo, Echo volume, Echo delay")});
    section.lines.append(
        {QStringLiteral("Drop files or folders"), QStringLiteral("Add their modules to the play list")});
    return section;
}

}  // namespace rdl
