// rondelay-render: renders a module through the player's engine and writers into a WAV file,
// one WAV per channel (stems), reports its facts, or plays it in real time.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/render_options.h"
#include "audio/render_wav.h"
#include "audio/wav_export.h"
#include "tools/render_play.h"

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
    if (options.version) {
        std::printf("%s\n", rdl::RenderVersionLine().c_str());
        return 0;
    }
    if (!options.stemsFolder.empty()) {
        rdl::WavExportProgress progress;
        std::vector<std::string> written;
        const rdl::WavExportResult result = rdl::ExportStems(options, options.stemsFolder, progress, &written);
        if (!result.ok) {
            std::fprintf(stderr, "rondelay-render: %s\n", result.error.c_str());
            return 1;
        }
        if (!options.quiet) {
            for (const std::string& path : written) std::fprintf(stderr, "wrote %s\n", path.c_str());
        }
        return 0;
    }
    if (!options.info && !options.play) return rdl::RenderToWav(options);
    // Several modules are taken in turn; the exit code is the worst of theirs. Reports of more
    // than one module are told apart by a "file:" line and a blank line between them.
    int exitCode = 0;
    const bool several = options.modulePaths.size() > 1;
    for (size_t i = 0; i < options.modulePaths.size(); ++i) {
        rdl::RenderOptions one = options;
        one.modulePath = options.modulePaths[i];
        int code = 0;
        if (options.info) {
            if (several) std::printf("%sfile: %s\n", i > 0 ? "\n" : "", one.modulePath.c_str());
            std::fflush(stdout);
            code = rdl::PrintModuleInfo(one, stdout);
        } else {
            code = rdl::PlayRealtime(one);
        }
        exitCode = std::max(exitCode, code);
    }
    return exitCode;
}
