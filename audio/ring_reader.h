// The device side of the ring: takes the four buffers out in ring order, in pieces of any size,
// posts the buffer event as the cursor passes each buffer's end, and runs the device stage on
// the copy (the volume latched as a buffer begins, then the tone controls).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/audio_device.h"
#include "audio/device_stage.h"

namespace rdl {

class RingReader {
public:
    void Attach(const DeviceRing& ring, int32_t bitsPerSample);
    void Rewind() { m_readPos = 0; }
    // Copies `length` bytes (whole frames) from the cursor into out, wrapping round the ring.
    void Read(uint8_t* out, int length);
    void SetLevel(int32_t level) { m_level.store(level, std::memory_order_relaxed); }
    int32_t Level() const { return m_level.load(std::memory_order_relaxed); }
    // The device's processing after the volume stage (its tone controls), run on each copied
    // piece in the device's context. Set it while the device is stopped.
    using StageFunction = DeviceStage::ToneFunction;
    void SetToneStage(StageFunction stage, void* context) { m_stage.SetTone(stage, context); }
    void SetToneStage(ToneStage& tone) { m_stage.SetTone(tone); }

private:
    DeviceRing m_ring{};
    int32_t m_bits = 16;
    // Used only by the device's context (or while it is stopped).
    DeviceStage m_stage;                // its level is the one latched when the cursor entered the current buffer
    int64_t m_readPos = 0;              // byte offset into the ring of the next byte to take
    std::atomic<int32_t> m_level{100};  // last level sent, 0..100
};

}  // namespace rdl
