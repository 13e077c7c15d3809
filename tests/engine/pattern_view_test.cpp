/*
 * Checks the text view of a loaded song and the muting of single channels. The text tests start
 * from raw four-byte cells and go on to the order, rows and cells of modules built in memory. The
 * sound tests play one module on separate engines and compare the rendered bytes, so the expected
 * sound comes from another run and not from stored numbers. A mute meant to be heard has to be set
 * after the load, because a load clears the mutes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

TEST(PatternView, CellNotation) {
    struct Case {
        int sample, period, effect, parameter;
        const char* text;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 0, "--- .. ..."},  // empty
        {1, 428, 0xA, 0x0F, "C-2 01 A0F"},
        {31, 856, 0, 0, "C-1 1F ..."},  // lowest table note, sample above 15 (high nibble)
        {16, 113, 0xF, 0x06, "B-3 10 F06"},
        {0, 0, 0, 0x37, "--- .. 037"},    // an arpeggio is effect 0 with a parameter
        {0, 0, 0xC, 0x00, "--- .. C00"},  // effect with a zero parameter still shows
        {2, 404, 0, 0, "C#2 02 ..."},
        {0, 431, 0, 0, "C-2 .. ..."},   // off the table: the nearest note
        {0, 4000, 0, 0, "C-1 .. ..."},  // far below the table
        {0, 57, 0, 0, "B-3 .. ..."},    // far above it
        {0, 0xFFF, 0xE, 0xD2, "C-1 .. ED2"},
    };
    for (const Case& c : cases) {
        const int period = c.period;
        // The sample number is split over two bytes, and its high nibble shares the first with the
        // period's top four bits. Sample 31 with period 856 (0x358) packs to 13 58 F0 00, which
        // must read back as C-1 and 1F.
        const uint8_t cell[4] = {
            static_cast<uint8_t>((c.sample & 0xF0) | ((period >> 8) & 0x0F)), static_cast<uint8_t>(period & 0xFF),
            static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect), static_cast<uint8_t>(c.parameter)};
        EXPECT_EQ(CellNotation(cell), c.text) << c.sample << " " << c.period << " " << c.effect << " " << c.parameter;
    }
}

TEST(PatternView, PatternsRowsAndCellsOfTheLoadedSong) {
    Engine e;
    EXPECT_EQ(e.PatternAt(0), -1) << "no module";
    EXPECT_EQ(e.CellText(0, 0, 0), "");
    ModuleBuilder b;
    // The order 0, 2, 1 differs from the pattern numbers, so a lookup that returned the position
    // itself would fail at positions 1 and 2.
    b.Channels(6).Order({0, 2, 1}).PatternsInFile(3).Cell(2, 63, 5, 3, 214, 0xD, 0x10).Cell(1, 0, 0, 1, 428);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    EXPECT_EQ(e.PatternAt(0), 0);
    EXPECT_EQ(e.PatternAt(1), 2);
    EXPECT_EQ(e.PatternAt(2), 1);
    EXPECT_EQ(e.PatternAt(3), -1) << "past the song's length";
    EXPECT_EQ(e.PatternAt(-1), -1);
    EXPECT_EQ(e.PatternRowCount(2), 64);
    EXPECT_EQ(e.PatternRowCount(3), 0);
    EXPECT_EQ(e.CellText(2, 63, 5), "C-3 03 D10");
    EXPECT_EQ(e.CellText(1, 0, 0), "C-2 01 ...");
    EXPECT_EQ(e.CellText(0, 10, 2), "--- .. ...");
    // Outside the pattern: no text.
    EXPECT_EQ(e.CellText(2, 64, 0), "");
    EXPECT_EQ(e.CellText(2, -1, 0), "");
    EXPECT_EQ(e.CellText(2, 0, 6), "");
    EXPECT_EQ(e.CellText(3, 0, 0), "");
}

// The order names pattern 1 but the file holds only pattern 0. The load still succeeds and the
// pattern reads as empty cells, unlike a pattern outside the song, whose cells give an empty
// string.
TEST(PatternView, PatternMissingFromAShortFileShowsEmptyCells) {
    Engine e;
    ModuleBuilder b;
    b.Order({0, 1}).PatternsInFile(1).Cell(0, 0, 0, 1, 428);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    ASSERT_EQ(e.PatternAt(1), 1);
    EXPECT_EQ(e.CellText(1, 5, 3), "--- .. ...");
}

// Uses a new writer for each call but the engine goes on from where it stands, so only calls at
// the same point of a song compare. 1 << 16 bytes are 16384 stereo frames in four buffers.
std::vector<uint8_t> RenderSong(Engine& e, int bytes) {
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(e.DeviceRate());
    return test::RenderBuffers(e, w, 4, bytes / 4, false).bytes;
}

TEST(PatternView, AMutedChannelSoundsAsOnePannedToMute) {
    const ModuleBuilder module = test::FixtureModule(8);
    for (int channel : {0, 3, 7}) {
        Engine panned;
        test::OpenAt(panned);
        ASSERT_TRUE(test::LoadBuilt(panned, module));
        panned.SetChannelPan(channel, PanMute);
        panned.Play();
        Engine muted;
        test::OpenAt(muted);
        ASSERT_TRUE(test::LoadBuilt(muted, module));
        muted.SetChannelMuted(channel, true);
        EXPECT_TRUE(muted.ChannelMuted(channel));
        EXPECT_FALSE(muted.ChannelMuted((channel + 1) % 8));
        muted.Play();
        EXPECT_EQ(RenderSong(muted, 1 << 16), RenderSong(panned, 1 << 16)) << channel;
    }
}

TEST(PatternView, UnmutedAgainAndReloadedAllChannelsSound) {
    const ModuleBuilder module = test::FixtureModule(4);
    Engine plain;
    test::OpenAt(plain);
    ASSERT_TRUE(test::LoadBuilt(plain, module));
    plain.Play();
    const std::vector<uint8_t> expected = RenderSong(plain, 1 << 16);
    // A second reference from an engine that has already played once: state kept from one song
    // into the next is then the same on both sides of the last comparison.
    ASSERT_TRUE(test::LoadBuilt(plain, module));
    plain.Play();
    const std::vector<uint8_t> reloaded = RenderSong(plain, 1 << 16);

    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, module));
    e.SetChannelMuted(1, true);
    e.SetChannelMuted(1, false);
    e.SetChannelMuted(-1, true);  // out of range: ignored
    e.SetChannelMuted(40, true);
    e.Play();
    EXPECT_EQ(RenderSong(e, 1 << 16), expected);

    e.SetChannelMuted(2, true);
    ASSERT_TRUE(test::LoadBuilt(e, module));
    EXPECT_FALSE(e.ChannelMuted(2)) << "a load starts with every channel heard";
    e.Play();
    EXPECT_EQ(RenderSong(e, 1 << 16), reloaded);
}

}  // namespace
}  // namespace rdl
