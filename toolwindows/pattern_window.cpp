/*
 * Shows the playing pattern in a tool window and turns header clicks into channel mutes. Notify
 * copies place, cells and levels from the song into members and marks the frame request; Paint
 * later compares them with the m_drawn members and redraws what differs. Drawing goes into
 * m_picture as palette indices, changed pixel rows are converted into m_screen, and the pane
 * copies from there. MakeClient has to run first, since it builds the glyphs and character sizes
 * that the layout is computed from. Mutes are not cached: Paint and Click ask the song for them.
 */
#include "toolwindows/pattern_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/song.h"
#include "toolwindows/pattern_view.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

// Palette indices of the picture.
enum : uint8_t { Paper, Ink, CurrentPaper, CurrentInk, HeaderPaper, Meter, MutedInk, Separator, TitleInk };

// The order must follow the enum above, as the index is used directly, both for the picture's
// colour table and when Paint converts rows for the screen.
const QRgb kPalette[] = {
    qRgb(0, 0, 0),    qRgb(190, 190, 190), qRgb(40, 40, 140), qRgb(255, 255, 255), qRgb(203, 203, 203),
    qRgb(0, 200, 60), qRgb(90, 90, 90),    qRgb(80, 80, 80),  qRgb(0, 0, 255),
};

constexpr int kHeaderLines = 2;  // the title, the channel names; the meters below them
constexpr int kLevelFall = 24;   // a meter falls this much per frame without a higher capture

// The picture is drawn in the screen's own pixels (scale of them per unit), so that a scaled
// screen shows sharp glyphs.
QFont PatternFont(int scale) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12 * scale);
    return font;
}

// Rounds up, so that a partly filled last unit is not cut off: 7 pixels at scale 2 take 4 units.
int Units(int pixels, int scale) {
    return (pixels + scale - 1) / scale;
}

}  // namespace

// The song is borrowed and may be null: Notify and Click then return at once, and the window stays
// without channels. The hooks capture this, so the object must stay where it was built.
PatternWindow::PatternWindow(QWidget* mainFrame, Song* song)
    : m_song(song),
      m_life(mainFrame, {"Rondelay Pattern", "Error creating Pattern window", "PatternPos"},
             {.makeClient = [this] { return MakeClient(); },
              .created = [](DialogFrame& frame) { SetFixedFrameFlags(&frame); },
              .fit = [this](DialogFrame& frame) { Fit(frame); },
              .forget = [this] { Forget(); }}) {}

PatternWindow::~PatternWindow() {
    // Closes while every member still exists. The hooks held by m_life use m_request and m_pane,
    // which are declared after it and would be destroyed before it.
    Close();
}

int32_t PatternWindow::Level(int channel) const {
    return channel >= 0 && channel < static_cast<int>(m_levels.size()) ? m_levels[static_cast<size_t>(channel)] : 0;
}

QPoint PatternWindow::HeaderPoint(int channel) const {
    // Aims two characters into the channel's column, past the separator, and one and a half lines
    // down, the middle of the names line. Dividing by m_scale undoes the multiplication in the
    // pane's mousePressEvent.
    return {(kRowNumberChars + channel * kColumnChars + 2) * m_charWidth / m_scale,
            (m_lineHeight + m_lineHeight / 2) / m_scale};
}

// Renders each printable ASCII character once into a 0/1 mask, so that DrawText only has to copy
// pixels. It runs at each opening and thereby picks up the current device pixel ratio.
void PatternWindow::MakeGlyphs() {
    m_scale = std::max(1, static_cast<int>(std::lround(qApp->devicePixelRatio())));
    const QFont font = PatternFont(m_scale);
    const QFontMetrics metrics(font);
    m_charWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    m_glyphs.assign(95, {});
    QImage scratch(m_charWidth, m_lineHeight, QImage::Format_RGB32);
    for (int c = 32; c < 127; ++c) {
        scratch.fill(Qt::black);
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(Qt::white);
        // The y given to drawText is the baseline, so the ascent puts the top of the glyph at row
        // 0.
        painter.drawText(0, m_ascent, QString(QLatin1Char(static_cast<char>(c))));
        painter.end();
        std::vector<uint8_t>& glyph = m_glyphs[static_cast<size_t>(c - 32)];
        glyph.resize(static_cast<size_t>(m_charWidth * m_lineHeight));
        for (int y = 0; y < m_lineHeight; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
            for (int x = 0; x < m_charWidth; ++x)
                glyph[static_cast<size_t>(y * m_charWidth + x)] = qGreen(line[x]) > 110;
        }
    }
}

// Builds the scroll area, which takes ownership of the pane, and forgets what was drawn before.
// The null picture makes the next Paint see a size change, allocate anew and draw everything.
QWidget* PatternWindow::MakeClient() {
    MakeGlyphs();
    auto* area = new QScrollArea(nullptr);
    area->setObjectName("Pattern");
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pane = new PatternPane(*this, nullptr);
    area->setWidget(m_pane);
    m_drawn.assign(kLines, Line{});
    m_drawnRow = -1;
    m_drawnHeader.clear();
    m_drawnLevels.clear();
    // m_pattern starts at -1, so -2 stands for "nothing read" and makes Notify call ReadCells even
    // outside a pattern.
    m_cellsPattern = -2;
    m_picture = QImage();
    return area;
}

void PatternWindow::Fit(DialogFrame& /*frame*/) {
    // Set before Paint, whose own call of FitClient would otherwise return early. Notify comes
    // before Paint because Paint draws the members that Notify fills.
    m_fitted = true;
    Notify();
    Paint();
    FitClient();
}

// Sizes the client for 1 to kFittingChannels channels: 4 channels take 3 + 4 x 11 = 47 characters,
// and 12 channels get the 91 of eight. It needs the pane's final size, so Paint calls it after
// setFixedSize.
void PatternWindow::FitClient() {
    auto* area = qobject_cast<QScrollArea*>(m_life.Client());
    if (area == nullptr || !m_pane || !m_fitted) return;
    const int channels = std::clamp(m_channels, 1, kFittingChannels);
    const int width = Units((kRowNumberChars + channels * kColumnChars) * m_charWidth, m_scale);
    int height = m_pane->height();
    // A pane wider than the client brings up the horizontal scroll bar; its height is added so
    // that it does not cover the last row.
    if (m_pane->width() > width) height += area->horizontalScrollBar()->sizeHint().height();
    ResizeClient(area, width, height);  // the frame follows
}

void PatternWindow::Forget() {
    // Drops a frame still pending for the closed window. With m_pane null, Paint would return at
    // once as well.
    m_request.Cancel();
    m_fitted = false;
    m_pane = nullptr;
}

void PatternWindow::SongLoaded() {
    // The new song may be at the same pattern number, so comparing numbers alone would keep the
    // old song's cells.
    m_cellsPattern = -2;
    if (IsOpen()) Notify();
}

void PatternWindow::ReadCells() {
    // m_cells is laid out as row * m_channels + channel. Paint uses the same formula, so m_cells,
    // m_rowCount and m_channels must change together.
    m_cellsPattern = m_pattern;
    m_rowCount = m_song != nullptr && m_pattern >= 0 ? m_song->PatternRowCount(m_pattern) : 0;
    m_cells.assign(static_cast<size_t>(m_rowCount * m_channels), std::string());
    for (int32_t row = 0; row < m_rowCount; ++row) {
        for (int32_t c = 0; c < m_channels; ++c) {
            m_cells[static_cast<size_t>(row * m_channels + c)] = m_song->CellText(m_pattern, row, c);
        }
    }
}

void PatternWindow::Notify() {
    if (!IsOpen() || m_song == nullptr) return;
    const int32_t channels = std::max(m_song->GetChannelCount(), 0);
    // Another channel count changes the layout of m_cells, so the cells are read again below even
    // if the pattern stays the same.
    if (channels != m_channels) {
        m_channels = channels;
        m_cellsPattern = -2;
        m_levels.assign(static_cast<size_t>(channels), 0);
    }
    m_position = m_song->GetPosition();
    m_pattern = m_song->PatternAt(m_position);
    if (m_pattern != m_cellsPattern) ReadCells();
    m_row = m_song->GetRow();
    m_title = PatternTitle(m_position, m_pattern);
    for (int32_t c = 0; c < m_channels; ++c) {
        int32_t& level = m_levels[static_cast<size_t>(c)];
        const int32_t measured = m_song->ChannelLevel(c);
        // Without a new value a level sinks by kLevelFall on each call, so a full 255 reaches 0
        // after 11 calls. A level measured by the song replaces this value directly, without the
        // slow fall.
        int32_t now = std::max(level - kLevelFall, 0);
        if (measured >= 0) {
            now = measured;
        } else if (c < kMaxChannels) {
            // The capture the scopes use: complete once its count says so, taken back by
            // setting the count to 0 (the wave display does the same; open together they share).
            ChannelScope& scope = m_song->Scope(c);
            // The acquire load keeps the reads of the values after the check of the count. The
            // values are copied out before the release store hands the buffer back, as it may be
            // refilled from then on.
            if (scope.count.load(std::memory_order_acquire) >= kScopeValues) {
                int32_t values[kScopeValues];
                for (int i = 0; i < kScopeValues; ++i) values[i] = scope.values[i];
                scope.count.store(0, std::memory_order_release);
                now = std::max(now, LevelOfValues(values, kScopeValues));
            }
        }
        level = now;
    }
    m_request.Mark();
}

// Clears the full width of one text line, then sets the pixels of each glyph. The caller passes
// mutes as 0 where muted columns should not be dimmed, as for the header.
void PatternWindow::DrawText(int /*line*/, int y, const std::string& text, uint8_t ink, uint8_t paper, uint64_t mutes) {
    const int width = m_picture.width();
    const qsizetype stride = m_picture.bytesPerLine();
    uchar* const first = m_picture.bits() + y * stride;  // one detach check, not one per pel row
    for (int row = 0; row < m_lineHeight; ++row) std::fill_n(first + row * stride, width, paper);
    for (size_t i = 0; i < text.size(); ++i) {
        const int x0 = static_cast<int>(i) * m_charWidth;
        // A glyph that does not fit whole is left out; its pixels would run past the end of the
        // row.
        if (x0 + m_charWidth > width) break;
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        // Blanks need no pixels after the clearing, and m_glyphs covers only codes 32 to 126.
        if (ch <= 32 || ch >= 127) continue;
        const int32_t channel = ChannelAtColumn(static_cast<int32_t>(i), m_channels);
        uint8_t colour = ink;
        if (ch == '|')
            colour = Separator;
        else if (channel >= 0 && channel < 64 && ((mutes >> channel) & 1) != 0)
            colour = MutedInk;
        const std::vector<uint8_t>& glyph = m_glyphs[ch - 32];
        for (int row = 0; row < m_lineHeight; ++row) {
            uint8_t* to = first + row * stride + x0;
            const uint8_t* from = glyph.data() + row * m_charWidth;
            for (int x = 0; x < m_charWidth; ++x) {
                if (from[x] != 0) to[x] = colour;
            }
        }
    }
}

void PatternWindow::Paint() {
    if (!m_pane) return;
    const int channels = std::max(m_channels, 1);
    const int width = (kRowNumberChars + channels * kColumnChars) * m_charWidth;
    const int meterHeight = std::max(3, m_lineHeight / 3);
    // The 2 leaves one pixel row of header colour above the meters and one below. With a line
    // height of 15 the meters are 5 high, top is 37 and the height 37 + 33 x 15 = 532.
    const int top = kHeaderLines * m_lineHeight + meterHeight + 2;
    const int height = top + kLines * m_lineHeight;
    // The pixel rows drawn anew, span by span: only these are converted and repainted.
    std::vector<std::pair<int, int>> spans;
    // Joins a span that touches or overlaps the last one. This relies on the calls below going
    // from top to bottom; only the last span is looked at.
    const auto changed = [&spans](int first, int last) {
        if (!spans.empty() && spans.back().second + 1 >= first) {
            spans.back().second = std::max(spans.back().second, last);
        } else {
            spans.emplace_back(first, last);
        }
    };
    // A new size, from another channel count or a fresh client, invalidates everything drawn.
    // Setting m_drawnRow to -1 also keeps the line moving below from using rows of the old
    // picture.
    if (m_picture.size() != QSize(width, height)) {
        m_picture = QImage(width, height, QImage::Format_Indexed8);
        m_picture.setColorTable(QList<QRgb>(std::begin(kPalette), std::end(kPalette)));
        m_picture.fill(Paper);
        m_drawn.assign(kLines, Line{});
        m_drawnRow = -1;
        m_drawnHeader.clear();
        m_drawnLevels.clear();
        m_drawnHeaderMutes = ~uint64_t{0};
        m_pane->setFixedSize(Units(width, m_scale), Units(height, m_scale));
        FitClient();  // another song's channels
        changed(0, height - 1);
    }
    uint64_t mutes = 0;
    for (int32_t c = 0; c < m_channels && c < 64; ++c) {
        if (m_song->ChannelMuted(c)) mutes |= uint64_t{1} << c;
    }
    // The header: the title, the channel names (a muted one says so), the meters.
    std::string names(kRowNumberChars, ' ');
    for (int32_t c = 0; c < m_channels; ++c) {
        std::string name = "|Ch " + std::to_string(c + 1) + (((mutes >> c) & 1) != 0 ? " off" : "");
        name.resize(kColumnChars, ' ');
        names += name;
    }
    const std::string header = m_title + '\n' + names;
    if (header != m_drawnHeader || mutes != m_drawnHeaderMutes) {
        DrawText(-1, 0, m_title, TitleInk, HeaderPaper, 0);
        DrawText(-1, m_lineHeight, names, TitleInk, HeaderPaper, 0);
        m_drawnHeader = header;
        m_drawnHeaderMutes = mutes;
        changed(0, 2 * m_lineHeight - 1);
    }
    if (m_drawnLevels != m_levels) {
        const int y0 = kHeaderLines * m_lineHeight;
        for (int y = y0; y < top; ++y) std::fill_n(m_picture.scanLine(y), width, HeaderPaper);
        for (int32_t c = 0; c < m_channels; ++c) {
            const int x0 = (kRowNumberChars + c * kColumnChars + 1) * m_charWidth;
            const int full = kCellChars * m_charWidth;
            // Integer share of the cell's width: at 7 pixels per character, level 127 fills 70 x
            // 127 / 255 = 34 of 70 pixels.
            const int filled = full * m_levels[static_cast<size_t>(c)] / 255;
            for (int y = y0 + 1; y < y0 + 1 + meterHeight; ++y) {
                uint8_t* line = m_picture.scanLine(y);
                std::fill_n(line + x0, full, Paper);
                std::fill_n(line + x0, filled, Meter);
            }
        }
        m_drawnLevels = m_levels;
        changed(y0, top - 1);
    }
    // The rows, the current one on the middle line. When the song moved on in the same pattern the
    // lines already drawn are moved with it, and only the lines that differ then are drawn.
    const std::vector<int32_t> rows = VisibleRows(m_row, m_rowCount, kLines);
    int scrolled = 0;  // pixel rows the lines moved down (up when negative)
    const int shift = m_row - m_drawnRow;
    if (m_drawnPattern == m_pattern && m_drawnRow >= 0 && shift != 0 && std::abs(shift) < kLines) {
        const int keep = kLines - std::abs(shift);
        const int from = shift > 0 ? shift : 0;
        const int to = shift > 0 ? 0 : -shift;
        const size_t bytes = static_cast<size_t>(keep * m_lineHeight);
        // Both images move, so that m_screen stays a copy of m_picture without converting the
        // lines again. A screen copy of another size is skipped here and rebuilt further down.
        for (QImage* image : {&m_picture, &m_screen}) {
            if (image->size() != m_picture.size()) continue;
            const qsizetype stride = image->bytesPerLine();
            uchar* base = image->scanLine(top);
            std::memmove(base + to * m_lineHeight * stride, base + from * m_lineHeight * stride, bytes * stride);
        }
        // The records move with their pixels. Lines without a source keep valid false, which never
        // equals a freshly built line, so they are drawn.
        std::vector<Line> moved(kLines, Line{});
        for (int line = 0; line < keep; ++line)
            moved[static_cast<size_t>(line + to)] = m_drawn[static_cast<size_t>(line + from)];
        m_drawn = std::move(moved);
        scrolled = (to - from) * m_lineHeight;
    }
    m_drawnPattern = m_pattern;
    m_drawnRow = m_row;
    m_linesDrawn = 0;
    std::vector<std::string> cells(static_cast<size_t>(m_channels));
    for (int line = 0; line < kLines; ++line) {
        const int32_t row = rows[static_cast<size_t>(line)];
        Line now;
        now.valid = true;
        now.current = line == kLines / 2;
        now.mutes = mutes;
        if (row >= 0) {
            for (int32_t c = 0; c < m_channels; ++c) {
                cells[static_cast<size_t>(c)] = m_cells[static_cast<size_t>(row * m_channels + c)];
            }
            now.text = RowLine(row, cells);
        }
        Line& drawn = m_drawn[static_cast<size_t>(line)];
        // One row forward normally redraws three lines: the old current line, the new one and the
        // line that came in at the bottom. A changed mute redraws all of them, as the mask is part
        // of the comparison.
        if (drawn == now) continue;
        drawn = now;
        const int y = top + line * m_lineHeight;
        DrawText(line, y, now.text, now.current ? CurrentInk : Ink, now.current ? CurrentPaper : Paper, mutes);
        changed(y, y + m_lineHeight - 1);
        ++m_linesDrawn;
    }
    // The pane's pixels on the screen move the same way: only the lines drawn are painted anew.
    if (scrolled != 0 && scrolled % m_scale == 0 && top % m_scale == 0) {
        // QWidget::scroll takes whole units, so this path needs both the distance and the top edge
        // to be divisible by the scale.
        m_pane->scroll(0, scrolled / m_scale,
                       QRect(0, top / m_scale, Units(width, m_scale), kLines * m_lineHeight / m_scale));
    } else if (scrolled != 0) {
        spans.emplace_back(top, height - 1);  // pixels that do not move by whole units are painted anew
    }
    if (spans.empty()) return;
    // The screen's copy of the changed lines only: painting indices would look every pel up anew.
    if (m_screen.size() != m_picture.size()) {
        // A new image holds no pixels yet, so the whole height is converted in place of the
        // collected spans.
        m_screen = QImage(m_picture.size(), QImage::Format_RGB32);
        spans.assign(1, {0, height - 1});
    }
    QRegion region;
    for (const auto& [first, last] : spans) {
        for (int y = first; y <= last; ++y) {
            const uint8_t* from = m_picture.constScanLine(y);
            auto* to = reinterpret_cast<QRgb*>(m_screen.scanLine(y));
            for (int x = 0; x < width; ++x) to[x] = kPalette[from[x]];
        }
        const int firstUnit = first / m_scale;
        // Rounds outward to whole units: at scale 2, pixel rows 3 to 6 become units 1 to 3.
        region += QRect(0, firstUnit, Units(width, m_scale), Units(last + 1, m_scale) - firstUnit);
    }
    m_pane->update(region);
}

void PatternWindow::Click(int x, int y, bool right) {
    // Takes picture pixels and accepts y from one up to three line heights, which covers the names
    // and the meters below them.
    if (m_song == nullptr || m_charWidth <= 0 || y >= (kHeaderLines * m_lineHeight) + m_lineHeight) return;
    if (y < m_lineHeight) return;  // the title
    const int32_t channel = ChannelAtColumn(x / m_charWidth, m_channels);
    if (channel < 0) return;
    uint64_t mutes = 0;
    for (int32_t c = 0; c < m_channels && c < 64; ++c) {
        if (m_song->ChannelMuted(c)) mutes |= uint64_t{1} << c;
    }
    const uint64_t next = right ? Solo(mutes, channel, m_channels) : ToggleMute(mutes, channel);
    // Writes every channel's state back, since a solo can change all of them. Marking the frame is
    // enough to show it, because Paint reads the mutes from the song itself.
    for (int32_t c = 0; c < m_channels && c < 64; ++c) m_song->SetChannelMuted(c, ((next >> c) & 1) != 0);
    m_request.Mark();
}

PatternPane::PatternPane(PatternWindow& window, QWidget* parent) : QWidget(parent), m_window(window) {
    // Qt then does not erase the background, so paintEvent has to fill the whole exposed area,
    // which it also does before the first picture exists.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QStringLiteral("Click a channel's name to mute it, right-click to hear it alone"));
}

void PatternPane::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_window.m_screen.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    const QRect area = event->rect();
    const int scale = m_window.m_scale;
    // The source rectangle is the exposed one times the scale: at scale 2, 10 x 10 units take 20 x
    // 20 picture pixels.
    painter.drawImage(QRectF(area), m_window.m_screen,
                      QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale));
}

void PatternPane::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // Mouse positions come in window units, while Click compares with sizes in picture pixels.
        m_window.Click(at.x() * m_window.m_scale, at.y() * m_window.m_scale, event->button() == Qt::RightButton);
    }
}

}  // namespace rdl
