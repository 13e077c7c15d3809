/*
 * Turns band levels into a picture of palette indices, whose colours come from the palette built
 * for the same mode. LED bars overwrite their own cells from the snapshot alone. Flames and
 * waterfall read back what the last call left in the picture, so it must survive between calls and
 * start out cleared. The Siggy modes clear it themselves and redraw everything from a ring of the
 * last 32 spectra, moving a pen along each.
 */
#include "displays/analyser_render.h"

#include <algorithm>

namespace rdl {

namespace {

uint8_t Limit255(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

Rgb Colour(int32_t red, int32_t green, int32_t blue) {
    return Rgb{Limit255(red), Limit255(green), Limit255(blue)};
}

uint8_t ToByte(int32_t v) {
    return uint8_t(std::clamp(v, 0, 255));
}

// LED Bars, Flames and Waterfall use the cell rows 4 to 66 (even rows; Flames also the odd ones).
constexpr int kFirstRow = 4;
constexpr int kLastRow = 66;

SiggyXTable BuildSiggyX() {
    // left(d) = floor(4.5 + 0.4d), right(d) = floor(255.5 − 0.4d), x = round(((31 − k)·left + k·right) / 31),
    // all in integers (tenths and a doubled numerator), so the table is exact.
    SiggyXTable table{};
    // Row 31 spans x 4 to 255 and row 0 only 16 to 243, so older rows look farther away and every
    // x fits a byte.
    for (int r = 0; r < 32; ++r) {
        const int d = 31 - r;
        const int left = (45 + 4 * d) / 10;
        const int right = (2555 - 4 * d) / 10;
        for (int k = 0; k < 32; ++k)
            table[size_t(r)][size_t(k)] = uint8_t((2 * ((31 - k) * left + k * right) + 31) / 62);
    }
    return table;
}

void Plot(const SiggyPen& pen, AnalyserPicture& picture) {
    const int32_t cx = pen.x;
    const int32_t cy = pen.y;
    if (cx < 0 || cx >= kPictureWidth) return;
    if (cy >= 0 && cy < kPictureHeight) picture.SetPixel(cx, cy, pen.lineColour);
    if (pen.mode != SiggyLines2 && pen.mode != SiggySolid) return;
    const uint8_t below = pen.mode == SiggySolid ? pen.fillColour : 0;
    const int32_t bottom = std::max(pen.floor + 1, 0);
    // Starts inside the picture even when the point lies above it, so a clipped peak still covers
    // what was drawn behind it.
    for (int32_t yy = std::min(cy - 1, kPictureHeight - 1); yy >= bottom; --yy) picture.SetPixel(cx, yy, below);
}

}  // namespace

void AnalyserPicture::SetCell(int g, int y, uint8_t v) {
    uint8_t* p = &pixels[size_t(y) * kPictureWidth + size_t(4 * g)];
    p[0] = p[1] = p[2] = p[3] = v;
}

void BuildPalette(int32_t mode, AnalyserPalette& palette) {
    palette.fill(Rgb{});
    palette[1] = Colour(127, 127, 127);
    palette[2] = Colour(0, 255, 0);
    palette[3] = Colour(255, 255, 0);
    palette[4] = Colour(255, 0, 0);
    switch (mode) {
        case Flames:
            for (int i = 1; i <= 16; ++i) {
                palette[size_t(4 + i)] = Colour(12 * i, 0, 0);
                palette[size_t(20 + i)] = Colour(192 + 4 * i, 16 * i, 0);
            }
            break;
        case Waterfall:
            for (int i = 1; i <= 16; ++i) {
                palette[size_t(i)] = Colour(0, 0, 12 * i);
                palette[size_t(16 + i)] = Colour(12 * i, 12 * i, 192 + 4 * i);
            }
            break;
        case SiggyLines:
        case SiggyLines2:
        case SiggySolid:
            // The Gray codes of 0 to 31 are again 0 to 31, each once, so index 0 is set too and
            // the background becomes (0, 7, 7).
            for (int i = 0; i < 32; ++i) palette[GrayIndex(i)] = Colour(0, 8 * i + 7, 8 * i + 7);
            break;
        default:
            break;
    }
}

void DrawLedBars(const BandSnapshot& bands, AnalyserPicture& picture) {
    for (int b = 0; b < kBandCount; ++b) {
        const int32_t level = bands.level[size_t(b)];
        const int32_t peak = bands.peak[size_t(b)];
        const int32_t hold = bands.hold[size_t(b)];
        for (int s = 1; s <= 32; ++s) {
            uint8_t colour = 1;  // an unlit segment
            // The level wins over the peak: level 10 with a held peak of 20 lights 1 to 10 and
            // marks 20, but a peak of 10 would not show.
            if (level >= s)
                colour = s <= 24 ? 2 : 3;
            else if (peak == s && hold > 0)
                colour = 4;
            picture.SetCell(2 * b + 1, 2 + 2 * s, colour);
        }
    }
}

void DrawFlames(const BandSnapshot& bands, AnalyserPicture& picture) {
    for (int b = 0; b < kBandCount; ++b) {
        const int32_t now = bands.now[size_t(b)];
        // 48 is only heat for the pass below, which replaces it in the same call with at most 36,
        // the end of the flame ramp.
        for (int s = 1; s <= 32 && s <= now; ++s) picture.SetCell(2 * b + 1, 2 + 2 * s, 48);
    }
    // In place, right to left and bottom to top: the visiting order is the look of the flames.
    for (int g = 63; g >= 1; --g) {
        for (int y = kFirstRow; y <= kLastRow; y += 2) {
            // The left cell is not yet smoothed, the lower and right ones are. 21/64 is just under
            // a third, so heat dies down: three cells of 36 give 35.
            int32_t v = (int32_t(picture.Cell(g - 1, y)) + picture.Cell(g, y - 2) + picture.Cell(g + 1, y)) * 21 / 64;
            if (v < 5)
                v = 0;
            else if (v > 36)
                v = 36;
            picture.SetCell(g, y, uint8_t(v));
            picture.SetCell(g, y + 1, uint8_t(v));
        }
    }
}

void DrawWaterfall(const BandSnapshot& bands, AnalyserPicture& picture) {
    for (int b = 0; b < kBandCount; ++b) picture.SetCell(2 * b + 1, kLastRow, ToByte(4 * bands.level[size_t(b)]));
    for (int b = 0; b + 1 < kBandCount; ++b)
        picture.SetCell(2 * b + 2, kLastRow, ToByte((4 * bands.level[size_t(b)] + 4 * bands.level[size_t(b + 1)]) / 2));
    // Left to right, bottom to top: each row pair moves down two rows, smoothed sideways.
    for (int g = 1; g <= 63; ++g) {
        // The last step reads row 68, which this mode leaves at 0, and so blanks the new row 66
        // once it has moved down. A cell keeps 7/8 of its own value: between empty neighbours 8
        // becomes 7, while 2 stays 2 through the rounding.
        for (int y = kFirstRow; y <= kLastRow + 2; y += 2) {
            int32_t v =
                ((int32_t(picture.Cell(g - 1, y)) + picture.Cell(g + 1, y)) / 2 + 7 * int32_t(picture.Cell(g, y)) + 2) /
                8;
            if (v > 31) v = 31;
            picture.SetCell(g, y - 2, uint8_t(v));
            picture.SetCell(g, y - 1, uint8_t(v));
        }
    }
}

const SiggyXTable& SiggyX() {
    static const SiggyXTable table = BuildSiggyX();
    return table;
}

void MoveTo(SiggyPen& pen, int32_t x, int32_t y) {
    pen.x = x;
    pen.y = y;
    pen.floor = std::min(pen.floor, y);
}

void LineTo(SiggyPen& pen, AnalyserPicture& picture, int32_t x, int32_t y) {
    const int32_t dx = x - pen.x;
    int32_t dy = y - pen.y;
    const int32_t step = dy >= 0 ? 1 : -1;
    if (dy < 0) dy = -dy;
    if (dy > dx) {
        int32_t e = dy / 2;
        // Ends on reaching x, whatever y is: from (0, 0) to (1, 4) it plots (0, 1), (0, 2) and (1,
        // 3), and the next segment starts from there.
        while (pen.x < x) {
            pen.y += step;
            e += dx;
            if (e > dy) {
                pen.x += 1;
                e -= dy;
            }
            Plot(pen, picture);
        }
    } else {
        int32_t e = dx / 2;
        while (pen.x < x) {
            pen.x += 1;
            e += dy;
            if (e > dx) {
                pen.y += step;
                e -= dx;
            }
            Plot(pen, picture);
        }
    }
    pen.floor = std::min(pen.floor, y);
}

void DrawSiggy(int32_t mode, const BandSnapshot& bands, SiggyState& siggy, AnalyserPicture& picture) {
    // With counter 5 the levels go to slot 5 and the counter becomes 6; below, r = 0 then reads
    // slot 6, the oldest, and r = 31 reads slot 5.
    auto& newest = siggy.history[size_t(uint32_t(siggy.counter) % 32u)];
    for (int b = 0; b < kBandCount; ++b) newest[size_t(b)] = ToByte(bands.level[size_t(b)]);
    siggy.counter = int32_t(uint32_t(siggy.counter) + 1u);  // wraps instead of overflowing

    picture.Clear();
    const SiggyXTable& xs = SiggyX();
    SiggyPen pen;
    pen.mode = mode;
    pen.floor = 71;
    // Oldest first, so that nearer rows paint over those behind them.
    for (int r = 0; r < 32; ++r) {
        const auto& row = siggy.history[size_t((uint32_t(r) + uint32_t(siggy.counter)) % 32u)];
        pen.lineColour = pen.fillColour = GrayIndex(r);
        const int32_t base = 63 - 2 * r;
        if (base > 1) {
            pen.floor = base - 2;
        } else {
            pen.floor = 0;
            pen.fillColour = 0;  // the newest row is never filled
        }
        for (int k = 0; k < 32; ++k) {
            const int32_t x = xs[size_t(r)][size_t(k)];
            // Rounds up, with heights scaled from 33/64 at the back to full size in front: level
            // 32 rises 17 rows at r = 0 and 32 at r = 31.
            const int32_t y = (int32_t(row[size_t(k)]) * (r + 33) + 63) / 64 + base;
            if (k == 0)
                MoveTo(pen, x, y);
            else
                LineTo(pen, picture, x, y);
        }
    }
}

}  // namespace rdl
