// The contract between the mixing thread and whatever plays its buffers: four equal buffers
// played in ring order without gaps, and a counting event the device posts once per buffer when
// it has taken that buffer's contents, so the thread may overwrite it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace rdl {

class AmplifierMixer;

// An auto-counting event: posts add to a count, a wait returns once the count is not zero, and
// the waiter reads and clears the count in one step. Posting, waiting and clearing take no lock:
// the count is an atomic and a sleeping waiter is woken through the futex of a post counter, so
// the device's post costs one system call only when someone sleeps.
class BufferEvent {
public:
    explicit BufferEvent(bool posted);
    void Post(uint32_t times = 1);
    // Blocks until the count is not zero; false when the event has been closed.
    bool Wait();
    // Clears the count and returns what it was.
    uint32_t Reset();
    // The count now, without clearing it.
    uint32_t Pending() const;
    // Makes every present and later Wait return false.
    void Close();
    // Sleeps through posts until Rouse, Close or the timeout, whichever comes first; the posts
    // still count. For a waiter that has nothing to do with the buffers for a while.
    void Doze(int32_t milliseconds);
    void Rouse();
    uint64_t TotalPosts() const;

private:
    void WakeSleepers();

    std::atomic<uint32_t> m_count{0};
    std::atomic<uint32_t> m_changes{0};   // counts posts and the close: the word a waiter sleeps on
    std::atomic<uint32_t> m_sleepers{0};  // waiters about to sleep or asleep
    std::atomic<uint64_t> m_totalPosts{0};
    std::atomic<bool> m_closed{false};

    std::mutex m_lock;                // for dozing only
    std::condition_variable m_rouse;  // a dozing waiter sleeps on this one, so posts do not wake it
    bool m_roused = false;
};

struct DeviceFormat {
    int32_t sampleRate;     // frames per second
    int32_t bitsPerSample;  // 8 (unsigned) or 16 (signed, little-endian)
    int32_t channels;       // 1 or 2
};

// The ring the device plays: four buffers of bufferSize bytes back to back.
struct DeviceRing {
    const uint8_t* ring;
    int32_t bufferSize;  // bytes in one buffer, a multiple of 32
    BufferEvent* event;
};

// Where the amplifier-mixer connection stands: rc 0 and a mixer, or a non-zero rc.
struct MixerConnection {
    uint32_t rc;            // 0 when connected
    int32_t mixerDeviceId;  // the connected device's id, reported whatever rc says
    AmplifierMixer* mixer;  // nullptr unless rc is 0
};

// A waveform device. All calls but Suspend and Resume come from the main thread; the device
// posts the event from its own context.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device for exactly this format, playing the ring once started. False on failure,
    // with the reason in LastError.
    virtual bool Open(const DeviceFormat& format, const DeviceRing& ring) = 0;
    // Starts (or restarts) playing from buffer 0.
    virtual bool Start() = 0;
    // Stops taking buffers; when it returns the device no longer reads the ring.
    virtual bool Stop() = 0;
    // The device volume, 0..100; takes effect from the next buffer the device takes.
    virtual void SetLevel(int32_t level) = 0;
    virtual MixerConnection ConnectMixer() = 0;
    virtual std::string LastError() const = 0;
    // The processor the device's own thread keeps to once it runs, so that a real-time refiller
    // may keep to the same one; -1 when it is not bound. Any thread.
    virtual int32_t ThreadCpu() const { return -1; }
    // While nothing sounds the stream may be closed, so that the sound server sleeps: Suspend
    // stops taking buffers and gives the stream back (false when the device cannot, and then
    // keeps playing); Resume opens it again in the same format on the same ring and plays from
    // buffer 0. The level and the mixer's settings are kept across. Called by the mixing thread,
    // never at the same time as Open, Start or Stop.
    virtual bool Suspend() { return false; }
    virtual bool Resume() { return false; }
};

}  // namespace rdl
