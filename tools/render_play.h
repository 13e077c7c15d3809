#pragma once
// rondelay-render --play: the module through the live audio device, in real time.
#include "audio/render_options.h"

namespace rdl {

// Plays options.modulePath with the options' settings until the song ends or maxSeconds have
// played; returns the program's exit code (0 done, 1 load or device failure, 2 a --start past
// the song's end).
int PlayRealtime(const RenderOptions& options);

}  // namespace rdl
