// The waveform device on SDL2's audio subsystem. SDL's callback copies the ring out at its own
// read cursor, in whatever chunk size SDL asks for, and posts the buffer event each time the
// cursor passes the end of a buffer. The PCM goes through the device stage (volume, then the
// place for tone controls) on SDL's copy, never in the ring.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/audio_device.h"

namespace rdl {

class SdlDevice : public AudioDevice {
 public:
  SdlDevice() = default;
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  bool Open(const DeviceFormat& format, const DeviceRing& ring) override;
  bool Start() override;
  bool Stop() override;
  void SetLevel(int32_t level) override { m_level.store(level, std::memory_order_relaxed); }
  // No amplifier-mixer yet: the device answers as one without a mixer connection.
  MixerConnection ConnectMixer() override;
  std::string LastError() const override { return m_lastError; }

 private:
  static void Callback(void* self, uint8_t* stream, int length);
  void Fill(uint8_t* stream, int length);
  // The device's own processing of one piece of a buffer, on SDL's copy.
  void DeviceStage(uint8_t* pcm, int bytes);
  void Close();

  uint32_t m_deviceId = 0;  // SDL_AudioDeviceID; 0 while closed
  bool m_subsystemStarted = false;
  DeviceFormat m_format{};
  DeviceRing m_ring{};
  std::string m_lastError;

  // Used only by SDL's audio thread, or while the device is locked.
  int64_t m_readPos = 0;      // byte offset into the ring of the next byte to take
  int32_t m_bufferLevel = 100;  // the level latched when the cursor entered the current buffer
  std::atomic<int32_t> m_level{100};  // last level sent, 0..100
};

}  // namespace rdl
