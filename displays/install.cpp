#include "displays/install.h"

#include <memory>
#include <string>

#include "displays/analyser_window.h"
#include "displays/spectrum.h"
#include "displays/wave_window.h"
#include "engine/song.h"
#include "ui/app_context.h"

namespace rdl {

WaveDisplay* InstallWaveDisplay(AppContext& ctx) {
    if (ctx.engine == nullptr) return nullptr;
    const ToolWindowHold<WaveDisplay> window(ctx.mainFrame, std::make_unique<WaveDisplay>(*ctx.engine, ctx.mainFrame));
    ToolWindow& entry = ctx.toolWindows.waveDisplay;
    entry.open = window.Reach(&WaveDisplay::Open);
    entry.close = window.Reach(&WaveDisplay::Close);
    entry.isOpen = window.Reach(&WaveDisplay::IsOpen);
    entry.notify = window.Reach(&WaveDisplay::Update);
    ctx.toolWindows.setWaveStyles = window.Reach(&WaveDisplay::LoadWaveStyles);
    ctx.toolWindows.waveStyles = window.Reach(&WaveDisplay::SaveWaveStyles, std::string("LLLLLLLL"));
    return window.Get();
}

Analyser* InstallAnalyser(AppContext& ctx) {
    if (ctx.engine == nullptr || ctx.analysis == nullptr) return nullptr;
    const ToolWindowHold<Analyser> window(ctx.mainFrame, std::make_unique<Analyser>(*ctx.analysis, ctx.mainFrame));
    ToolWindow& entry = ctx.toolWindows.analyser;
    entry.open = window.Reach(&Analyser::Open);
    entry.close = window.Reach(&Analyser::Close);
    entry.isOpen = window.Reach(&Analyser::IsOpen);
    entry.notify = window.Reach(&Analyser::Update);
    return window.Get();
}

}  // namespace rdl
