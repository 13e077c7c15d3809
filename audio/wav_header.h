#pragma once
// The 44-byte RIFF WAVE header of plain PCM.
#include <array>
#include <cstdint>

namespace rdl {

constexpr int kWavHeaderBytes = 44;

// A canonical header: "RIFF", size, "WAVE", a 16-byte "fmt " chunk (format 1 = PCM) and the
// "data" chunk header for dataBytes bytes of sample data. All numbers little-endian. An odd
// dataBytes is followed in the file by a pad byte, which the RIFF size includes.
std::array<uint8_t, kWavHeaderBytes> MakeWavHeader(int32_t rate, int32_t bits, int32_t channels, uint32_t dataBytes);

}  // namespace rdl
