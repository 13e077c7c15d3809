#include "playlist/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <atomic>
#include <random>

namespace rdl {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;
constexpr unsigned char kLastBlank = 0x20;

// Closes a descriptor when it leaves scope, unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The file that a save really replaces: a symbolic link is followed, so the link survives.
std::string ResolveSaveTarget(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// Creates a new file beside `target` that nobody else uses; -1 when that is not possible.
int CreateTemporaryBeside(const std::string& target, std::string& tempName) {
    static std::atomic<uint32_t> counter{0};
    std::random_device device;
    for (int attempt = 0; attempt < 64; ++attempt) {
        tempName = target + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + "-" +
                   std::to_string(device() % 100000u);
        // 0666 lets the umask decide the bits, as for any newly created file.
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool ListLineSplitter::Feed(std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (m_state) {
            case State::Ended:
                return false;
            case State::Leading:
                if (byte == kCtrlZ) {
                    m_state = State::Ended;
                } else if (byte > kLastBlank) {
                    m_line.assign(1, ch);
                    m_state = State::InLine;
                }
                break;
            case State::InLine:
                if (byte == '\r' || byte == '\n') {
                    // An LF after a CR is a blank before the next line and is skipped there.
                    EndLine();
                    m_state = State::Leading;
                } else if (byte == kCtrlZ) {
                    EndLine();
                    m_state = State::Ended;
                } else if (m_line.size() < kMaxListLine) {
                    m_line.push_back(ch);
                }
                break;
        }
    }
    return m_state != State::Ended;
}

void ListLineSplitter::Finish() {
    if (m_state == State::InLine) EndLine();
    m_state = State::Ended;
}

void ListLineSplitter::EndLine() {
    m_sink(m_line);
    m_line.clear();
}

std::vector<std::string> SplitListLines(std::string_view bytes) {
    std::vector<std::string> lines;
    ListLineSplitter splitter([&lines](const std::string& line) { lines.push_back(line); });
    splitter.Feed(bytes);
    splitter.Finish();
    return lines;
}

std::string FormatListFile(const std::vector<std::string>& names) {
    std::size_t size = 0;
    for (const std::string& name : names) size += name.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& name : names) {
        text += name;
        text += "\r\n";
    }
    return text;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, std::string_view data, const ListFileWriter& writer) {
    if (path.empty()) return false;
    const std::string target = ResolveSaveTarget(path);
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) return false;  // never replace a directory or device
    // A list the user may not write stays as it is, as if it were overwritten in place.
    if (hadOld && ::access(target.c_str(), W_OK) != 0) return false;

    std::string tempName;
    FileDescriptor file(CreateTemporaryBeside(target, tempName));
    if (file.Get() < 0) return false;
    bool ok = !hadOld || ::fchmod(file.Get(), old.st_mode & 07777) == 0;
    ok = ok && (writer ? writer : ListFileWriter(WriteAll))(file.Get(), data);
    // The data must be on the disk before the rename makes it the list, or a crash right after
    // could leave an empty file in place of both lists.
    ok = ok && ::fsync(file.Get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(tempName.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(tempName.c_str());
    return ok;
}

bool ReadListFile(const std::string& path, const ListLineSplitter::LineSink& sink) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) return false;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || S_ISDIR(info.st_mode)) return false;

    ListLineSplitter splitter(sink);
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of file, or a read error: keep what was read
        if (!splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
    }
    splitter.Finish();
    return true;
}

std::string MakeAbsoluteName(std::string_view name) {
    if (name.empty()) return {};
    std::string joined;
    if (name.front() != '/') {
        std::error_code error;
        joined = std::filesystem::current_path(error).string();  // empty on error: the root
        joined += '/';
    }
    joined += name;

    // Drop "." components and repeated slashes; ".." stays, since it may pass a symbolic link.
    std::string result;
    result.reserve(joined.size());
    std::size_t pos = 0;
    while (pos < joined.size()) {
        const std::size_t slash = joined.find('/', pos);
        const std::size_t end = slash == std::string::npos ? joined.size() : slash;
        const std::string_view part(joined.data() + pos, end - pos);
        if (!part.empty() && part != ".") {
            result += '/';
            result += part;
        }
        pos = end + 1;
    }
    if (result.empty()) result.push_back('/');
    return result;
}

bool IsExistingRegularFile(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace rdl
