// The main window driven as a user drives it: start-up texts, the transport and its enabled
// states, the song advance over good and bad files, the player notification.
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <map>
#include <thread>

#include "shell/program.h"
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

using MainWindowTest = ShellTest;

// An empty profile must give usable values, not zeros. Field 3015 shows the sound format while no
// song is loaded and the song's title and channels afterwards; 3012, 3013 and 3014 are the row,
// the position and the song length.
TEST_F(MainWindowTest, EmptyProfileStartsWithTheTemplateValuesAndNoSongText) {
    Start();
    EXPECT_EQ(window->objectName(), "Main");
    EXPECT_EQ(Text(3015), "(no song) 22050 Hz, 16 bits, stereo");
    EXPECT_EQ(Text(3025), "64%");
    EXPECT_EQ(Text(3027), "100%");
    EXPECT_EQ(Text(3029), "100%");
    EXPECT_EQ(Text(3031), "100%");
    EXPECT_EQ(Text(3033), "0%");
    EXPECT_EQ(Text(3035), "0%");
    EXPECT_EQ(Text(3012), "00");
    EXPECT_EQ(Text(3013), "00");
    EXPECT_EQ(Text(3014), "/00");
    EXPECT_EQ(window->Frame()->windowTitle(), ProgramTitle);
    EXPECT_EQ(audio->GetVolume(), 64);
    // The sound runs from the start, with or without a song.
    EXPECT_TRUE(audio->AudioRunning());
    EXPECT_TRUE(boxes.empty());
    // Normal is among the unticked items too: no effect counts as chosen until the user picks one.
    for (int item : {cmd::Normal, cmd::Cave, cmd::Hall, cmd::Stadium, cmd::Tannoy, cmd::Telephone})
        EXPECT_FALSE(Ticked(item)) << item;
    for (int item : {cmd::AutoPlay, cmd::AutoRepeat, cmd::RandomSelect, cmd::OpenWindows, cmd::NtscTiming}) {
        EXPECT_FALSE(Ticked(item)) << item;
    }
}

TEST_F(MainWindowTest, TheHelpMenuTitleTakesNoFocus) {
    Start();
    // The Help title is not one of the menu bar's own entries but a widget in its right corner, so
    // it could take the keyboard focus like other widgets.
    QWidget* help = window->Frame()->MenuBar()->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->focusPolicy(), Qt::NoFocus);
    // The window's first focus goes elsewhere: Space must not open the menu.
    window->Frame()->activateWindow();
    // Focus means something only in an active window. Where the platform activates none, the rest
    // could not tell right from wrong and is skipped.
    if (!QTest::qWaitForWindowActive(window->Frame())) GTEST_SKIP() << "this platform does not activate windows";
    EXPECT_NE(QApplication::focusWidget(), help);
    QTest::keyClick(window->Frame(), Qt::Key_Space);
    for (QMenu* menu : window->Frame()->findChildren<QMenu*>()) EXPECT_FALSE(menu->isVisible());
}

// The Help title stands at the right end on the same line as the other titles, in their face.
TEST_F(MainWindowTest, TheHelpTitleLinesUpWithTheOtherMenuTitles) {
    Start();
    window->Frame()->show();
    // Geometry is valid only after the window is shown and the pending layout events have been
    // handled.
    Pump();
    QMenuBar* bar = window->Frame()->MenuBar();
    auto* help = bar->cornerWidget(Qt::TopRightCorner)->findChild<QMenuBar*>("HelpBar");
    ASSERT_NE(help, nullptr);
    ASSERT_FALSE(bar->actions().isEmpty());
    ASSERT_EQ(help->actions().size(), 1);
    const QRect file = bar->actionGeometry(bar->actions().first());
    // Each bar reports geometry in its own coordinates. The Help title's rectangle is moved into
    // those of the main bar, or its top and left edges could not be compared with the other
    // titles.
    const QRect title = help->actionGeometry(help->actions().first()).translated(help->mapTo(bar, QPoint(0, 0)));
    EXPECT_EQ(title.top(), file.top());
    EXPECT_EQ(title.height(), file.height());
    EXPECT_EQ(QFontInfo(help->font()).family(), QFontInfo(bar->font()).family());
    EXPECT_LE(title.right(), bar->width());
    // The Help title starts to the right of the last ordinary title, so the two never overlap.
    EXPECT_GT(title.left(), bar->actionGeometry(bar->actions().last()).right());
}

TEST_F(MainWindowTest, ControlsDrawWithTheTemplateFont) {
    // The layout is measured on the template font: a control drawn with another face overflows.
    Start();
    // QFontInfo tells which font is really drawn, where QFont tells only what was asked for. With
    // both sides resolved, the test also holds on a system that replaces the font.
    const QFontInfo expected(PmFont("8.Helv"));
    std::vector<QWidget*> controls = {window->Field(3012), window->Field(3015), window->Field(3025),
                                      window->Slider(VolumeSlider)};
    // Group boxes are found by type, so a box added to the window later is checked without a
    // change here.
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) controls.push_back(box);
    for (QWidget* control : controls) {
        const QFontInfo shown(control->font());
        EXPECT_EQ(shown.family().toStdString(), expected.family().toStdString()) << control->objectName().toStdString();
        EXPECT_EQ(shown.pointSize(), expected.pointSize()) << control->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, TransportEnableTableForButtonsAndItems) {
    Start();
    struct Row {
        int32_t mode;
        bool play, stop, cue, review, pause;
    };
    // Columns are play, stop, cue, review, pause. Pause stays enabled while paused because the
    // same button resumes the song; the other four are off then, Stop included.
    const Row rows[] = {
        {ModeNoSong, false, false, false, false, false},
        {ModeStopped, true, false, false, false, false},
        {ModePlaying, false, true, true, true, true},
        {ModePaused, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        // The mode is set directly, with no song loaded, so the table tests the enabling alone and
        // not the way into each state.
        player->SetTransport(row.mode);
        // Each button is paired with its menu item, in the same order as the columns of expected;
        // a pair moved here has to move there too.
        const std::pair<int, int> pairs[] = {{cmd::PlayButton, cmd::Play},
                                             {cmd::StopButton, cmd::Stop},
                                             {cmd::CueButton, cmd::Cue},
                                             {cmd::ReviewButton, cmd::Review},
                                             {cmd::PauseButton, cmd::Pause}};
        const bool expected[] = {row.play, row.stop, row.cue, row.review, row.pause};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(window->Button(pairs[i].first)->isEnabled(), expected[i]) << row.mode << " " << pairs[i].first;
            EXPECT_EQ(ItemEnabled(pairs[i].second), expected[i]) << row.mode << " " << pairs[i].second;
        }
        EXPECT_EQ(player->TransportMode(), row.mode);
    }
}

TEST_F(MainWindowTest, AutoPlayOffLoadsAndWaitsWithOnlyPlayEnabled) {
    list.AddFile(GoodModule("one.mod", "first song"));
    list.AddFile(GoodModule("two.mod", "second song"));
    Start();
    EXPECT_EQ(Text(3015), "\"first song\" 4 channel");
    EXPECT_EQ(window->Frame()->windowTitle(), "Rondelay/2 (alpha) - one.mod");
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    // With Auto Play off a loaded song is held: notifications leave it in place until the user
    // plays it.
    EXPECT_TRUE(player->HoldNext());
    EXPECT_TRUE(window->Button(cmd::PlayButton)->isEnabled());
    EXPECT_FALSE(window->Button(cmd::StopButton)->isEnabled());
    // The song waits: a notification does not load the next module.
    Notify();
    EXPECT_EQ(Text(3015), "\"first song\" 4 channel");
    // Play, then Stop: the next notification moves on, and the next module waits too.
    window->Button(cmd::PlayButton)->click();
    EXPECT_EQ(engine->Status(), Playing);
    EXPECT_EQ(player->TransportMode(), ModePlaying);
    // By the notification after Play the hold is gone. That is what lets Stop and one more
    // notification move on to the second song instead of staying on the first.
    Notify();
    EXPECT_FALSE(player->HoldNext());
    window->Button(cmd::StopButton)->click();
    EXPECT_EQ(engine->Status(), Ready);
    Notify();
    EXPECT_EQ(Text(3015), "\"second song\" 4 channel");
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    EXPECT_TRUE(player->HoldNext());
}

TEST_F(MainWindowTest, ModuleTitleIsShownAsWritten) {
    list.AddFile(GoodModule("markup.mod", "<b>loud</b>"));
    Start();
    EXPECT_EQ(Text(3015), "\"<b>loud</b>\" 4 channel");
    ASSERT_NE(window->Label(3015), nullptr);
    // A label guesses the format by default and would draw this title as a bold word without its
    // tags. The text comparison above cannot see that, since the label returns its text unchanged
    // either way, so the format is checked as well.
    EXPECT_EQ(window->Label(3015)->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, AutoPlayOnSkipsARunOfBadFilesWithOneBoxEach) {
    // A short Options string is accepted: the first character alone switches Auto Play on, as
    // "10000000" does in another test.
    WriteProfileString("Options", "1");
    const std::string bad1 = BadModule("bad1.mod");
    // This file is never created, so the two bad entries fail for different reasons: one is too
    // small, the other is not there.
    const std::string bad2 = Path("missing.mod");
    list.AddFile(bad1);
    list.AddFile(bad2);
    list.AddFile(GoodModule("good.mod", "third"));
    Start();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(BoxTexts()[0], QString::fromStdString("Loading Error|Error loading MOD file \"" + bad1 +
                                                    "\"\nfile too small for a MOD module"));
    EXPECT_EQ(BoxTexts()[1], QString::fromStdString("Loading Error|Error loading MOD file \"" + bad2 +
                                                    "\"\nno such file or directory"));
    // Files that failed to load are taken out of the list: three were added, two failed, one is
    // left. Later rounds do not run into them again.
    EXPECT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(Text(3015), "\"third\" 4 channel");
    EXPECT_EQ(player->TransportMode(), ModePlaying);
    EXPECT_EQ(engine->Status(), Playing);
}

TEST_F(MainWindowTest, OnlyBadFilesEndInTheNoSongState) {
    list.AddFile(BadModule("bad.mod"));
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    // After the last bad file the window shows the same text, title and mode as a start without
    // files.
    EXPECT_EQ(Text(3015), "(no song) 22050 Hz, 16 bits, stereo");
    EXPECT_EQ(player->TransportMode(), ModeNoSong);
    EXPECT_EQ(window->Frame()->windowTitle(), ProgramTitle);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(MainWindowTest, StopDuringPlaybackPlaysTheNextModuleWithAutoPlay) {
    WriteProfileString("Options", "10000000");
    list.AddFile(GoodModule("a.mod", "song a"));
    // Eight channels against the four of the first song: the text below proves that the number is
    // read from the new module.
    list.AddFile(GoodModule("b.mod", "song b", 8));
    Start();
    EXPECT_EQ(engine->Status(), Playing);
    // Stop only ends the song. The next one is loaded and started by the notification that
    // follows.
    Trigger(cmd::Stop);
    Notify();
    EXPECT_EQ(Text(3015), "\"song b\" 8 channel");
    EXPECT_EQ(engine->Status(), Playing);
    EXPECT_EQ(player->TransportMode(), ModePlaying);
}

TEST_F(MainWindowTest, QuitAtEndEndsWhenThePlayListRunsOut) {
    WriteProfileString("Options", "1");
    list.AddFile(GoodModule("only.mod"));
    LaunchOptions options = SkipSetup();
    options.quitAtEnd = true;
    Start(options);
    // The list has no further entry, but the last song still plays, so the program must not end
    // yet.
    EXPECT_EQ(quits, 0);
    Trigger(cmd::Stop);
    Notify();
    EXPECT_EQ(quits, 1);
    // After the quit request a close does not save any more.
    CloseByUser();
    // The default "none" comes back because the key was never written, whereas a close by the user
    // without a quit request saves the profile.
    EXPECT_EQ(ReadProfileString("Vol", "none"), "none");
}

TEST_F(MainWindowTest, WithoutQuitAtEndTheLastModuleStaysLoaded) {
    WriteProfileString("Options", "1");
    list.AddFile(GoodModule("only.mod", "last"));
    Start();
    // The same steps as in the test before, without the quit option: the end of the list now holds
    // the last song, stopped and ready to be played again.
    Trigger(cmd::Stop);
    Notify();
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(player->HoldNext());
    EXPECT_EQ(Text(3015), "\"last\" 4 channel");
    EXPECT_EQ(player->TransportMode(), ModeStopped);
}

TEST_F(MainWindowTest, PauseTogglesAndResumes) {
    WriteProfileString("Options", "1");
    list.AddFile(GoodModule("p.mod"));
    Start();
    // One button does both jobs. The engine's state and the transport mode are checked together
    // after each click, as the enabled buttons follow the mode.
    window->Button(cmd::PauseButton)->click();
    EXPECT_TRUE(engine->IsPaused());
    EXPECT_EQ(player->TransportMode(), ModePaused);
    EXPECT_TRUE(window->Button(cmd::PauseButton)->isEnabled());
    EXPECT_FALSE(window->Button(cmd::PlayButton)->isEnabled());
    window->Button(cmd::PauseButton)->click();
    EXPECT_FALSE(engine->IsPaused());
    EXPECT_EQ(player->TransportMode(), ModePlaying);
}

TEST_F(MainWindowTest, NotificationWritesTheSongLengthWithTwoDigits) {
    ModuleBuilder builder;
    // Thirty positions that all play pattern 0. The length shown must count positions; a count of
    // patterns would give 1.
    std::vector<int> order(30, 0);
    builder.Title("long").Sample(1, SampleDef{"s", ModuleBuilder::Square(64)}).Order(order).Cell(0, 0, 0, 1, 428);
    ASSERT_TRUE(builder.WriteTo(Path("long.mod")));
    list.AddFile(Path("long.mod"));
    Start();
    // The length field is compared only after a notification, since that is what writes the place
    // fields.
    Notify();
    EXPECT_EQ(Text(3014), "/30");
    EXPECT_EQ(Text(3013), "00");
    EXPECT_EQ(Text(3012), "00");
}

TEST_F(MainWindowTest, SongLengthsOfHundredAndMoreAreShownInFull) {
    ModuleBuilder builder;
    // 120 of the 128 positions a MOD file can hold. Two digits are the least width of the field
    // and not a limit, so the third digit must not be cut off.
    builder.Title("huge").Sample(1, SampleDef{"s", ModuleBuilder::Square(64)}).Order(std::vector<int>(120, 0));
    ASSERT_TRUE(builder.WriteTo(Path("huge.mod")));
    list.AddFile(Path("huge.mod"));
    Start();
    Notify();
    EXPECT_EQ(Text(3014), "/120");
}

// Which widgets of the main window paint while a song plays: a new row repaints the row field
// alone (not its caption, the frame or the panel); the same place repaints nothing.
class PaintWatch : public QObject {
public:
    // Watches the window and the children it has at this moment. Widgets created later are not
    // seen, so the watch has to be made after the window is complete.
    explicit PaintWatch(QWidget* window) {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>()) child->installEventFilter(this);
    }
    std::vector<std::string> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // A widget without an object name is recorded under its class name, so an unexpected
            // repaint of an unnamed one still shows up in the comparison.
            const QString name = watched->objectName();
            painted.push_back((name.isEmpty() ? QString(watched->metaObject()->className()) : name).toStdString());
        }
        // The base class lets the event pass, so the widgets still paint while they are watched.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(MainWindowTest, APlayingSongRepaintsOnlyThePlaceFieldsThatChange) {
    ModuleBuilder builder;
    // Two positions that play the same pattern of 64 rows, so the song can cross from one position
    // to the next.
    builder.Title("rows").Sample(1, SampleDef{"s", ModuleBuilder::Square(512), 0, 512}).Order({0, 0});
    for (int row = 0; row < 64; ++row) builder.Cell(0, row, 0, 1, 428);
    ASSERT_TRUE(builder.WriteTo(Path("rows.mod")));
    list.AddFile(Path("rows.mod"));
    Start();
    // A window that is not exposed gets no paint events, and the steps that expect none would pass
    // for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->Frame()));
    player->Play();
    // The changes that come with the start of the song are shown and painted before the watch
    // begins, so they are not counted in the first step.
    Notify();
    Pump();
    PaintWatch watch(window->Frame());
    struct Step {
        const char* what;
        int32_t rowsOn;  // rows the engine moves on before the notification
        std::vector<std::string> painted;
    };
    // The steps build on each other. From row 0 the second step goes to row 1; the fourth adds 63,
    // and 1 + 63 = 64 is row 0 of position 1. Both fields change there, which gives the "00" and
    // "01" checked at the end.
    const Step steps[] = {
        {"the same place", 0, {}},
        {"the next row", 1, {"3012"}},
        {"the same place again", 0, {}},
        {"into the next position", 63, {"3012", "3013"}},
    };
    for (const Step& step : steps) {
        watch.painted.clear();
        for (int32_t r = 0; r < step.rowsOn; ++r) {
            // A row lasts several ticks, so the engine is moved tick by tick until the row number
            // differs from the one noted here.
            const int32_t row = engine->GetRow();
            while (engine->GetRow() == row) ASSERT_TRUE(engine->AdvanceTickOnly());
        }
        Notify();
        Pump();
        // Neither the order of the paints nor a widget painted twice matters. The sort has to come
        // first because unique removes only equal neighbours.
        std::sort(watch.painted.begin(), watch.painted.end());
        watch.painted.erase(std::unique(watch.painted.begin(), watch.painted.end()), watch.painted.end());
        EXPECT_EQ(watch.painted, step.painted) << step.what;
    }
    EXPECT_EQ(Text(3012), "00");
    EXPECT_EQ(Text(3013), "01");
}

TEST_F(MainWindowTest, NotificationsFromTheMixingThreadCoalesce) {
    Start();
    int notified = 0;
    context.toolWindows.sampleList.notify = [&notified] { ++notified; };
    // Five calls before the event loop runs leave one notification waiting, so the displays are
    // updated once. After it is delivered, the next call must post a new one, or the display would
    // stop for good.
    for (int i = 0; i < 5; ++i) player->PlayerNotify();
    Pump();
    EXPECT_EQ(notified, 1);
    player->PlayerNotify();
    Pump();
    EXPECT_EQ(notified, 2);
}

// With nothing playing the notifications die down once the displays had time to settle, and
// come back with the next thing that changes: a song loaded, a song started. A playing song is
// notified as its place moves, or on every buffer while a display wants them all.
TEST_F(MainWindowTest, NotificationsRestWhileNothingPlaysAndReturnWithAChange) {
    Start();
    int notified = 0;
    context.toolWindows.sampleList.notify = [&notified] { ++notified; };
    // Events are handled after each call, so calls do not merge here. The difference returned is
    // the number of notifications that the player let through to the sample list.
    auto notifyTimes = [&](int times) {
        const int before = notified;
        for (int i = 0; i < times; ++i) {
            player->PlayerNotify();
            Pump();
        }
        return notified - before;
    };
    EXPECT_GT(notifyTimes(10), 0) << "the displays first settle";
    notifyTimes(320);  // ten seconds of buffers
    EXPECT_EQ(notifyTimes(32), 0) << "resting";

    list.AddFile(GoodModule("a.mod"));
    // Nothing is playing, so the new file is loaded straight away, and that change wakes the
    // notifications.
    player->FilesAdded();
    EXPECT_GT(notifyTimes(1), 0) << "a song was loaded";
    notifyTimes(320);
    EXPECT_EQ(notifyTimes(32), 0) << "loaded but stopped";
    EXPECT_EQ(Text(3014), "/01");

    // Playing with no scope or analyser open: shown whenever the song's place moves.
    player->Play();
    EXPECT_GT(notifyTimes(1), 0) << "started";
    EXPECT_EQ(notifyTimes(32), 0) << "the place stands still";
    const int32_t row = engine->GetRow();
    while (engine->GetRow() == row) ASSERT_TRUE(engine->AdvanceTickOnly());
    // Of 32 calls only the first finds the place changed; the other 31 see the same row and are
    // dropped.
    EXPECT_EQ(notifyTimes(32), 1) << "the next row";

    // A window that wants them all gets every one.
    context.toolWindows.waveDisplay.isOpen = [] { return true; };
    player->ViewChanged();
    // The place still does not move, yet all 40 arrive, because an open wave display wants each
    // buffer and not just each new row.
    EXPECT_EQ(notifyTimes(40), 40);
}

TEST_F(MainWindowTest, NotificationsPostedFromAnotherThreadArriveOnTheMainThread) {
    Start();
    int notified = 0;
    bool onMainThread = true;
    context.toolWindows.waveDisplay.notify = [&] {
        ++notified;
        // Once false, the flag stays false, so a single delivery on the wrong thread is enough to
        // fail the test.
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    std::thread mixing([this] {
        for (int i = 0; i < 100; ++i) player->PlayerNotify();
    });
    // All 100 calls are made before the main thread handles its events. How many arrive depends on
    // how they merge, so the test asks for at least one.
    mixing.join();
    Pump();
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(onMainThread);
}

TEST_F(MainWindowTest, AcceleratorsDriveTheTransport) {
    list.AddFile(GoodModule("keys.mod"));
    Start();
    DialogFrame* frame = window->Frame();
    // Keys go to the frame itself and not to a button, so it is the accelerators that are tested:
    // Alt+P plays, Escape stops.
    QTest::keyClick(frame, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(engine->Status(), Playing);
    QTest::keyClick(frame, Qt::Key_Escape);
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    EXPECT_EQ(engine->Status(), Ready);
    QTest::keyClick(frame, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(Ticked(cmd::Normal));
    QTest::keyClick(frame, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(engine->ChannelPan(1), PanRight);
}

// Ctrl+Right and Ctrl+Left move the playing song 10 seconds on and back; the mixing thread
// makes the move with the next buffer it fills.
TEST_F(MainWindowTest, CtrlArrowsMoveTheSongByTenSeconds) {
    ModuleBuilder builder;
    builder.Title("long").Sample(1, SampleDef{"tone", ModuleBuilder::Square(512), 0, 512});
    // Four positions of 64 rows, six ticks each, at 20 ms a tick: 4 x 64 x 6 x 20 ms = 30.72 s.
    // That leaves room for a move of 20 seconds.
    builder.Order({0, 0, 0, 0}).Cell(0, 0, 0, 1, 428);  // about 31 seconds
    ASSERT_TRUE(builder.WriteTo(Path("long.mod")));
    list.AddFile(Path("long.mod"));
    Start();
    DialogFrame* frame = window->Frame();
    // The song is loaded but stopped. A key pressed now must not leave a move behind that would
    // take effect when the song starts.
    QTest::keyClick(frame, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_FALSE(engine->SeekPending()) << "no song plays";
    QTest::keyClick(frame, Qt::Key_P, Qt::AltModifier);
    ASSERT_EQ(engine->Status(), Playing);
    const int64_t before = player->SongTimeMs();
    ASSERT_LT(before, 500);
    // Three presses before the next buffer add up: 10 + 10 - 10 leaves 10 seconds forward. If a
    // later press replaced the earlier ones, the time checked below would be wrong.
    QTest::keyClick(frame, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(frame, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(frame, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_TRUE(engine->SeekPending());
    // The count is taken before the buffer is handed over. Read afterwards, it might already
    // include the cycle waited for, and the wait would run into its time limit.
    const uint64_t cycles = audio->CompletedCycles();
    m_device->TakeBuffer(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return audio->CompletedCycles() > cycles; }));
    EXPECT_FALSE(engine->SeekPending());
    // The tick at or before the target, and at most the buffer's frames after it.
    EXPECT_GE(player->SongTimeMs(), before + 10000 - 30);
    // With a start at 0 ms the accepted range is 9970 to 10060 ms: a tick of 20 ms fits into the
    // lower margin, the mixed buffer into the upper.
    EXPECT_LE(player->SongTimeMs(), before + 10000 + 60);
}

TEST_F(MainWindowTest, AltOOpensFilesThoughTheOptionsMenuSharesItsLetter) {
    // The accelerator table comes before the menu bar's mnemonics: Alt+O is Open, every time.
    int opened = 0;
    // The hook stands in for the dialog and only counts; false means that no files were chosen. It
    // is set before Start, which builds the window.
    installHooks = [&opened](AppContext& c) {
        c.fileDialogs.openModFilesDialog = [&opened] {
            ++opened;
            return false;
        };
    };
    Start();
    // One press could succeed by luck. With a letter shared between the command and the Options
    // menu, repeated presses might open the menu or move between the two.
    for (Qt::Key key : {Qt::Key_O, Qt::Key_O, Qt::Key_O}) QTest::keyClick(window->Frame(), key, Qt::AltModifier);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(window->Action(cmd::Open)->text(), "&Open\tAlt+O");
}

// Within each menu every item has a letter of its own: one key press reaches it, where a shared
// letter would only move between the items that share it. The Effects menu keeps its two p's
// ("Tele~phone", "~Phased Audio"), as its texts have always been.
TEST_F(MainWindowTest, ItemsOfAMenuHaveLettersOfTheirOwn) {
    const QString kept = "&Phased Audio";
    Start();
    const QList<QMenu*> menus = window->Frame()->findChildren<QMenu*>();
    ASSERT_FALSE(menus.isEmpty());
    for (const QMenu* menu : menus) {
        std::map<QChar, QString> taken;
        for (const QAction* action : menu->actions()) {
            // The shortcut text after the tab is cut off: "&Open\tAlt+O" becomes "&Open", whose
            // letter is o.
            const QString text = action->text().section('\t', 0, 0);
            const qsizetype at = text.indexOf('&');
            // Separators, texts without a marked letter and a mark at the very end have nothing to
            // compare; the last test also keeps the index below inside the text.
            if (action->isSeparator() || at < 0 || at + 1 >= text.size()) continue;
            const QChar letter = text[at + 1].toLower();
            if (text == kept) continue;
            // emplace does not replace an entry that is there: it returns the earlier one, so the
            // message can name both items that claim the letter.
            const auto [where, fresh] = taken.emplace(letter, text);
            EXPECT_TRUE(fresh) << menu->title().toStdString() << ": " << text.toStdString() << " and "
                               << where->second.toStdString();
        }
    }
}

TEST_F(MainWindowTest, NotifyOrderIsSampleListWaveDisplayAnalyser) {
    Start();
    std::string order;
    context.toolWindows.sampleList.notify = [&order] { order += "S"; };
    context.toolWindows.waveDisplay.notify = [&order] { order += "W"; };
    context.toolWindows.analyser.notify = [&order] { order += "A"; };
    // A single notification reaches all three displays, and each adds its letter, so the string
    // shows the order and also that none is called twice.
    Notify();
    EXPECT_EQ(order, "SWA");
}

TEST_F(MainWindowTest, OpenAddsFilesAndLoadsWhenNothingPlays) {
    const std::string song = GoodModule("opened.mod", "opened");
    // The hook does the dialog's work: it adds the file to the list and returns true. The song's
    // name is captured by value because the hook runs later, when the command is given.
    installHooks = [this, song](AppContext& c) {
        c.fileDialogs.openModFilesDialog = [this, song] {
            list.AddFile(song);
            return true;
        };
    };
    Start();
    window->command(cmd::Open);
    EXPECT_EQ(Text(3015), "\"opened\" 4 channel");
    EXPECT_EQ(list.EntryCount(), 1);
}

TEST_F(MainWindowTest, PlayListCommandsAndLoadRequestsReachTheWindow) {
    list.AddFile(GoodModule("x.mod", "picked"));
    Start();
    // SendCommand is the way for other windows to press a button of this one; the effect must be
    // the same as with the button itself.
    player->SendCommand(cmd::Play);
    EXPECT_EQ(engine->Status(), Playing);
    player->SendCommand(cmd::Stop);
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    // The menu's options are what the play list's host answers.
    Trigger(cmd::AutoRepeat);
    ASSERT_NE(list.Host(), nullptr);
    // The play list asks its host for these options, so a change in the menu has to be visible
    // there at once, with no copy to bring up to date.
    EXPECT_TRUE(list.Host()->AutoRepeat());
    Trigger(cmd::RandomSelect);
    EXPECT_TRUE(list.Host()->RandomSelect());
    // The main window supplies this function. It is checked for being set before it is called.
    ASSERT_TRUE(context.transportMode);
    EXPECT_EQ(context.transportMode(), ModeStopped);
}

TEST_F(MainWindowTest, DeviceThatCannotOpenShowsTheStepAndClosesWithSaving) {
    // Set before Start, as the device is opened during the start.
    failDeviceOpen = true;
    Start();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Rondelay Error");
    // What failed in this system's words, the device's reason on the second line.
    EXPECT_EQ(boxes[0].text, "Cannot open the sound device\ntest device refused");
    Pump();
    EXPECT_EQ(quits, 1);
    // Closing after the failure still saves the volume, but the frequency key stays absent: a
    // sound format that could not be opened is not stored as the user's setting.
    EXPECT_EQ(ReadProfileString("Vol", ""), "64");
    EXPECT_EQ(ReadProfileString("Freq", "none"), "none");
}

}  // namespace
}  // namespace rdl::test
