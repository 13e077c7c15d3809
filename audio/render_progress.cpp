/*
 * Formats song times and progress lines, and redraws such a line in place on a terminal. Show has
 * no time check of its own: a caller asks Due first, which also saves working out text that would
 * not be drawn, and calls Finish at the end to leave the line.
 */
#include "audio/render_progress.h"

#include <algorithm>
#include <cmath>

namespace rdl {

std::string SongTimeText(double seconds) {
    // The small addition stops a product just below a whole tenth from losing that tenth to floor.
    // For 83.4 seconds there are 834 tenths, printed as "1:23.4".
    const auto tenths = static_cast<long long>(std::floor(std::max(seconds, 0.0) * 10.0 + 1e-6));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string RenderProgressText(double done, double songSeconds, double endSeconds, double speed) {
    // The cast cuts the fraction off, so 0.999 shows 99 and 100 appears only when done reaches 1.
    const int percent = static_cast<int>(std::clamp(done, 0.0, 1.0) * 100.0);
    char text[96];
    std::snprintf(text, sizeof text, "%3d%%  %s / %s  %6.1fx real time", percent, SongTimeText(songSeconds).c_str(),
                  SongTimeText(endSeconds).c_str(), std::min(speed, 99999.9));
    return text;
}

std::string PlayProgressText(double songSeconds, int position, int length, int row) {
    char text[96];
    std::snprintf(text, sizeof text, "%s  position %3d/%-3d  row %2d", SongTimeText(songSeconds).c_str(), position,
                  length, row);
    return text;
}

bool TerminalLine::Due(bool force) const {
    return m_enabled &&
           (force || !m_shown || std::chrono::steady_clock::now() - m_last >= std::chrono::milliseconds(100));
}

void TerminalLine::Show(const std::string& text) {
    if (!m_enabled) return;
    m_last = std::chrono::steady_clock::now();
    // A shorter line than the one before is padded so that nothing of the old one stays.
    std::string line = text;
    if (line.size() < m_width) line.append(m_width - line.size(), ' ');
    // The width is kept without the padding, which has already wiped the older text.
    m_width = text.size();
    std::fprintf(m_out, "\r%s", line.c_str());
    std::fflush(m_out);
    m_shown = true;
}

void TerminalLine::Finish() {
    if (m_shown) std::fputc('\n', m_out);
    m_shown = false;
}

}  // namespace rdl
