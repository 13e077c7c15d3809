/*
 * Scales a PAL or NTSC constant by the finetune, keeps a 512th of it for each of the sixteen
 * finetunes, and on a clock change rebuilds those numerators and flags the channels.
 */
#include "engine/pitch.h"

#include <cmath>

#include "engine/engine.h"

namespace rdl {

const int32_t kPeriodTable[kPeriodCount] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                            428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                            214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

const int32_t kVibratoTable[32] = {0, 25,  49,  71,  90,  106,  117,  125,  127,  125,  117,  106,  90,  71,  49,  25,
                                   0, -25, -49, -71, -90, -106, -117, -125, -127, -125, -117, -106, -90, -71, -49, -25};

int32_t PitchConstant(int ntsc, int finetune) {
    static const double kClock[2] = {1830846464.0, 1847700872.0};
    const int f = finetune & 15;
    // The nibble is signed: 7 stays +7, 8 becomes -8 and 15 becomes -1, a factor of 2^(-1/96).
    const int t = f < 8 ? f : f - 16;
    // The largest result, NTSC at +7, is about 1.94 billion and still fits int32_t.
    return static_cast<int32_t>(std::llround(kClock[ntsc ? 1 : 0] * std::pow(2.0, t / 96.0)));
}

// The numerators depend on the PAL/NTSC choice only: the step is divided by ReferenceRate when
// it is recomputed, so no rate factor belongs here.
void Engine::BuildStepTable() {
    const int ntsc = m_ntsc.load(std::memory_order_relaxed);
    for (int f = 0; f < 16; ++f) {
        m_pitchNumerator[f] = PitchConstant(ntsc, f) / 512;
    }
}

void Engine::SetNtsc(bool ntsc) {
    // Render holds this mutex too, so the numerators cannot change during a Render call.
    std::lock_guard lock(m_mutex);
    const int32_t flag = ntsc ? 1 : 0;
    if (flag == m_ntsc.load(std::memory_order_relaxed)) {
        return;
    }
    m_ntsc.store(flag, std::memory_order_relaxed);
    BuildStepTable();
    for (auto& ch : m_channels) {
        ch.flags |= kStepPending;
    }
}

}  // namespace rdl
