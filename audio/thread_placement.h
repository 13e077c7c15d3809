// Where the audio threads run. The device's own thread takes the highest real-time priority and
// keeps to the processor it first ran on; the mixing thread, at the same priority, keeps to the
// same one. Each post of the device then queues the mixing thread behind the device's thread on a
// processor that is awake and has both threads' data in its caches: the mixing thread runs as soon
// as the device's thread goes back to sleep, without waking a second processor and without
// preempting the device in the middle of its callback. Without real-time priority (a normal user
// without the right) neither thread is bound, so the scheduler may still move them away from a
// busy processor.
#pragma once

#include <cstdint>

namespace rdl {

// Real-time priorities, counted down from the highest the system offers.
constexpr int32_t kTopPriorityStep = 0;    // the device's thread, and the mixing thread on time
constexpr int32_t kLatePriorityStep = 10;  // the mixing thread while late (the dynamic policy)

// Gives the calling thread the first-in-first-out real-time policy at `step` below the highest
// priority (never below the lowest). False when the system refuses it.
bool TakeRealTimePriority(int32_t step);

// True when the calling thread runs under a real-time policy.
bool RunsRealTime();

// The processor the calling thread runs on now, -1 when unknown.
int32_t CurrentCpu();

// Binds the calling thread to one processor. False when refused (or cpu < 0).
bool KeepToCpu(int32_t cpu);

// Lets the calling thread run on every processor the process's main thread may use again.
bool KeepToProcessCpus();

}  // namespace rdl
