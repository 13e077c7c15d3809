// The player's sound in one record, and as rondelay-render options for "Export WAV...".
#include "engine/engine.h"
#include "shell/player.h"

namespace rdl {

SoundSettings Player::Sound() const {
    SoundSettings s;
    s.rate = m_format.rate;
    s.bits = m_format.bits;
    s.channels = m_format.channels;
    s.quality = m_controls.qualityPercent >= 5 ? m_controls.qualityPercent : 100;
    s.speed = 200 - m_controls.speedFactor;
    s.tempo = m_engine.TempoPercent();
    s.volume = m_audio.GetVolume();
    s.echoVolume = m_engine.GetEchoVolume();
    s.echoDelay = m_engine.GetEchoDelay();
    s.phase = !m_engine.PhasedAudio()     ? PhaseChoice::Off
              : m_engine.PhaseMode() == 1 ? PhaseChoice::Speakers
                                          : PhaseChoice::Headphones;
    s.nonlinear = m_engine.Nonlinear();
    s.swap = m_engine.SwapChannels();
    s.ntsc = m_engine.Ntsc();
    s.accurate = m_engine.Accurate();
    s.pan.clear();
    for (int ch = 0; ch < kMaxChannels; ++ch) s.pan += PanLetterOfCode(m_engine.ChannelPan(ch));
    // The device's tone controls, where it has them; the renderer's neutral levels elsewhere.
    int32_t* const tone[] = {&s.treble, &s.bass, &s.reverb, &s.chorus};
    for (int feature = 0; feature < 4; ++feature) {
        if ((m_audio.FeatureMask() >> feature) & 1) *tone[feature] = m_audio.GetFeatureLevel(feature);
    }
    s.interpolation = m_engine.Interpolation();
    s.separation = m_engine.Separation();
    for (int sample = 1; sample < kSampleEntries; ++sample) {
        if (m_engine.SampleHasData(sample) && !m_engine.SampleIsAudible(sample)) s.mutedSamples.push_back(sample);
    }
    return s;
}

RenderOptions Player::SoundOptions() const {
    RenderOptions o;
    static_cast<SoundSettings&>(o) = Sound();
    o.modulePath = m_loadedFile;
    // The listening volume is not part of the sound: the file gets the full level.
    o.volume = 100;
    return o;
}

}  // namespace rdl
