/*
 * Draws 64 by 32 pixel wave panes from fixed channel values and compares the lit rows of their
 * columns with rows worked out by hand. Drawn prepares and draws a pane, RowsOfColumn reads a
 * column back bottom up, and Range spells out the expected run of rows. The level bar goes through
 * the same readback. The palette, the hit test and the text form of the styles are checked
 * directly, without drawing.
 */
#include "displays/wave_panes.h"

#include <gtest/gtest.h>

#include <vector>

namespace rdl {
namespace {

// The rows drawn in column x of a pane, bottom up; every drawn pixel must be x + 1.
std::vector<int> RowsOfColumn(const WavePane& pane, int x) {
    std::vector<int> rows;
    for (int y = 0; y < kPaneHeight; ++y) {
        const int v = pane.Pixel(x, y);
        if (v != 0) {
            EXPECT_EQ(v, x + 1) << "column " << x << " row " << y;
            rows.push_back(y);
        }
    }
    return rows;
}

// Both ends are included, and a range whose end lies below its start is empty: the level bar test
// relies on Range(0, -1) for no rows.
std::vector<int> Range(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}

// Columns past firstValues take the value rest. firstValues must hold at most kPaneValues entries,
// since the copy is not bounded.
WavePane Drawn(int32_t style, const std::vector<int32_t>& firstValues, int32_t rest) {
    std::array<int32_t, kPaneValues> values{};
    values.fill(rest);
    for (size_t i = 0; i < firstValues.size(); ++i) values[i] = firstValues[i];
    WavePane pane;
    // A leftover 9 would show in RowsOfColumn as a wrong colour, or in column 8, where 9 is the
    // right colour, as extra rows.
    pane.pixels.fill(9);  // drawing starts from a cleared pane
    pane.style = style;
    DrawPane(pane, values.data());
    return pane;
}

TEST(DrawPane, SilenceInEachStyle) {
    struct Case {
        int32_t style;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {LineStyle, {16}}, {SolidStyle, {16}}, {WaveStyle, Range(0, 16)}, {PixelStyle, {16}}};
    for (const Case& c : cases) {
        const WavePane pane = Drawn(c.style, {}, 0);
        for (int x = 0; x < kPaneWidth; ++x)
            EXPECT_EQ(RowsOfColumn(pane, x), c.rows) << "style " << c.style << " column " << x;
    }
}

TEST(DrawPane, LevelsAtAndBeyondTheEdges) {
    struct Case {
        int32_t style;
        int32_t value;
        std::vector<int> rows;  // of column 0
    };
    // The row is 16 + value / 512, rounded toward zero: 8191 gives 15 and row 31, while 8192 gives
    // row 32, just outside. Solid mirrors the level around row 16, so -600 lights 15 to 17, and a
    // huge value is cut to 15 rows on either side, which leaves row 0 dark.
    const std::vector<Case> cases = {
        {PixelStyle, 8191, {31}},
        {PixelStyle, -8192, {0}},
        {PixelStyle, 8192, {}},
        {WaveStyle, 8192, Range(0, 31)},
        {WaveStyle, -8192, {0}},
        {WaveStyle, -9000, {}},
        {SolidStyle, -600, {15, 16, 17}},
        {SolidStyle, 511, {16}},
        {SolidStyle, 100000, Range(1, 31)},
        {LineStyle, 8192, {}},
        {LineStyle, -100000, {}},
    };
    for (const Case& c : cases) {
        const WavePane pane = Drawn(c.style, {c.value}, c.value);
        EXPECT_EQ(RowsOfColumn(pane, 0), c.rows) << "style " << c.style << " value " << c.value;
    }
}

TEST(DrawPane, LineJoinsConsecutiveValues) {
    // The levels are 16, 24, 24, 8, 8. A column's run starts one row past the previous level, so
    // column 1 rises through 17 to 24 and column 3 falls through 23 to 8; an unchanged level draws
    // one pixel.
    const WavePane pane = Drawn(LineStyle, {0, 4096, 4096, -4096}, -4096);
    EXPECT_EQ(RowsOfColumn(pane, 0), std::vector<int>{16});
    EXPECT_EQ(RowsOfColumn(pane, 1), Range(17, 24));
    EXPECT_EQ(RowsOfColumn(pane, 2), std::vector<int>{24});
    EXPECT_EQ(RowsOfColumn(pane, 3), Range(8, 23));
    EXPECT_EQ(RowsOfColumn(pane, 4), std::vector<int>{8});
}

TEST(DrawPane, LineBeyondThePaneDrawsTheEdgeOnlyWhereReached) {
    // Level 32 is outside: the run stops at row 31, later columns at that level draw nothing.
    const WavePane pane = Drawn(LineStyle, {8000, 9000, 9000}, 9000);
    EXPECT_EQ(RowsOfColumn(pane, 0), std::vector<int>{31});
    EXPECT_EQ(RowsOfColumn(pane, 1), std::vector<int>{});
    EXPECT_EQ(RowsOfColumn(pane, 2), std::vector<int>{});
}

TEST(DrawPane, ExtremeValuesAreSafe) {
    for (int32_t style : {0, 1, 2, 3, 7})
        for (int32_t v : {INT32_MIN, INT32_MAX}) {
            // INT32_MIN beside INT32_MAX is the longest join a line can get, and INT32_MIN has no
            // positive int32_t counterpart for a mirrored style. RowsOfColumn also checks the
            // colours.
            const WavePane pane = Drawn(style, {v, INT32_MIN, INT32_MAX}, v);
            for (int x = 0; x < kPaneWidth; ++x) EXPECT_LE(RowsOfColumn(pane, x).size(), size_t(kPaneHeight));
        }
}

TEST(DrawLevelBar, FillsItsShareOfTheRowsFromTheBottom) {
    struct Case {
        int32_t level;
        int rows;  // rows filled in every column
    };
    // 255 fills the pane, so a row stands for about 8 levels; 4 already lights the first row, and
    // levels outside 0 to 255 are held to an empty or full bar.
    const Case cases[] = {{0, 0}, {-5, 0}, {4, 1}, {128, 16}, {255, 32}, {1000, 32}};
    for (const Case& c : cases) {
        WavePane pane;
        pane.pixels.fill(9);  // a bar starts from a cleared pane
        DrawLevelBar(pane, c.level);
        for (int x = 0; x < kPaneWidth; ++x)
            EXPECT_EQ(RowsOfColumn(pane, x), Range(0, c.rows - 1)) << "level " << c.level << " column " << x;
    }
}

TEST(WavePalette, GradientEntries) {
    const WavePalette palette = BuildWavePalette();
    struct Case {
        int entry;
        Rgb colour;
    };
    // Column x uses entry x + 1. The colours run in stretches of eight entries, and a stretch
    // starts with the colour that ended the one before, hence equal entries 8 and 9. Entry 60 is
    // 3/7 of the way from 57 to 64: red is 160 - 81 * 3 / 7, about 125.
    const std::vector<Case> cases = {
        {0, {0, 0, 0}},       {1, {255, 0, 0}},    {2, {248, 7, 7}},     {8, {204, 50, 50}},    {9, {204, 50, 50}},
        {16, {255, 255, 0}},  {17, {255, 255, 0}}, {33, {0, 255, 0}},    {41, {112, 219, 219}}, {49, {0, 0, 255}},
        {57, {160, 95, 160}}, {64, {79, 47, 79}},  {60, {125, 74, 125}},
    };
    for (const Case& c : cases) EXPECT_EQ(palette[size_t(c.entry)], c.colour) << "entry " << c.entry;
}

TEST(WavePanes, PositionsAndHitTest) {
    const WavePanes panes = MakeWavePanes();
    struct Case {
        int32_t x, y;
        int pane;
    };
    // y counts upward from the bottom of the client. Panes start 70 apart from x 5, with the rows
    // at y 5 and 42. The far edges count as inside: pane 0 takes x 5 to 69 and y 42 to 74, so 70
    // is a miss.
    const std::vector<Case> cases = {
        {5, 42, 0},   {69, 74, 0},  {75, 42, 1}, {215, 74, 3}, {279, 42, 3}, {5, 5, 4},     {219, 20, 7},
        {70, 50, -1}, {72, 50, -1}, {4, 42, -1}, {5, 41, -1},  {10, 38, -1}, {280, 42, -1}, {0, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(PaneAt(panes, c.x, c.y), c.pane) << c.x << "," << c.y;
    for (int c = 0; c < kPaneCount; ++c) EXPECT_EQ(panes[size_t(c)].style, LineStyle);
}

TEST(WaveStyles, ReadAndWrite) {
    struct Case {
        std::string text;
        std::string result;  // starting from "DDDDDDDD"
    };
    // A letter applies to the pane at its own position. An unknown one, lower case included, uses
    // up its position but leaves that pane as it was; short text leaves the remaining panes alone,
    // and letters past the eighth are ignored.
    const std::vector<Case> cases = {
        {"SWD", "SWDDDDDD"},      {"LLLLLLLL", "LLLLLLLL"}, {"", "DDDDDDDD"},
        {"LxSyWz?L", "LDSDWDDL"}, {"lsw", "DDDDDDDD"},      {"SSSSSSSSSSSS", "SSSSSSSS"},
    };
    for (const Case& c : cases) {
        WavePanes panes = MakeWavePanes();
        // Starting from a style other than the default LineStyle makes an applied L
        // distinguishable from an untouched pane.
        for (auto& p : panes) p.style = PixelStyle;
        ApplyWaveStyles(c.text, panes);
        EXPECT_EQ(FormatWaveStyles(panes), c.result) << c.text;
    }
}

}  // namespace
}  // namespace rdl
