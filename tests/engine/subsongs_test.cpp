// Songs inside a module: where each starts and how long it lasts in both modes, that choosing
// one plays it, and that repeats and the duration scan agree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

constexpr int32_t kRate = 44100;

// Every pattern starts a note on channel 0, so no song is silent.
ModuleBuilder Patterns(const std::vector<int>& order) {
    ModuleBuilder b;
    b.Title("subsongs").Channels(4);
    b.Sample(1, test::LoopedSample(ModuleBuilder::Square(64, 8, 60), 0, 64));
    b.Order(order);
    for (int pattern : order) b.Cell(pattern, 0, 0, 1, 428);
    return b;
}

// Mixed frames of one tick at the song's start (speed 6, 125 BPM). A song of n ticks lasts n - 1
// of them: the first runs at once, and the song ends as its last one runs.
int64_t TickFrames() {
    Engine e;
    test::OpenAt(e, kRate);
    EXPECT_TRUE(test::LoadBuilt(e, Patterns({0})));
    return e.ScanSongFrames(int64_t{1} << 40) / (64 * 6 - 1);
}

int64_t RowsLast(int rows, int64_t tick) {
    return (rows * 6 - 1) * tick;
}

struct Expected {
    int start;
    int rows;
};

struct SubsongCase {
    std::string name;
    ModuleBuilder module;
    std::vector<Expected> accurate;
    std::vector<Expected> classic;
};

std::vector<SubsongCase> Cases() {
    std::vector<SubsongCase> cases;
    {
        // Each pattern loops on itself with a B jump: two songs for the tracker; the classic rule
        // takes each jump back once and plays on through both.
        ModuleBuilder b = Patterns({0, 1});
        b.Cell(0, 63, 1, 0, 0, 0xB, 0).Cell(1, 63, 1, 0, 0, 0xB, 1);
        cases.push_back({"two by B", b, {{0, 64}, {1, 64}}, {{0, 256}}});
    }
    {
        // A 16-row loop; a song of one pattern; a song that breaks into the middle of the next
        // pattern and jumps back to its own start.
        ModuleBuilder b = Patterns({0, 1, 2, 3});
        b.Cell(0, 15, 1, 0, 0, 0xB, 0);
        b.Cell(1, 63, 1, 0, 0, 0xB, 1);
        b.Cell(2, 31, 1, 0, 0, 0xD, 0x10);
        b.Cell(3, 63, 1, 0, 0, 0xB, 2);
        cases.push_back({"three by B and D", b, {{0, 16}, {1, 64}, {2, 32 + 54}}, {{0, 16 * 2 + 64 * 2 + 86 * 2}}});
    }
    {
        // The second song jumps into the first one's orders: it ends where the first one played.
        ModuleBuilder b = Patterns({0, 1, 2});
        b.Cell(0, 63, 1, 0, 0, 0xB, 0);
        b.Cell(2, 63, 1, 0, 0, 0xB, 0);
        // Classic: 0 0 1 2 0 1 2 (the jumps back are each taken once).
        cases.push_back({"into another's orders", b, {{0, 64}, {1, 128}}, {{0, 64 * 7}}});
    }
    {
        // A forward jump skips position 1: the song that starts there plays on into 2, which
        // the first song played.
        ModuleBuilder b = Patterns({0, 1, 2});
        b.Cell(0, 63, 1, 0, 0, 0xB, 2);
        cases.push_back({"skipped by a forward jump", b, {{0, 128}, {1, 64}}, {{0, 128}, {1, 128}}});
    }
    cases.push_back({"all orders reached", Patterns({0, 1, 2}), {{0, 192}}, {{0, 192}}});
    return cases;
}

TEST(Subsongs, StartsAndLengthsInBothModes) {
    const int64_t tick = TickFrames();
    ASSERT_GT(tick, 0);
    for (const SubsongCase& c : Cases()) {
        for (const bool accurate : {true, false}) {
            SCOPED_TRACE(c.name + (accurate ? " (accurate)" : " (classic)"));
            Engine e;
            test::OpenAt(e, kRate);
            e.SetAccurate(accurate);
            ASSERT_TRUE(test::LoadBuilt(e, c.module));
            const std::vector<Song::SubsongInfo> songs = e.ScanSubsongs(int64_t{1} << 40);
            const std::vector<Expected>& expected = accurate ? c.accurate : c.classic;
            ASSERT_EQ(songs.size(), expected.size());
            for (size_t k = 0; k < songs.size(); ++k) {
                EXPECT_EQ(songs[k].startPosition, expected[k].start) << "song " << k;
                EXPECT_EQ(songs[k].frames, RowsLast(expected[k].rows, tick)) << "song " << k;
            }
            // The first song is the one the plain duration scan measures.
            EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), songs[0].frames);
            EXPECT_EQ(e.Status(), Ready);

            // Each song chosen starts at its position and lasts what the scan said.
            for (size_t k = 0; k < songs.size(); ++k) {
                ASSERT_TRUE(e.SelectSubsong(static_cast<int32_t>(k)));
                EXPECT_EQ(e.CurrentSubsong(), static_cast<int32_t>(k));
                EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), songs[k].frames) << "song " << k;
                e.Play();
                EXPECT_EQ(e.GetPosition(), songs[k].startPosition);
                int64_t frames = e.TickLength();
                while (e.AdvanceTickOnly()) frames += e.TickLength();
                EXPECT_EQ(frames, songs[k].frames) << "song " << k << " played";
                e.Stop();
            }
            EXPECT_FALSE(e.SelectSubsong(static_cast<int32_t>(songs.size())));
            EXPECT_FALSE(e.SelectSubsong(-1));
        }
    }
}

TEST(Subsongs, ALoadStartsAtTheFirstSongAndNoModuleHasNone) {
    Engine e;
    test::OpenAt(e, kRate);
    EXPECT_TRUE(e.ScanSubsongs(1000).empty());
    ModuleBuilder b = Patterns({0, 1});
    b.Cell(0, 63, 1, 0, 0, 0xB, 0);
    e.SetAccurate(true);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    ASSERT_TRUE(e.SelectSubsong(1));
    ASSERT_TRUE(test::LoadBuilt(e, b));
    EXPECT_EQ(e.CurrentSubsong(), 0);
    e.Play();
    EXPECT_EQ(e.GetPosition(), 0);
}

TEST(Subsongs, RepeatsCountInTheDurationAndEndOnlyWhenUsedUp) {
    const int64_t tick = TickFrames();
    ModuleBuilder b = Patterns({0, 1});
    b.Cell(0, 15, 1, 0, 0, 0xB, 0);  // song 1: 16 rows looping to its start
    b.Cell(1, 63, 1, 0, 0, 0xB, 1);
    for (const bool accurate : {true, false}) {
        SCOPED_TRACE(accurate ? "accurate" : "classic");
        Engine e;
        test::OpenAt(e, kRate);
        e.SetAccurate(accurate);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const int64_t once = e.ScanSongFrames(int64_t{1} << 40);
        // Each pass but the last also plays its last tick out.
        for (const int32_t repeats : {1, 3}) {
            e.SetSongRepeats(repeats);
            EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), once * (repeats + 1) + tick * repeats);
        }
        // Forever: the scan runs to its limit.
        e.SetSongRepeats(-1);
        EXPECT_EQ(e.ScanSongFrames(100 * once), 100 * once);
        if (!accurate) continue;  // the classic song plays through both patterns: one song
        // The second song repeats from its own start, not from the module's.
        e.SetSongRepeats(2);
        ASSERT_TRUE(e.SelectSubsong(1));
        const int64_t second = RowsLast(64, tick);
        EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), second * 3 + tick * 2);
        // The subsong list is measured without repeats.
        EXPECT_EQ(e.ScanSubsongs(int64_t{1} << 40)[1].frames, second);
    }
}

}  // namespace
}  // namespace rdl
