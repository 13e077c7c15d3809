// The voice's wrap at the end of the bytes it reads.
#include "engine/voice.h"

namespace rdl {

// The end of what the play state reads: the waiting sample takes over, the sample loops,
// ends, or plays on.
void Voice::Wrap() {
    if (hasPending && playState != PlaySilent && position >= End()) {
        TakeOver();
        return;
    }
    if (playState == PlayLoop) {
        if (position >= sample.loopLength) {
            position -= sample.loopLength;
            if (position >= sample.loopLength) {
                position %= sample.loopLength;
            }
            events |= kVoiceLooped;
        }
    } else if (playState == PlaySample && position >= sample.length) {
        if (sample.loopData != nullptr && sample.loopLength > 0) {
            position -= sample.length;
            playState = PlayLoop;
            if (position >= sample.loopLength) {
                position %= sample.loopLength;
                events |= kVoiceLooped;
            }
        } else {
            playState = PlaySilent;
            events |= kVoiceEnded;
        }
    }
}

// The waiting sample replaces the one playing at its end: its loop plays on from as far past
// the loop start as the old one had passed its end (a one-shot sample from its start).
void Voice::TakeOver() {
    const int32_t overshoot = position - End() > 0 ? position - End() : 0;
    sample = pending;
    hasPending = false;
    pending = VoiceSample{};
    events |= kVoiceTookOver;
    if (sample.data == nullptr) {
        playState = PlaySilent;
    } else if (sample.loopData != nullptr && sample.loopLength > 0) {
        playState = PlayLoop;
        position = overshoot % sample.loopLength;
    } else {
        // A one-shot sample plays once from its start, then the channel is idle.
        playState = PlaySample;
        noteStart = 0;
        position = overshoot;
    }
}

}  // namespace rdl
