#pragma once
// Plugs the wave display and the analyser into the main window's tool-window hub.

namespace rdl {

struct AppContext;
class Analyser;
class WaveDisplay;

// Fills ctx.toolWindows.waveDisplay (open, close, isOpen, notify) and the "wStyle" pair
// setWaveStyles / waveStyles. Needs ctx.engine; returns the display (held by the main frame), or
// null without an engine.
WaveDisplay* InstallWaveDisplay(AppContext& ctx);
// Fills ctx.toolWindows.analyser. Needs ctx.engine and ctx.analysis; returns the analyser (held
// by the main frame), or null without them. The engine's per-frame values reach the analysis
// through the tap that the program's start sets (Engine::SetAnalyserTap), with ResetBands,
// before the mixing thread runs.
Analyser* InstallAnalyser(AppContext& ctx);

}  // namespace rdl
