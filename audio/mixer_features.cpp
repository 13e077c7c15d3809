/*
 * Finds out which of four features a device's mixer accepts by trying each one, and remembers the
 * last accepted level of each. DetectMixerFeatures connects, then puts the stored levels on the
 * device, so they carry over to a new detection. Until it has set a feature's bit in the mask,
 * queries and level changes for that feature are refused.
 */
#include "audio/mixer_features.h"

#include <algorithm>

#include "audio/audio_device.h"
#include "audio/error_log.h"

namespace rdl {

const std::array<MixerFeatureRow, kFeatureCount> MixerFeatureTable = {{
    {"Treble", 75},
    {"Bass", 75},
    {"Reverb", 0},
    {"Chorus", 0},
}};

MixerFeatures::MixerFeatures() {
    for (int i = 0; i < kFeatureCount; ++i) m_featureLevels[i] = MixerFeatureTable[i].startLevel;
}

bool MixerFeatures::Supported(int index) const {
    // Only the index's low 8 bits count, as a bit of the 8-bit mask.
    const int bit = index & 0xFF;
    // The test against 8 comes first to keep the shift in range. Index -1 becomes 255 and is
    // refused, while 256 becomes 0 and counts as feature 0.
    return bit < 8 && (m_featureMask & (1u << bit)) != 0 && bit < kFeatureCount;
}

bool MixerFeatures::DetectMixerFeatures() {
    m_featureMask = 0;
    MixerConnection connection{5, 0, nullptr};  // no device: no connection to ask for
    if (m_device != nullptr) connection = m_device->ConnectMixer();
    m_mixerDeviceId = connection.mixerDeviceId;
    const uint32_t rc = connection.rc & 0xFFFF;
    if (rc != 0 || connection.mixer == nullptr) {
        // A connection that reports 0 but brings no mixer is logged as 5, the code also used
        // without a device.
        LogReport("MCI_CONNECTION Result=", m_mixerDeviceId, "rc=", rc != 0 ? rc : 5u);
        m_mixer = nullptr;
        return false;
    }
    m_mixer = connection.mixer;
    bool any = false;
    for (int i = 0; i < kFeatureCount; ++i) {
        // The bit goes up before the probe because both calls below refuse a feature whose bit is
        // clear.
        m_featureMask = static_cast<uint8_t>(m_featureMask | (1u << i));
        if (QueryFeatureStatus(i) >= 0 && SetFeatureLevel(i, m_featureLevels[i])) {
            any = true;
        } else {
            m_featureMask = static_cast<uint8_t>(m_featureMask & ~(1u << i));
        }
    }
    return any;
}

int32_t MixerFeatures::QueryFeatureStatus(int index) {
    if (!Supported(index) || m_mixer == nullptr) return -1;
    const int feature = index & 0xFF;
    int32_t value = 0;
    const uint32_t rc = m_mixer->QueryFeature(feature, value) & 0xFFFF;
    if (rc != 0) {
        LogReport("MCI STATUS feature=", feature, "Result=", -1, "rc=", rc);
        return -1;
    }
    return value;
}

bool MixerFeatures::SetFeatureLevel(int index, int32_t level) {
    if (!Supported(index) || m_mixer == nullptr) return false;
    const int feature = index & 0xFF;
    level = std::clamp<int32_t>(level, 0, 100);
    const uint32_t rc = m_mixer->SetFeature(feature, level) & 0xFFFF;
    if (rc != 0) {
        LogReport("MCI SET feature=", feature, "Level=", level, "rc=", rc);
        return false;
    }
    // Stored only after the device accepted it, so a failed request keeps the earlier level.
    m_featureLevels[feature] = level;
    return true;
}

int32_t MixerFeatures::GetFeatureLevel(int index) const {
    // The levels table has four entries; any other index has no level to give.
    if (index < 0 || index >= kFeatureCount) return -1;
    return m_featureLevels[index];
}

}  // namespace rdl
