// The main window (class "Main", template 3011): the player's control panel. It owns the window
// state block, the transport, the song advance, the player notification, the sliders and the
// menu commands; every command arrives through command(id).
#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_output.h"
#include "playlist/playlist.h"
#include "ui/app_context.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QScrollBar;
class QToolButton;

namespace rdl {

class DialogFrame;

// Start-up options from the command line.
struct LaunchOptions {
    int32_t dynamicPriority = 0;  // DYN
    bool skipSetup = false;       // OK: the output format comes from the profile
    bool startMinimized = false;  // MIN
    bool quitAtEnd = false;       // Q: end when the play list has no further module
};

// The output format chosen at start.
struct SetupFormat {
    int32_t rate = 22050;
    int32_t bits = 16;
    int32_t channels = 2;
};

enum Transport : int32_t { ModeNoSong = 0, ModeStopped = 1, ModePaused = 2, ModePlaying = 3 };

// Effect presets.
enum Effect : int32_t {
    EffectNormal = 0,
    EffectCave,
    EffectHall,
    EffectStadium,
    EffectTannoy,
    EffectTelephone,
    EffectCustom
};

struct MainWindowState {
    int32_t shownRow = 0, shownPosition = 0, shownLength = 0;  // last values in 3012..3014
    int32_t speedFactor = 100;                                 // 200 minus the speed percentage shown
    int32_t echoVolume = 0;                                    // 0..100
    int32_t echoDelay = 0;                                     // 0..100
    int32_t qualityPercent = 0;                                // 5..100 once set from the slider
    int32_t currentEffect = 0;                                 // Effect
    int32_t phaseMode = 0;                                     // 0 headphones, 1 speakers
    bool autoRepeat = false, autoPlay = false, randomSelect = false, miniWindow = false;
    bool phasedAudio = false, openWindows = false, swapChannels = false, nonlinearEnabled = false;
    int32_t transportMode = ModeNoSong;
    bool holdNext = false;
    int32_t bufferDivisor = 32;  // "ratefix"
    SetupFormat format;
};

// Slider ids of template 3011 (each value text is the id + 1).
enum SliderId : int {
    VolumeSlider = 3024,
    QualitySlider = 3026,
    SpeedSlider = 3028,
    TempoSlider = 3030,
    EchoVolumeSlider = 3032,
    EchoDelaySlider = 3034
};

// Scroll commands of the slider handler.
enum class ScrollCommand { LineUp, LineDown, PageUp, PageDown, SetValue, Track, Position, End };

// The main window is the play list's host (options, transport state, play requests) and the
// mixing thread's notification target.
class MainWindow : public QWidget, public PlayListHost, public NotifyTarget {
    Q_OBJECT

public:
    MainWindow(AppContext& context, const LaunchOptions& options);
    ~MainWindow() override;

    DialogFrame* Frame() const { return m_frame; }
    const MainWindowState& State() const { return m_state; }

    // The WM_COMMAND entry point: menu items, accelerators, buttons and the play list window.
    void command(int id);

    // PlayListHost.
    bool AutoRepeat() const override { return m_state.autoRepeat; }
    bool RandomSelect() const override { return m_state.randomSelect; }
    int32_t TransportMode() const override { return m_state.transportMode; }
    bool HoldNext() const override { return m_state.holdNext; }
    void ClearHoldNext() override { m_state.holdNext = false; }
    void SendCommand(int32_t id) override { command(id); }
    void SetHoldNext(bool hold) { m_state.holdNext = hold; }

    // Deferred start-up steps (queued to itself by the constructor and by Init).
    void Init();
    void StartAudio();

    // The song advance and the player notification handler.
    void LoadNext() override;
    void HandlePlayerNotify();
    // NotifyTarget, called on the mixing thread: queues one HandlePlayerNotify unless one is
    // already pending.
    void PlayerNotify() override;

    // The slider handler and SetSlider (value: volume halved, speed/tempo minus 50, else percent).
    void Scroll(int sliderId, ScrollCommand scrollCommand, int value = 0);
    void SetSlider(int sliderId, int value);

    void SetTransport(int32_t mode);
    void OpenModules();
    void SaveSettings();
    void LoadSettings();

    // The client's destruction: closes the tool windows, stops the engine (runs once).
    void Destroy();

    // Replaceable for tests: what ends the message loop.
    std::function<void()> onQuit;

    // Looked up by the tests and the tool windows.
    QScrollBar* Slider(int sliderId) const;
    QLabel* Field(int id) const;
    QToolButton* Button(int id) const;
    QAction* Action(int id) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();  // template 3011 (main_layout.cpp)
    void BuildMenu();      // menu 3011 and accelerator table 3011 (main_layout.cpp)
    QAction* AddItem(QMenu* menu, int id, const QString& text, const QString& keys = QString());
    void SliderAction(int sliderId, int action);
    void Quit();
    void SetField(int id, const QString& text);
    void FilesAdded();  // after the Open dialog or a drop added files
    QString NoSongText() const;
    void SetFrameTitle(const QString& title);
    void SetChecked(int id, bool on);
    void SetEnabledItem(int id, bool on);
    void SelectEffect(int32_t effect);
    void EffectBecomesCustom();
    void EffectBecomesNormal();
    void SetPanMode(int channel, int32_t mode);
    void SelectPhase(int32_t mode);
    void ToggleMiniWindow();
    void ShowAbout();
    void UpdateWindowMenu();
    bool SetMixerControl(int feature, int level);
    void OpenToolWindowsFromProfile();

    AppContext& m_context;
    LaunchOptions m_options;
    MainWindowState m_state;
    DialogFrame* m_frame = nullptr;
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_helpMenu = nullptr;
    std::vector<QAction*> m_hiddenKeys;  // accelerators without a menu item, added to the frame
    std::map<int, QAction*> m_actions;
    std::map<int, QScrollBar*> m_sliders;
    std::map<int, QLabel*> m_fields;
    std::map<int, QToolButton*> m_buttons;
    std::atomic<bool> m_notifyPending{false};
    bool m_destroyed = false;
    bool m_quitRequested = false;
    bool m_loading = false;                // LoadNext runs (its boxes wait for the user)
    std::string m_modFileField = "*.MOD";  // used while no file dialog module is installed
    std::string m_listFileField = "*.LST";
    std::string m_waveStyles = "LLLLLLLL";
};

}  // namespace rdl
