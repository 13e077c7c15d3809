// The settings record handed to the engine: each option goes to the setter the mixing thread
// reads it through, from its next buffer.
#include "engine/sound_settings.h"

#include "engine/engine.h"
#include "engine/output_rules.h"

namespace rdl {

void Engine::ApplySettings(const SoundSettings& s) {
    // Only what differs is set: a setter may restart a stage (the phase delay line is realigned,
    // the echo is held off while its values change), which an unchanged option must not do.
    // The order is the player's settings load: quality, then speed from the new mixing rate (the
    // Speed slider keeps 200 - speed as its factor), then tempo, echo, pans and the switches.
    const int32_t mixRate = MixRateForQuality(s.quality, s.rate);
    if (mixRate != MixRate()) SetMixRate(mixRate);
    const int32_t reference = ReferenceRateForSpeed(200 - s.speed, mixRate);
    if (reference != ReferenceRate()) SetReferenceRate(reference);
    if (s.tempo != TempoPercent()) SetTempoPercent(s.tempo);
    if (s.echoVolume != GetEchoVolume()) SetEchoVolume(s.echoVolume);
    if (s.echoDelay != GetEchoDelay()) SetEchoDelay(s.echoDelay);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const auto index = static_cast<size_t>(ch);
        const int32_t code = index < s.pan.size() ? PanCodeOfLetter(s.pan[index]) : PanMute;
        if (code != ChannelPan(ch)) SetChannelPan(ch, code);
    }
    if (s.swap != SwapChannels()) SetSwapChannels(s.swap);
    if (s.nonlinear != Nonlinear()) SetNonlinear(s.nonlinear);
    if (s.ntsc != Ntsc()) SetNtsc(s.ntsc);
    if (s.accurate != Accurate()) SetAccurate(s.accurate);
    if (s.tracker != GetTrackerChoice()) SetTrackerChoice(s.tracker);
    if (s.timing != GetTimingChoice()) SetTimingChoice(s.timing);
    const bool phased = s.phase != PhaseChoice::Off;
    const int32_t phaseMode = s.phase == PhaseChoice::Speakers ? 1 : 0;
    if (phased != PhasedAudio() || (phased && phaseMode != PhaseMode())) {
        SetPhasedAudio(phaseMode, phased);
    }
    if (s.interpolation != Interpolation()) SetInterpolation(s.interpolation);
    if (s.separation != Separation()) SetSeparation(s.separation);
    if (s.songRepeats != SongRepeats()) SetSongRepeats(s.songRepeats);
}

SoundSettings Engine::Settings() const {
    SoundSettings s;
    s.tempo = TempoPercent();
    s.echoVolume = GetEchoVolume();
    s.echoDelay = GetEchoDelay();
    s.phase = !PhasedAudio() ? PhaseChoice::Off : PhaseMode() == 1 ? PhaseChoice::Speakers : PhaseChoice::Headphones;
    s.nonlinear = Nonlinear();
    s.swap = SwapChannels();
    s.ntsc = Ntsc();
    s.pan.clear();
    for (int ch = 0; ch < kMaxChannels; ++ch) s.pan += PanLetterOfCode(ChannelPan(ch));
    s.accurate = Accurate();
    s.tracker = GetTrackerChoice();
    s.timing = GetTimingChoice();
    s.interpolation = Interpolation();
    s.separation = Separation();
    s.songRepeats = SongRepeats();
    return s;
}

}  // namespace rdl
