#include "audio/audio_device.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>

namespace rdl {

// The kernel sleeps on the 32-bit word itself.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);

BufferEvent::BufferEvent(bool posted) : m_count(posted ? 1 : 0) {}

void BufferEvent::WakeSleepers() {
    // The change is made before the sleepers are counted, so a waiter that counted itself in
    // after this look sees the change before it sleeps (every access here is sequentially
    // consistent), and one that counted itself in before is woken, or finds the word changed.
    m_changes.fetch_add(1);
    if (m_sleepers.load() != 0) syscall(SYS_futex, &m_changes, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void BufferEvent::Post(uint32_t times) {
    m_totalPosts.fetch_add(times);
    m_count.fetch_add(times);
    WakeSleepers();
}

bool BufferEvent::Wait() {
    for (;;) {
        if (m_closed.load()) return false;
        if (m_count.load() != 0) return true;
        m_sleepers.fetch_add(1);
        const uint32_t seen = m_changes.load();
        // Sleeps only while nothing has changed since `seen`; a post or close in between makes
        // the kernel return at once.
        if (m_count.load() == 0 && !m_closed.load())
            syscall(SYS_futex, &m_changes, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        m_sleepers.fetch_sub(1);
    }
}

uint32_t BufferEvent::Reset() {
    return m_count.exchange(0);
}

uint32_t BufferEvent::Pending() const {
    return m_count.load(std::memory_order_relaxed);
}

void BufferEvent::Close() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_closed.store(true);
    }
    WakeSleepers();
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
    return m_totalPosts.load();
}

}  // namespace rdl
