/*
 * Lets one module file stand as several entries, by writing a subsong as the path, a # and its
 * number, and by splitting such names again. Labels and entry lists rest on a count per file,
 * found by loading the module into a temporary engine and then remembered. Classic and accurate
 * playback have separate counts, and the mode set last decides which is asked for.
 */
#include "engine/subsong_name.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/engine.h"

namespace rdl {

namespace {

constexpr int32_t kMostSubsongs = 256;
// The scan counts songs, not seconds: the rate only sets how long a song may be before its scan
// is cut (songs of more than four hours do not exist in module files).
constexpr int32_t kScanRate = 8000;
constexpr int64_t kScanLimit = int64_t{kScanRate} * 4 * 3600;

// Being local to the function, the lock is built on first use, even if that is during another
// file's static initialisation.
std::mutex& CountLock() {
    static std::mutex lock;
    return lock;
}
// Per mode (classic, accurate): the count of each file scanned.
std::unordered_map<std::string, int32_t>& Counts(bool accurate) {
    static std::unordered_map<std::string, int32_t> counts[2];
    return counts[accurate ? 1 : 0];
}
std::atomic<bool> g_accurate{false};

int32_t ScanCount(const std::string& path, bool accurate) {
    Engine engine;
    engine.EngineOpen(kScanRate, 16, 2);
    engine.SetAccurate(accurate);
    // A file the engine cannot load counts as one song, and SubsongCount remembers that too.
    if (!engine.LoadModule(path)) return 1;
    const auto songs = static_cast<int32_t>(engine.ScanSubsongs(kScanLimit).size());
    return std::clamp(songs, 1, kMostSubsongs);
}

}  // namespace

SubsongName SplitSubsongName(const std::string& name) {
    const size_t hash = name.find_last_of('#');
    // Accepts one to three digits without a leading zero, so a number has one spelling: "a.mod#12"
    // gives "a.mod" and 12, while "a.mod#03", "a.mod#300" and "#3" come back whole with number 0,
    // meaning no subsong.
    if (hash == std::string::npos || hash == 0 || hash + 1 >= name.size() || name.size() - hash > 4 ||
        name[hash + 1] == '0') {
        return {name, 0};
    }
    int32_t number = 0;
    for (size_t i = hash + 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return {name, 0};
        number = number * 10 + (name[i] - '0');
    }
    if (number > kMostSubsongs) return {name, 0};
    return {name.substr(0, hash), number};
}

std::string SubsongEntryName(const std::string& path, int32_t number) {
    return path + "#" + std::to_string(number);
}

void SetSubsongCountMode(bool accurate) {
    g_accurate.store(accurate, std::memory_order_relaxed);
}

int32_t SubsongCount(const std::string& path) {
    const bool accurate = g_accurate.load(std::memory_order_relaxed);
    {
        std::lock_guard lock(CountLock());
        const auto found = Counts(accurate).find(path);
        if (found != Counts(accurate).end()) return found->second;
    }
    // The scan runs without the lock, so lookups of other files need not wait. Two threads may
    // scan the same file; the later store simply replaces the earlier.
    const int32_t count = ScanCount(path, accurate);
    std::lock_guard lock(CountLock());
    Counts(accurate)[path] = count;
    return count;
}

std::string SubsongLabel(const std::string& name) {
    const SubsongName song = SplitSubsongName(name);
    if (song.number == 0) return {};
    // The total is never below the number shown: entry 3 of a file counted as 2 reads [3/3].
    const int32_t count = std::max(SubsongCount(song.path), song.number);
    return " [" + std::to_string(song.number) + "/" + std::to_string(count) + "]";
}

std::vector<std::string> SubsongEntryNames(const std::string& path) {
    const int32_t count = SubsongCount(path);
    // A single song keeps its plain path, without "#1".
    if (count <= 1) return {path};
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int32_t k = 1; k <= count; ++k) names.push_back(SubsongEntryName(path, k));
    return names;
}

}  // namespace rdl
