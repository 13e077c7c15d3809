/*
 * Fills the 44 header bytes in memory, writing numbers by shifts so that they come out low byte
 * first whatever the host's byte order.
 */
#include "audio/wav_header.h"

#include <cstring>

namespace rdl {
namespace {

void Put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(int32_t rate, int32_t bits, int32_t channels, uint32_t dataBytes) {
    std::array<uint8_t, kWavHeaderBytes> header{};
    uint8_t* h = header.data();
    const auto blockAlign = static_cast<uint32_t>(channels * bits / 8);
    std::memcpy(h, "RIFF", 4);
    // 36 is the 44 bytes less the 8 of the RIFF tag and this field: 5 data bytes give 36 + 5 + 1 =
    // 42.
    Put32(h + 4, 36 + dataBytes + (dataBytes & 1));  // with the pad byte of an odd chunk
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, static_cast<uint32_t>(channels));
    Put32(h + 24, static_cast<uint32_t>(rate));
    // Bytes per second: 44100 * 4 = 176400 for 16-bit stereo.
    Put32(h + 28, static_cast<uint32_t>(rate) * blockAlign);
    Put16(h + 32, blockAlign);
    Put16(h + 34, static_cast<uint32_t>(bits));
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
    return header;
}

}  // namespace rdl
