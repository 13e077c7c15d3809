// The tone and effect controls of the device's amplifier-mixer: which of Treble, Bass, Reverb
// and Chorus the device supports, their last levels, and a log line for every failed request.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace rdl {

class AudioDevice;

enum MixerFeature : int { Treble = 0, Bass = 1, Reverb = 2, Chorus = 3 };
constexpr int kFeatureCount = 4;

// The amplifier-mixer as a device offers it. Return codes follow the device's convention: 0 is
// success, anything else a failure whose low 16 bits are logged.
class AmplifierMixer {
public:
    virtual ~AmplifierMixer() = default;
    // The device's current value of the feature (0..100) in `value`.
    virtual uint32_t QueryFeature(int feature, int32_t& value) = 0;
    // Sets the feature to level (already limited to 0..100).
    virtual uint32_t SetFeature(int feature, int32_t level) = 0;
};

struct MixerFeatureRow {
    const char* name;    // the dial text
    int32_t startLevel;  // level at program start
};
extern const std::array<MixerFeatureRow, kFeatureCount> MixerFeatureTable;

class MixerFeatures {
public:
    MixerFeatures();
    // The device whose amplifier-mixer is asked; nullptr behaves as a device without a mixer.
    void SetDevice(AudioDevice* device) { m_device = device; }

    bool DetectMixerFeatures();
    int32_t QueryFeatureStatus(int index);
    bool SetFeatureLevel(int index, int32_t level);
    int32_t GetFeatureLevel(int index) const;
    uint8_t FeatureMask() const { return m_featureMask; }
    int32_t MixerDeviceId() const { return m_mixerDeviceId; }

private:
    bool Supported(int index) const;

    AudioDevice* m_device = nullptr;
    AmplifierMixer* m_mixer = nullptr;
    int32_t m_mixerDeviceId = 0;
    uint8_t m_featureMask = 0;                           // bit i: feature i is supported
    std::array<int32_t, kFeatureCount> m_featureLevels;  // last level set per feature, 0..100
};

}  // namespace rdl
