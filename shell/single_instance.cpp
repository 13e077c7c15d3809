// The one-instance lock and socket, and the hand-over message.
#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace rdl {

namespace {

// An array of exactly four characters with no closing NUL, so its size can serve as the length
// when the message is built and compared.
constexpr char kMagic[4] = {'R', 'D', 'L', 'Y'};
constexpr uint8_t kVersion = 1;
constexpr uint8_t kFlagRaise = 1;
// 4 + 1 + 1 + 4 bytes, so the version sits at offset 4, the flags at 5, the count at 6 and the
// first file's length at 10.
constexpr size_t kHeaderBytes = 10;  // magic, version, flags, count
constexpr char kAnswer = 'K';

// Writes the low byte first by shifting, so the result does not depend on the machine's byte
// order: 258 becomes 02 01 00 00.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller must have checked that four bytes exist from `at` on.
uint32_t GetU32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    // The step through uint8_t matters: where char is signed, a byte of 0x80 or more would be
    // sign-extended and set all the higher bits of the value.
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// A 64-bit FNV-1a hash: the same name from every build.
uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // Hashing the byte as unsigned gives the same name whether char is signed or not.
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// A folder that only this user can enter: a real folder (no link), ours, no rights for others.
bool IsPrivateFolder(const std::string& path) {
    struct stat info = {};
    // lstat does not follow a link, so a link to a folder shows up as a link and fails the S_ISDIR
    // test below.
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Asks the kernel who is at the other end of a connected Unix socket, so the answer does not rest
// on anything the peer sends. A failed query counts as another user.
bool PeerIsThisUser(int fd) {
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::getuid();
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path that fills the whole field is refused too, so that at least one of the zero bytes set
    // above stays behind it as the terminator.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The steady clock is not moved when the system time is set, so a deadline keeps its length. Only
// differences between two values mean anything.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- The message ------------------------------------------------------------------------------

std::string EncodeHandOver(const HandOver& handOver) {
    std::string out(kMagic, sizeof kMagic);
    out.push_back(static_cast<char>(kVersion));
    out.push_back(static_cast<char>(handOver.raise ? kFlagRaise : 0));
    // One file "/a.mod" with raise set gives 20 bytes: the 10-byte header with flag 1 and count 1,
    // the length 6 in four bytes, then the six characters. No limit is applied here;
    // DecodeHandOver does that on the receiving side.
    PutU32(out, static_cast<uint32_t>(handOver.files.size()));
    for (const std::string& file : handOver.files) {
        PutU32(out, static_cast<uint32_t>(file.size()));
        out += file;
    }
    return out;
}

// Decodes from the first byte on each call and keeps no state, so the caller passes everything
// received so far. `handOver` and `used` are written only on Complete. Bytes after the message are
// not an error; `used` tells where it ended.
DecodeResult DecodeHandOver(std::string_view bytes, HandOver& handOver, size_t& used) {
    // Compares only as much of the magic as has arrived: "RD" goes on to wait for more, while "RX"
    // is refused at once.
    const size_t known = std::min(bytes.size(), sizeof kMagic);
    if (std::memcmp(bytes.data(), kMagic, known) != 0) return DecodeResult::Invalid;
    // Checked as soon as the fifth byte is there, so a message of another version is refused
    // without waiting for a full header.
    if (bytes.size() > sizeof kMagic && static_cast<uint8_t>(bytes[4]) != kVersion) return DecodeResult::Invalid;
    if (bytes.size() < kHeaderBytes) return DecodeResult::NeedMore;
    const uint8_t flags = static_cast<uint8_t>(bytes[5]);
    if ((flags & ~kFlagRaise) != 0) return DecodeResult::Invalid;
    const uint32_t count = GetU32(bytes, 6);
    // Every file takes at least its length field: a count beyond the limit is no message of ours.
    if (count > kMaxHandOverBytes / 4) return DecodeResult::Invalid;
    HandOver result;
    result.raise = (flags & kFlagRaise) != 0;
    size_t at = kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        // A length field that would end beyond the limit can never become valid, so it is refused
        // instead of waited for.
        if (bytes.size() < at + 4) return at + 4 > kMaxHandOverBytes ? DecodeResult::Invalid : DecodeResult::NeedMore;
        const uint32_t length = GetU32(bytes, at);
        // Bounding the length before it is added to `at` keeps the sums below small.
        if (length == 0 || length > kMaxHandOverPath) return DecodeResult::Invalid;
        at += 4;
        // Tested before the wait for more bytes, so a sender that announces too much is refused
        // without having to send it.
        if (at + length > kMaxHandOverBytes) return DecodeResult::Invalid;
        if (bytes.size() < at + length) return DecodeResult::NeedMore;
        std::string file(bytes.substr(at, length));
        // Names are absolute and whole: a relative name or an embedded NUL is not ours.
        if (file.front() != '/' || file.find('\0') != std::string::npos) return DecodeResult::Invalid;
        result.files.push_back(std::move(file));
        at += length;
    }
    handOver = std::move(result);
    used = at;
    return DecodeResult::Complete;
}

// ---- Names and the folder ---------------------------------------------------------------------

std::string InstanceName() {
    std::string name = "io.github.rondelay.Rondelay";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        // Sixteen hex digits and the closing NUL. The hash keeps the name short however long the
        // profile path is, which matters because a socket path has a small fixed limit. An unset,
        // empty or relative value leaves the name without a suffix.
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Fnv1a(config)));
        name += std::string("-") + hex;
    }
    return name;
}

std::string InstanceFolder(std::string* problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) return runtime;
    const char* temporary = std::getenv("TMPDIR");
    std::string base = temporary != nullptr && temporary[0] == '/' ? temporary : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/rondelay-" + std::to_string(::getuid());
    // An existing entry is accepted here whoever made it; the check that follows decides whether
    // it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (problem != nullptr) *problem = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return {};
    }
    if (!IsPrivateFolder(folder)) {
        if (problem != nullptr) *problem = folder + " is not this user's private folder";
        return {};
    }
    return folder;
}

// ---- Claiming ---------------------------------------------------------------------------------

SingleInstance::SingleInstance() = default;

// The order matters: stop listening, remove the files, and release the lock last. Were the lock
// released first, a new start could claim the paths and then have its own files removed.
SingleInstance::~SingleInstance() {
    if (m_server) m_server->close();
    m_server.reset();
    if (m_listenFd >= 0) ::close(m_listenFd);
    // The lock is still held, so the files at the paths are ours.
    if (m_role == Role::Primary) {
        ::unlink(m_socketPath.c_str());
        ::unlink(m_lockPath.c_str());
    }
    if (m_lockFd >= 0) ::close(m_lockFd);
}

// Every failed claim ends here as Alone, without the lock, so the program can still run by itself.
SingleInstance::Role SingleInstance::Fail(const std::string& problem) {
    m_problem = problem;
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
    m_role = Role::Alone;
    return m_role;
}

// May run more than once on the same object: Send calls it again when the running player seems to
// have gone.
SingleInstance::Role SingleInstance::Claim(const std::string& folder, const std::string& name) {
    if (folder.empty()) return Fail("no folder for the one-instance socket");
    m_folder = folder;
    m_name = name;
    m_socketPath = folder + "/" + name + ".socket";
    m_lockPath = folder + "/" + name + ".lock";
    // The lock file goes when its player ends; a file taken just as it went is opened again.
    for (int attempt = 0;; ++attempt) {
        // O_NOFOLLOW makes the open fail on a link at this path. O_CLOEXEC keeps the descriptor
        // out of programs started from here, which could otherwise hold the lock after the player
        // has ended.
        m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_lockFd < 0) return Fail("cannot open " + m_lockPath + ": " + std::strerror(errno));
        struct stat info = {};
        if (::fstat(m_lockFd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
            return Fail(m_lockPath + " belongs to another user");
        }
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return Fail("cannot lock " + m_lockPath + ": " + std::strerror(errno));
            ::close(m_lockFd);  // the running player holds it; this start only talks to it
            m_lockFd = -1;
            m_role = Role::Secondary;
            return m_role;
        }
        struct stat now = {};
        // The old player may unlink the file between our open and our lock. We would then hold a
        // lock on a file without a name, while another start creates and locks a new one, and both
        // would be Primary. Matching inode and device prove that the path still leads to the file
        // we locked.
        if (::stat(m_lockPath.c_str(), &now) == 0 && now.st_ino == info.st_ino && now.st_dev == info.st_dev) break;
        ::close(m_lockFd);
        m_lockFd = -1;
        // The sixth failed try in a row gives up.
        if (attempt == 5) return Fail("the lock file " + m_lockPath + " keeps changing");
    }
    if (!ClaimSocket()) return Fail(m_problem);
    m_role = Role::Primary;
    return m_role;
}

// Must be called with the lock held, since it removes whatever socket file it finds at the path.
// On failure it leaves the reason in m_problem for Claim to pass to Fail.
bool SingleInstance::ClaimSocket() {
    sockaddr_un address;
    if (!FillAddress(m_socketPath, address)) {
        m_problem = "the socket path is too long: " + m_socketPath;
        return false;
    }
    struct stat info = {};
    if (::lstat(m_socketPath.c_str(), &info) == 0) {
        if (info.st_uid != ::getuid()) {
            m_problem = m_socketPath + " belongs to another user";
            return false;
        }
        // Left by a crashed run: nobody holds the lock any more.
        ::unlink(m_socketPath.c_str());
    }
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        m_problem = std::string("cannot make a socket: ") + std::strerror(errno);
        return false;
    }
    const mode_t mask = ::umask(0177);  // the socket file is the user's alone from the start
    const int bound = ::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(mask);
    // From listen on, the kernel queues connections, so a start that connects before Serve runs
    // waits for its answer instead of being refused.
    if (bound != 0 || ::listen(m_listenFd, 16) != 0) {
        m_problem = "cannot listen on " + m_socketPath + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    return true;
}

// ---- The second start -------------------------------------------------------------------------

bool SingleInstance::Send(const HandOver& handOver, int timeoutMs) {
    // One deadline covers connecting, sending and waiting for the answer.
    const int64_t deadline = NowMs() + timeoutMs;
    sockaddr_un address;
    if (m_role != Role::Secondary || !FillAddress(m_socketPath, address)) {
        m_problem = "no running player to hand the files to";
        return false;
    }
    int fd = -1;
    // The running player binds its socket right after taking the lock; give it that moment.
    for (;;) {
        struct stat info = {};
        if (::lstat(m_socketPath.c_str(), &info) == 0 && (!S_ISSOCK(info.st_mode) || info.st_uid != ::getuid())) {
            m_problem = m_socketPath + " is not this user's socket";
            return false;
        }
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int error = errno;
        ::close(fd);
        fd = -1;
        // No socket file yet, or one that nobody listens on, may pass within moments and is tried
        // again until the deadline. Any other error ends the attempt.
        if ((error != ENOENT && error != ECONNREFUSED) || NowMs() >= deadline) break;
        // Or it has just ended: then this start is the player.
        if (Claim(m_folder, m_name) != Role::Secondary) {
            if (m_role == Role::Primary) m_problem = "the running player has ended";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) {
        m_problem = "cannot reach the running player at " + m_socketPath;
        return false;
    }
    // Checked before the first byte goes out, so that file names are not shown to another user's
    // process.
    if (!PeerIsThisUser(fd)) {
        ::close(fd);
        m_problem = "the player at " + m_socketPath + " runs for another user";
        return false;
    }
    const std::string message = EncodeHandOver(handOver);
    size_t sent = 0;
    bool answered = false;
    while (!answered) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        // Waits for room to write while part of the message is unsent, and after that for the
        // answer.
        pollfd wait = {fd, static_cast<short>(sent < message.size() ? POLLOUT : POLLIN), 0};
        if (::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (sent < message.size()) {
            // MSG_NOSIGNAL turns a connection closed by the player into an error here; without it
            // SIGPIPE could end the process. A partial send continues from `sent` on the next
            // round.
            const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        } else {
            char answer = 0;
            const ssize_t n = ::recv(fd, &answer, 1, 0);
            if (n < 0 && errno == EINTR) continue;
            // A closed connection (n is 0) or any other byte counts as a refusal.
            answered = n == 1 && answer == kAnswer;
            if (!answered) break;
        }
    }
    ::close(fd);
    if (!answered) m_problem = "the running player did not take the files";
    return answered;
}

// ---- The running player -----------------------------------------------------------------------

void SingleInstance::StopServing() {
    // Cleared so that a hand-over already queued in the event loop finds no receiver and is
    // dropped.
    m_receiver = nullptr;
    if (m_server) m_server->close();
}

// Works once per claim: after a success m_listenFd is -1, so another call returns false.
bool SingleInstance::Serve(Receiver receiver) {
    if (m_role != Role::Primary || m_listenFd < 0) return false;
    m_receiver = std::move(receiver);
    m_server = std::make_unique<QLocalServer>();
    if (!m_server->listen(static_cast<qintptr>(m_listenFd))) {
        m_problem = m_server->errorString().toStdString();
        m_server.reset();
        return false;
    }
    m_listenFd = -1;  // the server owns it now
    QLocalServer* server = m_server.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [this, server] {
        // Several starts may be waiting behind one signal, so the queue is emptied each time.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A refused connection leaves the loop before it is counted, so each increase of
            // m_reading is matched by the one decrease when its socket is destroyed.
            if (m_reading >= kMaxHandOversAtOnce || !PeerIsThisUser(static_cast<int>(socket->socketDescriptor()))) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            ++m_reading;
            QObject::connect(socket, &QObject::destroyed, server, [this] { --m_reading; });
            // A start that connects and then says nothing is dropped after a while.
            QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
            // Shared with the handler below, so it lives as long as the connection does. A message
            // may arrive in pieces; they collect here and are decoded again from the start each
            // time.
            auto buffer = std::make_shared<std::string>();
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
                const QByteArray bytes = socket->readAll();
                // The decoder refuses a message beyond the bound; bytes past it are never kept.
                if (buffer->size() + static_cast<size_t>(bytes.size()) > kMaxHandOverBytes + kHeaderBytes) {
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                buffer->append(bytes.constData(), static_cast<size_t>(bytes.size()));
                HandOver handOver;
                size_t used = 0;
                const DecodeResult result = DecodeHandOver(*buffer, handOver, used);
                if (result == DecodeResult::NeedMore) return;
                if (result == DecodeResult::Invalid) {
                    socket->abort();
                    socket->deleteLater();
                    return;
                }
                // Answered before the receiver runs, so the other start need not wait while the
                // files are added. The byte says that the message was taken, not that the files
                // could be loaded.
                socket->write(&kAnswer, 1);
                socket->disconnectFromServer();
                // From the loop, not from inside the socket's signal: adding files may show boxes.
                QTimer::singleShot(0, m_server.get(), [this, handOver] {
                    if (m_receiver) m_receiver(handOver);
                });
            });
        }
    });
    return true;
}

}  // namespace rdl
