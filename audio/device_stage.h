#pragma once
// The output device's own processing of the PCM it plays, in place on its copy: the volume stage
// at the device level, then the tone controls. The live device runs it on each piece it takes
// from the ring and the offline renderer on each finished buffer, so both give the same bytes.
#include <cstddef>
#include <cstdint>

#include "audio/tone_stage.h"

namespace rdl {

class DeviceStage {
public:
    // The tone controls that follow the volume: run on each piece, in place.
    using ToneFunction = void (*)(void* context, uint8_t* pcm, size_t bytes);

    // The sample size the volume stage reads (8 or 16 bits).
    void SetBits(int32_t bits) { m_bits = bits; }
    // The volume stage's level, 0..100 (100 leaves the bytes untouched). Set by the thread that
    // runs Process, or while it does not run.
    void SetLevel(int32_t level) { m_level = level; }
    int32_t Level() const { return m_level; }
    // The tone controls after the volume (none at first). Set them while Process does not run.
    void SetTone(ToneFunction tone, void* context) {
        m_tone = tone;
        m_toneContext = context;
    }
    void SetTone(ToneStage& tone);

    // Volume, then tone, on `bytes` bytes of whole frames.
    void Process(uint8_t* pcm, size_t bytes) const;

private:
    int32_t m_bits = 16;
    int32_t m_level = 100;
    ToneFunction m_tone = nullptr;
    void* m_toneContext = nullptr;
};

}  // namespace rdl
