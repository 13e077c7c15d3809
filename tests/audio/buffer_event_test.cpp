#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/audio_device.h"

namespace rdl {
namespace {

// A waiter that sleeps between posts loses none of them and is never left asleep with posts
// pending: every post is counted exactly once, in one of its wakes, whatever the interleaving.
TEST(BufferEvent, WaiterCountsEveryPostOnceAndIsNeverLeftAsleep) {
    for (uint32_t times : {1u, 3u}) {
        SCOPED_TRACE("posts of " + std::to_string(times));
        constexpr uint64_t kPosts = 20000;
        BufferEvent event(false);
        std::atomic<uint64_t> counted{0};
        std::thread waiter([&] {
            while (counted.load() < kPosts * times && event.Wait()) counted += event.Reset();
        });
        for (uint64_t i = 0; i < kPosts; ++i) {
            event.Post(times);
            if (i % 64 == 0) std::this_thread::yield();  // sometimes the waiter is asleep, sometimes not
        }
        waiter.join();  // a lost wake-up would leave it waiting here
        EXPECT_EQ(counted.load(), kPosts * times);
        EXPECT_EQ(event.TotalPosts(), kPosts * times);
        EXPECT_EQ(event.Pending(), 0u);
    }
}

TEST(BufferEvent, CloseEndsAWaitInProgressAndEveryLaterOne) {
    BufferEvent event(false);
    std::atomic<int> ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (!event.Wait()) ++ended;
        });
    }
    event.Close();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(ended.load(), 3);
    event.Post();
    EXPECT_FALSE(event.Wait());  // closed even with a post counted
    event.Doze(60000);           // and a doze returns at once
}

TEST(BufferEvent, StartsPostedOrNotAndResetTakesTheCount) {
    BufferEvent posted(true);
    EXPECT_EQ(posted.Pending(), 1u);
    EXPECT_TRUE(posted.Wait());
    EXPECT_EQ(posted.Reset(), 1u);
    BufferEvent idle(false);
    EXPECT_EQ(idle.Pending(), 0u);
    idle.Post(2);
    idle.Post();
    EXPECT_EQ(idle.Pending(), 3u);
    EXPECT_EQ(idle.Reset(), 3u);
    EXPECT_EQ(idle.Reset(), 0u);
    EXPECT_EQ(idle.TotalPosts(), 3u);
}

}  // namespace
}  // namespace rdl
