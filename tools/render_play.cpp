#include "tools/render_play.h"

#include <cstdio>

namespace rdl {

// Stands in until the audio device is part of the build.
int PlayRealtime(const RenderOptions&)
{
    std::fputs("--play: no audio device in this build\n", stderr);
    return 1;
}

}  // namespace rdl
