// The hub through which the main window reaches the tool windows. Each window module fills its
// entry in its Install function; the main window never names a tool window's class, so a window
// that is not installed simply leaves its functions empty and every call to it does nothing.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "ui/command_ids.h"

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
    ToolWindow sampleList, waveDisplay, analyser, playList, mixer, pattern;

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

// Every tool window the main window knows, in the order it notifies them: its hub entry, the
// Window menu item that opens it (and is ticked while it is open) and its character in the
// profile's "Windows" value that Open Windows reopens at the next start (-1: never reopened).
// A new tool window is its hub entry, one row here, its Install function and its menu item.
struct ToolWindowSlot {
    ToolWindow ToolWindows::*entry;
    int command;
    int reopenIndex;
    bool everyNotification;  // while open, the player notifies the main window on every buffer
};

inline constexpr ToolWindowSlot kToolWindowSlots[] = {
    {&ToolWindows::sampleList, cmd::SampleInfo, 0, true}, {&ToolWindows::waveDisplay, cmd::WaveDisplay, 1, true},
    {&ToolWindows::analyser, cmd::Fourier, 2, true},      {&ToolWindows::playList, cmd::PlayListWindow, 3, false},
    {&ToolWindows::mixer, cmd::Mixer, -1, false},         {&ToolWindows::pattern, cmd::PatternWindow, 4, true},
};

// How every Install function holds its window object. The object belongs to the owner frame (the
// application when there is none): it is destroyed with that frame, before the frame's own
// windows (it is the older child) and before Qt goes away, so a window still open is closed the
// object's own way. The hub's functions reach the object only while it exists; afterwards each
// does nothing and returns its fallback (the result type's default when none is given).
template <typename Window>
class ToolWindowHold {
public:
    ToolWindowHold(QWidget* owner, std::unique_ptr<Window> window) {
        QObject* parent = owner != nullptr ? static_cast<QObject*>(owner) : QCoreApplication::instance();
        m_holder = new Holder(parent, std::move(window));
    }

    Window* Get() const { return m_holder ? m_holder->window.get() : nullptr; }

    // A hub function calling `call` (a member of Window, or anything taking Window&) with the
    // function's arguments.
    template <typename Call, typename... Fallback>
    auto Reach(Call call, Fallback... fallback) const {
        return [holder = m_holder, call, fallback...](auto... args) {
            using Result = std::invoke_result_t<Call, Window&, decltype(args)...>;
            if (!holder) return Result(fallback...);
            return std::invoke(call, *holder->window, args...);
        };
    }

private:
    struct Holder : QObject {
        Holder(QObject* parent, std::unique_ptr<Window> owned) : QObject(parent), window(std::move(owned)) {}
        std::unique_ptr<Window> window;
    };
    QPointer<Holder> m_holder;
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
