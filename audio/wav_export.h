#pragma once
// The player's "Export WAV...": the song rendered into a WAV file with given options, the same
// bytes rondelay-render writes for them, on a thread of the caller's choosing. The file appears
// only when it is complete: the render goes to a temporary file beside it, which a cancel or a
// fault removes.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/render_options.h"

namespace rdl {

// Shared between the exporting thread and the one that watches it.
struct WavExportProgress {
    std::atomic<int64_t> framesDone{0};
    std::atomic<int64_t> framesExpected{0};  // the song's length in output frames; 0 until known
    std::atomic<bool> cancel{false};         // set by the watcher: the export stops at its next buffer
};

struct WavExportResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;  // why it failed: a load error, or the system's reason the file was not written
};

// Renders options.modulePath into `target`. The options' own output path is not used.
WavExportResult ExportWav(const RenderOptions& options, const std::string& target, WavExportProgress& progress);

// A new file beside `target` (its name + ".part", or ".part1"...), created only if no file of
// that name exists, for a write that renames it over the target once complete. Null with errno's
// value in `error` when none could be made.
std::FILE* CreateFileBeside(const std::string& target, std::string& tempName, int& error);
// Stems: one WAV per channel of the module into `folder` (StemPath names them), each the song
// with only that channel sounding, with the same options otherwise. The progress counts the
// frames of all of them. The set appears whole or not at all: every stem is rendered under a
// temporary name and only then renamed; a failure or a cancel removes the stems of this set.
// `written`, when given, receives the paths written.
WavExportResult ExportStems(const RenderOptions& options, const std::string& folder, WavExportProgress& progress,
                            std::vector<std::string>* written = nullptr);
// FOLDER/NAME-chN.wav: NAME the module's file name without its extension, N from 1.
std::string StemPath(const std::string& folder, const std::string& modulePath, int32_t channel);

// The name a save dialog's answer stands for: ".wav" added to a name without an extension.
std::string WavExportName(const std::string& chosen);

}  // namespace rdl
