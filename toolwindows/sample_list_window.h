#pragma once
// The sample list window: the 31 samples of the loaded module under a header with the module's
// short description. Each row's colour shows whether its sample is present, muted and sounding
// now; a click on a present sample's row mutes or unmutes it. A notification notes what changed;
// the rows take their new colours on the shared frame clock's next frame.
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/frame_clock.h"
#include "ui/tool_frame.h"
#include "ui/window_utils.h"

namespace rdl {

class Song;

// What the window reads of the module, and its one command. In the program these are the
// engine's sample queries; a test answers them itself.
struct SampleQueries {
    std::function<std::string()> moduleDescription;
    std::function<std::string(int i)> sampleName;
    std::function<bool(int i)> sampleIsSounding;
    std::function<bool(int i)> sampleIsAudible;
    std::function<bool(int i)> sampleHasData;
    std::function<void(int i)> toggleSampleMute;
};
SampleQueries EngineSampleQueries(Song& engine);

class SampleListWindow;

// One sample row ("SampEnt"): a static text that mutes on a click and highlights under the mouse.
class SampleRow : public QLabel {
public:
    SampleRow(SampleListWindow& owner, int id, QWidget* parent);
    int Id() const { return m_id; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    SampleListWindow& m_owner;
    int m_id;                // 101..131; the row's number is id - 100
    bool m_pressed = false;  // a plain left press on this row that may become a click
};

// The client ("SampWnd").
class SampleClient : public QWidget {
public:
    SampleClient(SampleListWindow& owner, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    SampleListWindow& m_owner;
};

// The window's program-wide state and operations.
class SampleListWindow {
public:
    static constexpr int kRows = 31;
    static constexpr int kHeaderId = 100;

    SampleListWindow(QWidget* mainFrame, SampleQueries queries);
    ~SampleListWindow();
    SampleListWindow(const SampleListWindow&) = delete;
    SampleListWindow& operator=(const SampleListWindow&) = delete;

    // The tool-window life, the position stored under "SamPos1".
    void OpenSampleWindow() { m_life.Open(); }
    void CloseSampleWindow() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }
    void RefreshSampleTexts();
    void RefreshSampleStatus();
    // The frame: the rows whose state changed since the last one take their colours.
    void PaintFrame();
    bool FramePending() const { return m_frameRequest.Marked(); }

    // For the tests and the row and client widgets.
    DialogFrame* Frame() const { return m_life.Frame(); }
    QLabel* Row(int index) const;  // 0 the header, 1..31 the sample rows; nullptr when closed
    int SampleHighlight() const { return m_sampleHighlight; }
    QRect SampleRect() const { return m_sampleRect; }

private:
    friend class SampleRow;
    friend class SampleClient;

    QWidget* MakeClient();
    void Created(DialogFrame& frame);  // the client's WM_CREATE
    void Fit(DialogFrame& frame);      // the client's UM_INIT, before the frame is shown
    void Shown();                      // the client's UM_INIT, after
    void Destroyed();                  // the client's WM_DESTROY
    void RowClicked(int row);
    void RowHovered(int row);
    void OutsideRows() { m_sampleHighlight = 0; }
    void FocusChanged(bool hasFocus);
    QString RowText(int row) const;

    SampleQueries m_queries;
    QPointer<SampleClient> m_client;
    std::array<QPointer<QLabel>, kRows + 1> m_sampleRows{};  // SampleRows: header, then rows 1..31
    std::array<QLabel*, kRows + 1> m_createdRows{};          // the controls of the template, by id
    std::array<uint8_t, kRows + 1> m_sampleRowFlags{};       // SampleRowFlags, index 1..31 used
    int m_sampleHighlight = 0;                               // the row with the dark grey background, 0 none
    int m_shownSampleHighlight = 0;                          // the row that carries it on screen
    bool m_sampleHasFocus = false;
    QRect m_sampleRect;  // around the header and rows, client pixels
    FrameRequest m_frameRequest{[this] { PaintFrame(); }};
    ToolFrame m_life;  // SampleFrame
};

}  // namespace rdl
