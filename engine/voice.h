// What the mixer is told about one channel, as a sound chip would be: the sample and its loop,
// where it reads and how fast, how loud. The replayer writes a voice; every mixing path and the
// seek's arithmetic read and move it, and report what happened on the way in its event bits,
// which the renderer turns into the scope and sample-list states after each span.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_types.h"

namespace rdl {

// The bytes one sample plays: the whole of it, then its loop.
struct VoiceSample {
    const int8_t* data = nullptr;                 // first byte; null = nothing to play
    const int8_t* loopData = nullptr;             // data + loop start; null = no loop
    int32_t length = 0;                           // bytes that play
    int32_t loopLength = 0;                       // bytes
    const std::atomic<int32_t>* flags = nullptr;  // the sample's flags (kSampleMuted); null = never muted

    static VoiceSample Of(const SampleInfo* s) {
        return s == nullptr ? VoiceSample{} : VoiceSample{s->data, s->loopData, s->length, s->loopLength, &s->flags};
    }
    bool Muted() const { return flags != nullptr && (flags->load(std::memory_order_relaxed) & kSampleMuted) != 0; }
};

// Event bits of Voice::events, set by the mixer, cleared when the renderer has read them.
constexpr uint32_t kVoiceLooped = 1;    // the position came round from the loop's end to its start
constexpr uint32_t kVoiceEnded = 2;     // a sample without a loop played out: the voice is silent
constexpr uint32_t kVoiceTookOver = 4;  // the waiting sample took over at the loop point

struct Voice {
    // The fields every frame touches first.
    int32_t position = 0;          // byte index into the data (PlaySample) or the loop (PlayLoop)
    int32_t positionFraction = 0;  // 0..ReferenceRate-1, in 1/ReferenceRate bytes
    int32_t step = 0;              // whole bytes per mixed frame
    int32_t stepFraction = 0;      // 1/ReferenceRate bytes per mixed frame
    int32_t playState = PlaySilent;
    int32_t volume = 0;         // 0..64
    int32_t currentValue = 0;   // sample byte * volume of the current frame, -8192..8128
    int32_t previousValue = 0;  // currentValue of the frame before
    VoiceSample sample;
    int32_t noteStart = 0;  // PlaySample: the byte the note started at (0 or 9xx); nothing plays before it
    uint32_t events = 0;    // kVoice* bits since the renderer last read them
    // A sample told to take over when the one playing reaches its loop point (or its end).
    bool hasPending = false;
    VoiceSample pending;

    bool Silent() const { return playState == PlaySilent || sample.data == nullptr; }
    // The bytes the play state reads from, and where they end.
    const int8_t* Source() const { return playState == PlaySample ? sample.data : sample.loopData; }
    int32_t End() const { return playState == PlaySample ? sample.length : sample.loopLength; }

    // The place in the sample as one count of 1/reference bytes, P = position * reference +
    // fraction, and what a frame adds to it; the mixing loops and the seek carry the pair as P.
    int64_t Place(int64_t reference) const { return position * reference + positionFraction; }
    int64_t PerFrame(int64_t reference) const { return step * reference + stepFraction; }
    void SetPlace(int64_t place, int64_t reference) {
        position = static_cast<int32_t>(place / reference);
        positionFraction = static_cast<int32_t>(place % reference);
    }
    // Frames from here until the position reaches byte `end` (at least one; `perFrame` > 0).
    int64_t FramesUntil(int64_t end, int64_t reference, int64_t perFrame) const {
        const int64_t distance = end * reference - Place(reference);
        return distance <= 0 ? 1 : (distance + perFrame - 1) / perFrame;
    }

    // The end of what the play state reads: the waiting sample takes over, the sample loops,
    // ends, or plays on (voice.cpp: out of the mixing loops, which reach it once per stretch).
    void Wrap();
    // The waiting sample replaces the one playing at its end: its loop plays on from as far past
    // the loop start as the old one had passed its end (a one-shot sample from its start).
    void TakeOver();
};

}  // namespace rdl
