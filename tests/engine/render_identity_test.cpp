// The span-wise Render must give exactly the bytes, analyser values and scope captures of the
// per-frame definition, for every fixture, setting and output format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/output_rules.h"
#include "engine/render_kernels.h"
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
