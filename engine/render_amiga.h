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
// than the other modes (0.18 ms at 44100 Hz).
constexpr int32_t kBlepDelay = 8;
constexpr int32_t kBlepTaps = 2 * kBlepDelay;
constexpr int32_t kBlepPhases = 256;  // the change's time within a frame, in 1/256 frames
// Increments in 1/32768 of the change: a side's level (at most four channels of 8192, with the
// step's overshoot) then stays below 2^31 in these units, so it is an exact 32-bit sum.
constexpr int kBlepBits = 15;
// A row is stored after eight zeros and before a few more, so that a step starting anywhere in a
// group of eight frames is added as whole, aligned groups (kBlepGroups of them).
constexpr int32_t kBlepGroups = (kBlepTaps + 1 + 7 + 7) / 8;
constexpr int32_t kBlepRowStride = 8 * (kBlepGroups + 1);

// Row p (0..kBlepPhases) holds, from entry 8 on, the step's increments for a change p/256
// frames before the frame where the mixer first reads the new value; every row sums to
// 1 << kBlepBits. Built at first use with the four arithmetic operations only (16 KB, which the
// mixer reads at random: it stays in the first-level cache).
const int16_t* BlepIncrements();  // [kBlepPhases + 1][kBlepRowStride]

// The chip's side of channel c (0 the first output side, 1 the second): channels 1 and 4 of
// every four are on the first, 2 and 3 on the second.
constexpr int32_t AmigaSideOf(int c) {
    return (c & 3) == 0 || (c & 3) == 3 ? 0 : 1;
}

// The one-pole filters run in blocks of this many frames (render_amiga.cpp).
constexpr int kFilterBlock = 4;

// The model's filters at one output rate, as plain coefficients.
struct AmigaFilters {
    int32_t rate = 0;                    // frames per second they were made for; 0 = not made
    double lowPass = 0;                  // one-pole gain of the A500's low-pass (~4.42 kHz)
    double highPass = 0;                 // one-pole gain of the slow low-pass the high-pass (~5 Hz) takes off
    double led[5] = {};                  // b0, b1, b2, a1, a2 of the LED filter (~3.09 kHz, Q ~0.66)
    double lowKeep[kFilterBlock] = {};   // (1 - lowPass)^(j + 1)
    double highKeep[kFilterBlock] = {};  // (1 - highPass)^(j + 1)
    static AmigaFilters For(int32_t rate);
};

struct AmigaOutput {
    bool active = false;               // the last buffer went through this path
    int32_t model = 0;                 // the Interpolation value it was rendered for
    uint32_t owed[2][kBlepTaps] = {};  // increments for the frames after the last span
    uint32_t level[2] = {};            // each side's band-limited sum in 1/32768 (two's complement)
    double last[2] = {};               // each side's last value after the model's filters
    bool ledOn = false;                // the LED filter ran in the last span
    int32_t held[kMaxChannels] = {};   // the value each channel holds on its side (byte * volume)
    int32_t side[kMaxChannels] = {};   // the side it holds it on, -1 = none
    double lowPass[2] = {};            // per side at the last block's end: the level's A500 low-pass,
    double drift[2] = {};              // and its slow low-pass (scaled to the output for the A500)
    int32_t blockFrame = 0;            // frames of the current filter block done
    int32_t blockLevels[2 * kFilterBlock] = {};  // their levels, the first side's then the second's
    double led[2][4] = {};             // the LED filter's x[n-1], x[n-2], y[n-1], y[n-2] per side
    AmigaFilters filters;

    AmigaOutput() { Reset(); }
    // Silence: nothing held, nothing owed, the filters at rest (the coefficients stay).
    void Reset();
    // Nothing held, owed or left in the filters: the state Reset() leaves.
    bool AtRest() const;
};

}  // namespace rdl
