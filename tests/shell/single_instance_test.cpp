// The one-instance lock, socket and hand-over message, in one process: the roles two claims get,
// a stale socket taken over, another user's files left alone, the message's limits, and a
// hand-over from a thread to the serving loop.
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <thread>

namespace rdl::test {
namespace {

// A socket file with nobody listening, as a crashed run leaves it. Returns the listening
// descriptor instead when `keepListening`.
int MakeSocketFile(const std::string& path, bool keepListening) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // The struct was zeroed, so copying at most one byte less than sun_path holds leaves a final
    // NUL even for a path that is too long.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    EXPECT_EQ(::listen(fd, 4), 0);
    // Closing a bound socket does not remove its file, so the other branch leaves a path that
    // exists but refuses connections.
    if (keepListening) return fd;
    ::close(fd);
    return -1;
}

// Each test has its own folder, so claims in different tests cannot meet. The paths repeat the
// names that Claim builds from the folder and the instance name "test"; a change to that naming
// has to be made here too.
class SingleInstanceTest : public ::testing::Test {
protected:
    std::string Folder() const { return m_dir.path().toStdString(); }
    std::string SocketPath() const { return Folder() + "/test.socket"; }
    std::string LockPath() const { return Folder() + "/test.lock"; }
    QTemporaryDir m_dir;  // 0700
};

// All the claims are made in one process, and the first three instances are alive together: the
// same name gives the second role, a different name in the same folder gets a lock and socket of
// its own.
TEST_F(SingleInstanceTest, FirstClaimServesLaterClaimsTalkToIt) {
    auto first = std::make_unique<SingleInstance>();
    ASSERT_EQ(first->Claim(Folder(), "test"), SingleInstance::Role::Primary) << first->Problem();
    struct stat info = {};
    ASSERT_EQ(::lstat(SocketPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask keeps the group and other bits: 0600 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is the user's alone";

    SingleInstance second;
    EXPECT_EQ(second.Claim(Folder(), "test"), SingleInstance::Role::Secondary);
    SingleInstance other;
    EXPECT_EQ(other.Claim(Folder(), "another-profile"), SingleInstance::Role::Primary);

    // The player ends: its files go, and the next start is the player.
    first.reset();
    EXPECT_NE(::lstat(SocketPath().c_str(), &info), 0);
    EXPECT_NE(::lstat(LockPath().c_str(), &info), 0);
    // The second instance is still alive here, so this claim also shows that a Secondary keeps no
    // hold on the lock.
    SingleInstance third;
    EXPECT_EQ(third.Claim(Folder(), "test"), SingleInstance::Role::Primary) << third.Problem();
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedRunIsTakenOver) {
    // A crash leaves both files; the kernel has freed the lock.
    MakeSocketFile(SocketPath(), false);
    ::close(::open(LockPath().c_str(), O_CREAT | O_RDWR, 0600));
    // bind fails on a path that exists, so Claim can only succeed here by removing the old socket
    // file first.
    SingleInstance instance;
    ASSERT_EQ(instance.Claim(Folder(), "test"), SingleInstance::Role::Primary) << instance.Problem();
    // The socket is a fresh one: a client reaches it.
    const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    // A connect to a listening socket completes without an accept, so Claim alone must have got
    // the socket listening; Serve is not called here.
    EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(client);
}

TEST_F(SingleInstanceTest, ASecondStartWithNobodyAnsweringGivesUpOrTakesOver) {
    // The lock is held (by this test) but no player answers: the hand-over fails, with a reason.
    const int lock = ::open(LockPath().c_str(), O_CREAT | O_RDWR, 0600);
    // A flock belongs to the open file, not to the process, so this lock shuts out the one Claim
    // tries through its own descriptor, just as another process would.
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    MakeSocketFile(SocketPath(), false);
    SingleInstance instance;
    ASSERT_EQ(instance.Claim(Folder(), "test"), SingleInstance::Role::Secondary);
    EXPECT_FALSE(instance.Send(HandOver{{"/a.mod"}, true}, 300));
    EXPECT_FALSE(instance.Problem().empty());
    // A failed hand-over alone does not change the role: the lock is still held, so a player may
    // still exist.
    EXPECT_EQ(instance.GetRole(), SingleInstance::Role::Secondary);
    // The player ends while a start tries to reach it: that start becomes the player.
    ::close(lock);
    // Send returns false here as well, because nothing was delivered, yet the role has changed. A
    // caller must therefore look at GetRole after a failed Send before it gives up.
    EXPECT_FALSE(instance.Send(HandOver{{"/a.mod"}, true}, 5000));
    EXPECT_EQ(instance.GetRole(), SingleInstance::Role::Primary) << instance.Problem();
    // A further claim being turned away proves that the instance really holds the lock and does
    // not merely report the new role.
    SingleInstance later;
    EXPECT_EQ(later.Claim(Folder(), "test"), SingleInstance::Role::Secondary);
}

TEST_F(SingleInstanceTest, AnotherUsersSocketIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const uid_t stranger = 65534;
    // Both rounds plant the same foreign socket; they differ only in whether the lock is free,
    // which decides how far Claim gets before it meets the socket.
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "a player seems to run" : "no player runs");
        ::unlink(SocketPath().c_str());
        // The unlink above clears the first round's file, since bind would fail on it. The socket
        // is kept listening so that a wrong connect would succeed and be noticed below.
        const int listening = MakeSocketFile(SocketPath(), true);
        ASSERT_EQ(::chown(SocketPath().c_str(), stranger, stranger), 0);
        int lock = -1;
        if (lockHeld) {
            lock = ::open(LockPath().c_str(), O_CREAT | O_RDWR, 0600);
            ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        }
        SingleInstance instance;
        const SingleInstance::Role role = instance.Claim(Folder(), "test");
        // Either role will do as long as nothing is handed over. For a Secondary, Send has to run
        // before the problem text is read.
        if (role == SingleInstance::Role::Secondary) {
            EXPECT_FALSE(instance.Send(HandOver{{"/a.mod"}, true}, 300));
        } else {
            EXPECT_EQ(role, SingleInstance::Role::Alone);
        }
        EXPECT_NE(instance.Problem().find("user"), std::string::npos) << instance.Problem();
        // Left where it was, and nobody connected to it.
        struct stat info = {};
        ASSERT_EQ(::lstat(SocketPath().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, stranger);
        ::fcntl(listening, F_SETFL, O_NONBLOCK);
        // The descriptor was made non-blocking first, so an empty queue gives an error at once
        // instead of waiting forever. A connection made and already closed again would still be in
        // the queue and make this fail.
        EXPECT_LT(::accept(listening, nullptr, nullptr), 0);
        ::close(listening);
        if (lock >= 0) ::close(lock);
    }
}

TEST_F(SingleInstanceTest, AnotherUsersLockFileIsNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    ::close(::open(LockPath().c_str(), O_CREAT | O_RDWR, 0600));
    ASSERT_EQ(::chown(LockPath().c_str(), 65534, 65534), 0);
    SingleInstance instance;
    // Nobody holds this lock, so it is the owner of the file alone that keeps the instance from
    // becoming Primary.
    EXPECT_EQ(instance.Claim(Folder(), "test"), SingleInstance::Role::Alone);
    EXPECT_NE(instance.Problem().find("user"), std::string::npos) << instance.Problem();
}

TEST_F(SingleInstanceTest, HandOverReachesTheServingLoop) {
    SingleInstance player;
    ASSERT_EQ(player.Claim(Folder(), "test"), SingleInstance::Role::Primary) << player.Problem();
    std::vector<HandOver> received;
    ASSERT_TRUE(player.Serve([&received](const HandOver& handOver) { received.push_back(handOver); }));

    const HandOver sent{{"/music/a.mod", "/music/b c.mod"}, false};
    // The thread writes these two and the test reads them only after join, which orders the
    // accesses, so no lock is needed.
    bool delivered = false;
    std::string problem;
    // The sender has its own thread because the main thread must keep running the event loop that
    // serves it.
    std::thread start([&] {
        SingleInstance second;
        // An early return leaves delivered false, so a wrong role shows up as a failed check after
        // the join.
        if (second.Claim(Folder(), "test") != SingleInstance::Role::Secondary) return;
        delivered = second.Send(sent);
        problem = second.Problem();
    });
    QElapsedTimer clock;
    clock.start();
    // Ends at the first message or after 10 seconds, so a lost hand-over becomes a failed test and
    // not an endless loop.
    while (received.empty() && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    start.join();
    EXPECT_TRUE(delivered) << problem;
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].files, sent.files);
    EXPECT_FALSE(received[0].raise);
}

// Connects to the socket and sends `bytes`; the descriptor stays open.
int ConnectAndSend(const std::string& path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) break;  // the server stopped reading: it has closed this one
        sent += static_cast<size_t>(n);
    }
    return fd;
}

// True when the server has closed its end (within `waitMs`).
bool Dropped(int fd, int waitMs = 0) {
    pollfd wait = {fd, POLLIN, 0};
    if (::poll(&wait, 1, waitMs) <= 0) return false;
    char byte = 0;
    return (wait.revents & (POLLHUP | POLLERR)) != 0 || ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

// Many connections that each start a hand-over and never finish it: only a few are read at a
// time, the rest are closed at once, and a message beyond the bound is dropped before it is
// whole. Once they are gone, a real start is served again.
TEST_F(SingleInstanceTest, UnfinishedHandOversAreBounded) {
    SingleInstance player;
    ASSERT_EQ(player.Claim(Folder(), "test"), SingleInstance::Role::Primary) << player.Problem();
    std::vector<HandOver> received;
    ASSERT_TRUE(player.Serve([&received](const HandOver& handOver) { received.push_back(handOver); }));
    const auto run = [](int ms) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // The start of a message of two files, the second one cut short.
    std::string unfinished = EncodeHandOver(HandOver{{"/music/a.mod", "/music/b.mod"}, true});
    unfinished.resize(unfinished.size() - 3);
    std::vector<int> clients;
    for (int i = 0; i < 100; ++i) {
        clients.push_back(ConnectAndSend(SocketPath(), unfinished));
        if (i % 8 == 7) run(20);  // the backlog holds only a few waiting connections
    }
    run(200);
    int open = 0;
    for (const int fd : clients) open += fd >= 0 && !Dropped(fd) ? 1 : 0;
    EXPECT_LE(open, SingleInstance::kMaxHandOversAtOnce);
    EXPECT_GT(open, 0);
    for (const int fd : clients) {
        if (fd >= 0) ::close(fd);
    }
    run(100);

    // A message that claims more than the bound holds: dropped while it comes in.
    HandOver huge;
    huge.files.assign(kMaxHandOverBytes / kMaxHandOverPath + 8, "/" + std::string(kMaxHandOverPath - 1, 'x'));
    std::string tooLong = EncodeHandOver(huge);
    std::atomic<bool> dropped{false};
    std::thread sender([&] {
        const int fd = ConnectAndSend(SocketPath(), "");
        size_t sent = 0;
        while (sent < tooLong.size()) {
            const ssize_t n = ::send(fd, tooLong.data() + sent, tooLong.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        dropped = sent < tooLong.size() || Dropped(fd, 3000);
        ::close(fd);
    });
    QElapsedTimer clock;
    clock.start();
    while (!dropped && clock.elapsed() < 4000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(received.empty());

    bool delivered = false;
    std::thread start([&] {
        SingleInstance second;
        if (second.Claim(Folder(), "test") == SingleInstance::Role::Secondary)
            delivered = second.Send({{"/x.mod"}, true});
    });
    clock.restart();
    while (received.empty() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    start.join();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST(HandOverMessageTest, RoundTripsAndNeedsEveryByte) {
    // The last path is a slash and kMaxHandOverPath - 1 letters, so exactly the longest one
    // allowed; the rejection test uses one letter more.
    const std::vector<HandOver> cases = {
        {{}, true},
        {{}, false},
        {{"/a.mod"}, true},
        {{"/music/Ünïcödé/song one.mod", "/x", std::string("/") + std::string(kMaxHandOverPath - 1, 'p')}, false},
    };
    for (const HandOver& original : cases) {
        const std::string bytes = EncodeHandOver(original);
        HandOver decoded;
        size_t used = 0;
        ASSERT_EQ(DecodeHandOver(bytes, decoded, used), DecodeResult::Complete);
        // The decoder reports how many bytes the message took, which here must be the whole
        // string.
        EXPECT_EQ(used, bytes.size());
        EXPECT_EQ(decoded.files, original.files);
        EXPECT_EQ(decoded.raise, original.raise);
        // A stream socket may deliver a message in pieces, so each shorter prefix, from no bytes
        // up to all but the last, must ask for more and never count as complete or invalid.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            ASSERT_EQ(DecodeHandOver(std::string_view(bytes).substr(0, cut), decoded, used), DecodeResult::NeedMore)
                << "cut at " << cut;
        }
    }
}

TEST(HandOverMessageTest, RejectsWhatIsNotOurs) {
    const std::string good = EncodeHandOver({{"/a.mod"}, true});
    // Returns a copy of the good message with one byte changed, so each case has a single reason
    // to be refused.
    auto with = [&good](size_t at, char value) {
        std::string bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // Bad names go through the same encoder as good ones, so it is the decoder that has to refuse
    // them.
    auto file = [](const std::string& name) { return EncodeHandOver({{name}, true}); };
    std::string hugeCount = good;
    // Going by the cases below, the version is at offset 4, the flags at 5 and the file count in
    // the four bytes from 6. Read as an unsigned number, these bytes are huge in either byte
    // order.
    hugeCount.replace(6, 4, std::string("\xff\xff\xff\x7f", 4));
    // The NUL case passes its length, 8, because a string made from the literal alone would stop
    // at "/a" and be a valid name.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another magic", with(0, 'X')},
        {"another version", with(4, 2)},
        {"an unknown flag", with(5, 3)},
        {"a count beyond the limit", hugeCount},
        {"a relative name", file("a.mod")},
        {"an empty name", file("")},
        {"a NUL inside a name", file(std::string("/a\0b.mod", 8))},
        {"a name beyond the limit", file("/" + std::string(kMaxHandOverPath, 'p'))},
        {"an HTTP request", "GET / HTTP/1.1\r\n\r\n"},
    };
    for (const auto& c : cases) {
        HandOver decoded;
        size_t used = 0;
        // Invalid, not NeedMore: further bytes could not make these good, and a reader that waited
        // for them would wait in vain.
        EXPECT_EQ(DecodeHandOver(c.bytes, decoded, used), DecodeResult::Invalid) << c.what;
    }
}

TEST(InstanceFolderTest, UsesThePrivateRuntimeFolderOnly) {
    QTemporaryDir runtime;
    QTemporaryDir temporary;
    // Moves the temporary directory into the test's own folder, so the fallback folder is created
    // and later cleaned up there.
    qputenv("TMPDIR", temporary.path().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    std::string problem;
    // QTemporaryDir creates its folder for the owner only, so it is accepted as it stands.
    EXPECT_EQ(InstanceFolder(&problem), runtime.path().toStdString());
    // Open to others, or unset: a private folder of our own in the temporary directory.
    const std::string fallback = temporary.path().toStdString() + "/rondelay-" + std::to_string(::getuid());
    ::chmod(runtime.path().toLocal8Bit().constData(), 0755);
    // Mode 0755 lets others enter, which is enough to turn the runtime folder down even though
    // they cannot write to it.
    EXPECT_EQ(InstanceFolder(&problem), fallback);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceFolder(&problem), fallback);
    struct stat info = {};
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A fallback folder others may enter is not used at all.
    ::chmod(fallback.c_str(), 0777);
    // The mode is not tightened and the folder not replaced: the caller gets no folder, and a
    // reason.
    EXPECT_EQ(InstanceFolder(&problem), "");
    EXPECT_FALSE(problem.empty());
}

TEST(InstanceFolderTest, EachProfileFolderHasItsOwnName) {
    // Cleared first, so that the standard name does not depend on the environment the tests are
    // run in.
    qunsetenv("XDG_CONFIG_HOME");
    const std::string standard = InstanceName();
    EXPECT_EQ(standard, "io.github.rondelay.Rondelay");
    qputenv("XDG_CONFIG_HOME", "/home/one/.config-a");
    const std::string a = InstanceName();
    qputenv("XDG_CONFIG_HOME", "/home/one/.config-b");
    const std::string b = InstanceName();
    EXPECT_NE(a, standard);
    EXPECT_NE(a, b);
    qputenv("XDG_CONFIG_HOME", "/home/one/.config-a");
    // The name must depend on the folder alone and come out the same each time, or two starts with
    // one profile would not meet at the same lock.
    EXPECT_EQ(InstanceName(), a);
}

}  // namespace
}  // namespace rdl::test

int main(int argc, char** argv) {
    // The serving test runs Qt's event loop, which needs an application object, so this program
    // has its own main and creates that object before any test runs.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
