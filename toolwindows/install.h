#pragma once
// Plugs the sample list and mixer windows into the main window's tool-window hub.
namespace rdl {

struct AppContext;
class MixerWindow;
class SampleListWindow;

// Fills context.toolWindows.sampleList: open, close, isOpen, notify (RefreshSampleStatus) and
// songLoaded (RefreshSampleTexts), reading the samples through context.engine. Returns the window
// object (held by the main frame).
SampleListWindow* InstallSampleListWindow(AppContext& context);
// Fills context.toolWindows.mixer (open, close, isOpen) and context.toolWindows.setMixerControl,
// working through the device mixer features of context.audio. Returns the window object (held by
// the main frame).
MixerWindow* InstallMixerWindow(AppContext& context);
// The pattern window of the song that plays.
class PatternWindow;
PatternWindow* InstallPatternWindow(AppContext& context);

}  // namespace rdl
