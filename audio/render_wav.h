#pragma once
// rondelay-render's two offline modes: the WAV render and the --info report.
#include <cstdint>
#include <cstdio>
#include <string>

#include "audio/render_options.h"

namespace rdl {

// Why the render must not write its output: it is the module itself, or an existing regular
// file that is not a WAV (unless --force); empty when it may.
std::string OutputRefusal(const RenderOptions& options);

// The error of a --start at or beyond the song's end, naming its length; empty when the start
// is inside the song (or the module does not load: the render reports that).
std::string StartPastEndError(const RenderOptions& options);

// Renders options.modulePath into a RIFF WAVE file (or standard output for "-"). Returns the
// exit code: 0 done, 1 the module did not load or the output could not be written (no file is
// left then), 2 the output is refused (OutputRefusal) or --start is past the song's end.
int RenderToWav(const RenderOptions& options);

// The bytes of sample data RenderToWav writes for these options, from a scan of the song's
// length without mixing (the header a pipe gets before the data); -1 when the module does not load.
int64_t PredictRenderedBytes(const RenderOptions& options);

// Prints title, description, channels, song length, patterns, samples and duration, one
// "key: value" line each, to out. Returns the exit code (1 when the module did not load).
int PrintModuleInfo(const RenderOptions& options, std::FILE* out);

}  // namespace rdl
