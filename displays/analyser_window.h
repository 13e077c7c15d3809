#pragma once
// The analyser window ("DFT", "Rondelay Analyser"): the 32 bands in one of six modes, drawn into
// a 260 × 72 picture that is stretched into the client. Draws only on a player notification and
// only when the bands changed; the picture is shown on the shared frame clock's next frame. Main
// thread only.

#include "displays/analyser_render.h"
#include "displays/screen_image.h"

#include "ui/frame_clock.h"
#include "ui/tool_frame.h"
#include "ui/window_utils.h"

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

namespace rdl {

class SpectrumAnalysis;

// Popup menu 3042's command ids.
enum AnalyserCommand : int {
    AnalyserModeFirst = 100,  // 100..105: display mode 0..5
    AnalyserModeLast = 105,
    AnalyserOriginal = 200,
    AnalyserDouble = 201,
    AnalyserSiggyMenu = 199,  // the submenus
    AnalyserSizeMenu = 299,
};

// Where the picture lies in the client, from the lower left corner, edges included.
struct TargetRect {
    int32_t x1 = 3, y1 = 3, x2 = 262, y2 = 74;
    friend bool operator==(const TargetRect&, const TargetRect&) = default;
};

class Analyser;

// The client (class "DFT").
class AnalyserClient : public QWidget {
public:
    explicit AnalyserClient(Analyser& analyser);

    QPoint ToTargetSpace(QPoint qtPoint) const { return QPoint(qtPoint.x(), height() - 1 - qtPoint.y()); }
    // TargetRect in Qt coordinates.
    QRect TargetQtRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Analyser& m_analyser;
};

class Analyser {
public:
    // AnalyserInit: mode 0, the picture black.
    Analyser(SpectrumAnalysis& analysis, QWidget* owner);
    ~Analyser();
    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    // OpenAnalyser and CloseAnalyser: the tool-window life, the position stored under "DftPos1"
    // and the mode under "DftMode".
    void Open() { m_life.Open(); }
    void Close() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }

    // UpdateAnalyser: on every player notification. The picture's arithmetic (falling levels,
    // flames, the Siggy history) runs here; the screen follows on the next frame.
    void Update();
    // The frame: repaints the picture when it was drawn anew since the last one.
    void PaintFrame();
    bool FramePending() const { return m_frameRequest.Marked(); }

    // WM_COMMAND: 100..105 mode, 200 "Original", 201 "Double".
    void Command(int id);
    // A first-button click at a point of the client (from the lower left); whether it hit the picture.
    bool Click(QPoint point);
    bool PopupMenu();  // at the last pointer position over the picture

    int32_t DisplayMode() const { return m_displayMode; }
    int32_t DrawnMode() const { return m_drawnMode; }
    const TargetRect& Target() const { return m_target; }
    bool TrackSize() const { return m_trackSize; }
    const AnalyserPicture& Picture() const { return m_picture; }
    const AnalyserPalette& Palette() const { return m_palette; }
    const SiggyState& Siggy() const { return m_siggy; }
    const QImage& Image() const { return m_image; }
    DialogFrame* Frame() const { return m_life.Frame(); }
    AnalyserClient* Client() const { return m_client.data(); }
    QMenu* Menu() const { return m_menu.data(); }

private:
    friend class AnalyserClient;

    QWidget* MakeClient();
    void Created(DialogFrame& frame);  // WM_CREATE
    void Fit(DialogFrame& frame);      // UM_INIT, before the frame is shown
    void Shown();                      // UM_INIT, after
    void Destroyed();                  // WM_DESTROY
    void BuildMenu();
    void SetMode(int32_t mode);
    void ClientResized(QSize oldSize, QSize newSize);  // WM_SIZE
    void MouseMove(QPoint point, bool plain);
    bool InTarget(QPoint point) const;
    void CopyToScreen();
    void ApplyPaletteToImage();
    const QImage& ScreenImage();  // brought up to date with the image first

    SpectrumAnalysis& m_analysis;
    QPointer<AnalyserClient> m_client;
    QPointer<QMenu> m_menu;
    QObject* m_frameFilter = nullptr;  // keeps the client filling the resizable frame
    int32_t m_displayMode = LedBars;
    int32_t m_drawnMode = LedBars;
    AnalyserPicture m_picture;
    AnalyserPalette m_palette{};
    SiggyState m_siggy;
    QImage m_image;
    QImage m_screenImage;                        // m_image in the screen's format, for painting
    RowSpan m_staleRows{0, kPictureHeight - 1};  // the screen image's rows that lag the image
    RowSpan m_unshownRows;                       // the image's rows changed since the last frame
    RowSpan m_unshownColumns;                    // and the columns (a span of columns, not rows)
    TargetRect m_target;
    bool m_trackSize = false;
    bool m_overPicture = false;
    QPoint m_lastPointer;  // from the lower left
    FrameRequest m_frameRequest{[this] { PaintFrame(); }};
    ToolFrame m_life;
};

}  // namespace rdl
