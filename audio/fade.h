// The fade at a song's end: linear in amplitude, each frame scaled by the frames left of the fade
// over its length. The export applies it to what it writes, the live output to each buffer.
#pragma once

#include <cstdint>

namespace rdl {

// One frame of `values` samples (8-bit unsigned or 16-bit signed little-endian), scaled by
// left / span (0 <= left <= span, span > 0).
inline void FadeFrame(uint8_t* frame, int32_t values, bool wide, int64_t left, int64_t span) {
    for (int32_t v = 0; v < values; ++v) {
        uint8_t* at = frame + v * (wide ? 2 : 1);
        if (wide) {
            const auto sample = static_cast<int16_t>(at[0] | (at[1] << 8));
            const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * left / span));
            at[0] = static_cast<uint8_t>(scaled);
            at[1] = static_cast<uint8_t>(scaled >> 8);
        } else {
            *at = static_cast<uint8_t>(128 + (*at - 128) * left / span);
        }
    }
}

}  // namespace rdl
