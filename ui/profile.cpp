#include "ui/profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "audio/error_log.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

std::mutex g_pathLock;
std::string g_path;               // empty: the default
std::set<std::string> g_refused;  // profile files already named in the log, once each

QString DefaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty()) base = QDir::homePath() + "/.config";
    return base + "/Rondelay/Rondelay.ini";
}

QString CurrentPath() {
    std::lock_guard lock(g_pathLock);
    return g_path.empty() ? DefaultPath() : QString::fromStdString(g_path);
}

// QSettings reads an unquoted text with commas as a list; join it back so a hand-edited value
// still reads as the text it shows.
QString ValueText(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(", ");
    return value.toString();
}

// The file the profile really is: a symbolic link is followed to its end, so the link survives
// a save (which writes a new file beside the target and renames it). Empty when that file is
// there but is not a regular file (a device, a FIFO, a folder: never opened, neither for reading,
// where a FIFO would wait for a writer for ever, nor for writing), or when a link leads nowhere;
// `missing` tells a file that is not there yet, which reads as defaults and is created by a save.
std::string UsableProfileFile(const std::string& path, bool& missing) {
    missing = false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        missing = true;
        return path;
    }
    std::string target = path;
    if (S_ISLNK(info.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr || ::stat(resolved, &info) != 0) return {};
        target = resolved;
    }
    return S_ISREG(info.st_mode) ? target : std::string();
}

// Says once per file, in the error log, that the profile is not used.
void LogRefusedProfile(const std::string& path) {
    {
        std::lock_guard lock(g_pathLock);
        if (!g_refused.insert(path).second) return;
    }
    AppendLogLine("The profile " + path + " is not a regular file; the defaults are used and nothing is saved");
}

// The profile file to read (false: use the defaults).
bool ReadableProfile(QString& file) {
    const std::string path = file.toStdString();
    bool missing = false;
    const std::string usable = UsableProfileFile(path, missing);
    if (missing) return false;
    if (usable.empty()) {
        LogRefusedProfile(path);
        return false;
    }
    file = QString::fromStdString(usable);
    return true;
}

// The profile file to write (false: write nothing).
bool WritableProfile(QString& file) {
    const std::string path = file.toStdString();
    bool missing = false;
    const std::string usable = UsableProfileFile(path, missing);
    if (usable.empty()) {
        LogRefusedProfile(path);
        return false;
    }
    file = QString::fromStdString(usable);
    return true;
}

}  // namespace

bool RemoveStaleProfileLock(const std::string& profileFile) {
    const std::string lockFile = profileFile + ".lock";
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    // A writer locks its lock file right after making it, fills it and holds it while it saves.
    // One that is empty and unlocked was left by a writer killed in between: Qt cannot read it,
    // so would wait half a minute for it to age, the window frozen. A writer caught between the
    // two steps fills it while this one holds it, and keeps it.
    const auto empty = [fd] {
        struct stat info {};
        return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
    };
    bool stale = false;
    if (empty() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stale = empty() && ::unlink(lockFile.c_str()) == 0;
    }
    ::close(fd);
    return stale;
}

void SetProfilePath(const std::string& path) {
    std::lock_guard lock(g_pathLock);
    g_path = path;
}

std::string ProfilePath() {
    return CurrentPath().toStdString();
}

std::string ReadProfileString(const std::string& key, const std::string& defaultText) {
    QString file = CurrentPath();
    if (!ReadableProfile(file)) return defaultText;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup("Rondelay");
    const QString name = QString::fromStdString(key);
    // Texts are not cut at 254 characters: the remembered dialog fields hold paths, and a cut
    // path names another directory or none.
    return settings.contains(name) ? ValueText(settings.value(name)).toStdString() : defaultText;
}

void WriteProfileString(const std::string& key, const std::string& text) {
    QString file = CurrentPath();
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!WritableProfile(file)) return;
    RemoveStaleProfileLock(file.toStdString());
    // QSettings saves through a new file beside this one, renamed over it, with its permissions.
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup("Rondelay");
    settings.setValue(QString::fromStdString(key), QString::fromStdString(text));
}

int32_t ReadProfileInt(const std::string& key, int32_t minimum, int32_t defaultValue, int32_t maximum) {
    const std::string text = ReadProfileString(key, std::to_string(defaultValue));
    if (text.empty()) return defaultValue;
    // from_chars accepts no leading '+' or spaces; a value too large for 64 bits is not an integer.
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end) return defaultValue;
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return static_cast<int32_t>(value);
}

void WriteProfileInt(const std::string& key, int32_t value) {
    WriteProfileString(key, std::to_string(value));
}

void StoreWindowPos(const std::string& key, const QWidget* frame) {
    if (frame == nullptr) return;
    // Stored where the user can find it again: a frame moved off every screen is kept on one.
    const QRect sane = SaneWindowRect(frame->x(), frame->y(), frame->width(), frame->height());
    const QPoint at = KeepOnScreen(sane.topLeft(), ExpectedOuterSize(frame));
    WriteProfileString(key, std::to_string(at.x()) + " " + std::to_string(at.y()) + " " + std::to_string(sane.width()) +
                                " " + std::to_string(sane.height()));
}

QRect StoredWindowPos(const std::string& key) {
    const QStringList parts = QString::fromStdString(ReadProfileString(key, "")).split(' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) return QRect();
    int64_t values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toLongLong(&ok);
        if (!ok) return QRect();
    }
    if (values[2] <= 0 || values[3] <= 0) return QRect();
    return SaneWindowRect(values[0], values[1], values[2], values[3]);
}

bool RestoreWindowPos(const std::string& key, QWidget* frame) {
    if (frame == nullptr) return false;
    const QRect stored = StoredWindowPos(key);
    if (stored.isEmpty()) return false;
    // Onto a screen that is there now. The windows keep their own sizes, so the frame's present
    // size decides what must be seen.
    frame->move(KeepOnScreen(stored.topLeft(), ExpectedOuterSize(frame)));
    frame->resize(stored.size());
    return true;
}

}  // namespace rdl
