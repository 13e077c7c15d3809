#include "audio/error_log.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace rdl {
namespace {

// The log is written from the main thread, but a device back end may report from elsewhere:
// one lock keeps two lines from interleaving.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

std::string StateHome() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] != '\0') return state;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state";
    return std::string();
}

std::string ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    return path.string();
}

// Opens the log with the given mode after making its directory; nullptr on any failure.
std::FILE* OpenLog(const char* mode) {
    const std::string path = LogFilePath();
    if (path.empty()) return nullptr;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return std::fopen(path.c_str(), mode);
}

void WriteLine(std::FILE* file, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fwrite("\r\n", 1, 2, file);
    std::fflush(file);
    std::fclose(file);
}

}  // namespace

std::string LogFilePath() {
    const std::string state = StateHome();
    if (state.empty()) return std::string();
    return state + "/Rondelay/RDLYERR.LOG";
}

void StartLog() {
    StartLog(ExecutablePath());
}

void StartLog(const std::string& executablePath) {
    std::lock_guard<std::mutex> hold(LogLock());
    std::FILE* file = OpenLog("wb");
    if (file == nullptr) return;
    WriteLine(file, "*** Start of Log " + executablePath + " ***");
}

void AppendLogLine(std::string_view line) {
    std::lock_guard<std::mutex> hold(LogLock());
    std::FILE* file = OpenLog("ab");
    if (file == nullptr) return;
    WriteLine(file, line);
}

}  // namespace rdl
