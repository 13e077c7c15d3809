/*
 * Checks ApplyDeviceVolume, which scales PCM samples in place by a percentage. Two tables pin down
 * the rounding of single 16-bit and 8-bit samples, and a buffer test covers odd tails, full level,
 * an unsupported width and a null pointer. The last test runs pseudo-random mixes of silence and
 * sound through the function and through a plain per-sample formula, and expects equal bytes. The
 * tests share no state, and 16-bit samples are low byte first throughout.
 */
#include "audio/device_volume.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rdl {
namespace {

struct Sixteen {
    int16_t in;
    int level;
    int16_t out;
};

TEST(DeviceVolume, SixteenBitSamplesScaleTowardZero) {
    // The product is divided by 100 and the fraction dropped on either side of zero: -32768 at 1 %
    // is -327.68 and gives -327, where rounding down would give -328. A level of -5 acts like 0.
    const Sixteen cases[] = {
        {1000, 50, 500},   {-1000, 50, -500},   {32767, 99, 32439},    {-32768, 99, -32440},
        {3, 50, 1},        {-3, 50, -1},        {-1, 99, 0},           {12345, 0, 0},
        {-32768, 1, -327}, {32767, 100, 32767}, {-32768, 100, -32768}, {77, -5, 0},
    };
    for (const Sixteen& c : cases) {
        const auto u = static_cast<uint16_t>(c.in);
        uint8_t pcm[2] = {static_cast<uint8_t>(u & 0xFF), static_cast<uint8_t>(u >> 8)};
        ApplyDeviceVolume(pcm, sizeof pcm, 16, c.level);
        const auto result = static_cast<int16_t>(static_cast<uint16_t>(pcm[0] | (pcm[1] << 8)));
        EXPECT_EQ(result, c.out) << c.in << " at " << c.level << " %";
    }
}

struct Eight {
    uint8_t in;
    int level;
    uint8_t out;
};

TEST(DeviceVolume, EightBitSamplesScaleAroundTheirZero) {
    // The distance from 127 is scaled: 255 at 50 % is 128 / 2 = 64 above, so 191, while 0 is
    // -63.5, cut to -63, so 64. Both neighbours of 127 fall back onto it.
    const Eight cases[] = {
        {127, 50, 127}, {255, 50, 191}, {0, 50, 64},   {254, 99, 252}, {0, 99, 2},
        {128, 50, 127}, {126, 50, 127}, {200, 0, 127}, {0, 0, 127},    {255, 100, 255},
    };
    for (const Eight& c : cases) {
        uint8_t pcm[1] = {c.in};
        ApplyDeviceVolume(pcm, 1, 8, c.level);
        EXPECT_EQ(pcm[0], c.out) << int{c.in} << " at " << c.level << " %";
    }
}

TEST(DeviceVolume, WholeBuffersAndOddTailsStayInBounds) {
    // Stereo 16-bit frames: every sample is scaled, the odd trailing byte is left alone.
    std::vector<uint8_t> pcm = {0xE8, 0x03, 0x18, 0xFC, 0x10, 0x27, 0xAB};
    // At 10 % the samples 1000, -1000 and 10000 become 100, -100 and 1000.
    ApplyDeviceVolume(pcm.data(), pcm.size(), 16, 10);
    const std::vector<uint8_t> expected = {0x64, 0x00, 0x9C, 0xFF, 0xE8, 0x03, 0xAB};
    EXPECT_EQ(pcm, expected);

    std::vector<uint8_t> same = {1, 2, 3, 4};
    ApplyDeviceVolume(same.data(), same.size(), 16, 100);
    ApplyDeviceVolume(same.data(), same.size(), 24, 50);  // not a format: untouched
    ApplyDeviceVolume(nullptr, 16, 16, 50);
    EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Silence is skipped eight bytes at a time: buffers mixing silent runs of every length with
// sound, at every alignment and length, give what the per-sample rule gives.
TEST(DeviceVolume, SilentRunsAndSoundGiveThePerSampleResult) {
    // Takes the buffer by value, so the caller's copy stays unscaled for the function under test.
    auto reference = [](std::vector<uint8_t> pcm, int bits, int level) {
        if (bits == 8) {
            for (uint8_t& u : pcm) u = static_cast<uint8_t>((static_cast<int32_t>(u) - 127) * level / 100 + 127);
        } else {
            // Written as i + 1 < size so that an empty buffer ends the loop at once; size() - 1
            // would wrap around at zero.
            for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
                const int32_t s = static_cast<int16_t>(static_cast<uint16_t>(pcm[i] | (pcm[i + 1] << 8)));
                const auto scaled = static_cast<uint16_t>(static_cast<int16_t>(s * level / 100));
                pcm[i] = static_cast<uint8_t>(scaled & 0xFF);
                pcm[i + 1] = static_cast<uint8_t>(scaled >> 8);
            }
        }
        return pcm;
    };
    uint32_t seed = 12345;
    auto random = [&seed] {
        // The unsigned product wraps by design. The byte is taken from bit 16 upwards because the
        // low bits of such a generator repeat after very few steps.
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (const int bits : {8, 16}) {
        const uint8_t silence = bits == 8 ? 0x7F : 0x00;
        for (const int level : {0, 1, 37, 64, 99}) {
            // The lengths sit on and around multiples of eight, where a loop over whole words
            // hands over to single bytes.
            for (size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 200u}) {
                std::vector<uint8_t> pcm(length);
                // Runs of silence and of sound, each 0..11 bytes long.
                for (size_t i = 0; i < length;) {
                    const size_t run = random() % 12;
                    const bool quiet = random() % 2 == 0;
                    // Runs may have odd lengths, so in 16 bits silence can begin or end in the
                    // middle of a sample.
                    for (size_t k = 0; k < run && i < length; ++k, ++i) pcm[i] = quiet ? silence : random();
                }
                const std::vector<uint8_t> expected = reference(pcm, bits, level);
                ApplyDeviceVolume(pcm.data(), pcm.size(), bits, level);
                EXPECT_EQ(pcm, expected) << bits << "-bit, level " << level << ", " << length << " bytes";
            }
        }
    }
}

}  // namespace
}  // namespace rdl
