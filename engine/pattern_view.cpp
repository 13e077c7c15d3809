// The pattern view of a MOD (what a tracker shows of the song) and the channels the listener
// silenced.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/period_table.h"

namespace rdl {

namespace {

// The nearest note of the finetune-0 table, as trackers name a period they find in a cell.
int NearestNote(int32_t period) {
    int best = 0;
    for (int i = 1; i < kTrackerNotes; ++i) {
        // The strict comparison keeps the lower note on a tie. A period beyond either end of the
        // table gets the first or last note, so there is no "not found" result.
        if (std::abs(kTrackerPeriods[0][i] - period) < std::abs(kTrackerPeriods[0][best] - period)) best = i;
    }
    return best;
}

}  // namespace

// Reads four bytes, with the sample number split over the high nibbles of bytes 0 and 2. For
// example 11 AC 2C 40 (hex) gives period 0x1AC = 428, sample 0x12, effect C and parameter 40,
// shown as "C-2 12 C40".
std::string CellNotation(const uint8_t* cell) {
    static constexpr const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int32_t period = ((cell[0] & 0x0F) << 8) | cell[1];
    const int32_t sample = (cell[0] & 0xF0) | (cell[2] >> 4);
    const int32_t effect = cell[2] & 0x0F;
    const int32_t parameter = cell[3];
    // Fixed columns: note at 0, sample at 4, effect at 7. A part that is zero keeps its
    // placeholder.
    std::string text = "--- .. ...";
    if (period != 0) {
        const int note = NearestNote(period);
        text[0] = kNames[note % 12][0];
        text[1] = kNames[note % 12][1];
        text[2] = static_cast<char>('1' + note / 12);
    }
    if (sample != 0) {
        text[4] = kHex[sample >> 4];
        text[5] = kHex[sample & 15];
    }
    // Effect 0 with a parameter is a real command (arpeggio), so only 000 stays as dots.
    if (effect != 0 || parameter != 0) {
        text[7] = kHex[effect];
        text[8] = kHex[parameter >> 4];
        text[9] = kHex[parameter & 15];
    }
    return text;
}

int32_t Engine::PatternAt(int32_t position) const {
    std::lock_guard lock(m_mutex);
    if (m_module.image == nullptr || position < 0 || position >= m_module.songLength) return -1;
    const int32_t pattern = m_module.order[position];
    // The order list may name a pattern beyond the count; that gives -1 too.
    return pattern < m_module.patternCount ? pattern : -1;
}

int32_t Engine::PatternRowCount(int32_t pattern) const {
    std::lock_guard lock(m_mutex);
    return m_module.image != nullptr && pattern >= 0 && pattern < m_module.patternCount ? kRowsPerPattern : 0;
}

std::string Engine::CellText(int32_t pattern, int32_t row, int32_t channel) const {
    std::lock_guard lock(m_mutex);
    const ModuleData& m = m_module;
    if (m.image == nullptr || pattern < 0 || pattern >= m.patternCount || row < 0 || row >= kRowsPerPattern ||
        channel < 0 || channel >= m.channelCount) {
        return {};
    }
    static constexpr uint8_t kEmpty[4] = {};
    // A pattern missing from a short file plays as empty cells, and shows so.
    const uint8_t* source = m.patterns[pattern];
    // Cells lie row by row, four bytes each: with 4 channels, row 2, channel 1 starts at byte (2 *
    // 4 + 1) * 4 = 36.
    return CellNotation(source == nullptr ? kEmpty : source + (row * m.channelCount + channel) * 4);
}

// Takes no lock: the atomic read-modify-write changes one bit and keeps simultaneous changes to
// other channels.
void Engine::SetChannelMuted(int32_t channel, bool muted) {
    if (channel < 0 || channel >= kMaxChannels) return;
    const uint32_t bit = 1u << channel;
    if (muted) {
        m_channelMutes.fetch_or(bit, std::memory_order_relaxed);
    } else {
        m_channelMutes.fetch_and(~bit, std::memory_order_relaxed);
    }
}

bool Engine::ChannelMuted(int32_t channel) const {
    // The range test comes first, so the shift never sees a negative or too large count.
    return channel >= 0 && channel < kMaxChannels &&
           (m_channelMutes.load(std::memory_order_relaxed) & (1u << channel)) != 0;
}

}  // namespace rdl
