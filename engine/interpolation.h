// Reading a sample between its bytes: the modes, their fixed-point weights and the one formula
// that every mixer path (the per-frame definition and the span-wise loops) evaluates.
#pragma once

#include <cstdint>
#include <string>

namespace rdl {

// The Amiga models play each channel as the chip does (every byte held until the next, without
// aliasing at the output rate) and put the model's filters after the mix (render_amiga.cpp).
enum Interpolation : int32_t {
    InterpNone = 0,
    InterpLinear = 1,
    InterpCubic = 2,
    InterpSinc = 3,
    InterpAmiga500 = 4,
    InterpAmiga1200 = 5,
};
constexpr int32_t kInterpolationModes = 6;
constexpr bool IsAmigaModel(int32_t mode) {
    return mode == InterpAmiga500 || mode == InterpAmiga1200;
}

// "none", "linear", "cubic", "sinc", "a500", "a1200"; nullptr outside the modes.
const char* InterpolationName(int32_t mode);
// The mode of such a name, or -1.
int32_t InterpolationOfName(const std::string& name);

// A fraction of a byte is read as one of 1024 phases; the weights are in 1/16384.
constexpr int kInterpPhaseBits = 10;
constexpr int32_t kInterpPhases = 1 << kInterpPhaseBits;
constexpr int kInterpWeightBits = 14;
constexpr int32_t kInterpUnit = 1 << kInterpWeightBits;

// Rows of weights per phase, each summing to kInterpUnit: a Kaiser-windowed sinc for the bytes
// at offsets -3..4 from the frame's byte.
const int16_t* SincWeights();  // [kInterpPhases][8]

// The Catmull-Rom spline through the bytes p0..p3 (offsets -1..2), times the volume, as the
// polynomial p1 + t (c + t (b + t a)) / 2 in t = phase / 1024, with its coefficients scaled so
// that the products stay within 32 bits for volumes up to 64: a, b << 10, c << 13 and
// (p1 << 14) + 1/2 for the rounding. The value comes out held within the byte range times the
// volume. The wide loop works out the same coefficients once per byte.
struct CubicCoefficients {
    int32_t a, b, c, d;
};
inline CubicCoefficients CubicOf(int32_t p0, int32_t p1, int32_t p2, int32_t p3, int32_t volume) {
    return {(3 * (p1 - p2) + p3 - p0) * volume, (2 * p0 - 5 * p1 + 4 * p2 - p3) * volume * 1024,
            (p2 - p0) * volume * (1 << 13), p1 * volume * kInterpUnit + (kInterpUnit >> 1)};
}
inline int32_t CubicAt(const CubicCoefficients& k, int32_t t, int32_t volume) {
    const int32_t u = (k.b + k.a * t) >> 7;  // b + t a in 1/8
    const int32_t v = (k.c + u * t) >> 10;   // c + t (b + t a) in 1/8
    const int32_t w = k.d + v * t;           // the value in 1/16384, plus 1/2
    const int32_t low = -128 * volume * kInterpUnit + (kInterpUnit >> 1);
    const int32_t high = 127 * volume * kInterpUnit + (kInterpUnit >> 1);
    return (w < low ? low : w > high ? high : w) >> kInterpWeightBits;
}

// phase = (fraction * PhaseMultiplier(reference)) >> kPhaseShift lies below kInterpPhases for
// every fraction below the reference (rounded down, so it never reaches the next byte), and the
// product stays below 2^32.
constexpr int kPhaseShift = 32 - kInterpPhaseBits;
inline uint64_t PhaseMultiplier(int32_t reference) {
    return reference > 0 ? (uint64_t{1} << 32) / static_cast<uint64_t>(reference) : 0;
}

// The bytes a mode reads before and after the frame's own byte.
constexpr int32_t InterpBefore(int32_t mode) {
    return mode == InterpSinc ? 3 : mode == InterpCubic ? 1 : 0;
}
constexpr int32_t InterpAfter(int32_t mode) {
    return mode == InterpSinc ? 4 : mode == InterpCubic ? 2 : 1;
}

// The channel value (sample times volume, rounded to the nearest) from the taps at offsets
// -InterpBefore..InterpAfter (taps[0] is the earliest), for volumes 0..64. The sample is held
// within the byte range, so that every later stage sees values of the size it sees without
// interpolation.
template <int32_t Mode>
inline int32_t InterpolateTaps(const int32_t* taps, uint32_t phase, int32_t volume) {
    if constexpr (Mode == InterpLinear) {
        // A weighted mean of two bytes never leaves their range.
        const int32_t sample = taps[0] * kInterpUnit + (taps[1] - taps[0]) * static_cast<int32_t>(phase << 4);
        return (sample * volume + (kInterpUnit >> 1)) >> kInterpWeightBits;
    } else if constexpr (Mode == InterpCubic) {
        return CubicAt(CubicOf(taps[0], taps[1], taps[2], taps[3], volume), static_cast<int32_t>(phase), volume);
    } else {
        const int16_t* w = SincWeights() + 8 * phase;
        int32_t sum = 0;
        for (int k = 0; k < 8; ++k) {
            sum += taps[k] * w[k];
        }
        sum = sum < -128 * kInterpUnit ? -128 * kInterpUnit : sum > 127 * kInterpUnit ? 127 * kInterpUnit : sum;
        return (sum * volume + (kInterpUnit >> 1)) >> kInterpWeightBits;
    }
}

}  // namespace rdl

namespace rdl {

struct Voice;

// The value voice `v` gives at its present position in an interpolating mode (per-frame
// definition): the taps come from the bytes around the position as the play state reads them.
// Past a one-shot sample's end and before a note's first byte they are silent; within a loop they
// come round from the loop's other end, as the loop plays.
int32_t InterpolatedValue(int32_t mode, const Voice& v, int32_t reference, int32_t volume);

}  // namespace rdl

namespace rdl {

// Stereo separation of a finished frame, percent 0 (both sides the mean) .. 100 (unchanged):
// A' = A (1 + s) / 2 + B (1 - s) / 2 and B' likewise, with s = percent / 100, in 1/32768.
inline int32_t SeparationWeight(int32_t percent) {
    return ((100 + percent) * 16384 + 50) / 100;
}
inline void SeparateFrame(int32_t& a, int32_t& b, int32_t weight) {
    const int32_t other = 32768 - weight;
    const int32_t newA = (a * weight + b * other + 16384) >> 15;
    const int32_t newB = (b * weight + a * other + 16384) >> 15;
    a = newA;
    b = newB;
}

}  // namespace rdl
