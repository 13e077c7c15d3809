#include "audio/sdl_device.h"

#include "audio/sdl_library.h"
#include "audio/thread_placement.h"

#include <algorithm>
#include <cstring>

namespace rdl {
namespace {

// The drivers whose period may be any length. The others round it up to a power of two, and in
// SDL 2.26 the dummy driver then waits the rounded period after each callback of the asked
// length (1376 frames paced as 2048: two thirds of the rate).
constexpr const char* kAnyPeriodDrivers[] = {"pulseaudio", "pipewire", "alsa", "disk"};

}  // namespace

uint16_t SdlChunkFrames(const char* driver, int32_t bufferFrames) {
    bufferFrames = std::clamp<int32_t>(bufferFrames, 1, 8192);
    // One buffer per callback: SDL's thread wakes once per buffer, and each callback ends where
    // a buffer ends, with its one post.
    for (const char* name : kAnyPeriodDrivers) {
        if (driver != nullptr && std::strcmp(driver, name) == 0) return static_cast<uint16_t>(bufferFrames);
    }
    // Otherwise a chunk never spans more than two buffers, so no callback posts twice.
    uint32_t frames = 1;
    while (frames * 2 <= static_cast<uint32_t>(bufferFrames)) frames *= 2;
    return static_cast<uint16_t>(frames);
}

SdlDevice::~SdlDevice() {
    Close();
}

void SdlDevice::Close() {
    if (m_deviceId != 0) {
        m_sdl->CloseAudioDevice(m_deviceId);
        m_deviceId = 0;
    }
    if (m_subsystemStarted) {
        m_sdl->QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
}

bool SdlDevice::Open(const DeviceFormat& format, const DeviceRing& ring) {
    Close();
    if (ring.ring == nullptr || ring.event == nullptr || ring.bufferSize <= 0) {
        m_lastError = "no ring to play";
        return false;
    }
    m_sdl = LoadSdlLibrary(m_lastError);
    if (m_sdl == nullptr) return false;
    // SDL's audio brings up its event subsystem, which would otherwise turn SIGINT and SIGTERM
    // into quit events that nobody reads, and the program could no longer be ended by a signal.
    m_sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        m_lastError = m_sdl->GetError();
        return false;
    }
    m_subsystemStarted = true;
    m_format = format;
    m_threadPrepared = false;  // SDL's thread is made anew by the open below
    m_threadCpu.store(-1, std::memory_order_release);
    m_reader.Attach(ring, format.bitsPerSample);
    m_tone.SetFormat(format.sampleRate, format.bitsPerSample, format.channels);  // no callback yet
    m_reader.SetToneStage(m_tone);

    const int32_t frameBytes = format.bitsPerSample / 8 * format.channels;
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = SdlChunkFrames(m_sdl->GetCurrentAudioDriver(), ring.bufferSize / frameBytes);
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware takes, so the ring keeps exactly
    // the chosen format.
    m_deviceId = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_deviceId == 0) {
        m_lastError = m_sdl->GetError();
        Close();
        return false;
    }
    return true;
}

bool SdlDevice::Start() {
    if (m_deviceId == 0) return false;
    m_sdl->LockAudioDevice(m_deviceId);
    m_reader.Rewind();  // play from buffer 0
    m_sdl->UnlockAudioDevice(m_deviceId);
    m_sdl->PauseAudioDevice(m_deviceId, 0);
    return true;
}

bool SdlDevice::Stop() {
    if (m_deviceId == 0) return false;
    // Pausing takes the device lock, so no callback is running once it returns.
    m_sdl->PauseAudioDevice(m_deviceId, 1);
    return true;
}

MixerConnection SdlDevice::ConnectMixer() {
    return MixerConnection{0, 1, &m_toneMixer};
}

void SdlDevice::PrepareThread() {
    m_threadPrepared = true;
    // SDL raises its thread only to a high niceness by itself (real time only through a desktop
    // service): the device's deadline is the program's hardest, so it takes real time where it may.
    if (!TakeRealTimePriority(kTopPriorityStep) && !RunsRealTime()) return;
    const int32_t cpu = CurrentCpu();
    if (KeepToCpu(cpu)) m_threadCpu.store(cpu, std::memory_order_release);
}

void SdlDevice::Callback(void* self, uint8_t* stream, int length) {
    auto* device = static_cast<SdlDevice*>(self);
    if (!device->m_threadPrepared) device->PrepareThread();
    device->m_reader.Read(stream, length);
}

}  // namespace rdl
