// The AVX2 loop of the interpolating mixer. Eight frames per pass: their byte offsets and
// fractions come per lane as in the nearest-byte loop; the bytes of each pair of taps are
// shuffled out of a sixteen-byte window per four frames into 16-bit pairs, the weight rows are
// transposed into the same pairs, and one multiply-add per pair sums them.
#include <cstddef>
#include <cstring>

#include "engine/interpolation.h"
#include "engine/render_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RDL_HAVE_AVX2_INTERP 1
#endif

namespace rdl {

#ifdef RDL_HAVE_AVX2_INTERP

namespace {

// The weight rows of frames j and j + 4, side by side.
__attribute__((target("avx2"), always_inline)) inline __m256i TwoRows(const int16_t* weights, const int32_t* phases,
                                                                      int j) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(weights + 8 * phases[j + 4]),
                               reinterpret_cast<const __m128i*>(weights + 8 * phases[j]));
}

template <int Taps, bool Store>
__attribute__((target("avx2"))) int32_t InterpolateGroups(const int16_t* weights, const int8_t* first,
                                                          uint32_t fraction, uint32_t stepFraction, uint32_t reference,
                                                          uint32_t phaseMultiplier, int32_t volume, int32_t groups,
                                                          int32_t* out) {
    // Frame j of a group whose first frame has the fraction f: j * stepFraction = q_j * reference
    // + r_j; its byte is q_j on, plus one when f + r_j reaches the reference (f > t_j), and its
    // fraction f + r_j less the reference in that case.
    alignas(32) int32_t q[8];
    alignas(32) int32_t r[8];
    alignas(32) int32_t t[8];
    for (int j = 0; j < 8; ++j) {
        const uint64_t product = static_cast<uint64_t>(j) * stepFraction;
        q[j] = static_cast<int32_t>(product / reference);
        r[j] = static_cast<int32_t>(product % reference);
        t[j] = static_cast<int32_t>(reference) - r[j] - 1;
    }
    const __m256i qv = _mm256_load_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i rv = _mm256_load_si256(reinterpret_cast<const __m256i*>(r));
    const __m256i tv = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i refLanes = _mm256_set1_epi32(static_cast<int32_t>(reference));
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int32_t>(phaseMultiplier));
    const __m256i scale = _mm256_set1_epi32(volume);
    const __m256i rounding = _mm256_set1_epi32(kInterpUnit >> 1);
    const __m256i low = _mm256_set1_epi32(-128 * kInterpUnit);
    const __m256i high = _mm256_set1_epi32(127 * kInterpUnit);
    // Byte shuffles per lane: [none, o, none, o + 1] puts the two bytes in the high halves of
    // two 16-bit words (256 times their value).
    const __m256i pickBase = _mm256_set1_epi32(0x01800080);
    const __m256i pickPair = _mm256_set1_epi32(0x02000200);
    const uint64_t eight = 8 * static_cast<uint64_t>(stepFraction);
    const int32_t groupWhole = static_cast<int32_t>(eight / reference);
    const uint32_t groupPartial = static_cast<uint32_t>(eight % reference);
    uint32_t f = fraction;
    int32_t base = 0;
    for (int32_t g = 0; g < groups; ++g) {
        const __m256i lanes = _mm256_set1_epi32(static_cast<int32_t>(f));
        const __m256i carry = _mm256_cmpgt_epi32(lanes, tv);
        const __m256i rel = _mm256_sub_epi32(qv, carry);
        const __m256i frac = _mm256_sub_epi32(_mm256_add_epi32(lanes, rv), _mm256_and_si256(carry, refLanes));
        const __m256i phase = _mm256_srli_epi32(_mm256_mullo_epi32(frac, multiplier), kPhaseShift);
        const int32_t second = base + q[4] + (static_cast<int32_t>(f) > t[4] ? 1 : 0);
        const __m256i window = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(first + second),
                                                   reinterpret_cast<const __m128i*>(first + base));
        const __m256i offset = _mm256_sub_epi32(rel, _mm256_shuffle_epi32(rel, 0));
        const __m256i pick =
            _mm256_add_epi32(pickBase, _mm256_add_epi32(_mm256_slli_epi32(offset, 8), _mm256_slli_epi32(offset, 24)));
        __m256i sum;
        if constexpr (Taps == 2) {
            const __m256i w = _mm256_slli_epi32(phase, 4);
            const __m256i pair =
                _mm256_add_epi32(_mm256_sub_epi32(_mm256_set1_epi32(kInterpUnit), w), _mm256_slli_epi32(w, 16));
            sum = _mm256_madd_epi16(_mm256_shuffle_epi8(window, pick), pair);
        } else {
            if constexpr (Taps == 4) {
                // The Catmull-Rom weights from the phase, as CubicRow computes them.
                const __m256i t1 = _mm256_slli_epi32(phase, 4);
                const __m256i t2 = _mm256_srli_epi32(_mm256_mullo_epi32(phase, phase), 6);
                const __m256i t3 = _mm256_srai_epi32(_mm256_mullo_epi32(t2, phase), 10);
                const __m256i twoT2 = _mm256_add_epi32(t2, t2);
                const __m256i threeT3 = _mm256_add_epi32(_mm256_add_epi32(t3, t3), t3);
                const __m256i before = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_sub_epi32(twoT2, t3), t1), 1);
                const __m256i next = _mm256_srai_epi32(
                    _mm256_add_epi32(_mm256_sub_epi32(_mm256_add_epi32(twoT2, twoT2), threeT3), t1), 1);
                const __m256i after = _mm256_srai_epi32(_mm256_sub_epi32(t3, t2), 1);
                const __m256i own = _mm256_sub_epi32(
                    _mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(kInterpUnit), before), next), after);
                const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
                const __m256i w0 = _mm256_or_si256(_mm256_and_si256(before, lowHalf), _mm256_slli_epi32(own, 16));
                const __m256i w1 = _mm256_or_si256(_mm256_and_si256(next, lowHalf), _mm256_slli_epi32(after, 16));
                sum = _mm256_add_epi32(
                    _mm256_madd_epi16(_mm256_shuffle_epi8(window, pick), w0),
                    _mm256_madd_epi16(_mm256_shuffle_epi8(window, _mm256_add_epi32(pick, pickPair)), w1));
            } else {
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
                const __m256i w0 = _mm256_unpacklo_epi64(t0, t2);
                const __m256i w1 = _mm256_unpackhi_epi64(t0, t2);
                const __m256i w2 = _mm256_unpacklo_epi64(t1, t3);
                const __m256i w3 = _mm256_unpackhi_epi64(t1, t3);
                const __m256i p1 = _mm256_add_epi32(pick, pickPair);
                const __m256i p2 = _mm256_add_epi32(p1, pickPair);
                const __m256i p3 = _mm256_add_epi32(p2, pickPair);
                sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(window, pick), w0),
                                                        _mm256_madd_epi16(_mm256_shuffle_epi8(window, p1), w1)),
                                       _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(window, p2), w2),
                                                        _mm256_madd_epi16(_mm256_shuffle_epi8(window, p3), w3)));
            }
        }
        __m256i sample = _mm256_srai_epi32(sum, 8);  // the bytes were 256 times their value
        if constexpr (Taps != 2) {
            sample = _mm256_min_epi32(_mm256_max_epi32(sample, low), high);
        }
        const __m256i value =
            _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(sample, scale), rounding), kInterpWeightBits);
        __m256i* to = reinterpret_cast<__m256i*>(out + 8 * g);
        if constexpr (Store) {
            _mm256_storeu_si256(to, value);
        } else {
            _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), value));
        }
        f += groupPartial;
        const int32_t step = f >= reference ? 1 : 0;
        f -= reference & static_cast<uint32_t>(-step);
        base += groupWhole + step;
    }
    return 8 * groups;
}

}  // namespace

int32_t InterpolateSlowStepAvx2(int taps, const int16_t* weights, const int8_t* first, const int8_t* readLimit,
                                uint32_t fraction, uint32_t stepFraction, uint32_t reference, uint32_t phaseMultiplier,
                                int32_t volume, int32_t frames, int32_t* out, bool store) {
    if (!WideKernelsAvailable() || frames < 8) return 0;
    // The last group's second window starts at most at the byte of its last frame.
    int32_t groups = frames / 8;
    while (groups > 0) {
        const uint64_t lastByte = (fraction + static_cast<uint64_t>(8 * groups - 1) * stepFraction) / reference;
        if (readLimit - first >= static_cast<ptrdiff_t>(lastByte) + 16) break;
        --groups;
    }
    if (groups == 0) return 0;
    const auto run = [&](auto kernel) {
        return kernel(weights, first, fraction, stepFraction, reference, phaseMultiplier, volume, groups, out);
    };
    switch (taps) {
        case 2:
            return store ? run(InterpolateGroups<2, true>) : run(InterpolateGroups<2, false>);
        case 4:
            return store ? run(InterpolateGroups<4, true>) : run(InterpolateGroups<4, false>);
        default:
            return store ? run(InterpolateGroups<8, true>) : run(InterpolateGroups<8, false>);
    }
}

#else

int32_t InterpolateSlowStepAvx2(int, const int16_t*, const int8_t*, const int8_t*, uint32_t, uint32_t, uint32_t,
                                uint32_t, int32_t, int32_t, int32_t*, bool) {
    return 0;
}

#endif

}  // namespace rdl
