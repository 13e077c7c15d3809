#pragma once
// The device's own volume stage: a level below 100 % is applied in software to the finished PCM,
// as the output device would, so that the offline renderer and the live device give the same bytes.
#include <cstddef>
#include <cstdint>

namespace rdl {

// Scales the PCM in place to level percent (0..100; values outside are clamped). 16-bit samples
// are signed little-endian: s becomes s * level / 100. 8-bit samples are unsigned around 127:
// u becomes (u - 127) * level / 100 + 127. Divisions truncate toward zero; level 100 leaves the
// bytes untouched. A trailing odd byte of 16-bit data is left as it is.
void ApplyDeviceVolume(uint8_t* pcm, size_t bytes, int bits, int level);

}  // namespace rdl
