// The Amiga models: the chip's staircase made without aliasing, the LED filter switched by the
// song, the sound's state reset with the song and landing right after a seek, the chip's sides.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/interpolation.h"
#include "engine/output_rules.h"
#include "engine/render_kernels.h"
#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

constexpr int32_t kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

void Prepare(Engine& e, int32_t model, bool accurate = false) {
    test::OpenAt(e, kRate);
    e.SetMixRate(kRate);
    e.SetReferenceRate(kRate);
    e.SetInterpolation(model);
    e.SetAccurate(accurate);
}

// `seconds` of 16-bit stereo in buffers of `bufferMs`.
std::vector<std::pair<int, int>> Play(Engine& e, double seconds, int bufferMs = 32) {
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(kRate);
    const int bytes = OutputWriter::BufferSizeFor(kRate, 16, 2, bufferMs);
    const int buffers = static_cast<int>(seconds * kRate * 4 / bytes) + 1;
    return test::Frames16(test::RenderBuffers(e, w, buffers, bytes, false).bytes);
}

std::vector<double> Side(const std::vector<std::pair<int, int>>& frames, size_t from, size_t count, bool left) {
    std::vector<double> x;
    for (size_t i = from; i < from + count && i < frames.size(); ++i) {
        x.push_back(left ? frames[i].first : frames[i].second);
    }
    return x;
}

// The power at `hz` of x under a four-term Blackman-Harris window (side lobes below -92 dB).
double PowerAt(const std::vector<double>& x, double hz) {
    const size_t n = x.size();
    double re = 0;
    double im = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
        const double phase = 2 * kPi * hz * static_cast<double>(i) / kRate;
        re += x[i] * w * std::cos(phase);
        im -= x[i] * w * std::sin(phase);
    }
    return re * re + im * im;
}

// The energy of the first difference: the high band of a signal, roughly.
double Brightness(const std::vector<double>& x) {
    double sum = 0;
    for (size_t i = 1; i < x.size(); ++i) sum += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return sum;
}

double Decibels(double ratio) {
    return 10 * std::log10(ratio);
}

// An eight-byte looped sine at the highest period: the chip's staircase has its images at
// multiples of the byte rate (~31.4 kHz) plus and minus the tone, all above the output's
// Nyquist frequency. Made without band-limiting they fold back below it.
TEST(AmigaModels, HighNoteImagesStayFarBelowTheTone) {
    test::ModuleBuilder b;
    b.Channels(4);
    b.Sample(1, test::LoopedSample(test::ModuleBuilder::Sine(8, 8, 100), 0, 8));
    b.Order({0});
    b.Cell(0, 0, 0, 1, 113);
    struct Case {
        int32_t mode;
        bool clean;  // the images fold back at least 60 dB below the tone
    };
    for (const Case c : {Case{InterpAmiga1200, true}, Case{InterpAmiga500, true}, Case{InterpNone, false}}) {
        Engine e;
        Prepare(e, c.mode);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        const auto frames = Play(e, 0.5);
        const double byteRate = e.Channel(0).frequency;  // bytes per second at this speed
        const double tone = byteRate / 8;
        const std::vector<double> x = Side(frames, 4000, 8192, true);
        const double tonePower = PowerAt(x, tone);
        ASSERT_GT(tonePower, 0);
        double worst = -300;
        for (int k = 1; k <= 3; ++k) {
            for (const double image : {k * byteRate - tone, k * byteRate + tone}) {
                double folded = std::fmod(image, kRate);
                if (folded > kRate / 2.0) folded = kRate - folded;
                worst = std::max(worst, Decibels(PowerAt(x, folded) / tonePower));
            }
        }
        if (c.clean) {
            EXPECT_LE(worst, -60) << "mode " << c.mode;
        } else {
            EXPECT_GT(worst, -40) << "the plain staircase folds its images back";
        }
    }
}

// The A500 differs from the A1200 only by its low-pass: a tone comes out of it weaker by what a
// one-pole low-pass at 4420 Hz takes at its frequency.
TEST(AmigaModels, TheA500TakesWhatAOnePoleLowPassAt4420HzTakes) {
    struct Case {
        int bytes;  // of the looped sine
        int period;
    };
    for (const Case c : {Case{32, 428}, Case{32, 113}, Case{8, 170}, Case{8, 113}}) {
        test::ModuleBuilder b;
        b.Channels(4);
        b.Sample(1, test::LoopedSample(test::ModuleBuilder::Sine(c.bytes, c.bytes, 100), 0, c.bytes));
        b.Order({0});
        b.Cell(0, 0, 0, 1, c.period);
        double power[2] = {};
        double tone = 0;
        for (const int32_t model : {InterpAmiga1200, InterpAmiga500}) {
            Engine e;
            Prepare(e, model);
            ASSERT_TRUE(test::LoadBuilt(e, b));
            e.Play();
            const auto frames = Play(e, 0.5);
            tone = e.Channel(0).frequency / c.bytes;
            power[model == InterpAmiga500] = PowerAt(Side(frames, 4000, 8192, true), tone);
        }
        ASSERT_GT(power[0], 0);
        const double k = std::exp(-2 * kPi * 4420 / kRate);
        const double w = 2 * kPi * tone / kRate;
        const double expected = Decibels((1 - k) * (1 - k) / (1 - 2 * k * std::cos(w) + k * k));
        EXPECT_NEAR(Decibels(power[1] / power[0]), expected, 0.2) << c.bytes << " bytes at period " << c.period;
    }
}

// A bright sample with E00 (LED on) at row 16 and E01 (off) at row 32.
test::ModuleBuilder LedModule(bool withCommands) {
    test::ModuleBuilder b;
    b.Channels(4);
    std::vector<int8_t> square(32);
    for (int i = 0; i < 32; ++i) square[static_cast<size_t>(i)] = static_cast<int8_t>(i % 4 < 2 ? 90 : -90);
    b.Sample(1, test::LoopedSample(square, 0, 32));
    b.Order({0, 1});
    b.Cell(0, 0, 0, 1, 214);
    if (withCommands) {
        b.Cell(0, 16, 1, 0, 0, 0xE, 0x00);
        b.Cell(0, 32, 1, 0, 0, 0xE, 0x01);
        b.Cell(1, 0, 1, 0, 0, 0xE, 0x00);
    }
    b.Cell(1, 8, 0, 1, 214);
    return b;
}

// Frames of row r at speed 6, tempo 125 (882 frames a tick at 44100).
constexpr size_t RowFrame(int r) {
    return static_cast<size_t>(r) * 6 * 882;
}

TEST(AmigaModels, E00AndE01SwitchTheLedFilterInBothModes) {
    for (const bool accurate : {false, true}) {
        Engine e;
        Prepare(e, InterpAmiga500, accurate);
        ASSERT_TRUE(test::LoadBuilt(e, LedModule(true)));
        e.Play();
        const auto frames = Play(e, 5.0);
        const size_t length = 4 * 882 * 6;  // four rows, well inside each stretch
        const double off = Brightness(Side(frames, RowFrame(4), length, true));
        const double on = Brightness(Side(frames, RowFrame(20), length, true));
        const double offAgain = Brightness(Side(frames, RowFrame(36), length, true));
        EXPECT_LT(Decibels(on / off), -6) << "accurate " << accurate;
        EXPECT_NEAR(Decibels(offAgain / off), 0, 0.5) << "accurate " << accurate;
    }
}

TEST(AmigaModels, E0xIsNotHeardOutsideTheAmigaModels) {
    const auto render = [](bool withCommands) {
        Engine e;
        Prepare(e, InterpSinc);
        EXPECT_TRUE(test::LoadBuilt(e, LedModule(withCommands)));
        e.Play();
        return Play(e, 2.0);
    };
    EXPECT_EQ(render(true), render(false));
}

// The sound's state belongs to the song: playing from the start again, or seeking to the start,
// sounds as the first time; the buffer sizes (where the spans break) change nothing.
TEST(AmigaModels, SongStartAndSeekStartFromRestAndSpansDoNotShow) {
    for (const int32_t model : {InterpAmiga500, InterpAmiga1200}) {
        Engine first;
        Prepare(first, model);
        ASSERT_TRUE(test::LoadBuilt(first, LedModule(true)));
        first.Play();
        const auto fresh = Play(first, 1.5);

        // Played again, the song starts one tick (882 frames) later: the tick in force runs out first.
        first.Stop();
        first.Play();
        const auto again = Play(first, 1.5);
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end() - 882, again.begin() + 882))
            << "played again, model " << model;

        Play(first, 0.7);
        first.SeekTo(0);
        EXPECT_EQ(Play(first, 1.5), fresh) << "seek to the start, model " << model;

        Engine small;
        Prepare(small, model);
        ASSERT_TRUE(test::LoadBuilt(small, LedModule(true)));
        small.Play();
        const auto pieces = Play(small, 1.5, 7);
        ASSERT_GE(pieces.size(), fresh.size());
        EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), pieces.begin())) << "7 ms buffers, model " << model;
    }
}

// The processor's wide loops and the plain ones give the same bytes, LED filter on and off, with
// the sides as they are or swapped, the device at the mixing rate or at twice it.
TEST(AmigaModels, WideAndPlainLoopsGiveTheSameBytes) {
    struct Case {
        int32_t model;
        bool swap;
        int32_t mixRate;
    };
    for (const Case c : {Case{InterpAmiga500, false, kRate}, Case{InterpAmiga1200, false, kRate},
                         Case{InterpAmiga500, true, kRate}, Case{InterpAmiga500, true, kRate / 2}}) {
        const auto render = [c](bool wide) {
            SetWideKernelsEnabled(wide);
            Engine e;
            Prepare(e, c.model, true);
            e.SetMixRate(c.mixRate);
            e.SetReferenceRate(c.mixRate);
            e.SetSwapChannels(c.swap);
            EXPECT_TRUE(test::LoadBuilt(e, LedModule(true)));
            e.Play();
            const auto frames = Play(e, 5.0, 11);
            SetWideKernelsEnabled(true);
            return frames;
        };
        EXPECT_EQ(render(false), render(true)) << "model " << c.model << " swap " << c.swap << " rate " << c.mixRate;
    }
}

TEST(AmigaModels, ASeekLandsWithTheLedStateOfThePlace) {
    struct Case {
        int row;  // of position 0
        bool led;
    };
    for (const Case c : {Case{8, false}, Case{20, true}, Case{40, false}}) {
        Engine e;
        Prepare(e, InterpAmiga500);
        ASSERT_TRUE(test::LoadBuilt(e, LedModule(true)));
        e.Play();
        e.SeekTo(static_cast<int64_t>(RowFrame(c.row)));
        EXPECT_EQ(e.Player().ledFilter, c.led) << "row " << c.row;
    }
    // Past the E00 on position 1's first row: the note of row 8 sounds through the LED filter.
    const auto after = [](bool withCommands) {
        Engine e;
        Prepare(e, InterpAmiga500);
        EXPECT_TRUE(test::LoadBuilt(e, LedModule(withCommands)));
        e.Play();
        e.SeekTo(static_cast<int64_t>(RowFrame(64 + 4)));
        const auto frames = Play(e, 1.0);
        return Brightness(Side(frames, RowFrame(6), 2 * 882 * 6, true));
    };
    EXPECT_LT(Decibels(after(true) / after(false)), -6);
}

// The chip's sides whatever the pans say (only a muted channel stays silent): channels 1 and 4
// on the first, 2 and 3 on the second.
TEST(AmigaModels, ChannelsPlayOnTheChipsSides) {
    for (const int channel : {0, 1, 2, 3}) {
        test::ModuleBuilder b;
        b.Channels(4);
        b.Sample(1, test::LoopedSample(test::ModuleBuilder::Sine(32, 32, 100), 0, 32));
        b.Order({0});
        b.Cell(0, 0, channel, 1, 428);
        Engine e;
        Prepare(e, InterpAmiga1200);
        for (int c = 0; c < 4; ++c) e.SetChannelPan(c, PanMiddle);
        ASSERT_TRUE(test::LoadBuilt(e, b));
        e.Play();
        const auto frames = Play(e, 0.3);
        const bool left = channel == 0 || channel == 3;
        EXPECT_GT(Brightness(Side(frames, 2000, 8000, left)), 0) << "channel " << channel;
        EXPECT_EQ(Brightness(Side(frames, 2000, 8000, !left)), 0) << "channel " << channel;
        e.SetChannelPan(channel, PanMute);
        const auto muted = Play(e, 0.3);
        for (const double x : Side(muted, 11000, 2000, left)) {
            ASSERT_LE(std::abs(x), 2) << "muted channel " << channel;  // what the high-pass had left
        }
    }
}

}  // namespace
}  // namespace rdl
