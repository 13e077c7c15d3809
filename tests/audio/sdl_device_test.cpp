#include "audio/sdl_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "tests/audio/log_capture.h"
#include "tests/audio/real_time.h"

namespace rdl {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name) {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

bool WaitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The dummy driver plays in real time: the whole path runs and the device keeps posting.
TEST(SdlDevice, DummyDriverDrivesTheMixingThread) {
    test::LogCapture log;
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioOutput audio;
    ASSERT_TRUE(audio.StartAudioDevice(11025, 8, 1));
    EXPECT_TRUE(WaitUntil([&] { return audio.CompletedCycles() >= 6; }));
    // Where real time is allowed SDL's thread takes it and keeps to one processor, and the mixing
    // thread joins it there.
    if (test::RealTimeAllowed()) {
        EXPECT_TRUE(WaitUntil([&] { return audio.Device().ThreadCpu() >= 0; }));
        EXPECT_TRUE(WaitUntil([&] { return audio.FollowedCpu() == audio.Device().ThreadCpu(); }));
    } else {
        EXPECT_EQ(audio.Device().ThreadCpu(), -1);
        EXPECT_EQ(audio.FollowedCpu(), -1);
    }
    EXPECT_TRUE(audio.StopAudioDevice());
    audio.ShutdownAudio();
    EXPECT_FALSE(audio.AudioRunning());
}

TEST(SdlDevice, OddRateIsOpenedAsAsked) {
    test::LogCapture log;
    ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    AudioOutput audio;
    ASSERT_TRUE(audio.StartAudioDevice(12345, 16, 2));
    EXPECT_EQ(audio.DeviceRate(), 12345);
    EXPECT_TRUE(WaitUntil([&] { return audio.CompletedCycles() >= 3; }));
    audio.ShutdownAudio();
}

TEST(SdlDevice, UnknownDriverFailsTheOpenStep) {
    test::LogCapture log;
    ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    AudioOutput audio;
    EXPECT_FALSE(audio.StartAudioDevice(22050, 16, 2));
    EXPECT_TRUE(audio.AudioRunning());  // the thread waits until shutdown
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind("REPORT : [ Audio device: ", 0), 0u) << log.Lines()[0];
    audio.ShutdownAudio();
    EXPECT_FALSE(audio.AudioRunning());
}

// SDL's file sink takes the ring one buffer per callback, by its own clock. A refiller that
// numbers each buffer it writes shows the order, the gaps and the posts as the device sees them.
TEST(SdlDevice, DiskSinkPlaysTheBuffersInRingOrderWithoutGaps) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("rdl-sdl-disk-" + std::to_string(getpid()) + ".raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv sink("SDL_DISKAUDIOFILE", file.string());
    constexpr int kBufferSize = 320;  // 11025 Hz 8-bit mono, 1/32 s
    constexpr int kRefills = 24;
    std::vector<uint8_t> ring(4 * kBufferSize);
    for (int i = 0; i < 4; ++i) std::fill_n(ring.begin() + i * kBufferSize, kBufferSize, static_cast<uint8_t>(i));
    BufferEvent event(false);
    {
        SdlDevice device;
        ASSERT_TRUE(device.Open(DeviceFormat{11025, 8, 1}, DeviceRing{ring.data(), kBufferSize, &event}));
        std::thread refiller([&] {
            // Each post means one more buffer taken: number next goes into it, in ring order.
            int next = 4;
            int index = 0;
            while (next < 4 + kRefills) {
                if (!event.Wait()) return;
                for (uint32_t posts = event.Reset(); posts > 0 && next < 4 + kRefills; --posts) {
                    std::fill_n(ring.begin() + index * kBufferSize, kBufferSize, static_cast<uint8_t>(next++));
                    index = (index + 1) % 4;
                }
            }
        });
        ASSERT_TRUE(device.Start());
        refiller.join();
        device.Stop();
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    // Until the device is started SDL writes its own silence (0x80 for unsigned 8-bit samples).
    size_t start = 0;
    while (start < played.size() && played[start] == 0x80) ++start;
    ASSERT_GE(played.size(), start + static_cast<size_t>(kRefills) * kBufferSize);
    for (size_t i = 0; i < static_cast<size_t>(kRefills) * kBufferSize; ++i) {
        ASSERT_EQ(played[start + i], static_cast<uint8_t>(i / kBufferSize)) << "byte " << i;
    }
}

// Suspended, the stream is closed and takes nothing; resumed, it is a new stream (SDL's file sink
// writes a new file) that plays the ring from buffer 0 and posts once per buffer again.
TEST(SdlDevice, ResumedStreamPlaysTheRingFromBufferZero) {
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("rdl-sdl-resume-" + std::to_string(getpid()))).string();
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv first("SDL_DISKAUDIOFILE", stem + "-1.raw");
    constexpr int kBufferSize = 320;  // 11025 Hz 8-bit mono, 1/32 s
    std::vector<uint8_t> ring(4 * kBufferSize, 0);
    auto number = [&](int index, int value) {
        std::fill_n(ring.begin() + index * kBufferSize, kBufferSize, static_cast<uint8_t>(value));
    };
    BufferEvent event(false);
    SdlDevice device;
    ASSERT_TRUE(device.Open(DeviceFormat{11025, 8, 1}, DeviceRing{ring.data(), kBufferSize, &event}));
    ASSERT_TRUE(device.Start());
    EXPECT_TRUE(WaitUntil([&] { return event.TotalPosts() >= 3; }));
    ASSERT_TRUE(device.Suspend());
    const uint64_t closedAt = event.TotalPosts();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(event.TotalPosts(), closedAt) << "a closed stream takes nothing";
    EXPECT_FALSE(device.Suspend());

    for (int i = 0; i < 4; ++i) number(i, 100 + i);
    ScopedEnv second("SDL_DISKAUDIOFILE", stem + "-2.raw");
    event.Reset();
    ASSERT_TRUE(device.Resume());
    EXPECT_FALSE(device.Resume()) << "already open";
    // Each post: the buffer just taken gets the next number.
    int next = 104;
    int index = 0;
    while (next < 112) {
        ASSERT_TRUE(event.Wait());
        for (uint32_t posts = event.Reset(); posts > 0; --posts) {
            number(index, next++);
            index = (index + 1) % 4;
        }
    }
    device.Suspend();  // closes the file
    std::ifstream in(stem + "-2.raw", std::ios::binary);
    const std::vector<uint8_t> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(stem + "-1.raw");
    std::filesystem::remove(stem + "-2.raw");
    size_t start = 0;
    while (start < played.size() && played[start] == 0x80) ++start;
    ASSERT_GE(played.size(), start + 8 * kBufferSize);
    for (size_t i = 0; i < 8 * kBufferSize; ++i) {
        ASSERT_EQ(played[start + i], static_cast<uint8_t>(100 + i / kBufferSize)) << "byte " << i;
    }
}

TEST(SdlDevice, StopAndStartBeforeOpenFail) {
    SdlDevice device;
    EXPECT_FALSE(device.Start());
    EXPECT_FALSE(device.Stop());
}

}  // namespace
}  // namespace rdl
