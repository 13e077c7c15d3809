// The hub through which the main window reaches the tool windows. Each window module fills its
// entry in its Install function; the main window never names a tool window's class, so a window
// that is not installed simply leaves its functions empty and every call to it does nothing.
#pragma once

#include <functional>
#include <string>

namespace rdl {

struct AppContext;

struct ToolWindow {              // an empty function does nothing
    std::function<void()> open;  // open, or bring to the front when open
    std::function<void()> close;
    std::function<bool()> isOpen;
    std::function<void()> notify;      // every player notification, in the order the main window fixes
    std::function<void()> songLoaded;  // after each LoadNext (the sample list's texts)
};

struct ToolWindows {
    ToolWindow sampleList, waveDisplay, analyser, playList, mixer;

    // The effect presets' way to a device feature (0 Treble, 1 Bass, 2 Reverb, 3 Chorus), level
    // 0..100. Returns whether the device offers the feature and accepted the level (the presets
    // fall back to the sliders when it did not); it also moves the mixer window's dial when that
    // window is open. Empty (no mixer module): every preset uses its fallbacks.
    std::function<bool(int feature, int level)> setMixerControl;

    // The wave display's per-channel styles, stored by the main window's settings load and save
    // under "wStyle". setWaveStyles receives the profile text as stored (any length; the display
    // applies its own letter rules); waveStyles returns the text to store.
    std::function<void(const std::string&)> setWaveStyles;
    std::function<std::string()> waveStyles;

    // Called after every transport change so the play list window redraws its header and row
    // colours (RefreshListStatus).
    std::function<void()> refreshListStatus;
};

// Fills the hub with every tool window this program carries (shell/install_tool_windows.cpp).
void InstallToolWindows(AppContext& context);

// Convenience calls that tolerate an empty function.
inline void OpenTool(const ToolWindow& w) {
    if (w.open) w.open();
}
inline void CloseTool(const ToolWindow& w) {
    if (w.close) w.close();
}
inline bool ToolIsOpen(const ToolWindow& w) {
    return w.isOpen && w.isOpen();
}
inline void NotifyTool(const ToolWindow& w) {
    if (w.notify) w.notify();
}
inline void ToolSongLoaded(const ToolWindow& w) {
    if (w.songLoaded) w.songLoaded();
}

}  // namespace rdl
