// rondelay-render: renders a module through the player's engine and writers into a WAV file,
// reports its facts, or plays it in real time.
#include <cstdio>
#include <string>
#include <vector>

#include "audio/render_options.h"
#include "tools/render_play.h"
#include "audio/render_wav.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    rdl::RenderOptions options;
    std::string error;
    if (!rdl::ParseRenderOptions(args, options, error)) {
        std::fprintf(stderr, "rondelay-render: %s\n%s\n", error.c_str(), rdl::RenderUsageLine().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(rdl::RenderHelpText().c_str(), stdout);
        return 0;
    }
    if (options.info) return rdl::PrintModuleInfo(options, stdout);
    if (options.play) return rdl::PlayRealtime(options);
    return rdl::RenderToWav(options);
}
