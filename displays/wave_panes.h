#pragma once
// The wave display's eight oscilloscope panes: their pictures, styles, positions, the gradient
// palette and the "wStyle" text. Qt-free; main thread only.

#include "displays/palette.h"

#include <array>
#include <cstdint>
#include <string>

namespace rdl {

inline constexpr int kPaneWidth = 64;
inline constexpr int kPaneHeight = 32;
inline constexpr int kPaneCount = 8;
inline constexpr int kPaneValues = 64;
inline constexpr int kWaveClientWidth = 285;
inline constexpr int kWaveClientHeight = 85;
inline constexpr int kWaveColours = 65;

enum PaneStyle : int32_t { LineStyle = 0, SolidStyle = 1, WaveStyle = 2, PixelStyle = 3 };

struct WavePane {
    std::array<uint8_t, size_t(kPaneWidth) * kPaneHeight> pixels{};  // palette indices, row 0 at the bottom
    int32_t x = 0;              // lower left corner in the client, pels from the left
    int32_t y = 0;              // pels from the bottom of the client
    int32_t style = LineStyle;  // PaneStyle

    uint8_t Pixel(int px, int py) const { return pixels[size_t(py) * kPaneWidth + size_t(px)]; }
};

using WavePanes = std::array<WavePane, kPaneCount>;
using WavePalette = std::array<Rgb, kWaveColours>;

// Entry 0 black, 1 to 64 the eight gradients from red to dark purple.
WavePalette BuildWavePalette();

// Zeroed panes (black, Line) at their fixed positions.
WavePanes MakeWavePanes();

// Clears the pane and draws the 64 values (−8192..8128 from the renderer; any value is safe) in
// the pane's style; column x is drawn in palette index x + 1.
void DrawPane(WavePane& pane, const int32_t values[kPaneValues]);

// Clears the pane and draws a level bar for a song that measures its channels' levels instead of
// capturing their waves: `level` 0..255 (limited to it) fills that share of the pane's rows from
// the bottom, each column in its own palette index as a trace is drawn.
void DrawLevelBar(WavePane& pane, int32_t level);

// The pane a point (pels from the left and from the bottom of the client) lies over, edges
// included, the panes tested in channel order; −1 over none.
int PaneAt(const WavePanes& panes, int32_t px, int32_t py);

// "wStyle": one character per pane, L Line, S Solid, W Wave, D Pixel. Other characters and
// missing positions leave a pane's style unchanged.
void ApplyWaveStyles(const std::string& text, WavePanes& panes);
std::string FormatWaveStyles(const WavePanes& panes);

}  // namespace rdl
