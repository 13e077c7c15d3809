/*
 * Lets a test play the part of the audio device and its mixer. Open keeps the ring it is given;
 * TakeBuffer and Post then act on that ring and its event, so apart from the one post of
 * takeOnStart nothing moves until the test calls them. Public fields decide which calls fail, and
 * counters and the request list show what was asked.
 */
#include "tests/support/test_device.h"

#include <cstring>

namespace rdl {

uint32_t TestMixer::QueryFeature(int feature, int32_t& value) {
    // Recorded before the checks, so a refused query is logged too; on an error the caller's value
    // stays untouched.
    requests.push_back({false, feature, 0});
    if (feature < 0 || feature >= kFeatureCount) return 5;
    if (queryRc[feature] != 0) return queryRc[feature];
    value = values[feature];
    return 0;
}

uint32_t TestMixer::SetFeature(int feature, int32_t level) {
    requests.push_back({true, feature, level});
    if (feature < 0 || feature >= kFeatureCount) return 5;
    if (setRc[feature] != 0) return setRc[feature];
    values[feature] = level;
    return 0;
}

bool TestDevice::Open(const DeviceFormat& format, const DeviceRing& ring) {
    if (failOpen) return false;
    m_format = format;
    m_ring = ring;
    m_open = true;
    return true;
}

bool TestDevice::Start() {
    if (!m_open || failStart) return false;
    m_started = true;
    if (takeOnStart) m_ring.event->Post();  // its first buffer taken at once
    return true;
}

bool TestDevice::Stop() {
    ++m_stops;
    m_started = false;
    return m_open;
}

bool TestDevice::Suspend() {
    if (!canSuspend) return false;
    m_suspends.fetch_add(1, std::memory_order_release);
    return true;
}

bool TestDevice::Resume() {
    if (failResume.load()) return false;
    m_resumes.fetch_add(1, std::memory_order_release);
    return true;
}

void TestDevice::SetLevel(int32_t level) {
    m_level.store(level, std::memory_order_relaxed);
}

MixerConnection TestDevice::ConnectMixer() {
    if (connectionRc != 0) return MixerConnection{connectionRc, mixerDeviceId, nullptr};
    return MixerConnection{0, mixerDeviceId, &mixer};
}

std::vector<uint8_t> TestDevice::TakeBuffer(int index) {
    std::vector<uint8_t> taken;
    // Without a ring, or outside the four buffers, the result is empty and nothing is posted.
    if (m_ring.ring == nullptr || index < 0 || index > 3) return taken;
    const uint8_t* begin = m_ring.ring + static_cast<size_t>(index) * m_ring.bufferSize;
    // Copied before the post, because the post may wake the thread that refills this buffer.
    taken.assign(begin, begin + m_ring.bufferSize);
    m_ring.event->Post();
    return taken;
}

void TestDevice::Post(uint32_t times) {
    if (m_ring.event != nullptr) m_ring.event->Post(times);
}

}  // namespace rdl
