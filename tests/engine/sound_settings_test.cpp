// The settings record handed to the engine whole: what it sets, what it reports back, and that
// handing over an unchanged record leaves the sound as it is.
#include <gtest/gtest.h>

#include "engine/output_rules.h"
#include "engine/sound_settings.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

SoundSettings Everything() {
    SoundSettings s;
    s.quality = 50;
    s.speed = 120;
    s.tempo = 130;
    s.echoVolume = 40;
    s.echoDelay = 30;
    s.phase = PhaseChoice::Speakers;
    s.nonlinear = true;
    s.swap = true;
    s.ntsc = true;
    s.pan = "LMRS-LRR";
    s.accurate = true;
    s.interpolation = 2;
    s.separation = 60;
    return s;
}

TEST(SoundSettings, TheEngineReportsTheOptionsItWasGiven) {
    SoundSettings phasedOnHeadphones;
    phasedOnHeadphones.phase = PhaseChoice::Headphones;
    for (const SoundSettings& given : {SoundSettings{}, Everything(), phasedOnHeadphones}) {
        Engine e;
        test::OpenAt(e, given.rate);
        e.ApplySettings(given);
        const SoundSettings kept = e.Settings();
        EXPECT_EQ(e.MixRate(), MixRateForQuality(given.quality, given.rate));
        EXPECT_EQ(e.ReferenceRate(), ReferenceRateForSpeed(200 - given.speed, e.MixRate()));
        EXPECT_EQ(kept.tempo, given.tempo);
        EXPECT_EQ(kept.echoVolume, given.echoVolume);
        EXPECT_EQ(kept.echoDelay, given.echoDelay);
        EXPECT_EQ(kept.phase, given.phase);
        EXPECT_EQ(kept.nonlinear, given.nonlinear);
        EXPECT_EQ(kept.swap, given.swap);
        EXPECT_EQ(kept.ntsc, given.ntsc);
        EXPECT_EQ(kept.pan, given.pan);
        EXPECT_EQ(kept.accurate, given.accurate);
        EXPECT_EQ(kept.interpolation, given.interpolation);
        EXPECT_EQ(kept.separation, given.separation);
    }
}

// The player hands over the whole record at every change: only the option changed may act. A
// new quality mid-song sets the two rates, as its slider always did; the phase delay line and the
// echo, unchanged, keep running as they were (realigned, the phase would move to the new rate).
TEST(SoundSettings, OnlyTheChangedOptionActs) {
    const SoundSettings before = Everything();
    SoundSettings after = before;
    after.quality = 75;
    const auto render = [&](bool wholeRecord) {
        Engine e;
        test::OpenAt(e, before.rate);
        e.ApplySettings(before);
        EXPECT_TRUE(test::LoadBuilt(e, test::FixtureModule(4)));
        e.Play();
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(before.rate);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 20; ++i) {
            if (i == 10 && wholeRecord) {
                e.ApplySettings(after);
            } else if (i == 10) {
                const int32_t mixRate = MixRateForQuality(after.quality, after.rate);
                e.SetMixRate(mixRate);
                e.SetReferenceRate(ReferenceRateForSpeed(200 - after.speed, mixRate));
            }
            const test::Rendered out = test::RenderBuffers(e, w, 1, 4096, false);
            bytes.insert(bytes.end(), out.bytes.begin(), out.bytes.end());
        }
        return bytes;
    };
    EXPECT_EQ(render(true), render(false));
}

}  // namespace
}  // namespace rdl
