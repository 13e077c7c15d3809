#pragma once
// One clock for the display windows' painting. A notification only marks what changed; marked
// windows are painted together in a frame, and frames come at most every kIntervalMs (30 a
// second). The notifications arrive with every buffer (about 32 a second), and painting a window
// costs a backing-store flush and a round trip to the display server whatever little changed, so
// a frame is taken in the wake-up of a notification that finds the interval over, after every
// window has taken that notification: at 32 notifications a second every other one paints, and
// no wake-up is added for painting. When no notification follows (the song paused or ended), a
// timer paints what is still marked kLateMs after the interval. Main thread only.

#include <cstdint>
#include <functional>

namespace rdl {

// A window's place on the clock. The paint function runs in the first frame after Mark(); a
// paint function may mark again for the following frame.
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
    static constexpr int kIntervalMs = 33;  // at most 30 frames a second
    static constexpr int kLateMs = 40;      // longer than the wait for the next notification

    // Paints every marked window now, as a frame does (the tests drive the frames through it).
    static void RunFrame();
    // Whether a frame is on its way (posted to the event queue or waiting on the timer).
    static bool Running();
    // Marked windows waiting for the next frame.
    static int Pending();

    // For the tests: while held, frames come only from RunFrame (nothing is posted, no timer
    // runs); the clock's milliseconds come from `now` (empty: a monotonic clock).
    static void Hold(bool held);
    static void SetTimeSource(std::function<int64_t()> now);
};

}  // namespace rdl
