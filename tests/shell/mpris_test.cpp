// The media-player interface as a desktop applet sees it: a client on a private session bus
// (the test runs under dbus-run-session) drives the program and reads what it shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <cstdio>
#include <functional>

#include "tests/shell/player_process.h"

namespace rdl::test {
namespace {

// The plain bus name, which the first player on a bus takes. The last test builds a second
// player's name from it by adding ".instance" and the process id.
const QString kService = "org.mpris.MediaPlayer2.rondelay";
const QString kPath = "/org/mpris/MediaPlayer2";
const QString kRoot = "org.mpris.MediaPlayer2";
const QString kPlayer = "org.mpris.MediaPlayer2.Player";
const QString kProperties = "org.freedesktop.DBus.Properties";

// Runs the loop until `done` or 30 s.
bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // handling a single event.
    while (!done()) {
        if (clock.elapsed() > 30000) return false;
        // The time limit is an upper bound: the call returns as soon as nothing is pending, so
        // this loop polls and does not sleep.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits with the event loop running, so signals that arrive meanwhile reach the recorder. A plain
// sleep would leave them queued, and a check that no further signal came would prove nothing.
void Pause(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A map inside a variant arrives from the bus still packed as a QDBusArgument, and toMap() on that
// would give an empty map. Metadata needs this step both in Get and in ChangeRecorder::Last;
// simple values such as strings and numbers pass through unchanged. Any packed value is taken for
// a map, so a property holding another compound type would need a case of its own.
QVariant Plain(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value;
}

}  // namespace

// Collects the PropertiesChanged signals of the player.
class ChangeRecorder : public QObject {
    Q_OBJECT

public:
    // Kept in order of arrival, one map for each signal. A map holds just the properties that
    // signal named, so the newest entry alone does not give the whole state.
    std::vector<QVariantMap> changes;
    // The last announced value of a property, if any.
    QVariant Last(const QString& name) const {
        for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
            if (it->contains(name)) return Plain(it->value(name));
        }
        // An invalid variant reads as "", 0 or false, so waiting for "Playing" or 0.5 simply goes
        // on until the signal comes. A wait for false or 0 would succeed at once, with nothing
        // announced.
        return {};
    }

    std::vector<qlonglong> seeked;  // the Seeked signals' positions

public slots:
    void Changed(const QString& interface, const QVariantMap& changed, const QStringList&) {
        // The signal belongs to the Properties interface and names the changed interface in its
        // first argument, so changes to other interfaces at the same path have to be dropped here.
        if (interface == kPlayer) changes.push_back(changed);
    }
    void Seeked(qlonglong position) { seeked.push_back(position); }
};

namespace {

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A connection alone is not enough: Start hands this address to the program, so that both
        // sides meet on the same bus. Skipping in SetUp also keeps the test body from running.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || !m_bus.isConnected()) {
            GTEST_SKIP() << "no private session bus: dbus-run-session is not installed";
        }
        // Subscribed before any player runs, so the signals of its start-up are not missed. The
        // slot is matched by its text at run time; a changed signature of Changed shows up as a
        // false result here, not as a compile error.
        ASSERT_TRUE(m_bus.connect(kService, kPath, kProperties, "PropertiesChanged", &m_recorder,
                                  SLOT(Changed(QString, QVariantMap, QStringList))));
        ASSERT_TRUE(m_bus.connect(kService, kPath, kPlayer, "Seeked", &m_recorder, SLOT(Seeked(qlonglong))));
    }

    // Returns once the program has its bus name, which does not mean that a song is loaded; tests
    // that need one wait for the "loaded" line themselves. A timeout marks the test as failed but
    // still returns the player, as a fatal assertion cannot be used in a function that returns a
    // value.
    std::unique_ptr<PlayerProcess> Start(const QStringList& arguments) {
        auto player = std::make_unique<PlayerProcess>(
            m_home.Environment(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")), arguments);
        EXPECT_TRUE(WaitUntil([this] { return m_bus.interface()->isServiceRegistered(kService).value(); }))
            << player->Output().toStdString();
        return player;
    }
    QVariant Get(const QString& interface, const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, "Get");
        call << interface << name;
        // A blocking call: it waits for its answer without running the event loop. The recorder
        // therefore sees signals only during WaitUntil and Pause, and may lag behind what Get
        // returns.
        const QDBusMessage reply = m_bus.call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << name.toStdString() << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty()) return {};
        // Get answers with a variant around the value: the outer wrapping comes off first, then
        // Plain unpacks a map.
        return Plain(reply.arguments().at(0).value<QDBusVariant>().variant());
    }
    void Set(const QString& name, const QVariant& value) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, "Set");
        // The extra QDBusVariant makes the third argument a variant on the wire, as Set requires;
        // a bare double would give the call another signature.
        call << kPlayer << name << QVariant::fromValue(QDBusVariant(value));
        EXPECT_EQ(m_bus.call(call).type(), QDBusMessage::ReplyMessage) << name.toStdString();
    }
    // Returns the reply unjudged, so a caller can expect an error as well as an answer. The C++
    // type of each argument decides its D-Bus type, which is why positions are passed as qlonglong
    // and not as plain int.
    QDBusMessage Call(const QString& method, const QVariantList& arguments = {}, const QString& interface = kPlayer) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
        call.setArguments(arguments);
        return m_bus.call(call);
    }
    QString Status() { return Get(kPlayer, "PlaybackStatus").toString(); }
    QVariantMap Metadata() { return Get(kPlayer, "Metadata").toMap(); }
    qint64 Position() { return Get(kPlayer, "Position").toLongLong(); }
    // Waits until a PropertiesChanged signal told this status.
    bool AnnouncedStatus(const QString& status) {
        // Only the newest status counts. After "Paused" a second wait for "Playing" needs a new
        // signal, but a status replaced by another within one pass of the loop goes unnoticed.
        return WaitUntil([&] { return m_recorder.Last("PlaybackStatus").toString() == status; });
    }

    QDBusConnection m_bus = QDBusConnection::sessionBus();
    // The fixture is built anew for each test, so the recorded changes and the count of Seeked
    // signals start empty.
    ChangeRecorder m_recorder;
    PlayerHome m_home;
};

TEST_F(MprisTest, AppletDrivesTheTransportAndReadsTheSong) {
    m_home.WriteProfile("00000000");  // no Auto Play: the first song waits, stopped
    const QString first = m_home.Path("first.mod");
    const QString nameless = m_home.Path("nameless.mod");
    ASSERT_TRUE(WriteSong(first, "First song", 31));
    ASSERT_TRUE(WriteSong(nameless, "", 20));
    auto player = Start({"-ok", first, nameless});
    ASSERT_TRUE(player->WaitFor("loaded " + first)) << player->Output().toStdString();

    // The program as a whole.
    EXPECT_EQ(Get(kRoot, "Identity").toString(), "Rondelay");
    EXPECT_EQ(Get(kRoot, "DesktopEntry").toString(), "io.github.rondelay.Rondelay");
    EXPECT_TRUE(Get(kRoot, "CanQuit").toBool());
    EXPECT_TRUE(Get(kRoot, "CanRaise").toBool());
    EXPECT_EQ(Get(kRoot, "SupportedUriSchemes").toStringList(), QStringList{"file"});
    EXPECT_EQ(Get(kRoot, "SupportedMimeTypes").toStringList(), QStringList{"audio/x-mod"});
    EXPECT_TRUE(Get(kPlayer, "CanControl").toBool());
    EXPECT_FALSE(Get(kPlayer, "CanSeek").toBool());

    // The song: its name, its file and its length (64 rows of 31 ticks of 20 ms).
    EXPECT_EQ(Status(), "Stopped");
    QVariantMap song = Metadata();
    EXPECT_EQ(song.value("xesam:title").toString(), "First song");
    EXPECT_EQ(song.value("xesam:url").toString(), QUrl::fromLocalFile(first).toString());
    // In microseconds: 64 * 31 * 20000 = 39680000, or 39.68 s, give or take one tick.
    EXPECT_NEAR(song.value("mpris:length").toLongLong(), 64 * 31 * 20000, 20000);
    const QString firstTrack = song.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_FALSE(firstTrack.isEmpty());

    // Next and Previous, as in the play list window: the second entry, whose song has no name,
    // shows its file name.
    Call("Next");
    // Asks the program over the bus each time, so this checks the property itself; the
    // announcement is checked separately below.
    ASSERT_TRUE(WaitUntil([this] { return Metadata().value("xesam:title").toString() == "nameless.mod"; }))
        << player->Output().toStdString();
    song = Metadata();
    EXPECT_NE(song.value("mpris:trackid").value<QDBusObjectPath>().path(), firstTrack);
    EXPECT_NEAR(song.value("mpris:length").toLongLong(), 64 * 20 * 20000, 20000);
    // Announced too (signals reach the client's loop after the answers it waited for).
    EXPECT_TRUE(WaitUntil(
        [this] { return m_recorder.Last("Metadata").toMap().value("xesam:title").toString() == "nameless.mod"; }));
    Call("Previous");
    ASSERT_TRUE(WaitUntil([this] { return Metadata().value("xesam:title").toString() == "First song"; }));

    // Play, pause (the time stands still), resume, stop.
    Call("Play");
    ASSERT_TRUE(AnnouncedStatus("Playing"));
    EXPECT_EQ(Status(), "Playing");
    const qint64 early = Position();
    Pause(300);
    EXPECT_GT(Position(), early);
    Call("Pause");
    ASSERT_TRUE(AnnouncedStatus("Paused"));
    const qint64 paused = Position();
    EXPECT_GT(paused, 0);
    Pause(300);
    // Exactly equal, with no tolerance: a paused position may not creep at all.
    EXPECT_EQ(Position(), paused);
    Call("PlayPause");
    ASSERT_TRUE(AnnouncedStatus("Playing"));
    Call("Stop");
    ASSERT_TRUE(AnnouncedStatus("Stopped"));
    EXPECT_EQ(Position(), 0);
    // (Once stopped, the player goes on to the next entry by itself.)

    // The volume: 0.0 .. 2.0 as the slider's 0 .. 200 %, announced when it changes.
    Set("Volume", 0.5);
    EXPECT_DOUBLE_EQ(Get(kPlayer, "Volume").toDouble(), 0.5);
    // 0.5 has an exact binary form, so comparing with == is sound here.
    ASSERT_TRUE(WaitUntil([this] { return m_recorder.Last("Volume").toDouble() == 0.5; }));
    Set("Volume", 7.0);
    // Too large a volume is not refused: Set still expects an ordinary reply, and 7.0 is cut to
    // the upper limit.
    EXPECT_DOUBLE_EQ(Get(kPlayer, "Volume").toDouble(), 2.0);

    // Quit ends the program as its Close does.
    EXPECT_EQ(Call("Quit", {}, kRoot).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(player->WaitForExit(), 0) << player->Output().toStdString();
    EXPECT_TRUE(WaitUntil([this] { return !m_bus.interface()->isServiceRegistered(kService).value(); }));
}

TEST_F(MprisTest, SeekAndSetPositionMoveThePlayingSong) {
    m_home.WriteProfile("00000000");
    const QString song = m_home.Path("long.mod");
    ASSERT_TRUE(WriteSong(song, "Long song", 31));  // 64 rows of 31 ticks: about 40 s
    auto player = Start({"-ok", song});
    ASSERT_TRUE(player->WaitFor("loaded " + song)) << player->Output().toStdString();
    EXPECT_FALSE(Get(kPlayer, "CanSeek").toBool());  // stopped: nothing to move in
    // Read while stopped and used for both the good and the too distant SetPosition, so the id has
    // to stay the same while the song remains loaded.
    const QDBusObjectPath track = Metadata().value("mpris:trackid").value<QDBusObjectPath>();

    Call("Play");
    ASSERT_TRUE(AnnouncedStatus("Playing"));
    EXPECT_TRUE(Get(kPlayer, "CanSeek").toBool());
    ASSERT_TRUE(WaitUntil([this] { return m_recorder.Last("CanSeek").toBool(); }));

    // To 20 s: announced at once, heard from the next buffer on.
    Call("SetPosition", {QVariant::fromValue(track), qlonglong(20000000)});
    ASSERT_TRUE(WaitUntil([this] { return !m_recorder.seeked.empty(); }));
    EXPECT_EQ(m_recorder.seeked.back(), 20000000);
    // The song plays on during the checks, so the position is held to a window, 19.9 s to 22 s,
    // and not to one value.
    ASSERT_TRUE(WaitUntil([this] { return Position() >= 19900000; }));
    EXPECT_LT(Position(), 22000000);

    // 5 s back from there.
    Call("Seek", {qlonglong(-5000000)});
    ASSERT_TRUE(WaitUntil([this] { return m_recorder.seeked.size() == 2; }));
    // Seek is relative to wherever the song has got to, a little past 20 s by now, hence the wide
    // margin of 13.5 s to 16.5 s.
    EXPECT_NEAR(m_recorder.seeked.back(), 15000000, 1500000);
    // Below 17 s can only be the new place, as the position had already reached 19.9 s before the
    // seek.
    ASSERT_TRUE(WaitUntil([this] { return Position() < 17000000; }));

    // A stale track id and a place past the end are ignored.
    Call("SetPosition",
         {QVariant::fromValue(QDBusObjectPath("/io/github/rondelay/Rondelay/track/999")), qlonglong(1000000)});
    // An hour, against a song of about 40 s. The number does not fit in 32 bits, hence the LL.
    Call("SetPosition", {QVariant::fromValue(track), qlonglong(3600000000LL)});
    // Gives a wrongly sent Seeked signal time to arrive before the count is checked.
    Pause(200);
    EXPECT_EQ(m_recorder.seeked.size(), 2u);
    // Had the stale track id been accepted, the position would now be near 1 s.
    EXPECT_GT(Position(), 14000000);
    EXPECT_EQ(player->Terminate(), 0);
}

TEST_F(MprisTest, OpenUriAddsTheFileAndPlaysIt) {
    m_home.WriteProfile("00000000");
    // The space has to survive the way from path to URI and back to a file name.
    const QString song = m_home.Path("opened song.mod");
    ASSERT_TRUE(WriteSong(song, "Opened", 31));
    auto player = Start({"-ok"});
    EXPECT_TRUE(Metadata().isEmpty());
    EXPECT_FALSE(Get(kPlayer, "CanPlay").toBool());

    EXPECT_EQ(Call("OpenUri", {QUrl::fromLocalFile(song).toString()}).type(), QDBusMessage::ReplyMessage);
    // Auto Play is off in this profile, so it is OpenUri itself that starts the song.
    ASSERT_TRUE(AnnouncedStatus("Playing")) << player->Output().toStdString();
    EXPECT_EQ(Metadata().value("xesam:title").toString(), "Opened");
    // One address with a scheme other than file, and one local file that was never written: both
    // must be answered with an error.
    for (const QString& uri :
         {QString("http://example.org/a.mod"), QUrl::fromLocalFile(m_home.Path("none.mod")).toString()}) {
        EXPECT_EQ(Call("OpenUri", {uri}).type(), QDBusMessage::ErrorMessage) << uri.toStdString();
    }
    EXPECT_EQ(player->Terminate(), 0);
}

// Next and Previous load the entry at once, whatever Auto Play says: it plays if a song played,
// stays paused if one was paused, and waits stopped otherwise. Stop leaves the player stopped,
// although Auto Play would go on to the next entry after the window's Stop.
TEST_F(MprisTest, NextAndPreviousLoadTheEntryAndStopWaits) {
    m_home.WriteProfile("10000000");  // Auto Play
    QStringList songs;
    for (const char* title : {"First", "Second", "Third"}) {
        songs << m_home.Path(QString(title) + ".mod");
        ASSERT_TRUE(WriteSong(songs.back(), title, 31));
    }
    auto player = Start({"-ok", songs[0], songs[1], songs[2]});
    const auto title = [this] { return Metadata().value("xesam:title").toString(); };
    ASSERT_TRUE(AnnouncedStatus("Playing")) << player->Output().toStdString();
    EXPECT_EQ(title(), "First");

    Call("Stop");
    ASSERT_TRUE(AnnouncedStatus("Stopped"));
    Pause(600);
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_EQ(title(), "First");

    struct Step {
        const char* call;
        const char* title;
        const char* status;
    };
    const Step steps[] = {
        {"Next", "Second", "Stopped"},    {"Play", "Second", "Playing"},    {"Next", "Third", "Playing"},
        {"Pause", "Third", "Paused"},     {"Previous", "Second", "Paused"}, {"Stop", "Second", "Stopped"},
        {"Previous", "First", "Stopped"},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Call(step.call).type(), QDBusMessage::ReplyMessage) << step.call;
        ASSERT_TRUE(WaitUntil([&] { return title() == step.title && Status() == step.status; }))
            << step.call << ": " << title().toStdString() << " " << Status().toStdString();
        EXPECT_TRUE(WaitUntil([&] {
            return m_recorder.Last("Metadata").toMap().value("xesam:title").toString() == step.title;
        })) << step.call;
    }
    Pause(400);
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_EQ(player->Terminate(), 0);
}

// Next onto an entry that does not load is answered at once, before the error box waits for the
// user; while the box is up, no song is shown.
TEST_F(MprisTest, NextOntoABadEntryAnswersFirstAndShowsNoSong) {
    m_home.WriteProfile("00000000");
    const QString good = m_home.Path("good.mod");
    const QString bad = m_home.Path("bad.mod");
    ASSERT_TRUE(WriteSong(good, "Good", 31));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a module");
    file.close();
    auto player = Start({"-ok", good, bad});
    ASSERT_TRUE(player->WaitFor("loaded " + good)) << player->Output().toStdString();
    EXPECT_EQ(Metadata().value("xesam:title").toString(), "Good");

    QDBusMessage next = QDBusMessage::createMethodCall(kService, kPath, kPlayer, "Next");
    const QDBusMessage reply = m_bus.call(next, QDBus::Block, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_TRUE(player->WaitFor("cannot load " + bad)) << player->Output().toStdString();
    EXPECT_TRUE(WaitUntil([this] { return Metadata().isEmpty(); }));
    EXPECT_EQ(Status(), "Stopped");
    player->Process().kill();  // the box waits for a click that never comes
    player->WaitForExit();
}

// OpenUri takes the URI of any file name, also one that is not UTF-8 (percent-encoded bytes),
// and the "localhost" form; xesam:url gives the same bytes back. A missing file is named so.
TEST_F(MprisTest, OpenUriTakesAnyBytesAndTheLocalhostForm) {
    m_home.WriteProfile("00000000");
    const std::string folder = m_home.Path("").toStdString();
    const std::string odd = folder + "/odd\xFF name.mod";
    ASSERT_TRUE(WriteSong(m_home.Path("plain.mod"), "Odd", 31));
    ASSERT_EQ(::rename(m_home.Path("plain.mod").toLocal8Bit().constData(), odd.c_str()), 0);
    ASSERT_TRUE(WriteSong(m_home.Path("local.mod"), "Local", 31));
    auto player = Start({"-ok"});

    const QString oddUri = "file://" + QString::fromLatin1(QByteArray::fromStdString(odd).toPercentEncoding("/"));
    ASSERT_TRUE(oddUri.contains("%FF"));
    const QDBusMessage opened = Call("OpenUri", {oddUri});
    EXPECT_EQ(opened.type(), QDBusMessage::ReplyMessage) << opened.errorMessage().toStdString();
    ASSERT_TRUE(WaitUntil([this] { return Metadata().value("xesam:title").toString() == "Odd"; }))
        << player->Output().toStdString();
    EXPECT_EQ(Metadata().value("xesam:url").toString(), oddUri);
    ASSERT_TRUE(WaitUntil([this] { return Status() == "Playing"; }));

    const QString localUri =
        "file://localhost" + QUrl::fromLocalFile(m_home.Path("local.mod")).path(QUrl::FullyEncoded);
    EXPECT_EQ(Call("OpenUri", {localUri}).type(), QDBusMessage::ReplyMessage) << localUri.toStdString();
    ASSERT_TRUE(WaitUntil([this] { return Metadata().value("xesam:title").toString() == "Local"; }))
        << player->Output().toStdString();
    EXPECT_EQ(Metadata().value("xesam:url").toString(), QUrl::fromLocalFile(m_home.Path("local.mod")).toString());

    const QDBusMessage missing = Call("OpenUri", {QUrl::fromLocalFile(m_home.Path("none.mod")).toString()});
    EXPECT_EQ(missing.type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(missing.errorMessage().contains("does not exist")) << missing.errorMessage().toStdString();
    EXPECT_EQ(player->Terminate(), 0);
    ::unlink(odd.c_str());  // QTemporaryDir cannot name it
}

TEST_F(MprisTest, ASecondPlayerTakesAnInstanceName) {
    auto first = Start({"-ok"});
    // Start has waited for the plain name, so the first player surely holds it by now. Without
    // -new the second process would hand over to the first and end.
    PlayerProcess second(m_home.Environment(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")), {"-ok", "-new"});
    const QString instance = kService + ".instance" + QString::number(second.Process().processId());
    EXPECT_TRUE(WaitUntil([&] { return m_bus.interface()->isServiceRegistered(instance).value(); }))
        << second.Output().toStdString();
    EXPECT_EQ(second.Terminate(), 0);
    EXPECT_EQ(first->Terminate(), 0);
}

}  // namespace
}  // namespace rdl::test

int main(int argc, char** argv) {
    // Must exist before the tests run: the bus connection, the event loop and the child processes
    // depend on it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "mpris_test.moc"
