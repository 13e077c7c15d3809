// The AVX2 loop for a step below one byte. Sixteen frames at a time: their byte offsets are
// carried per lane (offset and fraction, advanced by sixteen steps with one carry at most), so
// the sixteen frames read at most sixteen consecutive bytes; one load and one byte shuffle give
// their bytes, which are then scaled and added in sixteen-bit and thirty-two-bit lanes.
#include <atomic>

#include "engine/render_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RDL_HAVE_AVX2_KERNELS 1
#endif

namespace rdl {

namespace {

std::atomic<bool> g_wideKernelsEnabled{true};

}  // namespace

#ifdef RDL_HAVE_AVX2_KERNELS

namespace {

bool ProcessorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}

}  // namespace

bool WideKernelsAvailable() { return g_wideKernelsEnabled.load(std::memory_order_relaxed) && ProcessorHasAvx2(); }

__attribute__((target("avx2"))) void AddSlowStepRunAvx2(const int8_t* source, const int8_t* readLimit,
                                                         uint32_t fraction, uint32_t stepFraction, uint32_t reference,
                                                         int32_t volume, int32_t frames, int32_t* accumulator,
                                                         bool store) {
    // The lanes start at frames 0..15, one step apart.
    alignas(32) int32_t startOffsets[16];
    alignas(32) int32_t startFractions[16];
    uint32_t fr = fraction;
    int32_t off = 0;
    for (int j = 0; j < 16; ++j) {
        startOffsets[j] = off;
        startFractions[j] = static_cast<int32_t>(fr);
        fr += stepFraction;
        if (fr >= reference) {
            fr -= reference;
            ++off;
        }
    }
    // Sixteen steps are q whole bytes and r below one, r < reference: one carry at most.
    const uint64_t advance = 16 * static_cast<uint64_t>(stepFraction);
    const __m256i wholeAdvance = _mm256_set1_epi32(static_cast<int32_t>(advance / reference));
    const __m256i fractionAdvance = _mm256_set1_epi32(static_cast<int32_t>(advance % reference));
    const __m256i ref = _mm256_set1_epi32(static_cast<int32_t>(reference));
    const __m256i refLess1 = _mm256_set1_epi32(static_cast<int32_t>(reference) - 1);
    const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(volume));
    __m256i offLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(startOffsets));
    __m256i offHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(startOffsets + 8));
    __m256i frLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(startFractions));
    __m256i frHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(startFractions + 8));

    for (int32_t g = 0; g < frames; g += 16) {
        const int32_t base = _mm256_cvtsi256_si32(offLo);
        const __m256i baseLanes = _mm256_set1_epi32(base);
        const __m256i relLo = _mm256_sub_epi32(offLo, baseLanes);  // 0..15
        const __m256i relHi = _mm256_sub_epi32(offHi, baseLanes);
        const int32_t rest = frames - g;
        alignas(32) int32_t values[16];
        int32_t* target = rest >= 16 && !store ? nullptr : (store ? accumulator + g : values);
        if (source + base + 16 <= readLimit) {
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(relLo, relHi), 0xD8);
            const __m128i picks = _mm_packs_epi16(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
            const __m128i bytes =
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source + base)), picks);
            const __m256i scaled = _mm256_mullo_epi16(_mm256_cvtepi8_epi16(bytes), scale);
            const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(scaled));
            const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(scaled, 1));
            if (target == nullptr) {
                __m256i* out = reinterpret_cast<__m256i*>(accumulator + g);
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), lo));
                _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), hi));
            } else {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), lo);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + 8), hi);
            }
        } else {
            // Near the end of the image: only the bytes of the frames that are mixed are read.
            alignas(32) int32_t rel[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(rel), relLo);
            _mm256_store_si256(reinterpret_cast<__m256i*>(rel + 8), relHi);
            const int32_t count = rest < 16 ? rest : 16;
            int32_t* out = target == nullptr ? values : target;
            for (int32_t j = 0; j < count; ++j) {
                out[j] = source[base + rel[j]] * volume;
            }
            if (target == nullptr) {
                target = values;
            }
            if (store) {
                for (int32_t j = count; j < 16; ++j) {
                    out[j] = 0;
                }
            }
        }
        if (target == values) {
            const int32_t count = rest < 16 ? rest : 16;
            for (int32_t j = 0; j < count; ++j) {
                accumulator[g + j] += values[j];
            }
        }
        frLo = _mm256_add_epi32(frLo, fractionAdvance);
        frHi = _mm256_add_epi32(frHi, fractionAdvance);
        const __m256i carryLo = _mm256_cmpgt_epi32(frLo, refLess1);  // all ones where a byte is crossed
        const __m256i carryHi = _mm256_cmpgt_epi32(frHi, refLess1);
        frLo = _mm256_sub_epi32(frLo, _mm256_and_si256(carryLo, ref));
        frHi = _mm256_sub_epi32(frHi, _mm256_and_si256(carryHi, ref));
        offLo = _mm256_sub_epi32(_mm256_add_epi32(offLo, wholeAdvance), carryLo);
        offHi = _mm256_sub_epi32(_mm256_add_epi32(offHi, wholeAdvance), carryHi);
    }
}

#else

bool WideKernelsAvailable() { return false; }

void AddSlowStepRunAvx2(const int8_t*, const int8_t*, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t*, bool) {}

#endif

void SetWideKernelsEnabled(bool enabled) { g_wideKernelsEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace rdl
