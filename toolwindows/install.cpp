#include "toolwindows/install.h"

#include <memory>

#include "ui/app_context.h"
#include "toolwindows/mixer_window.h"
#include "toolwindows/sample_list_window.h"

namespace rdl {

void InstallSampleListWindow(AppContext& context) {
    SampleQueries queries;
    if (context.engine != nullptr) queries = EngineSampleQueries(*context.engine);
    // One window state for the program, kept alive by the hub's functions.
    auto window = std::make_shared<SampleListWindow>(context.mainFrame, std::move(queries));
    ToolWindow& entry = context.toolWindows.sampleList;
    entry.open = [window] { window->OpenSampleWindow(); };
    entry.close = [window] { window->CloseSampleWindow(); };
    entry.isOpen = [window] { return window->IsOpen(); };
    entry.notify = [window] { window->RefreshSampleStatus(); };
    entry.songLoaded = [window] { window->RefreshSampleTexts(); };
}

void InstallMixerWindow(AppContext& context) {
    MixerAccess access;
    if (context.audio != nullptr) access = AudioMixerAccess(*context.audio);
    auto window = std::make_shared<MixerWindow>(context.mainFrame, std::move(access));
    ToolWindow& entry = context.toolWindows.mixer;
    entry.open = [window] { window->OpenMixerWindow(); };
    entry.close = [window] { window->CloseMixerWindow(); };
    entry.isOpen = [window] { return window->IsOpen(); };
    context.toolWindows.setMixerControl = [window](int feature, int level) {
        return window->SetMixerControl(feature, level);
    };
}

}  // namespace rdl
