/*
 * Thin calls on the Linux scheduler that read or set the calling thread's own policy and processor
 * mask.
 */
#include "audio/thread_placement.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace rdl {

bool TakeRealTimePriority(int32_t step) {
    const int top = sched_get_priority_max(SCHED_FIFO);
    const int bottom = sched_get_priority_min(SCHED_FIFO);
    sched_param param{};
    // A larger step means a lower priority: in Linux's range of 1 to 99, step 10 gives 89.
    param.sched_priority = std::max(bottom, top - static_cast<int>(step));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

bool RunsRealTime() {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return false;
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

int32_t CurrentCpu() {
    return static_cast<int32_t>(sched_getcpu());
}

bool KeepToCpu(int32_t cpu) {
    // CPU_SET needs an index below CPU_SETSIZE; the -1 of an unknown processor ends here too.
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

bool KeepToProcessCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process id names the main thread, whose mask KeepToCpu on another thread leaves alone.
    if (sched_getaffinity(getpid(), sizeof set, &set) != 0) return false;
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

}  // namespace rdl
