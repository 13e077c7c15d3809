/*
 * Checks the analyser's drawing code by rendering made-up band values into a picture of palette
 * indices and reading single pixels or cells back. The LED, flame and waterfall renderers work in
 * cells four pixels wide, with band b at cell 2b + 1, while the Siggy modes draw lines pixel by
 * pixel through a pen. Flames, waterfall and Siggy build on earlier updates, the first two through
 * the picture itself and Siggy through its SiggyState, so those tests depend on the number and
 * order of draw calls. BuildPalette is tested apart from the drawing, as the pictures hold only
 * indices.
 */
#include "displays/analyser_render.h"

#include <gtest/gtest.h>

#include <vector>

namespace rdl {
namespace {

// Both ends are included: cells 9 to 12 give four values, and 0 to 64 give the 65 cells of a full
// row.
std::vector<int> CellsOfRow(const AnalyserPicture& p, int y, int firstCell, int lastCell) {
    std::vector<int> cells;
    for (int g = firstCell; g <= lastCell; ++g) cells.push_back(p.Cell(g, y));
    return cells;
}

// Whether every cell's four pixels agree (the cell renderers never write half a cell).
bool CellsAreWhole(const AnalyserPicture& p) {
    // Each pixel is compared with the first of its group of four: x = 7 is checked against x = 4.
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
            if (p.Pixel(x, y) != p.Pixel(x - x % 4, y)) return false;
    return true;
}

TEST(BuildPalette, CommonEntriesAndModeColours) {
    struct Case {
        int32_t mode;
        int entry;
        Rgb expected;
    };
    // The cases sit at the ends of each colour ramp and one entry past it, which must be black.
    // Flames rise by 12 in red from entry 5 (12) to entry 20 (192), then green joins in. In the
    // Siggy modes row r has brightness 8r + 7 at entry GrayIndex(r), so entry 3 belongs to row 2
    // and holds 23.
    const std::vector<Case> cases = {
        {LedBars, 0, {0, 0, 0}},         {LedBars, 1, {127, 127, 127}},    {LedBars, 2, {0, 255, 0}},
        {LedBars, 3, {255, 255, 0}},     {LedBars, 4, {255, 0, 0}},        {LedBars, 5, {0, 0, 0}},
        {Flames, 4, {255, 0, 0}},        {Flames, 5, {12, 0, 0}},          {Flames, 20, {192, 0, 0}},
        {Flames, 21, {196, 16, 0}},      {Flames, 36, {255, 255, 0}},      {Flames, 37, {0, 0, 0}},
        {Waterfall, 1, {0, 0, 12}},      {Waterfall, 4, {0, 0, 48}},       {Waterfall, 16, {0, 0, 192}},
        {Waterfall, 17, {12, 12, 196}},  {Waterfall, 32, {192, 192, 255}}, {Waterfall, 33, {0, 0, 0}},
        {SiggyLines, 0, {0, 7, 7}},      {SiggySolid, 1, {0, 15, 15}},     {SiggyLines2, 3, {0, 23, 23}},
        {SiggyLines, 16, {0, 255, 255}}, {SiggyLines, 32, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        AnalyserPalette palette;
        palette.fill(Rgb{1, 2, 3});  // leftovers must not survive a rebuild
        BuildPalette(c.mode, palette);
        EXPECT_EQ(palette[size_t(c.entry)], c.expected) << "mode " << c.mode << " entry " << c.entry;
    }
}

// Entry 4 is red in the LED and flame palettes but part of the blue ramp here, 4 × 12 = 48. It
// must come out right whichever palette was built before.
TEST(BuildPalette, WaterfallTwiceStillGivesEntryFourItsBlue) {
    AnalyserPalette palette;
    BuildPalette(Waterfall, palette);
    BuildPalette(Waterfall, palette);
    EXPECT_EQ(palette[4], (Rgb{0, 0, 48}));
    BuildPalette(LedBars, palette);
    EXPECT_EQ(palette[4], (Rgb{255, 0, 0}));
}

TEST(DrawLedBars, SegmentsColoursAndPeakMarker) {
    // The peak stays at 30 in both rounds; only a hold above 0 makes its marker visible, otherwise
    // segment 30 looks unlit.
    for (int32_t hold : {5, 0}) {
        BandSnapshot bands;
        bands.level[0] = 25;
        bands.peak[0] = 30;
        bands.hold[0] = hold;
        AnalyserPicture p;
        DrawLedBars(bands, p);
        for (int s = 1; s <= 32; ++s) {
            int expected = 1;
            if (s <= 24)
                expected = 2;
            else if (s == 25)
                expected = 3;
            else if (s == 30 && hold > 0)
                expected = 4;
            // Segment s is drawn at row 2 + 2s, so 1 to 32 take the even rows 4 to 66 and the odd
            // rows between them stay black.
            EXPECT_EQ(p.Cell(1, 2 + 2 * s), expected) << "segment " << s << " hold " << hold;
        }
        // Between the segments and beside the bars everything stays black.
        EXPECT_EQ(p.Cell(1, 5), 0);
        EXPECT_EQ(p.Cell(0, 4), 0);
        EXPECT_EQ(p.Cell(2, 4), 0);
        EXPECT_EQ(p.Cell(1, 68), 0);
        EXPECT_EQ(p.Pixel(4, 4), 2);
        EXPECT_EQ(p.Pixel(7, 4), 2);
        EXPECT_EQ(p.Cell(63, 4), 1);  // band 31's unlit segment
        EXPECT_TRUE(CellsAreWhole(p));
    }
}

TEST(DrawFlames, OneFuelCellBurnsIntoItsRightNeighbour) {
    BandSnapshot bands;
    // A value of 1 fuels one segment, rows 4 and 5 of cell 1. After the update the fuel cell is 0
    // and only cell 2 is lit.
    bands.now[0] = 1;
    AnalyserPicture p;
    DrawFlames(bands, p);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int g = 0; g <= 64; ++g) {
            const int expected = (g == 2 && (y == 4 || y == 5)) ? 15 : 0;
            EXPECT_EQ(p.Cell(g, y), expected) << "cell " << g << " row " << y;
        }
    EXPECT_TRUE(CellsAreWhole(p));
}

TEST(DrawFlames, FullBandFirstUpdate) {
    BandSnapshot bands;
    bands.now[10] = 32;
    AnalyserPicture p;
    DrawFlames(bands, p);
    // Band 10 has its fuel at cell 21. The three rows lie low, in the middle and at the last
    // segment, 2 + 2 × 32 = 66, and must look alike.
    for (int y : {20, 40, 66}) EXPECT_EQ(CellsOfRow(p, y, 21, 22), (std::vector<int>{10, 22})) << "row " << y;
    // Shown values are 0 or flame colours 5 to 36; the fuel value itself never stays.
    for (uint8_t v : p.pixels) EXPECT_TRUE(v == 0 || (v >= 5 && v <= 36)) << int(v);
}

TEST(DrawWaterfall, FirstAndSecondUpdate) {
    BandSnapshot bands;
    bands.level[5] = 8;
    AnalyserPicture p;
    DrawWaterfall(bands, p);
    // New levels enter at rows 64 and 65, spread sideways around band 5's cell 11.
    for (int y : {64, 65}) EXPECT_EQ(CellsOfRow(p, y, 9, 12), (std::vector<int>{1, 16, 29, 14})) << "row " << y;
    for (int y : {66, 67}) EXPECT_EQ(CellsOfRow(p, y, 0, 64), std::vector<int>(65, 0)) << "row " << y;
    EXPECT_EQ(CellsOfRow(p, 62, 11, 13), (std::vector<int>{1, 2, 1}));

    DrawWaterfall(BandSnapshot{}, p);
    for (int y : {64, 65}) EXPECT_EQ(CellsOfRow(p, y, 0, 64), std::vector<int>(65, 0)) << "row " << y;
    // The line that was 1, 16, 29, 14 at row 64 has moved down two rows and blurred to 2, 16, 26,
    // 12, while the silent update left row 64 empty.
    EXPECT_EQ(CellsOfRow(p, 62, 9, 12), (std::vector<int>{2, 16, 26, 12}));
    EXPECT_EQ(p.Cell(0, 62), 0);
    EXPECT_EQ(p.Cell(64, 62), 0);
    EXPECT_TRUE(CellsAreWhole(p));
}

TEST(DrawWaterfall, LoudBandsAreLimitedToThirtyOne) {
    BandSnapshot bands;
    bands.level.fill(32);
    AnalyserPicture p;
    // At two rows an update, a line entering at row 64 needs 32 updates to reach row 0, so 40 fill
    // the whole way down with loud values.
    for (int i = 0; i < 40; ++i) DrawWaterfall(bands, p);
    for (uint8_t v : p.pixels) EXPECT_LE(v, 31);
}

// The oldest row is 12 pixels narrower on each side than the newest (4 to 16 and 255 to 243),
// which gives the landscape its depth. Within every row the points must run strictly from left to
// right.
TEST(SiggyX, NewestAndOldestRows) {
    const SiggyXTable& xs = SiggyX();
    EXPECT_EQ(xs[31][0], 4);
    EXPECT_EQ(xs[31][1], 12);
    EXPECT_EQ(xs[31][2], 20);
    EXPECT_EQ(xs[31][3], 28);
    EXPECT_EQ(xs[31][30], 247);
    EXPECT_EQ(xs[31][31], 255);
    EXPECT_EQ(xs[0][0], 16);
    EXPECT_EQ(xs[0][31], 243);
    for (int r = 0; r < 32; ++r)
        for (int k = 1; k < 32; ++k) EXPECT_GT(xs[size_t(r)][size_t(k)], xs[size_t(r)][size_t(k - 1)]) << r << " " << k;
}

// The values equal i ^ (i >> 1), for example 5 ^ 2 = 7. Each index from 0 to 31 occurs once, so no
// two history rows share a palette entry.
TEST(GrayIndex, ReflectedGrayCode) {
    const std::vector<int> expected = {0,  1,  3,  2,  6,  7,  5,  4,  12, 13, 15, 14, 10, 11, 9,  8,
                                       24, 25, 27, 26, 30, 31, 29, 28, 20, 21, 23, 22, 18, 19, 17, 16};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(GrayIndex(i), expected[size_t(i)]) << i;
}

// The segment falls 32 rows over 8 columns. The pen keeps the y it really reached, 2, and not the
// 1 it was asked for; only floor ends at 1.
TEST(LineTo, SteepSegmentStopsShortOfItsEnd) {
    AnalyserPicture p;
    SiggyPen pen;
    MoveTo(pen, 4, 33);
    LineTo(pen, p, 12, 1);
    EXPECT_EQ(pen.x, 12);
    EXPECT_EQ(pen.y, 2);
    EXPECT_EQ(pen.floor, 1);
}

TEST(LineTo, PlotsOnlyInsideThePicture) {
    AnalyserPicture p;
    SiggyPen pen;
    pen.mode = SiggySolid;
    pen.lineColour = pen.fillColour = 9;
    MoveTo(pen, 250, 80);
    LineTo(pen, p, 300, -20);  // leaves the picture on two sides
    // Starting left of the picture must not lose the visible part: columns 0 to 5 are still
    // plotted.
    MoveTo(pen, -10, 0);
    LineTo(pen, p, 5, 0);
    EXPECT_EQ(p.Pixel(0, 0), 9);
    EXPECT_EQ(p.Pixel(5, 0), 9);
}

// The pixels of a Siggy picture drawn from silence, for one mode.
AnalyserPicture SilentSiggy(int32_t mode) {
    SiggyState siggy;
    AnalyserPicture p;
    p.pixels.fill(77);  // the picture is cleared before each landscape
    // A fresh state means all the history rows are silent, so one call gives the full resting
    // picture.
    DrawSiggy(mode, BandSnapshot{}, siggy, p);
    EXPECT_EQ(siggy.counter, 1);
    return p;
}

TEST(DrawSiggy, LinesInSilenceAreHorizontalRows) {
    const SiggyXTable& xs = SiggyX();
    for (int32_t mode : {SiggyLines, SiggyLines2, SiggySolid}) {
        const AnalyserPicture p = SilentSiggy(mode);
        for (int y = 0; y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x) {
                int expected = 0;
                for (int r = 0; r < 32; ++r) {
                    // The first point is left out because MoveTo only places the pen; the last
                    // point is plotted.
                    const bool onRow = x > xs[size_t(r)][0] && x <= xs[size_t(r)][31];
                    // Row 0, the oldest, lies at y = 63 and row 31 at y = 1. GrayIndex(0) is 0, so
                    // the oldest row has the same value as the cleared background.
                    if (onRow && y == 63 - 2 * r) expected = GrayIndex(r);
                    // The fill takes the one pixel row between a line and the next newer one: for
                    // r = 0 that is y = 62, between 63 and 61. The newest row has no fill, so y =
                    // 0 stays empty.
                    if (onRow && mode == SiggySolid && r < 31 && y == 62 - 2 * r) expected = GrayIndex(r);
                }
                ASSERT_EQ(p.Pixel(x, y), expected) << "mode " << mode << " x " << x << " y " << y;
            }
    }
}

TEST(DrawSiggy, HistoryScrollsAndNewestRowIsAtFullHeight) {
    const SiggyXTable& xs = SiggyX();
    SiggyState siggy;
    AnalyserPicture p;
    BandSnapshot loud;
    loud.level[0] = 32;
    DrawSiggy(SiggyLines, loud, siggy, p);
    // The newest row (r = 31, base 1) starts at (4, 33); MoveTo draws nothing, the steep
    // segment down to point 1 plots from (4, 32).
    EXPECT_EQ(p.Pixel(4, 33), 0);
    EXPECT_EQ(p.Pixel(4, 32), GrayIndex(31));
    // One silent update later the loud spectrum is row 30 (base 3, scale 63/64): it starts at
    // y = (32 × 63 + 63) / 64 + 3 = 35, and the newest row is flat at y = 1.
    DrawSiggy(SiggyLines, BandSnapshot{}, siggy, p);
    EXPECT_EQ(siggy.counter, 2);
    EXPECT_EQ(p.Pixel(xs[30][0], 34), GrayIndex(30));
    // The loud line has moved away with its row, and nothing of the previous picture may stay
    // behind.
    EXPECT_EQ(p.Pixel(4, 32), 0);
    EXPECT_EQ(p.Pixel(100, 1), GrayIndex(31));
}

TEST(DrawSiggy, HighLevelsNeverWriteOutsideThePicture) {
    // Levels above 32 (a torn read) must still stay inside the 72 rows.
    SiggyState siggy;
    AnalyserPicture p;
    BandSnapshot bands;
    bands.level.fill(255);
    // The state is shared by all three modes, and 33 updates are more than the 32 history rows, so
    // each row holds the excessive level. No pixel is compared: the test passes when the drawing
    // returns.
    for (int32_t mode : {SiggyLines, SiggyLines2, SiggySolid})
        for (int i = 0; i < 33; ++i) DrawSiggy(mode, bands, siggy, p);
    SUCCEED();
}

}  // namespace
}  // namespace rdl
