// The duration scan and the songs inside a module: the sequencer runs alone (the same
// ProcessTick that Render runs, no mixing) from a song's start to its end.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"

namespace rdl {

namespace {

// Long enough for any song a module holds; a longer one is cut there (an endless song cannot be
// one with the rules that end songs, but a scan must end).
constexpr int64_t kSubsongScanSeconds = 4 * 3600;

}  // namespace

int64_t Engine::ScanSongFrames(int64_t maxFrames) {
    std::lock_guard lock(m_mutex);
    if (!m_module.image) {
        return -1;
    }
    return ScanLocked(maxFrames, false, nullptr);
}

int64_t Engine::ScanLocked(int64_t maxFrames, bool fresh, ScanMarks* marks) {
    // The scan takes the jumps as playing would now (a fresh one as after the load), and leaves
    // the record of those taken as it found it.
    std::unique_ptr<JumpGuards> savedGuards(new (std::nothrow) JumpGuards(m_jumpGuards));
    if (!savedGuards) {
        return -1;
    }
    const int32_t savedStatus = m_status.load(std::memory_order_relaxed);
    const int32_t savedTickLength = m_tickLength;
    ChannelState savedChannels[kMaxChannels];
    std::copy(std::begin(m_channels), std::end(m_channels), savedChannels);
    Voice savedVoices[kMaxChannels];
    std::copy(std::begin(m_voices), std::end(m_voices), savedVoices);
    uint8_t savedNoteStarted[kMaxChannels];
    uint8_t savedWait[kMaxChannels];
    for (int c = 0; c < kMaxChannels; ++c) {
        savedNoteStarted[c] = m_scopes[c].noteStarted.load(std::memory_order_relaxed);
        savedWait[c] = m_scopes[c].waitForTrigger.load(std::memory_order_relaxed);
    }

    if (fresh) {
        m_jumpGuards.Clear();
    }
    m_status.store(Ready, std::memory_order_relaxed);
    ResetSong();
    if (fresh) {
        m_scanOnce = true;
        m_tickLength = m_firstTickLength;
    }
    const auto mark = [this, marks] {
        if (marks != nullptr) {
            marks->positions[m_player.position.load(std::memory_order_relaxed) & (kOrderEntries - 1)] = true;
        }
    };
    int64_t frames = 0;
    if (m_status.load(std::memory_order_relaxed) == Ready) {
        m_status.store(Playing, std::memory_order_relaxed);
        mark();
        frames = m_tickLength;  // the tick length in force runs before the first tick
        while (frames < maxFrames) {
            ProcessTick();
            if (m_status.load(std::memory_order_relaxed) != Playing) {
                break;
            }
            mark();
            ComputeTickLength();
            frames += std::max(m_tickLength, 1);
        }
    }
    m_scanOnce = false;
    if (marks != nullptr) {
        std::copy(std::begin(m_player.playedRows), std::end(m_player.playedRows), marks->rows);
    }

    m_jumpGuards = *savedGuards;
    m_status.store(savedStatus == Playing ? Ready : savedStatus, std::memory_order_relaxed);
    ResetSong();
    if (savedStatus == Ready || savedStatus == Playing) {
        m_status.store(Ready, std::memory_order_release);
    }
    std::copy(std::begin(savedChannels), std::end(savedChannels), m_channels);
    std::copy(std::begin(savedVoices), std::end(savedVoices), m_voices);
    for (int c = 0; c < kMaxChannels; ++c) {
        SilenceChannel(c);
        m_scopes[c].noteStarted.store(savedNoteStarted[c], std::memory_order_relaxed);
        m_scopes[c].waitForTrigger.store(savedWait[c], std::memory_order_relaxed);
    }
    m_tickLength = savedTickLength;
    return std::min(frames, maxFrames);
}

std::vector<Song::SubsongInfo> Engine::ScanSubsongs(int64_t maxFrames) {
    std::lock_guard lock(m_mutex);
    if (!m_module.image) {
        return {};
    }
    const bool accurate = m_accurate.load(std::memory_order_relaxed);
    const int32_t savedStart = m_subsongStart;
    uint64_t savedSeed[kOrderEntries];
    std::copy(std::begin(m_seedRows), std::end(m_seedRows), savedSeed);

    std::vector<SubsongEntry> songs;
    auto marks = std::make_unique<ScanMarks>();
    bool played[kOrderEntries] = {};
    uint64_t playedRows[kOrderEntries] = {};
    const ModuleData& m = m_module;
    for (int32_t start = 0; start < m.songLength; ++start) {
        // A position no song before reached starts the next one; one naming no pattern none.
        if (played[start] || m.order[start] >= m.patternCount) {
            continue;
        }
        SubsongEntry entry;
        entry.info.startPosition = start;
        if (accurate) {
            entry.seedRows.assign(std::begin(playedRows), std::end(playedRows));
            std::copy(std::begin(playedRows), std::end(playedRows), m_seedRows);
        } else {
            std::fill(std::begin(m_seedRows), std::end(m_seedRows), 0);
        }
        m_subsongStart = start;
        *marks = ScanMarks{};
        entry.info.frames = std::max<int64_t>(ScanLocked(maxFrames, true, marks.get()), 0);
        for (int32_t p = 0; p < kOrderEntries; ++p) {
            played[p] = played[p] || marks->positions[p] || marks->rows[p] != 0;
            playedRows[p] |= marks->rows[p];
        }
        played[start] = true;
        songs.push_back(std::move(entry));
    }

    m_subsongStart = savedStart;
    std::copy(std::begin(savedSeed), std::end(savedSeed), m_seedRows);
    const int32_t status = m_status.load(std::memory_order_relaxed);
    ResetSong();  // at the chosen song's start again
    m_status.store(status, std::memory_order_release);
    m_subsongs = songs;
    m_subsongsAccurate = accurate;
    m_subsongsScanned = true;

    std::vector<SubsongInfo> infos;
    infos.reserve(songs.size());
    for (const SubsongEntry& e : songs) infos.push_back(e.info);
    return infos;
}

bool Engine::SelectSubsong(int32_t index) {
    bool known = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_module.image) {
            return index == 0;
        }
        known = m_subsongsScanned && m_subsongsAccurate == m_accurate.load(std::memory_order_relaxed);
    }
    if (!known) {
        ScanSubsongs(static_cast<int64_t>(std::max(MixRate(), 1)) * kSubsongScanSeconds);
    }
    std::lock_guard lock(m_mutex);
    if (index < 0 || static_cast<size_t>(index) >= m_subsongs.size()) {
        return false;
    }
    const SubsongEntry& entry = m_subsongs[static_cast<size_t>(index)];
    m_subsongStart = entry.info.startPosition;
    std::fill(std::begin(m_seedRows), std::end(m_seedRows), 0);
    std::copy(entry.seedRows.begin(),
              entry.seedRows.begin() + std::min<ptrdiff_t>(entry.seedRows.size(), kOrderEntries), m_seedRows);
    m_subsong.store(index, std::memory_order_relaxed);
    // The chosen song starts as after a load: no jump taken yet, the first tick as long.
    m_jumpGuards.Clear();
    m_tickLength = m_firstTickLength;
    const int32_t status = m_status.load(std::memory_order_relaxed);
    if (status == Ready || status == Playing) {
        ResetSong();
        m_status.store(status, std::memory_order_release);
    }
    return true;
}

void Engine::SetSongRepeats(int32_t repeats) {
    m_songRepeats.store(std::max(repeats, -1), std::memory_order_relaxed);
}

bool Engine::TakeRepeat() {
    if (m_scanOnce) {
        return false;
    }
    // Forever holds from the moment it is chosen, also in a song already playing.
    if (m_songRepeats.load(std::memory_order_relaxed) < 0) {
        return true;
    }
    if (m_repeatsLeft <= 0) {
        return false;
    }
    --m_repeatsLeft;
    return true;
}

void Engine::SeedPlayedRows() {
    std::copy(std::begin(m_seedRows), std::end(m_seedRows), m_player.playedRows);
}

void Engine::ForgetSubsongs() {
    m_subsongs.clear();
    m_subsongsScanned = false;
    m_subsongStart = 0;
    std::fill(std::begin(m_seedRows), std::end(m_seedRows), 0);
    m_subsong.store(0, std::memory_order_relaxed);
}

}  // namespace rdl
