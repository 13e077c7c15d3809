// The per-file choices of how a module is played, kept by content hash.
#include "audio/file_choices.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace rdl {

namespace {

// A hostile or damaged file is read no further than this, and keeps at most this many files.
constexpr std::streamsize kMaxBytes = 1 << 20;
constexpr size_t kMaxEntries = 10000;

// Auto is handled before the cast, which carries the other values over by number, so both enums
// must number their members alike. The word written here has to be one TrackerChoiceOfName reads,
// or the line is skipped at the next load.
const char* TrackerChoiceName(TrackerChoice choice) {
    return choice == TrackerChoice::Auto ? "auto" : NameOf(static_cast<TrackerFamily>(choice));
}

const char* TimingChoiceName(TimingChoice choice) {
    return choice == TimingChoice::Auto ? "auto" : NameOf(static_cast<TickTiming>(choice));
}

// Takes exactly three fields parted by white space; a fourth refuses the line. Sixteen hex digits
// fill 64 bits exactly, so the number cannot overflow. The outputs may already be changed when
// this returns false, so use them only on true.
bool ParseLine(const std::string& line, uint64_t& hash, FileReading& reading) {
    std::istringstream in(line);
    std::string hex, tracker, timing, rest;
    if (!(in >> hex >> tracker >> timing) || (in >> rest) || hex.size() != 16) return false;
    char* end = nullptr;
    hash = std::strtoull(hex.c_str(), &end, 16);
    if (end != hex.c_str() + hex.size()) return false;
    return TrackerChoiceOfName(tracker.c_str(), reading.tracker) && TimingChoiceOfName(timing.c_str(), reading.timing);
}

// A file that cannot be opened counts as an empty one. When a hash occurs twice the later line
// wins, and all-Auto lines are dropped because having no entry means the same.
std::map<uint64_t, FileReading> ReadAll(const std::string& path) {
    std::map<uint64_t, FileReading> entries;
    std::ifstream in(path, std::ios::binary);
    if (!in) return entries;
    std::string text(static_cast<size_t>(kMaxBytes), '\0');
    in.read(text.data(), kMaxBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line) && entries.size() < kMaxEntries) {
        uint64_t hash = 0;
        FileReading reading;
        if (ParseLine(line, hash, reading) && !reading.IsAuto()) entries[hash] = reading;
    }
    return entries;
}

}  // namespace

// Unsigned multiplication wraps at 64 bits, as the hash needs. With size 0 the pointer is not read
// and the start value comes back.
uint64_t ContentHash(const uint8_t* bytes, size_t size) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

bool ContentHash(const std::string& path, uint64_t& hash) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // The start value of the hash, so that reading in pieces gives the same result as the overload
    // over memory.
    hash = ContentHash(nullptr, 0);
    char buffer[65536];
    // The last, shorter piece makes read fail although bytes arrived; the count keeps those bytes
    // in the hash.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // A plain char may be signed: without the cast, a byte from 0x80 up would flip the
            // high bits of the hash too.
            hash = (hash ^ static_cast<uint8_t>(buffer[i])) * 1099511628211ull;
        }
    }
    // Reaching the end of the file also sets the fail state, so only bad tells a real read error.
    return !in.bad();
}

std::string FileChoicesPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] != '\0') return std::string(state) + "/Rondelay/FILES.TXT";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state/Rondelay/FILES.TXT";
    return std::string();
}

bool FileChoices::Find(uint64_t hash, FileReading& reading) const {
    // Reset first, so that every return of false leaves Auto.
    reading = FileReading{};
    if (m_path.empty()) return false;
    const std::map<uint64_t, FileReading> entries = ReadAll(m_path);
    const auto it = entries.find(hash);
    if (it == entries.end()) return false;
    reading = it->second;
    return true;
}

bool FileChoices::Remember(uint64_t hash, const FileReading& reading) const {
    if (m_path.empty()) return false;
    std::map<uint64_t, FileReading> entries = ReadAll(m_path);
    if (reading.IsAuto()) {
        entries.erase(hash);
    } else {
        entries[hash] = reading;
    }
    // A failure here is not checked: opening the temporary file then fails and reports it.
    std::error_code error;
    const std::filesystem::path target(m_path);
    std::filesystem::create_directories(target.parent_path(), error);
    const std::string temporary = m_path + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& [key, value] : entries) {
            // Room for both names together is 44 characters: 64 less 16 digits, two spaces, the
            // line end and the terminator.
            char line[64];
            std::snprintf(line, sizeof line, "%016llx %s %s\n", static_cast<unsigned long long>(key),
                          TrackerChoiceName(value.tracker), TimingChoiceName(value.timing));
            out << line;
        }
        // Pushes out buffered bytes so that a full disk shows in the check below, before the old
        // file is replaced.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace rdl
