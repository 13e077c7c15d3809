// The player's rules from its controls to the engine and the output, in one place for the live
// player and the offline renderer alike.
#pragma once

#include <algorithm>
#include <cstdint>

namespace rdl {

// Quality: the mixing rate is that share of the device rate (5..100 %).
inline int32_t MixRateForQuality(int32_t qualityPercent, int32_t deviceRate) {
    return qualityPercent * deviceRate / 100;
}

// Speed: the reference rate scales the pitch and the pace together. The factor is 200 minus the
// speed percentage shown (50..150), so a higher speed gives a lower reference rate.
inline int32_t ReferenceRateForSpeed(int32_t speedFactor, int32_t mixRate) {
    return speedFactor * mixRate / 100;
}

// Volume (0..200 %): the writers' software gain in 64ths above 100 % (0 = none) ...
inline int32_t SoftGainForVolume(int32_t volume) {
    return volume > 100 ? (std::min(volume, 200) - 100) * 128 / 100 + 64 : 0;
}
// ... and the level the device's own volume stage receives (at most 100).
inline int32_t DeviceLevelForVolume(int32_t volume) {
    return std::clamp(volume, 0, 100);
}

}  // namespace rdl
