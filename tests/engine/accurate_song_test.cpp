// Accurate playback: the song's course and length (jumps, loops, row repeats, F00), the pitch of
// a rendered note, and the switch between the modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/accurate_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

struct CourseCell {
    int pattern, row, channel, effect, parameter;
};

struct CourseCase {
    const char* name;
    std::vector<int> order;
    std::vector<CourseCell> cells;
    int accurateTicks;  // ticks of six-tick rows (the scan at 44100: 882 frames a tick)
    int classicTicks;
};

TEST(AccurateSong, WhereTheSongEnds) {
    const std::vector<CourseCase> cases = {
        {"one pattern", {0}, {}, 64 * 6, 64 * 6},
        {"to the order list's end", {0, 1}, {}, 128 * 6, 128 * 6},
        {"a jump back to the start is not taken", {0, 1}, {{1, 63, 0, 0xB, 0}}, 128 * 6, 256 * 6},
        {"a break into a row already played ends it", {0, 1}, {{1, 0, 0, 0xB, 0}, {1, 0, 1, 0xD, 0x10}}, 65 * 6, 0},
        {"a jump forward skips positions", {0, 1, 2}, {{0, 0, 0, 0xB, 2}}, 65 * 6, 65 * 6},
        {"E6x loops rows, per channel", {0}, {{0, 0, 1, 0xE, 0x60}, {0, 3, 1, 0xE, 0x62}}, 72 * 6, 64 * 6},
        {"E6x loops are not repeats; a later jump back is",
         {0, 1},
         {{0, 0, 0, 0xE, 0x60}, {0, 1, 0, 0xE, 0x61}, {1, 0, 0, 0xB, 0}},
         67 * 6,
         0},
        {"EEx plays the row x + 1 times", {0}, {{0, 0, 0, 0xE, 0xE3}}, 67 * 6, 64 * 6},
        {"the last channel's EEx counts", {0}, {{0, 0, 0, 0xE, 0xE3}, {0, 0, 2, 0xE, 0xE1}}, 65 * 6, 64 * 6},
        {"F00 stops the song", {0, 1}, {{0, 10, 0, 0xF, 0}}, 10 * 6 + 1, 128 * 6},
        {"Bxx then Dxx: the break's row at the jump's position",
         {0, 1, 2},
         {{0, 0, 0, 0xB, 2}, {0, 0, 1, 0xD, 0x16}},
         49 * 6,
         0},
        {"Dxx then Bxx: the jump clears the break's row",
         {0, 1, 2},
         {{0, 0, 0, 0xD, 0x16}, {0, 0, 1, 0xB, 2}},
         65 * 6,
         0},
        {"D16 D08 B01 goes to position 1, row 0",
         {0, 1},
         {{0, 0, 0, 0xD, 0x16}, {0, 0, 1, 0xD, 0x08}, {0, 0, 2, 0xB, 1}},
         65 * 6,
         0},
        {"D16 B01 D04 goes to position 1, row 4",
         {0, 1},
         {{0, 0, 0, 0xD, 0x16}, {0, 0, 1, 0xB, 1}, {0, 0, 2, 0xD, 0x04}},
         61 * 6,
         0},
        {"a break on a repeated row waits for the repeats and skips its target row",
         {0, 1},
         {{0, 0, 0, 0xE, 0xE2}, {0, 0, 1, 0xD, 0}},
         66 * 6,
         0},
        {"a break to row 63 on a repeated row goes on at the next position",
         {0, 1, 2},
         {{0, 0, 0, 0xE, 0xE1}, {0, 0, 1, 0xD, 0x63}},
         66 * 6,
         0},
        {"breaks and jumps leave an E6x loop counting: its rows met again are not repeats",
         {0, 1},
         {{0, 0, 0, 0xE, 0x60}, {0, 1, 0, 0xE, 0x63}, {0, 1, 1, 0xD, 0}, {1, 0, 0, 0xB, 0}},
         12 * 6,
         0},
    };
    for (const CourseCase& c : cases) {
        ModuleBuilder b = test::AccurateSamples();
        b.Order(c.order);
        for (const CourseCell& cell : c.cells)
            b.Cell(cell.pattern, cell.row, cell.channel, 0, 0, cell.effect, cell.parameter);
        EXPECT_EQ(test::SongTicks(b, true), c.accurateTicks) << c.name;
        if (c.classicTicks > 0) {
            EXPECT_EQ(test::SongTicks(b, false), c.classicTicks) << c.name << " (classic)";
        }
    }
}

// Every F of a row counts in both modes: F03 in one channel, F87 in another.
TEST(AccurateSong, SpeedAndTempoOnOneRow) {
    for (bool accurate : {false, true}) {
        ModuleBuilder b = test::AccurateSamples();
        b.Cell(0, 0, 0, 0, 0, 0xF, 0x87).Cell(0, 0, 1, 0, 0, 0xF, 0x03);
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(accurate);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const int64_t tick = 44100 * 500 / (0x87 * 2) / 100;
        // Accurate: the tempo counts from tick 1 of its row; its tick 0 lasts as at tempo 125.
        const int64_t first = accurate ? 882 - tick : 0;
        EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), 64 * 3 * tick - tick + first)
            << (accurate ? "accurate" : "classic");
    }
}

// At speed 1 the new tempo comes with the next row.
TEST(AccurateSong, TempoAtSpeedOneFromTheNextRow) {
    for (bool accurate : {false, true}) {
        ModuleBuilder b = test::AccurateSamples();
        b.Cell(0, 0, 0, 0, 0, 0xF, 0x40).Cell(0, 0, 1, 0, 0, 0xF, 0x01);
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(accurate);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const int64_t tick = 44100 * 500 / (0x40 * 2) / 100;
        const int64_t first = accurate ? 882 - tick : 0;
        EXPECT_EQ(e.ScanSongFrames(int64_t{1} << 40), 64 * tick - tick + first) << (accurate ? "accurate" : "classic");
    }
}

// In the repeats of an EEx row the first tick acts as a later one: slides go on, notes do not
// start again.
TEST(AccurateSong, RowRepeatsRunTheSlides) {
    ModuleBuilder b = test::AccurateSamples();
    b.Cell(0, 0, 0, 1, 428, 0xA, 0x02).Cell(0, 0, 1, 0, 0, 0xE, 0xE1);
    const std::vector<test::AccurateTick> got = test::AccurateTrace(b, 13);
    ASSERT_GE(got.size(), 13u);
    for (int t = 0; t < 12; ++t) EXPECT_EQ(got[static_cast<size_t>(t)].volume, 40 - 2 * t) << "tick " << t;
    EXPECT_NE(got[6].position, 0) << "the repeat does not start the note again";
    EXPECT_EQ(got[12].volume, 18) << "the next row";
}

// A 32-byte sine cycle at period 428 sounds at 3546895 / 428 / 32 = 258.97 Hz (classic: 261.06).
TEST(AccurateSong, PitchOfPeriod428) {
    for (bool accurate : {true, false}) {
        ModuleBuilder b;
        b.Sample(1, test::LoopedSample(ModuleBuilder::Sine(64, 32, 100), 0, 64));
        b.Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(accurate);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        const test::Rendered r = test::RenderBuffers(e, w, 50, 4 * 1764, false);
        const auto frames = test::Frames16(r.bytes);
        std::vector<size_t> rising;
        for (size_t i = 1; i < frames.size(); ++i) {
            if (frames[i - 1].first < 0 && frames[i].first >= 0) rising.push_back(i);
        }
        ASSERT_GT(rising.size(), 100u);
        const double hz =
            static_cast<double>(rising.size() - 1) * 44100.0 / static_cast<double>(rising.back() - rising.front());
        EXPECT_NEAR(hz, accurate ? 258.97 : 261.06, 0.05) << (accurate ? "accurate" : "classic");
    }
}

// The mode is taken at the next row; the module loaded later plays in it from its start.
TEST(AccurateSong, TheModeChangesAtTheNextRow) {
    ModuleBuilder b = test::AccurateSamples();
    b.Cell(0, 0, 0, 1, 428);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    ASSERT_TRUE(e.AdvanceTickOnly());
    const int32_t classic = e.Channel(0).frequency;
    e.SetAccurate(true);
    for (int t = 1; t < 6; ++t) {
        ASSERT_TRUE(e.AdvanceTickOnly());
        EXPECT_EQ(e.Channel(0).frequency, classic) << "tick " << t;
    }
    ASSERT_TRUE(e.AdvanceTickOnly());
    EXPECT_EQ(e.Channel(0).frequency, test::PalFrequency(428));
    EXPECT_NE(classic, test::PalFrequency(428));

    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    ASSERT_TRUE(e.AdvanceTickOnly());
    EXPECT_EQ(e.Channel(0).frequency, test::PalFrequency(428));
    e.SetNtsc(true);
    ASSERT_TRUE(e.AdvanceTickOnly());
    EXPECT_EQ(e.Channel(0).frequency, kAmigaNtscClock / 428);
}

// Cue and Review jump as in the classic mode; play then goes on past the rows played before.
TEST(AccurateSong, ReviewDoesNotEndTheSong) {
    ModuleBuilder b = test::AccurateSamples();
    b.Order({0, 1, 2});
    Engine e;
    test::OpenAt(e);
    e.SetAccurate(true);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    while (e.GetPosition() < 1) ASSERT_TRUE(e.AdvanceTickOnly());
    e.Review();
    for (int t = 0; t < 6; ++t) ASSERT_TRUE(e.AdvanceTickOnly());
    EXPECT_EQ(e.GetPosition(), 0);
    int ticks = 0;
    while (e.AdvanceTickOnly()) ++ticks;
    EXPECT_EQ(ticks, 3 * 64 * 6 - 1) << "the whole song plays again from its start";
}

// The main thread switches the mode while the mixing thread renders (a race check for TSan).
TEST(AccurateSong, SwitchingWhileRendering) {
    ModuleBuilder b = test::AccurateSamples();
    for (int row = 0; row < 64; row += 2) {
        b.Cell(0, row, 0, 1 + row % 3, 428, 0x4, 0x48);
        // An empty slot chosen, then notes without a sample number: silence in either mode.
        b.Cell(0, row, 1, row % 4 == 0 ? 9 : 0, 381, 0x9, 0x10).Cell(0, row + 1, 1, 0, 339, 0x3, 0x04);
        b.Cell(0, row + 1, 0, row % 6 == 1 ? 2 : 0, 0, 0xE, 0x90 + row % 4);
    }
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        std::vector<uint8_t> buffer(4 * 441);
        for (int i = 0; i < 400; ++i) e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size());
        done.store(true);
    });
    for (int i = 0; !done.load(); ++i) {
        e.SetAccurate(i % 2 == 0);
        std::this_thread::yield();
    }
    mixer.join();
    SUCCEED();
}

// Cells of every kind at random, on eight channels with samples that loop, end early or are
// absent: the span-wise renderer gives the per-frame one's bytes in accurate mode too (sample
// changes at the loop point included), and nothing reads outside a sample.
TEST(AccurateSong, RandomCellsRenderAsTheReference) {
    ModuleBuilder b = test::AccurateSamples();
    b.Channels(8).Order({0, 1, 0});
    b.Sample(5, test::LoopedSample(ModuleBuilder::Sine(40, 8), 30, 10, 50));
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % range);
    };
    for (int pattern = 0; pattern < 2; ++pattern) {
        for (int row = 0; row < 64; ++row) {
            for (int c = 0; c < 8; ++c) {
                if (next(3) == 0) continue;
                // No song jumps and no stop: the render is to cover many rows.
                int effect = next(16);
                int parameter = next(256);
                if (effect == 0xB || effect == 0xD) effect = 0;
                if (effect == 0xF) parameter = 3 + parameter % 0x40;
                b.Cell(pattern, row, c, next(4) == 0 ? next(10) : 0, next(3) == 0 ? 0 : 113 + next(800), effect,
                       parameter);
            }
        }
    }
    std::vector<uint8_t> out[2];
    for (int reference = 0; reference < 2; ++reference) {
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(true);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        out[reference] = test::RenderBuffers(e, w, 120, 4 * 1764, reference != 0).bytes;
    }
    EXPECT_EQ(out[0], out[1]);
}

// A seek in accurate mode lands where playing does: the render from there is the tail of the
// whole render, through sample changes at the loop point, E6 loops, row repeats and jumps.
TEST(AccurateSong, SeekLandsWherePlayingArrives) {
    ModuleBuilder b = test::AccurateSamples();
    b.Order({0, 1, 0});
    b.Cell(0, 0, 0, 1, 428, 0x4, 0x48).Cell(0, 2, 0, 3, 0).Cell(0, 8, 0, 2, 0).Cell(0, 12, 0, 0, 381, 0x9, 0x02);
    b.Cell(0, 0, 1, 2, 339, 0xE, 0x60).Cell(0, 5, 1, 3, 0, 0xE, 0x62).Cell(0, 6, 1, 0, 0, 0x7, 0x46);
    b.Cell(0, 9, 2, 3, 254, 0xE, 0xE2).Cell(0, 16, 2, 1, 285, 0xE, 0x93).Cell(0, 20, 3, 4, 214, 0x0, 0x47);
    b.Cell(1, 0, 0, 1, 320, 0x3, 0x04).Cell(1, 1, 0, 0, 240, 0x3, 0x02).Cell(1, 10, 1, 2, 0, 0xE, 0xD2);
    b.Cell(1, 30, 0, 0, 0, 0xB, 0x02).Cell(0, 24, 3, 1, 428, 0xE, 0xFC);
    auto render = [](Engine& e, std::vector<int64_t>* ticks) {
        if (ticks != nullptr)
            e.SetTickObserver([ticks](const Engine& engine) { ticks->push_back(engine.SongFrame()); });
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        std::vector<uint8_t> out;
        for (int i = 0; i < 2000 && e.Status() == Playing; ++i) {
            const size_t at = out.size();
            out.resize(at + 4 * 1001);
            e.FillBuffer(w, out.data() + at, out.data() + out.size());
        }
        e.SetTickObserver(nullptr);
        return out;
    };
    Engine whole;
    test::OpenAt(whole);
    whole.SetAccurate(true);
    ASSERT_TRUE(test::LoadBuilt(whole, b));
    whole.Play();
    std::vector<int64_t> ticks;
    const std::vector<uint8_t> full = render(whole, &ticks);
    for (const double seconds : {0.5, 1.3, 2.9, 9.1}) {
        Engine e;
        test::OpenAt(e);
        e.SetAccurate(true);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        const int64_t landed = e.SeekTo(static_cast<int64_t>(seconds * 44100));
        ASSERT_GE(landed, 0) << seconds;
        ASSERT_NE(std::find(ticks.begin(), ticks.end(), landed), ticks.end()) << seconds;
        const size_t offset = static_cast<size_t>(landed) * 4;
        ASSERT_LT(offset, full.size());
        // A fresh engine, and the one that played the song already (EFx inverted its loop).
        for (Engine* engine : {&e, &whole}) {
            if (engine == &whole) {
                whole.Play();
                ASSERT_EQ(whole.SeekTo(static_cast<int64_t>(seconds * 44100)), landed);
            }
            const std::vector<uint8_t> tail = render(*engine, nullptr);
            const size_t compared = std::min(tail.size(), full.size() - offset);
            EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(compared),
                                   full.begin() + static_cast<ptrdiff_t>(offset)))
                << seconds << (engine == &whole ? " after playing" : "");
        }
    }
}

}  // namespace
}  // namespace rdl
