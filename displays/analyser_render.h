#pragma once
// The analyser's six display modes drawn into its 260 × 72 picture of palette indices, and the
// palette of each mode. Qt-free; main thread only.

#include "displays/palette.h"
#include "displays/spectrum.h"

#include <array>
#include <cstdint>

namespace rdl {

inline constexpr int kPictureWidth = 260;
inline constexpr int kPictureHeight = 72;
inline constexpr int kAnalyserColours = 65;

enum DisplayModeId : int32_t {
    LedBars = 0,
    Flames = 1,
    Waterfall = 2,
    SiggyLines = 3,
    SiggyLines2 = 4,
    SiggySolid = 5,
};

inline bool IsSiggyMode(int32_t mode) {
    return mode >= SiggyLines && mode <= SiggySolid;
}

// Palette indices, row 0 at the bottom: pixel (x, y) is byte y × 260 + x.
struct AnalyserPicture {
    std::array<uint8_t, size_t(kPictureWidth) * kPictureHeight> pixels{};

    uint8_t Pixel(int x, int y) const { return pixels[size_t(y) * kPictureWidth + size_t(x)]; }
    void SetPixel(int x, int y, uint8_t v) { pixels[size_t(y) * kPictureWidth + size_t(x)] = v; }
    // A cell (g, y), g = 0..64, is the four pixels x = 4g..4g+3 of row y, read through its first.
    uint8_t Cell(int g, int y) const { return Pixel(4 * g, y); }
    void SetCell(int g, int y, uint8_t v);
    void Clear() { pixels.fill(0); }
};

using AnalyserPalette = std::array<Rgb, kAnalyserColours>;

// The whole palette of a mode, rebuilt from black; entries no mode sets stay black.
void BuildPalette(int32_t mode, AnalyserPalette& palette);

void DrawLedBars(const BandSnapshot& bands, AnalyserPicture& picture);
void DrawFlames(const BandSnapshot& bands, AnalyserPicture& picture);
void DrawWaterfall(const BandSnapshot& bands, AnalyserPicture& picture);

// The last 32 spectra of the Siggy modes.
struct SiggyState {
    std::array<std::array<uint8_t, kBandCount>, 32> history{};  // band levels per update
    int32_t counter = 0;                                        // updates drawn
    void Clear() { *this = SiggyState{}; }
};

// Modes 3, 4 and 5: stores the levels in the history and redraws the whole landscape.
void DrawSiggy(int32_t mode, const BandSnapshot& bands, SiggyState& siggy, AnalyserPicture& picture);

// x of point k of history row r (0 the oldest, 31 the newest); built once.
using SiggyXTable = std::array<std::array<uint8_t, 32>, 32>;
const SiggyXTable& SiggyX();
// The reflected Gray code i XOR (i >> 1): the palette index of Siggy row i.
inline uint8_t GrayIndex(int i) {
    return uint8_t((i ^ (i >> 1)) & 0xFF);
}

// The Siggy line routine: a current point, a floor and two colours.
struct SiggyPen {
    int32_t x = 0;
    int32_t y = 0;
    int32_t floor = 71;
    uint8_t lineColour = 0;
    uint8_t fillColour = 0;
    int32_t mode = SiggyLines;  // Lines 2 blanks and Solid fills below each plotted point
};
void MoveTo(SiggyPen& pen, int32_t x, int32_t y);
// x must not lie left of the current point; a steep segment may stop short of (x, y).
void LineTo(SiggyPen& pen, AnalyserPicture& picture, int32_t x, int32_t y);

}  // namespace rdl
