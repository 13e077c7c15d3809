// The pattern window's text and layout, without Qt: which pattern rows stand on which lines, the
// text of a line, which channel a point of the header belongs to, and what a click there does to
// the channels' mutes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rdl {

// Characters of one line: the row number ("12"), then per channel a separator and its cell.
constexpr int kRowNumberChars = 3;            // "12" and a space
constexpr int kCellChars = 10;                // "C-2 01 A0F"
constexpr int kColumnChars = kCellChars + 1;  // with the separator before it
constexpr const char* kEmptyCell = "--- .. ...";

// The pattern row shown on each of `lines` lines, the current row on the middle one; -1 where
// the line lies before the pattern's start or past its end (a blank line).
std::vector<int32_t> VisibleRows(int32_t currentRow, int32_t rowCount, int32_t lines);

// The line of `row`: its number in hex as trackers show it, then each channel's cell (a cell
// the song gave no text for shows as empty).
std::string RowLine(int32_t row, const std::vector<std::string>& cells);

// The text above the rows: "Order 03  Pattern 12" (numbers in decimal, as the main window shows
// them), "No pattern" outside the song.
std::string PatternTitle(int32_t position, int32_t pattern);

// The channel whose column holds character column `column` of a line, -1 over the row numbers
// or past the last channel.
int32_t ChannelAtColumn(int32_t column, int32_t channels);

// Mutes (bit c: channel c silenced) after a click on channel c's header: a left click turns the
// channel off or on; a right click solos it, and a right click on the one channel left heard
// turns every channel on again.
uint64_t ToggleMute(uint64_t mutes, int32_t channel);
uint64_t Solo(uint64_t mutes, int32_t channel, int32_t channels);

// A meter's level from a scope capture's values (-8192..8191): the peak, 0..255.
int32_t LevelOfValues(const int32_t* values, int count);

}  // namespace rdl
