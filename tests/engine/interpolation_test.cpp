// Reading samples between their bytes and the stereo separation: the quality each mode reaches
// on a pure tone, silence-clean loop and sample ends, every span-wise path equal to the per-frame
// definition of its mode, and the separation's mix of the sides.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/interpolation.h"
#include "engine/output_rules.h"
#include "engine/render_kernels.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

// Every rendering in these tests runs at this output rate, so frame counts follow from it: kRate /
// 4 is 11025 frames, a quarter of a second. Prepare() derives the mix rate from it and may pick a
// lower one.
constexpr int32_t kRate = 44100;
// InterpNone is left out because it jumps from byte to byte. The click test renders it separately,
// as the case that has to exceed the step limit.
constexpr int kModes[] = {InterpLinear, InterpCubic, InterpSinc};

// The defaults describe a rendering with the nearest byte, full separation, no echo and quality
// and speed at 100, so a test sets just the fields it varies. An empty pans list leaves the
// channel pans as the engine has them.
struct MixSetup {
    int32_t interpolation = InterpNone;
    int32_t separation = 100;
    int quality = 100;
    int speed = 100;
    bool nonlinear = false;
    int echoVolume = 0;
    std::vector<int> pans;
    bool accurate = false;
};

void Prepare(Engine& e, const MixSetup& s, int32_t rate = kRate) {
    test::OpenAt(e, rate);
    // The mix rate comes first because the reference rate is derived from it, not from the output
    // rate. Passing rate to ReferenceRateForSpeed() would apply the speed to the wrong base as
    // soon as quality lowers the mix rate.
    const int32_t mix = MixRateForQuality(s.quality, rate);
    e.SetMixRate(mix);
    e.SetReferenceRate(ReferenceRateForSpeed(s.speed, mix));
    e.SetInterpolation(s.interpolation);
    e.SetSeparation(s.separation);
    e.SetNonlinear(s.nonlinear);
    e.SetEchoVolume(s.echoVolume);
    e.SetEchoDelay(30);
    e.SetAccurate(s.accurate);
    for (size_t c = 0; c < s.pans.size(); ++c) e.SetChannelPan(static_cast<int>(c), s.pans[c]);
}

// Renders `seconds` of 16-bit stereo through the fast or the per-frame path.
test::Rendered Render(const test::ModuleBuilder& module, const MixSetup& s, double seconds, bool reference,
                      std::vector<int32_t>* scope = nullptr) {
    // A new engine for each rendering keeps positions, echo and settings of one run out of the
    // next, which the byte-for-byte comparisons depend on.
    Engine e;
    Prepare(e, s);
    EXPECT_TRUE(test::LoadBuilt(e, module));
    e.Play();
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(kRate);
    const int bufferBytes = OutputWriter::BufferSizeFor(kRate, 16, 2, 32);
    // A frame is 4 bytes (two 16-bit sides). The division is cut down to whole buffers and one
    // more is added, so the rendering covers at least the requested time: 4.3 s needs 758520
    // bytes, and the result is never shorter than that.
    const int buffers = static_cast<int>(seconds * kRate * 4 / bufferBytes) + 1;
    test::Rendered out;
    e.SetAnalyserTap(&test::CollectAnalyser, &out.analyser);
    // The full size is allocated once, as each pass of the loop writes its buffer at its own
    // offset. Bytes that a call left untouched would read as silence.
    out.bytes.assign(static_cast<size_t>(buffers) * static_cast<size_t>(bufferBytes), 0);
    for (int i = 0; i < buffers; ++i) {
        uint8_t* begin = out.bytes.data() + static_cast<size_t>(i) * static_cast<size_t>(bufferBytes);
        EXPECT_TRUE(e.FillBuffer(w, begin, begin + bufferBytes, reference ? RenderPath::Reference : RenderPath::Fast));
        if (scope == nullptr) continue;
        for (int c = 0; c < kMaxChannels; ++c) {
            ChannelScope& sc = e.Scope(c);
            // Only a full block is copied, and zeroing the count keeps the next pass from
            // collecting the same values twice. Blocks still partly filled when the rendering ends
            // are dropped, on both render paths alike.
            if (sc.count.load() == kScopeValues) {
                scope->insert(scope->end(), sc.values, sc.values + kScopeValues);
                sc.count.store(0);
            }
        }
    }
    // The tap points into the local result, which is destroyed or moved from before the engine
    // goes away, so it is detached first.
    e.SetAnalyserTap(nullptr, nullptr);
    return out;
}

// One note of sample 1 on channel 0 (panned left), held for the whole pattern.
test::ModuleBuilder OneNote(const test::SampleDef& sample, int period, const test::SampleDef* after = nullptr) {
    // The optional second sample is never played. It exists for its bytes, which the file stores
    // directly behind those of sample 1, where a read past the end would land.
    test::ModuleBuilder b;
    b.Channels(4);
    b.Sample(1, sample);
    if (after != nullptr) b.Sample(2, *after);
    b.Order({0});
    b.Cell(0, 0, 0, 1, period);
    return b;
}

std::vector<double> LeftChannel(const test::Rendered& r, size_t from, size_t count) {
    const auto frames = test::Frames16(r.bytes);
    std::vector<double> left;
    // The second bound shortens the result when the rendering ends before from + count, so callers
    // must render long enough for the span they want to analyse.
    for (size_t i = from; i < from + count && i < frames.size(); ++i) left.push_back(frames[i].first);
    return left;
}

// The rate of a tone from its rising zero crossings.
double ToneHz(const std::vector<double>& x) {
    // A rise is a negative value followed by one that is zero or more. N rises enclose N - 1
    // cycles: rises at frames 100, 200 and 300 give 2 * 44100 / 200 = 441 Hz. With fewer than two
    // rises there is no cycle to measure and the result is 0.
    const size_t n = x.size();
    size_t firstRise = 0;
    size_t lastRise = 0;
    int rises = 0;
    for (size_t i = 1; i < n; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            firstRise = rises == 0 ? i : firstRise;
            lastRise = i;
            ++rises;
        }
    }
    return rises > 1 ? (rises - 1) * static_cast<double>(kRate) / static_cast<double>(lastRise - firstRise) : 0.0;
}

// Signal to noise and distortion in dB: the power in the bins around the strongest tone against
// the rest of the spectrum, both over a Blackman window. The rest comes from Parseval's
// relation (the windowed signal's whole energy), so only the bins near the tone are summed.
double SignalToNoiseAndDistortion(const std::vector<double>& x) {
    constexpr double kPi = 3.14159265358979323846;
    // At least two values are needed, since the window divides by n - 1.
    const size_t n = x.size();
    const double expectedHz = ToneHz(x);
    std::vector<double> windowed(n);
    double total = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
        windowed[i] = x[i] * (0.42 - 0.5 * std::cos(a) + 0.08 * std::cos(2 * a));
        total += windowed[i] * windowed[i];
    }
    // Evaluates a single bin of the Fourier transform by direct summation, which costs one pass
    // over the signal. The search takes 25 bins and the tone 17, so a full transform is not
    // needed.
    const auto binPower = [&](int64_t k) {
        double re = 0;
        double im = 0;
        for (size_t i = 0; i < n; ++i) {
            const double a = 2 * kPi * static_cast<double>(k) * static_cast<double>(i) / static_cast<double>(n);
            re += windowed[i] * std::cos(a);
            im -= windowed[i] * std::sin(a);
        }
        // Dividing by n puts the bin on the same scale as total, the sum of squares in the time
        // domain, so the two can be subtracted below.
        return (re * re + im * im) * 2 / static_cast<double>(n);  // both signs of the frequency
    };
    // Four seconds are 176400 frames, which makes a bin 0.25 Hz wide, and the search below then
    // reaches 3 Hz to either side of the estimate.
    const double binHz = static_cast<double>(kRate) / static_cast<double>(n);
    const int64_t nominal = std::llround(expectedHz / binHz);
    int64_t peak = nominal;
    double best = 0;
    // The zero crossings are counted in whole frames, so the estimate is approximate and the
    // strongest bin near it is taken as the centre.
    for (int64_t k = nominal - 12; k <= nominal + 12; ++k) {
        const double p = binPower(k);
        if (p > best) {
            best = p;
            peak = k;
        }
    }
    // A Blackman window spreads a pure tone over about three bins on each side. Eight bins take in
    // that whole lobe, so the tone's own skirt is not counted as noise.
    double tone = 0;
    for (int64_t k = peak - 8; k <= peak + 8; ++k) tone += binPower(k);
    // Rounding can make the remainder zero or slightly negative for a very pure tone. The floor
    // keeps the division and the logarithm defined.
    return 10 * std::log10(tone / std::max(total - tone, 1e-30));
}

// A lower limit for one mode. It applies at both periods, so the harder of the two decides how
// high it can be set.
struct QualityCase {
    int32_t mode;
    double atLeast;  // dB
};

TEST(Interpolation, PureToneQualityOfEachMode) {
    // The loop holds 512 / 8 = 64 whole cycles, so its seam continues the sine and adds no
    // distortion of its own to the measurement.
    const test::SampleDef sine = test::LoopedSample(test::ModuleBuilder::Sine(512, 8, 100), 0, 512);
    const QualityCase cases[] = {{InterpNone, 10}, {InterpLinear, 30}, {InterpCubic, 41}, {InterpSinc, 50}};
    // Period 214 reads the sample twice as fast as 428 and so doubles the tone, leaving half as
    // many output frames for each cycle.
    for (int period : {428, 214}) {
        const test::ModuleBuilder module = OneNote(sine, period);
        for (const QualityCase& c : cases) {
            MixSetup s;
            s.interpolation = c.mode;
            const test::Rendered r = Render(module, s, 4.3, false);
            // The first quarter second is skipped to keep the start of the note out of the
            // spectrum. Together with the four seconds analysed this needs 4.25 s, just under the
            // 4.3 s rendered.
            const std::vector<double> left = LeftChannel(r, kRate / 4, 4 * kRate);
            const double snr = SignalToNoiseAndDistortion(left);
            std::printf("mode %s period %d: %.1f dB\n", InterpolationName(c.mode), period, snr);
            EXPECT_GE(snr, c.atLeast) << InterpolationName(c.mode) << " at period " << period;
            // The upper limit shows that the measurement can tell a rough rendering from a smooth
            // one; without it, a setting that had no effect might go unnoticed.
            if (c.mode == InterpNone) {
                EXPECT_LT(snr, 20);  // the nearest byte is audibly rough
            }
        }
    }
}

// The largest step from one frame to the next, over a whole rendering.
int LargestStep(const test::Rendered& r) {
    const auto frames = test::Frames16(r.bytes);
    int largest = 0;
    // Comparing the left side is enough, because OneNote() plays on channel 0, which is panned
    // left.
    for (size_t i = 1; i < frames.size(); ++i)
        largest = std::max(largest, std::abs(frames[i].first - frames[i - 1].first));
    return largest;
}

// A click is a step steeper than the sine itself can make. The limit is worked out from the
// measured tone, so the same check serves both periods and both samples.
TEST(Interpolation, LoopsAndSampleEndsWithoutClicks) {
    // Loud bytes right after the sounding ones: a tap that strays past a loop's or a sample's
    // end would pick them up.
    std::vector<int8_t> loud(64);
    // The bytes alternate between the two extremes, so that neighbouring strays differ by 255 and
    // show up as a large step.
    for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int8_t>(i % 2 ? 127 : -128);
    test::SampleDef junk;
    junk.name = "junk";
    junk.data = loud;
    // Three cycles, then a loop of thirteen, then bytes the loop cuts off.
    std::vector<int8_t> looped = test::ModuleBuilder::Sine(128, 8, 100);
    // The loop set below runs from byte 24 to 24 + 104 = 128, exactly where the sine ends and
    // these bytes begin.
    looped.insert(looped.end(), loud.begin(), loud.begin() + 32);
    const test::SampleDef loop = test::LoopedSample(looped, 24, 104);
    // Twenty whole cycles played once: the waveform would go on from its last byte to zero.
    test::SampleDef once;
    once.name = "once";
    once.data = test::ModuleBuilder::Sine(160, 8, 100);
    for (int period : {428, 214}) {
        for (const test::SampleDef* sample : {&loop, static_cast<const test::SampleDef*>(&once)}) {
            const test::ModuleBuilder module = OneNote(*sample, period, &junk);
            for (int mode : kModes) {
                MixSetup s;
                s.interpolation = mode;
                const test::Rendered r = Render(module, s, 0.5, false);
                // The steepest step of a sine of this tone and amplitude 100 at volume 64.
                const double own = 2 * 3.14159265358979323846 * 6400 * ToneHz(LeftChannel(r, 0, kRate / 4)) / kRate;
                // The steepest step of a sine is 2 * pi * amplitude * frequency / rate, about 912
                // for 1000 Hz at amplitude 6400. The fifth on top allows for rounding and the
                // shape of the interpolation, while a stray loud byte at full volume would reach
                // 127 * 64 = 8128.
                EXPECT_LE(LargestStep(r), own * 1.2)
                    << InterpolationName(mode) << " " << sample->name << " at period " << period;
            }
            // The counter-check: with eight bytes to a cycle, the nearest byte jumps by up to
            // about 71 * 64 = 4544, well over twice the sine's own step at either period. A limit
            // that let this through would prove nothing above.
            const test::Rendered plain = Render(module, MixSetup{}, 0.5, false);
            const double own = 2 * 3.14159265358979323846 * 6400 * ToneHz(LeftChannel(plain, 0, kRate / 4)) / kRate;
            EXPECT_GT(LargestStep(plain), own * 2) << "the nearest byte steps";
        }
    }
}

// Renders the module twice, span-wise and frame by frame, and requires identical output bytes,
// analyser data and scope blocks.
void ExpectSameAsReference(const test::ModuleBuilder& module, const MixSetup& s, const std::string& what) {
    std::vector<int32_t> fastScope;
    std::vector<int32_t> slowScope;
    const test::Rendered fast = Render(module, s, 2.0, false, &fastScope);
    const test::Rendered slow = Render(module, s, 2.0, true, &slowScope);
    // Has to be fatal, since the search below indexes both buffers by the size of the first.
    ASSERT_EQ(fast.bytes.size(), slow.bytes.size()) << what;
    // The search stops at the first differing byte, so a failure reports one frame instead of
    // dumping both buffers. At 4 bytes a frame, byte 4410 lies in frame 1102.
    size_t at = 0;
    while (at < fast.bytes.size() && fast.bytes[at] == slow.bytes[at]) ++at;
    EXPECT_EQ(at, fast.bytes.size()) << what << ": first difference at frame " << at / 4;
    EXPECT_EQ(fast.analyser, slow.analyser) << what;
    EXPECT_EQ(fastScope, slowScope) << what;
    // Two empty scopes would compare equal, so at least one full block must have been collected.
    EXPECT_FALSE(fastScope.empty()) << what;
}

// The interpolation mode stays at its default here; the caller overwrites it in a copy of each
// entry.
std::vector<std::pair<std::string, MixSetup>> Variants() {
    std::vector<std::pair<std::string, MixSetup>> all;
    all.push_back({"plain", MixSetup{}});
    MixSetup pans;
    // Uses all five pan values from 0 to 4, with one entry for each channel of the eight-channel
    // fixture. Its first four entries already differ for the four-channel one.
    pans.pans = {0, 1, 2, 3, 4, 2, 4, 0};
    all.push_back({"every pan", pans});
    MixSetup nonlinear;
    nonlinear.nonlinear = true;
    nonlinear.echoVolume = 60;
    all.push_back({"nonlinear, echo", nonlinear});
    MixSetup fast;
    fast.quality = 33;
    fast.speed = 150;
    all.push_back({"quality 33, speed 150", fast});
    MixSetup low;
    low.quality = 5;
    low.speed = 50;
    all.push_back({"quality 5, speed 50", low});
    MixSetup narrow;
    narrow.separation = 35;
    all.push_back({"separation 35", narrow});
    return all;
}

TEST(Interpolation, EveryModesFastPathMatchesItsFrameByFrameDefinition) {
    for (bool wide : {true, false}) {
        // The switch is global to the process, so it is turned back on after the loops; otherwise
        // later tests would run on the plain loops.
        SetWideKernelsEnabled(wide);
        for (int channels : {4, 8}) {
            const test::ModuleBuilder module = test::FixtureModule(channels);
            for (int mode : kModes) {
                // Six variants, three modes, two channel counts and both kernel settings make 72
                // comparisons, each of two renderings.
                for (const auto& [name, setup] : Variants()) {
                    MixSetup s = setup;
                    s.interpolation = mode;
                    ExpectSameAsReference(module, s,
                                          std::string(InterpolationName(mode)) + ", " + name + ", " +
                                              std::to_string(channels) + " channels" + (wide ? "" : ", plain loops"));
                }
            }
        }
    }
    SetWideKernelsEnabled(true);
}

TEST(Interpolation, ANoteFromASampleOffsetReadsNothingBeforeIt) {
    // Loud bytes before the offset: a note started there with 9xx must sound exactly like the
    // bytes from the offset on played as a sample of their own from byte 0.
    const std::vector<int8_t> tone = test::ModuleBuilder::Sine(512, 8, 100);
    // The bytes are 127 with -128 at every third place, so a tap that reaches back before the
    // offset picks up a value far from the tone.
    std::vector<int8_t> behind(512, 127);
    for (size_t i = 0; i < behind.size(); i += 3) behind[i] = -128;
    std::vector<int8_t> offsetData = behind;
    // The tone now starts at byte 512, which effect 9 with parameter 2 addresses. In the looped
    // shape the loop starts there too, so later rounds play the same bytes as the sample standing
    // alone.
    offsetData.insert(offsetData.end(), tone.begin(), tone.end());
    struct Shape {
        const char* name;
        test::SampleDef alone;
        test::SampleDef offset;
    };
    test::SampleDef once;
    once.data = tone;
    test::SampleDef onceOffset;
    onceOffset.data = offsetData;
    const Shape shapes[] = {
        {"looped", test::LoopedSample(tone, 0, 512), test::LoopedSample(offsetData, 512, 512)},
        {"once", once, onceOffset},
    };
    MixSetup low;
    low.quality = 5;  // several bytes per frame
    for (const Shape& shape : shapes) {
        // Period 113 steps through the sample about 3.8 times as fast as 428. With the low quality
        // on top, one frame spans many bytes and the taps reach further back.
        for (int period : {428, 113}) {
            test::ModuleBuilder alone = OneNote(shape.alone, period);
            test::ModuleBuilder offset = OneNote(shape.offset, period);
            offset.Cell(0, 0, 0, 1, period, 0x9, 0x02);  // 2 * 256 bytes in
            for (bool accurate : {false, true}) {
                for (int mode : kModes) {
                    for (MixSetup s : {MixSetup{}, low}) {
                        s.interpolation = mode;
                        s.accurate = accurate;
                        const std::string what = std::string(InterpolationName(mode)) + ", " + shape.name +
                                                 ", period " + std::to_string(period) +
                                                 (accurate ? ", accurate" : ", classic") + ", quality " +
                                                 std::to_string(s.quality);
                        // One span-wise rendering of the tone alone serves as the expectation for
                        // both paths of the offset note.
                        const test::Rendered expected = Render(alone, s, 0.3, false);
                        // Two silent renderings would match as well, so the expected one must
                        // contain a byte other than zero.
                        bool sounded = false;
                        for (uint8_t byte : expected.bytes) sounded = sounded || byte != 0;
                        EXPECT_TRUE(sounded) << what;
                        for (bool reference : {false, true}) {
                            const test::Rendered r = Render(offset, s, 0.3, reference);
                            ASSERT_EQ(r.bytes.size(), expected.bytes.size()) << what;
                            size_t at = 0;
                            while (at < r.bytes.size() && r.bytes[at] == expected.bytes[at]) ++at;
                            EXPECT_EQ(at, r.bytes.size()) << what << (reference ? ", per frame" : ", span-wise")
                                                          << ": first difference at frame " << at / 4;
                        }
                    }
                }
            }
        }
    }
}

TEST(Separation, FullSeparationChangesNothingAndTheRestMixesTheSides) {
    // A hard-left channel and a quieter hard-right one.
    test::ModuleBuilder module;
    module.Channels(4);
    module.Sample(1, test::LoopedSample(test::ModuleBuilder::Sine(512, 32, 120), 0, 512));
    // 512 is not a multiple of 20, so this loop has a jump at its seam. That does not matter here,
    // where renderings are compared with each other and not with an ideal sine.
    module.Sample(2, test::LoopedSample(test::ModuleBuilder::Sine(512, 20, 50), 0, 512));
    module.Order({0});
    module.Cell(0, 0, 0, 1, 428);
    module.Cell(0, 0, 1, 2, 320);
    MixSetup full;
    const auto plain = test::Frames16(Render(module, full, 0.5, false).bytes);
    full.separation = 100;
    // The per-frame path must agree with the span-wise rendering above at full separation.
    EXPECT_EQ(test::Frames16(Render(module, full, 0.5, true).bytes), plain);
    MixSetup mono;
    mono.separation = 0;
    const auto monoFrames = test::Frames16(Render(module, mono, 0.5, false).bytes);
    ASSERT_EQ(monoFrames.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(monoFrames[i].first, monoFrames[i].second) << "frame " << i;
        // Mono puts (left + right) / 2 on both sides. Doubling it avoids the half: for 101 and -50
        // the sum is 51, and 25 or 26 both pass with a difference of 1.
        ASSERT_LE(std::abs(2 * monoFrames[i].first - (plain[i].first + plain[i].second)), 1) << "frame " << i;
    }
    // Half separation of the left channel alone: right = left / 3.
    module.Cell(0, 0, 1, 0, 0);
    // At half separation a left value of 4000 has the middle 2000 and keeps half of its 2000
    // distance from it, giving 3000 on the left and 1000 on the right.
    MixSetup half;
    half.separation = 50;
    const auto leftOnly = test::Frames16(Render(module, MixSetup{}, 0.5, false).bytes);
    const auto halfFrames = test::Frames16(Render(module, half, 0.5, false).bytes);
    bool sounded = false;
    for (size_t i = 0; i < halfFrames.size(); ++i) {
        ASSERT_EQ(leftOnly[i].second, 0);
        ASSERT_LE(std::abs(3 * halfFrames[i].second - halfFrames[i].first), 3) << "frame " << i;
        // Rounding is multiplied along with the value: 4003 / 4 is 1000.75, and cut down to 1000
        // it misses by 3 when multiplied back.
        ASSERT_LE(std::abs(4 * halfFrames[i].second - leftOnly[i].first), 3) << "frame " << i;
        sounded = sounded || std::abs(halfFrames[i].first) > 1000;
    }
    // Silence would satisfy every ratio above. The left side should peak near 120 * 64 * 3 / 4 =
    // 5760, far over the 1000 asked for.
    EXPECT_TRUE(sounded);
}

TEST(Interpolation, NamesAndOutOfRangeSettings) {
    // Each mode's name must lead back to the same number, which also rules out two modes sharing a
    // name.
    for (int32_t mode = 0; mode < kInterpolationModes; ++mode) {
        EXPECT_EQ(InterpolationOfName(InterpolationName(mode)), mode);
    }
    EXPECT_EQ(InterpolationOfName("spline"), -1);
    Engine e;
    // The two settings treat bad values differently: an unknown mode falls back to InterpNone,
    // while a separation outside 0 to 100 is moved to the nearer end.
    e.SetInterpolation(7);
    EXPECT_EQ(e.Interpolation(), InterpNone);
    e.SetInterpolation(InterpSinc);
    EXPECT_EQ(e.Interpolation(), InterpSinc);
    e.SetSeparation(-5);
    EXPECT_EQ(e.Separation(), 0);
    e.SetSeparation(140);
    EXPECT_EQ(e.Separation(), 100);
}

}  // namespace
}  // namespace rdl

namespace rdl {
namespace {

// The mixing thread reads both settings while the main thread changes them (run under
// ThreadSanitizer).
TEST(Interpolation, SettingsChangeWhileTheMixingThreadRenders) {
    Engine e;
    test::OpenAt(e);
    const std::vector<uint8_t> module = test::FixtureModule(8).Build();
    // Loading and the first Play() are finished before the thread starts, so the threads meet only
    // over the settings, the repeated Play() calls and the two atomics.
    ASSERT_TRUE(e.LoadModuleFromMemory(module.data(), module.size()));
    e.Play();
    std::atomic<bool> running{true};
    std::atomic<int> buffers{0};
    std::thread mixer([&] {
        OutputWriter w;
        w.SelectFormat(16, 2);
        w.SetSampleRate(44100);
        std::vector<uint8_t> buffer(static_cast<size_t>(OutputWriter::BufferSizeFor(44100, 16, 2, 32)));
        while (running.load()) {
            EXPECT_TRUE(e.FillBuffer(w, buffer.data(), buffer.data() + buffer.size()));
            buffers.fetch_add(1);
        }
    });
    // Runs for at least 400 changes and then on until 40 buffers are mixed, so a slow start of the
    // thread cannot end the test before the two have overlapped.
    for (int i = 0; i < 400 || buffers.load() < 40; ++i) {
        e.SetInterpolation(i % kInterpolationModes);
        // 37 and 101 have no common factor, so any 101 passes in a row visit each separation from
        // 0 to 100 once, in large jumps: 0, 37, 74, 10.
        e.SetSeparation((i * 37) % 101);
        // Play() is called again now and then while the other thread is mixing, so starting
        // playback is exercised against it too.
        if (i % 50 == 0) e.Play();
        std::this_thread::yield();
    }
    // The flag must drop before the join, or the thread would keep mixing and the join would never
    // return.
    running.store(false);
    mixer.join();
    EXPECT_GE(buffers.load(), 40);
}

}  // namespace
}  // namespace rdl
