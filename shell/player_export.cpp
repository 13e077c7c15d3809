// The player's sound in one record, and as rondelay-render options for "Export WAV...".
#include "engine/song.h"
#include "shell/player.h"

namespace rdl {

SoundSettings Player::Sound() const {
    SoundSettings s = m_engine.Settings();
    s.rate = m_format.rate;
    s.bits = m_format.bits;
    s.channels = m_format.channels;
    s.quality = m_controls.qualityPercent >= 5 ? m_controls.qualityPercent : 100;
    s.speed = 200 - m_controls.speedFactor;
    s.volume = m_audio.GetVolume();
    s.songRepeats = m_chosenRepeats;
    s.fadeSeconds = m_fadeSeconds;
    // The device's tone controls, where it has them; the renderer's neutral levels elsewhere.
    int32_t* const tone[] = {&s.treble, &s.bass, &s.reverb, &s.chorus};
    for (int feature = 0; feature < 4; ++feature) {
        if ((m_audio.FeatureMask() >> feature) & 1) *tone[feature] = m_audio.GetFeatureLevel(feature);
    }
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
