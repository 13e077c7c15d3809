#include "audio/ring_reader.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

namespace rdl {

namespace {
constexpr int kRingBuffers = 4;
}

void RingReader::Attach(const DeviceRing& ring, int32_t bitsPerSample) {
    m_ring = ring;
    m_bits = bitsPerSample;
    m_stage.SetBits(bitsPerSample);
    m_readPos = 0;
}

void RingReader::Read(uint8_t* out, int length) {
    const int64_t bufferSize = m_ring.bufferSize;
    if (m_ring.ring == nullptr || bufferSize <= 0) {
        std::memset(out, m_bits == 8 ? 0x7F : 0x00, static_cast<size_t>(std::max(length, 0)));
        return;
    }
    const int64_t ringSize = bufferSize * kRingBuffers;
    while (length > 0) {
        const int64_t offset = m_readPos % bufferSize;
        if (offset == 0) m_stage.SetLevel(m_level.load(std::memory_order_relaxed));
        const int piece = static_cast<int>(std::min<int64_t>(length, bufferSize - offset));
        std::memcpy(out, m_ring.ring + m_readPos, static_cast<size_t>(piece));
        m_stage.Process(out, static_cast<size_t>(piece));
        out += piece;
        length -= piece;
        m_readPos += piece;
        if (m_readPos % bufferSize == 0) {
            // This buffer's contents are taken: the mixing thread may refill it.
            if (m_readPos == ringSize) m_readPos = 0;
            // The last post is still waiting: the device took two buffers without sleeping in
            // between. A refiller of the same priority queued behind this thread on its processor
            // goes first, so that it finds each post on its own and none counts as late.
            if (m_ring.event->Pending() == 1) sched_yield();
            m_ring.event->Post();
        }
    }
}

}  // namespace rdl
