// What the engine benchmarks' songs share: four looped sines of different lengths and an order
// list alternating between two patterns.
#pragma once

#include <vector>

#include "tests/support/module_builder.h"

namespace rdl::bench {

inline void AddLoopedSinesAndOrder(test::ModuleBuilder& b, int positions) {
    for (int s = 1; s <= 4; ++s) {
        test::SampleDef sample;
        sample.name = "loop";
        sample.data = test::ModuleBuilder::Sine(2000 * s, 32 + 8 * s);
        sample.loopStart = 400;
        sample.loopLength = 2000 * s - 400;
        b.Sample(s, sample);
    }
    std::vector<int> order;
    for (int p = 0; p < positions; ++p) order.push_back(p % 2);
    b.Order(order);
}

}  // namespace rdl::bench
