// Helpers of the accurate-playback tests: a module with known samples, a per-tick trace of one
// channel while the song renders, and the frequency a heard period gives.
#pragma once

#include <vector>

#include "engine/period_table.h"
#include "tests/engine/engine_test_util.h"

namespace rdl::test {

struct AccurateTick {
    int32_t period, frequency, volume, playState, position, sampleNumber;
};

// Bytes per second of a heard period at the PAL clock.
inline int32_t PalFrequency(int32_t period) {
    return kAmigaPalClock / period;
}

// Slot 1: a 2000-byte looped sine at volume 40; slot 2: 3000 constant bytes without a loop at
// volume 50; slot 3: a 1000-byte looped square at volume 30, finetune +1; slot 4: finetune -8.
inline ModuleBuilder AccurateSamples() {
    ModuleBuilder b;
    b.Sample(1, LoopedSample(ModuleBuilder::Sine(2000, 50), 0, 2000, 40));
    b.Sample(2, ConstantSample(3000, 20, 50));
    SampleDef square = LoopedSample(ModuleBuilder::Square(1000), 0, 1000, 30);
    square.finetune = 1;
    b.Sample(3, square);
    SampleDef low = LoopedSample(ModuleBuilder::Sine(2000, 50), 0, 2000, 64);
    low.finetune = 8;
    b.Sample(4, low);
    return b;
}

// Plays the module in accurate mode and records channel c after each of the first `ticks` ticks
// (index = row * speed + tick), the song rendering in between, under the tracker rules chosen.
inline std::vector<AccurateTick> AccurateTrace(const ModuleBuilder& b, int ticks, int c = 0,
                                               TrackerChoice tracker = TrackerChoice::Auto) {
    Engine e;
    OpenAt(e);
    e.SetAccurate(true);
    e.SetTrackerChoice(tracker);
    EXPECT_TRUE(LoadBuilt(e, b));
    std::vector<AccurateTick> out;
    e.SetTickObserver([&](const Engine& engine) {
        const ChannelState& ch = engine.Channel(c);
        const Voice& v = engine.ChannelVoice(c);
        out.push_back({ch.period, ch.frequency, ch.volume, v.playState, v.position, ch.sampleNumber});
    });
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    std::vector<uint8_t> buffer(4 * 882);
    for (int guard = 0; static_cast<int>(out.size()) < ticks && guard < ticks * 2 + 4; ++guard) {
        if (!e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size())) break;
    }
    e.SetTickObserver(nullptr);
    return out;
}

// The ticks the song lasts in the given mode (the duration scan at 44100, 882 frames a tick).
inline int64_t SongTicks(const ModuleBuilder& b, bool accurate, TrackerChoice tracker = TrackerChoice::Auto,
                         TimingChoice timing = TimingChoice::Auto) {
    Engine e;
    OpenAt(e);
    e.SetAccurate(accurate);
    e.SetTrackerChoice(tracker);
    e.SetTimingChoice(timing);
    EXPECT_TRUE(LoadBuilt(e, b));
    const int64_t frames = e.ScanSongFrames(int64_t{1} << 40);
    return frames / 882 + 1;
}

}  // namespace rdl::test
