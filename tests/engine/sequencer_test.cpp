#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using RowStart = std::pair<int, int>;  // position, row

// Plays the song tick by tick (the sequencer alone) and lists the row starts it passes.
std::vector<RowStart> SongPath(Engine& e, int maxTicks = 100000) {
    std::vector<RowStart> path;
    e.Play();
    // The bound ends the test even if a jump loops for ever.
    for (int i = 0; i < maxTicks; ++i) {
        // The state is read before the tick runs, so tick 0 shows the row about to start and a row
        // is listed once whatever its speed. The break on false comes before the rewound position
        // 0 could be listed again.
        if (e.Player().tick == 0) {
            path.emplace_back(e.GetPosition(), e.GetRow());
        }
        if (!e.AdvanceTickOnly()) break;
    }
    return path;
}

Engine& Opened(Engine& e) {
    test::OpenAt(e);
    return e;
}

TEST(Sequencer, TickLength) {
    struct Case {
        int parameter;
        int tempoPercent;
        int32_t frames;
    };
    // The lengths fit 220500 / tempo, where tempo is twice the F parameter and is 250 by default:
    // 220500 / 250 = 882, and F20 gives 220500 / 64 = 3445 with the fraction dropped. Half the
    // tempo percentage doubles the length, 882 to 1764. A parameter of 0 leaves the default in
    // force.
    for (const Case c :
         {Case{0, 100, 882}, Case{0x7D, 100, 882}, Case{0x20, 100, 3445}, Case{0, 50, 1764}, Case{0x96, 100, 735}}) {
        Engine e;
        Opened(e);
        ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().Cell(0, 0, 0, 0, 0, 0xF, c.parameter)));
        e.SetTempoPercent(c.tempoPercent);
        e.Play();
        // The F command takes effect when its row is processed, so one tick must run before the
        // length is read.
        ASSERT_TRUE(e.AdvanceTickOnly());
        EXPECT_EQ(e.TickLength(), c.frames) << std::hex << c.parameter << std::dec << " at " << c.tempoPercent << "%";
    }
}

TEST(Sequencer, SpeedAndTempoAreIndependent) {
    struct Case {
        std::vector<std::pair<int, int>> cells;
        int speed;
        int tempo;
    };  // (channel, F parameter) on row 0
    // Small parameters such as 03 set the speed and larger ones such as 40 or 80 set the tempo,
    // stored doubled: 0x80 gives 256. In the four-channel case 05 replaces 03 and 40 replaces 87,
    // leaving speed 5 and tempo 128. F00 changes neither, so the defaults 6 and 250 remain.
    const std::vector<Case> cases = {
        {{{0, 0x03}}, 3, 250},
        // Every F of the row counts, in channel order; the last of each kind wins.
        {{{0, 0x03}, {1, 0x80}}, 3, 256},
        {{{1, 0x80}, {0, 0x03}}, 3, 256},
        {{{0, 0x03}, {1, 0x87}, {2, 0x05}, {3, 0x40}}, 5, 128},
        {{{0, 0x04}, {1, 0x00}}, 4, 250},
        {{{0, 0x00}}, 6, 250},
    };
    for (const Case& c : cases) {
        ModuleBuilder b;
        for (auto [channel, parameter] : c.cells) b.Cell(0, 0, channel, 0, 0, 0xF, parameter);
        Engine e;
        Opened(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        e.AdvanceTickOnly();
        EXPECT_EQ(e.Player().speed, c.speed);
        EXPECT_EQ(e.Player().tempo, c.tempo);
    }
    // A tempo set earlier survives a later speed change.
    ModuleBuilder b;
    b.Cell(0, 0, 0, 0, 0, 0xF, 0x87).Cell(0, 1, 0, 0, 0, 0xF, 0x03);
    Engine e;
    Opened(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    // Row 0 lasts six ticks at the default speed, so the seventh is the first tick of row 1, where
    // F03 is read.
    for (int i = 0; i < 7; ++i) e.AdvanceTickOnly();
    EXPECT_EQ(e.Player().speed, 3);
    EXPECT_EQ(e.Player().tempo, 0x87 * 2);
}

// Five positions whose patterns each break at row 0; `lastEffect` sits on position 4.
ModuleBuilder FivePositions(int lastEffect, int lastParameter) {
    ModuleBuilder b;
    b.Order({0, 1, 2, 3, 4});
    // The breaks make each of these positions one row long, so a full pass visits five rows.
    for (int p = 0; p < 4; ++p) b.Cell(p, 0, 0, 0, 0, 0xD, 0);
    b.Cell(4, 0, 0, 0, 0, lastEffect, lastParameter);
    return b;
}

TEST(Sequencer, PositionJumpsAndBreaks) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::vector<RowStart> expected;
        int32_t endStatus;
    };
    std::vector<Case> cases;
    // B00 at the last position: back to 0 once, then on to the end.
    cases.push_back({"B00 at the end",
                     FivePositions(0xB, 0),
                     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
                     Ready});
    cases.push_back(
        {"D at the last position ends", FivePositions(0xD, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, Ready});
    {
        ModuleBuilder b;
        // Without the jump, D10 would lead to position 1, row 10. The D stands on a later channel
        // than the B, so the result does not come from the last command winning.
        b.Order({0, 1, 2}).Cell(0, 0, 0, 0, 0, 0xB, 2).Cell(0, 0, 1, 0, 0, 0xD, 0x10).Cell(2, 0, 0, 0, 0, 0xD, 0);
        cases.push_back({"B wins over D", b, {{0, 0}, {2, 0}}, Ready});
    }
    {
        ModuleBuilder b;
        // The break parameter is read as two decimal digits: 0x32 means row 3 * 10 + 2 = 32, not
        // 50. The D00 on row 33 ends the song there.
        b.Order({0, 1}).Cell(0, 0, 0, 0, 0, 0xD, 0x32).Cell(1, 33, 0, 0, 0, 0xD, 0);
        cases.push_back({"D32", b, {{0, 0}, {1, 32}, {1, 33}}, Ready});
    }
    {
        ModuleBuilder b;
        b.Order({0, 1}).Cell(0, 0, 0, 0, 0, 0xD, 0x99).Cell(1, 0, 0, 0, 0, 0xD, 0);
        cases.push_back({"break row past 63 goes to row 0", b, {{0, 0}, {1, 0}}, Ready});
    }
    {
        // A jump to its own position: taken once, then the rewritten cell goes on.
        ModuleBuilder b;
        // The B01 on row 1 plays once and is rewritten to the next position, 2, so the second pass
        // leaves position 1.
        b.Order({0, 1, 2}).Cell(0, 0, 0, 0, 0, 0xD, 0).Cell(1, 1, 0, 0, 0, 0xB, 1).Cell(2, 0, 0, 0, 0, 0xD, 0);
        cases.push_back({"B to the same position", b, {{0, 0}, {1, 0}, {1, 1}, {1, 0}, {1, 1}, {2, 0}}, Ready});
    }
    {
        // A forward jump is not rewritten: B01 from position 0 lands on 1.
        ModuleBuilder b;
        b.Order({0, 1, 2}).Cell(0, 0, 0, 0, 0, 0xB, 2).Cell(2, 0, 0, 0, 0, 0xD, 0);
        cases.push_back({"forward B", b, {{0, 0}, {2, 0}}, Ready});
    }
    for (Case& c : cases) {
        Engine e;
        Opened(e);
        ASSERT_TRUE(test::LoadBuilt(e, c.module)) << c.name;
        const std::vector<RowStart> path = SongPath(e);
        std::vector<RowStart> got;
        // Rows in between (ones without effects) are dropped: keep row starts that follow a jump.
        for (size_t i = 0; i < path.size(); ++i) {
            if (i == 0 || path[i].first != path[i - 1].first || path[i].second != path[i - 1].second + 1 ||
                std::find(c.expected.begin(), c.expected.end(), path[i]) != c.expected.end()) {
                got.push_back(path[i]);
            }
        }
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_EQ(e.Status(), c.endStatus) << c.name;
        // The end of the song also rewinds the engine.
        EXPECT_EQ(e.GetPosition(), 0) << c.name;
    }
}

// The jump taken once is recorded beside the song: the image stays as loaded through the scan
// and the plays, the record lasts until a seek replays the song (Stop and Play keep it), and the
// scan leaves it as it found it.
TEST(Sequencer, JumpGuardLeavesTheImageAsLoaded) {
    Engine e;
    Opened(e);
    ASSERT_TRUE(test::LoadBuilt(e, FivePositions(0xB, 0)));
    const std::vector<uint8_t> loaded(e.Module().image.get(), e.Module().image.get() + e.Module().fileSize);
    const auto image = [&] {
        return std::vector<uint8_t>(e.Module().image.get(), e.Module().image.get() + e.Module().fileSize);
    };
    const int64_t tenRows = 10 * 6 * 882 - 882;  // ten rows of six ticks; the first tick runs at once
    EXPECT_EQ(e.ScanSongFrames(1 << 30), tenRows);
    EXPECT_EQ(e.Status(), Ready);
    EXPECT_EQ(SongPath(e).size(), 10u) << "back to 0 once, then on to the end";
    EXPECT_EQ(image(), loaded);
    // The scan takes the jumps as play would now (five rows; the tick length in force now runs
    // before the first tick).
    EXPECT_EQ(e.ScanSongFrames(1 << 30), 5 * 6 * 882);
    EXPECT_EQ(SongPath(e).size(), 5u) << "played again, the jump already taken is not";
    EXPECT_EQ(image(), loaded);
    e.Play();
    ASSERT_EQ(e.SeekTo(0), 0);
    const std::vector<RowStart> replayed = SongPath(e);
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), RowStart(4, 0)), 2) << "a seek replays the jump";
    EXPECT_EQ(image(), loaded);
}

TEST(Sequencer, CueAndReview) {
    struct Case {
        const char* name;
        int startPosition;
        bool cue;
        std::vector<int> after;
    };
    for (const Case& c :
         {Case{"cue at the last position ends", 2, true, {}}, Case{"cue moves on", 0, true, {1, 2}},
          Case{"review at 0 restarts 0", 0, false, {0, 1, 2}}, Case{"review goes back", 2, false, {1, 2}}}) {
        ModuleBuilder b;
        b.Order({0, 1, 2});
        // At speed 1 every tick is a row, so a test of the row alone is enough to notice a new
        // position.
        for (int p = 0; p < 3; ++p) b.Cell(p, 0, 0, 0, 0, 0xF, 1);  // speed 1
        Engine e;
        Opened(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        // Play runs on to row 10 of the starting position, so the call under test comes in
        // mid-pattern.
        e.Play();
        while (e.GetPosition() != c.startPosition || e.GetRow() != 10) ASSERT_TRUE(e.AdvanceTickOnly());
        if (c.cue)
            e.Cue();
        else
            e.Review();
        std::vector<int> positions;
        // Positions are noted after each tick, so the list holds just those entered since the
        // call. A cue from position 0 gives 1 and 2; a review there gives 0 again first.
        while (e.AdvanceTickOnly()) {
            if (e.GetRow() == 0) positions.push_back(e.GetPosition());
        }
        EXPECT_EQ(positions, c.after) << c.name;
        EXPECT_EQ(e.Status(), Ready) << c.name;
    }
}

TEST(Sequencer, TransportStates) {
    Engine e;
    EXPECT_EQ(e.Status(), 0);
    Opened(e);
    EXPECT_EQ(e.Status(), Idle);
    e.Play();
    EXPECT_EQ(e.Status(), Idle) << "no module";
    ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().Order({0, 0})));
    EXPECT_EQ(e.Status(), Ready);
    e.Play();
    EXPECT_EQ(e.Status(), Playing);
    // An empty pattern keeps speed 6: rows 0 to 15 take 96 ticks, and the remaining four fall in
    // row 16.
    for (int i = 0; i < 100; ++i) e.AdvanceTickOnly();
    EXPECT_EQ(e.GetRow(), 16);
    e.Stop();
    EXPECT_EQ(e.Status(), Ready);
    EXPECT_EQ(e.GetPosition(), 0);
    EXPECT_EQ(e.GetRow(), 0);
    e.Play();
    while (e.AdvanceTickOnly()) {}
    EXPECT_EQ(e.Status(), Ready) << "the song ended";
    e.Play();
    EXPECT_EQ(e.Status(), Playing) << "plays again from the start";
    EXPECT_EQ(e.GetPosition(), 0);
    e.TogglePause();
    EXPECT_TRUE(e.IsPaused());
    e.Play();
    EXPECT_FALSE(e.IsPaused()) << "Play ends a pause";
    EXPECT_FALSE(e.EngineOpen(44100, 16, 2)) << "already open";
    e.EngineClose();
    EXPECT_FALSE(e.IsOpen());
    EXPECT_EQ(e.Status(), Idle);
}

TEST(Sequencer, OpenUsesTheDeviceStarter) {
    Engine e;
    std::vector<int32_t> format;
    bool stopped = false;
    // The starter's return value decides whether EngineOpen succeeds, and it receives the
    // requested format unchanged.
    e.SetDeviceStarter([&](int32_t rate, int32_t bits, int32_t channels) {
        format = {rate, bits, channels};
        return rate != 12345;
    });
    e.SetDeviceStopper([&] { stopped = true; });
    EXPECT_TRUE(e.EngineOpen(22050, 8, 1));
    EXPECT_EQ(format, (std::vector<int32_t>{22050, 8, 1}));
    EXPECT_EQ(e.MixRate(), 22050);
    EXPECT_EQ(e.ReferenceRate(), 22050);
    // Channels 4 to 7 have the pans of channels 0 to 3 with 1 and 3 exchanged.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(e.ChannelPan(c), (std::vector<int>{1, 3, 3, 1, 3, 1, 1, 3})[c]);
    e.EngineClose();
    EXPECT_TRUE(stopped);
    Engine failing;
    failing.SetDeviceStarter([](int32_t, int32_t, int32_t) { return false; });
    EXPECT_FALSE(failing.EngineOpen(44100, 16, 2));
    EXPECT_FALSE(failing.IsOpen());
}

TEST(Sequencer, ScanGivesTheSongDuration) {
    ModuleBuilder b;
    // The pattern is played three times, 3 * 64 * 6 = 1152 ticks, of which 1151 count.
    b.Order({0, 0, 0}).Cell(0, 0, 0, 0, 0, 0xF, 0x20);
    Engine e;
    Opened(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    // The first tick runs at once (no tick length yet); F20 makes every tick 3445 frames; the
    // tick that ends the song mixes nothing.
    EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), 3 * 64 * 6 * 3445 - 3445);
    // The limit caps the result to the frame, even inside a tick: 1000 is less than one tick of
    // 3445.
    EXPECT_EQ(e.ScanSongFrames(1000), 1000);
    Engine none;
    // An engine that was neither opened nor loaded reports -1, not a length of 0.
    EXPECT_EQ(none.ScanSongFrames(1000), -1);
}

}  // namespace
}  // namespace rdl
