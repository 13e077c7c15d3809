#include "audio/audio_device.h"

#include <chrono>

namespace rdl {

BufferEvent::BufferEvent(bool posted) : m_count(posted ? 1 : 0) {}

void BufferEvent::Post(uint32_t times) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_count.store(m_count.load(std::memory_order_relaxed) + times, std::memory_order_relaxed);
        m_totalPosts += times;
    }
    m_posted.notify_all();
}

bool BufferEvent::Wait() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_posted.wait(hold, [this] { return m_count.load(std::memory_order_relaxed) != 0 || m_closed; });
    return !m_closed;
}

uint32_t BufferEvent::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    const uint32_t count = m_count.exchange(0, std::memory_order_relaxed);
    return count;
}

uint32_t BufferEvent::Pending() const {
    // Asked by the device before each post: no lock, so it never waits on the refiller. A hint
    // only; nothing is read on the strength of it.
    return m_count.load(std::memory_order_relaxed);
}

void BufferEvent::Close() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed = true;
    }
    m_posted.notify_all();
    m_rouse.notify_all();
}

void BufferEvent::Doze(int32_t milliseconds) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_rouse.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_roused || m_closed; });
    m_roused = false;
}

void BufferEvent::Rouse() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_roused = true;
    }
    m_rouse.notify_all();
}

uint64_t BufferEvent::TotalPosts() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_totalPosts;
}

}  // namespace rdl
