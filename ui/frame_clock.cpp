#include "ui/frame_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QPointer>
#include <QTimer>
#include <cstdint>

#include <algorithm>
#include <utility>
#include <vector>

namespace rdl {

namespace {

struct ClockState {
    std::vector<FrameRequest*> marked;
    std::vector<FrameRequest*>* running = nullptr;  // the frame being painted, if any
    QPointer<QTimer> late;                          // belongs to the application, so it goes with it
    std::function<int64_t()> now;                   // milliseconds; empty: the monotonic clock
    int64_t nextDue = 0;
    bool framed = false;  // a frame was painted (nextDue holds the next one's time)
    bool posted = false;  // a frame waits in the event queue
    bool held = false;
    int gatherings = 0;  // open FrameGathering scopes
};

ClockState& State() {
    static ClockState state;
    return state;
}

QTimer* LateTimer() {
    ClockState& state = State();
    if (!state.late && QCoreApplication::instance() != nullptr) {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [] {
            if (!State().held) FrameClock::RunFrame();
        });
        state.late = timer;
    }
    return state.late.data();
}

int64_t Now() {
    const ClockState& state = State();
    if (state.now) return state.now();
    static QElapsedTimer monotonic;
    if (!monotonic.isValid()) monotonic.start();
    return monotonic.elapsed();
}

// Milliseconds until the next frame is due; zero or less: due now (also before the first frame).
int64_t UntilDue() {
    const ClockState& state = State();
    return state.framed ? state.nextDue - Now() : 0;
}

// Called on each mark: the frame follows the events already queued (the other windows'
// notifications of this wake-up) when the interval is over, else it waits.
void Schedule() {
    ClockState& state = State();
    QTimer* late = LateTimer();
    if (late == nullptr || state.posted || state.held || state.gatherings > 0) return;
    const int64_t wait = UntilDue();
    if (wait <= 0) {
        state.posted = true;
        late->stop();
        QMetaObject::invokeMethod(
            late,
            [] {
                State().posted = false;
                if (!State().held) FrameClock::RunFrame();
            },
            Qt::QueuedConnection);
    } else if (!late->isActive()) {
        late->start(static_cast<int>(wait) + FrameClock::kLateMs);
    }
}

}  // namespace

FrameGathering::FrameGathering() {
    ++State().gatherings;
}

FrameGathering::~FrameGathering() {
    ClockState& state = State();
    if (--state.gatherings > 0 || state.held || state.marked.empty()) return;
    if (UntilDue() <= 0) {
        FrameClock::RunFrame();  // a frame posted earlier then finds nothing left and does not count
    } else {
        Schedule();
    }
}

FrameRequest::FrameRequest(std::function<void()> paint) : m_paint(std::move(paint)) {}

FrameRequest::~FrameRequest() {
    Cancel();
    // Ended by a paint of the frame being run: its own turn in that frame must not come.
    if (std::vector<FrameRequest*>* running = State().running)
        std::replace(running->begin(), running->end(), this, static_cast<FrameRequest*>(nullptr));
}

void FrameRequest::Mark() {
    if (!m_marked) {
        m_marked = true;
        State().marked.push_back(this);
    }
    Schedule();
}

void FrameRequest::Cancel() {
    if (!m_marked) return;
    m_marked = false;
    auto& marked = State().marked;
    marked.erase(std::remove(marked.begin(), marked.end(), this), marked.end());
}

void FrameClock::RunFrame() {
    ClockState& state = State();
    if (state.late) state.late->stop();
    if (state.marked.empty()) return;  // a frame with nothing to paint does not count
    const int64_t now = Now();
    // On pace, the next frame is due an interval after this one's due time; after a pause, an
    // interval after now (no burst of frames to catch up).
    if (!state.framed || now - state.nextDue >= FrameClock::kIntervalMs) state.nextDue = now;
    state.nextDue += FrameClock::kIntervalMs;
    state.framed = true;
    // Taken first: a paint may mark its window again for the next frame, or end another window.
    std::vector<FrameRequest*> due;
    due.swap(state.marked);
    for (FrameRequest* request : due) request->m_marked = false;
    std::vector<FrameRequest*>* outer = state.running;
    state.running = &due;
    for (FrameRequest* request : due) {
        if (request == nullptr || !request->m_paint) continue;
        const std::function<void()> paint = request->m_paint;  // the request may end while it paints
        paint();
    }
    State().running = outer;
}

bool FrameClock::Running() {
    const ClockState& state = State();
    return state.posted || (state.late && state.late->isActive());
}

int FrameClock::Pending() {
    return static_cast<int>(State().marked.size());
}

void FrameClock::Hold(bool held) {
    ClockState& state = State();
    state.held = held;
    if (held && state.late) state.late->stop();
    if (!held && !state.marked.empty()) Schedule();
}

void FrameClock::SetTimeSource(std::function<int64_t()> now) {
    ClockState& state = State();
    state.now = std::move(now);
    state.framed = false;
}

}  // namespace rdl
