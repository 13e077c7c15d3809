#pragma once
// The wave display window ("Waves", "Rondelay WaveDisplay"): eight oscilloscope panes, one per
// mixer channel, drawn from the engine's scope captures on every player notification and shown on
// the shared frame clock's next frame. Main thread only.

#include "displays/screen_image.h"
#include "displays/wave_panes.h"

#include "ui/frame_clock.h"
#include "ui/tool_frame.h"
#include "ui/window_utils.h"

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <string>

class QAction;

namespace rdl {

class Song;

// Popup menu 3041 and its command ids.
enum WaveCommand : int {
    WaveStyleFirst = 100,  // 100..103: pane style 0..3
    WaveStyleLast = 103,
    WavePanFirst = 110,  // 110..114: pan code 0..4
    WavePanLast = 114,
};

class WaveDisplay;

// The client (class "Waves"): pointer, clicks, the popup menu and the painting.
class WaveClient : public QWidget {
public:
    explicit WaveClient(WaveDisplay& display);

    // Converts a client position (Qt, top left origin) to the panes' coordinates (from the
    // lower left corner).
    QPoint ToPaneSpace(QPoint qtPoint) const { return QPoint(qtPoint.x(), height() - 1 - qtPoint.y()); }
    // The rectangle of pane c in Qt coordinates.
    QRect PaneRect(int c) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    WaveDisplay& m_display;
};

class WaveDisplay {
public:
    WaveDisplay(Song& engine, QWidget* owner);
    ~WaveDisplay();
    WaveDisplay(const WaveDisplay&) = delete;
    WaveDisplay& operator=(const WaveDisplay&) = delete;

    // OpenWaves and CloseWaves: the tool-window life, the position stored under "WavPos1".
    void Open() { m_life.Open(); }
    void Close() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }

    // UpdateWaves: draws the panes whose capture is complete and lets the engine capture again;
    // the panes whose picture changed are repainted on the next frame.
    void Update();
    // The frame: repaints the panes drawn anew since the last one.
    void PaintFrame();
    bool FramePending() const { return m_frameRequest.Marked(); }

    // The "wStyle" text: applied with the letter rules, and written as eight letters.
    void LoadWaveStyles(const std::string& text) { ApplyWaveStyles(text, m_panes); }
    std::string SaveWaveStyles() const { return FormatWaveStyles(m_panes); }

    // WM_COMMAND of the client: 100..103 style, 110..114 pan of the menu's pane.
    void Command(int id);
    // A first-button click at a point in pane space; whether it hit a pane.
    bool Click(QPoint panePoint);
    // Opens popup menu 3041 on the pane under the point (pane space); false over none.
    bool PopupMenu(QPoint panePoint);

    const WavePanes& Panes() const { return m_panes; }
    WavePanes& Panes() { return m_panes; }
    const QImage& PaneImage(int c) const { return m_images[size_t(c)]; }
    DialogFrame* Frame() const { return m_life.Frame(); }
    WaveClient* Client() const { return m_client.data(); }
    QMenu* Menu() const { return m_menu.data(); }
    int MenuChannel() const { return m_menuChannel; }
    Song& GetSong() const { return m_engine; }

private:
    friend class WaveClient;

    QWidget* MakeClient();
    void Created(DialogFrame& frame);  // WM_CREATE
    void Fit(DialogFrame& frame);      // UM_INIT, before the frame is shown
    void Destroyed();                  // WM_DESTROY
    void InitMenu();                   // WM_INITMENU: tick the pane's style and the channel's pan
    void MenuEnd();                    // WM_MENUEND: untick all
    void BuildMenu();
    void CopyPaneToImage(int c, RowSpan rows = {0, kPaneHeight - 1});
    const QImage& ScreenImage(int c);  // brought up to date with the pane first
    void MouseMove(QPoint panePoint, bool plain);

    Song& m_engine;
    QPointer<WaveClient> m_client;
    QPointer<QMenu> m_menu;
    std::array<QAction*, 9> m_menuItems{};  // 100..103, 110..114
    WavePanes m_panes = MakeWavePanes();
    std::array<QImage, kPaneCount> m_images;
    std::array<QImage, kPaneCount> m_screenImages;  // m_images in the screen's format, for painting
    std::array<RowSpan, kPaneCount> m_staleRows{};  // the screen image's rows that lag the pane
    WavePalette m_palette = BuildWavePalette();
    bool m_overPane = false;
    QPoint m_lastPointer;  // pane space
    int m_menuChannel = -1;
    std::array<QRect, kPaneCount> m_unshown{};  // each pane's pels drawn anew, not yet repainted
    FrameRequest m_frameRequest{[this] { PaintFrame(); }};
    ToolFrame m_life;
};

}  // namespace rdl
