// The trackers' rule sets and the guesses of which one made a MOD and how it ticked.
#include "engine/tracker_rules.h"

#include <cstring>

#include "engine/engine_types.h"
#include "engine/module_file.h"
#include "engine/period_table.h"

namespace rdl {

// The returned reference is to a static table, so it stays valid for the whole run. A value that
// is neither Early nor Pc gets the Amiga rules.
const TrackerRules& RulesOf(TrackerFamily family) {
    // periodLimits, wideNotes, tempoCommand, stopOnF00, tempoOnTick1, sampleSwap, arpeggioRunsOn,
    // storedStart, breakSkip
    static constexpr TrackerRules kAmiga{true, false, true, true, true, true, true, true, true};
    // The values are matched to the fields of TrackerRules by position alone. As all are bool, a
    // changed field order still compiles, so the three rows must change with the struct.
    static constexpr TrackerRules kEarly{true, false, false, false, false, true, true, true, true};
    static constexpr TrackerRules kPc{false, true, true, false, false, false, false, false, false};
    switch (family) {
        case TrackerFamily::Early:
            return kEarly;
        case TrackerFamily::Pc:
            return kPc;
        default:
            return kAmiga;
    }
}

// The first sign that decides wins: the tag, then the channel count, then the notes. The image is
// tested first because the tag is read from its bytes.
TrackerFamily DetectTracker(const ModuleData& m) {
    if (!m.image || ModuleTagChannels(m.image.get(), static_cast<size_t>(m.fileSize)) == 0) {
        return TrackerFamily::Early;
    }
    if (m.channelCount != 4) {
        return TrackerFamily::Pc;
    }
    // Walks the stored patterns, not the order list, so a note in a pattern the song never plays
    // counts too.
    for (int j = 0; j < m.patternCount && j < kOrderEntries; ++j) {
        const uint8_t* pattern = m.patterns[j];
        if (pattern == nullptr) continue;
        for (int32_t i = 0; i < m.patternSize; i += 4) {
            // A cell is four bytes, and the period is the low nibble of the first with the whole
            // second: 0x13 0x58 gives 0x358 = 856. A period of 0 is a cell without a note.
            const int32_t period = ((pattern[i] & 0x0F) << 8) | pattern[i + 1];
            if (period != 0 && (period < kTrackerMinPeriod || period > kTrackerMaxPeriod)) {
                return TrackerFamily::Pc;
            }
        }
    }
    return TrackerFamily::Amiga;
}

// The module is not read: the family passed in alone decides.
TickTiming DetectTiming(const ModuleData&, TrackerFamily family) {
    return family == TrackerFamily::Early ? TickTiming::VBlank : TickTiming::Timer;
}

// The cast needs both enums to number their members alike (Early is 1 in each). Auto is -1, which
// no family has, so it must be caught before the cast.
TrackerFamily Resolve(TrackerChoice choice, TrackerFamily detected) {
    return choice == TrackerChoice::Auto ? detected : static_cast<TrackerFamily>(choice);
}

TickTiming Resolve(TimingChoice choice, TickTiming detected) {
    return choice == TimingChoice::Auto ? detected : static_cast<TickTiming>(choice);
}

const char* NameOf(TrackerFamily family) {
    switch (family) {
        case TrackerFamily::Early:
            return "early";
        case TrackerFamily::Pc:
            return "pc";
        default:
            return "amiga";
    }
}

const char* NameOf(TickTiming timing) {
    return timing == TickTiming::VBlank ? "vblank" : "timer";
}

// The match is exact, case included, and an unknown name leaves `choice` as it was. The spellings
// must stay those NameOf returns, so that a printed name can be read back.
bool TrackerChoiceOfName(const char* name, TrackerChoice& choice) {
    static constexpr struct {
        const char* name;
        TrackerChoice choice;
    } kNames[] = {{"auto", TrackerChoice::Auto},
                  {"amiga", TrackerChoice::Amiga},
                  {"early", TrackerChoice::Early},
                  {"pc", TrackerChoice::Pc}};
    for (const auto& n : kNames) {
        if (std::strcmp(name, n.name) == 0) {
            choice = n.choice;
            return true;
        }
    }
    return false;
}

// Follows the same rules as TrackerChoiceOfName; `name` must not be null, as strcmp reads it.
bool TimingChoiceOfName(const char* name, TimingChoice& choice) {
    static constexpr struct {
        const char* name;
        TimingChoice choice;
    } kNames[] = {{"auto", TimingChoice::Auto}, {"timer", TimingChoice::Timer}, {"vblank", TimingChoice::VBlank}};
    for (const auto& n : kNames) {
        if (std::strcmp(name, n.name) == 0) {
            choice = n.choice;
            return true;
        }
    }
    return false;
}

const char* DescriptionOf(TrackerFamily family) {
    switch (family) {
        case TrackerFamily::Early:
            return "earliest Amiga tracker (15 samples, no tempo command)";
        case TrackerFamily::Pc:
            return "PC tracker (no period limits, more octaves)";
        default:
            return "Amiga tracker (31 samples, 4 channels)";
    }
}

const char* DescriptionOf(TickTiming timing) {
    return timing == TickTiming::VBlank ? "screen refresh (50 Hz ticks)" : "timer (tempo)";
}

}  // namespace rdl
