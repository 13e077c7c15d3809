#pragma once
// The one line on a terminal's standard error that rondelay-render keeps up to date while it
// writes a file (share done, song time, speed against real time) or plays (song time, place).
#include <chrono>
#include <cstdio>
#include <string>

namespace rdl {

// Seconds of song as minutes, seconds and tenths: "1:23.4".
std::string SongTimeText(double seconds);

// " 42%  1:23.4 / 3:10.0   57.3x real time"
std::string RenderProgressText(double done, double songSeconds, double endSeconds, double speed);

// "1:23.4  position  3/12  row 17"
std::string PlayProgressText(double songSeconds, int position, int length, int row);

// Rewrites one line in place, at most ten times a second unless forced; does nothing when
// disabled (standard error is not a terminal, or --quiet).
class TerminalLine {
public:
    explicit TerminalLine(bool enabled, std::FILE* out = stderr) : m_enabled(enabled), m_out(out) {}
    bool Enabled() const { return m_enabled; }
    // True when the line is due (or forced) and will be shown by the next Show.
    bool Due(bool force) const;
    void Show(const std::string& text);
    // Ends the line, when one was shown.
    void Finish();

private:
    bool m_enabled;
    std::FILE* m_out;
    bool m_shown = false;
    size_t m_width = 0;
    std::chrono::steady_clock::time_point m_last{};
};

}  // namespace rdl
