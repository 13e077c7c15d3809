// The pattern window ("Rondelay Pattern"): the playing pattern's rows around the current one, a
// column per channel in tracker notation, the current row highlighted on the middle line, the
// order and pattern numbers at the top, and over each column the channel's level. A click on a
// column's header mutes or unmutes the channel, a right-click solos it (again: all on).
//
// The picture is 8-bit (palette indices), drawn line by line from a glyph cache; a notification
// only reads the song and marks the window, and the frame clock's frame draws the lines whose
// content changed and repaints only those.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/frame_clock.h"
#include "ui/tool_frame.h"

namespace rdl {

class Song;
class PatternPane;

class PatternWindow {
public:
    static constexpr int kLines = 33;           // rows shown, the current one on line 16
    static constexpr int kFittingChannels = 8;  // wider songs scroll sideways

    PatternWindow(QWidget* mainFrame, Song* song);
    ~PatternWindow();
    PatternWindow(const PatternWindow&) = delete;
    PatternWindow& operator=(const PatternWindow&) = delete;

    void Open() { m_life.Open(); }
    void Close() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }
    void Notify();      // every player notification: the place, the levels
    void SongLoaded();  // the cells are read anew

    // For the tests and the benchmark.
    DialogFrame* Frame() const { return m_life.Frame(); }
    PatternPane* Pane() const { return m_pane.data(); }
    const std::string& Title() const { return m_title; }
    // The text of line `line` as drawn (without the highlight).
    const std::string& LineText(int line) const { return m_drawn[static_cast<size_t>(line)].text; }
    int32_t ShownRow() const { return m_row; }
    int32_t Level(int channel) const;
    int LinesDrawnLastFrame() const { return m_linesDrawn; }
    const QImage& Picture() const { return m_picture; }
    int LineHeight() const { return m_lineHeight; }
    const QImage& ScreenPicture() const { return m_screen; }
    // A point on channel c's header, in the pane's pixels.
    QPoint HeaderPoint(int channel) const;

private:
    friend class PatternPane;
    struct Line {
        std::string text;
        bool current = false;
        uint64_t mutes = 0;
        bool valid = false;
        bool operator==(const Line& other) const = default;
    };
    QWidget* MakeClient();
    void Fit(DialogFrame& frame);
    void FitClient();  // the client as wide as the channels (up to kFittingChannels), the frame around it
    void Forget();
    void ReadCells();
    void Paint();                          // one frame
    void Click(int x, int y, bool right);  // a press on the pane, in its pixels
    void DrawText(int line, int y, const std::string& text, uint8_t ink, uint8_t paper, uint64_t mutes);
    void DrawHeader();
    void MakeGlyphs();

    Song* m_song;
    ToolFrame m_life;
    FrameRequest m_request{[this] { Paint(); }};
    QPointer<PatternPane> m_pane;
    bool m_fitted = false;  // the set-up has sized the client (later songs resize it)

    // What the song shows now (read by Notify).
    int32_t m_channels = 0;
    int32_t m_position = -1;
    int32_t m_pattern = -1;
    int32_t m_row = -1;
    int32_t m_rowCount = 0;
    std::vector<std::string> m_cells;  // the pattern's cells, row by row
    int32_t m_cellsPattern = -2;       // the pattern m_cells hold
    std::vector<int32_t> m_levels;     // 0..255, falling off between captures
    std::string m_title;

    // What the picture shows.
    std::vector<Line> m_drawn;
    int32_t m_drawnPattern = -1;  // the pattern and row the lines were drawn for
    int32_t m_drawnRow = -1;
    std::string m_drawnHeader;
    std::vector<int32_t> m_drawnLevels;
    uint64_t m_drawnHeaderMutes = ~uint64_t{0};
    int m_linesDrawn = 0;

    // The picture: palette indices, and its copy in the screen's format.
    QImage m_picture;
    QImage m_screen;
    int m_scale = 1;  // picture pixels per unit of the window
    int m_charWidth = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
    std::vector<std::vector<uint8_t>> m_glyphs;  // per character 32..126: coverage 0/1, charWidth x lineHeight
};

// The client: paints the picture's screen copy.
class PatternPane : public QWidget {
public:
    PatternPane(PatternWindow& window, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    PatternWindow& m_window;
};

}  // namespace rdl
