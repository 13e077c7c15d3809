// One player per user, as processes: a second start hands its files over and ends without a
// window or the sound card; -new starts a player of its own; a socket left by a killed player
// does not stop the next start. Without a session bus the player says so in one line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "tests/shell/player_process.h"

namespace rdl::test {
namespace {

constexpr const char* kReady = "media controls are off";  // the last start-up step is done

TEST(OneInstanceTest, SecondStartHandsItsFilesOverAndEnds) {
    PlayerHome home;
    home.WriteProfile("10000000");  // Auto Play
    ASSERT_TRUE(WriteSong(home.Path("b.mod"), "b", 31));
    ASSERT_TRUE(WriteSong(home.Path("c.mod"), "c", 31));
    ASSERT_TRUE(WriteSong(home.Path("d.mod"), "d", 31));
    {
        QFile list(home.Path("two.lst"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write((home.Path("c.mod") + "\r\n" + home.Path("d.mod") + "\r\n").toLocal8Bit());
    }
    PlayerProcess first(home.Environment(), {"-ok"});
    ASSERT_TRUE(first.WaitFor(kReady)) << first.Output().toStdString();
    // The only line of its own without a session bus.
    EXPECT_EQ(first.Output().count("Rondelay:"), 1) << first.Output().toStdString();
    EXPECT_TRUE(first.Output().contains("no session bus")) << first.Output().toStdString();

    // A relative name, from another folder; the second start has a log folder of its own, which
    // stays empty: it never got as far as the log, the window or the sound card.
    QProcessEnvironment secondEnvironment = home.Environment();
    secondEnvironment.insert("XDG_STATE_HOME", home.Path("state2"));
    PlayerProcess second(secondEnvironment, {"b.mod"}, home.Path(""));
    EXPECT_EQ(second.WaitForExit(), 0) << second.Output().toStdString();
    EXPECT_FALSE(second.Output().contains(kReady)) << second.Output().toStdString();
    EXPECT_FALSE(QFile::exists(home.Path("state2/Rondelay/RDLYERR.LOG")));
    ASSERT_TRUE(first.WaitFor("handed over: 1 files")) << first.Output().toStdString();
    // Nothing played, so the handed file starts at once.
    EXPECT_TRUE(first.WaitFor("loaded " + QDir::cleanPath(home.Path("b.mod"))))
        << first.Output().toStdString() << home.Log().toStdString();

    // A list file's entries, with -min (the running window is left as it is).
    PlayerProcess third(secondEnvironment, {"-min", "@" + home.Path("two.lst")});
    EXPECT_EQ(third.WaitForExit(), 0) << third.Output().toStdString();
    EXPECT_TRUE(first.WaitFor("handed over: 2 files")) << first.Output().toStdString();
    EXPECT_EQ(first.Terminate(), 0);
}

TEST(OneInstanceTest, NewStartsAPlayerOfItsOwn) {
    PlayerHome home;
    home.WriteProfile("10000000");
    ASSERT_TRUE(WriteSong(home.Path("song.mod"), "song", 31));
    PlayerProcess first(home.Environment(), {"-ok"});
    ASSERT_TRUE(first.WaitFor(kReady)) << first.Output().toStdString();
    PlayerProcess second(home.Environment(), {"-ok", "-NEW", home.Path("song.mod")});
    EXPECT_TRUE(second.WaitFor("loaded " + home.Path("song.mod")))
        << second.Output().toStdString() << home.Log().toStdString();
    EXPECT_FALSE(first.Output().contains("handed over")) << first.Output().toStdString();
    EXPECT_EQ(second.Terminate(), 0);
    EXPECT_EQ(first.Terminate(), 0);
}

TEST(OneInstanceTest, SocketOfAKilledPlayerDoesNotBlockTheNextStart) {
    PlayerHome home;
    home.WriteProfile("10000000");
    ASSERT_TRUE(WriteSong(home.Path("song.mod"), "song", 31));
    ASSERT_TRUE(WriteSong(home.Path("later.mod"), "later", 31));
    {
        PlayerProcess crashed(home.Environment(), {"-ok"});
        ASSERT_TRUE(crashed.WaitFor(kReady)) << crashed.Output().toStdString();
        crashed.Process().kill();
        ASSERT_TRUE(crashed.Process().waitForFinished(10000));
    }
    ASSERT_FALSE(QDir(home.Path("run")).entryList({"*.socket"}, QDir::System).isEmpty()) << "the socket stays behind";

    PlayerProcess next(home.Environment(), {"-ok", home.Path("song.mod")});
    ASSERT_TRUE(next.WaitFor("loaded " + home.Path("song.mod")))
        << next.Output().toStdString() << home.Log().toStdString();
    // ... and it is the one that later starts hand their files to.
    PlayerProcess later(home.Environment(), {home.Path("later.mod")});
    EXPECT_EQ(later.WaitForExit(), 0) << later.Output().toStdString();
    EXPECT_TRUE(next.WaitFor("handed over: 1 files")) << next.Output().toStdString();
    EXPECT_EQ(next.Terminate(), 0);
}

}  // namespace
}  // namespace rdl::test

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
