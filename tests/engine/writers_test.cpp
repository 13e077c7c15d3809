/*
 * Checks how OutputWriter turns mixed frames into device bytes: sample conversion, gain,
 * repetition of frames to reach the device rate, and buffer sizes. A writer is given a format and
 * a sample rate, then a buffer with BeginBuffer, and WriteFrame fills it. Copies that do not fit
 * stay owed, and EmitPending stores them at the start of the next buffer. The prediction tests
 * repeat this cycle over several buffers, because the owed copies and the rate remainder carry
 * over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/writers.h"

namespace rdl {
namespace {

struct ConversionCase {
    int bits;
    int channels;
    int32_t first;
    int32_t second;
    std::vector<uint8_t> bytes;
};

class WriterConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(WriterConversion, StoresTheFrameBytes) {
    const ConversionCase& c = GetParam();
    OutputWriter w;
    ASSERT_TRUE(w.SelectFormat(c.bits, c.channels));
    w.SetSampleRate(44100);
    // The filler shows up a write past the frame, as the byte after it must still be 0xAA.
    std::vector<uint8_t> buffer(32, 0xAA);
    w.BeginBuffer(buffer.data(), buffer.data() + buffer.size());
    // Equal mixing and device rates store the frame exactly once.
    w.WriteFrame(c.first, c.second, 44100);
    std::vector<uint8_t> got(buffer.begin(), buffer.begin() + static_cast<long>(c.bytes.size()));
    EXPECT_EQ(got, c.bytes);
    EXPECT_EQ(buffer[c.bytes.size()], 0xAA) << "exactly one frame stored";
}

// The 8-bit values fit v / 256 + 127, truncated toward zero and held at 0 or above: 32767 gives
// 254, -32256 gives 1 and -32768 gives 0. Mono is half the sum, also truncated toward zero, so -1
// and 0 give 0 where a shift would give -1. Two samples of 32767 stay 32767, so the sum needs more
// than 16 bits. 16-bit samples are stored low byte first.
INSTANTIATE_TEST_SUITE_P(
    Formats, WriterConversion,
    ::testing::Values(
        // Stereo frames keep A (first, the Left side) in their first sample.
        ConversionCase{16, 2, 1000, -2, {0xE8, 0x03, 0xFE, 0xFF}}, ConversionCase{8, 2, 0, 0, {0x7F, 0x7F}},
        ConversionCase{8, 2, 32767, -32768, {0xFE, 0x00}}, ConversionCase{8, 2, -32512, -32513, {0x00, 0x00}},
        ConversionCase{8, 2, -32256, 0, {0x01, 0x7F}}, ConversionCase{16, 1, -1, 0, {0x00, 0x00}},
        ConversionCase{16, 1, -3, 0, {0xFF, 0xFF}}, ConversionCase{16, 1, 32767, 32767, {0xFF, 0x7F}},
        ConversionCase{8, 1, 32767, 32767, {0xFE}}, ConversionCase{8, 1, -32768, -32768, {0x00}},
        ConversionCase{8, 1, 0, 0, {0x7F}}));

TEST(Writer, RejectsUnknownFormats) {
    OutputWriter w;
    EXPECT_FALSE(w.SelectFormat(16, 3));
    EXPECT_FALSE(w.SelectFormat(12, 2));
    // A refused format does not stop the writer from accepting a valid one afterwards.
    EXPECT_TRUE(w.SelectFormat(8, 1));
    EXPECT_EQ(w.BytesPerFrame(), 1);
}

TEST(Writer, SoftGainScalesAndLimits) {
    struct Case {
        int32_t gain, in, out;
    };
    // A gain of 64 is unity: 192 triples 20000 to 60000, which is limited to 32767, and 65 turns
    // -100 into -101.56, truncated to -101. A gain of 0 means no gain stage, not silence.
    for (const Case c :
         {Case{192, 20000, 32767}, Case{65, -100, -101}, Case{0, -100, -100}, Case{128, -20000, -32768}}) {
        EXPECT_EQ(OutputWriter::ApplyGain(c.in, c.gain), c.out) << c.gain << " " << c.in;
    }
    OutputWriter w;
    w.SelectFormat(16, 1);
    w.SetSampleRate(44100);
    w.SetSoftGain(128);
    uint8_t buffer[2];
    w.BeginBuffer(buffer, buffer + 2);
    // Both sides are averaged to 1000 for mono, and the gain of 128 doubles that.
    w.WriteFrame(1000, 1000, 44100);
    EXPECT_EQ(buffer[0] | (buffer[1] << 8), 2000);
}

TEST(Writer, HoldsEachMixedFrameForTheDeviceRate) {
    struct Case {
        int32_t mixRate;
        int32_t mixedFrames;
        int32_t stored;
    };
    // 14553 does not divide 44100, so each frame is stored three times and now and then four. The
    // remainder is carried from call to call, and one second of mixed frames gives exactly one
    // second of output.
    for (const Case c : {Case{22050, 10, 20}, Case{14553, 14553, 44100}, Case{44100, 7, 7}}) {
        OutputWriter w;
        w.SelectFormat(8, 1);
        w.SetSampleRate(44100);
        // The buffer is larger than any case needs, so a full buffer never cuts the count short.
        std::vector<uint8_t> buffer(100000);
        w.BeginBuffer(buffer.data(), buffer.data() + buffer.size());
        for (int i = 0; i < c.mixedFrames; ++i) {
            w.WriteFrame(i % 2 ? 32767 : -32768, 0, c.mixRate);
        }
        EXPECT_EQ(w.WritePos() - buffer.data(), c.stored) << c.mixRate;
    }
}

TEST(Writer, OwedCopiesCarryIntoTheNextBuffer) {
    OutputWriter w;
    w.SelectFormat(16, 2);
    w.SetSampleRate(44100);
    // The first buffer holds one 16-bit stereo frame, the second holds two.
    uint8_t first[4], second[8];
    w.BeginBuffer(first, first + 4);
    w.WriteFrame(5, 6, 22050);  // owes two copies, one fits
    EXPECT_TRUE(w.BufferFull());
    w.BeginBuffer(second, second + 8);
    // The owed copy needs no new WriteFrame: the writer still holds the frame 5, 6 and stores it
    // at the start of the new buffer.
    w.EmitPending(22050);
    EXPECT_EQ(w.WritePos() - second, 4);
    EXPECT_EQ(second[0], 5);
    EXPECT_EQ(second[2], 6);
    EXPECT_FALSE(w.BufferFull());
}

// The renderer mixes exactly the frames the buffer takes: the predicted count fills it at the
// last call and never before.
TEST(Writer, FramesUntilFullPredictsTheFillingCall) {
    struct Case {
        int32_t sampleRate, mixRate, bytes;
        int bits, channels;
    };
    for (const Case c : {Case{44100, 44100, 5504, 16, 2}, Case{44100, 14553, 320, 8, 1}, Case{11025, 44100, 672, 8, 2},
                         Case{44100, 2205, 64, 16, 1}, Case{96000, 33075, 4096, 16, 2}}) {
        OutputWriter w;
        w.SelectFormat(c.bits, c.channels);
        w.SetSampleRate(c.sampleRate);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.bytes));
        // Each round starts with what the last one left over. At 44100/2205 a frame is stored 20
        // times and the buffer holds 32: round 0 takes two calls and owes 8 copies, round 1 has 24
        // places left, takes two and owes 16, and round 2 needs just one.
        for (int round = 0; round < 5; ++round) {
            w.BeginBuffer(buffer.data(), buffer.data() + buffer.size());
            w.EmitPending(c.mixRate);
            // The prediction is taken after EmitPending, because the owed copies use up space
            // first.
            const int32_t predicted = w.FramesUntilFull(c.mixRate);
            int32_t calls = 0;
            // When the device rate is below the mixing rate, some calls store nothing, yet they
            // count as calls too.
            while (!w.BufferFull()) {
                w.WriteFrame(1, 2, c.mixRate);
                ++calls;
            }
            EXPECT_EQ(calls, predicted) << c.sampleRate << "/" << c.mixRate << " round " << round;
        }
    }
}

// Takes(n) is FramesUntilFull() >= n, at every point of a buffer being filled (owed copies,
// equal, lower and higher mixing rates, each format).
TEST(Writer, TakesAgreesWithFramesUntilFull) {
    struct Case {
        int32_t sampleRate, mixRate, bytes;
        int bits, channels;
    };
    for (const Case c : {Case{44100, 44100, 5504, 16, 2}, Case{44100, 14553, 320, 8, 1}, Case{11025, 44100, 672, 8, 2},
                         Case{44100, 2205, 64, 16, 1}, Case{96000, 33075, 4096, 16, 2}, Case{44100, 22050, 4400, 16, 2},
                         Case{8000, 8000, 250, 8, 1}}) {
        OutputWriter w;
        w.SelectFormat(c.bits, c.channels);
        w.SetSampleRate(c.sampleRate);
        std::vector<uint8_t> buffer(static_cast<size_t>(c.bytes));
        for (int round = 0; round < 4; ++round) {
            w.BeginBuffer(buffer.data(), buffer.data() + buffer.size());
            w.EmitPending(c.mixRate);
            while (!w.BufferFull()) {
                const int32_t left = w.FramesUntilFull(c.mixRate);
                // The counts lie on both sides of the limit, where an error of one would show, and
                // far beyond it.
                for (const int32_t n : {1, 2, left - 1, left, left + 1, left * 3, 1 << 20}) {
                    // With one frame left, left - 1 is 0, and the comparison covers positive
                    // counts only.
                    if (n < 1) continue;
                    EXPECT_EQ(w.Takes(n, c.mixRate), left >= n)
                        << c.sampleRate << "/" << c.mixRate << " round " << round << " left " << left << " n " << n;
                }
                w.WriteFrame(1, 2, c.mixRate);
            }
        }
    }
}

TEST(Writer, BufferSizeRule) {
    struct Case {
        int32_t rate, bits, channels, divisor, bytes;
    };
    // The size is rate * bytes per frame / divisor, rounded down to a multiple of 32: 44100 * 4 /
    // 32 = 5512, which becomes 172 * 32 = 5504.
    for (const Case c : {Case{44100, 16, 2, 32, 5504}, Case{44100, 8, 2, 32, 2752}, Case{44100, 8, 1, 32, 1376},
                         Case{33075, 16, 2, 32, 4128}, Case{33075, 8, 2, 32, 2048}, Case{33075, 8, 1, 32, 1024},
                         Case{22050, 8, 1, 32, 672}, Case{11025, 8, 1, 32, 320}, Case{44100, 16, 2, 20, 8800},
                         Case{44100, 8, 1, 20, 2176}, Case{11025, 16, 2, 20, 2176}, Case{11025, 8, 1, 20, 544}}) {
        EXPECT_EQ(OutputWriter::BufferSizeFor(c.rate, c.bits, c.channels, c.divisor), c.bytes)
            << c.rate << " " << c.bits << "x" << c.channels << " /" << c.divisor;
        // Frames are 1, 2 or 4 bytes long, so a multiple of 32 holds whole frames in every format.
        EXPECT_EQ(OutputWriter::BufferSizeFor(c.rate, c.bits, c.channels, c.divisor) % 32, 0);
    }
}

}  // namespace
}  // namespace rdl
