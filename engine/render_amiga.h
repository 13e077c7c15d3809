// The Amiga models' output: every channel as the chip plays it (each byte held until the next),
// made without aliasing at the output rate by band-limited steps, the channels summed on the
// chip's two sides, then the model's filters and the LED filter the song switches (E00 on, E01
// off). The state belongs to the song's sound: it is cleared at song start and at a seek.
#pragma once

#include <cstdint>

#include "engine/engine_types.h"

namespace rdl {

// A change of a channel's held value, at a fraction of a frame, reaches the output as the
// increments of a band-limited step over kBlepTaps + 1 frames. The step is linear-phase: its
// middle lies kBlepDelay frames after the change, so the Amiga models sound that much later
// than the other modes (0.36 ms at 44100 Hz).
constexpr int32_t kBlepDelay = 16;
constexpr int32_t kBlepTaps = 2 * kBlepDelay;
constexpr int32_t kBlepPhases = 256;  // the change's time within a frame, in 1/256 frames
constexpr int kBlepBits = 16;         // increments in 1/65536 of the change

// Row p (0..kBlepPhases) holds the step's increments for a change p/256 frames before the
// frame where the mixer first reads the new value, from that frame on; every row sums to
// 1 << kBlepBits. Built at first use with the four arithmetic operations only.
// The entries are whole multiples of 1/65536 (a table of 34 KB, which the mixer reads at random: it stays in the
// first-level cache).
const float* BlepIncrements();  // [kBlepPhases + 1][kBlepTaps + 1]

// The chip's side of channel c (0 the first output side, 1 the second): channels 1 and 4 of
// every four are on the first, 2 and 3 on the second.
constexpr int32_t AmigaSideOf(int c) {
    return (c & 3) == 0 || (c & 3) == 3 ? 0 : 1;
}

// The model's filters at one output rate, as plain coefficients.
struct AmigaFilters {
    int32_t rate = 0;     // frames per second they were made for; 0 = not made
    double lowPass = 0;   // one-pole gain of the A500's low-pass (~4.42 kHz)
    double highPass = 0;  // one-pole gain of the slow low-pass the high-pass (~5 Hz) takes off
    double led[5] = {};   // b0, b1, b2, a1, a2 of the LED filter (~3.09 kHz, Q ~0.66)
    static AmigaFilters For(int32_t rate);
};

struct AmigaOutput {
    bool active = false;              // the last buffer went through this path
    int32_t model = 0;                // the Interpolation value it was rendered for
    double owed[2][kBlepTaps] = {};   // increments for the frames after the last span
    double level[2] = {};             // each side's band-limited sum (whole multiples of 1/65536)
    double last[2] = {};              // each side's last value after the model's filters
    bool ledOn = false;               // the LED filter ran in the last span
    int32_t held[kMaxChannels] = {};  // the value each channel holds on its side (byte * volume)
    int32_t side[kMaxChannels] = {};  // the side it holds it on, -1 = none
    double lowPass[2] = {};           // the A500 low-pass's output per side
    double drift[2] = {};             // the high-pass's slow part per side
    double led[2][4] = {};            // the LED filter's x[n-1], x[n-2], y[n-1], y[n-2] per side
    AmigaFilters filters;

    AmigaOutput() { Reset(); }
    // Silence: nothing held, nothing owed, the filters at rest (the coefficients stay).
    void Reset();
};

}  // namespace rdl
