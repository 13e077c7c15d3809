// The voice's own operations: what the wrap at the end of the bytes it reads does to its place
// and play state, and the event bits it leaves for the renderer.
#include <gtest/gtest.h>

#include <vector>

#include "engine/voice.h"

namespace rdl {
namespace {

// The cases check places and states, not sound, so the content is irrelevant; the longest sample
// used, 40 bytes, fits.
const int8_t kBytes[64] = {};

// A sample of `length` bytes whose loop is its last `loop` bytes (0 = none).
VoiceSample Sample(int32_t length, int32_t loop) {
    VoiceSample s;
    s.data = kBytes;
    s.length = length;
    if (loop > 0) {
        // Sample(32, 16) loops over bytes 16 to 31.
        s.loopData = kBytes + length - loop;
        s.loopLength = loop;
    }
    return s;
}

TEST(Voice, WrapMovesThePlaceAndReportsWhatHappened) {
    struct Case {
        const char* name;
        // The position counts from the start of the part being played: the sample in PlaySample,
        // the loop in PlayLoop.
        int32_t playState, position;
        VoiceSample sample;
        // Kept apart from the waiting sample because an empty one may wait too, and taking it over
        // means silence.
        bool pending;
        VoiceSample waiting;
        int32_t playStateAfter, positionAfter;
        uint32_t events;
    };
    // What lies past the end carries over. Position 50 in Sample(32, 16) is 18 past the sample,
    // then 2 into the loop after one more round, hence kVoiceLooped. With Sample(40, 8) waiting,
    // 45 is 13 past the end, which lands at 5 in the new 8-byte loop, yet only the takeover is
    // reported. Voices that fall silent keep their position.
    const std::vector<Case> cases = {
        {"before the end nothing happens", PlayLoop, 15, Sample(32, 16), false, {}, PlayLoop, 15, 0},
        {"the loop comes round", PlayLoop, 17, Sample(32, 16), false, {}, PlayLoop, 1, kVoiceLooped},
        {"far past the loop's end", PlayLoop, 40, Sample(32, 16), false, {}, PlayLoop, 8, kVoiceLooped},
        {"the sample's end goes into the loop", PlaySample, 33, Sample(32, 16), false, {}, PlayLoop, 1, 0},
        {"past the end and the loop", PlaySample, 50, Sample(32, 16), false, {}, PlayLoop, 2, kVoiceLooped},
        {"a sample without a loop ends", PlaySample, 32, Sample(32, 0), false, {}, PlaySilent, 32, kVoiceEnded},
        {"the waiting sample takes over at the loop point", PlayLoop, 18, Sample(32, 16), true, Sample(40, 8), PlayLoop,
         2, kVoiceTookOver},
        {"and at the sample's end", PlaySample, 45, Sample(32, 16), true, Sample(40, 8), PlayLoop, 5, kVoiceTookOver},
        {"a waiting sample without a loop plays once from its start", PlaySample, 35, Sample(32, 16), true,
         Sample(40, 0), PlaySample, 3, kVoiceTookOver},
        {"an empty waiting sample falls silent", PlaySample, 35, Sample(32, 16), true, VoiceSample{}, PlaySilent, 35,
         kVoiceTookOver},
        {"the waiting sample waits for the end", PlayLoop, 10, Sample(32, 16), true, Sample(40, 8), PlayLoop, 10, 0},
    };
    for (const Case& c : cases) {
        // A new voice for each case, so no event bits carry over from the last one.
        Voice v;
        v.playState = c.playState;
        v.position = c.position;
        v.sample = c.sample;
        v.hasPending = c.pending;
        v.pending = c.waiting;
        v.Wrap();
        EXPECT_EQ(v.playState, c.playStateAfter) << c.name;
        EXPECT_EQ(v.position, c.positionAfter) << c.name;
        // Compares the whole mask, so an extra bit fails as well as a missing one.
        EXPECT_EQ(v.events, c.events) << c.name;
        if (c.events == kVoiceTookOver) {
            // The length identifies the sample: 40 or 0 for the waiting one, 32 for the old.
            EXPECT_EQ(v.sample.length, c.waiting.length) << c.name;
            EXPECT_FALSE(v.hasPending) << c.name;
        }
    }
}

}  // namespace
}  // namespace rdl
