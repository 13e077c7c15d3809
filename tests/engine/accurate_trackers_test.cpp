// Accurate playback under the other trackers' rules: which family a file's signs point to, the
// timing guessed, and what each family's rule set changes against the Amiga tracker's.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/engine/accurate_test_util.h"

namespace rdl {
namespace {

using test::AccurateTick;
using test::ModuleBuilder;

// Each case changes one thing in a module that otherwise stays the same, loads it with no choice
// made and compares what was detected. The explicit choices come last, because PlayedTracker is
// first checked to follow the detection.
TEST(AccurateTrackers, TheFileTellsTheFamilyAndItsTiming) {
    struct Case {
        const char* name;
        // Applied to the sample set before loading, so detection sees the finished module.
        std::function<void(ModuleBuilder&)> make;
        TrackerFamily family;
        TickTiming timing;
    };
    // The first case holds both end periods, 113 and 856, so the limits themselves still count as
    // inside. In the next two a single note outside them, 100 or 1016, is enough to change the
    // family.
    const std::vector<Case> cases = {
        {"M.K. within the three octaves", [](ModuleBuilder& b) { b.Cell(0, 0, 0, 1, 113).Cell(0, 1, 0, 1, 856); },
         TrackerFamily::Amiga, TickTiming::Timer},
        {"M.K. with a note above B-3", [](ModuleBuilder& b) { b.Cell(0, 5, 2, 1, 100); }, TrackerFamily::Pc,
         TickTiming::Timer},
        {"M.K. with a note below C-1", [](ModuleBuilder& b) { b.Cell(0, 5, 3, 1, 1016); }, TrackerFamily::Pc,
         TickTiming::Timer},
        {"6 channels", [](ModuleBuilder& b) { b.Channels(6); }, TrackerFamily::Pc, TickTiming::Timer},
        {"8 channels", [](ModuleBuilder& b) { b.Channels(8); }, TrackerFamily::Pc, TickTiming::Timer},
        {"15 samples, no tag", [](ModuleBuilder& b) { b.Tag(""); }, TrackerFamily::Early, TickTiming::VBlank},
    };
    for (const Case& c : cases) {
        ModuleBuilder b = test::AccurateSamples();
        c.make(b);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b)) << c.name;
        EXPECT_EQ(e.DetectedTracker(), c.family) << c.name;
        EXPECT_EQ(e.DetectedTiming(), c.timing) << c.name;
        EXPECT_EQ(e.PlayedTracker(), c.family) << c.name;
        // Set after loading, so the choice has to override a detection already made. For the first
        // case it equals the detected values; the other cases show that it wins.
        e.SetTrackerChoice(TrackerChoice::Amiga);
        e.SetTimingChoice(TimingChoice::Timer);
        EXPECT_EQ(e.PlayedTracker(), TrackerFamily::Amiga) << c.name << ": the choice wins";
        EXPECT_EQ(e.PlayedTiming(), TickTiming::Timer) << c.name << ": the choice wins";
    }
}

using Cell = std::tuple<int, int, int, int, int>;  // row, sample, period, effect, parameter (channel 0)

// The same cells under the Amiga tracker's rules and the PC trackers' (chosen): per tick the
// period heard, the sample number and the place in it (-1 = not checked).
TEST(AccurateTrackers, ThePcTrackersReading) {
    // A period of 0 means silence, unlike -1. At six ticks a row, tick 12 is the first of row 2
    // and tick 20 the third of row 3.
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        int tick;
        int amigaPeriod, pcPeriod;
        int amigaSample, pcSample;
        int amigaPosition, pcPosition;
    };
    // The 1xx case runs 120, 115, 110, 105 over ticks 0 to 3, and the Amiga rules hold it at 113.
    // The lone sample number is read at tick 20 because the 2000-byte loop at period 428 (8287
    // bytes a second) first ends about 12 ticks in, and a change at the loop point must have
    // happened by then. In the 9xx case parameter 4 is 1024 bytes; the Amiga rules start the
    // following note at twice that, 2048.
    const std::vector<Case> cases = {
        {"1xx has no lower limit", {{0, 1, 120, 1, 5}}, 3, 113, 105, -1, -1, -1, -1},
        {"2xx has no upper limit", {{0, 1, 856, 2, 5}}, 3, 856, 871, -1, -1, -1, -1},
        {"a note above B-3 keeps its period", {{0, 1, 100, 0, 0}}, 0, 113, 100, -1, -1, -1, -1},
        {"an arpeggio stops at B-3", {{0, 1, 113, 0, 0x10}}, 1, 0, 113, -1, -1, -1, -1},
        {"a lone sample number does not swap the sound playing",
         {{0, 1, 428, 0, 0}, {1, 3, 0, 0, 0}},
         20,
         -1,
         -1,
         3,
         1,
         -1,
         -1},
        {"the next note takes it", {{0, 1, 428, 0, 0}, {1, 3, 0, 0, 0}, {2, 0, 428, 0, 0}}, 12, -1, -1, 3, 3, 0, 0},
        {"9xx moves only its own note's start", {{0, 2, 428, 9, 4}, {1, 0, 428, 0, 0}}, 6, -1, -1, -1, -1, 2048, 0},
    };
    for (const Case& c : cases) {
        ModuleBuilder b = test::AccurateSamples();
        for (auto [row, sample, period, effect, parameter] : c.cells)
            b.Cell(0, row, 0, sample, period, effect, parameter);
        for (TrackerChoice choice : {TrackerChoice::Amiga, TrackerChoice::Pc}) {
            const bool pc = choice == TrackerChoice::Pc;
            // One tick more than the index, since the trace counts from tick 0.
            const std::vector<AccurateTick> got = test::AccurateTrace(b, c.tick + 1, 0, choice);
            // The trace can come back short if the song ends or its guard runs out, so the size is
            // checked before indexing.
            ASSERT_GT(got.size(), static_cast<size_t>(c.tick)) << c.name;
            const AccurateTick& g = got[static_cast<size_t>(c.tick)];
            const int period = pc ? c.pcPeriod : c.amigaPeriod;
            const int sample = pc ? c.pcSample : c.amigaSample;
            const int position = pc ? c.pcPosition : c.amigaPosition;
            const char* rules = pc ? " (pc)" : " (amiga)";
            if (period >= 0) {
                // The frequency is compared as the clock divided by the period, so silence needs
                // its own branch to avoid dividing by zero.
                EXPECT_EQ(g.frequency, period == 0 ? 0 : test::PalFrequency(period)) << c.name << rules;
            }
            if (sample >= 0) {
                EXPECT_EQ(g.sampleNumber, sample) << c.name << rules;
            }
            if (position >= 0) {
                EXPECT_EQ(g.position, position) << c.name << rules;
            }
        }
    }
}

// The song's length in 50 Hz ticks under each family's F commands and each timing.
TEST(AccurateTrackers, SpeedTempoAndTiming) {
    // SongTicks counts in units of 882 frames whatever the tempo, so a slower tempo shows as more
    // ticks and a speed as more or fewer ticks a row.
    struct Case {
        const char* name;
        bool early;  // a 15-sample module (else M.K.)
        int effect, parameter;
        TrackerChoice tracker;
        TimingChoice timing;
        int64_t ticks;
    };
    // F40 as a tempo: ticks of 1722 frames after the first row tick (882), as the scan counts them.
    const int64_t atTempo64 = (64 * 6 * 1722 - 1722 + 882 - 1722) / 882 + 1;
    // The command is on row 0, so speed 64 gives 64 * 64 ticks and speed 3 gives 64 * 3. The value
    // atTempo64 comes to 747: 658686 frames / 882 is 746, plus 1. A song stopped on its first tick
    // scans as 0 frames, hence 1.
    const std::vector<Case> cases = {
        {"the early tracker: F40 is speed 64", true, 0xF, 0x40, TrackerChoice::Auto, TimingChoice::Auto, 64 * 64},
        {"the early tracker: F00 does not stop", true, 0xF, 0x00, TrackerChoice::Auto, TimingChoice::Auto, 64 * 6},
        {"the Amiga tracker at the screen refresh: no tempo", false, 0xF, 0x40, TrackerChoice::Auto,
         TimingChoice::VBlank, 64 * 6},
        {"the Amiga tracker at the screen refresh: speeds still count", false, 0xF, 0x03, TrackerChoice::Auto,
         TimingChoice::VBlank, 64 * 3},
        {"the Amiga tracker with the timer: F40 is a tempo", false, 0xF, 0x40, TrackerChoice::Auto, TimingChoice::Auto,
         atTempo64},
        {"the Amiga tracker: F00 stops", false, 0xF, 0x00, TrackerChoice::Auto, TimingChoice::Auto, 1},
        {"the PC trackers: F00 does not stop", false, 0xF, 0x00, TrackerChoice::Pc, TimingChoice::Auto, 64 * 6},
        {"a 15-sample module read as the Amiga tracker's with the timer", true, 0xF, 0x40, TrackerChoice::Amiga,
         TimingChoice::Timer, atTempo64},
    };
    for (const Case& c : cases) {
        ModuleBuilder b = test::AccurateSamples();
        if (c.early) b.Tag("");
        // Channel 1 of the first row, with no notes anywhere: only the F command can alter the
        // length.
        b.Cell(0, 0, 1, 0, 0, c.effect, c.parameter);
        EXPECT_EQ(test::SongTicks(b, true, c.tracker, c.timing), c.ticks) << c.name;
    }
}

// The PC trackers' tempo counts at once; the Amiga tracker's from the row's tick 1.
TEST(AccurateTrackers, TempoAtOnceUnderThePcRules) {
    ModuleBuilder b = test::AccurateSamples();
    b.Cell(0, 0, 0, 0, 0, 0xF, 0x40);
    // A fresh engine for each call, so neither scan inherits the other's tempo. EXPECT is used
    // because ASSERT cannot return from a lambda that gives a value.
    const auto frames = [&](TrackerChoice tracker) {
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(true);
        e.SetTrackerChoice(tracker);
        EXPECT_TRUE(test::LoadBuilt(e, b));
        return e.ScanSongFrames(int64_t{1} << 40);
    };
    // Only the first tick differs: 882 frames under the Amiga rules, 44100 * 500 / 128 / 100 =
    // 1722 under the PC ones. All later ticks cancel out, leaving -840.
    EXPECT_EQ(frames(TrackerChoice::Amiga) - frames(TrackerChoice::Pc), 882 - 1722);
}

}  // namespace
}  // namespace rdl
