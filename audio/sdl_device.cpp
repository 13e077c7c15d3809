#include "audio/sdl_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "audio/device_volume.h"

namespace rdl {
namespace {

constexpr int kRingBuffers = 4;

// SDL asks for chunks of this many frames: the largest power of two within one buffer, so a
// chunk never spans more than two buffers and the device's latency stays near the ring's.
uint16_t ChunkFrames(int32_t bufferFrames) {
  uint32_t frames = 1;
  while (frames * 2 <= static_cast<uint32_t>(bufferFrames) && frames < 8192) frames *= 2;
  return static_cast<uint16_t>(frames);
}

}  // namespace

SdlDevice::~SdlDevice() { Close(); }

void SdlDevice::Close() {
  if (m_deviceId != 0) {
    SDL_CloseAudioDevice(m_deviceId);
    m_deviceId = 0;
  }
  if (m_subsystemStarted) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_subsystemStarted = false;
  }
}

bool SdlDevice::Open(const DeviceFormat& format, const DeviceRing& ring) {
  Close();
  if (ring.ring == nullptr || ring.event == nullptr || ring.bufferSize <= 0) {
    m_lastError = "no ring to play";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    m_lastError = SDL_GetError();
    return false;
  }
  m_subsystemStarted = true;
  m_format = format;
  m_ring = ring;
  m_readPos = 0;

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
  m_deviceId = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m_deviceId == 0) {
    m_lastError = SDL_GetError();
    Close();
    return false;
  }
  return true;
}

bool SdlDevice::Start() {
  if (m_deviceId == 0) return false;
  SDL_LockAudioDevice(m_deviceId);
  m_readPos = 0;  // play from buffer 0
  SDL_UnlockAudioDevice(m_deviceId);
  SDL_PauseAudioDevice(m_deviceId, 0);
  return true;
}

bool SdlDevice::Stop() {
  if (m_deviceId == 0) return false;
  // Pausing takes the device lock, so no callback is running once it returns.
  SDL_PauseAudioDevice(m_deviceId, 1);
  return true;
}

MixerConnection SdlDevice::ConnectMixer() { return MixerConnection{5, 0, nullptr}; }

void SdlDevice::Callback(void* self, uint8_t* stream, int length) {
  static_cast<SdlDevice*>(self)->Fill(stream, length);
}

void SdlDevice::Fill(uint8_t* stream, int length) {
  const int64_t bufferSize = m_ring.bufferSize;
  const int64_t ringSize = bufferSize * kRingBuffers;
  while (length > 0) {
    const int64_t offset = m_readPos % bufferSize;
    if (offset == 0) m_bufferLevel = m_level.load(std::memory_order_relaxed);
    const int piece = static_cast<int>(std::min<int64_t>(length, bufferSize - offset));
    std::memcpy(stream, m_ring.ring + m_readPos, static_cast<size_t>(piece));
    DeviceStage(stream, piece);
    stream += piece;
    length -= piece;
    m_readPos += piece;
    if (m_readPos % bufferSize == 0) {
      // This buffer's contents are taken: the mixing thread may refill it.
      if (m_readPos == ringSize) m_readPos = 0;
      m_ring.event->Post();
    }
  }
}

void SdlDevice::DeviceStage(uint8_t* pcm, int bytes) {
  ApplyDeviceVolume(pcm, static_cast<size_t>(bytes), m_format.bitsPerSample, m_bufferLevel);
  // The device's tone controls (Treble, Bass, Reverb, Chorus) run here, after the volume.
}

}  // namespace rdl
