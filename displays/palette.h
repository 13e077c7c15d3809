#pragma once
// One colour of an 8-bit picture's palette.

#include <cstdint>

namespace rdl {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace rdl
