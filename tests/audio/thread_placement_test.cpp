#include "audio/thread_placement.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/ring_reader.h"
#include "audio/sdl_device.h"
#include "tests/audio/real_time.h"

namespace rdl {
namespace {

TEST(SdlChunkFrames, OneBufferWhereTheDriverTakesAnyPeriodElseAPowerOfTwo) {
    struct Case {
        const char* driver;
        int32_t bufferFrames;
        uint16_t chunk;
    };
    const Case cases[] = {
        {"pulseaudio", 1376, 1376},
        {"pipewire", 1376, 1376},
        {"alsa", 2205, 2205},
        {"disk", 320, 320},
        {"dummy", 1376, 1024},
        {"dummy", 1024, 1024},
        {"dummy", 2205, 2048},
        {"jack", 1376, 1024},
        {"dsp", 672, 512},
        {nullptr, 1376, 1024},
        {"", 1376, 1024},
        {"dummy", 1, 1},
        {"dummy", 0, 1},
        {"alsa", 0, 1},
        {"pipewire", 24000, 8192},
        {"dummy", 24000, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver != nullptr ? c.driver : "(none)") + " " + std::to_string(c.bufferFrames));
        EXPECT_EQ(SdlChunkFrames(c.driver, c.bufferFrames), c.chunk);
    }
}

// A device thread that takes two buffers without sleeping in between, with a refiller of the same
// real-time priority on its processor: the refiller still finds every post on its own, because the
// device lets it go first when its last post is still waiting.
TEST(RingReader, BurstOfBuffersLetsASamePriorityRefillerTakeEachPost) {
    if (!test::RealTimeAllowed()) GTEST_SKIP() << "real-time scheduling is not allowed here";
    constexpr int kBuffer = 64;
    constexpr int kBursts = 8;
    for (int buffersPerRead : {2, 3, 4}) {
        SCOPED_TRACE(std::to_string(buffersPerRead) + " buffers per read");
        std::vector<uint8_t> ring(4 * kBuffer);
        BufferEvent event(false);
        RingReader reader;
        reader.Attach(DeviceRing{ring.data(), kBuffer, &event}, 16);
        const int32_t cpu = CurrentCpu();
        ASSERT_GE(cpu, 0);
        std::atomic<bool> ready{false};
        bool refillerPlaced = false;
        bool devicePlaced = false;
        std::vector<uint32_t> counts;
        std::thread refiller([&] {
            refillerPlaced = KeepToCpu(cpu) && TakeRealTimePriority(kTopPriorityStep);
            ready.store(true, std::memory_order_release);
            while (event.Wait()) counts.push_back(event.Reset());
        });
        while (!ready.load(std::memory_order_acquire)) std::this_thread::yield();
        std::thread device([&] {
            // Bound first: as a normal thread it cannot run on that processor before the
            // real-time refiller is waiting.
            devicePlaced = KeepToCpu(cpu) && TakeRealTimePriority(kTopPriorityStep);
            std::vector<uint8_t> out(static_cast<size_t>(buffersPerRead * kBuffer));
            for (int i = 0; i < kBursts; ++i) reader.Read(out.data(), static_cast<int>(out.size()));
        });
        device.join();
        // The last post may still wait for the refiller: let it take that one, then end it.
        while (event.Pending() != 0) std::this_thread::yield();
        event.Close();
        refiller.join();
        ASSERT_TRUE(refillerPlaced && devicePlaced);
        ASSERT_EQ(counts.size(), static_cast<size_t>(kBursts * buffersPerRead));
        for (size_t i = 0; i < counts.size(); ++i) EXPECT_EQ(counts[i], 1u) << "wake " << i;
    }
}

}  // namespace
}  // namespace rdl
