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
    ApplyDeviceVolume(pcm.data(), pcm.size(), 16, 10);
    const std::vector<uint8_t> expected = {0x64, 0x00, 0x9C, 0xFF, 0xE8, 0x03, 0xAB};
    EXPECT_EQ(pcm, expected);

    std::vector<uint8_t> same = {1, 2, 3, 4};
    ApplyDeviceVolume(same.data(), same.size(), 16, 100);
    ApplyDeviceVolume(same.data(), same.size(), 24, 50);  // not a format: untouched
    ApplyDeviceVolume(nullptr, 16, 16, 50);
    EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace rdl
