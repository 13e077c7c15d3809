#pragma once
// How the user chose to play one file (the tracker's rules, the timing), remembered by a hash of
// the file's content in a small text file under $XDG_STATE_HOME/Rondelay/ and used the next time
// the same content loads, whatever its name. Plain C++: the shell calls it.
#include <cstdint>
#include <string>

#include "engine/tracker_rules.h"

namespace rdl {

struct FileReading {
    TrackerChoice tracker = TrackerChoice::Auto;
    TimingChoice timing = TimingChoice::Auto;

    bool IsAuto() const { return tracker == TrackerChoice::Auto && timing == TimingChoice::Auto; }
};

// FNV-1a over the file's bytes; false when it cannot be read.
bool ContentHash(const std::string& path, uint64_t& hash);
uint64_t ContentHash(const uint8_t* bytes, size_t size);

// $XDG_STATE_HOME/Rondelay/FILES.TXT (~/.local/state standing in); empty without a home.
std::string FileChoicesPath();

// The remembered choices, one line a file: 16 hex digits of the hash, the tracker's name, the
// timing's name ("0123456789abcdef pc vblank"). A line that does not read so is skipped; the
// file is rewritten whole through a temporary name, so a crash leaves the old one.
class FileChoices {
public:
    explicit FileChoices(std::string path) : m_path(std::move(path)) {}
    // The choice kept for the content; false (and Auto) when none is.
    bool Find(uint64_t hash, FileReading& reading) const;
    // Keeps the choice (an all-Auto choice forgets the file); false when it could not be written.
    bool Remember(uint64_t hash, const FileReading& reading) const;

private:
    std::string m_path;
};

}  // namespace rdl
