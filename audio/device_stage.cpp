#include "audio/device_stage.h"

#include "audio/device_volume.h"

namespace rdl {

void DeviceStage::SetTone(ToneStage& tone) {
    SetTone([](void* stage, uint8_t* pcm, size_t bytes) { static_cast<ToneStage*>(stage)->Process(pcm, bytes); },
            &tone);
}

void DeviceStage::Process(uint8_t* pcm, size_t bytes) const {
    ApplyDeviceVolume(pcm, bytes, m_bits, m_level);
    // The device's tone controls (Treble, Bass, Reverb, Chorus) follow the volume.
    if (m_tone != nullptr) m_tone(m_toneContext, pcm, bytes);
}

}  // namespace rdl
