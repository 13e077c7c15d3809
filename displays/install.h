#pragma once
// Plugs the wave display and the analyser into the main window's tool-window hub.

namespace rdl {

struct AppContext;

// Fills ctx.toolWindows.waveDisplay (open, close, isOpen, notify) and the "wStyle" pair
// setWaveStyles / waveStyles. Needs ctx.engine.
void InstallWaveDisplay(AppContext& ctx);
// Fills ctx.toolWindows.analyser, resets the bands and hands the engine's per-frame values to
// the analysis (Engine::SetAnalyserTap). Needs ctx.engine and ctx.analysis.
void InstallAnalyser(AppContext& ctx);

} // namespace rdl
