#pragma once
// The mixer window: one dial per tone feature of the audio device (Treble, Bass, Reverb, Chorus)
// that sets the device's level while it turns, and the effect presets' way to a feature level
// that keeps the dial in step.
#include <QDial>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>

#include "ui/tool_frame.h"
#include "ui/window_utils.h"

namespace rdl {

class AudioOutput;

// The device mixer operations the window uses; in the program those of the audio output.
struct MixerAccess {
    std::function<bool()> detectMixerFeatures;
    std::function<bool(int index, int32_t level)> setFeatureLevel;
    std::function<int32_t(int index)> getFeatureLevel;
    std::function<uint8_t()> featureMask;
};
MixerAccess AudioMixerAccess(AudioOutput& audio);

// A dial of a feature the device lacks: disabled, and it ignores the mouse moving over it.
class DeafDial : public QDial {
public:
    using QDial::QDial;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

class MixerWindow {
public:
    static constexpr int kFeatures = 4;
    static constexpr int kFirstDialId = 100;

    MixerWindow(QWidget* mainFrame, MixerAccess access);
    ~MixerWindow();
    MixerWindow(const MixerWindow&) = delete;
    MixerWindow& operator=(const MixerWindow&) = delete;

    // The tool-window life; the position is not stored.
    void OpenMixerWindow() { m_life.Open(); }
    void CloseMixerWindow() { m_life.Close(); }
    bool IsOpen() const { return m_life.IsOpen(); }
    bool SetMixerControl(int feature, int32_t level);

    // For the tests: the window and the dial of a feature (nullptr when none).
    DialogFrame* Frame() const { return m_life.Frame(); }
    QDial* Dial(int feature) const;

private:
    QWidget* MakeClient();               // nullptr when the device has no controls
    void Fit(DialogFrame& frame);        // the client's UM_INIT
    void DialTurned(int id, int value);  // WM_CONTROL with CSN_CHANGED or CSN_TRACKING
    bool Supported(int feature) const;

    MixerAccess m_access;
    std::array<QPointer<QDial>, kFeatures> m_dials{};
    ToolFrame m_life;  // MixerFrame
};

}  // namespace rdl
