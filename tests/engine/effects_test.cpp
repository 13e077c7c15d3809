/*
 * Plays small built modules through the engine and checks what the pattern effects do to a channel
 * on each tick. Tests place cells with ModuleBuilder, open the engine without a device, load the
 * module and pull audio through FillBuffer; the rendered bytes are ignored, since a tick observer
 * copies the channel and voice state while rendering runs. Effects that change period or volume
 * are listed in one parameterised table, while arpeggio, vibrato, delay, retrigger and the
 * PAL/NTSC pitch have tests of their own. Expected values are indexed by tick, so at speed 6 index
 * 6 is the first tick of row 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

// Filled by position in brace lists, so the field order must match both observers that push it.
struct Snapshot {
    int32_t period, volume, frequency, playState, position, tickEffect;
    uint8_t noteStarted;
};

// Renders the module and records channel `c` after every tick (index = row * 6 + tick at speed 6).
std::vector<Snapshot> TickSnapshots(Engine& e, int ticks, int c = 0) {
    std::vector<Snapshot> out;
    // The observer must be set before Play so that tick 0 of row 0 is recorded as index 0.
    e.SetTickObserver([&](const Engine& engine) {
        const ChannelState& ch = engine.Channel(c);
        const Voice& v = engine.ChannelVoice(c);
        out.push_back({ch.period, ch.volume, ch.frequency, v.playState, v.position, ch.classic.tickEffect,
                       const_cast<Engine&>(engine).Scope(c).noteStarted.load()});
    });
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    // 882 stereo frames of 16 bits are 20 ms at 44100 Hz, one tick at the usual 50 ticks per
    // second.
    std::vector<uint8_t> buffer(4 * 882);
    // The guard ends the loop if the engine stops producing ticks: for 6 ticks it gives up after
    // 16 buffers.
    for (int guard = 0; static_cast<int>(out.size()) < ticks && guard < ticks * 2 + 4; ++guard) {
        EXPECT_TRUE(e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size()));
    }
    // The lambda holds references to `out` and `c`, which die with this call, while the engine
    // lives on in the caller.
    e.SetTickObserver(nullptr);
    return out;
}

// A module with one long looping sample in slot 1 (finetune 0, volume 40 unless given).
ModuleBuilder OneSample(int volume = 40) {
    ModuleBuilder b;
    b.Sample(1, test::LoopedSample(ModuleBuilder::Sine(2000, 50), 0, 2000, volume));
    // Slot 2 has volume 50 against slot 1's 40, so the volume alone shows which sample a channel
    // took.
    b.Sample(2, test::ConstantSample(3000, 20, 50));
    return b;
}

// An empty `periods` or `volumes` leaves that quantity unchecked, and the two lists may differ in
// length.
struct TickCase {
    const char* name;
    std::vector<std::tuple<int, int, int, int, int>> cells;  // row, sample, period, effect, parameter (channel 0)
    int startPeriod;
    std::vector<int> periods;  // per tick from tick 0 of row 0 (-1 = not checked)
    std::vector<int> volumes;
};

class TickEffects : public ::testing::TestWithParam<TickCase> {};

// Puts the cells in pattern 0, channel 0, and renders as many ticks as the longer expectation list
// needs.
TEST_P(TickEffects, PeriodAndVolumePerTick) {
    const TickCase& c = GetParam();
    ModuleBuilder b = OneSample();
    for (auto [row, sample, period, effect, parameter] : c.cells) b.Cell(0, row, 0, sample, period, effect, parameter);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const int ticks = static_cast<int>(std::max(c.periods.size(), c.volumes.size()));
    const std::vector<Snapshot> got = TickSnapshots(e, ticks);
    // Stops here if too few ticks came back, because the loops below index `got` without a bounds
    // check.
    ASSERT_GE(got.size(), static_cast<size_t>(ticks));
    for (size_t t = 0; t < c.periods.size(); ++t) {
        if (c.periods[t] >= 0) {
            EXPECT_EQ(got[t].period, c.periods[t]) << c.name << " tick " << t;
        }
    }
    for (size_t t = 0; t < c.volumes.size(); ++t) {
        if (c.volumes[t] >= 0) {
            EXPECT_EQ(got[t].volume, c.volumes[t]) << c.name << " tick " << t;
        }
    }
}

// Slides act on ticks 1 to 5 and skip tick 0, so 428 with a step of 2 ends row 0 at 418; fine
// slides act on tick 0. Results are clamped: portamento by 0x50 (80) goes 428, 348, 268 and then
// 214, not 188, and the volume slide goes 50, 35, 20, 5, 0. A slide with parameter 0 repeats the
// last one, direction included, so effect 1 after a slide down of 3 still raises the period from
// 443 to 446. Set volume 0x41 asks for 65 and leaves the sample's 40, while 0x40 gives 64.
INSTANTIATE_TEST_SUITE_P(
    Effects, TickEffects,
    ::testing::Values(TickCase{"slide up", {{0, 1, 428, 1, 2}}, 428, {428, 426, 424, 422, 420, 418}, {}},
                      TickCase{"slide up stops at 113", {{0, 1, 120, 1, 5}}, 120, {120, 115, 113, 113}, {}},
                      TickCase{"slide down stops at 4096", {{0, 1, 4090, 2, 4}}, 4090, {4090, 4094, 4096, 4096}, {}},
                      TickCase{"slide memory keeps the sign",
                               {{0, 1, 428, 2, 3}, {1, 0, 0, 1, 0}},
                               428,
                               {428, 431, 434, 437, 440, 443, 443, 446},
                               {}},
                      TickCase{"fine slide up lowers the period", {{0, 1, 428, 0xE, 0x12}}, 428, {426, 426}, {}},
                      TickCase{"fine slide down raises the period", {{0, 1, 428, 0xE, 0x23}}, 428, {431, 431}, {}},
                      TickCase{"fine slide up stops at 113", {{0, 1, 115, 0xE, 0x1F}}, 115, {113}, {}},
                      TickCase{"fine slide down stops at 4096", {{0, 1, 4090, 0xE, 0x2F}}, 4090, {4096}, {}},
                      TickCase{"portamento while playing sets only the target",
                               {{0, 1, 428, 0, 0}, {1, 0, 214, 3, 0x50}},
                               428,
                               {428, -1, -1, -1, -1, -1, 428, 348, 268, 214, 214},
                               {}},
                      TickCase{"portamento with a new sample number starts the note",
                               {{0, 1, 428, 0, 0}, {1, 2, 214, 3, 0x50}},
                               428,
                               {428, -1, -1, -1, -1, -1, 214, 214, 214},
                               {-1, -1, -1, -1, -1, -1, 50}},
                      TickCase{"portamento down",
                               {{0, 1, 214, 0, 0}, {1, 0, 230, 3, 5}},
                               214,
                               {214, -1, -1, -1, -1, -1, 214, 219, 224, 229, 230},
                               {}},
                      TickCase{"volume slide up and down",
                               {{0, 1, 428, 0xA, 0x20}, {1, 0, 0, 0xA, 0x0F}},
                               428,
                               {},
                               {40, 42, 44, 46, 48, 50, 50, 35, 20, 5, 0, 0}},
                      TickCase{"set volume",
                               {{0, 1, 428, 0xC, 0x41}, {1, 0, 0, 0xC, 0x40}, {2, 0, 0, 0xC, 0}},
                               428,
                               {},
                               {40, 40, 40, 40, 40, 40, 64, 64, 64, 64, 64, 64, 0}},
                      TickCase{
                          "fine volume",
                          {{0, 1, 428, 0xE, 0xA5}, {1, 0, 0, 0xE, 0xBF}, {2, 0, 0, 0xE, 0xAF}, {3, 0, 0, 0xE, 0xA3}},
                          428,
                          {},
                          {45, -1, -1, -1, -1, -1, 30, -1, -1, -1, -1, -1, 45, -1, -1, -1, -1, -1, 48}},
                      TickCase{"note cut", {{0, 1, 428, 0xE, 0xC2}}, 428, {}, {40, 40, 0, 0}},
                      TickCase{"portamento with volume slide",
                               {{0, 1, 300, 0, 0}, {1, 0, 250, 3, 10}, {2, 0, 0, 5, 0x0F}},
                               300,
                               {300, -1, -1, -1, -1, -1, 300, 290, 280, 270, 260, 250, 250, 250},
                               {40, -1, -1, -1, -1, -1, 40, 40, 40, 40, 40, 40, 40, 25, 10, 0, 0}},
                      TickCase{"sample number alone restores the volume",
                               {{0, 1, 428, 0xC, 10}, {1, 1, 0, 0, 0}},
                               428,
                               {},
                               {10, 10, 10, 10, 10, 10, 40}}));

// Parameter 0x37 adds 3 and then 7 semitones to the note, which turns period 428 into 360 and 285.
// Integer division gives 8354, 9932 and 12546.
TEST(Effects, ArpeggioCyclesThroughThreePeriods) {
    ModuleBuilder b = OneSample();
    b.Cell(0, 0, 0, 1, 428, 0, 0x37);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const std::vector<Snapshot> got = TickSnapshots(e, 6);
    const int32_t n = e.PitchNumerator(0);
    // The index runs on from 0: ticks 1.. give entries 1, 2, 0, 1, 2.
    const std::vector<int32_t> expected = {n / 428, n / 360, n / 285, n / 428, n / 360, n / 285};
    for (size_t t = 0; t < expected.size(); ++t) EXPECT_EQ(got[t].frequency, expected[t]) << t;
    EXPECT_EQ(got[0].tickEffect, TickArpeggio);
}

// One unreachable step switches the whole effect off. Period 100 is shorter than the last table
// entry, 113; 120 is one semitone below that entry and cannot go up 3; 254 is 14 semitones below
// it and cannot go up 15.
TEST(Effects, ArpeggioOutsideTheTableDoesNothing) {
    struct Case {
        int period;
        int parameter;
    };
    for (const Case c : {Case{100, 0x37}, Case{120, 0x37}, Case{254, 0xF0}}) {
        ModuleBuilder b = OneSample();
        b.Cell(0, 0, 0, 1, c.period, 0, c.parameter);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const std::vector<Snapshot> got = TickSnapshots(e, 3);
        // The frequency check is not enough for 0xF0: its second step is 0, so tick 2 would have
        // the base pitch even with the arpeggio running.
        EXPECT_EQ(got[0].tickEffect, TickNone) << c.period;
        EXPECT_EQ(got[2].frequency, e.PitchNumerator(0) / c.period) << c.period;
    }
}

// Vibrato bends only the frequency; the stored period must stay 428, or the swing would pile up
// from tick to tick. Periods 414 and 442 give the extremes 8637 and 8090.
TEST(Effects, VibratoDepth15MovesAtMost14) {
    ModuleBuilder b = OneSample();
    b.Cell(0, 0, 0, 1, 428, 4, 0x8F);
    // Parameter 0 continues with the remembered speed and depth, so the vibrato covers 8 rows, or
    // 48 ticks.
    for (int r = 1; r < 8; ++r) b.Cell(0, r, 0, 0, 0, 4, 0);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const std::vector<Snapshot> got = TickSnapshots(e, 48);
    const int32_t n = e.PitchNumerator(0);
    int32_t lowest = 1 << 30, highest = 0;
    for (const Snapshot& s : got) {
        EXPECT_EQ(s.period, 428);
        lowest = std::min(lowest, s.frequency);
        highest = std::max(highest, s.frequency);
    }
    EXPECT_EQ(highest, n / (428 - 14));
    EXPECT_EQ(lowest, n / (428 + 14));
}

TEST(Effects, NoteDelayAndRetrigger) {
    {
        ModuleBuilder b = OneSample();
        b.Cell(0, 0, 0, 1, 428, 0xE, 0xD3);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const std::vector<Snapshot> got = TickSnapshots(e, 6);
        // With a delay of 3 the voice stays off for ticks 0 to 2 and starts on tick 3.
        const std::vector<int> states = {0, 0, 0, 1, 1, 1};
        for (int t = 0; t < 6; ++t) EXPECT_EQ(got[t].playState, states[t]) << "delay tick " << t;
        EXPECT_EQ(got[3].noteStarted, 1);
    }
    {
        ModuleBuilder b = OneSample();
        b.Cell(0, 0, 0, 1, 428, 0xE, 0xD0);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        // Twelve ticks also cover row 1, so a note merely pushed into the next row would be
        // caught.
        for (const Snapshot& s : TickSnapshots(e, 12)) EXPECT_EQ(s.playState, 0) << "ED0 stays silent";
    }
    {
        // E93 at speed 6: restarts on tick 3, then on tick 1 of the next row, and on.
        ModuleBuilder b = OneSample();
        b.Cell(0, 0, 0, 2, 428, 0xE, 0x93);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        const std::vector<Snapshot> got = TickSnapshots(e, 18);
        std::vector<int> restarts;
        // Begins at 1 because position 0 on tick 0 is the note's first start, not a restart.
        for (int t = 1; t < 18; ++t) {
            if (got[t].position == 0) restarts.push_back(t);
        }
        // Row ticks do not count down: three of ticks 1..5 lie between restarts.
        EXPECT_EQ(restarts, (std::vector<int>{3, 7, 10, 14, 17}));
    }
}

// Row 0 lowers the volume to 10; the bare period in row 1 must bring back the sample's 40 and
// rewind to position 0, although no sample number is given.
TEST(Effects, NoteWithoutSampleRestartsAtDefaultVolume) {
    ModuleBuilder b = OneSample();
    b.Cell(0, 0, 0, 1, 428, 0xC, 10).Cell(0, 1, 0, 0, 214, 0, 0);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const std::vector<Snapshot> got = TickSnapshots(e, 7);
    EXPECT_EQ(got[6].volume, 40);
    EXPECT_EQ(got[6].period, 214);
    EXPECT_EQ(got[6].position, 0);
}

// With no voice playing there is nothing to slide from, so the note starts at 300 at once, whereas
// a playing note would only receive a new target.
TEST(Effects, PortamentoOnASilentChannelStartsTheNote) {
    ModuleBuilder b = OneSample();
    b.Cell(0, 0, 0, 1, 300, 3, 4);
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const std::vector<Snapshot> got = TickSnapshots(e, 2);
    EXPECT_EQ(got[0].playState, 1);
    EXPECT_EQ(got[0].period, 300);
    EXPECT_EQ(got[1].period, 300) << "the target is the note itself";
}

// The pitch is the numerator divided by the period: 3575872 / 428 gives 8354, and the NTSC
// numerator 3608790 / 428 gives 8431.
TEST(Effects, PitchTablesAndNtsc) {
    Engine e;
    test::OpenAt(e);
    EXPECT_EQ(e.PitchNumerator(0), 3575872);
    ModuleBuilder b = OneSample();
    b.Cell(0, 0, 0, 1, 428).Cell(0, 2, 0, 1, 428);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    std::vector<Snapshot> first;
    // Reuses Snapshot with other contents: `playState` holds the voice's whole step and `position`
    // its step fraction. At 8354 Hz against 44100 the step is 0 whole and 8354 parts of 44100.
    e.SetTickObserver([&](const Engine& engine) {
        const ChannelState& ch = engine.Channel(0);
        const Voice& v = engine.ChannelVoice(0);
        first.push_back({ch.period, ch.volume, ch.frequency, v.step, v.stepFraction, 0, 0});
    });
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    // Seven ticks per buffer make the NTSC switch fall within row 1, after the note on tick 0 and
    // before the one on tick 12.
    std::vector<uint8_t> buffer(4 * 882 * 7);
    ASSERT_TRUE(e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size()));
    ASSERT_GE(first.size(), 7u);
    EXPECT_EQ(first[0].frequency, 8354);
    EXPECT_EQ(first[0].playState, 0) << "whole step";
    EXPECT_EQ(first[0].position, 8354) << "step fraction at 44100";
    e.SetNtsc(true);
    EXPECT_EQ(e.PitchNumerator(0), 3608790);
    // The held note keeps its pitch; the next note takes the NTSC one.
    std::vector<uint8_t> more(4 * 882 * 7);
    ASSERT_TRUE(e.FillBuffer(w, more.data(), more.data() + more.size()));
    ASSERT_GE(first.size(), 13u);
    EXPECT_EQ(first[8].frequency, 8354);
    EXPECT_EQ(first[12].frequency, 8431);
    // `e` is declared before `first` and so outlives it; the observer must not keep the reference.
    e.SetTickObserver(nullptr);
}

// The numerators must not depend on the reference rate, and switching NTSC off must restore the
// PAL value exactly.
TEST(Effects, NtscAtOtherSpeedsKeepsTheSameNumerators) {
    for (int reference : {44100, 66150, 22050}) {
        Engine e;
        test::OpenAt(e);
        e.SetReferenceRate(reference);
        e.SetNtsc(true);
        EXPECT_EQ(e.PitchNumerator(0), 3608790) << reference;
        e.SetNtsc(false);
        EXPECT_EQ(e.PitchNumerator(0), 3575872) << reference;
    }
}

}  // namespace
}  // namespace rdl
