// The waveform device on SDL2's audio subsystem. SDL's callback copies the ring out at its own
// read cursor, in whatever chunk size SDL asks for, and posts the buffer event each time the
// cursor passes the end of a buffer. The PCM goes through the device stage (volume, then the
// place for tone controls) on SDL's copy, never in the ring. SDL's thread takes the highest
// real-time priority where it may and then keeps to one processor (audio/thread_placement.h).
// While nothing sounds the stream is closed and SDL's audio stays initialised, so that playing
// again only opens a stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_device.h"
#include "audio/ring_reader.h"
#include "audio/tone_mixer.h"
#include "audio/tone_stage.h"

namespace rdl {

struct SdlLibrary;

// The frames SDL is asked for in one callback, for the named audio driver and a buffer of the
// ring: one whole buffer where the driver plays a callback of any length at its length, else the
// largest power of two within one buffer.
uint16_t SdlChunkFrames(const char* driver, int32_t bufferFrames);

// The audio drivers SDL is asked to try in turn when SDL_AUDIODRIVER names none.
inline constexpr const char* kSdlDriverOrder = "pipewire,pulseaudio,alsa";

class SdlDevice : public AudioDevice {
public:
    SdlDevice() = default;
    ~SdlDevice() override;
    SdlDevice(const SdlDevice&) = delete;
    SdlDevice& operator=(const SdlDevice&) = delete;

    bool Open(const DeviceFormat& format, const DeviceRing& ring) override;
    bool Start() override;
    bool Stop() override;
    void SetLevel(int32_t level) override { m_reader.SetLevel(level); }
    // The amplifier-mixer: Treble, Bass, Reverb and Chorus of the device's own tone stage.
    MixerConnection ConnectMixer() override;
    std::string LastError() const override { return m_lastError; }
    int32_t ThreadCpu() const override { return m_threadCpu.load(std::memory_order_acquire); }
    bool Suspend() override;
    bool Resume() override;
    // The driver SDL runs, empty before the first Open.
    std::string Driver() const { return m_driver; }

private:
    static void Callback(void* self, uint8_t* stream, int length);
    void PrepareThread();
    bool StartSubsystem();
    bool OpenStream();
    void Close();

    const SdlLibrary* m_sdl = nullptr;  // loaded by the first Open
    uint32_t m_deviceId = 0;            // SDL_AudioDeviceID; 0 while closed
    bool m_subsystemStarted = false;
    DeviceFormat m_format{};
    uint16_t m_chunkFrames = 0;  // frames SDL is asked for in one callback
    std::string m_driver;
    std::string m_lastError;

    bool m_threadPrepared = false;         // SDL's thread has taken its priority (that thread only)
    std::atomic<int32_t> m_threadCpu{-1};  // where SDL's thread keeps to, -1 when not bound
    RingReader m_reader;                   // used by SDL's audio thread, or while the device is locked
    ToneStage m_tone;                      // runs in SDL's audio thread, after the volume
    ToneMixer m_toneMixer{m_tone};
};

}  // namespace rdl
