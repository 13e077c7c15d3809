// The player's sound as rondelay-render options, for "Export WAV...".
#include "engine/engine.h"
#include "shell/player.h"

namespace rdl {

RenderOptions Player::SoundOptions() const {
    RenderOptions o;
    o.modulePath = m_loadedFile;
    o.rate = m_format.rate;
    o.bits = m_format.bits;
    o.channels = m_format.channels;
    o.quality = m_controls.qualityPercent >= 5 ? m_controls.qualityPercent : 100;
    o.speed = 200 - m_controls.speedFactor;
    o.tempo = m_engine.TempoPercent();
    // The listening volume is not part of the sound: the file gets the full level.
    o.echoVolume = m_controls.echoVolume;
    o.echoDelay = m_controls.echoDelay;
    o.phase = !m_engine.PhasedAudio()     ? PhaseChoice::Off
              : m_controls.phaseMode == 1 ? PhaseChoice::Speakers
                                          : PhaseChoice::Headphones;
    o.nonlinear = m_engine.Nonlinear();
    o.swap = m_engine.SwapChannels();
    o.ntsc = m_engine.Ntsc();
    o.accurate = m_engine.Accurate();
    o.pan.clear();
    for (int ch = 0; ch < kMaxChannels; ++ch) o.pan += PanLetterOfCode(m_engine.ChannelPan(ch));
    // The device's tone controls, where it has them; the renderer's neutral levels elsewhere.
    int32_t* const tone[] = {&o.treble, &o.bass, &o.reverb, &o.chorus};
    for (int feature = 0; feature < 4; ++feature) {
        if ((m_audio.FeatureMask() >> feature) & 1) *tone[feature] = m_audio.GetFeatureLevel(feature);
    }
    o.interpolation = m_engine.Interpolation();
    o.separation = m_engine.Separation();
    for (int sample = 1; sample < kSampleEntries; ++sample) {
        if (m_engine.SampleHasData(sample) && !m_engine.SampleIsAudible(sample)) o.mutedSamples.push_back(sample);
    }
    return o;
}

}  // namespace rdl
