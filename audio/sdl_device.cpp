#include "audio/sdl_device.h"

#include "audio/sdl_library.h"
#include "audio/thread_placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace rdl {
namespace {

// The drivers whose period may be any length. The others round it up to a power of two, and in
// SDL 2.26 the dummy driver then waits the rounded period after each callback of the asked
// length (1376 frames paced as 2048: two thirds of the rate).
constexpr const char* kAnyPeriodDrivers[] = {"pulseaudio", "pipewire", "alsa", "disk"};

// The latency asked of a PulseAudio server, in milliseconds.
constexpr const char* kPulseLatencyMs = "80";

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

bool SdlDevice::StartSubsystem() {
    // A music player's order, not SDL 2.26's: PipeWire's own driver first, where the server is
    // PipeWire, for the server costs a fraction of what its PulseAudio service costs for the same
    // stream. SDL_AUDIODRIVER still chooses (a hint set here does not replace it).
    const bool named = std::getenv("SDL_AUDIODRIVER") != nullptr;
    if (!named) m_sdl->SetHint(SDL_HINT_AUDIODRIVER, kSdlDriverOrder);
    if (m_sdl->InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    if (named) return false;
    // None of the three answered: every driver SDL has, in its own order.
    m_sdl->SetHint(SDL_HINT_AUDIODRIVER, "");
    return m_sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
}

bool SdlDevice::OpenStream() {
    SDL_AudioSpec want{};
    want.freq = m_format.sampleRate;
    want.format = m_format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(m_format.channels);
    want.samples = m_chunkFrames;
    want.callback = &SdlDevice::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_threadPrepared = false;  // SDL's thread is made anew by the open below
    m_threadCpu.store(-1, std::memory_order_release);
    // No allowed changes: SDL converts to whatever the hardware takes, so the ring keeps exactly
    // the chosen format.
    m_deviceId = m_sdl->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_deviceId == 0) {
        m_lastError = m_sdl->GetError();
        return false;
    }
    return true;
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
    // Through PulseAudio SDL asks for a latency of one callback, a game's: the server then runs
    // a period of a fraction of it. The ring already holds about a tenth of a second, so the
    // server may hold as much again (unless the user chose a latency for every program). SDL's
    // PipeWire driver hands the server one callback per cycle, so there the period cannot be
    // longer than a callback, and SDL's own request (one buffer) stays.
    setenv("PULSE_LATENCY_MSEC", kPulseLatencyMs, 0);
    if (!StartSubsystem()) {
        m_lastError = m_sdl->GetError();
        return false;
    }
    m_subsystemStarted = true;
    const char* driver = m_sdl->GetCurrentAudioDriver();
    m_driver = driver != nullptr ? driver : "";
    m_format = format;
    m_reader.Attach(ring, format.bitsPerSample);
    m_tone.SetFormat(format.sampleRate, format.bitsPerSample, format.channels);  // no callback yet
    m_reader.SetToneStage(m_tone);
    const int32_t frameBytes = format.bitsPerSample / 8 * format.channels;
    m_chunkFrames = SdlChunkFrames(driver, ring.bufferSize / frameBytes);
    if (!OpenStream()) {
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

bool SdlDevice::Suspend() {
    if (m_deviceId == 0) return false;
    // Closing ends SDL's thread and gives the stream back; pausing would keep both running and
    // the server feeding on silence.
    m_sdl->CloseAudioDevice(m_deviceId);
    m_deviceId = 0;
    return true;
}

bool SdlDevice::Resume() {
    if (m_deviceId != 0 || !m_subsystemStarted) return false;
    if (!OpenStream()) return false;
    m_reader.Rewind();  // no callback runs before the unpause
    m_sdl->PauseAudioDevice(m_deviceId, 0);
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
