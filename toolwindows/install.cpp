/*
 * Builds the sample list, mixer and pattern windows on the main frame and connects each to the
 * application context. Every installer takes what its window needs from the context, creates the
 * window inside a hold, then fills that window's entry in the context with callbacks made by the
 * hold. Callers can then open, close and query a window through the context alone, without its
 * class.
 */
#include "toolwindows/install.h"

#include <memory>

#include "toolwindows/mixer_window.h"
#include "toolwindows/pattern_window.h"
#include "toolwindows/sample_list_window.h"
#include "ui/app_context.h"

namespace rdl {

SampleListWindow* InstallSampleListWindow(AppContext& context) {
    SampleQueries queries;
    // With no engine the queries stay default-constructed, and the window is still created and
    // installed.
    if (context.engine != nullptr) queries = EngineSampleQueries(*context.engine);
    const ToolWindowHold<SampleListWindow> window(
        context.mainFrame, std::make_unique<SampleListWindow>(context.mainFrame, std::move(queries)));
    ToolWindow& entry = context.toolWindows.sampleList;
    // The hold is local to this function, so these callbacks stay in the context after it is gone.
    entry.open = window.Reach(&SampleListWindow::OpenSampleWindow);
    entry.close = window.Reach(&SampleListWindow::CloseSampleWindow);
    entry.isOpen = window.Reach(&SampleListWindow::IsOpen);
    entry.notify = window.Reach(&SampleListWindow::RefreshSampleStatus);
    entry.songLoaded = window.Reach(&SampleListWindow::RefreshSampleTexts);
    // The section is built on each call, not here, and the lambda captures nothing, so it does not
    // depend on the window.
    context.keyHelp.push_back([] {
        return KeyHelpSection{QStringLiteral("Sample list"),
                              {{QStringLiteral("Click on a sample"), QStringLiteral("Mute it, or sound it again")}}};
    });
    return window.Get();
}

MixerWindow* InstallMixerWindow(AppContext& context) {
    MixerAccess access;
    if (context.audio != nullptr) access = AudioMixerAccess(*context.audio);
    const ToolWindowHold<MixerWindow> window(context.mainFrame,
                                             std::make_unique<MixerWindow>(context.mainFrame, std::move(access)));
    ToolWindow& entry = context.toolWindows.mixer;
    entry.open = window.Reach(&MixerWindow::OpenMixerWindow);
    entry.close = window.Reach(&MixerWindow::CloseMixerWindow);
    entry.isOpen = window.Reach(&MixerWindow::IsOpen);
    // This callback sits beside the entries, not in one; the mixer's notify and songLoaded are
    // left as they were.
    context.toolWindows.setMixerControl = window.Reach(&MixerWindow::SetMixerControl);
    context.keyHelp.push_back([] {
        return KeyHelpSection{QStringLiteral("Mixer"),
                              {{QStringLiteral("Click on a dial; arrows, Page Up, Page Down on it"),
                                QStringLiteral("Set its level (Treble, Bass, Reverb, Chorus)")}}};
    });
    return window.Get();
}

PatternWindow* InstallPatternWindow(AppContext& context) {
    // The engine pointer is passed on unchecked, so it can be null here.
    const ToolWindowHold<PatternWindow> window(context.mainFrame,
                                               std::make_unique<PatternWindow>(context.mainFrame, context.engine));
    ToolWindow& entry = context.toolWindows.pattern;
    entry.open = window.Reach(&PatternWindow::Open);
    entry.close = window.Reach(&PatternWindow::Close);
    entry.isOpen = window.Reach(&PatternWindow::IsOpen);
    entry.notify = window.Reach(&PatternWindow::Notify);
    entry.songLoaded = window.Reach(&PatternWindow::SongLoaded);
    return window.Get();
}

}  // namespace rdl
