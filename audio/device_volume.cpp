#include "audio/device_volume.h"

namespace rdl {

void ApplyDeviceVolume(uint8_t* pcm, size_t bytes, int bits, int level) {
    if (pcm == nullptr || level >= 100) return;
    if (level < 0) level = 0;
    if (bits == 8) {
        for (size_t i = 0; i < bytes; ++i) {
            const int32_t centred = static_cast<int32_t>(pcm[i]) - 127;
            pcm[i] = static_cast<uint8_t>(centred * level / 100 + 127);
        }
        return;
    }
    if (bits != 16) return;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const int32_t sample = static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | (pcm[i + 1] << 8)));
        const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(sample * level / 100));
        pcm[i] = static_cast<uint8_t>(scaled & 0xFF);
        pcm[i + 1] = static_cast<uint8_t>(scaled >> 8);
    }
}

}  // namespace rdl
