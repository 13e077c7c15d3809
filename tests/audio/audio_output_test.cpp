#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/thread_placement.h"
#include "engine/engine.h"
#include "tests/audio/log_capture.h"
#include "tests/audio/real_time.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_device.h"

namespace rdl {
namespace {

// Waits for the mixing thread without asserting any time: the bound only keeps a broken build
// from hanging.
bool WaitUntil(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Records the band update and the notification in the order they arrive.
class Recorder : public NotifyTarget {
public:
    void PlayerNotify() override { Add("notify"); }
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.push_back(what);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> events;
        events.swap(m_events);
        return events;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

const std::vector<std::string> kNotified = {"hook", "notify"};
const std::vector<std::string> kSilent = {};

// An audio output on a test device, with a recorder for its notifications.
struct Rig {
    test::LogCapture log;
    TestDevice* device;
    std::unique_ptr<AudioOutput> audio;
    Recorder recorder;

    Rig() {
        auto owned = std::make_unique<TestDevice>();
        device = owned.get();
        audio = std::make_unique<AudioOutput>(std::move(owned));
        audio->SetNotifyTarget(&recorder);
        audio->SetBufferHook([this] { recorder.Add("hook"); });
    }
    ~Rig() { audio.reset(); }

    // Lets the thread finish cycle n (counted from 1) and returns what it told the main thread.
    std::vector<std::string> Cycle(uint64_t n) {
        EXPECT_TRUE(WaitUntil([&] { return audio->CompletedCycles() >= n; }));
        EXPECT_EQ(audio->CompletedCycles(), n);
        return recorder.Take();
    }
};

TEST(AudioOutput, BufferSizeFollowsRateFormatAndDivisor) {
    struct Case {
        int32_t rate, bits, channels, divisor, bytes;
    };
    const Case cases[] = {
        {44100, 16, 2, 32, 5504}, {44100, 8, 2, 32, 2752}, {44100, 16, 1, 32, 2752}, {44100, 8, 1, 32, 1376},
        {33075, 16, 2, 32, 4128}, {33075, 8, 1, 32, 1024}, {22050, 16, 2, 32, 2752}, {22050, 8, 1, 32, 672},
        {11025, 16, 2, 32, 1376}, {11025, 8, 1, 32, 320},  {44100, 16, 2, 20, 8800}, {44100, 8, 1, 20, 2176},
        {11025, 16, 2, 20, 2176}, {11025, 8, 1, 20, 544},  {44100, 16, 2, 99, 3648},  // divisor limited to 48
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.bits) + "/" + std::to_string(c.channels) +
                     " divisor " + std::to_string(c.divisor));
        Rig rig;
        rig.audio->SetBufferDivisor(c.divisor);
        ASSERT_TRUE(rig.audio->StartAudioDevice(c.rate, c.bits, c.channels));
        EXPECT_EQ(rig.audio->BufferSize(), c.bytes);
        EXPECT_EQ(rig.device->BufferSize(), c.bytes);
        EXPECT_EQ(rig.device->Format().sampleRate, c.rate);
        EXPECT_EQ(rig.device->Format().bitsPerSample, c.bits);
        EXPECT_EQ(rig.device->Format().channels, c.channels);
        EXPECT_EQ(rig.audio->DeviceRate(), c.rate);
        EXPECT_TRUE(rig.device->IsStarted());
    }
}

TEST(AudioOutput, StartUpStepsReportTheStepThatFailed) {
    struct Case {
        const char* name;
        int32_t rate, bits, channels;
        bool failOpen, failStart;
        bool result, running;
        const char* text;
        const char* failure;  // for a person: this system's words, then the device's reason
    };
    const Case cases[] = {
        {"no such format", 22050, 16, 3, false, false, false, false, "Bad Freq",
         "The sound format is not one the player can play"},
        {"twelve bits", 22050, 12, 2, false, false, false, false, "Bad Freq",
         "The sound format is not one the player can play"},
        {"no rate", 0, 16, 2, false, false, false, false, "Bad Freq",
         "The sound format is not one the player can play"},
        {"rate below one buffer", 100, 8, 1, false, false, false, false, "Bad Freq",
         "The sound format is not one the player can play"},
        {"odd rate", 12345, 16, 2, false, false, true, true, "Cannot open MMPM", ""},
        {"device refuses to open", 44100, 16, 2, true, false, false, true, "Cannot open MMPM",
         "Cannot open the sound device\ntest device refused"},
        {"device refuses to play", 44100, 16, 2, false, true, false, true, "Cannot open MMPM",
         "Cannot start the sound device\ntest device refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        Engine engine;
        rig.audio->Attach(engine);
        rig.device->failOpen = c.failOpen;
        rig.device->failStart = c.failStart;
        EXPECT_EQ(rig.audio->StartAudioDevice(c.rate, c.bits, c.channels), c.result);
        EXPECT_EQ(rig.audio->AudioRunning(), c.running);
        EXPECT_EQ(engine.ModuleDescription(), c.text);
        EXPECT_EQ(rig.audio->StartFailure(), c.failure);
        rig.audio->ShutdownAudio();
        EXPECT_FALSE(rig.audio->AudioRunning());
    }
}

TEST(AudioOutput, SecondStartIsAlreadyInitAndChangesNothing) {
    Rig rig;
    Engine engine;
    rig.audio->Attach(engine);
    ASSERT_TRUE(rig.audio->StartAudioDevice(44100, 16, 2));
    rig.Cycle(1);
    EXPECT_FALSE(rig.audio->StartAudioDevice(11025, 8, 1));
    EXPECT_EQ(engine.ModuleDescription(), "Already Init");
    EXPECT_EQ(rig.audio->BufferSize(), 5504);
    EXPECT_EQ(rig.device->Format().sampleRate, 44100);
    EXPECT_EQ(rig.audio->DeviceRate(), 44100);
    EXPECT_EQ(rig.audio->BufferIndex(), 3);
}

TEST(AudioOutput, ThreadFillsBufferThreeFirstThenFollowsTheDevice) {
    Rig rig;
    ASSERT_TRUE(rig.audio->StartAudioDevice(22050, 8, 1));
    // The event is created posted, so the first buffer is filled before the device plays.
    EXPECT_EQ(rig.Cycle(1), kNotified);
    EXPECT_EQ(rig.audio->BufferIndex(), 3);
    EXPECT_EQ(rig.audio->Priority(), ThreadPriority::TimeCritical);
    for (uint64_t n = 2; n <= 9; ++n) {
        const int taken = static_cast<int>((n - 2) % 4);
        rig.device->TakeBuffer(taken);
        EXPECT_EQ(rig.Cycle(n), kNotified);
        EXPECT_EQ(rig.audio->BufferIndex(), taken) << "cycle " << n;
    }
    EXPECT_EQ(rig.audio->OnTimeCycles(), 9u);
}

// A device that takes its first buffer the moment it starts still finds the thread on time: the
// device starts only after the thread has taken the event's first post.
TEST(AudioOutput, DeviceTakingABufferAtStartFindsTheThreadOnTime) {
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Rig rig;
        rig.device->takeOnStart = true;
        ASSERT_TRUE(rig.audio->StartAudioDevice(22050, 16, 2));
        // Buffer 3 filled at once, then buffer 0 after the device took it: both on time.
        ASSERT_EQ(rig.Cycle(2), (std::vector<std::string>{"hook", "notify", "hook", "notify"}));
        EXPECT_EQ(rig.audio->OnTimeCycles(), 2u);
        EXPECT_EQ(rig.audio->BufferIndex(), 0);
    }
}

TEST(AudioOutput, LateBufferRendersButStaysQuietWithoutDynamicPolicy) {
    Rig rig;
    ASSERT_TRUE(rig.audio->StartAudioDevice(11025, 16, 2));
    rig.Cycle(1);
    rig.device->Post(2);
    EXPECT_EQ(rig.Cycle(2), kSilent);
    EXPECT_EQ(rig.audio->BufferIndex(), 0);  // one buffer refilled however many went by
    rig.device->Post(1);
    EXPECT_EQ(rig.Cycle(3), kNotified);
    EXPECT_EQ(rig.audio->BufferIndex(), 1);
    rig.device->Post(3);
    EXPECT_EQ(rig.Cycle(4), kSilent);
    EXPECT_EQ(rig.audio->Priority(), ThreadPriority::TimeCritical);
}

// A real-time mixing thread keeps to the processor the device's thread keeps to, and moves with
// it; a device thread that is not bound leaves it free. Without real time it is never bound.
TEST(AudioOutput, RealTimeThreadKeepsToTheDeviceThreadsProcessor) {
    const bool realTime = test::RealTimeAllowed();
    const int32_t cpu = CurrentCpu();  // one this process may use
    ASSERT_GE(cpu, 0);
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "dynamic policy" : "fixed priority");
        Rig rig;
        rig.audio->SetDynamicPriority(dynamic);
        rig.device->threadCpu = cpu;
        ASSERT_TRUE(rig.audio->StartAudioDevice(11025, 8, 1));
        rig.Cycle(1);
        EXPECT_EQ(rig.audio->FollowedCpu(), realTime ? cpu : -1);
        rig.device->threadCpu = -1;
        rig.device->TakeBuffer(0);
        rig.Cycle(2);
        EXPECT_EQ(rig.audio->FollowedCpu(), -1);
        rig.device->threadCpu = cpu;
        rig.device->Post(2);  // late: the dynamic policy lowers the thread, still in real time
        rig.Cycle(3);
        EXPECT_EQ(rig.audio->FollowedCpu(), realTime ? cpu : -1);
    }
}

TEST(AudioOutput, DynamicPolicyDropsPriorityAndWaitsForRecovery) {
    for (int32_t divisor : {32, 20, 16}) {
        SCOPED_TRACE("divisor " + std::to_string(divisor));
        Rig rig;
        rig.audio->SetBufferDivisor(divisor);
        rig.audio->SetDynamicPriority(true);
        ASSERT_TRUE(rig.audio->StartAudioDevice(11025, 8, 1));
        uint64_t n = 1;
        // The first on-time buffer raises the thread and notifies.
        EXPECT_EQ(rig.Cycle(n), kNotified);
        EXPECT_EQ(rig.audio->Priority(), ThreadPriority::TimeCritical);
        // One late buffer: a lower priority and no notification.
        rig.device->Post(2);
        EXPECT_EQ(rig.Cycle(++n), kSilent);
        EXPECT_EQ(rig.audio->Priority(), ThreadPriority::ForegroundServer);
        // `divisor` on-time buffers in a row are not yet enough.
        for (int i = 0; i < divisor; ++i) {
            rig.device->Post(1);
            EXPECT_EQ(rig.Cycle(++n), kSilent) << "on-time buffer " << i + 1;
            EXPECT_EQ(rig.audio->Priority(), ThreadPriority::ForegroundServer);
        }
        // The next one returns to time-critical and notifies, and so do the following.
        for (int i = 0; i < 3; ++i) {
            rig.device->Post(1);
            EXPECT_EQ(rig.Cycle(++n), kNotified);
            EXPECT_EQ(rig.audio->Priority(), ThreadPriority::TimeCritical);
        }
        // A late buffer during recovery starts the count again.
        rig.device->Post(4);
        EXPECT_EQ(rig.Cycle(++n), kSilent);
        for (int i = 0; i < divisor / 2; ++i) {
            rig.device->Post(1);
            EXPECT_EQ(rig.Cycle(++n), kSilent);
        }
        rig.device->Post(2);
        EXPECT_EQ(rig.Cycle(++n), kSilent);
        for (int i = 0; i < divisor; ++i) {
            rig.device->Post(1);
            EXPECT_EQ(rig.Cycle(++n), kSilent);
        }
        rig.device->Post(1);
        EXPECT_EQ(rig.Cycle(++n), kNotified);
    }
}

TEST(AudioOutput, ShutdownBeforeStartDoesNothing) {
    Rig rig;
    rig.audio->ShutdownAudio();
    EXPECT_EQ(rig.device->StopCount(), 0);
    EXPECT_FALSE(rig.audio->AudioRunning());
    EXPECT_FALSE(rig.audio->StopAudioDevice());  // no device open yet
}

TEST(AudioOutput, ShutdownStopsTheDeviceAndEndsTheThread) {
    Rig rig;
    ASSERT_TRUE(rig.audio->StartAudioDevice(44100, 16, 2));
    rig.Cycle(1);
    const int stopsAtStart = rig.device->StopCount();
    rig.audio->ShutdownAudio();
    EXPECT_FALSE(rig.audio->AudioRunning());
    EXPECT_EQ(rig.device->StopCount(), stopsAtStart + 1);
    // The thread has ended: further posts refill nothing.
    rig.device->Post(1);
    EXPECT_EQ(rig.audio->CompletedCycles(), 1u);
    rig.audio->ShutdownAudio();  // a second time does nothing
    EXPECT_EQ(rig.device->StopCount(), stopsAtStart + 1);
}

TEST(AudioOutput, ShutdownWakesTheThreadLeftByAFailedOpen) {
    Rig rig;
    rig.device->failOpen = true;
    ASSERT_FALSE(rig.audio->StartAudioDevice(44100, 16, 2));
    rig.Cycle(1);  // the posted event still lets the first buffer be filled
    EXPECT_TRUE(rig.audio->AudioRunning());
    EXPECT_FALSE(rig.audio->StartAudioDevice(44100, 16, 2));  // Already Init
    rig.audio->ShutdownAudio();
    EXPECT_FALSE(rig.audio->AudioRunning());
    EXPECT_EQ(rig.audio->CompletedCycles(), 1u);
    EXPECT_EQ(rig.device->StopCount(), 0);  // nothing was open to stop
}

TEST(AudioOutput, StopLeavesTheThreadWaiting) {
    Rig rig;
    ASSERT_TRUE(rig.audio->StartAudioDevice(22050, 16, 1));
    rig.Cycle(1);
    EXPECT_TRUE(rig.audio->StopAudioDevice());
    EXPECT_FALSE(rig.device->IsStarted());
    EXPECT_TRUE(rig.audio->AudioRunning());
    rig.device->Post(1);
    rig.Cycle(2);
}

TEST(AudioOutput, VolumeAboveOneHundredBecomesSoftGain) {
    struct Case {
        int32_t volume, level, gain, reported;
    };
    const Case cases[] = {{150, 100, 128, 150}, {101, 100, 65, 101}, {200, 100, 192, 200}, {100, 100, 0, 100},
                          {40, 40, 0, 40},      {0, 0, 0, 0},        {250, 100, 192, 200}, {-3, 0, 0, 0}};
    Rig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE("volume " + std::to_string(c.volume));
        rig.audio->SetVolume(c.volume);
        EXPECT_EQ(rig.device->Level(), c.level);
        EXPECT_EQ(rig.audio->SoftGain(), c.gain);
        EXPECT_EQ(rig.audio->GetVolume(), c.reported);
    }
}

TEST(AudioOutput, VolumeSetBeforeStartReachesTheOpenedDevice) {
    Rig rig;
    rig.audio->SetVolume(30);
    ASSERT_TRUE(rig.audio->StartAudioDevice(44100, 16, 2));
    EXPECT_EQ(rig.device->Level(), 30);
}

TEST(AudioOutput, RingStartsSilentInItsFormat) {
    struct Case {
        int32_t bits, channels;
        uint8_t silence;
    };
    for (const Case& c : {Case{8, 1, 0x7F}, Case{8, 2, 0x7F}, Case{16, 1, 0x00}, Case{16, 2, 0x00}}) {
        Rig rig;
        ASSERT_TRUE(rig.audio->StartAudioDevice(11025, c.bits, c.channels));
        rig.Cycle(1);
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint8_t> buffer = rig.device->TakeBuffer(i);
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), c.silence), static_cast<long>(buffer.size()))
                << "buffer " << i << " of " << c.bits << "/" << c.channels;
            rig.Cycle(static_cast<uint64_t>(i) + 2);
        }
    }
}

TEST(AudioOutput, ClearedTargetGetsNoCallsButTheHookStillRuns) {
    Rig rig;
    ASSERT_TRUE(rig.audio->StartAudioDevice(11025, 8, 1));
    EXPECT_EQ(rig.Cycle(1), kNotified);
    rig.audio->SetNotifyTarget(nullptr);
    rig.device->TakeBuffer(0);
    EXPECT_EQ(rig.Cycle(2), std::vector<std::string>{"hook"});
    rig.audio->SetBufferHook(nullptr);
    rig.device->TakeBuffer(1);
    EXPECT_EQ(rig.Cycle(3), kSilent);
}

TEST(AudioOutput, EngineOpenStartsTheDeviceAndCloseStopsIt) {
    Rig rig;
    Engine engine;
    rig.audio->Attach(engine);
    ASSERT_TRUE(engine.EngineOpen(22050, 16, 2));
    EXPECT_TRUE(rig.audio->AudioRunning());
    EXPECT_TRUE(rig.device->IsStarted());
    EXPECT_EQ(rig.device->Format().sampleRate, 22050);
    EXPECT_EQ(engine.DeviceRate(), 22050);
    rig.Cycle(1);
    const int stops = rig.device->StopCount();
    engine.EngineClose();
    EXPECT_EQ(rig.device->StopCount(), stops + 1);
    EXPECT_TRUE(rig.audio->AudioRunning());  // the thread lives until shutdown
}

// A short tune: one channel of square wave, enough to tell rendered sound from silence.
std::vector<uint8_t> TuneBytes() {
    test::ModuleBuilder builder;
    builder.Title("ring").Channels(4);
    builder.Sample(1, test::SampleDef{"square", test::ModuleBuilder::Square(512), 0, 512, 64});
    builder.Order({0});
    for (int row = 0; row < 64; row += 4) builder.Cell(0, row, 0, 1, 428);
    builder.MinimumSize(4096);
    return builder.Build();
}

TEST(AudioOutput, RenderedSoundReachesTheRingInDeviceOrder) {
    Rig rig;
    Engine engine;
    engine.SetDeviceStarter([&engine](int32_t rate, int32_t, int32_t) {
        engine.SetDeviceRate(rate);
        return true;
    });
    ASSERT_TRUE(engine.EngineOpen(22050, 16, 2));
    engine.SetMixRate(22050);
    engine.SetReferenceRate(22050);
    const std::vector<uint8_t> tune = TuneBytes();
    ASSERT_TRUE(engine.LoadModuleFromMemory(tune.data(), tune.size()));
    rig.audio->Attach(engine);
    engine.Play();
    // The song plays before the device opens, so the very first fill carries it.
    ASSERT_TRUE(rig.audio->StartAudioDevice(22050, 16, 2));
    rig.Cycle(1);
    auto silent = [](const std::vector<uint8_t>& b) {
        return std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
    };
    uint64_t n = 1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(silent(rig.device->TakeBuffer(i))) << "buffer " << i;
        rig.Cycle(++n);
    }
    EXPECT_FALSE(silent(rig.device->TakeBuffer(3)));
    rig.Cycle(++n);
    // Buffers 0, 1 and 2 were refilled with the song after they were taken.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(silent(rig.device->TakeBuffer(i))) << "buffer " << i;
        rig.Cycle(++n);
    }
}

// Without a song sounding the ring settles into silence: after a few seconds of silent buffers
// the thread stops rendering them (the engine hands out no more frames) and then rests, sleeping
// through the device's posts. Woken by a command, it renders a song that starts from the next
// buffer on, in ring order.
TEST(AudioOutput, StoppedEngineRestsAfterTheRingIsSilentAndPlayStartsAtOnce) {
    Rig rig;
    Engine engine;
    engine.SetDeviceStarter([&engine](int32_t rate, int32_t, int32_t) {
        engine.SetDeviceRate(rate);
        return true;
    });
    ASSERT_TRUE(engine.EngineOpen(22050, 16, 2));
    engine.SetMixRate(22050);
    engine.SetReferenceRate(22050);
    const std::vector<uint8_t> tune = TuneBytes();
    ASSERT_TRUE(engine.LoadModuleFromMemory(tune.data(), tune.size()));
    static std::atomic<int64_t> handedOut{0};
    handedOut = 0;
    engine.SetAnalyserTap([](void*, const int8_t*, int count, int32_t) { handedOut += count; }, nullptr);
    rig.audio->Attach(engine);
    ASSERT_TRUE(rig.audio->StartAudioDevice(22050, 16, 2));
    rig.Cycle(1);
    const int32_t bufferFrames = rig.audio->BufferSize() / 4;
    uint64_t n = 1;
    int at = 0;  // the buffer the device takes next: it starts with buffer 0
    auto take = [&] {
        std::vector<uint8_t> buffer = rig.device->TakeBuffer(at);
        at = (at + 1) % 4;
        return buffer;
    };
    auto next = [&] {
        take();
        EXPECT_EQ(rig.Cycle(++n), kNotified) << "cycle " << n;
    };
    auto silent = [](const std::vector<uint8_t>& buffer) {
        return std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0; });
    };
    int64_t before = handedOut;
    next();
    EXPECT_EQ(handedOut - before, bufferFrames) << "a stopped song still renders its silence at first";
    while (!rig.audio->Resting() && n < 400) next();
    EXPECT_LE(n, 200u) << "rests after a few seconds";
    ASSERT_TRUE(rig.audio->Resting());
    // Resting: the buffers go by silent and unrendered, however many.
    before = handedOut;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(silent(take())) << "resting buffer " << i;
    EXPECT_EQ(handedOut - before, 0) << "resting";
    engine.Play();
    rig.audio->Wake();
    const uint64_t woken = rig.audio->CompletedCycles();
    take();
    EXPECT_TRUE(WaitUntil([&] { return rig.audio->CompletedCycles() > woken; }));
    EXPECT_GE(handedOut - before, bufferFrames) << "the song renders at once";
    // The song is heard within the ring's four buffers, and stays: each buffer refilled in turn.
    int heard = -1;
    for (int i = 0; i < 8; ++i) {
        const uint64_t cycles = rig.audio->CompletedCycles();
        const bool sounds = !silent(take());
        EXPECT_TRUE(WaitUntil([&] { return rig.audio->CompletedCycles() > cycles; }));
        if (sounds && heard < 0) heard = i;
        if (heard >= 0) {
            EXPECT_TRUE(sounds) << "buffer " << i << " after the first heard";
        }
    }
    // First the buffers taken while resting (silence), then the song from the last one taken.
    EXPECT_GE(heard, 2);
    EXPECT_LT(heard, 4);
    EXPECT_FALSE(rig.audio->Resting());
    engine.SetAnalyserTap(nullptr, nullptr);
}

// A device that closes its stream while the thread rests (as the SDL device does, so that the
// sound server sleeps) takes no buffers meanwhile. Woken, the thread fills the whole ring from
// buffer 0 before the stream opens again, so the device's first buffer already plays the song
// and every later one follows in ring order, one post each.
struct SuspendingRig {
    Rig rig;
    Engine engine;
    std::vector<uint8_t> tune = TuneBytes();
    int at = 0;  // the buffer the device takes next

    SuspendingRig() {
        rig.device->canSuspend = true;
        engine.SetDeviceStarter([this](int32_t rate, int32_t, int32_t) {
            engine.SetDeviceRate(rate);
            return true;
        });
        EXPECT_TRUE(engine.EngineOpen(22050, 16, 2));
        engine.SetMixRate(22050);
        engine.SetReferenceRate(22050);
        EXPECT_TRUE(engine.LoadModuleFromMemory(tune.data(), tune.size()));
        rig.audio->Attach(engine);
        EXPECT_TRUE(rig.audio->StartAudioDevice(22050, 16, 2));
    }
    std::vector<uint8_t> Take() {
        const uint64_t cycles = rig.audio->CompletedCycles();
        std::vector<uint8_t> buffer = rig.device->TakeBuffer(at);
        at = (at + 1) % 4;
        EXPECT_TRUE(WaitUntil([&] { return rig.audio->CompletedCycles() > cycles; }));
        return buffer;
    }
    // Takes buffers until the thread rests and has closed the stream.
    bool RunIntoSuspension() {
        for (int i = 0; i < 400 && !rig.audio->Resting(); ++i) Take();
        return WaitUntil([&] { return rig.audio->Suspended(); });
    }
    static bool Silent(const std::vector<uint8_t>& buffer) {
        return std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 0; });
    }
};

TEST(AudioOutput, RestingThreadClosesTheStreamAndReopensItWithTheRingFilledFromBufferZero) {
    SuspendingRig s;
    ASSERT_TRUE(s.RunIntoSuspension());
    EXPECT_EQ(s.rig.device->SuspendCount(), 1);
    EXPECT_EQ(s.rig.device->ResumeCount(), 0);
    // Closed, the stream stays so through the thread's looks at a stopped song.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s.rig.device->ResumeCount(), 0);
    EXPECT_TRUE(s.rig.audio->Suspended());

    const uint64_t cycles = s.rig.audio->CompletedCycles();
    s.engine.Play();
    s.rig.audio->Wake();
    ASSERT_TRUE(WaitUntil([&] { return s.rig.device->ResumeCount() == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return s.rig.audio->CompletedCycles() == cycles + 1; }));
    EXPECT_FALSE(s.rig.audio->Suspended());
    EXPECT_EQ(s.rig.recorder.Take().back(), "notify") << "the refill is told as a buffer";
    // The device plays from buffer 0, the song in every buffer from the first on.
    s.at = 0;
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(SuspendingRig::Silent(s.Take())) << "buffer " << i;
    EXPECT_EQ(s.rig.audio->CompletedCycles(), cycles + 9) << "one refill per buffer taken";
    EXPECT_EQ(s.rig.audio->OnTimeCycles(), s.rig.audio->CompletedCycles());
    s.engine.EngineClose();
}

// A song started without waking the thread is found at one of its looks, a few times a second.
TEST(AudioOutput, SuspendedStreamReopensForASongStartedWithoutAWake) {
    SuspendingRig s;
    ASSERT_TRUE(s.RunIntoSuspension());
    s.engine.Play();
    EXPECT_TRUE(WaitUntil([&] { return s.rig.device->ResumeCount() == 1; }));
    s.at = 0;
    EXPECT_FALSE(SuspendingRig::Silent(s.Take()));
    s.engine.EngineClose();
}

// Stopped by the main thread (the engine closed) while closed, the stream stays closed; a stream
// that cannot be opened again is reported once and tried again at the thread's next looks.
TEST(AudioOutput, SuspendedStreamStaysClosedWhenStoppedAndRetriesAFailedOpen) {
    {
        SuspendingRig s;
        ASSERT_TRUE(s.RunIntoSuspension());
        EXPECT_TRUE(s.rig.audio->StopAudioDevice());
        s.engine.Play();
        s.rig.audio->Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(s.rig.device->ResumeCount(), 0);
        s.engine.EngineClose();
    }
    {
        SuspendingRig s;
        ASSERT_TRUE(s.RunIntoSuspension());
        s.rig.device->failResume = true;
        s.engine.Play();
        s.rig.audio->Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));  // two looks or more
        EXPECT_TRUE(s.rig.audio->Suspended());
        const std::vector<std::string> lines = s.rig.log.Lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Audio device:") != std::string::npos; }),
                  1);
        s.rig.device->failResume = false;
        EXPECT_TRUE(WaitUntil([&] { return s.rig.device->ResumeCount() == 1; }));
        s.at = 0;
        EXPECT_FALSE(SuspendingRig::Silent(s.Take()));
        s.engine.EngineClose();
    }
}

}  // namespace
}  // namespace rdl
