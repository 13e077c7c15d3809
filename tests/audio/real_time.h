// Whether this process may run threads under the real-time policy (as root, or with a real-time
// limit): the tests of thread placement are skipped where it may not.
#pragma once

#include <thread>

#include "audio/thread_placement.h"

namespace rdl::test {

inline bool RealTimeAllowed() {
    bool allowed = false;
    std::thread probe([&] { allowed = TakeRealTimePriority(kLatePriorityStep); });
    probe.join();
    return allowed;
}

}  // namespace rdl::test
