#include "displays/analyser_window.h"
#include "displays/install.h"
#include "displays/spectrum.h"
#include "displays/wave_window.h"
#include "engine/engine.h"
#include "engine/writers.h"
#include "ui/app_context.h"
#include "ui/frame_clock.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace rdl {
namespace {

// Each test gets its own profile file, so stored positions and modes never leak between tests.
class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartPM(); }
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        SetProfilePath((m_dir.path() + "/Rondelay.ini").toStdString());
        m_owner = std::make_unique<QWidget>();
        FrameClock::Hold(true);  // frames only where a test runs one
    }
    void TearDown() override {
        FrameClock::Hold(false);
        m_owner.reset();
        SetProfilePath("");
    }
    static void Settle() { QCoreApplication::processEvents(); }

    QTemporaryDir m_dir;
    Engine m_engine;
    std::unique_ptr<QWidget> m_owner;
};

std::vector<int> CheckedIds(QMenu* menu) {
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (a->isChecked()) ids.push_back(a->data().toInt());
    return ids;
}

QAction* ActionWithId(QMenu* menu, int id) {
    for (QAction* a : menu->actions()) {
        if (a->data().toInt() == id) return a;
        if (a->menu() != nullptr)
            if (QAction* inner = ActionWithId(a->menu(), id)) return inner;
    }
    return nullptr;
}

void FillScope(ChannelScope& scope, int32_t value) {
    for (int i = 0; i < kPaneValues; ++i) scope.values[i] = value;
    scope.count.store(kPaneValues, std::memory_order_release);
}

// ---- wave display ----

using WaveDisplayTest = WindowTest;

TEST_F(WaveDisplayTest, OpensAtTheLowerLeftWithTheFixedClient) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    ASSERT_TRUE(waves.IsOpen());
    EXPECT_EQ(waves.Client()->objectName(), "Waves");
    EXPECT_EQ(waves.Frame()->windowTitle(), "Rondelay WaveDisplay");
    EXPECT_EQ(waves.Client()->size(), QSize(285, 85));
    EXPECT_TRUE(waves.Frame()->isVisible());
    // Without a shown main window: the lower left corner, the window manager's frame included.
    EXPECT_EQ(waves.Frame()->frameGeometry().bottomLeft(),
              QPoint(Metrics().screenX, Metrics().screenY + Metrics().screenHeight - 1));
    // Pane 0 (channel 1) lies in the upper row, pane 4 below it.
    EXPECT_EQ(waves.Client()->PaneRect(0), QRect(5, 85 - 42 - 32, 64, 32));
    EXPECT_EQ(waves.Client()->PaneRect(4), QRect(5, 85 - 5 - 32, 64, 32));
    waves.Open();  // a second open only brings it to the front
    EXPECT_TRUE(waves.IsOpen());
    // A fixed frame: a minimise button but no maximise button.
    const Qt::WindowFlags flags = waves.Frame()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(waves.Frame()->minimumSize(), waves.Frame()->maximumSize());
}

// Stored places out of range or from a screen that is gone: both displays open on this screen.
TEST_F(WindowTest, HugeOrLostStoredPlacesOpenOnTheScreen) {
    const ScreenMetrics& m = Metrics();
    const QRect area(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    m_owner->show();  // the frames it owns get its decoration
    SpectrumAnalysis analysis;
    for (const char* stored : {"2147483647 0 300 300", "0 2147483647 300 300", "-2147483648 -2147483648 1 1",
                               "99999 -99999 2147483647 2147483647"}) {
        WriteProfileString("WavPos1", stored);
        WriteProfileString("DftPos1", stored);
        WaveDisplay waves(m_engine, m_owner.get());
        waves.Open();
        Analyser analyser(analysis, m_owner.get());
        analyser.Open();
        Settle();
        ASSERT_TRUE(waves.IsOpen() && analyser.IsOpen());
        EXPECT_TRUE(area.contains(waves.Frame()->frameGeometry())) << stored;
        EXPECT_TRUE(area.contains(analyser.Frame()->frameGeometry())) << stored;
        waves.Close();
        analyser.Close();
        for (const char* key : {"WavPos1", "DftPos1"}) {
            const QStringList kept = QString::fromStdString(ReadProfileString(key, "")).split(' ');
            ASSERT_EQ(kept.size(), 4);
            EXPECT_TRUE(area.contains(QPoint(kept[0].toInt(), kept[1].toInt()))) << key << " " << stored;
        }
    }
}

TEST_F(WaveDisplayTest, PopupMenuItemsAndTexts) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    ASSERT_NE(waves.Menu(), nullptr);
    const std::vector<std::pair<int, QString>> items = {{100, "&Line"},  {101, "&Solid"}, {102, "&Wave"},
                                                        {103, "&Pixel"}, {110, "Mute"},   {111, "Left"},
                                                        {112, "Middle"}, {113, "Right"},  {114, "Wide"}};
    for (const auto& [id, text] : items) {
        QAction* a = ActionWithId(waves.Menu(), id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->text(), text) << id;
    }
    ASSERT_TRUE(waves.PopupMenu(waves.Client()->ToPaneSpace(waves.Client()->PaneRect(0).center())));
    EXPECT_EQ(waves.Menu()->font(), PmFont(SmallFontName()));
    waves.Menu()->hide();
}

TEST_F(WaveDisplayTest, UpdateDrawsOnlyCompleteCapturesAndReleasesThem) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Update();  // closed: nothing read, nothing released
    FillScope(m_engine.Scope(2), 0);
    waves.Update();
    EXPECT_EQ(m_engine.Scope(2).count.load(), 64);

    waves.Open();
    Settle();
    m_engine.Scope(5).count.store(63);
    waves.Update();
    EXPECT_EQ(m_engine.Scope(2).count.load(), 0);
    EXPECT_EQ(m_engine.Scope(5).count.load(), 63);
    for (int x = 0; x < kPaneWidth; ++x) {
        EXPECT_EQ(waves.Panes()[2].Pixel(x, 16), x + 1);
        EXPECT_EQ(waves.Panes()[2].Pixel(x, 15), 0);
        // The image's top row is the pane's row 31.
        EXPECT_EQ(waves.PaneImage(2).pixelIndex(x, 31 - 16), x + 1);
    }
    EXPECT_EQ(waves.Panes()[5].Pixel(0, 16), 0);
    EXPECT_EQ(waves.PaneImage(2).colorCount(), 65);
    EXPECT_EQ(waves.PaneImage(2).color(1), qRgb(255, 0, 0));
}

// Counts the paint events of every widget while it lives.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A capture that draws the pane as it already looks (a silent channel) is taken but repaints
// nothing; a different one repaints on the next frame, not before.
TEST_F(WaveDisplayTest, UnchangedPanesAreNotRepainted) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    FillScope(m_engine.Scope(4), 0);
    waves.Update();
    FrameClock::RunFrame();
    Settle();
    const QImage before = waves.PaneImage(4).copy();
    {
        PaintCount count;
        FillScope(m_engine.Scope(4), 0);
        waves.Update();
        EXPECT_FALSE(waves.FramePending());
        FrameClock::RunFrame();
        Settle();
        EXPECT_EQ(m_engine.Scope(4).count.load(), 0) << "taken all the same";
        EXPECT_EQ(count.paints, 0);
    }
    EXPECT_EQ(waves.PaneImage(4), before);
    {
        PaintCount count;
        FillScope(m_engine.Scope(4), 4096);
        waves.Update();
        EXPECT_TRUE(waves.FramePending());
        Settle();
        EXPECT_EQ(count.paints, 0) << "not before the frame";
        FrameClock::RunFrame();
        Settle();
        EXPECT_GT(count.paints, 0);
    }
    EXPECT_NE(waves.PaneImage(4), before);
}

// Several notifications between two frames are shown by one paint, with the last capture.
TEST_F(WaveDisplayTest, NotificationsBetweenTwoFramesPaintOnce) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    for (int i = 0; i < 4; ++i) Settle();  // the set-up and the first paint
    PaintCount count;
    for (int32_t value : {4096, -4096, 2048}) {
        FillScope(m_engine.Scope(1), value);
        FillScope(m_engine.Scope(6), -value);
        waves.Update();
        Settle();
    }
    EXPECT_EQ(count.paints, 0);
    FrameClock::RunFrame();
    Settle();
    EXPECT_EQ(count.paints, 1) << "one paint of the client for both panes";
    EXPECT_EQ(waves.Panes()[1].Pixel(0, 2048 / 512 + 16), 1);
    EXPECT_FALSE(waves.FramePending());
    FrameClock::RunFrame();  // nothing new
    Settle();
    EXPECT_EQ(count.paints, 1);
}

// What is painted is each pane's image in the gradient palette.
TEST_F(WaveDisplayTest, ThePaintedPanesAreTheirImagesInThePalette) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    for (int i = 0; i < 4; ++i) Settle();
    for (int32_t value : {4096, -2048, 0, 7000}) {
        for (int c = 0; c < kPaneCount; c += 3) FillScope(m_engine.Scope(c), value + 512 * c);
        waves.Update();
        FrameClock::RunFrame();
        Settle();
    }
    const QImage shown = waves.Client()->grab().toImage();
    for (int c = 0; c < kPaneCount; ++c) {
        const QRect pane = waves.Client()->PaneRect(c);
        const QImage& image = waves.PaneImage(c);
        int wrong = 0;
        for (int y = 0; y < kPaneHeight; ++y)
            for (int x = 0; x < kPaneWidth; ++x)
                if (QColor(shown.pixel(pane.left() + x, pane.top() + y)) != QColor(image.color(image.pixelIndex(x, y))))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "pane " << c;
    }
}

// Records the region of each paint of one widget.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget* widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintRegions() override { m_widget->removeEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_widget && event->type() == QEvent::Paint)
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_widget;
};

// A frame repaints (and sends to the screen) only the pels whose colour changed: a trace that
// moves from one row to another repaints the rows between, across the columns that changed,
// and what is painted is still the pane's image.
TEST_F(WaveDisplayTest, AFrameRepaintsOnlyTheChangedPels) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    for (int i = 0; i < 4; ++i) Settle();
    FillScope(m_engine.Scope(3), 4096);  // a flat line on the pane's row 24, the image's row 7
    FillScope(m_engine.Scope(6), 0);
    waves.Update();
    FrameClock::RunFrame();
    Settle();
    const QRect pane = waves.Client()->PaneRect(3);
    {
        PaintRegions painted(waves.Client());
        FillScope(m_engine.Scope(3), 2048);  // row 20, the image's row 11
        FillScope(m_engine.Scope(6), 0);     // as it was: nothing
        waves.Update();
        FrameClock::RunFrame();
        Settle();
        ASSERT_EQ(painted.regions.size(), 1u);
        EXPECT_EQ(painted.regions[0], QRegion(pane.left(), pane.top() + 7, kPaneWidth, 5));
    }
    {
        // Two changes between frames: their pels together.
        PaintRegions painted(waves.Client());
        FillScope(m_engine.Scope(3), 2560);  // row 21
        waves.Update();
        FillScope(m_engine.Scope(3), 3072);  // row 22
        waves.Update();
        FrameClock::RunFrame();
        Settle();
        ASSERT_EQ(painted.regions.size(), 1u);
        EXPECT_EQ(painted.regions[0], QRegion(pane.left(), pane.top() + 9, kPaneWidth, 3));
    }
    const QImage shown = waves.Client()->grab().toImage();
    const QImage& image = waves.PaneImage(3);
    int wrong = 0;
    for (int y = 0; y < kPaneHeight; ++y)
        for (int x = 0; x < kPaneWidth; ++x)
            if (QColor(shown.pixel(pane.left() + x, pane.top() + y)) != QColor(image.color(image.pixelIndex(x, y))))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Minimised, the panes are still drawn and released but nothing waits for a frame.
TEST_F(WaveDisplayTest, AnUnseenWindowWaitsForNoFrame) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    waves.Frame()->hide();
    FillScope(m_engine.Scope(0), 4096);
    waves.Update();
    EXPECT_EQ(m_engine.Scope(0).count.load(), 0);
    EXPECT_FALSE(waves.FramePending());
    EXPECT_EQ(waves.PaneImage(0).pixelIndex(0, 31 - (4096 / 512 + 16)), 1);
}

TEST_F(WaveDisplayTest, ClickStepsThePaneStyleAndReleasesTheTrigger) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    waves.Panes()[3].style = PixelStyle;
    m_engine.Scope(3).waitForTrigger.store(1);
    const QPoint onPane3 = waves.Client()->PaneRect(3).center();
    QTest::mouseClick(waves.Client(), Qt::LeftButton, Qt::NoModifier, onPane3);
    EXPECT_EQ(waves.Panes()[3].style, LineStyle);
    EXPECT_EQ(m_engine.Scope(3).waitForTrigger.load(), 0);
    QTest::mouseClick(waves.Client(), Qt::LeftButton, Qt::NoModifier, onPane3);
    EXPECT_EQ(waves.Panes()[3].style, SolidStyle);

    // Between panes: nothing changes and the click is not taken.
    EXPECT_FALSE(waves.Click(QPoint(72, 50)));
    // With a modifier the click is left to the default processing.
    QTest::mouseClick(waves.Client(), Qt::LeftButton, Qt::ShiftModifier, onPane3);
    EXPECT_EQ(waves.Panes()[3].style, SolidStyle);
}

TEST_F(WaveDisplayTest, PopupMenuTicksStyleAndPanAndCommandsApply) {
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    m_engine.SetChannelPan(6, 4);  // channel 7 Wide
    waves.Panes()[6].style = WaveStyle;
    const QRect pane6 = waves.Client()->PaneRect(6);
    const QPoint at = waves.Client()->ToPaneSpace(pane6.center());
    ASSERT_TRUE(waves.PopupMenu(at));
    EXPECT_EQ(waves.MenuChannel(), 6);
    EXPECT_EQ(CheckedIds(waves.Menu()), (std::vector<int>{102, 114}));
    waves.Menu()->hide();
    EXPECT_TRUE(CheckedIds(waves.Menu()).empty());

    struct Case {
        int id;
        int32_t style, pan;
    };
    const std::vector<Case> cases = {
        {112, WaveStyle, 2}, {100, LineStyle, 2}, {103, PixelStyle, 2}, {110, PixelStyle, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(waves.PopupMenu(at));
        m_engine.Scope(6).waitForTrigger.store(1);
        ActionWithId(waves.Menu(), c.id)->trigger();
        waves.Menu()->hide();
        EXPECT_EQ(waves.Panes()[6].style, c.style) << c.id;
        EXPECT_EQ(m_engine.ChannelPan(6), c.pan) << c.id;
        EXPECT_EQ(m_engine.Scope(6).waitForTrigger.load(), 0) << c.id;
        EXPECT_TRUE(CheckedIds(waves.Menu()).empty()) << c.id;
    }
    // Off every pane the menu does not open.
    EXPECT_FALSE(waves.PopupMenu(QPoint(72, 50)));
}

TEST_F(WaveDisplayTest, ClosingStoresThePositionAndReopeningUsesIt) {
    {
        WaveDisplay waves(m_engine, m_owner.get());
        waves.Open();
        Settle();
        waves.Frame()->move(123, 234);
        waves.Close();
        EXPECT_FALSE(waves.IsOpen());
        const std::string stored = ReadProfileString("WavPos1", "");
        EXPECT_EQ(stored.rfind("123 234 ", 0), 0u) << stored;
    }
    WaveDisplay waves(m_engine, m_owner.get());
    waves.Open();
    Settle();
    EXPECT_EQ(waves.Frame()->pos(), QPoint(123, 234));
    EXPECT_EQ(waves.Client()->size(), QSize(285, 85));
    // The frame's own close button forgets the window the same way.
    waves.Frame()->close();
    EXPECT_FALSE(waves.IsOpen());
    Settle();
}

TEST_F(WaveDisplayTest, StylesTextKeepsUnknownPositions) {
    WaveDisplay waves(m_engine, m_owner.get());
    EXPECT_EQ(waves.SaveWaveStyles(), "LLLLLLLL");
    waves.LoadWaveStyles("SWD");
    EXPECT_EQ(waves.SaveWaveStyles(), "SWDLLLLL");
    waves.LoadWaveStyles("");
    EXPECT_EQ(waves.SaveWaveStyles(), "SWDLLLLL");
}

// ---- analyser ----

using AnalyserTest = WindowTest;

TEST_F(AnalyserTest, OpensAtOriginalSizeInTheStoredMode) {
    struct Case {
        const char* stored;  // "" = none
        int32_t mode;
    };
    const std::vector<Case> cases = {{"", 0}, {"4", 4}, {"9", 5}, {"-2", 0}};
    for (const Case& c : cases) {
        if (*c.stored != '\0') WriteProfileString("DftMode", c.stored);
        SpectrumAnalysis analysis;
        Analyser analyser(analysis, m_owner.get());
        analyser.Open();
        EXPECT_TRUE(analysis.WindowOpen());
        Settle();
        EXPECT_EQ(analyser.DisplayMode(), c.mode) << c.stored;
        EXPECT_EQ(analyser.Client()->objectName(), "DFT");
        EXPECT_EQ(analyser.Frame()->windowTitle(), "Rondelay Analyser");
        EXPECT_EQ(analyser.Client()->size(), QSize(271, 80));
        EXPECT_EQ(analyser.Target(), (TargetRect{3, 3, 262, 74}));
        EXPECT_TRUE(analyser.TrackSize());
        EXPECT_TRUE(analysis.BandsChanged());
        EXPECT_EQ(analyser.Client()->TargetQtRect(), QRect(3, 5, 260, 72));
        EXPECT_EQ(analyser.Frame()->frameGeometry().bottomLeft(),
                  QPoint(Metrics().screenX, Metrics().screenY + Metrics().screenHeight - 1));
        analyser.Close();
        EXPECT_FALSE(analysis.WindowOpen());
        EXPECT_EQ(ReadProfileInt("DftMode", 0, -1, 5), c.mode);
        WriteProfileString("DftPos1", "");
    }
}

TEST_F(AnalyserTest, SizeableFrameAndSmallFontInEveryMenu) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    const Qt::WindowFlags flags = analyser.Frame()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_NE(analyser.Frame()->minimumSize(), analyser.Frame()->maximumSize());
    // The submenus are windows of their own: each gets the small font when it opens.
    for (int id : {199, 299}) {
        QMenu* sub = ActionWithId(analyser.Menu(), id)->menu();
        ASSERT_NE(sub, nullptr) << id;
        sub->popup(QPoint(10, 10));
        EXPECT_EQ(sub->font(), PmFont(SmallFontName())) << id;
        sub->hide();
    }
}

TEST_F(AnalyserTest, HiddenWindowKeepsTheCellularModesGoingButSkipsLedBars) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    analyser.Frame()->hide();
    analysis.SetBandsChanged(true);
    analyser.Update();  // LED Bars keeps no state: nothing drawn unseen
    EXPECT_FALSE(analysis.BandsChanged());
    EXPECT_EQ(analyser.Picture().Cell(1, 4), 0);

    analyser.Command(101);
    std::vector<int8_t> loud(64, 100);
    SpectrumAnalysis::Tap(&analysis, loud.data(), 64, 4999);
    analysis.UpdateBands();
    analyser.Update();  // Flames carries its state in the picture: it burns while hidden too
    EXPECT_EQ(analyser.DrawnMode(), 1);
    EXPECT_NE(analyser.Picture().Cell(2, 4), 0);
    // The screen image is not touched while hidden.
    EXPECT_EQ(analyser.Image().pixelIndex(8, 71 - 4), 0);
}

TEST_F(AnalyserTest, StoredPositionIsRestoredButTheSizeIsAlwaysOriginal) {
    WriteProfileString("DftPos1", "50 60 400 300");
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    EXPECT_EQ(analyser.Frame()->pos(), QPoint(50, 60));
    EXPECT_EQ(analyser.Client()->size(), QSize(271, 80));
    EXPECT_EQ(analyser.Target(), (TargetRect{3, 3, 262, 74}));
    analyser.Frame()->move(70, 80);
    analyser.Frame()->close();  // the frame's own close stores the position too
    EXPECT_FALSE(analyser.IsOpen());
    EXPECT_EQ(ReadProfileString("DftPos1", "").rfind("70 80 ", 0), 0u);
    Settle();
}

TEST_F(AnalyserTest, DoubleAndOriginalSizes) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    ActionWithId(analyser.Menu(), 201)->trigger();
    EXPECT_EQ(analyser.Client()->size(), QSize(531, 152));
    EXPECT_EQ(analyser.Target(), (TargetRect{3, 3, 522, 146}));
    ActionWithId(analyser.Menu(), 200)->trigger();
    EXPECT_EQ(analyser.Client()->size(), QSize(271, 80));
    EXPECT_EQ(analyser.Target(), (TargetRect{3, 3, 262, 74}));
}

TEST_F(AnalyserTest, DraggingTheFrameMovesTheTargetCorner) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    const QSize frameSize = analyser.Frame()->size();
    analyser.Frame()->resize(frameSize + QSize(40, 20));
    EXPECT_EQ(analyser.Client()->size(), QSize(311, 100));
    EXPECT_EQ(analyser.Target(), (TargetRect{3, 3, 302, 94}));
    // The picture is stretched into the larger target, not redrawn larger.
    EXPECT_EQ(analyser.Image().size(), QSize(260, 72));
}

TEST_F(AnalyserTest, ClickStepsTheModeOnlyOnThePicture) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    analyser.Command(105);
    EXPECT_EQ(analyser.DisplayMode(), 5);
    analysis.SetBandsChanged(false);
    QTest::mouseClick(analyser.Client(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
    EXPECT_EQ(analyser.DisplayMode(), 0);
    EXPECT_TRUE(analysis.BandsChanged());
    EXPECT_EQ(analyser.Palette()[1], (Rgb{127, 127, 127}));
    // The border around the picture is outside the target.
    QTest::mouseClick(analyser.Client(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 40));
    QTest::mouseClick(analyser.Client(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 78));
    EXPECT_EQ(analyser.DisplayMode(), 0);
    // Edges are included.
    EXPECT_TRUE(analyser.Click(QPoint(3, 3)));
    EXPECT_TRUE(analyser.Click(QPoint(262, 74)));
    EXPECT_FALSE(analyser.Click(QPoint(263, 74)));
    EXPECT_EQ(analyser.DisplayMode(), 2);
}

TEST_F(AnalyserTest, MenuCommandsSetTheModeAndPalette) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    ASSERT_NE(analyser.Menu(), nullptr);
    const std::vector<std::pair<int, QString>> items = {
        {100, "&LED Bars"}, {101, "&Flames"}, {102, "&Waterfall"},   {199, "&Siggy"},   {103, "&Lines"},
        {104, "L&ines 2"},  {105, "&Solid"},  {299, "Window Si&ze"}, {200, "Original"}, {201, "Double"}};
    for (const auto& [id, text] : items) {
        QAction* a = ActionWithId(analyser.Menu(), id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(a->text(), text) << id;
    }
    for (int id = 100; id <= 105; ++id) {
        analysis.SetBandsChanged(false);
        ActionWithId(analyser.Menu(), id)->trigger();
        EXPECT_EQ(analyser.DisplayMode(), id - 100);
        EXPECT_TRUE(analysis.BandsChanged());
    }
    EXPECT_EQ(analyser.Palette()[0], (Rgb{0, 7, 7}));
    ActionWithId(analyser.Menu(), 102)->trigger();
    EXPECT_EQ(analyser.Palette()[4], (Rgb{0, 0, 48}));
}

TEST_F(AnalyserTest, RedrawsOnlyWhenTheBandsChanged) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Update();  // closed: nothing
    EXPECT_EQ(analyser.Picture().Cell(1, 4), 0);
    analyser.Open();
    Settle();
    analyser.Update();  // BandsChanged was set by the opening
    EXPECT_FALSE(analysis.BandsChanged());
    EXPECT_EQ(analyser.Picture().Cell(1, 4), 1);  // an unlit LED segment
    // The screen image is the picture turned upright, in the mode's palette.
    EXPECT_EQ(analyser.Image().pixelIndex(4, 71 - 4), 1);
    EXPECT_EQ(analyser.Image().color(1), qRgb(127, 127, 127));

    analyser.Command(101);  // Flames: the picture is cleared at the next redraw
    EXPECT_EQ(analyser.DrawnMode(), 0);
    analyser.Update();
    EXPECT_EQ(analyser.DrawnMode(), 1);
    EXPECT_EQ(analyser.Picture().Cell(1, 4), 0);

    // A loud window through the tap, then an update on the mixing side.
    std::vector<int8_t> loud(64, 100);
    SpectrumAnalysis::Tap(&analysis, loud.data(), 64, 4999);
    analysis.UpdateBands();
    ASSERT_TRUE(analysis.BandsChanged());
    analyser.Update();
    EXPECT_NE(analyser.Picture().Cell(2, 4), 0);  // band 0's flame
    const AnalyserPicture before = analyser.Picture();
    analyser.Update();  // nothing changed since: no redraw, the flames stay as they were
    EXPECT_EQ(analyser.Picture().pixels, before.pixels);
}

// The picture follows every notification whose bands changed (the flames burn on with each), but
// the screen is repainted once per frame, with the picture as it is then.
TEST_F(AnalyserTest, EveryChangeIsDrawnButTheScreenRepaintsOncePerFrame) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    for (int i = 0; i < 4; ++i) Settle();
    FrameClock::RunFrame();
    Settle();
    analyser.Command(101);  // Flames: each drawing moves the picture on
    std::vector<int8_t> loud(64, 100);
    AnalyserPicture once;
    {
        PaintCount count;
        for (int n = 0; n < 3; ++n) {
            SpectrumAnalysis::Tap(&analysis, loud.data(), 64, 4999);
            analysis.UpdateBands();
            analyser.Update();
            if (n == 0) once = analyser.Picture();
            Settle();
        }
        EXPECT_NE(analyser.Picture().pixels, once.pixels) << "each notification drew";
        EXPECT_TRUE(analyser.FramePending());
        EXPECT_EQ(count.paints, 0) << "not before the frame";
        FrameClock::RunFrame();
        Settle();
        EXPECT_EQ(count.paints, 1);
        EXPECT_EQ(analyser.Image().pixelIndex(8, 71 - 4), analyser.Picture().Cell(2, 4));
    }
    {
        PaintCount count;
        analyser.Update();  // the bands did not change: nothing drawn, nothing waits
        EXPECT_FALSE(analyser.FramePending());
        FrameClock::RunFrame();
        Settle();
        EXPECT_EQ(count.paints, 0);
    }
}

// Bands that change without changing the picture (a peak's hold counting down under an unlit
// segment row) repaint nothing; a palette change repaints the whole picture.
TEST_F(AnalyserTest, APictureThatLooksTheSameIsNotRepainted) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    for (int i = 0; i < 4; ++i) Settle();
    analyser.Update();  // the unlit segments
    FrameClock::RunFrame();
    Settle();
    PaintCount count;
    analysis.SetBandsChanged(true);
    analyser.Update();
    EXPECT_FALSE(analysis.BandsChanged()) << "taken";
    EXPECT_FALSE(analyser.FramePending());
    FrameClock::RunFrame();
    Settle();
    EXPECT_EQ(count.paints, 0);
    analyser.Command(102);  // Waterfall's palette
    EXPECT_TRUE(analyser.FramePending());
    FrameClock::RunFrame();
    Settle();
    EXPECT_EQ(count.paints, 1);
}

// What is painted is the picture in its palette, after partial frames and a palette change alike.
TEST_F(AnalyserTest, ThePaintedPictureIsTheImageInItsPalette) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    for (int i = 0; i < 4; ++i) Settle();
    std::vector<int8_t> loud(64, 100);
    for (int mode : {101, 102, 100}) {
        analyser.Command(mode);
        for (int n = 0; n < 5; ++n) {
            if (n % 2 == 0) SpectrumAnalysis::Tap(&analysis, loud.data(), 64, 4999);
            analysis.UpdateBands();
            analysis.SetBandsChanged(true);
            analyser.Update();
            FrameClock::RunFrame();
            Settle();
        }
        const QImage shown = analyser.Client()->grab().toImage();
        const QRect target = analyser.Client()->TargetQtRect();
        ASSERT_EQ(target.size(), analyser.Image().size());
        int wrong = 0;
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                if (QColor(shown.pixel(target.left() + x, target.top() + y)) !=
                    QColor(analyser.Image().color(analyser.Image().pixelIndex(x, y))))
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "mode " << mode;
    }
}

TEST_F(AnalyserTest, SiggyHistoryIsClearedOnlyWhenEnteringFromAnotherMode) {
    SpectrumAnalysis analysis;
    Analyser analyser(analysis, m_owner.get());
    analyser.Open();
    Settle();
    analyser.Command(103);
    analysis.SetBandsChanged(true);
    analyser.Update();
    EXPECT_EQ(analyser.Siggy().counter, 1);
    analyser.Command(105);
    analyser.Update();
    EXPECT_EQ(analyser.Siggy().counter, 2);  // survives switching among the Siggy modes
    analyser.Command(100);
    analyser.Update();
    analyser.Command(104);
    analyser.Update();
    EXPECT_EQ(analyser.Siggy().counter, 1);
}

// ---- the hub ----

TEST_F(WindowTest, InstallFillsTheHubForTheTappedAnalysis) {
    SpectrumAnalysis analysis;
    m_engine.SetAnalyserTap(&SpectrumAnalysis::Tap, &analysis);  // as the program's start does
    AppContext ctx;
    ctx.engine = &m_engine;
    ctx.analysis = &analysis;
    ctx.mainFrame = m_owner.get();
    InstallWaveDisplay(ctx);
    InstallAnalyser(ctx);
    ToolWindows& hub = ctx.toolWindows;

    // The engine's per-frame values reach the sampler, silence included.
    m_engine.SetDeviceStarter([](int32_t, int32_t, int32_t) { return true; });
    ASSERT_TRUE(m_engine.EngineOpen(22050, 16, 2));
    OutputWriter writer;
    ASSERT_TRUE(writer.SelectFormat(16, 2));
    writer.SetSampleRate(22050);
    std::vector<uint8_t> buffer(4096);
    writer.BeginBuffer(buffer.data(), buffer.data() + buffer.size());
    m_engine.Render(writer);
    EXPECT_GT(analysis.CaptureCount(), 0);

    EXPECT_FALSE(ToolIsOpen(hub.waveDisplay));
    EXPECT_FALSE(ToolIsOpen(hub.analyser));
    OpenTool(hub.waveDisplay);
    OpenTool(hub.analyser);
    Settle();
    EXPECT_TRUE(ToolIsOpen(hub.waveDisplay));
    EXPECT_TRUE(ToolIsOpen(hub.analyser));
    EXPECT_TRUE(analysis.WindowOpen());
    FillScope(m_engine.Scope(0), 0);
    NotifyTool(hub.waveDisplay);
    NotifyTool(hub.analyser);
    EXPECT_EQ(m_engine.Scope(0).count.load(), 0);
    EXPECT_FALSE(analysis.BandsChanged());
    hub.setWaveStyles("DDW");
    EXPECT_EQ(hub.waveStyles(), "DDWLLLLL");
    CloseTool(hub.waveDisplay);
    CloseTool(hub.analyser);
    EXPECT_FALSE(ToolIsOpen(hub.waveDisplay));
    EXPECT_FALSE(ToolIsOpen(hub.analyser));
    EXPECT_FALSE(analysis.WindowOpen());
    // Once the main frame is gone the hub's calls do nothing.
    OpenTool(hub.analyser);
    Settle();
    m_owner.reset();
    EXPECT_FALSE(ToolIsOpen(hub.analyser));
    OpenTool(hub.analyser);
    NotifyTool(hub.waveDisplay);
}

}  // namespace
}  // namespace rdl
