/*
 * Turns one channel's 64 values, or a single level, into a 64 by 32 picture of palette indices,
 * and maps points and style letters to panes. The colour comes from the column alone: drawing
 * stores column + 1, and the palette builder fills entries 1 to 64 to match, so the two must
 * change together. Each draw clears the picture first, so nothing carries over between calls
 * except the pane's style, which selects the drawing method.
 */
#include "displays/wave_panes.h"

#include <algorithm>

namespace rdl {

namespace {

struct GradientStop {
    int32_t red, green, blue;
};

// Eight gradients of eight entries; each ends on the colour the next one starts from.
constexpr std::array<GradientStop, 9> kGradient{{
    {255, 0, 0},
    {204, 50, 50},
    {255, 255, 0},
    {153, 204, 50},
    {0, 255, 0},
    {112, 219, 219},
    {0, 0, 255},
    {160, 95, 160},
    {79, 47, 79},
}};

// ((7 − i) × a + i × b) / 7 rounded to the nearest, halves upward (all terms are non-negative).
uint8_t Blend(int32_t a, int32_t b, int32_t i) {
    // Doubling the sum and adding 7 before dividing by 14 rounds without fractions: a = 255, b =
    // 204, i = 1 gives (2 × 1734 + 7) / 14 = 248.
    return uint8_t((2 * ((7 - i) * a + i * b) + 7) / 14);
}

// level(v) = v / 512 truncating toward zero, + 16: rows 0 to 31 cover −8192 to 8191.
int32_t Level(int32_t v) {
    return v / 512 + 16;
}

// There is no bounds check here: callers must keep x in 0..63 and y in 0..31.
void Put(WavePane& pane, int x, int y) {
    pane.pixels[size_t(y) * kPaneWidth + size_t(x)] = uint8_t(x + 1);
}

}  // namespace

WavePalette BuildWavePalette() {
    WavePalette palette{};
    for (int g = 0; g < 8; ++g) {
        const GradientStop& from = kGradient[size_t(g)];
        const GradientStop& to = kGradient[size_t(g + 1)];
        for (int i = 0; i < 8; ++i) {
            palette[size_t(1 + 8 * g + i)] =
                Rgb{Blend(from.red, to.red, i), Blend(from.green, to.green, i), Blend(from.blue, to.blue, i)};
        }
    }
    return palette;
}

WavePanes MakeWavePanes() {
    WavePanes panes{};
    for (int c = 0; c < kPaneCount; ++c) {
        panes[size_t(c)].x = 5 + 70 * (c % 4);
        panes[size_t(c)].y = c < 4 ? 42 : 5;  // channels 1 to 4 form the upper row
    }
    return panes;
}

void DrawPane(WavePane& pane, const int32_t values[kPaneValues]) {
    pane.pixels.fill(0);
    switch (pane.style) {
        case LineStyle: {
            int32_t cur = std::clamp(Level(values[0]), 0, kPaneHeight - 1);
            for (int x = 0; x < kPaneValues; ++x) {
                const int32_t t = Level(values[x]);  // not limited: beyond the pane only the edge is drawn
                // A step is drawn as a vertical run in the new column: from cur 16 to t 19 it
                // plots rows 17, 18 and 19. The loops stop at the pane's edges, so cur stays a
                // valid row even when t is not.
                if (cur == t) {
                    Put(pane, x, cur);
                    continue;
                }
                while (cur < t && cur < kPaneHeight - 1) Put(pane, x, ++cur);
                while (cur > t && cur > 0) Put(pane, x, --cur);
            }
            break;
        }
        case SolidStyle:
            for (int x = 0; x < kPaneValues; ++x) {
                int32_t q = values[x] / 512;
                // The limit of 15 keeps 16 − a and 16 + a within rows 1 to 31. Dividing before
                // negating also avoids overflow for the lowest int32_t.
                const int32_t a = std::min(q < 0 ? -q : q, 15);
                for (int y = 16 - a; y <= 16 + a; ++y) Put(pane, x, y);
            }
            break;
        case WaveStyle:
            for (int x = 0; x < kPaneValues; ++x) {
                // Only the top needs limiting, since a negative t leaves the loop below empty.
                const int32_t t = std::min(Level(values[x]), kPaneHeight - 1);
                for (int y = 0; y <= t; ++y) Put(pane, x, y);
            }
            break;
        case PixelStyle:
            for (int x = 0; x < kPaneValues; ++x) {
                const int32_t t = Level(values[x]);
                if (t >= 0 && t < kPaneHeight) Put(pane, x, t);
            }
            break;
        default:
            break;
    }
}

void DrawLevelBar(WavePane& pane, int32_t level) {
    pane.pixels.fill(0);
    // Rounds to the nearest row: level 3 gives 0 rows, 4 gives 1 and 255 gives all 32.
    const int32_t rows = (std::clamp(level, 0, 255) * kPaneHeight + 127) / 255;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kPaneWidth; ++x) Put(pane, x, y);
}

int PaneAt(const WavePanes& panes, int32_t px, int32_t py) {
    for (int c = 0; c < kPaneCount; ++c) {
        const WavePane& p = panes[size_t(c)];
        if (p.x <= px && px <= p.x + kPaneWidth && p.y <= py && py <= p.y + kPaneHeight) return c;
    }
    return -1;
}

void ApplyWaveStyles(const std::string& text, WavePanes& panes) {
    for (int c = 0; c < kPaneCount && size_t(c) < text.size(); ++c) {
        switch (text[size_t(c)]) {
            case 'L':
                panes[size_t(c)].style = LineStyle;
                break;
            case 'S':
                panes[size_t(c)].style = SolidStyle;
                break;
            case 'W':
                panes[size_t(c)].style = WaveStyle;
                break;
            case 'D':
                panes[size_t(c)].style = PixelStyle;
                break;
            default:
                break;
        }
    }
}

std::string FormatWaveStyles(const WavePanes& panes) {
    // Starting from all L means that Line, or a style value outside the enum, needs no case below.
    std::string text = "LLLLLLLL";
    for (int c = 0; c < kPaneCount; ++c) {
        switch (panes[size_t(c)].style) {
            case SolidStyle:
                text[size_t(c)] = 'S';
                break;
            case WaveStyle:
                text[size_t(c)] = 'W';
                break;
            case PixelStyle:
                text[size_t(c)] = 'D';
                break;
            default:
                break;
        }
    }
    return text;
}

}  // namespace rdl
