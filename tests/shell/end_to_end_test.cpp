// The program as a process: -ok -q with Auto Play in the profile plays two modules and ends by
// itself with exit code 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "rondelay_version.h"
#include "tests/support/module_builder.h"

namespace rdl::test {
namespace {

// A short song: speed 1, so its 64 rows pass in about a second.
bool WriteShortModule(const QString& path, const std::string& title) {
    // The last two cell values are effect F with parameter 1, which sets one tick per row. At 50
    // ticks a second the 64 rows take 64 x 20 ms = 1.28 s; at the usual six ticks per row they
    // would take 7.68 s.
    ModuleBuilder builder;
    builder.Title(title).Sample(1, SampleDef{"tone", ModuleBuilder::Square(256), 0, 256});
    builder.Order({0}).Cell(0, 0, 0, 1, 428, 0xF, 1);
    return builder.WriteTo(path.toStdString());
}

// Starts from the environment of the test itself, so that the program finds its libraries, and
// replaces what would reach the user's screen, sound device, settings or logs. The result only
// names folders below home, so home has to outlive the process started with it.
QProcessEnvironment Environment(const QTemporaryDir& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_STATE_HOME", home.filePath("state"));
    // The tests follow the program through its info messages, such as "loaded" and "play list
    // exhausted"; this rule makes sure they are written.
    environment.insert("QT_LOGGING_RULES", "rondelay.shell.info=true");
    return environment;
}

TEST(EndToEndTest, QuitAtEndPlaysBothModulesAndExitsWithZero) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Opening a file for writing does not create its folder, so the path has to be there first.
    ASSERT_TRUE(QDir().mkpath(home.filePath("config/Rondelay")));
    {
        // The block closes the profile, and with that writes it out, before the program starts and
        // reads it.
        QFile profile(home.filePath("config/Rondelay/Rondelay.ini"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("[Rondelay]\nOptions=10000000\n");
    }
    const QString first = home.filePath("first.mod");
    const QString second = home.filePath("second.mod");
    ASSERT_TRUE(WriteShortModule(first, "first"));
    ASSERT_TRUE(WriteShortModule(second, "second"));

    QProcess program;
    program.setProcessEnvironment(Environment(home));
    // With both channels merged, one readAll returns everything the program wrote, and the
    // positions of messages in it can be compared.
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(RONDELAY_PROGRAM, {"-ok", "-q", first, second});
    ASSERT_TRUE(program.waitForStarted(10000));
    const bool finished = program.waitForFinished(60000);
    // The outcome of the wait is kept before the kill, so a program that hangs is ended and still
    // reported as one that did not end by itself.
    if (!finished) program.kill();
    ASSERT_TRUE(finished) << "the player did not end by itself";
    const QString output = QString::fromLocal8Bit(program.readAll());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
    // indexOf gives -1 for a missing text. Once the first position is known to be 0 or more, the
    // chain of greater-than checks proves that the other two messages are present as well as in
    // order.
    const qsizetype firstAt = output.indexOf("loaded " + first);
    const qsizetype secondAt = output.indexOf("loaded " + second);
    EXPECT_GE(firstAt, 0) << output.toStdString();
    EXPECT_GT(secondAt, firstAt) << output.toStdString();
    EXPECT_GT(output.indexOf("play list exhausted"), secondAt) << output.toStdString();
    // The error log was started anew.
    EXPECT_TRUE(QFile::exists(home.filePath("state/Rondelay/RDLYERR.LOG")));
}

TEST(EndToEndTest, QuitAtEndWithoutFilesEndsAtOnceWithZero) {
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(Environment(home));
    // No profile exists in this home, so the check at the end can tell whether the program wrote
    // one.
    program.start(RONDELAY_PROGRAM, {"-q"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    // Nothing was saved: no window was ever created.
    EXPECT_FALSE(QFile::exists(home.filePath("config/Rondelay/Rondelay.ini")));
}

TEST(EndToEndTest, LogNamesTheProgramFileHoweverItWasStarted) {
    // Started by a relative name from its own folder, as a shell does through PATH or ./name.
    QTemporaryDir home;
    const QFileInfo file(RONDELAY_PROGRAM);
    QProcess program;
    program.setProcessEnvironment(Environment(home));
    // "./name" is valid only from this folder, while the log has to give the full path all the
    // same.
    program.setWorkingDirectory(file.absolutePath());
    program.start("./" + file.fileName(), {"-q"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(30000));
    QFile log(home.filePath("state/Rondelay/RDLYERR.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The canonical path has symbolic links resolved, so the comparison also holds when the build
    // folder is reached through a link. The whole log is compared: a quiet run leaves the start
    // line and nothing else.
    EXPECT_EQ(QString::fromLocal8Bit(log.readAll()).toStdString(),
              ("*** Start of Log " + file.canonicalFilePath() + " ***\r\n").toStdString());
}

TEST(EndToEndTest, TerminationClosesTheWindowWithSaving) {
    QTemporaryDir home;
    const QString song = home.filePath("song.mod");
    ASSERT_TRUE(WriteShortModule(song, "song"));
    QProcess program;
    program.setProcessEnvironment(Environment(home));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(RONDELAY_PROGRAM, {"-ok", song});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Wait until the module is loaded: the start-up is then complete.
    QString output;
    // Waits up to 600 x 100 ms, about a minute. Output is appended because a message may arrive
    // split over several reads.
    for (int i = 0; i < 600 && !output.contains("loaded "); ++i) {
        program.waitForReadyRead(100);
        output += QString::fromLocal8Bit(program.readAll());
    }
    ASSERT_TRUE(output.contains("loaded " + song)) << output.toStdString();
    // On Unix this sends SIGTERM, whose default action would kill the process at once. Exit code 0
    // and a written profile show that the program handles the signal and closes in its normal way.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    QFile profile(home.filePath("config/Rondelay/Rondelay.ini"));
    ASSERT_TRUE(profile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(profile.readAll());
    // No profile was there before the start, so these lines are the built-in defaults written out
    // by the save.
    for (const char* line : {"Vol=64", "Options=00000000", "Channels=LRRLRLLR", "Freq=22050"}) {
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    }
}

// Without a display: one clear line and exit code 1, or the syntax when it is asked for.
TEST(EndToEndTest, WithoutADisplayOneLineAndExitCodeOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment bare = Environment(home);
    // The offscreen platform set by Environment has to go too, or the program would start happily
    // without a display.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) bare.remove(name);
    QProcessEnvironment unreachable = bare;
    // Here a display is named but nothing answers, so a mere look at whether DISPLAY is set would
    // not notice it; the connection itself has to be tried.
    unreachable.insert("QT_QPA_PLATFORM", "xcb");
    unreachable.insert("DISPLAY", ":9876");  // no server there
    const struct Case {
        const char* name;
        QProcessEnvironment environment;
        QStringList arguments;
        int exitCode;
        bool syntax;  // the syntax on standard output, nothing on standard error
    } cases[] = {
        {"no display", bare, {"-ok"}, 1, false},
        {"display not reachable", unreachable, {"-ok"}, 1, false},
        {"help without a display", bare, {"--help"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess program;
        program.setProcessEnvironment(c.environment);
        program.start(RONDELAY_PROGRAM, c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        const bool finished = program.waitForFinished(30000);
        if (!finished) program.kill();
        ASSERT_TRUE(finished);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        // Qt aborts the process when it cannot load a platform plugin, and that would count as a
        // crash exit. A normal exit means the program found out before Qt gave up.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode) << err.toStdString();
        if (c.syntax) {
            EXPECT_TRUE(out.startsWith("Syntax:\nRondelay <options>")) << out.toStdString();
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << out.toStdString();
            // Exactly one line end: messages from Qt itself next to the program's own line would
            // fail here.
            EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
            EXPECT_TRUE(err.contains("no display")) << err.toStdString();
            EXPECT_TRUE(err.contains("rondelay-render --play FILE")) << err.toStdString();
        }
    }
}

// The version needs no display and never reaches a running player.
TEST(EndToEndTest, VersionIsThePackagesVersion) {
    QTemporaryDir home;
    QProcessEnvironment bare = Environment(home);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"}) bare.remove(name);
    QProcess program;
    program.setProcessEnvironment(bare);
    program.start(RONDELAY_PROGRAM, {"--version"});
    // waitForFinished also waits for a process that is still starting, so a separate wait for the
    // start is not needed.
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()).toStdString(),
              std::string("rondelay ") + RONDELAY_VERSION + "\n");
}

}  // namespace
}  // namespace rdl::test

int main(int argc, char** argv) {
    // The core application needs no display, so these tests run on a machine without one. It has
    // to live until the last test is done, as QProcess relies on it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
