/*
 * Computes the pattern window's text and mute masks from plain values. No function keeps state, so
 * the results depend on the arguments alone. RowLine and ChannelAtColumn share one column grid,
 * which is how a click finds the channel drawn under it.
 */
#include "toolwindows/pattern_view.h"

#include <algorithm>
#include <cstdlib>

namespace rdl {

std::vector<int32_t> VisibleRows(int32_t currentRow, int32_t rowCount, int32_t lines) {
    std::vector<int32_t> rows(static_cast<size_t>(std::max(lines, 0)), -1);
    const int32_t middle = lines / 2;
    for (int32_t line = 0; line < lines; ++line) {
        const int32_t row = currentRow - middle + line;
        if (row >= 0 && row < rowCount) rows[static_cast<size_t>(line)] = row;
    }
    return rows;
}

std::string RowLine(int32_t row, const std::vector<std::string>& cells) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(kRowNumberChars + cells.size() * kColumnChars);
    line += kHex[(row >> 4) & 15];
    line += kHex[row & 15];
    line += ' ';
    for (const std::string& cell : cells) {
        line += '|';
        std::string text = cell.empty() ? kEmptyCell : cell;
        // Cuts a longer text and pads a shorter one, so that the separators stay on the grid.
        text.resize(kCellChars, ' ');
        line += text;
    }
    return line;
}

std::string PatternTitle(int32_t position, int32_t pattern) {
    if (pattern < 0) return "No pattern";
    const auto two = [](int32_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    return "Order " + two(position) + "  Pattern " + two(pattern);
}

int32_t ChannelAtColumn(int32_t column, int32_t channels) {
    if (column < kRowNumberChars) return -1;
    // The separator counts to the channel on its right: column 14 gives (14 - 3) / 11 = 1.
    const int32_t channel = (column - kRowNumberChars) / kColumnChars;
    return channel < channels ? channel : -1;
}

uint64_t ToggleMute(uint64_t mutes, int32_t channel) {
    if (channel < 0 || channel >= 64) return mutes;
    return mutes ^ (uint64_t{1} << channel);
}

uint64_t Solo(uint64_t mutes, int32_t channel, int32_t channels) {
    if (channel < 0 || channel >= channels || channels > 64) return mutes;
    // Shifting by 64 would be undefined, hence the full mask. For channel 1 of 4, all is 1111 and
    // soloed 1101 in binary.
    const uint64_t all = channels == 64 ? ~uint64_t{0} : (uint64_t{1} << channels) - 1;
    const uint64_t soloed = all & ~(uint64_t{1} << channel);
    return (mutes & all) == soloed ? 0 : soloed;
}

int32_t LevelOfValues(const int32_t* values, int count) {
    int32_t peak = 0;
    for (int i = 0; i < count; ++i) peak = std::max(peak, std::abs(values[i]));
    // A peak of 4096 gives 127; 8192 gives 255.
    return std::min(255, peak * 255 / 8192);
}

}  // namespace rdl
