/*
 * Builds the two display windows and connects them to the application context. Each function
 * checks the pointers it is about to dereference, creates its display with the main frame as
 * owner, and stores callables for the display's methods in its tool-window entry. It then appends
 * a key help section and returns a pointer the caller must not delete.
 */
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
    // Appended, while the entries above are assigned: a second call would list this section twice.
    ctx.keyHelp.push_back([] {
        return KeyHelpSection{QStringLiteral("Wave display"),
                              {{QStringLiteral("Click on a pane"), QStringLiteral("The pane's next style")},
                               {QStringLiteral("Right click on a pane"), QStringLiteral("The channel's pan menu")}}};
    });
    return window.Get();
}

Analyser* InstallAnalyser(AppContext& ctx) {
    if (ctx.engine == nullptr || ctx.analysis == nullptr) return nullptr;
    // The analyser keeps a reference to the analysis and its destructor closes the window, which
    // can still write to it, so the analysis must outlive the main frame's hold.
    const ToolWindowHold<Analyser> window(ctx.mainFrame, std::make_unique<Analyser>(*ctx.analysis, ctx.mainFrame));
    ToolWindow& entry = ctx.toolWindows.analyser;
    entry.open = window.Reach(&Analyser::Open);
    entry.close = window.Reach(&Analyser::Close);
    entry.isOpen = window.Reach(&Analyser::IsOpen);
    // Update tests IsOpen before it takes the bands-changed flag, so a notification to a closed
    // window leaves the flag set.
    entry.notify = window.Reach(&Analyser::Update);
    ctx.keyHelp.push_back([] {
        return KeyHelpSection{
            QStringLiteral("Fourier analyser"),
            {{QStringLiteral("Click on the picture"), QStringLiteral("The next of six display modes")},
             {QStringLiteral("Right click"), QStringLiteral("The sizes menu")}}};
    });
    return window.Get();
}

}  // namespace rdl
