#include "audio/sdl_device.h"

#include "audio/sdl_library.h"

#include <algorithm>
#include <cstring>

namespace rdl {
namespace {

// SDL asks for chunks of this many frames: the largest power of two within one buffer, so a
// chunk never spans more than two buffers and the device's latency stays near the ring's. A chunk
// of exactly one buffer would save SDL's thread some wake-ups, but SDL keeps its own period a
// power of two and then runs two callbacks back to back at times: two posts in one wake, which
// the mixing thread must count as a late buffer. (SDL 2.26's dummy driver even paces a chunk of
// 1376 frames as 2048, playing at two thirds of the rate.)
uint16_t ChunkFrames(int32_t bufferFrames) {
    uint32_t frames = 1;
    while (frames * 2 <= static_cast<uint32_t>(bufferFrames) && frames < 8192) frames *= 2;
    return static_cast<uint16_t>(frames);
}

}  // namespace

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
    m_reader.Attach(ring, format.bitsPerSample);
    m_tone.SetFormat(format.sampleRate, format.bitsPerSample, format.channels);  // no callback yet
    m_reader.SetToneStage(m_tone);

    const int32_t frameBytes = format.bitsPerSample / 8 * format.channels;
    SDL_AudioSpec want{};
    want.freq = format.sampleRate;
    want.format = format.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = ChunkFrames(ring.bufferSize / frameBytes);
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

void SdlDevice::Callback(void* self, uint8_t* stream, int length) {
    static_cast<SdlDevice*>(self)->m_reader.Read(stream, length);
}

}  // namespace rdl
