#include "audio/device_volume.h"

#include <cstring>

namespace rdl {
namespace {

// Runs of eight bytes that the stage leaves as they are (silence: 0 for 16-bit, 0x7F for 8-bit)
// are skipped, so a silent ring costs the device's thread next to nothing.
bool Unchanged(const uint8_t* pcm, uint64_t silence) {
    uint64_t word = 0;
    std::memcpy(&word, pcm, sizeof word);
    return word == silence;
}

void Scale8(uint8_t* pcm, size_t bytes, int level) {
    for (size_t i = 0; i < bytes; ++i) {
        const int32_t centred = static_cast<int32_t>(pcm[i]) - 127;
        pcm[i] = static_cast<uint8_t>(centred * level / 100 + 127);
    }
}

void Scale16(uint8_t* pcm, size_t bytes, int level) {
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | (pcm[i + 1] << 8)));
        const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * level / 100));
        pcm[i] = static_cast<uint8_t>(scaled & 0xFF);
        pcm[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
}

}  // namespace

void ApplyDeviceVolume(uint8_t* pcm, size_t bytes, int bits, int level) {
    if (pcm == nullptr || level >= 100) return;
    if (level < 0) level = 0;
    if (bits != 8 && bits != 16) return;
    const uint64_t silence = bits == 8 ? 0x7F7F7F7F7F7F7F7FULL : 0;
    auto scale = bits == 8 ? &Scale8 : &Scale16;
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        if (!Unchanged(pcm + at, silence)) scale(pcm + at, 8, level);
    }
    scale(pcm + at, bytes - at, level);
}

}  // namespace rdl
