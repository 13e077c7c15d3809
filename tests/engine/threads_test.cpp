// One thread renders buffers as the mixing thread does while the main thread drives the
// transport, the setters, loads and the scope hand-off. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/output_rules.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

void CountValues(void* context, const int8_t*, int count, int32_t) {
    // Relaxed order is enough: the sum guards no other data, and the main thread reads it after
    // the join.
    static_cast<std::atomic<int64_t>*>(context)->fetch_add(count, std::memory_order_relaxed);
}

TEST(EngineThreads, RenderWhileTheMainThreadDrivesTheEngine) {
    Engine e;
    test::OpenAt(e);
    const std::vector<uint8_t> first = test::FixtureModule(4).Build();
    const std::vector<uint8_t> second = test::FixtureModule(8).Build();
    ASSERT_TRUE(e.LoadModuleFromMemory(first.data(), first.size()));
    std::atomic<int64_t> analysed{0};
    // The tap is set before the mixer starts and cleared after it has been joined, so the counter
    // outlives its use.
    e.SetAnalyserTap(&CountValues, &analysed);
    e.Play();

    std::atomic<bool> running{true};
    std::atomic<int> buffers{0};
    std::thread mixer([&] {
        // The writer and its buffer belong to this thread alone; the engine is what both threads
        // share.
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        std::vector<uint8_t> buffer(static_cast<size_t>(OutputWriter::BufferSizeFor(44100, 16, 2, 32)));
        while (running.load()) {
            // FillBuffer has to succeed in every state the main thread creates, including paused,
            // stopped and without a module. An ASSERT here would leave the lambda on failure, and
            // the main thread would then wait for ever for the next buffer.
            EXPECT_TRUE(e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size()));
            buffers.fetch_add(1);
        }
    });

    int64_t captured = 0;
    for (int i = 0; i < 200; ++i) {
        // The twenty steps run ten times. Steps 17 to 19 change nothing but still do the reads and
        // the wait below.
        switch (i % 20) {
            case 0:
                e.Play();
                break;
            case 1:
                e.Cue();
                break;
            case 2:
                e.Review();
                break;
            case 3:
                e.TogglePause();
                break;
            // The second toggle comes after at least one buffer was rendered in the state set by
            // the first.
            case 4:
                e.TogglePause();
                break;
            case 5:
                // The rate cycles through 44100, 33075 and 22050, as i % 3 is 2, 1 and 0 for i =
                // 5, 25 and 45.
                e.SetMixRate(22050 + (i % 3) * 11025);
                break;
            case 6:
                e.SetReferenceRate(ReferenceRateForSpeed(50 + i % 100, e.MixRate()));
                break;
            case 7:
                e.SetTempoPercent(50 + i % 100);
                break;
            case 8:
                e.SetSwapChannels(i % 40 == 8);
                e.SetNonlinear(i % 60 == 8);
                break;
            case 9:
                e.SetChannelPan(i % 8, i % 5);
                break;
            case 10:
                e.SetNtsc(i % 40 == 10);
                break;
            case 11:
                e.SetEchoVolume(i % 100);
                e.SetEchoDelay(i % 50);
                break;
            case 12:
                e.SetPhasedAudio(i % 2, i % 40 != 12);
                break;
            case 13:
                e.ToggleSampleMute(1 + i % 4);
                break;
            case 14:
                e.Stop();
                break;
            case 15:
                if (i % 40 == 15) {
                    e.LoadModuleFromMemory(second.data(), second.size());
                } else {
                    e.LoadModuleFromMemory(first.data(), first.size());
                }
                break;
            // No wait separates these three calls, so a buffer may be rendered between any two of
            // them.
            case 16:
                e.UnloadModule();
                e.LoadModuleFromMemory(first.data(), first.size());
                e.Play();
                break;
            default:
                break;
        }
        // The main thread's reads: queries and the scope hand-off.
        (void)e.GetRow();
        (void)e.GetPosition();
        (void)e.Status();
        (void)e.IsPlaying();
        (void)e.SampleIsSounding(1 + i % 4);
        (void)e.ModuleDescription();
        for (int c = 0; c < kMaxChannels; ++c) {
            ChannelScope& scope = e.Scope(c);
            // A full count hands the values to this thread. The acquire load makes them visible
            // before they are read, and the release store of 0 gives the array back once reading
            // is done.
            if (scope.count.load(std::memory_order_acquire) == kScopeValues) {
                for (int v = 0; v < kScopeValues; ++v) captured += scope.values[v] != 0 ? 1 : 0;
                scope.count.store(0, std::memory_order_release);
            }
        }
        // Each step waits for one more finished buffer, so the threads really overlap and 200
        // steps guarantee the 200 buffers checked below.
        const int seen = buffers.load();
        while (buffers.load() == seen) std::this_thread::yield();
    }
    running.store(false);
    // The mixer uses locals of this function by reference, so it must end before they do.
    mixer.join();
    e.SetAnalyserTap(nullptr, nullptr);
    EXPECT_GE(buffers.load(), 200);
    EXPECT_GT(analysed.load(), 200 * 1000);
    EXPECT_GT(captured, 0);
}

}  // namespace
}  // namespace rdl
