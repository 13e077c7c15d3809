#pragma once
// The amplifier-mixer that a device built on the tone stage offers: every one of the four
// features answers, and a level set reaches the stage at once.
#include <cstdint>

#include "audio/mixer_features.h"
#include "audio/tone_stage.h"

namespace rdl {

class ToneMixer : public AmplifierMixer {
public:
    static constexpr uint32_t kNoSuchFeature = 5;  // the request's return code for another index

    explicit ToneMixer(ToneStage& stage) : m_stage(stage) {}
    uint32_t QueryFeature(int feature, int32_t& value) override;
    uint32_t SetFeature(int feature, int32_t level) override;

private:
    ToneStage& m_stage;
};

}  // namespace rdl
