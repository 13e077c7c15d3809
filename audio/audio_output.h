// The audio output: the device, the ring of four PCM buffers and the mixing thread that refills
// them through the engine's renderer and the output writers, plus the device's mixer features.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio/audio_device.h"
#include "audio/mixer_features.h"

namespace rdl {

class Song;
class OutputWriter;

// Told after each on-time buffer, on the mixing thread. It must only post a coalesced queued
// call to the main thread and return at once.
struct NotifyTarget {
    virtual ~NotifyTarget() = default;
    virtual void PlayerNotify() = 0;
};

// The output format: rate, sample size and channel count. The writer pair that belongs to it is
// chosen inside the OutputWriter.
struct OutputFormat {
    int32_t sampleRate;     // frames per second sent to the device
    int32_t bitsPerSample;  // 8 or 16
    int32_t channels;       // 1 or 2
};

// The supported formats. A matching row's non-zero rate marks the match before the chosen rate
// replaces it.
constexpr std::array<OutputFormat, 4> FormatTable = {{
    {44100, 16, 2},
    {44100, 8, 2},
    {44100, 16, 1},
    {44100, 8, 1},
}};

enum class ThreadPriority : int32_t { None = 0, TimeCritical = 1, ForegroundServer = 2 };

class AudioOutput {
public:
    AudioOutput();  // plays through SDL
    explicit AudioOutput(std::unique_ptr<AudioDevice> device);
    ~AudioOutput();  // ShutdownAudio, then closes the device
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Makes EngineOpen start this device and EngineClose stop it; the song renders every buffer
    // and receives the step texts in its ModuleDescription.
    void Attach(Song& song);

    // Taken before start-up (profile "ratefix", limited to 16..48) and the DYN option.
    void SetBufferDivisor(int32_t divisor);
    int32_t BufferDivisor() const { return m_bufferDivisor.load(std::memory_order_relaxed); }
    void SetDynamicPriority(bool enabled) { m_dynamicPriority.store(enabled, std::memory_order_relaxed); }

    bool StartAudioDevice(int32_t rate, int32_t bits, int32_t channels);
    // Why the last StartAudioDevice failed, for a person: the step in this system's words
    // ("Cannot open the sound device"), and the device's own reason (SDL's) as a second line
    // when it gave one. Empty after a start that succeeded. Main thread.
    std::string StartFailure() const { return m_startFailure; }
    bool StopAudioDevice();
    void ShutdownAudio();  // ends the mixing thread; the device and ring stay until destruction

    // Something may have changed what the ring must hold (Play, a seek, a song loaded): a thread
    // resting on a silent ring renders again from the next buffer. Main thread.
    void Wake();
    bool Resting() const { return m_resting.load(std::memory_order_acquire); }
    // The device's stream is closed while the thread rests (where the device can close it), and
    // opened again, the ring refilled from buffer 0, when something is to be heard.
    bool Suspended() const { return m_suspended.load(std::memory_order_acquire); }

    void SetVolume(int32_t volume);  // 0..200
    int32_t GetVolume() const { return m_volume.load(std::memory_order_relaxed); }
    int32_t SoftGain() const { return m_softGain.load(std::memory_order_relaxed); }
    int32_t DeviceRate() const { return m_deviceRate.load(std::memory_order_relaxed); }

    // The fade at the song's end as it plays: linear in amplitude from `beginSeconds` of the song's
    // time (its repeats counted) to nothing at `endSeconds`, whatever the seeks in between; end at
    // or before begin: none. Main thread; the next buffer filled follows it.
    void SetFadeOut(double beginSeconds, double endSeconds);

    // nullptr clears the target. When this returns, no call to the old target is in progress.
    void SetNotifyTarget(NotifyTarget* target);
    // The band update: called on the mixing thread after each on-time buffer, before the
    // notification. An empty function removes it; when this returns the old hook is not running.
    using BufferHook = std::function<void()>;
    void SetBufferHook(BufferHook hook);

    // Device mixer features (main thread only).
    bool DetectMixerFeatures() { return m_features.DetectMixerFeatures(); }
    int32_t QueryFeatureStatus(int index) { return m_features.QueryFeatureStatus(index); }
    bool SetFeatureLevel(int index, int32_t level) { return m_features.SetFeatureLevel(index, level); }
    int32_t GetFeatureLevel(int index) const { return m_features.GetFeatureLevel(index); }
    uint8_t FeatureMask() const { return m_features.FeatureMask(); }

    // State for the callers and the tests.
    bool AudioRunning() const { return m_audioRunning.load(std::memory_order_acquire); }
    int32_t BufferSize() const { return m_bufferSize; }
    int32_t BufferIndex() const { return m_bufferIndex.load(std::memory_order_acquire); }
    const uint8_t* BufferRing() const { return m_ring.get(); }
    ThreadPriority Priority() const { return m_priority.load(std::memory_order_acquire); }
    uint64_t CompletedCycles() const { return m_completedCycles.load(std::memory_order_acquire); }
    uint64_t OnTimeCycles() const { return m_onTimeCycles.load(std::memory_order_acquire); }
    AudioDevice& Device() { return *m_device; }
    // The processor the mixing thread keeps to beside a real-time device thread, -1 when free.
    int32_t FollowedCpu() const { return m_followedCpu.load(std::memory_order_acquire); }
    // Processor time the mixing thread has used so far, in nanoseconds; -1 without a thread.
    int64_t MixingThreadCpuNanoseconds();

private:
    void SetStep(const char* text, const char* words);
    void AddDeviceReason();  // the device's LastError as the failure's second line
    void MixingThread();
    bool ApplyPriority(ThreadPriority priority);  // true when the thread runs in real time
    void FollowDevice(bool realTime);             // keeps to the device thread's processor
    void FillNextBuffer();
    void FadeBuffer(uint8_t* begin, int64_t frames);
    void Notify();
    bool SuspendDevice();
    bool ResumeDevice();
    bool WantsSound();

    std::unique_ptr<AudioDevice> m_device;
    Song* m_song = nullptr;
    std::unique_ptr<OutputWriter> m_writer;
    MixerFeatures m_features;

    OutputFormat m_format{};
    std::string m_startFailure;                  // main thread only
    std::atomic<int32_t> m_bufferDivisor{32};    // buffers last 1/divisor s; also the recovery count
    std::atomic<bool> m_dynamicPriority{false};  // the DYN option
    int32_t m_bufferSize = 0;                    // bytes in one buffer, a multiple of 32
    std::unique_ptr<uint8_t[]> m_ring;
    std::unique_ptr<BufferEvent> m_event;
    std::thread m_thread;
    bool m_deviceOpen = false;
    // Guards the device's playing state between the main thread's Start and Stop and the mixing
    // thread's Suspend and Resume.
    std::mutex m_deviceLock;
    bool m_deviceStarted = false;  // started and not stopped by the main thread (under the lock)
    bool m_resumeFailed = false;   // the last Resume failed and was logged (mixing thread)
    std::atomic<bool> m_suspended{false};

    std::atomic<bool> m_audioRunning{false};
    std::atomic<int32_t> m_bufferIndex{0};  // buffer being filled, 0..3; 2 after start-up
    std::atomic<int32_t> m_volume{0};       // percent, 0..200
    std::atomic<int32_t> m_softGain{0};     // 64ths above 100 %, 0 = none
    std::atomic<int32_t> m_deviceRate{0};
    std::atomic<double> m_fadeBegin{0.0};  // seconds of the song; m_fadeEnd <= m_fadeBegin: none
    std::atomic<double> m_fadeEnd{0.0};
    int64_t m_fadeClock = 0;  // the song's frame at the next buffer's start, device rate (mixing thread)
    bool m_fadeClockValid = false;
    std::atomic<ThreadPriority> m_priority{ThreadPriority::None};
    std::atomic<uint64_t> m_completedCycles{0};
    std::atomic<uint64_t> m_onTimeCycles{0};
    int32_t m_silentFills = 0;  // buffers rendered in a row without a song sounding (mixing thread)
    std::atomic<bool> m_wakeAsked{false};
    std::atomic<bool> m_resting{false};  // the thread dozes through the device's posts
    std::atomic<int32_t> m_followedCpu{-1};

    std::mutex m_notifyLock;  // guards the target and the hook against replacement mid-call
    NotifyTarget* m_notifyTarget = nullptr;
    BufferHook m_bufferHook;
};

}  // namespace rdl
