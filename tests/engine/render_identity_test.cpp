// The span-wise Render must give exactly the bytes, analyser values and scope captures of the
// per-frame definition, for every fixture, setting and output format.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/output_rules.h"
#include "engine/render_kernels.h"
#include "engine/writers.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

struct Settings {
    std::string name;
    int quality = 100;  // MixRate percent of the device rate
    int speed = 100;    // ReferenceRate percent of MixRate
    int tempo = 100;
    int echoVolume = 0, echoDelay = 0;
    int phase = -1;  // -1 off, 0 headphones, 1 speakers
    bool nonlinear = false, swap = false, ntsc = false;
    std::vector<int> pans;  // empty = the defaults
    int mutedSample = 0;
};

struct Format {
    int bits, channels;
    int32_t rate;
};

void Apply(Engine& e, const Settings& s, int32_t rate) {
    test::OpenAt(e, rate);
    const int32_t mix = MixRateForQuality(s.quality, rate);
    e.SetMixRate(mix);
    e.SetReferenceRate(ReferenceRateForSpeed(s.speed, mix));
    e.SetTempoPercent(s.tempo);
    e.SetEchoVolume(s.echoVolume);
    e.SetEchoDelay(s.echoDelay);
    for (size_t c = 0; c < s.pans.size(); ++c) e.SetChannelPan(static_cast<int>(c), s.pans[c]);
    e.SetSwapChannels(s.swap);
    e.SetNonlinear(s.nonlinear);
    e.SetNtsc(s.ntsc);
    if (s.phase >= 0) e.SetPhasedAudio(s.phase, true);
}

struct RunResult {
    test::Rendered out;
    std::vector<int32_t> scope;  // every full capture taken between buffers
};

// Renders the song to its end (or `buffers` buffers), taking full scope captures between buffers
// as the wave display does.
RunResult RenderAll(const test::ModuleBuilder& module, const Settings& s, const Format& f, bool reference, int buffers,
                    int bufferBytes) {
    Engine e;
    Apply(e, s, f.rate);
    EXPECT_TRUE(test::LoadBuilt(e, module));
    if (s.mutedSample) e.ToggleSampleMute(s.mutedSample);
    e.Play();
    OutputWriter w;
    w.SelectFormat(f.bits, f.channels);
    w.SetSampleRate(f.rate);
    RunResult run;
    run.out.bytes.assign(static_cast<size_t>(buffers) * static_cast<size_t>(bufferBytes), 0);
    e.SetAnalyserTap(&test::CollectAnalyser, &run.out.analyser);
    for (int i = 0; i < buffers; ++i) {
        uint8_t* begin = run.out.bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(bufferBytes);
        EXPECT_TRUE(e.FillBuffer(w, begin, begin + bufferBytes, reference ? RenderPath::Reference : RenderPath::Fast));
        for (int c = 0; c < kMaxChannels; ++c) {
            ChannelScope& scope = e.Scope(c);
            if (scope.count.load() == kScopeValues) {
                run.scope.insert(run.scope.end(), scope.values, scope.values + kScopeValues);
                scope.count.store(0);
            }
            if (i % 7 == 3) scope.waitForTrigger.store(0);  // as the display's menu commands do
        }
        if (e.Status() != Playing && i > 2) {
            run.out.bytes.resize(static_cast<size_t>(i + 1) * static_cast<size_t>(bufferBytes));
            break;
        }
    }
    return run;
}

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i]) return i;
    }
    return std::min(a.size(), b.size());
}

void ExpectIdentical(const test::ModuleBuilder& module, const Settings& s, const Format& f, int buffers) {
    const int bufferBytes = OutputWriter::BufferSizeFor(f.rate, f.bits, f.channels, 32);
    const RunResult fast = RenderAll(module, s, f, false, buffers, bufferBytes);
    const RunResult slow = RenderAll(module, s, f, true, buffers, bufferBytes);
    const std::string what =
        s.name + " " + std::to_string(f.bits) + "-bit x" + std::to_string(f.channels) + " @" + std::to_string(f.rate);
    ASSERT_EQ(fast.out.bytes.size(), slow.out.bytes.size()) << what;
    const size_t at = FirstDifference(fast.out.bytes, slow.out.bytes);
    EXPECT_EQ(at, fast.out.bytes.size()) << what << ": first differing byte " << at << " (frame "
                                         << at / static_cast<size_t>(f.bits / 8 * f.channels) << ")";
    EXPECT_EQ(fast.out.analyser, slow.out.analyser) << what;
    EXPECT_EQ(fast.scope, slow.scope) << what;
    EXPECT_FALSE(fast.scope.empty()) << what;
}

std::vector<Settings> AllSettings() {
    std::vector<Settings> all;
    all.push_back({"plain"});
    Settings pans{"every pan"};
    pans.pans = {0, 1, 2, 3, 4, 2, 4, 0};
    all.push_back(pans);
    Settings echo{"echo"};
    echo.echoVolume = 50;
    echo.echoDelay = 20;
    all.push_back(echo);
    Settings loud{"growing echo"};
    loud.echoVolume = 100;
    loud.echoDelay = 5;
    all.push_back(loud);
    Settings headphones{"headphones"};
    headphones.phase = 0;
    all.push_back(headphones);
    Settings speakers{"speakers, swap, ntsc"};
    speakers.phase = 1;
    speakers.swap = true;
    speakers.ntsc = true;
    all.push_back(speakers);
    Settings nonlinear{"nonlinear"};
    nonlinear.nonlinear = true;
    nonlinear.pans = {1, 2, 3, 4, 1, 2, 3, 4};
    all.push_back(nonlinear);
    Settings everything{"everything"};
    everything.nonlinear = true;
    everything.echoVolume = 80;
    everything.echoDelay = 40;
    everything.phase = 1;
    everything.swap = true;
    everything.mutedSample = 2;
    all.push_back(everything);
    Settings quality{"quality 33, speed 150, tempo 80"};
    quality.quality = 33;
    quality.speed = 150;
    quality.tempo = 80;
    all.push_back(quality);
    Settings low{"quality 5, speed 50"};
    low.quality = 5;
    low.speed = 50;
    all.push_back(low);
    return all;
}

class RenderIdentity : public ::testing::TestWithParam<int> {};

TEST_P(RenderIdentity, FastPathMatchesTheFrameByFrameDefinition) {
    const int channels = GetParam();
    const test::ModuleBuilder module = test::FixtureModule(channels == 15 ? 4 : channels, channels == 15);
    for (const Settings& s : AllSettings()) {
        ExpectIdentical(module, s, Format{16, 2, 44100}, 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RenderIdentity, ::testing::Values(4, 6, 8, 15));

// The same with the processor-specific loops turned off: the plain loops must match as well.
TEST(RenderIdentity, PlainLoopsMatchTheFrameByFrameDefinition) {
    SetWideKernelsEnabled(false);
    for (int channels : {4, 8}) {
        const test::ModuleBuilder module = test::FixtureModule(channels);
        for (const Settings& s : AllSettings()) {
            ExpectIdentical(module, s, Format{16, 2, 44100}, 200);
        }
    }
    ExpectIdentical(test::FixtureModule(4), Settings{"plain"}, Format{8, 1, 22050}, 100);
    // Each mixed frame stored twice straight into the buffer.
    ExpectIdentical(test::FixtureModule(6), Settings{"quality 50", 50}, Format{16, 2, 44100}, 100);
    SetWideKernelsEnabled(true);
}

TEST(RenderIdentity, EveryFormatAndRate) {
    const test::ModuleBuilder module = test::FixtureModule(4);
    const std::vector<Format> formats = {{16, 2, 44100}, {8, 2, 22050},  {16, 1, 11025},
                                         {8, 1, 33075},  {16, 2, 96000}, {8, 1, 8000}};
    Settings s{"formats"};
    s.echoVolume = 60;
    s.echoDelay = 100;  // the longest delay: at 96000 it is held inside the ring
    for (const Format& f : formats) {
        for (int quality : {100, 50, 33}) {
            s.quality = quality;
            s.name = "quality " + std::to_string(quality);
            ExpectIdentical(module, s, f, 120);
        }
    }
}

// A mixing rate above the device rate: several mixed frames per stored frame.
TEST(RenderIdentity, MixRateAboveTheDeviceRate) {
    const test::ModuleBuilder module = test::FixtureModule(6);
    Settings s{"mix above device"};
    s.quality = 100;
    const Format f{16, 2, 22050};
    // Apply, then raise MixRate above the device rate by hand.
    const int bufferBytes = OutputWriter::BufferSizeFor(f.rate, f.bits, f.channels, 20);
    RunResult runs[2];
    for (int reference = 0; reference < 2; ++reference) {
        Engine e;
        Apply(e, s, f.rate);
        e.SetMixRate(30000);
        e.SetReferenceRate(30000);
        ASSERT_TRUE(test::LoadBuilt(e, module));
        e.Play();
        OutputWriter w;
        w.SelectFormat(f.bits, f.channels);
        w.SetSampleRate(f.rate);
        runs[reference].out = test::RenderBuffers(e, w, 60, bufferBytes, reference == 1);
    }
    EXPECT_EQ(runs[0].out.bytes, runs[1].out.bytes);
    EXPECT_EQ(runs[0].out.analyser, runs[1].out.analyser);
}

}  // namespace
}  // namespace rdl

namespace rdl {
namespace {

// The limit loop against its plain definition for every length of a span's end and every shape,
// and nothing written or needed past the frames it is given (guards around the outputs; the
// inputs end where the frames do).
TEST(RenderKernels, LimitIntoStereo16StoresExactlyItsFrames) {
    if (!WideKernelsAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
    constexpr int32_t kMost = 40;
    constexpr uint8_t kGuard = 0xA5;
    for (int32_t frames = 1; frames <= kMost; ++frames) {
        for (int shape = 0; shape < 8; ++shape) {
            const bool sidesOnly = (shape & 4) != 0;
            const bool swap = (shape & 2) != 0;
            const bool doubled = (shape & 1) != 0;
            SCOPED_TRACE(testing::Message() << frames << " frames, sides only " << sidesOnly << ", swap " << swap
                                            << ", doubled " << doubled);
            // Each input in a vector of exactly `frames` values (a read past it shows under ASan),
            // with sums beyond both limits.
            std::vector<int32_t> sides[4];
            for (int k = 0; k < 4; ++k) {
                for (int32_t i = 0; i < frames; ++i) sides[k].push_back((i * 7919 + k * 104729) % 90001 - 45000);
            }
            const int32_t copies = doubled ? 2 : 1;
            std::vector<uint8_t> out(static_cast<size_t>(4 * copies * frames + 64), kGuard);
            std::vector<int8_t> analyser(static_cast<size_t>(frames + 32), static_cast<int8_t>(kGuard));
            const int32_t done =
                LimitIntoStereo16Avx2(sides[0].data(), sides[1].data(), sides[2].data(), sides[3].data(), sidesOnly,
                                      swap, doubled, out.data() + 32, analyser.data() + 16, frames);
            EXPECT_EQ(done, frames);
            for (int32_t i = 0; i < frames; ++i) {
                const int32_t middle = sidesOnly ? 0 : sides[1][i];
                const int32_t wide = sidesOnly ? 0 : sides[3][i];
                const int32_t a = std::clamp(sides[0][i] + middle + wide, -32768, 32767);
                const int32_t b = std::clamp(sides[2][i] + middle - wide, -32768, 32767);
                const uint32_t word = swap ? OutputWriter::PackStereo16(b, a) : OutputWriter::PackStereo16(a, b);
                for (int32_t c = 0; c < copies; ++c) {
                    const uint8_t* at = out.data() + 32 + 4 * (copies * i + c);
                    EXPECT_EQ(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24), word)
                        << "frame " << i;
                }
                EXPECT_EQ(analyser[static_cast<size_t>(16 + i)], static_cast<int8_t>((a + b) >> 9)) << "frame " << i;
            }
            for (size_t i = 0; i < 32; ++i) EXPECT_EQ(out[i], kGuard) << "before, byte " << i;
            for (size_t i = 32 + static_cast<size_t>(4 * copies * frames); i < out.size(); ++i)
                EXPECT_EQ(out[i], kGuard) << "after, byte " << i;
            for (size_t i = 0; i < 16; ++i) EXPECT_EQ(analyser[i], static_cast<int8_t>(kGuard)) << "before " << i;
            for (size_t i = 16 + static_cast<size_t>(frames); i < analyser.size(); ++i)
                EXPECT_EQ(analyser[i], static_cast<int8_t>(kGuard)) << "after " << i;
        }
    }
}

// The mixing loops against their plain definition for every run length up to a few groups,
// storing and adding, at steps below one byte, of one to two bytes and beyond (the gather); the
// accumulator's frames past the run stay as they were, and the run ends at the next frame's place.
TEST(RenderKernels, StepLoopsTouchExactlyTheirFrames) {
    if (!WideKernelsAvailable()) GTEST_SKIP() << "no AVX2 on this processor";
    struct Step {
        uint32_t step, stepFraction, reference, fraction;
    };
    const Step steps[] = {{0, 8363, 44100, 0},      {0, 30000, 44100, 43000}, {0, 1, 3, 2},
                          {1, 12345, 22050, 22049}, {1, 0, 1000, 0},          {3, 17, 32000, 31990}};
    std::vector<int8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int8_t>((i * 37 + i / 7) % 256 - 128);
    constexpr int32_t kGuard = 0x5A5A5A5A;
    constexpr int32_t kVolume = 51;
    for (const Step& st : steps) {
        for (int32_t frames = 1; frames <= 40; ++frames) {
            const uint64_t lastTotal = st.fraction + static_cast<uint64_t>(frames - 1) * st.stepFraction;
            const size_t lastByte = (frames - 1) * st.step + lastTotal / st.reference;
            // Far from the end of the bytes, and with the last frame's byte the last one there (the
            // loops then read nothing past it).
            for (const bool atEnd : {false, true}) {
                const int8_t* source = atEnd ? bytes.data() + bytes.size() - lastByte - 1 : bytes.data();
                for (const bool store : {true, false}) {
                    SCOPED_TRACE(testing::Message()
                                 << "step " << st.step << "+" << st.stepFraction << "/" << st.reference << ", "
                                 << frames << " frames, at the end " << atEnd << ", store " << store);
                    std::vector<int32_t> acc(static_cast<size_t>(frames + 24), kGuard);
                    std::vector<int32_t> expected = acc;
                    for (int32_t i = 0; i < frames; ++i) {
                        const uint64_t total = st.fraction + static_cast<uint64_t>(i) * st.stepFraction;
                        const int32_t value = source[i * st.step + total / st.reference] * kVolume;
                        expected[static_cast<size_t>(8 + i)] = store ? value : kGuard + value;
                    }
                    RunEnd end;
                    const int8_t* limit = bytes.data() + bytes.size();
                    if (st.step == 0) {
                        AddSlowStepRunAvx2(source, limit, st.fraction, st.stepFraction, st.reference, kVolume, frames,
                                           acc.data() + 8, store, &end);
                    } else {
                        AddFastStepRunAvx2(source, limit, st.step, st.fraction, st.stepFraction, st.reference, kVolume,
                                           frames, acc.data() + 8, store, &end);
                    }
                    EXPECT_EQ(acc, expected);
                    // Where the run leaves the channel: the frame after its last.
                    const uint64_t next = st.fraction + static_cast<uint64_t>(frames) * st.stepFraction;
                    EXPECT_EQ(end.byte, frames * st.step + next / st.reference);
                    EXPECT_EQ(end.part, next % st.reference);
                }
            }
        }
    }
}

}  // namespace
}  // namespace rdl
