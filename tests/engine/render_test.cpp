/*
 * Plays small built modules through the engine and checks the mixed frames, the channel positions
 * and the scope captures against numbers worked out by hand. Most tests follow one path: open the
 * engine at a rate, set the options, load a module, call Play, render, then look at single frames.
 * Constant samples are used where the level matters and varying ones where the position does. The
 * usual note, period 428, moves 8354 bytes per second, and a tick at 44100 lasts 882 frames; many
 * expected numbers follow from these two. Engine state carries over between render calls, so their
 * order and lengths are part of a test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using test::SampleDef;

// Every channel plays sample 1 from row 0.
ModuleBuilder AllChannelsPlay(int channels, const SampleDef& sample, int period = 428) {
    ModuleBuilder b;
    b.Channels(channels).Sample(1, sample);
    for (int c = 0; c < channels; ++c) b.Cell(0, 0, c, 1, period);
    return b;
}

// Renders one buffer and splits it into left and right values. The size of four bytes per frame
// fits only 16-bit stereo, which the callers here use. The writer is new in each call while the
// engine is not, so a second call returns the frames that follow the first.
std::vector<std::pair<int, int>> RenderFrames(Engine& e, int frames, int bits = 16, int channels = 2) {
    OutputWriter w;
    w.SelectFormat(bits, channels);
    w.SetSampleRate(e.DeviceRate());
    return test::Frames16(test::RenderBuffers(e, w, 1, frames * 4, false).bytes);
}

TEST(Render, PanLevels) {
    struct Case {
        const char* name;
        int channels;
        std::vector<int> pans;
        bool swap;
        std::pair<int, int> frame;
    };
    // One channel at sample value 127 gives 127 * 64 = 8128. Pan 0 is silent, 1 left, 2 both
    // sides, 3 right, and 4 adds on the left but subtracts on the right. In the last case the
    // right side is -8128 + 2 * 8128 = 8128. Eight channels on the left sum to 65024 and are
    // limited to 32767.
    const std::vector<Case> cases = {
        {"default pans", 4, {}, false, {16256, 16256}},
        {"eight on one side are limited", 8, {1, 1, 1, 1, 1, 1, 1, 1}, false, {32767, 0}},
        {"middle", 4, {2, 0, 0, 0}, false, {8128, 8128}},
        {"wide", 4, {4, 0, 0, 0}, false, {8128, -8128}},
        {"mute", 4, {0, 0, 0, 0}, false, {0, 0}},
        {"left", 4, {1, 0, 0, 0}, false, {8128, 0}},
        {"swap", 4, {1, 0, 0, 0}, true, {0, 8128}},
        {"wide against right", 4, {4, 3, 3, 0}, false, {8128, 8128}},
    };
    for (const Case& c : cases) {
        Engine e;
        test::OpenAt(e);
        for (size_t i = 0; i < c.pans.size(); ++i) e.SetChannelPan(static_cast<int>(i), c.pans[i]);
        e.SetSwapChannels(c.swap);
        ASSERT_TRUE(test::LoadBuilt(e, AllChannelsPlay(c.channels, test::ConstantSample(20000, 127))));
        e.Play();
        const auto frames = RenderFrames(e, 100);
        EXPECT_EQ(frames[50], c.frame) << c.name;
    }
}

TEST(Render, MutedSampleIsSilentButKeepsItsPlace) {
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, AllChannelsPlay(4, test::ConstantSample(20000, 100))));
    e.ToggleSampleMute(1);
    e.Play();
    const auto frames = RenderFrames(e, 200);
    EXPECT_EQ(frames[100], std::make_pair(0, 0));
    // 200 frames at 8354/44100 bytes per frame move the channel about 37 bytes, so a bound of 30
    // fails if a muted sample stands still.
    EXPECT_GT(e.ChannelVoice(0).position, 30) << "the position still advances";
    EXPECT_TRUE(e.SampleIsSounding(1));
}

TEST(Render, SamplesThatEndFallSilentInsideTheirData) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        size_t cutBytes;
        int silentFrom;
    };
    std::vector<Case> cases;
    // 100 bytes at 8354/44100 bytes per frame last 528 frames.
    cases.push_back({"one-shot end", AllChannelsPlay(4, test::ConstantSample(100, 50)), 0, 528});
    {
        ModuleBuilder b;
        // Effect 9 starts the sample at its parameter times 256 bytes: 0x10 gives 4096, far beyond
        // the 1000 bytes there are, so not even the first frame may sound.
        b.Sample(1, test::ConstantSample(1000, 50)).Cell(0, 0, 0, 1, 428, 9, 0x10);
        cases.push_back({"sample offset past the end", b, 0, 0});
    }
    {
        ModuleBuilder b;
        b.Sample(1, test::ConstantSample(1000, 50)).Cell(0, 0, 0, 1, 428).MinimumSize(0);
        cases.push_back({"sample cut to nothing by the file's end", b, 1000, 0});
    }
    for (Case& c : cases) {
        std::vector<uint8_t> bytes = c.module.Build();
        // Cutting 1000 bytes off the end takes away as much as the sample's whole data. A cut of 0
        // leaves a file of 2048 bytes or more as built.
        bytes.resize(std::max<size_t>(bytes.size() - c.cutBytes, 2048));
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(e.LoadModuleFromMemory(bytes.data(), bytes.size())) << c.name;
        e.Play();
        const auto frames = RenderFrames(e, 2000);
        for (int i = c.silentFrom; i < 2000; ++i) {
            ASSERT_EQ(frames[i], std::make_pair(0, 0)) << c.name << " frame " << i;
        }
        // The last frame before the silence must still sound, or a sample that ended too early
        // would pass. A case that is silent from frame 0 has no such frame, and the index would be
        // -1.
        if (c.silentFrom > 0) {
            EXPECT_NE(frames[c.silentFrom - 1], std::make_pair(0, 0)) << c.name;
        }
        EXPECT_EQ(e.ChannelVoice(0).playState, PlaySilent) << c.name;
        EXPECT_FALSE(e.SampleIsSounding(1)) << c.name;
    }
}

TEST(Render, HighStepStaysInsideATinyLoop) {
    ModuleBuilder b;
    b.Sample(1, test::LoopedSample(ModuleBuilder::Square(8, 2, 90), 0, 8)).Cell(0, 0, 0, 1, 113);
    Engine e;
    test::OpenAt(e, 8000);
    // At 400 mixed frames per second, period 113 steps about 79 bytes per frame, nearly ten times
    // round the 8-byte loop. Taking the loop length off once would leave the position outside the
    // loop, so the wrap must handle several rounds in one step.
    e.SetMixRate(400);
    e.SetReferenceRate(400);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    std::vector<int32_t> positions;
    e.SetTickObserver([&](const Engine& engine) { positions.push_back(engine.ChannelVoice(0).position); });
    e.Play();
    RenderFrames(e, 4000);
    // The observer refers to positions, which is destroyed before the engine because it was
    // declared later, so it is removed while both still exist.
    e.SetTickObserver(nullptr);
    EXPECT_GT(e.ChannelVoice(0).step, 8);
    ASSERT_FALSE(positions.empty());
    for (int32_t p : positions) EXPECT_LT(p, 8);
}

// Lowering Quality while a note holds keeps its step fraction from the higher ReferenceRate:
// the position still advances by the step read against the new rate, and the fraction stays
// below that rate (it used to grow each frame until it overflowed).
TEST(Render, StepKeptFromAHigherReferenceRateStaysBounded) {
    for (bool reference : {false, true}) {
        ModuleBuilder b;
        b.Sample(1, test::ConstantSample(60000, 10)).Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        test::RenderBuffers(e, w, 1, 100 * 4, reference);
        ASSERT_EQ(e.ChannelVoice(0).stepFraction, 8354);
        // Position and fraction as one number in units of 1/2205 byte. After 100 frames at 44100
        // the channel is at byte 18 with fraction 41600, already far above the new rate, so the
        // start is 18 * 2205 + 41600 = 81290. Adding 1000 * 8354 gives 8435290, which is byte 3825
        // with fraction 1165. The 60000-byte sample is long enough that no end or loop disturbs
        // the sum.
        const int64_t start = int64_t{e.ChannelVoice(0).position} * 2205 + e.ChannelVoice(0).positionFraction;
        e.SetMixRate(2205);
        e.SetReferenceRate(2205);
        w.SetSampleRate(2205);
        test::RenderBuffers(e, w, 1, 1000 * 4, reference);
        EXPECT_EQ(e.ChannelVoice(0).stepFraction, 8354) << "the step waits for the next frequency change";
        EXPECT_LT(e.ChannelVoice(0).positionFraction, 2205) << reference;
        const int64_t end = int64_t{e.ChannelVoice(0).position} * 2205 + e.ChannelVoice(0).positionFraction;
        EXPECT_EQ(end - start, 1000 * 8354) << reference;
    }
}

TEST(Render, StepKeptFromAHigherReferenceRateReadsTheSameBytesOnBothPaths) {
    // A step fraction above the new rate moves several bytes per frame with a zero whole step:
    // the span-wise mixer must read the bytes the per-frame one reads (a varying sample shows it).
    std::vector<test::Rendered> outputs;
    for (bool reference : {false, true}) {
        ModuleBuilder b;
        b.Sample(1, test::LoopedSample(ModuleBuilder::Sine(4096, 97), 0, 4096)).Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        test::RenderBuffers(e, w, 1, 100 * 4, reference);
        e.SetMixRate(2205);
        e.SetReferenceRate(2205);
        w.SetSampleRate(2205);
        // Each frame now moves 8354/2205, about 3.8 bytes. The 2000 frames cover some 7577 bytes
        // and so also cross the end of the 4096-byte loop, where the two paths have to wrap alike.
        outputs.push_back(test::RenderBuffers(e, w, 4, 500 * 4, reference));
    }
    EXPECT_EQ(outputs[0].bytes, outputs[1].bytes);
    EXPECT_EQ(outputs[0].analyser, outputs[1].analyser);
}

TEST(Render, PauseFreezesTheSong) {
    const ModuleBuilder module = AllChannelsPlay(4, test::LoopedSample(ModuleBuilder::Sine(512, 37), 0, 512));
    Engine steady, paused;
    for (Engine* e : {&steady, &paused}) {
        test::OpenAt(*e);
        ASSERT_TRUE(test::LoadBuilt(*e, module));
        e->Play();
    }
    const auto a1 = RenderFrames(steady, 1000);
    const auto a2 = RenderFrames(steady, 1000);
    // The pause comes after 1000 frames, 118 frames into the second tick. Resuming has to finish
    // the rest of that tick, so a restart at a tick boundary would make b2 differ from a2.
    const auto b1 = RenderFrames(paused, 1000);
    paused.TogglePause();
    const int32_t position = paused.ChannelVoice(0).position;
    const auto silent = RenderFrames(paused, 1000);
    for (const auto& f : silent) ASSERT_EQ(f, std::make_pair(0, 0));
    EXPECT_EQ(paused.ChannelVoice(0).position, position);
    paused.TogglePause();
    const auto b2 = RenderFrames(paused, 1000);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2) << "resuming continues at the same frame";
}

// A pause that arrives while a buffer is mixed takes effect at the next tick; resuming mixes
// that tick's frames, so no tick of the song is lost.
TEST(Render, PauseAtATickInsideABufferLosesNoTick) {
    ModuleBuilder b = AllChannelsPlay(4, test::LoopedSample(ModuleBuilder::Sine(512, 37), 0, 512));
    b.Cell(0, 0, 0, 1, 428, 0x1, 3);  // every tick moves the pitch
    for (bool reference : {false, true}) {
        Engine steady, paused;
        for (Engine* e : {&steady, &paused}) {
            test::OpenAt(*e);
            ASSERT_TRUE(test::LoadBuilt(*e, b));
            e->Play();
        }
        int ticks = 0;
        paused.SetTickObserver([&](const Engine&) {
            // The observer is called from inside the mixing, so the pause is set halfway through a
            // buffer. The third tick has been counted by then but its frames are still to be
            // mixed, and they must come first after resuming.
            if (++ticks == 3) paused.TogglePause();  // the flag alone; no lock is taken
        });
        OutputWriter w1, w2;
        for (OutputWriter* w : {&w1, &w2}) {
            w->SelectFormat(16, 2);
            w->SetSampleRate(44100);
        }
        const auto whole = test::Frames16(test::RenderBuffers(steady, w1, 1, 6000 * 4, reference).bytes);
        const auto before = test::Frames16(test::RenderBuffers(paused, w2, 1, 3000 * 4, reference).bytes);
        paused.SetTickObserver(nullptr);
        ASSERT_TRUE(paused.IsPaused());
        const int pauseFrame = 2 * 882;  // the third tick: the first runs at frame 0
        for (int i = 0; i < 3000; ++i) {
            if (i < pauseFrame) {
                ASSERT_EQ(before[i], whole[i]) << reference << " frame " << i;
            } else {
                ASSERT_EQ(before[i], std::make_pair(0, 0)) << reference << " frame " << i;
            }
        }
        paused.TogglePause();
        const auto after = test::Frames16(test::RenderBuffers(paused, w2, 1, 3000 * 4, reference).bytes);
        // The resumed frames line up with frame 1764 of the steady run and reach frame 4763,
        // inside its 6000. The frames of silence in between must not count as song time.
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(after[i], whole[pauseFrame + i]) << reference << " frame " << pauseFrame + i << " after resuming";
        }
    }
}

TEST(Render, SongEndInsideABufferIsFollowedBySilence) {
    ModuleBuilder b = AllChannelsPlay(4, test::LoopedSample(ModuleBuilder::Constant(512, 60), 0, 512));
    b.Cell(0, 0, 1, 1, 428, 0xF, 1);  // speed 1: 64 ticks
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const int64_t songFrames = e.ScanSongFrames(1 << 30);
    // The scan gives 63 ticks of 882 frames, 55566 in all. Playing afterwards must still start at
    // the beginning and stop at that same frame, which leaves 4434 frames of silence in the one
    // buffer.
    EXPECT_EQ(songFrames, 63 * 882);
    e.Play();
    const auto frames = RenderFrames(e, 60000);
    EXPECT_EQ(e.Status(), Ready);
    EXPECT_NE(frames[songFrames - 1], std::make_pair(0, 0));
    for (size_t i = static_cast<size_t>(songFrames); i < frames.size(); ++i) {
        ASSERT_EQ(frames[i], std::make_pair(0, 0)) << i;
    }
}

TEST(Render, CapturesEverySixOrSevenFrames) {
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, AllChannelsPlay(4, test::LoopedSample(ModuleBuilder::Sine(256, 64), 0, 256))));
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    std::vector<int> captureFrames;
    uint8_t frame[4];
    // Buffers of a single frame show in which frame a capture was taken, since the count can be
    // read between any two frames. Nothing empties the scope here, so the loop stops once it is
    // full; 2000 is only a bound in case captures never come.
    for (int i = 0; i < 2000 && e.Scope(5).count.load() < kScopeValues; ++i) {
        const int32_t before = e.Scope(5).count.load();
        w.BeginBuffer(frame, frame + 4);
        e.Render(w);
        if (e.Scope(5).count.load() != before) captureFrames.push_back(i);
    }
    ASSERT_EQ(captureFrames.size(), 64u) << "a channel beyond the module's four is captured too";
    for (size_t k = 1; k < captureFrames.size(); ++k) {
        const int gap = captureFrames[k] - captureFrames[k - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << gap;
    }
}

TEST(Render, CaptureWaitsForARisingZeroCrossing) {
    // Low, then zero, then high: a capture armed by the note starts where the wave rises to
    // zero; one released by the display starts at once, still low.
    std::vector<int8_t> wave(1024, 50);
    std::fill(wave.begin(), wave.begin() + 64, -50);
    std::fill(wave.begin() + 64, wave.begin() + 128, 0);
    for (int released = 0; released < 2; ++released) {
        ModuleBuilder b;
        b.Sample(1, test::LoopedSample(wave, 0, 1024)).Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        // Three frames are enough to run the first tick, which starts the note and arms the
        // trigger, while the position is still inside the first of the 64 low bytes.
        RenderFrames(e, 3);
        EXPECT_EQ(e.Scope(0).waitForTrigger.load(), 1) << "a new sample on a silent channel arms the trigger";
        if (released) e.Scope(0).waitForTrigger.store(0);
        RenderFrames(e, 6000);
        ASSERT_EQ(e.Scope(0).count.load(), kScopeValues);
        // A released capture begins in the low part, at -50 * 64 = -3200. An armed one waits until
        // byte 64, about 338 frames later, where the wave reaches zero, and so its first value is
        // 0.
        EXPECT_EQ(e.Scope(0).values[0], released ? -3200 : 0) << released;
    }
}

// A constant 4096 on A alone, echo volume 24 (setting 50), delay 110 entries (setting 1).
TEST(Render, EchoOfAConstant) {
    ModuleBuilder b;
    b.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 64), 0, 512)).Cell(0, 0, 0, 1, 428);
    Engine e;
    test::OpenAt(e);
    e.SetEchoVolume(50);
    e.SetEchoDelay(1);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    const auto frames = RenderFrames(e, 300);
    // With the echo on, the direct sound drops from 4096 to 4096 * 40 / 64 = 2560. After 110
    // frames its echo, 2560 * 24 / 64 = 960, arrives on both sides.
    EXPECT_EQ(frames[0], std::make_pair(2560, 0));
    EXPECT_EQ(frames[109], std::make_pair(2560, 0));
    EXPECT_EQ(frames[110], std::make_pair(2560 + 960, 960));
    // The ring is fed with the sum of both output sides, echo included. Frame 110 put in 3520 +
    // 960 = 4480, which returns as 4480 * 24 / 64 = 1680, so this frame is (4240, 1680).
    EXPECT_EQ(frames[220], std::make_pair(2560 + (2560 + 960 + 960) * 24 / 64, (2560 + 960 + 960) * 24 / 64));
    EXPECT_EQ(e.GetEchoVolume(), 50);
    EXPECT_EQ(e.GetEchoDelay(), 1);
}

// At 22050 frames/s two ring entries are written per mixed frame and a setting gives half as
// many entries: setting 4 is 220 entries, so the echo arrives 110 frames later.
TEST(Render, EchoAtHalfTheRate) {
    ModuleBuilder b;
    b.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 64), 0, 512)).Cell(0, 0, 0, 1, 428);
    Engine e;
    test::OpenAt(e, 22050);
    e.SetEchoVolume(50);
    e.SetEchoDelay(4);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    const auto frames = RenderFrames(e, 300);
    EXPECT_EQ(frames[0], std::make_pair(2560, 0));
    EXPECT_EQ(frames[109], std::make_pair(2560, 0));
    EXPECT_EQ(frames[110], std::make_pair(2560 + 960, 960));
}

TEST(Render, EchoSettings) {
    struct Case {
        int volume, delay;
        int rate;
        bool audible;
    };
    for (const Case c :
         {Case{50, 0, 44100, false}, Case{0, 50, 44100, false}, Case{1, 1, 44100, false}, Case{3, 1, 44100, true}}) {
        ModuleBuilder b;
        b.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 64), 0, 512)).Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e, c.rate);
        e.SetEchoVolume(c.volume);
        e.SetEchoDelay(c.delay);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        const auto frames = RenderFrames(e, 300);
        // Frame 0 comes before any echo can return, so what is tested is the direct sound, which
        // is lowered only while the echo is on. Volume 0, delay 0 and the very small volume 1
        // leave it at 4096; volume 3 is enough to change it.
        EXPECT_EQ(frames[0].first != 4096, c.audible) << c.volume << "/" << c.delay;
    }
}

TEST(Render, EchoRingSoundsIntoTheNextSong) {
    ModuleBuilder loud;
    loud.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 64), 0, 512)).Cell(0, 0, 0, 1, 428);
    ModuleBuilder quiet;
    quiet.Sample(1, test::ConstantSample(100, 0));
    Engine e;
    test::OpenAt(e);
    e.SetEchoVolume(40);
    e.SetEchoDelay(20);
    ASSERT_TRUE(test::LoadBuilt(e, loud));
    e.Play();
    // Delay setting 20 is about 2200 entries at this rate, so 5000 frames fill the echo's whole
    // delay. The next song has no notes, and anything heard in it must come out of the ring, which
    // a load therefore may not clear.
    RenderFrames(e, 5000);
    ASSERT_TRUE(test::LoadBuilt(e, quiet));
    e.Play();
    const auto frames = RenderFrames(e, 100);
    EXPECT_NE(frames[10].first, 0);
    EXPECT_EQ(frames[10].first, frames[10].second) << "the echo is mono";
}

TEST(Render, LongestEchoAtTheHighestRateAndFullFeedbackStayBounded) {
    for (int rate : {96000, 44100, 8000}) {
        Engine e;
        test::OpenAt(e, rate);
        e.SetEchoVolume(100);
        e.SetEchoDelay(100);
        e.SetNonlinear(true);
        e.SetPhasedAudio(1, true);
        ASSERT_TRUE(
            test::LoadBuilt(e, AllChannelsPlay(8, test::LoopedSample(ModuleBuilder::Constant(512, 127), 0, 512))));
        e.Play();
        const auto frames = RenderFrames(e, rate * 3);
        // Only the magnitude is compared, so the limit may be reached on either the positive or
        // the negative side. Three seconds at each rate give the feedback time to grow to it.
        EXPECT_EQ(std::abs(frames.back().first), 32767) << "the growing echo ends in full-scale limiting";
    }
}

// Speakers at 44100: 64 frames of delay; a constant 4096 on A alone.
TEST(Render, PhasedAudio) {
    struct Case {
        int mode;
        int delay;
    };
    for (const Case c : {Case{1, 64}, Case{0, 8}}) {
        ModuleBuilder b;
        b.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 64), 0, 512)).Cell(0, 0, 0, 1, 428);
        Engine e;
        test::OpenAt(e);
        e.SetPhasedAudio(c.mode, true);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        const auto frames = RenderFrames(e, 200);
        // 4096 / 64 is 64, so the near side starts at 45 * 64 = 2880 with the far side silent.
        // Once the delay has passed, the near side falls to 30 * 64 = 1920 and the far side gets
        // 43 * 64 = 2752. The frame just before the delay ends is checked as well, which fixes the
        // delay to the exact frame.
        EXPECT_EQ(frames[0], std::make_pair(45 * 4096 / 64, 0)) << c.mode;
        EXPECT_EQ(frames[c.delay - 1], std::make_pair(45 * 4096 / 64, 0)) << c.mode;
        EXPECT_EQ(frames[c.delay], std::make_pair((45 - 15) * 4096 / 64, 43 * 4096 / 64)) << c.mode;
    }
}

TEST(Render, NonlinearTables) {
    Engine e;
    struct Case {
        int index;
        int32_t expander;
        int32_t compressor;
    };
    // In this table -1 stands for a value that isn't checked, not for an expected result.
    for (const Case c : {Case{1, 4, 69}, Case{0, 0, 0}, Case{8192, 45338, -1}, Case{24576, 269333, -1},
                         Case{32767, -1, 545983}, Case{-32768, -524288, -545990}}) {
        if (c.expander != -1) {
            EXPECT_EQ(e.Expander(c.index), c.expander) << c.index;
        }
        if (c.compressor != -1) {
            EXPECT_EQ(e.Compressor(c.index), c.compressor) << c.index;
        }
        // The index -32768 has no positive partner in a table that ends at 32767, so its mirror
        // can't be read.
        if (c.index != -32768) {
            EXPECT_EQ(e.Expander(-c.index), -e.Expander(c.index)) << "odd symmetry at " << c.index;
        }
    }
}

TEST(Render, NonlinearChannelInput) {
    ModuleBuilder b;
    // Sample value 1 at volume 1 is the smallest sound there is. The channel input is value times
    // volume times 3, so it reads expander[3]. What a division by 16 leaves over has to be kept
    // for the next frame, or a sound this quiet would never be heard.
    b.Sample(1, test::LoopedSample(ModuleBuilder::Constant(512, 1), 0, 512, 1)).Cell(0, 0, 0, 1, 428);
    Engine e;
    test::OpenAt(e);
    e.SetNonlinear(true);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    const auto frames = RenderFrames(e, 2);
    // expander[3] = 12 on A; 12 / 16 leaves 0 and a carry of 12; compressor[0] = 0.
    EXPECT_EQ(e.Expander(3), 12);
    EXPECT_EQ(frames[0], std::make_pair(0, 0));
    // Frame 2: 12 + 12 = 24 -> t = 1, carry 8; compressor[1] = 69 -> u = 4.
    EXPECT_EQ(frames[1], std::make_pair(4, 0));
}

// Four channels on Left at full level: the sum passes the 16-bit range after the first
// division, is limited, and half the excess comes out in the next frame, which is silent.
TEST(Render, NonlinearLimitCarriesHalfTheExcess) {
    ModuleBuilder b;
    test::SampleDef click = test::ConstantSample(64, 0);
    // Only the first byte sounds. At one byte per frame it fills frame 0 alone, and whatever comes
    // out later can only be the carries.
    click.data[0] = 127;
    b.Sample(1, click);
    for (int c = 0; c < 4; ++c) b.Cell(0, 0, c, 1, 428);
    Engine e;
    test::OpenAt(e, 8354);  // period 428 then steps exactly one byte per frame
    e.SetNonlinear(true);
    for (int c = 0; c < 4; ++c) e.SetChannelPan(c, PanLeft);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    e.Play();
    const auto frames = RenderFrames(e, 4);
    // The index is 3 * 127 * 64 = 24384, and even the lowest sample value gives only 3 * -128 * 64
    // = -24576, so the tripled input stays inside the table.
    ASSERT_EQ(4 * e.Expander(3 * 8128), 1059772);
    // 1059772 / 16 = 66235 -> 32767, carry 12 + 16734; compressor[32767] = 545983 -> 34123 ->
    // 32767, carry 15 + 678. Next frame: 16746 / 16 = 1046; (compressor[1046] + 693) / 16.
    EXPECT_EQ(frames[0], std::make_pair(32767, 0));
    EXPECT_EQ(frames[1], std::make_pair(3985, 0));
    // The carries left after frame 1 are both below 16, the first being 16746 - 1046 * 16 = 10.
    // They divide to 0, so the tail ends here.
    EXPECT_EQ(frames[2], std::make_pair(0, 0));
}

TEST(Render, SilenceWithoutAModuleStillFeedsTheAnalyserAndCapture) {
    Engine e;
    test::OpenAt(e);
    OutputWriter w;
    w.SelectFormat(8, 1);
    w.SetSampleRate(44100);
    const test::Rendered r = test::RenderBuffers(e, w, 2, 1376, false);
    // 8-bit mono takes one byte per frame, so two buffers of 1376 bytes are 2752 frames with one
    // analyser value each. Silence in this format is stored as 0x7F.
    EXPECT_EQ(r.analyser.size(), 2u * 1376u);
    for (uint8_t v : r.bytes) ASSERT_EQ(v, 0x7F);
    EXPECT_GT(e.Scope(0).count.load(), 0);
}

}  // namespace
}  // namespace rdl
