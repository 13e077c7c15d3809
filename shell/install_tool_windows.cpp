#include "displays/install.h"
#include "playlist/install_window.h"
#include "toolwindows/install.h"
#include "ui/app_context.h"
#include "ui/tool_windows.h"

namespace rdl {

// Each tool-window module fills its own hub entry.
void InstallToolWindows(AppContext& context) {
    InstallSampleListWindow(context);
    InstallMixerWindow(context);
    InstallPatternWindow(context);
    InstallWaveDisplay(context);
    InstallAnalyser(context);
    InstallPlayListWindow(context);
}

}  // namespace rdl
