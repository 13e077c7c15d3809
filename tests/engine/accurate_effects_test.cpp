// Accurate playback, effect by effect: what the reference tracker does on each tick, one table
// of cases per family of effects.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "tests/engine/accurate_test_util.h"

namespace rdl {
namespace {

using test::AccurateTick;
using test::ModuleBuilder;
using test::PalFrequency;

using Cell = std::tuple<int, int, int, int, int>;  // row, sample, period, effect, parameter (channel 0)

// Builds a module on top of the shared test samples, one pattern cell per tuple. Rows not listed
// stay as the builder leaves them, so a case names just the rows that matter. At speed 6, row r
// begins at tick 6 * r, which is how the tick indexes in the tables below are found.
ModuleBuilder WithCells(const std::vector<Cell>& cells) {
    ModuleBuilder b = test::AccurateSamples();
    for (auto [row, sample, period, effect, parameter] : cells) b.Cell(0, row, 0, sample, period, effect, parameter);
    return b;
}

// Per tick from tick 0 of row 0 (speed 6): the period heard (0: none, the channel holds its level)
// and the volume heard; -1 = not checked.
struct HeardCase {
    const char* name;
    std::vector<Cell> cells;
    // Indexed by tick. It may be shorter than volumes or empty; ticks past its end are not
    // checked.
    std::vector<int> heard;
    std::vector<int> volumes;
};

// Plays each case on a module of its own and compares it tick by tick. The case name goes into
// every failure message, since the line number is the same for all cases.
void CheckHeard(const std::vector<HeardCase>& cases) {
    for (const HeardCase& c : cases) {
        // The longer list decides how far to play, so a case may check periods alone, volumes
        // alone or both.
        const int ticks = static_cast<int>(std::max(c.heard.size(), c.volumes.size()));
        const std::vector<AccurateTick> got = test::AccurateTrace(WithCells(c.cells), ticks);
        // A short trace would make the indexing below read past its end. ASSERT returns from this
        // function, so the remaining cases of that table are skipped, while a failed EXPECT lets
        // them go on.
        ASSERT_GE(got.size(), static_cast<size_t>(ticks)) << c.name;
        for (size_t t = 0; t < c.heard.size(); ++t) {
            if (c.heard[t] >= 0) {
                // The comparison is exact, with no tolerance, so the engine has to arrive at the
                // very value PalFrequency gives. Period 0 stands for silence and is compared with
                // frequency 0 directly.
                EXPECT_EQ(got[t].frequency, c.heard[t] == 0 ? 0 : PalFrequency(c.heard[t])) << c.name << " tick " << t;
            }
        }
        for (size_t t = 0; t < c.volumes.size(); ++t) {
            if (c.volumes[t] >= 0) {
                EXPECT_EQ(got[t].volume, c.volumes[t]) << c.name << " tick " << t;
            }
        }
    }
}

// A note's period is first looked up in the finetune 0 row, then replaced by the entry at the same
// place in the channel's finetune row: 428 becomes 425 at +1, 422 at +2 and 453 at -8. In the last
// case, row 1 starts at tick 6, where the sample number brings 422 back to 428.
TEST(AccurateEffects, NotesAndFinetunes) {
    CheckHeard({
        {"period 428 at finetune 0", {{0, 1, 428, 0, 0}}, {428, 428}, {40}},
        {"the sample's finetune +1 picks its row", {{0, 3, 428, 0, 0}}, {425, 425}, {30}},
        {"finetune -8", {{0, 4, 428, 0, 0}}, {453}, {64}},
        {"E5x tunes this row's note", {{0, 1, 428, 0xE, 0x52}}, {422, 422}, {}},
        {"a period between entries takes the first not above it", {{0, 1, 430, 0, 0}}, {428}, {}},
        {"the sample number sets the finetune back",
         {{0, 1, 428, 0xE, 0x52}, {1, 1, 428, 0, 0}},
         {422, -1, -1, -1, -1, -1, 428},
         {}},
    });
}

// The parameter's high digit is added on tick 1 and the low digit on tick 2, in semitones: 0x37 on
// 428 gives 360, then 285. The expected values fit table rows of 36 notes followed by a 0. Period
// 120 is entry 34, so 5 steps reach entry 39: past the 0 at 36, C-1 of the next row at 37 and on
// to 757.
TEST(AccurateEffects, Arpeggio) {
    CheckHeard({
        {"tick mod 3, started again on each row",
         {{0, 1, 428, 0, 0x37}, {1, 0, 0, 0, 0x37}, {2, 0, 0, 0, 0}},
         {428, 360, 285, 428, 360, 285, 428, 360, 285, 428, 360, 285, 428, 428},
         {}},
        {"looked up in the channel's finetune row", {{0, 3, 428, 0, 0x37}}, {425, 357, 284, 425}, {}},
        {"one step past B-3 reads period 0", {{0, 1, 113, 0, 0x10}}, {113, 0, 113, 113, 0}, {}},
        {"B-3 + 2 plays C-1 of the next finetune row", {{0, 1, 113, 0, 0x02}}, {113, 113, 850}, {}},
        {"further on it reads on into the next row", {{0, 1, 120, 0, 0x05}}, {120, 120, 757}, {}},
    });
}

// Slides act on ticks 1 to 5 of a row, the fine slides E1x and E2x on tick 0. So 1xx with 2 ends a
// row at 428 - 5 * 2 = 418, while E13 is already heard as 425 on the first tick. A step that would
// overshoot is cut to the limit or target: 396 - 16 would be 380, and 381 is heard.
TEST(AccurateEffects, SlidesAndPortamento) {
    // In the glissando case the slide underneath runs 423, 418, 413, 408, 403, and the nearest
    // semitone is heard: 428 for the first two, 404 for the rest. This differs from a note's
    // lookup, which takes the first entry not above the period.
    CheckHeard({
        {"1xx on the ticks", {{0, 1, 428, 1, 2}}, {428, 426, 424, 422, 420, 418}, {}},
        {"1xx stops at 113", {{0, 1, 120, 1, 5}}, {120, 115, 113, 113}, {}},
        {"2xx stops at 856", {{0, 1, 856, 2, 5}}, {856, 856, 856}, {}},
        {"100 has no memory", {{0, 1, 428, 1, 2}, {1, 0, 0, 1, 0}}, {-1, -1, -1, -1, -1, 418, 418, 418, 418}, {}},
        {"E1x once a row",
         {{0, 1, 428, 0xE, 0x13}, {1, 0, 0, 0xE, 0x13}},
         {425, 425, 425, 425, 425, 425, 422, 422},
         {}},
        {"E2x stops at 856", {{0, 1, 856, 0xE, 0x2F}}, {856, 856}, {}},
        {"3xx slides to the note and stops on it; 300 then does nothing",
         {{0, 1, 428, 0, 0}, {1, 0, 381, 3, 0x10}, {2, 0, 0, 3, 0}},
         {428, -1, -1, -1, -1, -1, 428, 412, 396, 381, 381, 381, 381, 381},
         {}},
        {"5xy goes on with 3's speed",
         {{0, 1, 428, 0, 0}, {1, 0, 381, 3, 0x10}, {2, 0, 404, 5, 0x02}},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 381, 397, 404, 404},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 40, 38, 36}},
        {"glissando rounds the heard period to a semitone",
         {{0, 1, 428, 0xE, 0x31}, {1, 0, 381, 3, 5}},
         {-1, -1, -1, -1, -1, -1, 428, 428, 428, 404, 404, 404},
         {}},
    });
}

// Tick 0 plays the plain period or volume; the wave is applied on ticks 1 to 5 and its position
// moves on after each use. With 0x48 the position grows by 4 a tick, so the offsets are 0, 6, 11,
// 14, 15. After five ticks it stands at 20, where a following 400 goes on with 442. A wave has 64
// steps: at speed 8 the square turns negative on the fifth tick, from 443 to 413.
TEST(AccurateEffects, VibratoAndTremolo) {
    // Tremolo swings twice as far as vibrato at the same depth: 0x48 adds 12 on tick 2, where
    // vibrato adds 6. In the last case, five ticks of vibrato at speed 8 leave its position at 40,
    // in the second half of the wave. The tremolo ramp therefore runs from its top downwards, 40 +
    // 15 and then 40 + 11, instead of starting at 0.
    CheckHeard({
        {"4xy at full depth", {{0, 1, 428, 4, 0x48}}, {428, 428, 434, 439, 442, 443}, {}},
        {"400 keeps speed, depth and position",
         {{0, 1, 428, 4, 0x48}, {1, 0, 0, 4, 0}},
         {-1, -1, -1, -1, -1, -1, 428, 442, 439},
         {}},
        {"E42 square",
         {{0, 1, 428, 0xE, 0x42}, {1, 0, 0, 4, 0x88}},
         {-1, -1, -1, -1, -1, -1, 428, 443, 443, 443, 443, 413},
         {}},
        {"E41 ramp down",
         {{0, 1, 428, 0xE, 0x41}, {1, 0, 0, 4, 0x88}},
         {-1, -1, -1, -1, -1, -1, 428, 428, 432, 436, 440, 413},
         {}},
        {"a note restarts the wave",
         {{0, 1, 428, 4, 0x48}, {1, 1, 428, 4, 0}},
         {-1, -1, -1, -1, -1, -1, 428, 428, 434},
         {}},
        {"E44: a note does not restart it",
         {{0, 1, 428, 0xE, 0x44}, {1, 1, 428, 4, 0x48}, {2, 1, 428, 4, 0}},
         {-1, -1, -1, -1, -1, -1, 428, 428, 434, 439, 442, 443, 428, 442},
         {}},
        {"6xy goes on with 4's memory",
         {{0, 1, 428, 4, 0x48}, {1, 0, 0, 6, 0x01}},
         {-1, -1, -1, -1, -1, -1, 428, 442},
         {-1, -1, -1, -1, -1, -1, 40, 39, 38}},
        {"7xy tremolo, limited to 64", {{0, 1, 428, 7, 0x48}}, {}, {40, 40, 52, 62, 64, 64}},
        {"the tremolo leaves the volume it swings around",
         {{0, 1, 428, 7, 0x48}, {1, 0, 0, 0, 0}},
         {},
         {-1, -1, -1, -1, -1, -1, 40, 40}},
        {"E72 square tremolo",
         {{0, 1, 428, 0xE, 0x72}, {1, 0, 0, 7, 0x84}},
         {},
         {-1, -1, -1, -1, -1, -1, 40, 55, 55, 55, 55, 25}},
        {"the tremolo's ramp turns with the vibrato position",
         {{0, 1, 428, 4, 0x81}, {1, 0, 0, 0xE, 0x71}, {2, 0, 0, 7, 0x84}},
         {},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 40, 55, 51}},
    });
}

// A sample number without a note on a playing channel: its volume at once, its finetune for
// later notes, the period heard unchanged; with 3xx the new finetune sets the target at once.
TEST(AccurateEffects, LoneSampleNumbers) {
    // Sample 3 has finetune +1 and volume 30, which explains 425 for a later 428 and 379 as the
    // target for 381. The speed 0xFF covers the whole distance in one tick, so the target itself
    // is heard on tick 7. In the last case the offset 0x20 * 256 = 8192 lies past the end of
    // sample 2, so the channel is silent before row 1, yet the slide still starts from 428.
    CheckHeard({
        {"the volume at once, the finetune for the next note",
         {{0, 1, 428, 0, 0}, {1, 3, 0, 0, 0}, {2, 0, 428, 0, 0}},
         {-1, -1, -1, -1, -1, -1, 428, 428, -1, -1, -1, -1, 425},
         {40, -1, -1, -1, -1, -1, 30, 30}},
        {"with a note and 3xx the new finetune sets the target",
         {{0, 1, 428, 0, 0}, {1, 3, 381, 3, 0xFF}},
         {-1, -1, -1, -1, -1, -1, 428, 379},
         {}},
        {"after a one-shot ended, note, looped sample and 3xx slide the new sample",
         {{0, 2, 428, 9, 0x20}, {1, 1, 381, 3, 0x10}},
         {-1, -1, -1, -1, -1, -1, 428, 412},
         {}},
    });
}

// EDx with x at or past the speed: the next row's tick 0 takes the period, if that row has no note.
TEST(AccurateEffects, NoteDelayPastTheSpeed) {
    // Row 1 covers ticks 6 to 11, so a delay of 9 or 6 is never reached within it and the period
    // waits for tick 12. In the second case row 2 brings its own note, so 381 is never heard: 428
    // stays until 320 arrives on tick 12 + 2.
    CheckHeard({
        {"the next row's tick 0 takes the period",
         {{0, 2, 428, 0, 0}, {1, 0, 381, 0xE, 0xD9}},
         {-1, -1, -1, -1, -1, -1, 428, 428, 428, 428, 428, 428, 381, 381},
         {}},
        {"a delayed note there drops it",
         {{0, 2, 428, 0, 0}, {1, 0, 381, 0xE, 0xD9}, {2, 0, 320, 0xE, 0xD2}},
         {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 428, 428, 320},
         {}},
        {"at the speed itself too",
         {{0, 2, 428, 0, 0}, {1, 0, 381, 0xE, 0xD6}},
         {-1, -1, -1, -1, -1, -1, 428, -1, -1, -1, -1, 428, 381},
         {}},
    });
}

// Axy works on ticks 1 to 5, so 0x04 takes 40 down to 20 over a row, while Cxx, EAx and EBx are
// already heard on tick 0. Values above 64 are cut: 0x41 is 65 and gives 64. After a cut by ECx,
// the volume is back at 40 on tick 6 because that note carries a sample number.
TEST(AccurateEffects, Volumes) {
    CheckHeard({
        {"Axy down", {{0, 1, 428, 0xA, 0x04}}, {}, {40, 36, 32, 28, 24, 20}},
        {"Axy up, limited to 64",
         {{0, 1, 428, 0xC, 0x3F}, {1, 0, 0, 0xA, 0x20}},
         {},
         {63, -1, -1, -1, -1, -1, 63, 64, 64}},
        {"A00 has no memory", {{0, 1, 428, 0xA, 0x04}, {1, 0, 0, 0xA, 0}}, {}, {-1, -1, -1, -1, -1, 20, 20, 20, 20}},
        {"Cxx, at most 64", {{0, 1, 428, 0xC, 0x20}, {1, 0, 0, 0xC, 0x41}}, {}, {32, 32, 32, 32, 32, 32, 64}},
        {"EAx and EBx once a row",
         {{0, 1, 428, 0xE, 0xA3}, {1, 0, 0, 0xE, 0xB5}},
         {},
         {43, 43, 43, 43, 43, 43, 38, 38}},
        {"a note without a sample number keeps the volume",
         {{0, 1, 428, 0xC, 0x2A}, {1, 0, 381, 0, 0}},
         {-1, -1, -1, -1, -1, -1, 381},
         {-1, -1, -1, -1, -1, -1, 42, 42}},
        {"a sample number alone sets its volume",
         {{0, 1, 428, 0xC, 0x10}, {1, 1, 0, 0, 0}},
         {-1, -1, -1, -1, -1, -1, 428},
         {16, -1, -1, -1, -1, -1, 40}},
        {"ECx cuts on its own row only",
         {{0, 1, 428, 0xE, 0xC2}, {1, 1, 428, 0, 0}},
         {},
         {40, 40, 0, 0, 0, 0, 40, 40, 40, 40, 40, 40}},
        {"EC0 at once", {{0, 1, 428, 0xE, 0xC0}}, {}, {0, 0}},
        {"ECx past the speed does nothing", {{0, 1, 428, 0xE, 0xC9}}, {}, {40, 40, 40, 40, 40, 40}},
    });
}

// Per tick: the channel's sample, play state and position (-1 = not checked; position -2 = not 0).
struct SoundCase {
    const char* name;
    std::vector<Cell> cells;
    // Position -2 is for a sound that must have moved on from its start, which shows that no
    // restart took place on that tick.
    std::vector<std::tuple<int, int, int, int>> checks;  // tick, sample number, play state, position
};

// Covers where a sound starts and when a new sample takes over. A lone sample number on a looping
// channel is queued: tick 11 still plays the old sample, and by tick 20 the loop point has passed
// and the new one is in place. On a silent channel there is no loop point to wait for, so a looped
// sample starts on the same tick.
TEST(AccurateEffects, SampleStarts) {
    // The stored start differs from the offset played. With 9xx of 4, the note starts at 1024 but
    // 2048 is stored, and a bare note on row 1 starts there; a note with a sample number sets it
    // back to 0. Without a note, 9xx of 3 stores 768; on row 3, 900 adds the remembered 768 again
    // and the note starts at 1536.
    const std::vector<SoundCase> cases = {
        {"9xx starts at xx * 256", {{0, 1, 428, 9, 2}}, {{0, 1, PlaySample, 512}}},
        {"900 uses the last offset", {{0, 1, 428, 9, 2}, {1, 1, 428, 9, 0}}, {{6, 1, PlaySample, 512}}},
        {"an offset past the end goes to the loop",
         {{0, 1, 428, 9, 0x10}},
         {{0, 1, PlaySample, 2000}, {1, 1, PlayLoop, -1}}},
        {"an offset past the end of a sample without a loop plays nothing",
         {{0, 2, 428, 9, 0x20}},
         {{1, 2, PlaySilent, -1}}},
        {"E9x retriggers on its row's ticks",
         {{0, 1, 428, 0xE, 0x93}, {1, 0, 0, 0, 0}},
         {{0, 1, PlaySample, 0},
          {1, 1, PlaySample, -2},
          {3, 1, PlaySample, 0},
          {4, 1, PlaySample, -2},
          {6, 1, PlaySample, -2},
          {9, 1, PlaySample, -2}}},
        {"E9x without a note also on tick 0",
         {{0, 1, 428, 0, 0}, {1, 0, 0, 0xE, 0x92}},
         {{6, 1, PlaySample, 0}, {7, 1, PlaySample, -2}, {8, 1, PlaySample, 0}}},
        {"EDx: the old sound goes on until tick x",
         {{0, 2, 428, 0, 0}, {1, 1, 381, 0xE, 0xD3}},
         {{6, 2, PlaySample, -2}, {8, 2, PlaySample, -2}, {9, 1, PlaySample, 0}, {10, 1, PlaySample, -2}}},
        {"EDx past the speed: the note does not play",
         {{0, 2, 428, 0, 0}, {1, 0, 381, 0xE, 0xD9}},
         {{6, 2, PlaySample, -2}, {11, 2, PlaySample, -2}, {12, 2, PlaySample, -2}}},
        {"3xx with a note does not restart", {{0, 1, 428, 0, 0}, {1, 0, 381, 3, 0x10}}, {{6, 1, PlaySample, -2}}},
        {"5xy with a note does not restart", {{0, 1, 428, 0, 0}, {1, 1, 381, 5, 0x01}}, {{6, 1, PlaySample, -2}}},
        {"a sample number alone takes over at the loop point",
         {{0, 1, 428, 0, 0}, {1, 3, 0, 0, 0}},
         {{6, 1, PlaySample, -2}, {11, 1, PlaySample, -2}, {20, 3, PlayLoop, -1}}},
        {"on an idle channel a lone looped sample starts at once",
         {{0, 2, 428, 9, 0x20}, {1, 1, 0, 0, 0}},
         {{5, 2, PlaySilent, -1}, {6, 1, PlaySample, 0}, {7, 1, PlaySample, -2}}},
        {"on an idle channel a lone one-shot sample gives nothing",
         {{0, 2, 428, 9, 0x20}, {1, 2, 0, 0, 0}, {2, 2, 0, 0, 0}},
         {{7, 2, PlaySilent, -1}, {13, 2, PlaySilent, -1}}},
        {"queued behind a loop, a one-shot sample plays once from its start",
         {{0, 1, 428, 0, 0}, {1, 2, 0, 0, 0}},
         {{11, 1, PlaySample, -2}, {20, 2, PlaySample, -1}, {40, 2, PlaySilent, -1}}},
        {"a queued empty sample silences the channel at the loop point",
         {{0, 1, 428, 0, 0}, {1, 5, 0, 0, 0}},
         {{11, 1, PlaySample, -2}, {20, 5, PlaySilent, -1}}},
        {"with a note and 3xx the new sample waits for the loop point",
         {{0, 1, 428, 0, 0}, {1, 3, 381, 3, 0xFF}},
         {{7, 1, PlaySample, -2}, {20, 3, PlayLoop, -1}}},
        {"9xx: the note starts past the offset and leaves twice it for a bare note",
         {{0, 2, 428, 9, 0x04}, {1, 0, 428, 0, 0}, {2, 2, 428, 0, 0}},
         {{0, 2, PlaySample, 1024}, {6, 2, PlaySample, 2048}, {12, 2, PlaySample, 0}}},
        {"9xx without a note adds to the stored start",
         {{0, 2, 428, 0, 0}, {1, 0, 0, 9, 0x03}, {2, 0, 428, 0, 0}, {3, 0, 428, 9, 0}},
         {{6, 2, PlaySample, -2}, {12, 2, PlaySample, 768}, {18, 2, PlaySample, 1536}}},
        {"a retrigger starts from the stored start",
         {{0, 2, 428, 9, 0x02}, {1, 0, 0, 0xE, 0x93}},
         {{6, 2, PlaySample, -2}, {9, 2, PlaySample, 1024}}},
    };
    for (const SoundCase& c : cases) {
        int ticks = 0;
        // Plays just far enough to include the latest tick checked, whatever the order of the
        // checks.
        for (auto [tick, s, state, position] : c.checks) ticks = std::max(ticks, tick + 1);
        const std::vector<AccurateTick> got = test::AccurateTrace(WithCells(c.cells), ticks);
        ASSERT_GE(got.size(), static_cast<size_t>(ticks)) << c.name;
        for (auto [tick, s, state, position] : c.checks) {
            const AccurateTick& g = got[static_cast<size_t>(tick)];
            if (s >= 0) {
                EXPECT_EQ(g.sampleNumber, s) << c.name << " tick " << tick;
            }
            if (state >= 0) {
                EXPECT_EQ(g.playState, state) << c.name << " tick " << tick;
            }
            // Exact positions are compared only where they are known beforehand; both -1 and -2
            // skip this test.
            if (position >= 0) {
                EXPECT_EQ(g.position, position) << c.name << " tick " << tick;
            }
            if (position == -2) {
                EXPECT_NE(g.position, 0) << c.name << " tick " << tick;
            }
        }
    }
}

// EFx inverts the loop's bytes one by one in the engine's copy of the sample.
TEST(AccurateEffects, InvertLoop) {
    // EFF is the fastest setting, which inverts one byte on every tick, so four ticks give a
    // result that can be counted byte by byte.
    ModuleBuilder b = WithCells({{0, 1, 428, 0xE, 0xFF}});
    Engine e;
    test::OpenAt(e);
    e.SetAccurate(true);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    // A copy, not a pointer, because playing changes the engine's sample data in place.
    const std::vector<int8_t> before(e.Module().samples[1].data, e.Module().samples[1].data + 8);
    e.Play();
    for (int t = 0; t < 4; ++t) ASSERT_TRUE(e.AdvanceTickOnly());
    const int8_t* data = e.Module().samples[1].data;
    // The position moves on before a byte is inverted, so the first one changed is byte 1 and byte
    // 0 keeps its value.
    EXPECT_EQ(data[0], before[0]);
    // The cast is needed because ~ works on int; it brings the result back to the sample's type.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(data[i], static_cast<int8_t>(~before[i])) << "byte " << i;
    // The byte after the last inverted one shows that no more than one byte was changed per tick.
    EXPECT_EQ(data[5], before[5]);
    // Each start of the song plays the loop as loaded.
    e.Stop();
    e.Play();
    // The pointer fetched before Stop is read again here, so this relies on Play restoring the
    // bytes in the same buffer rather than in a new one.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], before[i]) << "byte " << i;
}

}  // namespace
}  // namespace rdl
