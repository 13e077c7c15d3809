#pragma once
// One clock for the display windows' painting. A notification only marks what changed; a marked
// window paints on the clock's next tick, and every window marked by then paints in that same
// tick. The notifications come with every buffer (about 32 a second); painting each one costs a
// backing-store flush and a round trip to the display server per window, while a person sees no
// difference above about 25 frames a second. The clock runs only while something is marked.
// Main thread only.

#include <functional>

namespace rdl {

// A window's place on the clock. The paint function runs on the tick after Mark(); a paint
// function may mark again for the following tick.
class FrameRequest {
public:
    explicit FrameRequest(std::function<void()> paint);
    ~FrameRequest();  // leaves the clock: a pending paint does not run
    FrameRequest(const FrameRequest&) = delete;
    FrameRequest& operator=(const FrameRequest&) = delete;

    void Mark();
    void Cancel();  // forgets a pending paint (the window closed)
    bool Marked() const { return m_marked; }

private:
    friend struct FrameClock;
    std::function<void()> m_paint;
    bool m_marked = false;
};

struct FrameClock {
    static constexpr int kIntervalMs = 40;  // 25 frames a second

    // Paints every marked window now, as a tick does (the tests drive the frames through it).
    static void RunFrame();
    // Whether the clock's timer runs (it stops on the first tick that finds nothing marked).
    static bool Running();
    // Marked windows waiting for the next tick.
    static int Pending();
};

}  // namespace rdl
