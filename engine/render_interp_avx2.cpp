// The AVX2 loops of the interpolating mixer, eight frames per pass. The frames' byte offsets and
// fractions come per lane as in the nearest-byte loop. Linear and Cubic work out their
// polynomial's coefficients once per sample byte and pick each frame's by a permutation; Sinc
// shuffles the bytes of each pair of taps out of a sixteen-byte window per four frames into
// 16-bit pairs, transposes the weight rows into the same pairs, and multiplies and adds them.
#include <cstddef>
#include <cstring>

#include "engine/engine_types.h"
#include "engine/interpolation.h"
#include "engine/render_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RDL_HAVE_AVX2_INTERP 1
#endif

namespace rdl {

#ifdef RDL_HAVE_AVX2_INTERP

namespace {

// Coefficients per sample byte, with room for the eight a pass loads past the last one.
constexpr int32_t kCoefficientRoom = kRenderSpan + 24;

// The weight rows of frames j and j + 4, side by side.
__attribute__((target("avx2"), always_inline)) inline __m256i TwoRows(const int16_t* weights, const int32_t* phases,
                                                                      int j) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(weights + 8 * phases[j + 4]),
                               reinterpret_cast<const __m128i*>(weights + 8 * phases[j]));
}

// Each frame's coefficient: the one of its byte among the eight from `base` on.
__attribute__((target("avx2"), always_inline)) inline __m256i PickCoefficients(const int32_t* coefficients,
                                                                               int32_t base, __m256i rel) {
    return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(coefficients + base)), rel);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Bytes8(const int8_t* at) {
    return _mm256_cvtepi8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// The coefficients of bytes [0, count) of `at` (Linear: p1 << 14 and (p2 - p1) << 4; Cubic: those
// of CubicOf), zeros for the eight after them. Bytes up to 10 past a byte may be loaded, never at
// or beyond `readLimit`; the bytes read for [0, count) are those the frames' taps read.
template <int32_t Mode>
__attribute__((target("avx2"))) void Coefficients(const int8_t* at, const int8_t* readLimit, int32_t count,
                                                  int32_t volume, int32_t* const* into) {
    const __m256i scale = _mm256_set1_epi32(volume);
    const __m256i half = _mm256_set1_epi32(kInterpUnit >> 1);
    int32_t k = 0;
    for (; k < count && readLimit - (at + k) >= 11; k += 8) {
        const __m256i p1 = Bytes8(at + k);
        const __m256i p2 = Bytes8(at + k + 1);
        if constexpr (Mode == InterpLinear) {
            const __m256i v1 = _mm256_mullo_epi32(p1, scale);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(into[0] + k),
                                _mm256_add_epi32(_mm256_slli_epi32(v1, kInterpWeightBits), half));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(into[1] + k),
                                _mm256_slli_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(p2, scale), v1), 4));
        } else {
            const __m256i p0 = Bytes8(at + k - 1);
            const __m256i p3 = Bytes8(at + k + 2);
            const __m256i d12 = _mm256_sub_epi32(p1, p2);
            const __m256i a =
                _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(d12, d12), d12), p3), p0);
            // 2 p0 - 5 p1 + 4 p2 - p3 = 2 (p0 - p1) - 3 p1 + 4 p2 - p3
            const __m256i b = _mm256_sub_epi32(
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_sub_epi32(p0, p1), 1), _mm256_slli_epi32(p2, 2)),
                _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(p1, p1), p1), p3));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(into[0] + k), _mm256_mullo_epi32(a, scale));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(into[1] + k),
                                _mm256_slli_epi32(_mm256_mullo_epi32(b, scale), 10));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(into[2] + k),
                                _mm256_slli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(p2, p0), scale), 13));
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(into[3] + k),
                _mm256_add_epi32(_mm256_slli_epi32(_mm256_mullo_epi32(p1, scale), kInterpWeightBits), half));
        }
    }
    for (; k < count; ++k) {
        if constexpr (Mode == InterpLinear) {
            into[0][k] = at[k] * volume * kInterpUnit + (kInterpUnit >> 1);
            into[1][k] = (at[k + 1] * volume - at[k] * volume) * 16;
        } else {
            const CubicCoefficients c = CubicOf(at[k - 1], at[k], at[k + 1], at[k + 2], volume);
            into[0][k] = c.a;
            into[1][k] = c.b;
            into[2][k] = c.c;
            into[3][k] = c.d;
        }
    }
    for (int i = 0; i < (Mode == InterpLinear ? 2 : 4); ++i) {
        std::memset(into[i] + k, 0, 8 * sizeof(int32_t));
    }
}

// One pass of eight frames: the constants of a run, and the values of the pass whose first frame
// has the fraction f and lies `base` bytes on.
template <int32_t Mode>
struct Pass {
    const int16_t* weights;
    const int8_t* at;
    const int32_t* const* coefficients;
    int32_t q4, t4;
    __m256i qv, rv, tv, refLanes, multiplier, scale, rounding, low, high, valueLow, valueHigh, pickBase, pickPair;

    __attribute__((target("avx2"), always_inline)) inline __m256i Value(uint32_t f, int32_t base) const {
        const __m256i lanes = _mm256_set1_epi32(static_cast<int32_t>(f));
        const __m256i carry = _mm256_cmpgt_epi32(lanes, tv);
        const __m256i rel = _mm256_sub_epi32(qv, carry);
        const __m256i frac = _mm256_sub_epi32(_mm256_add_epi32(lanes, rv), _mm256_and_si256(carry, refLanes));
        const __m256i phase = _mm256_srli_epi32(_mm256_mullo_epi32(frac, multiplier), kPhaseShift);
        __m256i sample;
        if constexpr (Mode == InterpSinc) {
            const int32_t second = base + q4 + (static_cast<int32_t>(f) > t4 ? 1 : 0);
            const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(at + second),
                                                       reinterpret_cast<const __m128i*>(at + base));
            const __m256i offset = _mm256_sub_epi32(rel, _mm256_shuffle_epi32(rel, 0));
            const __m256i pick = _mm256_add_epi32(
                pickBase, _mm256_add_epi32(_mm256_slli_epi32(offset, 8), _mm256_slli_epi32(offset, 24)));
            alignas(32) int32_t phases[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(phases), phase);
            const __m256i y0 = TwoRows(weights, phases, 0);
            const __m256i y1 = TwoRows(weights, phases, 1);
            const __m256i y2 = TwoRows(weights, phases, 2);
            const __m256i y3 = TwoRows(weights, phases, 3);
            const __m256i t0 = _mm256_unpacklo_epi32(y0, y1);
            const __m256i t1 = _mm256_unpackhi_epi32(y0, y1);
            const __m256i t2 = _mm256_unpacklo_epi32(y2, y3);
            const __m256i t3 = _mm256_unpackhi_epi32(y2, y3);
            const __m256i p1 = _mm256_add_epi32(pick, pickPair);
            const __m256i p2 = _mm256_add_epi32(p1, pickPair);
            const __m256i p3 = _mm256_add_epi32(p2, pickPair);
            const __m256i sum = _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(window, pick), _mm256_unpacklo_epi64(t0, t2)),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(window, p1), _mm256_unpackhi_epi64(t0, t2))),
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(window, p2), _mm256_unpacklo_epi64(t1, t3)),
                                 _mm256_madd_epi16(_mm256_shuffle_epi8(window, p3), _mm256_unpackhi_epi64(t1, t3))));
            sample = _mm256_srai_epi32(sum, 8);  // the bytes were 256 times their value
        } else {
            // The coefficients carry the volume and the rounding already.
            if constexpr (Mode == InterpLinear) {
                return _mm256_srai_epi32(
                    _mm256_add_epi32(PickCoefficients(coefficients[0], base, rel),
                                     _mm256_mullo_epi32(PickCoefficients(coefficients[1], base, rel), phase)),
                    kInterpWeightBits);
            } else {
                const __m256i u = _mm256_srai_epi32(
                    _mm256_add_epi32(PickCoefficients(coefficients[1], base, rel),
                                     _mm256_mullo_epi32(PickCoefficients(coefficients[0], base, rel), phase)),
                    7);
                const __m256i v = _mm256_srai_epi32(
                    _mm256_add_epi32(PickCoefficients(coefficients[2], base, rel), _mm256_mullo_epi32(u, phase)), 10);
                const __m256i w =
                    _mm256_add_epi32(PickCoefficients(coefficients[3], base, rel), _mm256_mullo_epi32(v, phase));
                return _mm256_srai_epi32(_mm256_min_epi32(_mm256_max_epi32(w, valueLow), valueHigh), kInterpWeightBits);
            }
        }
        sample = _mm256_min_epi32(_mm256_max_epi32(sample, low), high);
        return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sample, scale), rounding), kInterpWeightBits);
    }
};

template <bool Store>
__attribute__((target("avx2"), always_inline)) inline void Put(int32_t* to, __m256i value) {
    if constexpr (Store) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), value);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                            _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(to)), value));
    }
}

template <int32_t Mode, bool Store>
__attribute__((target("avx2"))) void InterpolateGroups(const int16_t* weights, const int8_t* at,
                                                       const int32_t* const* coefficients, uint32_t fraction,
                                                       uint32_t stepFraction, uint32_t reference,
                                                       uint32_t phaseMultiplier, int32_t volume, int32_t frames,
                                                       int32_t* out, int32_t* lastTwo) {
    // Frame j of a pass whose first frame has the fraction f: j * stepFraction = q_j * reference
    // + r_j; its byte is q_j on, plus one when f + r_j reaches the reference (f > t_j), and its
    // fraction f + r_j less the reference in that case.
    alignas(32) int32_t q[8];
    alignas(32) int32_t r[8];
    alignas(32) int32_t t[8];
    int32_t whole = 0;
    uint32_t part = 0;
    for (int j = 0; j < 8; ++j) {
        q[j] = whole;
        r[j] = static_cast<int32_t>(part);
        t[j] = static_cast<int32_t>(reference - part) - 1;
        part += stepFraction;  // below twice the reference: one carry at most
        if (part >= reference) {
            part -= reference;
            ++whole;
        }
    }
    Pass<Mode> pass;
    pass.weights = weights;
    pass.at = at;
    pass.coefficients = coefficients;
    pass.q4 = q[4];
    pass.t4 = t[4];
    pass.qv = _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
    pass.rv = _mm256_load_si256(reinterpret_cast<const __m256i*>(r));
    pass.tv = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    pass.refLanes = _mm256_set1_epi32(static_cast<int32_t>(reference));
    pass.multiplier = _mm256_set1_epi32(static_cast<int32_t>(phaseMultiplier));
    pass.scale = _mm256_set1_epi32(volume);
    pass.rounding = _mm256_set1_epi32(kInterpUnit >> 1);
    pass.low = _mm256_set1_epi32(-128 * kInterpUnit);
    pass.high = _mm256_set1_epi32(127 * kInterpUnit);
    pass.valueLow = _mm256_set1_epi32(-128 * volume * kInterpUnit + (kInterpUnit >> 1));
    pass.valueHigh = _mm256_set1_epi32(127 * volume * kInterpUnit + (kInterpUnit >> 1));
    // Byte shuffles per lane: [none, o, none, o + 1] puts the two bytes in the high halves of
    // two 16-bit words (256 times their value).
    pass.pickBase = _mm256_set1_epi32(0x01800080);
    pass.pickPair = _mm256_set1_epi32(0x02000200);
    const int32_t groupWhole = whole;
    const uint32_t groupPartial = part;
    uint32_t f = fraction;
    int32_t base = 0;
    const auto advance = [&](uint32_t& fr, int32_t& by) {
        fr += groupPartial;
        const int32_t carry = fr >= reference ? 1 : 0;
        fr -= reference & static_cast<uint32_t>(-carry);
        by += groupWhole + carry;
    };
    __m256i before = _mm256_setzero_si256();
    __m256i value = _mm256_setzero_si256();
    const int32_t whole8 = frames / 8;
    int32_t g = 0;
    // Two passes at a time: their chains of multiplies overlap.
    for (; g + 2 <= whole8; g += 2) {
        uint32_t f2 = f;
        int32_t base2 = base;
        advance(f2, base2);
        before = pass.Value(f, base);
        value = pass.Value(f2, base2);
        Put<Store>(out + 8 * g, before);
        Put<Store>(out + 8 * g + 8, value);
        f = f2;
        base = base2;
        advance(f, base);
    }
    for (; g < whole8; ++g) {
        before = value;
        value = pass.Value(f, base);
        Put<Store>(out + 8 * g, value);
        advance(f, base);
    }
    if (frames > 8 * g) {
        // The last frames: only theirs are touched.
        before = value;
        value = pass.Value(f, base);
        int32_t* to = out + 8 * g;
        const __m256i mask =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(frames - 8 * g), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_epi32(to, mask, Store ? value : _mm256_add_epi32(_mm256_maskload_epi32(to, mask), value));
        ++g;
    }
    // The values of the last two frames, for the channel's record.
    alignas(32) int32_t recent[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(recent), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(recent + 8), value);
    const int32_t last = 8 + (frames - 1) - 8 * (g - 1);
    lastTwo[0] = recent[last - 1];
    lastTwo[1] = recent[last];
}

template <int32_t Mode>
__attribute__((target("avx2"))) int32_t RunMode(const int8_t* at, const int8_t* readLimit, uint32_t fraction,
                                                uint32_t stepFraction, uint32_t reference, uint32_t phaseMultiplier,
                                                int32_t volume, int32_t frames, int32_t* out, bool store,
                                                int32_t* lastTwo) {
    const int32_t lastByte =
        static_cast<int32_t>((fraction + static_cast<uint64_t>(frames - 1) * stepFraction) / reference);
    alignas(32) int32_t store0[Mode == InterpSinc ? 1 : kCoefficientRoom];
    alignas(32) int32_t store1[Mode == InterpSinc ? 1 : kCoefficientRoom];
    alignas(32) int32_t store2[Mode == InterpCubic ? kCoefficientRoom : 1];
    alignas(32) int32_t store3[Mode == InterpCubic ? kCoefficientRoom : 1];
    int32_t* const coefficients[4] = {store0, store1, store2, store3};
    const int16_t* weights = SincWeights();
    const int8_t* first = at;
    if constexpr (Mode == InterpSinc) {
        first = at - InterpBefore(InterpSinc);
    } else {
        Coefficients<Mode>(at, readLimit, lastByte + 1, volume, coefficients);
    }
    if (store) {
        InterpolateGroups<Mode, true>(weights, first, coefficients, fraction, stepFraction, reference, phaseMultiplier,
                                      volume, frames, out, lastTwo);
    } else {
        InterpolateGroups<Mode, false>(weights, first, coefficients, fraction, stepFraction, reference, phaseMultiplier,
                                       volume, frames, out, lastTwo);
    }
    return frames;
}

}  // namespace

int32_t InterpolateSlowStepAvx2(int32_t mode, const int8_t* at, const int8_t* readLimit, uint32_t fraction,
                                uint32_t stepFraction, uint32_t reference, uint32_t phaseMultiplier, int32_t volume,
                                int32_t frames, int32_t* out, bool store, int32_t* lastTwo) {
    if (!WideKernelsAvailable() || frames < 8 || frames > kRenderSpan) return 0;
    if (mode == InterpSinc) {
        // A pass's second window starts at most at the byte of the last frame of the pass (a
        // last pass that is cut short still has its eight lanes), three bytes before it; near
        // the end of the image the loop stops at a whole pass.
        const auto fits = [&](int32_t count) {
            const int32_t lanes = (count + 7) & ~7;
            const uint64_t lastByte = (fraction + static_cast<uint64_t>(lanes - 1) * stepFraction) / reference;
            return readLimit - at >= static_cast<ptrdiff_t>(lastByte) + 13;
        };
        if (!fits(frames)) {
            frames &= ~7;
            while (frames > 0 && !fits(frames)) frames -= 8;
            if (frames == 0) return 0;
        }
    }
    switch (mode) {
        case InterpLinear:
            return RunMode<InterpLinear>(at, readLimit, fraction, stepFraction, reference, phaseMultiplier, volume,
                                         frames, out, store, lastTwo);
        case InterpCubic:
            return RunMode<InterpCubic>(at, readLimit, fraction, stepFraction, reference, phaseMultiplier, volume,
                                        frames, out, store, lastTwo);
        default:
            return RunMode<InterpSinc>(at, readLimit, fraction, stepFraction, reference, phaseMultiplier, volume,
                                       frames, out, store, lastTwo);
    }
}

#else

int32_t InterpolateSlowStepAvx2(int32_t, const int8_t*, const int8_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t,
                                int32_t, int32_t*, bool, int32_t*) {
    return 0;
}

#endif

}  // namespace rdl
