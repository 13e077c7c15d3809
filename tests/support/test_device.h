// A device that plays nothing by itself: a test takes buffers and posts the event by hand, so
// the mixing thread's rules can be checked exactly and without waiting for real time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_device.h"
#include "audio/mixer_features.h"

namespace rdl {

// An amplifier-mixer whose answers a test chooses; it records every request.
class TestMixer : public AmplifierMixer {
public:
    struct Request {
        bool set;  // false: a status query
        int feature;
        int32_t level;  // the level sent by a set
        bool operator==(const Request&) const = default;
    };
    uint32_t QueryFeature(int feature, int32_t& value) override;
    uint32_t SetFeature(int feature, int32_t level) override;

    std::array<uint32_t, kFeatureCount> queryRc{};  // return codes per feature, 0 = success
    std::array<uint32_t, kFeatureCount> setRc{};
    std::array<int32_t, kFeatureCount> values{{50, 50, 50, 50}};  // the device's current levels
    std::vector<Request> requests;
};

class TestDevice : public AudioDevice {
public:
    bool Open(const DeviceFormat& format, const DeviceRing& ring) override;
    bool Start() override;
    bool Stop() override;
    void SetLevel(int32_t level) override;
    MixerConnection ConnectMixer() override;
    std::string LastError() const override { return "test device refused"; }
    int32_t ThreadCpu() const override { return threadCpu.load(std::memory_order_acquire); }
    bool Suspend() override;
    bool Resume() override;

    // Copies buffer i (0..3) as the device would take it, then posts the event once.
    std::vector<uint8_t> TakeBuffer(int index);
    // Posts without taking anything, as buffers going by unrefilled do.
    void Post(uint32_t times);

    // What a test sets before start-up.
    bool failOpen = false;
    bool failStart = false;
    bool takeOnStart = false;  // Start takes buffer 0 at once, as a device of one buffer per callback does
    bool canSuspend = false;   // closes its stream while the thread rests, as the SDL device does
    std::atomic<bool> failResume{false};
    uint32_t connectionRc = 0;  // non-zero: no mixer connection
    int32_t mixerDeviceId = 7;
    TestMixer mixer;
    std::atomic<int32_t> threadCpu{-1};  // the processor the device's thread claims to keep to

    // What the device was asked.
    bool IsOpen() const { return m_open; }
    bool IsStarted() const { return m_started; }
    int StopCount() const { return m_stops; }
    // Suspends and resumes so far; the mixing thread makes them, so a test reads them as it waits.
    int SuspendCount() const { return m_suspends.load(std::memory_order_acquire); }
    int ResumeCount() const { return m_resumes.load(std::memory_order_acquire); }
    int32_t Level() const { return m_level.load(std::memory_order_relaxed); }
    const DeviceFormat& Format() const { return m_format; }
    int32_t BufferSize() const { return m_ring.bufferSize; }

private:
    bool m_open = false;
    bool m_started = false;
    int m_stops = 0;
    std::atomic<int> m_suspends{0};
    std::atomic<int> m_resumes{0};
    std::atomic<int32_t> m_level{-1};
    DeviceFormat m_format{};
    DeviceRing m_ring{};
};

}  // namespace rdl
