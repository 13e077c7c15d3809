// rondelay-render --play in a build without the audio device.
#include <cstdio>

#include "tools/render_play.h"

namespace rdl {

int PlayRealtime(const RenderOptions&) {
    std::fprintf(stderr, "--play: no audio device in this build\n");
    return 1;
}

}  // namespace rdl
