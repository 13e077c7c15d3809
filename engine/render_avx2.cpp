// The AVX2 loop for a step below one byte. Sixteen frames at a time: their byte offsets are
// carried per lane (offset and fraction, advanced by sixteen steps with one carry at most), so
// the sixteen frames read at most sixteen consecutive bytes; one load and one byte shuffle give
// their bytes, which are then scaled and added in sixteen-bit and thirty-two-bit lanes.
#include <atomic>
#include <cstddef>
#include <cstring>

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

// The byte offsets of the frames of a group from its first frame's byte, for one step: the same
// for every run of a note, so each thread keeps the last few it used.
struct StepPlan {
    uint32_t step = 0;
    uint32_t stepFraction = 0;
    uint32_t reference = 0;                   // 0: empty
    alignas(32) int32_t wholeSteps[16] = {};  // j * step + floor(j * stepFraction / reference)
    alignas(32) int32_t carryBelow[16] = {};  // reference - (j * stepFraction) % reference - 1
    int32_t whole8 = 0;                       // the same for j = 8 and 16, the next group's first frame
    uint32_t partial8 = 0;
    int32_t whole16 = 0;
    uint32_t partial16 = 0;
};

// The next group's first byte and fraction: the group's whole bytes, plus one when the
// fraction carries.
inline void NextGroup(uint32_t& f, int32_t& base, int32_t groupWhole, uint32_t groupPartial, uint32_t reference) {
    f += groupPartial;
    const int32_t carry = f >= reference ? 1 : 0;
    f -= reference & static_cast<uint32_t>(-carry);
    base += groupWhole + carry;
}

// The frames from g on, one at a time in groups of Lanes, reading only the bytes of the frames
// that are mixed (the last frames, and every frame near the end of the image). Leaves g at the
// first group start at or after `frames`, with f and base for it.
template <int Lanes>
inline void MixTail(const int8_t* source, const int32_t* wholeSteps, const int32_t* carryBelow, int32_t groupWhole,
                    uint32_t groupPartial, uint32_t reference, int32_t volume, int32_t& g, int32_t frames, uint32_t& f,
                    int32_t& base, int32_t* accumulator, bool store) {
    for (; g < frames; g += Lanes) {
        const int32_t count = frames - g < Lanes ? frames - g : Lanes;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t rel = wholeSteps[j] + (static_cast<int32_t>(f) > carryBelow[j] ? 1 : 0);
            const int32_t value = source[base + rel] * volume;
            accumulator[g + j] = store ? value : accumulator[g + j] + value;
        }
        NextGroup(f, base, groupWhole, groupPartial, reference);
    }
}

// The byte and fraction of frame `frames`, from those of the group start g at or after it (at
// most fifteen frames later): j frames back is wholeSteps[j] bytes and the fraction
// reference - carryBelow[j] - 1 less, one byte more where that fraction borrows.
inline RunEnd EndBefore(const StepPlan& plan, int32_t g, int32_t frames, uint32_t f, int32_t base, uint32_t reference) {
    const int32_t back = g - frames;
    const uint32_t backPart = reference - static_cast<uint32_t>(plan.carryBelow[back]) - 1;
    const uint32_t borrow = f < backPart ? 1 : 0;
    return RunEnd{static_cast<uint32_t>(base - plan.wholeSteps[back]) - borrow,
                  f + (borrow != 0 ? reference : 0) - backPart};
}

// Whether the bytes up to `room` past the last frame's lie before readLimit. A bound first, from
// the plan (each group carries at most one byte); the division only when the bound is too high.
inline bool LastByteRoom(const StepPlan& plan, int32_t lanes, int32_t groupWhole, const int8_t* source,
                         const int8_t* readLimit, uint32_t step, uint32_t fraction, uint32_t stepFraction,
                         uint32_t reference, int32_t frames, int64_t room) {
    const int64_t available = readLimit - source;
    const int32_t groups = (frames - 1) / lanes;
    const int64_t bound = static_cast<int64_t>(groups) * (groupWhole + 1) + plan.wholeSteps[(frames - 1) % lanes] + 1;
    if (available >= bound + room) return true;
    const int64_t lastByte =
        static_cast<int64_t>(frames - 1) * step +
        static_cast<int64_t>((fraction + static_cast<uint64_t>(frames - 1) * stepFraction) / reference);
    return available >= lastByte + room;
}

// Fills a plan for the step (out of line: most runs find theirs made).
__attribute__((noinline)) void MakePlan(StepPlan& plan, uint32_t step, uint32_t stepFraction, uint32_t reference) {
    // j * stepFraction as quotient and remainder, one step at a time: stepFraction < reference,
    // so each step carries at most once (a vibrato makes a new plan every tick; no divisions).
    uint32_t whole = 0;
    uint32_t part = 0;
    for (uint32_t j = 0; j <= 16; ++j) {
        if (j == 8) {
            plan.whole8 = static_cast<int32_t>(whole);
            plan.partial8 = part;
        }
        if (j == 16) {
            plan.whole16 = static_cast<int32_t>(whole);
            plan.partial16 = part;
            break;
        }
        plan.wholeSteps[j] = static_cast<int32_t>(whole);
        plan.carryBelow[j] = static_cast<int32_t>(reference - part - 1);
        part += stepFraction;
        const uint32_t carry = part >= reference ? 1 : 0;
        part -= reference & (0u - carry);
        whole += step + carry;
    }
    plan.step = step;
    plan.stepFraction = stepFraction;
    plan.reference = reference;
}

inline const StepPlan& PlanFor(uint32_t step, uint32_t stepFraction, uint32_t reference) {
    // Room for the notes of many channels, spread by a multiplicative hash: neighbouring steps
    // (a slide, a vibrato) land far apart instead of evicting each other.
    thread_local StepPlan plans[64];
    StepPlan& plan = plans[((stepFraction + step * 40503u + reference * 977u) * 2654435761u) >> 26];
    if (plan.reference != reference || plan.stepFraction != stepFraction || plan.step != step) {
        MakePlan(plan, step, stepFraction, reference);
    }
    return plan;
}

// The lanes of eight frames, from frame `first` of a group, that lie before frame `count`.
__attribute__((target("avx2"), always_inline)) inline __m256i LaneMask(int32_t count, int32_t first) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count - first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// Stores (or adds) the lanes of `values` that `mask` selects; nothing else is read or written.
__attribute__((target("avx2"), always_inline)) inline void StoreMasked(int32_t* out, __m256i mask, __m256i values,
                                                                       bool store) {
    int* at = reinterpret_cast<int*>(out);
    if (!store) values = _mm256_add_epi32(_mm256_maskload_epi32(at, mask), values);
    _mm256_maskstore_epi32(at, mask, values);
}

// The sixteen values of a group of the slow-step loop: its bytes from `at` (sixteen of them
// readable), picked for the group's first fraction f and scaled.
__attribute__((target("avx2"), always_inline)) inline void SlowStepGroup(const int8_t* at, uint32_t f, __m256i qLo,
                                                                         __m256i qHi, __m256i tLo, __m256i tHi,
                                                                         __m256i scale, __m256i& lo, __m256i& hi) {
    const __m256i lanes = _mm256_set1_epi32(static_cast<int32_t>(f));
    const __m256i relLo = _mm256_sub_epi32(qLo, _mm256_cmpgt_epi32(lanes, tLo));  // 0..15
    const __m256i relHi = _mm256_sub_epi32(qHi, _mm256_cmpgt_epi32(lanes, tHi));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(relLo, relHi), 0xD8);
    const __m128i picks = _mm_packs_epi16(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1));
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), picks);
    const __m256i scaled = _mm256_mullo_epi16(_mm256_cvtepi8_epi16(bytes), scale);
    lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(scaled));
    hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(scaled, 1));
}

// The eight values of a group of the loop for steps of one to two bytes: its bytes from `at`
// (sixteen of them readable).
__attribute__((target("avx2"), always_inline)) inline __m256i OneStepGroup(const int8_t* at, uint32_t f, __m256i q,
                                                                           __m256i t, __m256i scale) {
    const __m256i lanes = _mm256_set1_epi32(static_cast<int32_t>(f));
    const __m256i rel = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(lanes, t));  // 0..15
    const __m128i pairs = _mm_packs_epi32(_mm256_castsi256_si128(rel), _mm256_extracti128_si256(rel, 1));
    const __m128i picks = _mm_packs_epi16(pairs, pairs);
    const __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), picks);
    return _mm256_mullo_epi32(_mm256_cvtepi8_epi32(bytes), scale);
}

}  // namespace

bool WideKernelsAvailable() {
    return g_wideKernelsEnabled.load(std::memory_order_relaxed) && ProcessorHasAvx2();
}

__attribute__((target("avx2"))) void AddSlowStepRunAvx2(const int8_t* source, const int8_t* readLimit,
                                                        uint32_t fraction, uint32_t stepFraction, uint32_t reference,
                                                        int32_t volume, int32_t frames, int32_t* accumulator,
                                                        bool store, RunEnd* end) {
    // Frame j of a group whose first frame has the fraction f reads the byte rel_j after the
    // group's first byte: with j * stepFraction = q_j * reference + r_j, rel_j = q_j, plus one
    // when f + r_j reaches the reference, that is when f > reference - r_j - 1.
    if (frames <= 0) {
        *end = RunEnd{0, fraction};
        return;
    }
    const StepPlan& plan = PlanFor(0, stepFraction, reference);
    const int32_t* wholeSteps = plan.wholeSteps;
    const int32_t* carryBelow = plan.carryBelow;
    const __m256i qLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholeSteps));
    const __m256i qHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholeSteps + 8));
    const __m256i tLo = _mm256_load_si256(reinterpret_cast<const __m256i*>(carryBelow));
    const __m256i tHi = _mm256_load_si256(reinterpret_cast<const __m256i*>(carryBelow + 8));
    // From one group to the next: sixteen steps, `groupWhole` bytes and `groupPartial` below one.
    const int32_t groupWhole = plan.whole16;
    const uint32_t groupPartial = plan.partial16;

    uint32_t f = fraction;  // the fraction of the group's first frame
    int32_t base = 0;       // its byte
    int32_t g = 0;
    if (LastByteRoom(plan, 16, groupWhole, source, readLimit, 0, fraction, stepFraction, reference, frames, 16)) {
        // Every group's sixteen bytes lie inside the image.
        const __m256i scale = _mm256_set1_epi16(static_cast<int16_t>(volume));
        for (; g + 16 <= frames; g += 16) {
            __m256i lo;
            __m256i hi;
            SlowStepGroup(source + base, f, qLo, qHi, tLo, tHi, scale, lo, hi);
            __m256i* out = reinterpret_cast<__m256i*>(accumulator + g);
            if (store) {
                _mm256_storeu_si256(out, lo);
                _mm256_storeu_si256(out + 1, hi);
            } else {
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), lo));
                _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), hi));
            }
            NextGroup(f, base, groupWhole, groupPartial, reference);
        }
        if (g < frames) {
            // The last frames as one more group, stored through a mask: its bytes lie within the
            // sixteen after its first, inside the image as well.
            __m256i lo;
            __m256i hi;
            SlowStepGroup(source + base, f, qLo, qHi, tLo, tHi, scale, lo, hi);
            StoreMasked(accumulator + g, LaneMask(frames - g, 0), lo, store);
            StoreMasked(accumulator + g + 8, LaneMask(frames - g, 8), hi, store);
            NextGroup(f, base, groupWhole, groupPartial, reference);
            g += 16;
        }
    }
    MixTail<16>(source, wholeSteps, carryBelow, groupWhole, groupPartial, reference, volume, g, frames, f, base,
                accumulator, store);
    *end = EndBefore(plan, g, frames, f, base, reference);
}

__attribute__((target("avx2"))) void AddFastStepRunAvx2(const int8_t* source, const int8_t* readLimit, uint32_t step,
                                                        uint32_t fraction, uint32_t stepFraction, uint32_t reference,
                                                        int32_t volume, int32_t frames, int32_t* accumulator,
                                                        bool store, RunEnd* end) {
    // As in the loop above, frame j of a group of eight reads the byte q_j after the group's
    // first byte, plus one when the group's fraction f exceeds t_j; the eight bytes lie too far
    // apart for one load, so they are gathered.
    if (frames <= 0) {
        *end = RunEnd{0, fraction};
        return;
    }
    const StepPlan& plan = PlanFor(step, stepFraction, reference);
    const int32_t* wholeSteps = plan.wholeSteps;
    const int32_t* carryBelow = plan.carryBelow;
    const int32_t groupWhole = plan.whole8;
    const uint32_t groupPartial = plan.partial8;
    const __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i*>(wholeSteps));
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(carryBelow));
    const __m256i scale = _mm256_set1_epi32(volume);

    uint32_t f = fraction;
    int32_t base = 0;
    int32_t g = 0;
    const auto room = [&](int64_t bytes) {
        return LastByteRoom(plan, 8, groupWhole, source, readLimit, step, fraction, stepFraction, reference, frames,
                            bytes);
    };
    if (step == 1 && room(16)) {
        // Below two bytes per frame the eight frames read at most fifteen bytes past the first:
        // one load and one byte shuffle, as in the loop above.
        for (; g + 8 <= frames; g += 8) {
            const __m256i values = OneStepGroup(source + base, f, q, t, scale);
            __m256i* out = reinterpret_cast<__m256i*>(accumulator + g);
            if (store) {
                _mm256_storeu_si256(out, values);
            } else {
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), values));
            }
            NextGroup(f, base, groupWhole, groupPartial, reference);
        }
        if (g < frames) {
            // The last frames as one more group through a mask (its bytes inside the image too).
            StoreMasked(accumulator + g, LaneMask(frames - g, 0), OneStepGroup(source + base, f, q, t, scale), store);
            NextGroup(f, base, groupWhole, groupPartial, reference);
            g += 8;
        }
    } else if (room(4)) {
        // Each lane loads the four bytes from its own: all inside the image.
        const int* words = reinterpret_cast<const int*>(source);
        for (; g < frames; g += 8) {
            const __m256i lanes = _mm256_set1_epi32(static_cast<int32_t>(f));
            const __m256i at =
                _mm256_add_epi32(_mm256_set1_epi32(base), _mm256_sub_epi32(q, _mm256_cmpgt_epi32(lanes, t)));
            if (g + 8 > frames) {
                // The last frames: only their lanes are gathered and stored.
                const __m256i mask = LaneMask(frames - g, 0);
                const __m256i gathered = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), words, at, mask, 1);
                const __m256i bytes = _mm256_srai_epi32(_mm256_slli_epi32(gathered, 24), 24);
                StoreMasked(accumulator + g, mask, _mm256_mullo_epi32(bytes, scale), store);
                NextGroup(f, base, groupWhole, groupPartial, reference);
                g += 8;
                break;
            }
            const __m256i gathered = _mm256_i32gather_epi32(words, at, 1);
            const __m256i bytes = _mm256_srai_epi32(_mm256_slli_epi32(gathered, 24), 24);
            const __m256i values = _mm256_mullo_epi32(bytes, scale);
            __m256i* out = reinterpret_cast<__m256i*>(accumulator + g);
            if (store) {
                _mm256_storeu_si256(out, values);
            } else {
                _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), values));
            }
            NextGroup(f, base, groupWhole, groupPartial, reference);
        }
    }
    MixTail<8>(source, wholeSteps, carryBelow, groupWhole, groupPartial, reference, volume, g, frames, f, base,
               accumulator, store);
    *end = EndBefore(plan, g, frames, f, base, reference);
}

namespace {

// Eight frames' values from `from`: all of them, or with Partial only the lanes of `mask`.
template <bool Partial>
__attribute__((target("avx2"), always_inline)) inline __m256i LoadLanes(const int32_t* from, __m256i mask) {
    if constexpr (Partial) {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(from), mask);
    } else {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
}

// Eight words to `to`: all of them, or with Partial only the lanes of `mask`.
template <bool Partial>
__attribute__((target("avx2"), always_inline)) inline void StoreLanes(uint8_t* to, __m256i mask, __m256i words) {
    if constexpr (Partial) {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, words);
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), words);
    }
}

// One group of sixteen frames of LimitIntoStereo16Avx2 from frame `first`; with Partial only its
// first `count` frames are read and written (through masks).
template <bool SidesOnly, bool Swap, bool Doubled, bool Partial>
__attribute__((target("avx2"), always_inline)) inline void LimitGroup(const int32_t* left, const int32_t* middle,
                                                                      const int32_t* right, const int32_t* wide,
                                                                      uint8_t* out, int8_t* analyser, int32_t first,
                                                                      int32_t count) {
    const __m256i low = _mm256_set1_epi32(-32768);
    const __m256i high = _mm256_set1_epi32(32767);
    const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i sums[2];
    for (int h = 0; h < 2; ++h) {
        const int32_t at = first + 8 * h;
        const int32_t here = count - 8 * h;  // frames of this half and after it
        const __m256i mask = Partial ? LaneMask(here, 0) : _mm256_setzero_si256();
        __m256i a = LoadLanes<Partial>(left + at, mask);
        __m256i b = LoadLanes<Partial>(right + at, mask);
        if constexpr (!SidesOnly) {
            const __m256i m = LoadLanes<Partial>(middle + at, mask);
            const __m256i w = LoadLanes<Partial>(wide + at, mask);
            a = _mm256_add_epi32(_mm256_add_epi32(a, m), w);
            b = _mm256_sub_epi32(_mm256_add_epi32(b, m), w);
        }
        a = _mm256_min_epi32(_mm256_max_epi32(a, low), high);
        b = _mm256_min_epi32(_mm256_max_epi32(b, low), high);
        sums[h] = _mm256_srai_epi32(_mm256_add_epi32(a, b), 9);  // -128..127
        const __m256i firstSide = Swap ? b : a;
        const __m256i secondSide = Swap ? a : b;
        const __m256i words = _mm256_or_si256(_mm256_and_si256(firstSide, lowHalf), _mm256_slli_epi32(secondSide, 16));
        if constexpr (Doubled) {
            // Each word twice: the unpacks pair them within the 128-bit halves, the
            // permutations put the halves in frame order.
            const __m256i pairsLow = _mm256_unpacklo_epi32(words, words);
            const __m256i pairsHigh = _mm256_unpackhi_epi32(words, words);
            const __m256i frameOf0 = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
            const __m256i frameOf1 = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
            const __m256i count8 = _mm256_set1_epi32(here);
            StoreLanes<Partial>(out + 8 * at, Partial ? _mm256_cmpgt_epi32(count8, frameOf0) : mask,
                                _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x20));
            StoreLanes<Partial>(out + 8 * at + 32, Partial ? _mm256_cmpgt_epi32(count8, frameOf1) : mask,
                                _mm256_permute2x128_si256(pairsLow, pairsHigh, 0x31));
        } else {
            StoreLanes<Partial>(out + 4 * at, mask, words);
        }
    }
    // Sixteen sums to sixteen bytes: the packs keep each 128-bit half apart, the
    // permutation puts the four-byte pieces back in frame order.
    const __m256i halves = _mm256_packs_epi32(sums[0], sums[1]);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(halves, halves), order);
    if constexpr (Partial) {
        alignas(16) int8_t values[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), _mm256_castsi256_si128(bytes));
        std::memcpy(analyser + first, values, static_cast<size_t>(count));
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(analyser + first), _mm256_castsi256_si128(bytes));
    }
}

// Every frame of LimitIntoStereo16Avx2: whole groups, then the rest as one partial group.
template <bool SidesOnly, bool Swap, bool Doubled>
__attribute__((target("avx2"), always_inline)) inline void LimitGroups(const int32_t* left, const int32_t* middle,
                                                                       const int32_t* right, const int32_t* wide,
                                                                       uint8_t* out, int8_t* analyser, int32_t frames) {
    int32_t g = 0;
    for (; g + 16 <= frames; g += 16) {
        LimitGroup<SidesOnly, Swap, Doubled, false>(left, middle, right, wide, out, analyser, g, 16);
    }
    if (g < frames) {
        LimitGroup<SidesOnly, Swap, Doubled, true>(left, middle, right, wide, out, analyser, g, frames - g);
    }
}

}  // namespace

__attribute__((target("avx2"))) int32_t LimitIntoStereo16Avx2(const int32_t* left, const int32_t* middle,
                                                              const int32_t* right, const int32_t* wide, bool sidesOnly,
                                                              bool swap, bool doubled, uint8_t* out, int8_t* analyser,
                                                              int32_t frames) {
    const int shape = (sidesOnly ? 4 : 0) | (swap ? 2 : 0) | (doubled ? 1 : 0);
    switch (shape) {
        case 0:
            LimitGroups<false, false, false>(left, middle, right, wide, out, analyser, frames);
            break;
        case 1:
            LimitGroups<false, false, true>(left, middle, right, wide, out, analyser, frames);
            break;
        case 2:
            LimitGroups<false, true, false>(left, middle, right, wide, out, analyser, frames);
            break;
        case 3:
            LimitGroups<false, true, true>(left, middle, right, wide, out, analyser, frames);
            break;
        case 4:
            LimitGroups<true, false, false>(left, middle, right, wide, out, analyser, frames);
            break;
        case 5:
            LimitGroups<true, false, true>(left, middle, right, wide, out, analyser, frames);
            break;
        case 6:
            LimitGroups<true, true, false>(left, middle, right, wide, out, analyser, frames);
            break;
        default:
            LimitGroups<true, true, true>(left, middle, right, wide, out, analyser, frames);
            break;
    }
    return frames;
}

#else

bool WideKernelsAvailable() {
    return false;
}

void AddSlowStepRunAvx2(const int8_t*, const int8_t*, uint32_t, uint32_t, uint32_t, int32_t, int32_t, int32_t*, bool,
                        RunEnd*) {}

int32_t LimitIntoStereo16Avx2(const int32_t*, const int32_t*, const int32_t*, const int32_t*, bool, bool, bool,
                              uint8_t*, int8_t*, int32_t) {
    return 0;
}

void AddFastStepRunAvx2(const int8_t*, const int8_t*, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, int32_t,
                        int32_t*, bool, RunEnd*) {}

#endif

void SetWideKernelsEnabled(bool enabled) {
    g_wideKernelsEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace rdl
