#include "ui/frame_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace rdl {

namespace {

struct ClockState {
    std::vector<FrameRequest*> marked;
    std::vector<FrameRequest*>* running = nullptr;  // the frame being painted, if any
    QPointer<QTimer> timer;                         // belongs to the application, so it goes with it
};

ClockState& State() {
    static ClockState state;
    return state;
}

QTimer* Timer() {
    ClockState& state = State();
    if (!state.timer && QCoreApplication::instance() != nullptr) {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(FrameClock::kIntervalMs);
        QObject::connect(timer, &QTimer::timeout, timer, [timer] {
            // A tick with nothing to paint ends the run; the next mark starts it again.
            if (State().marked.empty())
                timer->stop();
            else
                FrameClock::RunFrame();
        });
        state.timer = timer;
    }
    return state.timer.data();
}

}  // namespace

FrameRequest::FrameRequest(std::function<void()> paint) : m_paint(std::move(paint)) {}

FrameRequest::~FrameRequest() {
    Cancel();
    // Ended by a paint of the frame being run: its own turn in that frame must not come.
    if (std::vector<FrameRequest*>* running = State().running)
        std::replace(running->begin(), running->end(), this, static_cast<FrameRequest*>(nullptr));
}

void FrameRequest::Mark() {
    if (m_marked) return;
    m_marked = true;
    State().marked.push_back(this);
    QTimer* timer = Timer();
    if (timer != nullptr && !timer->isActive()) timer->start();
}

void FrameRequest::Cancel() {
    if (!m_marked) return;
    m_marked = false;
    auto& marked = State().marked;
    marked.erase(std::remove(marked.begin(), marked.end(), this), marked.end());
}

void FrameClock::RunFrame() {
    // Taken first: a paint may mark its window again for the next tick, or end another window.
    std::vector<FrameRequest*> due;
    due.swap(State().marked);
    for (FrameRequest* request : due) request->m_marked = false;
    std::vector<FrameRequest*>* outer = State().running;
    State().running = &due;
    for (size_t i = 0; i < due.size(); ++i) {
        FrameRequest* request = due[i];
        if (request == nullptr || !request->m_paint) continue;
        const std::function<void()> paint = request->m_paint;  // the request may end while it paints
        paint();
    }
    State().running = outer;
}

bool FrameClock::Running() {
    const QTimer* timer = State().timer.data();
    return timer != nullptr && timer->isActive();
}

int FrameClock::Pending() {
    return static_cast<int>(State().marked.size());
}

}  // namespace rdl
