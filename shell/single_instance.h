// One player per user and profile: the first start holds a lock file and listens on a local
// socket beside it; a later start finds the lock taken, hands its files to the running player
// through the socket and ends. Both live in $XDG_RUNTIME_DIR (or a private folder in the
// temporary directory without it). A socket left by a crashed run is replaced, since the
// kernel frees the lock of a dead process; a socket, lock or folder of another user is never
// used, and every peer's user id is checked on both sides.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLocalServer;

namespace rdl {

// What a second start hands over.
struct HandOver {
    std::vector<std::string> files;  // absolute module paths, in order
    bool raise = true;               // false with -min: the running window stays as it is
};

// The message on the socket: "RDLY", a version byte, a flag byte, the file count (32 bits, little
// endian) and each file as its length (32 bits) and its UTF-8 bytes. The answer is one byte 'K'.
std::string EncodeHandOver(const HandOver& handOver);
enum class DecodeResult { Complete, NeedMore, Invalid };
// Complete: `handOver` holds the message and `used` its length. Invalid: not a message of ours,
// or beyond the limits below.
DecodeResult DecodeHandOver(std::string_view bytes, HandOver& handOver, size_t& used);
// A command line carries at most ARG_MAX bytes (2 MiB on Linux by default); its names made
// absolute may be longer, so twice that bounds any hand-over a start can make.
inline constexpr size_t kMaxHandOverBytes = 4u << 20;
inline constexpr uint32_t kMaxHandOverPath = 4096;

// The base name of the socket and lock file: one per profile folder, so that a start with
// another XDG_CONFIG_HOME (another profile to write) is a player of its own.
std::string InstanceName();

// The folder for the socket: $XDG_RUNTIME_DIR when it is the user's private folder, otherwise
// <tmp>/rondelay-<uid>, made private. Empty (with `problem` said) when neither is safe to use.
std::string InstanceFolder(std::string* problem);

class SingleInstance {
public:
    enum class Role {
        Primary,    // this start is the player: it holds the lock and the listening socket
        Secondary,  // a player of this user runs: hand the files over
        Alone,      // no one-instance service (see Problem): run on its own
    };

    SingleInstance();
    ~SingleInstance();  // the primary removes its socket
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Plain system calls: runs before the application object exists.
    Role Claim(const std::string& folder, const std::string& name);
    Role GetRole() const { return m_role; }
    const std::string& Problem() const { return m_problem; }
    const std::string& SocketPath() const { return m_socketPath; }

    // Secondary: sends the files and waits for the answer (at most `timeoutMs`). False, with
    // Problem said, when the running player could not be reached or did not answer; when it
    // ended meanwhile, this start has become the Primary.
    bool Send(const HandOver& handOver, int timeoutMs = 10000);

    // Primary, once the application object exists: accepts hand-overs from this user's starts
    // and passes each to `receiver` from the event loop.
    // At most kMaxHandOversAtOnce connections are read at a time (another program of the user
    // may open many and say little); one more is closed at once.
    using Receiver = std::function<void(const HandOver&)>;
    bool Serve(Receiver receiver);
    static constexpr int kMaxHandOversAtOnce = 8;
    // No more hand-overs are taken (the program ends); the lock stays until destruction.
    void StopServing();

private:
    Role Fail(const std::string& problem);
    bool ClaimSocket();

    Role m_role = Role::Alone;
    std::string m_problem;
    std::string m_folder, m_name;
    std::string m_socketPath;
    std::string m_lockPath;
    int m_lockFd = -1;
    int m_listenFd = -1;  // until Serve hands it to the server
    std::unique_ptr<QLocalServer> m_server;
    Receiver m_receiver;
    int m_reading = 0;  // connections open now (main thread)
};

}  // namespace rdl
