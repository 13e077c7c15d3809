// The pattern window's Qt-free part: the lines around the current row, their text, the header's
// columns and what a click there does to the mutes.
#include "toolwindows/pattern_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace rdl {
namespace {

// Slot i of the result holds row - lines / 2 + i, and any value outside 0..rows-1 becomes -1, a
// blank line. Row 10 on 5 lines starts at 10 - 2 = 8; row -1 on 3 lines gives -2, -1, 0, shown as
// -1, -1, 0.
TEST(PatternView, TheCurrentRowStandsOnTheMiddleLine) {
    struct Case {
        int row, rows, lines;
        std::vector<int32_t> shown;
    };
    const std::vector<Case> cases = {
        {0, 64, 5, {-1, -1, 0, 1, 2}},                                       // the start: blank lines above
        {10, 64, 5, {8, 9, 10, 11, 12}}, {63, 64, 5, {61, 62, 63, -1, -1}},  // the end: blank lines below
        {1, 2, 5, {-1, 0, 1, -1, -1}},                                       // a short pattern
        {-1, 64, 3, {-1, -1, 0}},                                            // nothing played yet
        {5, 0, 3, {-1, -1, -1}},                                             // no pattern
        {5, 64, 4, {3, 4, 5, 6}},                                            // an even count: the lower middle
    };
    for (const Case& c : cases) EXPECT_EQ(VisibleRows(c.row, c.rows, c.lines), c.shown) << c.row << "/" << c.rows;
}

TEST(PatternView, LineTextAndTitle) {
    // The row number is two hex digits, and an empty cell text is drawn as the empty-cell pattern,
    // so the columns stay aligned.
    EXPECT_EQ(RowLine(0x1F, {"C-2 01 A0F", "--- .. ...", ""}), "1F |C-2 01 A0F|--- .. ...|--- .. ...");
    EXPECT_EQ(RowLine(3, {"C-2 01 A0F-long"}), "03 |C-2 01 A0F") << "a longer cell is cut to its column";
    EXPECT_EQ(RowLine(0, {}), "00 ");
    EXPECT_EQ(PatternTitle(3, 12), "Order 03  Pattern 12");
    EXPECT_EQ(PatternTitle(127, 100), "Order 127  Pattern 100");
    // Order and pattern are decimal with at least two digits; a negative pattern replaces the
    // whole title.
    EXPECT_EQ(PatternTitle(0, -1), "No pattern");
}

TEST(PatternView, HeaderColumnsBelongToTheirChannels) {
    struct Case {
        int column, channels, channel;
    };
    // The row number and its space take columns 0 to 2, then each channel takes 11: a bar and ten
    // characters. Column 14 is (14 - 3) / 11 = 1; column 47 would be channel 4, which exists only
    // in the wider song.
    for (const Case& c : {Case{0, 4, -1}, Case{2, 4, -1}, Case{3, 4, 0}, Case{13, 4, 0}, Case{14, 4, 1}, Case{46, 4, 3},
                          Case{47, 4, -1}, Case{47, 8, 4}, Case{3, 0, -1}}) {
        EXPECT_EQ(ChannelAtColumn(c.column, c.channels), c.channel) << c.column << " of " << c.channels;
    }
}

TEST(PatternView, ClickMutesAndRightClickSolos) {
    struct Case {
        const char* name;
        // Bit c set means channel c is muted, so 0b0100 mutes channel 2 alone.
        uint64_t mutes;
        bool right;
        int channel, channels;
        uint64_t after;
    };
    const std::vector<Case> cases = {
        {"click mutes", 0b0000, false, 2, 4, 0b0100},
        {"click again unmutes", 0b0100, false, 2, 4, 0b0000},
        {"right-click solos", 0b0000, true, 1, 4, 0b1101},
        {"right-click on the soloed one: all on", 0b1101, true, 1, 4, 0b0000},
        {"right-click on another moves the solo", 0b1101, true, 3, 4, 0b0111},
        {"right-click with some muted solos", 0b0011, true, 0, 4, 0b1110},
        {"eight channels", 0, true, 7, 8, 0x7F},
        {"out of range leaves the mutes", 0b0001, true, 4, 4, 0b0001},
    };
    for (const Case& c : cases) {
        const uint64_t after = c.right ? Solo(c.mutes, c.channel, c.channels) : ToggleMute(c.mutes, c.channel);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

TEST(PatternView, LevelIsThePeakOfTheCapture) {
    const int32_t silent[4] = {0, 0, 0, 0};
    const int32_t loud[4] = {100, -8192, 4000, 0};
    const int32_t half[3] = {4096, -2000, 0};
    EXPECT_EQ(LevelOfValues(silent, 4), 0);
    EXPECT_EQ(LevelOfValues(loud, 4), 255);
    // The peak counts by magnitude, so -8192 above reaches 255. Half of that, 4096, gives 127.5,
    // which is cut to 127.
    EXPECT_EQ(LevelOfValues(half, 3), 127);
}

}  // namespace
}  // namespace rdl
