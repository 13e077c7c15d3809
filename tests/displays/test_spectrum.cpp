/*
 * Checks the path from mixed frames to the band display: CaptureSample thins the frames into a
 * 64-entry window, ComputeBandRaw turns a window into one raw strength per band, and UpdateBands
 * limits those to 0..32 and maintains levels, peaks and holds. The helpers build synthetic
 * windows, and FillWindow feeds them in at a rate where no frame is skipped. UpdateBands acts only
 * when the display window is open and the capture is full, so its tests call SetWindowOpen and
 * FillWindow before each update. The last test runs the capturing and reading sides on two
 * threads.
 */
#include "displays/spectrum.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace rdl {
namespace {

std::array<int32_t, kBandCount> BandRawOf(const std::array<int8_t, kCaptureLength>& s) {
    std::array<int32_t, kBandCount> raw{};
    ComputeBandRaw(s.data(), raw.data());
    return raw;
}

std::array<int8_t, kCaptureLength> Constant(int8_t v) {
    std::array<int8_t, kCaptureLength> s{};
    s.fill(v);
    return s;
}

// The phase is centred on 31.5, midway between samples 31 and 32, exactly as in DftTable. A cosine
// is therefore symmetric over the window and a sine antisymmetric, so each lines up with one half
// of a table row. The amplitude of 100 stays within int8_t.
std::array<int8_t, kCaptureLength> Wave(double cycles, bool useSine) {
    std::array<int8_t, kCaptureLength> s{};
    for (int k = 0; k < kCaptureLength; ++k) {
        const double phase = 2 * M_PI * cycles * (k - 31.5) / 64;
        s[size_t(k)] = int8_t(std::lround(100 * (useSine ? std::sin(phase) : std::cos(phase))));
    }
    return s;
}

// Feeds one full window through the sampler: 64 samples at a reference rate of 5000 take one
// frame each once the credit exceeds the rate.
void FillWindow(SpectrumAnalysis& a, const std::array<int8_t, kCaptureLength>& s) {
    // With a rate of 4999 every frame takes a sample.
    for (int k = 0; k < kCaptureLength; ++k) a.CaptureSample(s[size_t(k)], 4999);
}

// Band j stands for 2(j+1)/3 cycles per window, so band 5 is exactly 4 cycles. A row holds the 64
// cosine weights first and the 64 sine weights after them, which is why part selects an offset of
// kCaptureLength.
TEST(DftTable, EveryCoefficientFollowsTheFormula) {
    for (int j = 0; j < kBandCount; ++j) {
        const double f = 2.0 * (j + 1) / 3.0;
        for (int k = 0; k < kCaptureLength; ++k) {
            const double phase = 2 * M_PI * f * (k - 31.5) / 64;
            for (int part = 0; part < 2; ++part) {
                const double exact = 127 * (part == 0 ? std::cos(phase) : std::sin(phase));
                const int stored = DftTable[j][part * kCaptureLength + k];
                // Where the exact value is a half either neighbour may be stored.
                EXPECT_LE(std::fabs(stored - exact), 0.5 + 1e-9) << "band " << j << " k " << k << " part " << part;
            }
        }
    }
}

TEST(IntegerSqrt, IsTheFloorOfTheRoot) {
    const std::vector<uint32_t> cases = {0,  1,   2,     3,     4,        15,          16,          17,
                                         99, 100, 65535, 65536, 1u << 30, 2147483647u, 4294967295u, 4097u * 4097u * 2u};
    for (uint32_t v : cases) {
        // The root is widened to 64 bits because the upper check can pass 32 bits: for 4294967295
        // the root is 65535, and 65536 squared is 2^32. The last case, 2 * 4097 * 4097, is the
        // ceiling for A² + B² in the band sums.
        const uint64_t r = IntegerSqrt(v);
        EXPECT_LE(r * r, v) << v;
        EXPECT_GT((r + 1) * (r + 1), v) << v;
    }
}

TEST(BandRaw, ConstantInputs) {
    struct Case {
        int8_t value;
        std::array<int32_t, kBandCount> expected;
    };
    // The bands left out of a row are expected to be zero. For 100, every third band is zero
    // because bands 2, 5, 8 and so on cover a whole number of cycles, over which a constant
    // cancels out; the other bands are left with part of a cycle.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {3, 1}},
        {100, {328, 164, 0,  82, 66, 0,  47, 41, 0,  33, 30, 0,  26, 24, 0,  21,
               20,  0,   18, 18, 0,  16, 15, 0,  15, 14, 0,  13, 13, 0,  12, 12}},
    };
    for (const Case& c : cases) EXPECT_EQ(BandRawOf(Constant(c.value)), c.expected) << "value " << int(c.value);
}

TEST(BandRaw, FourCyclesPeakInBandFiveWhateverThePhase) {
    for (bool useSine : {false, true}) {
        const auto raw = BandRawOf(Wave(4, useSine));
        EXPECT_EQ(raw[5], 398) << (useSine ? "sin" : "cos");
        for (int j = 0; j < kBandCount; ++j) {
            if (j != 5) {
                EXPECT_LT(raw[size_t(j)], raw[5]) << "band " << j;
            }
        }
    }
}

TEST(BandRaw, FullScaleExtremesStayInRange) {
    // |A|, |B| must stay below 4097 so that A² + B² fits: the largest inputs must not overflow.
    for (int8_t v : {int8_t(-128), int8_t(127)}) {
        std::array<int8_t, kCaptureLength> s{};
        // The signs follow band 0's cosine weights so that no product cancels another: with 127,
        // positive weights get 127 and negative ones -128, making every product positive or zero.
        // With -128 the signs are all reversed, which tests the other end of the range.
        for (int k = 0; k < kCaptureLength; ++k) s[size_t(k)] = DftTable[0][k] >= 0 ? v : int8_t(-1 - v);
        const auto raw = BandRawOf(s);
        for (int32_t r : raw) {
            EXPECT_GE(r, 0);
            EXPECT_LT(r, 4097 * 2);
        }
    }
}

// Each frame adds 5000 to the credit and each sample taken removes the rate. The credit reaches
// 5000 and 10000 on frames 0 and 1, which is not yet above the rate, then 15000 on frame 2, so the
// first value stored is 2.
TEST(CaptureSample, TakesOneSamplePerReferenceRateOverFiveThousandFrames) {
    SpectrumAnalysis a;
    // Reference rate 10000: a sample every second frame (credit must exceed the rate).
    for (int i = 0; i < 10; ++i) a.CaptureSample(i, 10000);
    EXPECT_EQ(a.CaptureCount(), 4);  // frames 2, 4, 6 and 8: the credit must exceed the rate
    EXPECT_EQ(a.CaptureBuffer()[0], 2);
}

// Only the low eight bits survive: 0x17F becomes 0x7F, or 127, while 0x80 becomes -128 and 255
// becomes -1. Values are not clamped.
TEST(CaptureSample, KeepsTheLowByteAsASignedValue) {
    SpectrumAnalysis a;
    const int32_t values[] = {0x17F, -1, 0x80, 255};
    for (int32_t v : values) a.CaptureSample(v, 4999);
    ASSERT_EQ(a.CaptureCount(), 4);
    EXPECT_EQ(a.CaptureBuffer()[0], 127);
    EXPECT_EQ(a.CaptureBuffer()[1], -1);
    EXPECT_EQ(a.CaptureBuffer()[2], -128);
    EXPECT_EQ(a.CaptureBuffer()[3], -1);
}

TEST(CaptureSample, FullWindowFreezesEverythingIncludingTheCredit) {
    SpectrumAnalysis a;
    FillWindow(a, Constant(5));
    ASSERT_EQ(a.CaptureCount(), 64);
    // The credit must not grow while the window is full, or the spacing of the next window's
    // samples would depend on how long the update took to come.
    const int32_t credit = a.CaptureAccumulator();
    a.CaptureSample(99, 4999);
    a.CaptureSample(99, 100000);
    EXPECT_EQ(a.CaptureCount(), 64);
    EXPECT_EQ(a.CaptureAccumulator(), credit);
    EXPECT_EQ(a.CaptureBuffer()[63], 5);
}

TEST(Tap, FeedsASpanAndIgnoresNull) {
    SpectrumAnalysis a;
    std::vector<int8_t> span(200, 7);
    // The first 64 values fill the window and the other 136 are passed over, so a span may be
    // longer than the space left.
    SpectrumAnalysis::Tap(&a, span.data(), int(span.size()), 4999);
    EXPECT_EQ(a.CaptureCount(), 64);
    SpectrumAnalysis::Tap(nullptr, span.data(), 10, 4999);
    SpectrumAnalysis::Tap(&a, nullptr, 10, 4999);
    SpectrumAnalysis::Tap(&a, span.data(), -3, 4999);
    EXPECT_EQ(a.CaptureCount(), 64);
}

TEST(UpdateBands, ClosedWindowChangesNothing) {
    SpectrumAnalysis a;
    FillWindow(a, Constant(100));
    a.UpdateBands();
    // A full capture is kept rather than consumed while the window is closed.
    EXPECT_EQ(a.CaptureCount(), 64);
    EXPECT_EQ(a.BandLevel(0), 0);
    EXPECT_FALSE(a.BandsChanged());
}

TEST(UpdateBands, WaitsForAFullWindow) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    for (int k = 0; k < 63; ++k) a.CaptureSample(100, 4999);
    a.UpdateBands();
    EXPECT_EQ(a.CaptureCount(), 63);
    EXPECT_EQ(a.BandLevel(0), 0);
}

TEST(UpdateBands, LimitsToThirtyTwoAndRestartsSampling) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    FillWindow(a, Constant(100));
    // The credit carries over from one window to the next so that the sampling keeps its spacing;
    // only the count goes back to zero.
    const int32_t credit = a.CaptureAccumulator();
    a.UpdateBands();
    EXPECT_EQ(a.CaptureCount(), 0);
    EXPECT_EQ(a.CaptureAccumulator(), credit);
    EXPECT_TRUE(a.BandsChanged());
    // The raw values 328, 164, 0, 82 and 66 are all cut to 32 except the zero. A band's hold is
    // set to 20 only when its new value exceeds its peak, so band 2, at zero, gets no hold. Band
    // 31's raw 12 is under the limit and passes unchanged.
    const std::array<int32_t, 5> expectedNow = {32, 32, 0, 32, 32};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(a.BandNow(j), expectedNow[size_t(j)]) << j;
        EXPECT_EQ(a.BandLevel(j), expectedNow[size_t(j)]) << j;
        EXPECT_EQ(a.BandPeak(j), expectedNow[size_t(j)]) << j;
        EXPECT_EQ(a.BandHold(j), expectedNow[size_t(j)] ? 20 : 0) << j;
    }
    EXPECT_EQ(a.BandNow(31), 12);
}

TEST(UpdateBands, DecayAndHoldAfterALoudWindow) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    FillWindow(a, Constant(100));
    a.UpdateBands();  // band 0 at 32, peak 32 held for 20
    for (int update = 1; update <= 25; ++update) {
        FillWindow(a, Constant(0));
        a.UpdateBands();
        // The level falls by the decay step of 2 on each silent update: 30 after the first, 0
        // after the sixteenth, and never below.
        const int32_t expectedLevel = std::max(32 - 2 * update, 0);
        EXPECT_EQ(a.BandLevel(0), expectedLevel) << "update " << update;
        EXPECT_EQ(a.BandNow(0), 0);
        // The hold reaches 0 on update 20 with the peak still at 32. Only update 21, which finds
        // the hold already used up, drops the peak, and it goes straight to 0 instead of sinking
        // step by step.
        EXPECT_EQ(a.BandPeak(0), update <= 20 ? 32 : 0) << "update " << update;
        EXPECT_EQ(a.BandHold(0), std::max(20 - update, 0)) << "update " << update;
    }
    // Everything has fallen and the holds have run out: silence no longer marks a change.
    a.SetBandsChanged(false);
    FillWindow(a, Constant(0));
    a.UpdateBands();
    EXPECT_FALSE(a.BandsChanged());
}

TEST(UpdateBands, AValueEqualToTheHeldPeakDoesNotRestartTheHold) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    FillWindow(a, Constant(100));
    a.UpdateBands();
    FillWindow(a, Constant(100));
    a.UpdateBands();
    EXPECT_EQ(a.BandPeak(0), 32);
    // The second 32 does not exceed the peak of 32, so the update counts the hold down from 20 to
    // 19.
    EXPECT_EQ(a.BandHold(0), 19);
}

TEST(UpdateBands, SilenceWithNothingHeldLeavesTheFlagClear) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    FillWindow(a, Constant(0));
    a.UpdateBands();
    EXPECT_FALSE(a.BandsChanged());
}

TEST(ScaleBandTiming, FollowsTheDivisorFromTheInitialValues) {
    struct Case {
        int32_t divisor, decay, hold;
    };
    // Divisor 20 gives 2 * 32 / 20 = 3 and 20 * 20 / 32 = 12, both rounded down. Going back to 32
    // must restore 2 and 20 exactly; scaling the current 3 and 12 instead would lose what the
    // rounding removed.
    const std::vector<Case> cases = {{32, 2, 20}, {20, 3, 12}, {32, 2, 20}};
    SpectrumAnalysis a;
    for (const Case& c : cases) {
        a.ScaleBandTiming(c.divisor);
        EXPECT_EQ(a.DecayStep(), c.decay) << c.divisor;
        EXPECT_EQ(a.HoldTime(), c.hold) << c.divisor;
    }
    a.ScaleBandTiming(0);  // a bad divisor keeps the timing
    EXPECT_EQ(a.DecayStep(), 2);
}

TEST(ResetBands, ClearsLevelsPeaksHoldsAndCapture) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    FillWindow(a, Constant(100));
    a.UpdateBands();
    // One more sample leaves a partly filled window and a credit above zero, so the checks below
    // show that the reset clears both, unlike UpdateBands, which keeps the credit.
    a.CaptureSample(1, 4999);
    a.SetBandsChanged(false);
    a.ResetBands();
    EXPECT_EQ(a.CaptureCount(), 0);
    EXPECT_EQ(a.CaptureAccumulator(), 0);
    EXPECT_TRUE(a.BandsChanged());
    const BandSnapshot s = a.Snapshot();
    for (int j = 0; j < kBandCount; ++j) {
        EXPECT_EQ(s.level[size_t(j)], 0);
        EXPECT_EQ(s.peak[size_t(j)], 0);
        EXPECT_EQ(s.hold[size_t(j)], 0);
    }
}

}  // namespace
}  // namespace rdl

namespace rdl {
namespace {

// The mixing side feeds and updates while the main side reads, clears the flag and opens and
// closes the window: every shared value is an atomic, so this runs clean under ThreadSanitizer,
// and no reader ever sees a level outside 0..32.
TEST(SpectrumAnalysisThreads, MixingAndMainThreadShareOnlyAtomics) {
    SpectrumAnalysis a;
    a.SetWindowOpen(true);
    std::atomic<bool> done{false};
    // At 22050 a span of 256 frames yields about 58 samples, so a window usually fills partway
    // through a later span and updates meet both partial and full captures.
    std::thread mixer([&] {
        std::array<int8_t, 256> span{};
        for (int round = 0; round < 2000; ++round) {
            for (size_t i = 0; i < span.size(); ++i) span[i] = int8_t((round * 7 + int(i) * 13) & 0xFF);
            SpectrumAnalysis::Tap(&a, span.data(), int(span.size()), 22050);
            a.UpdateBands();
        }
        done.store(true);
    });
    int reads = 0;
    while (!done.load()) {
        const BandSnapshot s = a.Snapshot();
        for (int b = 0; b < kBandCount; ++b) {
            ASSERT_GE(s.level[size_t(b)], 0);
            ASSERT_LE(s.level[size_t(b)], 32);
            ASSERT_LE(s.peak[size_t(b)], 32);
        }
        a.TakeBandsChanged();
        a.ScaleBandTiming(reads % 2 == 0 ? 32 : 20);
        // Closing the window on every fifth read makes the mixer's updates alternate between
        // skipping and consuming a full capture.
        a.SetWindowOpen(reads % 5 != 0);
        ++reads;
    }
    // The mixer uses a and done by reference, so it must have finished before they go out of
    // scope.
    mixer.join();
}

}  // namespace
}  // namespace rdl
