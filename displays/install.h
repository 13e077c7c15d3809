#pragma once
// Plugs the wave display and the analyser into the main window's tool-window hub.

namespace rdl {

struct AppContext;

// Fills ctx.toolWindows.waveDisplay (open, close, isOpen, notify) and the "wStyle" pair
// setWaveStyles / waveStyles. Needs ctx.engine.
void InstallWaveDisplay(AppContext& ctx);
// Fills ctx.toolWindows.analyser and hands the engine's per-frame values to the analysis
// (Engine::SetAnalyserTap). Needs ctx.engine and ctx.analysis. ResetBands stays with the
// program's start, before the mixing thread runs.
void InstallAnalyser(AppContext& ctx);

}  // namespace rdl
