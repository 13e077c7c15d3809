// The song's time in the main window: the field's text as the song plays, after seeks and at
// its end; the position bar's share and its seek; the mini window's copy of the time.
#include <QLabel>
#include <QMouseEvent>

#include "shell/position_bar.h"
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

TEST(SongTimeText, MinutesAndSeconds) {
    struct Case {
        int64_t elapsed, length;
        const char* text;
    };
    for (const Case& c :
         {Case{0, 0, "0:00 / 0:00"}, Case{999, 7680, "0:00 / 0:07"}, Case{61000, 185500, "1:01 / 3:05"},
          Case{3599999, 3600000, "59:59 / 60:00"}, Case{-20, -1, "0:00 / -:--"}, Case{725000, -1, "12:05 / -:--"}}) {
        EXPECT_EQ(SongTimeText(c.elapsed, c.length), c.text) << c.elapsed << " " << c.length;
    }
}

class SongTimeTest : public ShellTest {
protected:
    // One pattern at speed 6 and tempo 125: 64 rows of 120 ms, 7.68 s.
    void StartWithSong() {
        Start();
        list.AddFile(GoodModule("one.mod", "one"));
        player->StartList();
        Pump();
    }
    int64_t Frames(int64_t ms) const { return ms * engine->MixRate() / 1000; }
    PositionBar* Bar() const { return window->findChild<PositionBar*>(QString::number(cmd::PositionBar)); }
};

TEST_F(SongTimeTest, TheFieldShowsElapsedAndLengthAfterSeeksAndAtTheEnd) {
    StartWithSong();
    EXPECT_NEAR(player->SongLengthMs(), 7680, 40);  // whole ticks at the mixing rate
    EXPECT_EQ(Text(cmd::TimeField), "0:00 / 0:07");
    player->Play();
    ASSERT_GE(engine->SeekTo(Frames(3500)), 0);
    Notify();
    EXPECT_EQ(Text(cmd::TimeField), "0:03 / 0:07");
    ASSERT_NE(Bar(), nullptr);
    EXPECT_NEAR(Bar()->Share(), 3500.0 / 7680.0, 0.02);
    ASSERT_GE(engine->SeekTo(Frames(1200)), 0);  // back
    Notify();
    EXPECT_EQ(Text(cmd::TimeField), "0:01 / 0:07");
    // Past the end: the song ends, the player stops it at its start.
    engine->SeekTo(Frames(9000));
    Notify();
    Pump();
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    EXPECT_EQ(Text(cmd::TimeField), "0:00 / 0:07");
    EXPECT_DOUBLE_EQ(Bar()->Share(), 0.0);
}

TEST_F(SongTimeTest, WithoutASongTheLengthIsUnknown) {
    Start();
    EXPECT_EQ(player->SongLengthMs(), -1);
    EXPECT_EQ(Text(cmd::TimeField), "0:00 / -:--");
}

TEST_F(SongTimeTest, AClickOnTheBarSeeksThroughThePlayer) {
    StartWithSong();
    PositionBar* bar = Bar();
    ASSERT_NE(bar, nullptr);
    const QPointF middle(bar->width() / 2.0, bar->height() / 2.0);
    QMouseEvent stopped(QEvent::MouseButtonPress, middle, bar->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &stopped);
    EXPECT_FALSE(engine->SeekPending()) << "a stopped song does not seek";
    player->Play();
    QMouseEvent press(QEvent::MouseButtonPress, middle, bar->mapToGlobal(middle), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_TRUE(engine->SeekPending());
}

TEST_F(SongTimeTest, TheMiniWindowShowsTheTime) {
    StartWithSong();
    auto* mini = window->Frame()->findChild<QLabel*>("miniTime");
    ASSERT_NE(mini, nullptr);
    EXPECT_FALSE(mini->isVisibleTo(window->Frame()));
    window->command(cmd::MiniWindow);
    EXPECT_TRUE(mini->isVisibleTo(window->Frame()));
    EXPECT_EQ(mini->text(), "0:00 / 0:07");
    window->command(cmd::MiniWindow);
    EXPECT_FALSE(mini->isVisibleTo(window->Frame()));
}

}  // namespace
}  // namespace rdl::test
