// The sample list window against a module whose sample states the test sets directly.
#include "toolwindows/sample_list_window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "tests/support/module_builder.h"
#include "ui/frame_clock.h"
#include "ui/profile.h"
#include "ui/window_utils.h"

namespace rdl {
namespace {

// ctest lists the cases by running the program without the test environment; it must still
// start without a display.
[[maybe_unused]] const bool kHeadless = [] {
    // Only an unset or empty variable is filled in, so a platform chosen by the caller stays. Qt
    // reads it when the application object is created, hence the static initializer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();

// PM colours as the rows show them.
// The absent rows' red is lighter than the palette's dark red, to be read on black.
const QColor kGreen(0, 255, 0), kDarkGreen(0, 128, 0), kRed(255, 0, 0), kDarkRed(208, 72, 72);
// A row's background: black normally, dark gray while it is highlighted.
const QColor kBlack(0, 0, 0), kDarkGray(128, 128, 128);

// A module as the sample queries see it: names, data, mute flags and what sounds now.
struct FakeModule {
    std::string description;
    // The arrays are indexed by sample number, 1 to 31; index 0 only keeps the numbers unshifted,
    // as row 0 of the window is the header.
    std::array<std::string, 32> names{};
    std::array<bool, 32> data{};
    // Kept apart from data, because a muted and an absent sample are both inaudible but have
    // different colours.
    std::array<bool, 32> muted{};
    std::array<bool, 32> sounding{};
    // Counts the calls, not the resulting state: two unwanted toggles would cancel out in muted
    // but still show here.
    int toggles = 0;

    // Samples 1..count present with the names "sample N".
    void Load(const std::string& text, int count) {
        description = text;
        for (int i = 0; i < 32; ++i) {
            names[i] = i >= 1 && i <= count ? "sample " + std::to_string(i) : "";
            data[i] = i >= 1 && i <= count;
            // Mutes and sounding flags are cleared for all 32 entries, so a test must set them
            // after Load, not before. The toggle count is left as it is.
            muted[i] = sounding[i] = false;
        }
    }
    bool Audible(int i) const { return data[i] && !muted[i]; }
    // The queries capture this and read the fields at the time of each call. A test can therefore
    // change a field and the next refresh sees it, but the module must stay in place for as long
    // as the window may ask.
    SampleQueries Queries() {
        SampleQueries q;
        q.moduleDescription = [this] { return description; };
        q.sampleName = [this](int i) { return names[i]; };
        q.sampleIsSounding = [this](int i) { return sounding[i]; };
        q.sampleIsAudible = [this](int i) { return Audible(i); };
        q.sampleHasData = [this](int i) { return data[i]; };
        // There is no check for an absent sample here; a click on such a row must be stopped by
        // the window, or the toggle count gives it away.
        q.toggleSampleMute = [this](int i) {
            muted[i] = !muted[i];
            ++toggles;
        };
        return q;
    }
};

class SampleListWindowTest : public ::testing::Test {
protected:
    // The window is created but not opened, so that each test can load its module first and then
    // call Open.
    void SetUp() override {
        ASSERT_TRUE(m_profileDir.isValid());
        // Each test gets its own profile in a temporary directory, so a window position stored by
        // one test can't move the window of another.
        SetProfilePath(m_profileDir.filePath("Rondelay.ini").toStdString());
        StartPM();
        m_main = std::make_unique<QWidget>();
        m_window = std::make_unique<SampleListWindow>(m_main.get(), m_module.Queries());
        FrameClock::Hold(true);  // frames only where a test runs one
    }
    void TearDown() override {
        FrameClock::Hold(false);
        // Closing stores the position, so it has to come before the profile path is reset below.
        // The window object is then destroyed before the main widget it was given.
        m_window->CloseSampleWindow();
        m_window.reset();
        m_main.reset();
        SetProfilePath("");
    }
    void Open() {
        m_window->OpenSampleWindow();
        QCoreApplication::processEvents();  // the queued set-up
        // The rows exist only once the queued set-up has run. A failed assertion here leaves just
        // this helper, not the test that called it.
        ASSERT_NE(m_window->Row(31), nullptr);
    }
    // A notification, then the frame that shows it.
    void Notify() {
        m_window->RefreshSampleStatus();
        FrameClock::RunFrame();
    }
    // Colours are read from the row's palette, not from drawn pixels, so no painting is needed to
    // check them.
    QColor Foreground(int row) const { return m_window->Row(row)->palette().color(QPalette::WindowText); }
    QColor Background(int row) const { return m_window->Row(row)->palette().color(QPalette::Window); }
    // The event goes straight to the client widget, so the tests don't depend on the platform
    // really activating a window.
    void Focus(bool in) {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut);
        QApplication::sendEvent(m_window->Frame()->Client(), &event);
    }
    // Sends a move to the widget's centre with no button down. Delivery is synchronous, so the
    // highlight can be checked on return, while the row's background waits for a frame.
    void MoveOver(QWidget* w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        QMouseEvent event(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(w, &event);
    }

    // Members are destroyed in reverse order, so the window goes first, then its main widget, and
    // the module and the directory outlive both.
    QTemporaryDir m_profileDir;
    FakeModule m_module;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<SampleListWindow> m_window;
};

TEST_F(SampleListWindowTest, RowColoursShowEachSampleState) {
    struct Case {
        const char* what;
        bool data;
        bool muted;
        bool sounding;
        QColor colour;
    };
    // A mute wins over sounding, so both muted cases are red; missing data gives dark red.
    const Case cases[] = {
        {"present, sounding", true, false, true, kGreen}, {"present, silent", true, false, false, kDarkGreen},
        {"muted, silent", true, true, false, kRed},       {"muted while a channel plays it", true, true, true, kRed},
        {"absent", false, false, false, kDarkRed},
    };
    m_module.Load("4711 M.K.", 31);
    Open();
    for (size_t k = 0; k < std::size(cases); ++k) {
        // Case k uses row k + 1, since row 0 is the header.
        const int row = static_cast<int>(k) + 1;
        m_module.data[row] = cases[k].data;
        m_module.muted[row] = cases[k].muted;
        m_module.sounding[row] = cases[k].sounding;
    }
    Notify();
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(Foreground(static_cast<int>(k) + 1), cases[k].colour) << cases[k].what;
    }
    // Rows follow the playback live: a sample that stops sounding turns back to dark green.
    m_module.sounding[1] = false;
    m_module.sounding[2] = true;
    Notify();
    EXPECT_EQ(Foreground(1), kDarkGreen);
    EXPECT_EQ(Foreground(2), kGreen);
}

// Every row colour reads on the black background: a contrast of at least 4:1 (WCAG's ratio).
TEST(SampleListColours, EveryRowColourReadsOnBlack) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    for (const QColor& colour : {kGreen, kDarkGreen, kRed, kDarkRed}) {
        // Black has luminance 0, so the ratio is (L + 0.05) / 0.05. Dark green is the tightest:
        // 128/255 becomes about 0.216 linear, times 0.7152 is 0.154, which gives about 4.09.
        const double contrast = (luminance(colour) + 0.05) / 0.05;
        EXPECT_GE(contrast, 4.0) << colour.name().toStdString();
    }
}

TEST_F(SampleListWindowTest, AFifteenSampleModuleShowsTheLastSixteenRowsDarkRedWithoutNames) {
    m_module.Load("2108 15 samples", 15);
    Open();
    Notify();
    EXPECT_EQ(m_window->Row(0)->text(), "2108 15 samples");
    // The number is padded to two places, so the names of samples 1 to 9 line up with the later
    // ones.
    EXPECT_EQ(m_window->Row(1)->text(), " 1:sample 1");
    EXPECT_EQ(m_window->Row(15)->text(), "15:sample 15");
    for (int row = 1; row <= 15; ++row) EXPECT_EQ(Foreground(row), kDarkGreen) << row;
    for (int row = 16; row <= 31; ++row) {
        EXPECT_EQ(m_window->Row(row)->text(), QString::number(row) + ":") << row;
        EXPECT_EQ(Foreground(row), kDarkRed) << row;
    }
}

TEST_F(SampleListWindowTest, AClickMutesAPresentSampleAndASecondClickRestoresIt) {
    m_module.Load("M.K.", 4);
    // With the sample sounding throughout, unmuting must bring back bright green; a silent sample
    // would return to dark green.
    m_module.sounding[2] = true;
    Open();
    Notify();
    ASSERT_EQ(Foreground(2), kGreen);

    QTest::mouseClick(m_window->Row(2), Qt::LeftButton);
    EXPECT_TRUE(m_module.muted[2]);
    Notify();
    EXPECT_EQ(Foreground(2), kRed);

    QTest::mouseClick(m_window->Row(2), Qt::LeftButton);
    EXPECT_FALSE(m_module.muted[2]);
    Notify();
    EXPECT_EQ(Foreground(2), kGreen);
}

TEST_F(SampleListWindowTest, ClicksThatMustNotMuteDoNothing) {
    m_module.Load("M.K.", 4);
    Open();
    QTest::mouseClick(m_window->Row(9), Qt::LeftButton);                     // no such sample
    QTest::mouseClick(m_window->Row(1), Qt::LeftButton, Qt::ShiftModifier);  // with a key held
    QTest::mouseClick(m_window->Row(1), Qt::RightButton);
    QTest::mouseClick(m_window->Row(0), Qt::LeftButton);  // the header
    // A click reaches the module at once, without a refresh or a frame, so the count can be
    // checked directly.
    EXPECT_EQ(m_module.toggles, 0);
}

TEST_F(SampleListWindowTest, ANewLoadRewritesTheHeaderAndAllRows) {
    m_module.Load("1000 M.K.", 31);
    Open();
    // The second module is smaller, so rows 3 to 31 must lose the names the first one gave them.
    m_module.Load("999 FLT8", 2);
    m_module.names[2] = "a name far longer than twenty-two";
    m_window->RefreshSampleTexts();
    EXPECT_EQ(m_window->Row(0)->text(), "999 FLT8");
    EXPECT_EQ(m_window->Row(1)->text(), " 1:sample 1");
    // The name is cut to 22 characters, which end just after "than".
    EXPECT_EQ(m_window->Row(2)->text(), " 2:a name far longer than");
    // No frame is run here: texts change during the refresh itself, unlike the colours.
    for (int row = 3; row <= 31; ++row) EXPECT_EQ(m_window->Row(row)->text(), QString::asprintf("%2d:", row));
}

TEST_F(SampleListWindowTest, AMutedRowTurnsDarkRedWhenTheNextModuleLacksTheSample) {
    m_module.Load("M.K.", 8);
    m_module.muted[6] = true;
    Open();
    Notify();
    ASSERT_EQ(Foreground(6), kRed);
    m_module.Load("M.K.", 4);  // sample 6 is gone: not audible before and after
    m_window->RefreshSampleTexts();
    Notify();
    EXPECT_EQ(Foreground(6), kDarkRed);
    m_module.Load("M.K.", 8);
    m_module.muted[6] = true;
    // On the way back only the status is refreshed, so it must notice by itself that the sample
    // has data again, although its audibility is still false.
    Notify();
    EXPECT_EQ(Foreground(6), kRed);
}

TEST_F(SampleListWindowTest, TheMouseHighlightsAPresentRowOnlyWhileTheWindowHasTheFocus) {
    m_module.Load("M.K.", 4);
    Open();
    // Without the focus a move must not set a highlight, even over a present row.
    Focus(false);
    MoveOver(m_window->Row(3));
    Notify();
    EXPECT_EQ(m_window->SampleHighlight(), 0) << "without the focus";

    Focus(true);
    MoveOver(m_window->Row(3));
    EXPECT_EQ(m_window->SampleHighlight(), 3);
    EXPECT_NE(Background(3), kDarkGray) << "the screen follows at the frame after the next notification";
    Notify();
    EXPECT_EQ(Background(3), kDarkGray);

    MoveOver(m_window->Row(0));  // the header leaves the highlight alone
    EXPECT_EQ(m_window->SampleHighlight(), 3);
    // A move with a modifier key held clears the highlight instead of leaving it on row 3.
    MoveOver(m_window->Row(4), Qt::ControlModifier);
    EXPECT_EQ(m_window->SampleHighlight(), 0);
    MoveOver(m_window->Row(4));
    EXPECT_EQ(m_window->SampleHighlight(), 4);
    MoveOver(m_window->Row(20));  // absent sample
    EXPECT_EQ(m_window->SampleHighlight(), 0);
    // The highlight went from 3 through 4 and none to 1 without a frame between. The next frame
    // must show only the final state: row 1 gray and row 3 back to black.
    MoveOver(m_window->Row(1));
    Notify();
    EXPECT_EQ(Background(1), kDarkGray);
    EXPECT_EQ(Background(3), kBlack);

    Focus(false);
    // Losing the focus clears the highlight at once; the background follows at the next frame.
    EXPECT_EQ(m_window->SampleHighlight(), 0);
    Notify();
    EXPECT_EQ(Background(1), kBlack);
}

TEST_F(SampleListWindowTest, ThePositionIsStoredOnCloseAndOnlyThePositionIsRestored) {
    m_module.Load("M.K.", 4);
    Open();
    // Taken before the close, to compare with the frame that is opened later.
    const QSize size = m_window->Frame()->size();
    m_window->Frame()->move(123, 77);
    m_window->CloseSampleWindow();
    EXPECT_FALSE(m_window->IsOpen());
    const std::string stored = ReadProfileString("SamPos1", "");
    // rfind with start 0 matches only at the beginning, so this checks x and y and leaves the
    // stored size open.
    EXPECT_EQ(stored.rfind("123 77 ", 0), 0u) << stored;

    WriteProfileString("SamPos1", "123 77 900 900");  // a stored size is not taken
    Open();
    EXPECT_EQ(m_window->Frame()->pos(), QPoint(123, 77));
    EXPECT_EQ(m_window->Frame()->size(), size);
}

TEST_F(SampleListWindowTest, HugeOrLostStoredPlacesOpenOnTheScreen) {
    m_module.Load("M.K.", 4);
    const ScreenMetrics& m = Metrics();
    const QRect area(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    m_main->show();  // the frames it owns get its decoration
    // The values reach both ends of the 32-bit int range, where adding a width to a position would
    // overflow, and also include a place far off the screen.
    for (const char* stored : {"2147483647 0 300 300", "0 2147483647 300 300", "-2147483648 -2147483648 1 1",
                               "99999 -99999 2147483647 2147483647"}) {
        WriteProfileString("SamPos1", stored);
        Open();
        // frameGeometry includes the decoration, so the title bar must be on the screen too, not
        // just the client area.
        EXPECT_TRUE(area.contains(m_window->Frame()->frameGeometry())) << stored;
        m_window->CloseSampleWindow();
        // Closing writes the place the frame really had, so the unusable values are replaced in
        // the profile as well.
        const QStringList kept = QString::fromStdString(ReadProfileString("SamPos1", "")).split(' ');
        ASSERT_EQ(kept.size(), 4);
        EXPECT_TRUE(area.contains(QPoint(kept[0].toInt(), kept[1].toInt()))) << stored;
    }
}

TEST_F(SampleListWindowTest, AFixedFrameBesideTheMainWindow) {
    m_module.Load("M.K.", 4);
    m_main->resize(200, 100);
    // Near the screen's top left corner, so that there is room for the list on the right.
    m_main->move(Metrics().screenX + 10, Metrics().screenY + 10);
    m_main->show();
    Open();
    const Qt::WindowFlags flags = m_window->Frame()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what keeps the frame from being resized.
    EXPECT_EQ(m_window->Frame()->minimumSize(), m_window->Frame()->maximumSize());
    // QRect's right edge is left + width - 1, the last column inside, so one more pixel puts the
    // list directly beside the main window without overlap.
    EXPECT_EQ(m_window->Frame()->frameGeometry().topLeft(), m_main->frameGeometry().topRight() + QPoint(1, 0));
}

TEST_F(SampleListWindowTest, ClosingTheFrameForgetsTheWindowAndRefreshesDoNothing) {
    m_module.Load("M.K.", 4);
    Open();
    // Closes the frame itself, as the user would, not through CloseSampleWindow; the window object
    // must notice it.
    m_window->Frame()->close();
    EXPECT_FALSE(m_window->IsOpen());
    m_window->RefreshSampleTexts();
    Notify();
    // Closing again with no frame left must do nothing, as must the two refreshes above.
    m_window->CloseSampleWindow();
    QCoreApplication::processEvents();
    Open();  // a fresh window starts from the inherited colours again
    Notify();
    EXPECT_EQ(Foreground(1), kDarkGreen);
    EXPECT_EQ(Foreground(9), kDarkRed);
}

TEST_F(SampleListWindowTest, TheWindowHasItsNamesTitleAndLayout) {
    m_module.Load("M.K.", 4);
    Open();
    DialogFrame* frame = m_window->Frame();
    EXPECT_EQ(frame->windowTitle(), "Rondelay Sample List");
    EXPECT_EQ(frame->Client()->objectName(), "SampWnd");
    EXPECT_EQ(m_window->Row(1)->objectName(), "SampEnt");
    // Row 1 on top, each row below the one before it, all inside the bordered rectangle.
    for (int row = 2; row <= 31; ++row)
        EXPECT_GE(m_window->Row(row)->y(), m_window->Row(row - 1)->geometry().bottom()) << row;
    EXPECT_LT(m_window->Row(0)->y(), m_window->Row(1)->y());
    const QRect around = m_window->SampleRect();
    // The rectangle stands 3 pixels outside the first and the last row.
    EXPECT_EQ(around.top(), m_window->Row(0)->y() - 3);
    EXPECT_EQ(around.bottom(), m_window->Row(31)->geometry().bottom() + 3);
    // A further 3 pixels around it must still fit inside the client area.
    EXPECT_TRUE(frame->Client()->rect().contains(around.adjusted(-3, -3, 3, 3)));
}

// Counts each widget's paint events while it lives.
class PaintCount : public QObject {
public:
    // A filter on the application sees the events of all its widgets, so nothing has to be
    // installed on the rows. Counting starts here, which is why the test below makes a new counter
    // for each step.
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    int Of(const QObject* widget) const {
        // A widget that was not painted has no entry and counts as 0; find avoids adding one.
        const auto found = m_paints.find(widget);
        return found == m_paints.end() ? 0 : found->second;
    }
    int All() const {
        int total = 0;
        for (const auto& [widget, paints] : m_paints) total += paints;
        return total;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++m_paints[watched];
        // The base class returns false, so the event is only counted and still reaches its widget.
        return QObject::eventFilter(watched, event);
    }

private:
    // The pointers serve as keys only and are not followed, so a widget deleted in the meantime
    // does no harm.
    std::map<const QObject*, int> m_paints;
};

// A notification only notes a change; the frame recolours and repaints the rows that changed and
// no other, and a change undone before the frame repaints nothing.
TEST_F(SampleListWindowTest, RowsChangeColourOnTheFrameAndOnlyChangedRowsRepaint) {
    m_module.Load("M.K.", 8);
    Open();
    Notify();
    // Lets the paints from opening finish first, or they would be counted as repaints below.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->FramePending());
    {
        PaintCount count;
        m_window->RefreshSampleStatus();  // nothing changed
        EXPECT_FALSE(m_window->FramePending());
        m_module.sounding[3] = true;
        m_window->RefreshSampleStatus();
        EXPECT_TRUE(m_window->FramePending());
        // Gives a premature repaint the chance to happen, so that the zero count below means
        // something.
        QCoreApplication::processEvents();
        EXPECT_EQ(Foreground(3), kDarkGreen) << "not before the frame";
        EXPECT_EQ(count.All(), 0);
        FrameClock::RunFrame();
        QCoreApplication::processEvents();
        EXPECT_EQ(Foreground(3), kGreen);
        EXPECT_GT(count.Of(m_window->Row(3)), 0);
        for (int row = 0; row <= 31; ++row) {
            // Row 3 is the one that changed; the header and the other 30 rows must not be painted.
            if (row == 3) continue;
            EXPECT_EQ(count.Of(m_window->Row(row)), 0) << row;
        }
    }
    {
        PaintCount count;
        m_module.sounding[5] = true;
        m_window->RefreshSampleStatus();
        // Back to the state last shown, so the frame finds no difference. Painting on every
        // notification would give row 5 a count here.
        m_module.sounding[5] = false;
        m_window->RefreshSampleStatus();
        FrameClock::RunFrame();
        QCoreApplication::processEvents();
        EXPECT_EQ(Foreground(5), kDarkGreen);
        EXPECT_EQ(count.Of(m_window->Row(5)), 0) << "sounding and silent again between two frames";
    }
    // A closed window's pending frame is forgotten.
    m_module.sounding[3] = false;
    m_window->RefreshSampleStatus();
    ASSERT_TRUE(m_window->FramePending());
    m_window->CloseSampleWindow();
    EXPECT_FALSE(m_window->FramePending());
    // The held clock runs a frame after the close; it must not reach the rows of the closed
    // window.
    FrameClock::RunFrame();
}

// The same window on the engine's own sample queries, with modules built from bytes.
TEST_F(SampleListWindowTest, WorksOnTheEngineSampleQueries) {
    Engine engine;
    // A window of its own, beside the fixture's, which stays unopened here. The engine is declared
    // first, so it outlives the window that queries it.
    SampleListWindow window(m_main.get(), EngineSampleQueries(engine));
    test::ModuleBuilder old;
    old.Tag("").Title("fifteen");
    for (int i = 1; i <= 15; ++i)
        old.Sample(i, test::SampleDef{"old " + std::to_string(i), test::ModuleBuilder::Square(64), 0, 0, 64, 0, -1});
    old.Order({0});
    const std::vector<uint8_t> bytes = old.Build();
    ASSERT_TRUE(engine.LoadModuleFromMemory(bytes.data(), bytes.size()));

    window.OpenSampleWindow();
    QCoreApplication::processEvents();
    ASSERT_NE(window.Row(31), nullptr);
    // Only the colours need the refresh and the frame; the first texts are there from the opening.
    window.RefreshSampleStatus();
    FrameClock::RunFrame();
    EXPECT_EQ(window.Row(0)->text().toStdString(), engine.ModuleDescription());
    EXPECT_EQ(window.Row(15)->text(), "15:old 15");
    EXPECT_EQ(window.Row(16)->text(), "16:");
    EXPECT_EQ(window.Row(1)->palette().color(QPalette::WindowText), kDarkGreen);
    for (int row = 16; row <= 31; ++row)
        EXPECT_EQ(window.Row(row)->palette().color(QPalette::WindowText), kDarkRed) << row;

    QTest::mouseClick(window.Row(4), Qt::LeftButton);
    // The click went through the queries into the engine, which now reports the sample as
    // inaudible though its data is still there.
    EXPECT_FALSE(engine.SampleIsAudible(4));
    window.RefreshSampleStatus();
    FrameClock::RunFrame();
    EXPECT_EQ(window.Row(4)->palette().color(QPalette::WindowText), kRed);
    QTest::mouseClick(window.Row(20), Qt::LeftButton);  // absent: nothing to mute
    EXPECT_FALSE(engine.SampleHasData(20));

    test::ModuleBuilder next;
    next.Title("thirty-one");
    for (int i = 1; i <= 31; ++i)
        next.Sample(i, test::SampleDef{"new " + std::to_string(i), test::ModuleBuilder::Square(64), 0, 0, 64, 0, -1});
    next.Order({0});
    const std::vector<uint8_t> nextBytes = next.Build();
    // Loaded while the window is open, so the same rows must take over the new module.
    ASSERT_TRUE(engine.LoadModuleFromMemory(nextBytes.data(), nextBytes.size()));
    // After a load both refreshes are needed: this one for the header and names, the next one,
    // with its frame, for the colours.
    window.RefreshSampleTexts();
    window.RefreshSampleStatus();
    FrameClock::RunFrame();
    EXPECT_EQ(window.Row(0)->text().toStdString(), engine.ModuleDescription());
    EXPECT_EQ(window.Row(31)->text(), "31:new 31");
    // Row 20 had no sample before and was dark red; now it has one that is present but silent.
    EXPECT_EQ(window.Row(20)->palette().color(QPalette::WindowText), kDarkGreen);
    // Closed while the temporary profile is still set, since TearDown closes only the fixture's
    // window.
    window.CloseSampleWindow();
}

}  // namespace
}  // namespace rdl
