// The tone stage measured on rendered tones: what each control does to a sine or a click, the
// exact pass-through at the flat levels, clean clipping and click-free level changes.
#include "audio/tone_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace rdl {
namespace {

struct Format {
    // The field order is that of SetFormat's arguments, and brace lists such as {44100, 16, 2} all
    // over the tests depend on it.
    int32_t rate;
    int32_t bits;
    int32_t channels;
};

// PCM of one tone in any format (8-bit samples unsigned around 127): every channel carries the same samples.
std::vector<uint8_t> Sine(const Format& f, double hz, double amplitude, double seconds) {
    const int frames = static_cast<int>(seconds * f.rate);
    std::vector<uint8_t> pcm;
    for (int i = 0; i < frames; ++i) {
        // The amplitude is in 16-bit units for both sample widths. It has to stay within 32767,
        // since the cast to int16_t below would wrap a larger value instead of clipping it.
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * hz * i / f.rate);
        for (int ch = 0; ch < f.channels; ++ch) {
            if (f.bits == 16) {
                // Going through uint16_t gives plain low and high bytes for negative samples too:
                // -2 becomes 0xFFFE, stored low byte first as FE FF.
                const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
                pcm.push_back(static_cast<uint8_t>(s & 0xFF));
                pcm.push_back(static_cast<uint8_t>(s >> 8));
            } else {
                // One 8-bit step is worth 256 of the 16-bit scale: a value of 8000 is 31.25 steps,
                // rounds to 31 and is stored as 158.
                pcm.push_back(static_cast<uint8_t>(std::lround(v / 256.0) + 127));
            }
        }
    }
    return pcm;
}

// The first channel's samples, scaled like 16-bit PCM.
std::vector<double> FirstChannel(const Format& f, const std::vector<uint8_t>& pcm) {
    std::vector<double> out;
    // The bits are multiplied up before the division, so 2 channels of 16 bits give 4 bytes. The
    // loop bound below drops a partial frame at the end.
    const size_t frameBytes = static_cast<size_t>(f.channels * f.bits / 8);
    for (size_t at = 0; at + frameBytes <= pcm.size(); at += frameBytes) {
        // The cast to int16_t restores the sign, so bytes 38 FF read as -200. The 8-bit branch
        // undoes Sine's scaling: 158 gives 31 * 256 = 7936, so both widths can be compared on one
        // scale.
        if (f.bits == 16)
            out.push_back(static_cast<int16_t>(pcm[at] | (pcm[at + 1] << 8)));
        else
            out.push_back((pcm[at] - 127) * 256.0);
    }
    return out;
}

// Covers the half-open range [from, to). The caller must keep it non-empty and inside the vector,
// because an empty range divides zero by zero and nothing here checks the bounds.
double Rms(const std::vector<double>& x, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Runs the stage over the PCM in device-sized pieces, as the device callback would.
void RunInPieces(ToneStage& stage, std::vector<uint8_t>& pcm, size_t piece = 4096) {
    // The pieces used here, 4096 and 1000 bytes, are multiples of 4 and so hold whole frames of
    // every format in kFormats. Only the last piece may be shorter.
    for (size_t at = 0; at < pcm.size(); at += piece) stage.Process(pcm.data() + at, std::min(piece, pcm.size() - at));
}

// Gain in dB of the stage on a steady tone, measured on the last half second of one second.
double GainDb(const Format& f, double hz, std::array<int32_t, 4> levels) {
    ToneStage stage;
    stage.SetFormat(f.rate, f.bits, f.channels);
    // The index serves as the feature number, so the levels array must be in the order of those
    // numbers.
    for (int i = 0; i < 4; ++i) stage.SetLevel(i, levels[i]);
    // An amplitude of 8000 leaves room for the boosts: 8.5 dB is a factor of about 2.66, a peak
    // near 21300, so clipping does not distort the measurement.
    std::vector<uint8_t> pcm = Sine(f, hz, 8000.0, 1.0);
    const std::vector<double> before = FirstChannel(f, pcm);
    RunInPieces(stage, pcm);
    const std::vector<double> after = FirstChannel(f, pcm);
    // The first half second is left out so that the filters and any level glide have settled
    // before the gain is taken.
    const size_t half = after.size() / 2;
    // Output and input are measured over the same samples, so the tone's own level cancels out:
    // twice the RMS gives about +6 dB, half of it about -6 dB.
    return 20.0 * std::log10(Rms(after, half, after.size()) / Rms(before, half, before.size()));
}

const Format kFormats[] = {{44100, 16, 2}, {22050, 8, 1}, {11025, 16, 1}, {96000, 8, 2}, {8000, 16, 2}};

TEST(ToneStage, FlatLevelsPassEveryFormatThroughBitForBit) {
    // The fixed seed makes the random bytes the same in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const Format& f : kFormats) {
        ToneStage stage;
        ASSERT_TRUE(stage.SetFormat(f.rate, f.bits, f.channels));
        std::vector<uint8_t> pcm(20001);  // not a whole number of frames
        for (uint8_t& b : pcm) b = static_cast<uint8_t>(random());
        const std::vector<uint8_t> original = pcm;
        // 20001 bytes in pieces of 1000 make twenty full calls and a last one with a single byte,
        // less than a frame in the 16-bit and stereo formats.
        RunInPieces(stage, pcm, 1000);
        EXPECT_EQ(pcm, original) << f.rate << " Hz " << f.bits << " bits " << f.channels << " ch";
        // No level was set here, so this also shows that a new stage starts out flat.
        EXPECT_TRUE(stage.Bypassed());
    }
}

// Compares exactly, so even one step of rounding offset or leftover noise from a filter, the
// reverb or the chorus fails the test.
TEST(ToneStage, SilenceStaysSilentAtEveryExtreme) {
    struct Case {
        const char* what;
        int feature;
        int32_t level;
    };
    const Case cases[] = {{"treble up", ToneTreble, 100}, {"treble down", ToneTreble, 0}, {"bass up", ToneBass, 100},
                          {"bass down", ToneBass, 0},     {"reverb", ToneReverb, 100},    {"chorus", ToneChorus, 100}};
    for (const Format& f : kFormats) {
        // The 8-bit zero is 127, not 128. Filling with 128 would feed the stage a constant offset
        // instead of silence.
        const uint8_t zero = f.bits == 8 ? 0x7F : 0x00;
        for (const Case& c : cases) {
            ToneStage stage;
            stage.SetFormat(f.rate, f.bits, f.channels);
            stage.SetLevel(c.feature, c.level);
            std::vector<uint8_t> pcm(static_cast<size_t>(f.rate * f.channels * f.bits / 8), zero);  // one second
            RunInPieces(stage, pcm);
            // Makes sure that the silence went through the active processing. A bypassed stage
            // would pass the comparison below without proving anything.
            EXPECT_FALSE(stage.Bypassed());
            EXPECT_EQ(pcm, std::vector<uint8_t>(pcm.size(), zero))
                << c.what << " at " << f.rate << "/" << f.bits << "/" << f.channels;
        }
    }
}

TEST(ToneStage, ReturnsToExactPassThroughAfterTheControlsComeBackToFlat) {
    const Format f{44100, 16, 2};
    ToneStage stage;
    stage.SetFormat(f.rate, f.bits, f.channels);
    // All four levels leave their flat value, so each control has a way to go back.
    const int32_t moved[4] = {30, 95, 60, 40};
    for (int i = 0; i < 4; ++i) stage.SetLevel(i, moved[i]);
    std::vector<uint8_t> music = Sine(f, 440.0, 9000.0, 0.5);
    RunInPieces(stage, music);
    EXPECT_FALSE(stage.Bypassed());
    for (int i = 0; i < 4; ++i) stage.SetLevel(i, ToneStage::kFlatLevels[i]);
    // This buffer is not compared, since its start still carries the old settings. It only gives
    // the stage enough audio to finish gliding, and the bypass state is checked after it.
    std::vector<uint8_t> glide = Sine(f, 440.0, 9000.0, 0.5);  // longer than any glide
    RunInPieces(stage, glide);
    EXPECT_TRUE(stage.Bypassed());
    std::vector<uint8_t> later = Sine(f, 440.0, 9000.0, 0.2);
    const std::vector<uint8_t> original = later;
    RunInPieces(stage, later);
    // Any filter memory or reverb tail still mixed in after the return to flat would show up here
    // as a changed byte.
    EXPECT_EQ(later, original);
}

struct ShelfCase {
    const char* what;
    int feature;
    int32_t level;
    // A frequency of 0.0 is a marker, replaced in the loop by 0.4 of the sample rate. The dB
    // limits that follow are inclusive.
    double hz;
    double minDb;
    double maxDb;
};

TEST(ToneStage, ShelvesBoostAndCutTheirOwnEndOfTheSpectrumOnly) {
    const ShelfCase cases[] = {
        {"bass full boost on a low tone", ToneBass, 100, 50.0, 6.5, 8.5},
        {"bass full cut on a low tone", ToneBass, 0, 50.0, -26.0, -20.0},
        {"bass half cut on a low tone", ToneBass, 40, 50.0, -13.0, -8.0},
        {"bass slight boost on a low tone", ToneBass, 85, 50.0, 2.0, 4.0},
        {"bass full boost leaves a high tone", ToneBass, 100, 6000.0, -0.5, 0.5},
        {"bass full cut leaves a high tone", ToneBass, 0, 6000.0, -0.5, 0.5},
        {"treble full boost on a high tone", ToneTreble, 100, 0.0, 6.5, 8.5},
        {"treble full cut on a high tone", ToneTreble, 0, 0.0, -26.0, -20.0},
        {"treble half cut on a high tone", ToneTreble, 40, 0.0, -13.0, -8.0},
        {"treble full boost leaves a low tone", ToneTreble, 100, 60.0, -0.5, 0.5},
        {"treble full cut leaves a low tone", ToneTreble, 0, 60.0, -0.5, 0.5},
    };
    for (const Format& f : kFormats) {
        for (const ShelfCase& c : cases) {
            // Everything starts flat and one feature is then moved, so the measured gain belongs
            // to that control alone.
            std::array<int32_t, 4> levels{75, 75, 0, 0};
            levels[c.feature] = c.level;
            // "High" is near the top of what the rate can carry; 8-bit output has its own noise floor.
            double hz = c.hz == 0.0 ? 0.4 * f.rate : c.hz;
            // Keeps the fixed tones below half the sample rate: 6000 Hz cannot exist at a rate of
            // 8000 and becomes 3200 Hz there.
            if (hz > 0.4 * f.rate) hz = 0.4 * f.rate;
            const bool lowTone = hz < 100.0;
            // The tone is only about 31 steps high in 8 bits, and -24 dB leaves about 2 of them,
            // where rounding would decide the result. The half cuts, with an upper limit of -8 dB,
            // are still measured.
            if (f.bits == 8 && c.maxDb < -15.0) continue;  // a cut to -24 dB sinks below 8-bit's grain
            if (!lowTone && c.feature == ToneBass && hz < 2000.0) continue;
            const double db = GainDb(f, hz, levels);
            EXPECT_GE(db, c.minDb) << c.what << " at " << f.rate << "/" << f.bits << "/" << f.channels;
            EXPECT_LE(db, c.maxDb) << c.what << " at " << f.rate << "/" << f.bits << "/" << f.channels;
        }
    }
}

TEST(ToneStage, ReverbLeavesADecayingTailThatGrowsWithTheLevel) {
    const Format f{44100, 16, 2};
    // Returns the first channel from the click onwards, so index 0 is the click and the windows
    // below are times after it.
    auto tailAfterClick = [&](int32_t level) {
        ToneStage stage;
        stage.SetFormat(f.rate, f.bits, f.channels);
        stage.SetLevel(ToneReverb, level);
        // Let the mix glide in on silence, then one loud click, then silence.
        std::vector<uint8_t> pcm(static_cast<size_t>(f.rate) * 4 * 4, 0);
        // Half a second in. Halving before multiplying by the 4 bytes of a frame keeps the offset
        // on a frame boundary: 22050 * 4 = 88200.
        const size_t click = static_cast<size_t>(f.rate) / 2 * 4;
        // Sets only the high byte of every sample, left and right, for 64 frames or about 1.5 ms.
        // The low bytes stay zero, which gives 0x6000 = 24576.
        for (size_t i = 0; i < 64 * 4; i += 2) pcm[click + i + 1] = 0x60;  // about +24000
        RunInPieces(stage, pcm);
        std::vector<double> x = FirstChannel(f, pcm);
        std::vector<double> tail(x.begin() + static_cast<long>(click / 4), x.end());
        return tail;
    };
    const std::vector<double> dry = tailAfterClick(0);
    // Integer division gives 44 samples, so the windows are slightly shorter than their names: 400
    // * ms is 17600 samples, about 399 ms.
    const size_t ms = static_cast<size_t>(f.rate) / 1000;
    // The window opens 440 samples after the click began, well past its 64 frames, so with the
    // reverb at 0 exact silence is expected.
    EXPECT_EQ(Rms(dry, 10 * ms, 400 * ms), 0.0);

    const std::vector<double> room = tailAfterClick(30);
    const std::vector<double> hall = tailAfterClick(100);
    for (const auto* tail : {&room, &hall}) {
        // Both windows are equally long, and a lower RMS in the later one shows that the tail dies
        // down.
        const double early = Rms(*tail, 50 * ms, 150 * ms);
        const double late = Rms(*tail, 300 * ms, 400 * ms);
        EXPECT_GT(early, 20.0);
        EXPECT_LT(late, early);
    }
    // The hall still rings where the room has died away.
    EXPECT_GT(Rms(hall, 800 * ms, 1000 * ms), 4.0 * Rms(room, 800 * ms, 1000 * ms) + 1.0);
}

// Share of a tone's energy that stays at the tone's own frequency.
double ToneShare(const std::vector<double>& x, double hz, double rate) {
    // Correlating with both cosine and sine makes the result independent of the tone's phase.
    double re = 0.0, im = 0.0, energy = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
        energy += x[i] * x[i];
    }
    // For a pure sine of amplitude A over N samples, re² + im² is (A * N / 2)², so this gives A² *
    // N / 2. That is also its total energy, and the share is 1. The input must not be all zero, or
    // the division below has no meaning.
    const double toneEnergy = 2.0 * (re * re + im * im) / static_cast<double>(x.size());
    return toneEnergy / energy;
}

TEST(ToneStage, ChorusSpreadsASteadyToneMoreAsTheLevelRises) {
    const Format f{44100, 16, 2};
    double lastShare = 1.01;
    // The levels must rise and start with 0, because each later one is compared with the share of
    // the one before.
    for (int32_t level : {0, 40, 100}) {
        ToneStage stage;
        stage.SetFormat(f.rate, f.bits, f.channels);
        stage.SetLevel(ToneChorus, level);
        std::vector<uint8_t> pcm = Sine(f, 1000.0, 8000.0, 3.0);
        RunInPieces(stage, pcm);
        const std::vector<double> x = FirstChannel(f, pcm);
        // Skips the first half second while the chorus comes in, then takes two seconds. That is
        // exactly 2000 cycles of the tone, so no cut-off cycle lowers the share.
        const std::vector<double> steady(x.begin() + f.rate / 2, x.begin() + f.rate / 2 + 2 * f.rate);
        const double share = ToneShare(steady, 1000.0, f.rate);
        if (level == 0)
            EXPECT_GT(share, 0.99);
        else
            EXPECT_LT(share, lastShare - 0.05) << "level " << level;
        lastShare = share;
    }
}

TEST(ToneStage, ClipsAtFullScaleWithoutWrappingAround) {
    for (const Format& f : {Format{44100, 16, 2}, Format{22050, 8, 1}}) {
        ToneStage stage;
        stage.SetFormat(f.rate, f.bits, f.channels);
        stage.SetLevel(ToneBass, 100);
        stage.SetLevel(ToneReverb, 100);
        // With 32000 at the input, even a boost of 6.5 dB asks for about 67000, far beyond 16
        // bits, so the stage has to clip.
        std::vector<uint8_t> pcm = Sine(f, 60.0, 32000.0, 1.0);
        const std::vector<double> in = FirstChannel(f, pcm);
        RunInPieces(stage, pcm);
        const std::vector<double> out = FirstChannel(f, pcm);
        double peak = 0.0;
        for (size_t i = f.rate / 2; i < in.size(); ++i) {
            peak = std::max(peak, std::abs(out[i]));
            // Only loud input samples are checked. Wrapping would flip their sign and make the
            // product negative, while near the zero crossings a small phase shift or the reverb
            // may flip it legitimately.
            if (std::abs(in[i]) > 24000.0) {
                EXPECT_GT(in[i] * out[i], 0.0) << "sample " << i;
            }
        }
        // 32512 is 127 * 256, the size of the lowest 8-bit value after scaling, so one limit suits
        // both widths.
        EXPECT_GE(peak, 32512.0) << f.bits << " bits";  // it really reached full scale
    }
}

// Largest jump between neighbouring output samples; a click shows as a jump far above the music's.
double LargestStep(const std::vector<double>& x, size_t from, size_t to) {
    double step = 0.0;
    // Starts one past from, because every step looks back at the sample before it.
    for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

TEST(ToneStage, LevelChangesWhilePlayingAreSmooth) {
    const Format f{44100, 16, 2};
    struct Jump {
        int feature;
        int32_t from;
        int32_t to;
    };
    const Jump jumps[] = {{ToneBass, 0, 100},   {ToneBass, 100, 0},   {ToneTreble, 0, 100}, {ToneTreble, 100, 0},
                          {ToneReverb, 0, 100}, {ToneReverb, 100, 0}, {ToneChorus, 0, 100}, {ToneChorus, 100, 0}};
    for (const Jump& j : jumps) {
        ToneStage stage;
        stage.SetFormat(f.rate, f.bits, f.channels);
        stage.SetLevel(j.feature, j.from);
        std::vector<uint8_t> pcm = Sine(f, 200.0, 6000.0, 1.0);
        // The buffer holds 176400 bytes, so half is 88200, a whole number of 4-byte frames, and
        // the level changes between two Process calls on a frame boundary.
        const size_t half = pcm.size() / 2;
        stage.Process(pcm.data(), half);
        stage.SetLevel(j.feature, j.to);
        stage.Process(pcm.data() + half, pcm.size() - half);
        const std::vector<double> out = FirstChannel(f, pcm);
        // The windows of 4410 samples are 100 ms or 20 cycles of the tone. The steady sound before
        // the change and at the very end sets the limit, and the louder of the two counts,
        // doubled.
        const size_t mid = out.size() / 2;
        // A 200 Hz sine of amplitude 6000 moves at most ~171 per sample; boosted by 8 dB, ~430.
        const double calm =
            2.0 * std::max(LargestStep(out, mid - 4410, mid), LargestStep(out, out.size() - 4410, out.size()));
        EXPECT_LE(LargestStep(out, mid, mid + 4410), calm) << "feature " << j.feature << " " << j.from << "->" << j.to;
    }
}

TEST(ToneStage, RefusesUnknownFormatsAndLeavesThemAlone) {
    ToneStage stage;
    EXPECT_FALSE(stage.SetFormat(44100, 24, 2));
    // Moves a level off flat, so that the unchanged buffer below comes from the refused format and
    // not from a flat bypass.
    stage.SetLevel(ToneBass, 100);
    std::vector<uint8_t> pcm(1000, 0x55);
    stage.Process(pcm.data(), pcm.size());
    EXPECT_EQ(pcm, std::vector<uint8_t>(1000, 0x55));
    EXPECT_FALSE(stage.SetFormat(44100, 16, 3));
    // There is no result to compare: returning without reading the null pointer is what is tested.
    stage.Process(nullptr, 100);
}

// No format is set here, so levels must be stored and read back without one.
TEST(ToneStage, LevelsAreLimitedAndUnknownFeaturesIgnored) {
    ToneStage stage;
    stage.SetLevel(ToneTreble, 150);
    stage.SetLevel(ToneReverb, -5);
    stage.SetLevel(7, 50);
    stage.SetLevel(-1, 50);
    EXPECT_EQ(stage.Level(ToneTreble), 100);
    // Bass was never set. Still reading 75 shows that the calls with features 7 and -1 did not
    // write over it.
    EXPECT_EQ(stage.Level(ToneBass), 75);
    EXPECT_EQ(stage.Level(ToneReverb), 0);
    EXPECT_EQ(stage.Level(7), 0);
}

TEST(ToneStage, ATrailingPartialFrameIsNotTouched) {
    ToneStage stage;
    stage.SetFormat(44100, 16, 2);
    stage.SetLevel(ToneBass, 100);
    stage.SetLevel(ToneReverb, 100);
    // 0.1 s gives 4410 frames or 17640 bytes. The three bytes added next are one short of a frame,
    // and the active bass and reverb would alter them if they were processed.
    std::vector<uint8_t> pcm = Sine({44100, 16, 2}, 60.0, 20000.0, 0.1);
    pcm.push_back(0x12);
    pcm.push_back(0x34);
    pcm.push_back(0x56);
    stage.Process(pcm.data(), pcm.size());
    EXPECT_EQ(pcm[pcm.size() - 3], 0x12);
    EXPECT_EQ(pcm[pcm.size() - 2], 0x34);
    EXPECT_EQ(pcm[pcm.size() - 1], 0x56);
}

}  // namespace
}  // namespace rdl
