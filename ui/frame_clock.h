#pragma once
// One clock for the display windows' painting. A notification only marks what changed; marked
// windows are painted together in a frame, and frames are due every kIntervalMs (25 a second).
// The notifications arrive with every buffer (about 32 a second), and painting a window costs a
// backing-store flush to the display server whatever little changed, so a frame is taken in the
// wake-up of the first notification at or past the frame's due time, after every window has
// taken that notification: no wake-up is added for painting. The due times keep their own pace
// (the next is one interval after the last due time, not after the frame), so notifications
// 31 ms apart paint four times in five rather than every other time. After a pause longer than
// an interval the pace starts again from the frame. When no notification follows (the song
// paused or ended), a timer paints what is still marked kLateMs after the due time. A
// notification that reaches the windows inside a FrameGathering paints a due frame when the
// gathering ends, in the same call: no event is posted and the loop does not turn again for it.
// Main thread only.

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

// Marks made while a gathering lasts wait for its end, which paints them at once when a frame is
// due and otherwise leaves them to the clock as any mark. Gatherings may nest; the outermost
// one's end counts.
class FrameGathering {
public:
    FrameGathering();
    ~FrameGathering();
    FrameGathering(const FrameGathering&) = delete;
    FrameGathering& operator=(const FrameGathering&) = delete;
};

struct FrameClock {
    static constexpr int kIntervalMs = 40;  // 25 frames a second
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
