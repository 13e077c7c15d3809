#include "playlist/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <algorithm>
#include <cctype>
#include <cstring>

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

std::string ErrorText(int error) {
    std::string text = error != 0 ? std::strerror(error) : "write error";
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool Fail(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
    return false;
}

// Writes `data` over the old file itself, for a folder that refuses new files. The space is
// reserved before the first byte changes, so a full disk leaves the old list as it was; only a
// failure after that (an I/O error) can leave it damaged.
bool OverwriteInPlace(const std::string& target, std::string_view data, const ListFileWriter& writer,
                      std::string* reason) {
    FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.Get() < 0) return Fail(reason, ErrorText(errno));
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) return Fail(reason, ErrorText(errno));
    if (!S_ISREG(info.st_mode)) return Fail(reason, "not a regular file");
    if (!data.empty()) {
        // posix_fallocate returns its error instead of setting errno.
        const int error = ::posix_fallocate(file.Get(), 0, static_cast<off_t>(data.size()));
        if (error != 0) return Fail(reason, ErrorText(error) + "; the list was left as it was");
    }
    errno = 0;
    bool ok = writer(file.Get(), data);
    if (!ok) return Fail(reason, ErrorText(errno));
    // The old list may have been longer: cut what is left of it.
    if (::ftruncate(file.Get(), static_cast<off_t>(data.size())) != 0) return Fail(reason, ErrorText(errno));
    ok = ::fsync(file.Get()) == 0;
    const int error = errno;
    if (!file.Close() || !ok) return Fail(reason, ErrorText(ok ? errno : error));
    return true;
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

std::string ListSaveTempName(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, start) + "." + target.substr(start) + ".saving";
}

bool ReplaceFileContents(const std::string& path, std::string_view data, const ListFileWriter& writer,
                         std::string* reason) {
    if (path.empty()) return Fail(reason, "no file name");
    const ListFileWriter& write = writer ? writer : ListFileWriter(WriteAll);
    const std::string target = ResolveSaveTarget(path);
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) return Fail(reason, "not a regular file");  // never a folder or device
    // A list the user may not write stays as it is, as if it were overwritten in place.
    if (hadOld && ::access(target.c_str(), W_OK) != 0) return Fail(reason, ErrorText(errno));

    // One fixed name: a save cut short by a crash leaves this one file, and the next save
    // replaces it. The old one is removed first, so that a link placed there is never followed.
    const std::string tempName = ListSaveTempName(target);
    ::unlink(tempName.c_str());
    // 0666 lets the umask decide the bits, as for any newly created file.
    FileDescriptor file(::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (file.Get() < 0) {
        const int error = errno;
        if (hadOld && (error == EACCES || error == EPERM)) return OverwriteInPlace(target, data, write, reason);
        return Fail(reason, ErrorText(error));
    }
    int error = 0;
    bool ok = !hadOld || ::fchmod(file.Get(), old.st_mode & 07777) == 0;
    if (!ok) error = errno;
    if (ok) {
        errno = 0;
        ok = write(file.Get(), data);
        if (!ok) error = errno;
    }
    // The data must be on the disk before the rename makes it the list, or a crash right after
    // could leave an empty file in place of both lists.
    if (ok && ::fsync(file.Get()) != 0) {
        ok = false;
        error = errno;
    }
    if (!file.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.c_str());
        return Fail(reason, ErrorText(error));
    }
    return true;
}

ListReadResult ReadListFile(const std::string& path, const ListLineSplitter::LineSink& sink) {
    ListReadResult result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Get() < 0) {
        result.reason = ErrorText(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) {
        result.reason = ErrorText(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.reason = "not a regular file";
        return result;
    }
    result.opened = true;

    std::size_t lines = 0;
    ListLineSplitter splitter([&](const std::string& line) {
        if (lines < kMaxListFileLines) {
            ++lines;
            sink(line);
        } else {
            result.cut = true;
        }
    });
    char buffer[65536];
    std::size_t total = 0;
    for (;;) {
        if (total >= kMaxListFileBytes) {
            char probe = 0;
            ssize_t more = 0;
            do {
                more = ::read(file.Get(), &probe, 1);
            } while (more < 0 && errno == EINTR);
            // Only a line still open at the bound is kept; anything after the bound is skipped.
            if (more > 0) result.cut = true;
            break;
        }
        const ssize_t got = ::read(file.Get(), buffer, std::min(sizeof buffer, kMaxListFileBytes - total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of file, or a read error: keep what was read
        total += static_cast<std::size_t>(got);
        if (!splitter.Feed(std::string_view(buffer, static_cast<std::size_t>(got)))) break;
        if (result.cut) break;
    }
    splitter.Finish();
    if (result.cut) {
        result.reason = "the list is longer than " + std::to_string(kMaxListFileBytes >> 20) + " MiB or " +
                        std::to_string(kMaxListFileLines) + " lines; the rest was skipped";
    }
    return result;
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

    // Drop "." components and repeated slashes; ".." takes away the component before it (at the
    // root it stays the root), without looking at the disk, so links are not followed.
    std::string result;
    result.reserve(joined.size());
    std::size_t pos = 0;
    while (pos < joined.size()) {
        const std::size_t slash = joined.find('/', pos);
        const std::size_t end = slash == std::string::npos ? joined.size() : slash;
        const std::string_view part(joined.data() + pos, end - pos);
        if (part == "..") {
            result.resize(result.rfind('/') == std::string::npos ? 0 : result.rfind('/'));
        } else if (!part.empty() && part != ".") {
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
