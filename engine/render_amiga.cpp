// The Amiga models (Interpolation 4 and 5). Each channel is mixed as without interpolation (the
// byte under the place of every frame, which is what the scopes and the sample list see); each
// change of that held value is then placed at the fraction of a frame where the byte began and
// drawn as a band-limited step, so the staircase the chip makes reaches the output without the
// images that would fold back below the output's Nyquist frequency. The sums of the two sides run
// through the model's filters and, while the song has it on, the LED filter.
//
// The arithmetic is integer up to the filters (the steps' sums exact in 32 bits, eight frames at a
// time with AVX2, the same integers without it); the model's filters run in single precision, four
// frames of both sides at a time, and the LED filter in double precision, all without contracted
// multiply-adds (this file is built with -ffp-contract=off) on tables made by series: the same
// bytes on every machine, with AVX2 or without.
#include "engine/render_amiga.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/interpolation.h"
#include "engine/render_kernels.h"
#include "engine/series_math.h"
#include "engine/writers.h"

namespace rdl {

namespace {

constexpr int32_t kSpanFrames = kRenderSpan;
constexpr int32_t kRowLength = kBlepTaps + 1;

// The impulse the step integrates: a Kaiser-windowed sinc over +-kBlepDelay frames. The cut-off
// at 0.43 of the output rate leaves the band to about 0.36 of it flat and stops at its Nyquist
// frequency.
constexpr double kCutoff = 0.43;  // cycles per frame
constexpr double kBeta = 7.0;

constexpr double Impulse(double t, double i0Beta) {
    const double x = 2 * kCutoff * t;
    const double sinc = x == 0 ? 1.0 : SeriesSin(kSeriesPi * x) / (kSeriesPi * x);
    const double r = t / kBlepDelay;
    const double window = r * r >= 1 ? 0.0 : BesselI0(kBeta * SquareRoot(1 - r * r)) / i0Beta;
    return 2 * kCutoff * sinc * window;
}

// To the nearest whole number, halves away from zero.
constexpr int32_t Nearest(double x) {
    return x < 0 ? -static_cast<int32_t>(0.5 - x) : static_cast<int32_t>(x + 0.5);
}

// Made while the program is compiled (the arithmetic is the same on every machine).
struct BlepTable {
    alignas(64) std::array<int16_t, static_cast<size_t>(kBlepPhases + 1) * kBlepRowStride> rows{};

    constexpr BlepTable() {
        // The step on a grid of 1/kBlepPhases frames from -kBlepDelay to +kBlepDelay, by
        // Simpson's rule over each interval, scaled to end at exactly 1.
        constexpr int32_t points = 2 * kBlepDelay * kBlepPhases + 1;
        std::array<double, points> step{};
        const double i0Beta = BesselI0(kBeta);
        const double h = 1.0 / kBlepPhases;
        double sum = 0;
        double before = Impulse(-kBlepDelay, i0Beta);
        for (int32_t g = 1; g < points; ++g) {
            const double a = -kBlepDelay + (g - 1) * h;
            const double after = Impulse(a + h, i0Beta);
            sum += (before + 4 * Impulse(a + h / 2, i0Beta) + after) * (h / 6);
            step[static_cast<size_t>(g)] = sum;
            before = after;
        }
        const auto at = [&](int32_t g) {
            const int32_t index = g + kBlepDelay * kBlepPhases;
            return index <= 0 ? 0.0 : index >= points - 1 ? 1.0 : step[static_cast<size_t>(index)] / sum;
        };
        for (int32_t p = 0; p <= kBlepPhases; ++p) {
            std::array<int32_t, kRowLength> row{};
            int32_t total = 0;
            int32_t largest = 0;
            for (int32_t k = 0; k < kRowLength; ++k) {
                // Frame k after the one where the change is first read lies k + p/256 frames
                // after the change, and the step's middle kBlepDelay frames after it.
                const int32_t g = (k - kBlepDelay) * kBlepPhases + p;
                row[k] = Nearest((at(g) - at(g - kBlepPhases)) * (1 << kBlepBits));
                total += row[k];
                if (row[k] > row[largest]) largest = k;
            }
            row[largest] += (1 << kBlepBits) - total;  // the level a change leaves is exact
            for (int32_t k = 0; k < kRowLength; ++k) {
                rows[static_cast<size_t>(p) * kBlepRowStride + 8 + static_cast<size_t>(k)] =
                    static_cast<int16_t>(std::clamp(row[k], -32767, 32767));
            }
        }
    }
};

constexpr BlepTable kBlepTable;

// A side's increments over a span and the frames after it that its steps reach. All sums are
// modulo 2^32, which the true values fit: the order of the additions cannot change a bit.
constexpr int32_t kBufferLength = kSpanFrames + 8 + 8 * kBlepGroups;

using Lanes = uint32_t __attribute__((vector_size(32)));
using Shorts = int16_t __attribute__((vector_size(16)));
using Words = int32_t __attribute__((vector_size(32)));
using Singles = float __attribute__((vector_size(32)));

// One channel's span, for its steps.
struct ChannelSpan {
    const int32_t* values = nullptr;  // values[-1] the value held before the span
    int32_t frames = 0;
    bool timed = false;     // the place's fraction below tells where each byte began
    uint32_t fraction = 0;  // at the first frame, in 1/reference bytes
    uint32_t stepFraction = 0;
    uint32_t reference = 0;  // below 2^30
    uint32_t perFrame = 0;   // the whole step in 1/reference bytes (a byte's length in frames is 1/perFrame)
};

// What the steps of a span work in. The plain passes keep per frame the phase a change there would
// take, and the list of the frames that change; the AVX2 ones per frame where the row of a change
// there begins and its size, and per group of eight frames which of them change.
struct StepScratch {
    alignas(32) int32_t phase[kSpanFrames + 32];
    alignas(32) int32_t changed[kSpanFrames + 32];
    uint32_t masks[kSpanFrames / 8 + 1];
};

#if defined(__x86_64__) && defined(__GNUC__)
#define RDL_AMIGA_AVX2 1
#endif

// The phase a change at each frame of a span takes, eight frames at a time: a byte that begins in
// a frame began fraction / perFrame frames before it (a change at a tick, of the volume or a new
// note, at the frame itself: phase 0, as in a span without timing). Two runs of eight frames side
// by side, each stepping sixteen frames, so that neither wrap waits for the other. Every fraction
// lies below the reference (below 2^30), which lets them compare as signed numbers.
struct SpanPhases {
    Words part = {};   // the fractions of the next group's frames
    Words after = {};  // and of the group after it
    Words ahead = {};  // what sixteen frames add
    Words reference = {};
    Words whole = {};  // a fraction at or past a byte's length: the byte began in this frame's own step
    Singles scale = {};

    explicit SpanPhases(const ChannelSpan& span) {
        if (!span.timed) return;
        const auto r = static_cast<int32_t>(span.reference);
        uint32_t next = span.fraction;  // below r, as is the step's fraction: one wrap at most
        for (Words* group : {&part, &after}) {
            for (int j = 0; j < 8; ++j) {
                (*group)[j] = static_cast<int32_t>(next);
                next += span.stepFraction;
                next -= next >= span.reference ? span.reference : 0;
            }
        }
        ahead = Words{} + static_cast<int32_t>((uint64_t{16} * span.stepFraction) % span.reference);
        reference = Words{} + r;
        whole = Words{} + static_cast<int32_t>(std::min(span.perFrame, span.reference));
        scale = Singles{} + static_cast<float>(kBlepPhases) / static_cast<float>(span.perFrame);
    }

    // The next group's phases, the runs moved on a group.
    __attribute__((always_inline)) void Next(Words& phase) {
        const Singles at = __builtin_convertvector(part, Singles) * scale + 0.5f;
        phase = __builtin_convertvector(at, Words) & (part < whole);
        Words next = part + ahead;
        next -= (next >= reference) & reference;
        part = after;
        after = next;
    }
};

int32_t ChangedFramesPlain(const int32_t* values, int32_t frames, int32_t* changed) {
    int32_t count = 0;
    for (int32_t i = 0; i < frames; ++i) {
        changed[count] = i;
        count += values[i] != values[i - 1] ? 1 : 0;
    }
    return count;
}

// The steps themselves: each change's row, times its size, added as kBlepGroups aligned groups
// of eight frames.
void AddGroupsPlain(const int16_t* table, uint32_t* buffer, const int32_t* values, const StepScratch& scratch,
                    int32_t count) {
    for (int32_t c = 0; c < count; ++c) {
        const int32_t at = scratch.changed[c];
        const int16_t* row = table + static_cast<size_t>(scratch.phase[at]) * kBlepRowStride + 8 - (at & 7);
        uint32_t* to = buffer + (at & ~7);
        const Lanes sizes = Lanes{} + static_cast<uint32_t>(values[at] - values[at - 1]);
        for (int32_t g = 0; g < kBlepGroups; ++g) {
            Shorts entries;
            std::memcpy(&entries, row + 8 * g, sizeof entries);
            Lanes sum;
            std::memcpy(&sum, to + 8 * g, sizeof sum);
            sum += reinterpret_cast<Lanes>(__builtin_convertvector(entries, Words)) * sizes;
            std::memcpy(to + 8 * g, &sum, sizeof sum);
        }
    }
}

// Every increment a span's steps can reach: to the last frame's group and kBlepGroups - 1 more.
int32_t StepReach(int32_t frames) {
    return ((frames - 1) | 7) + 1 + 8 * (kBlepGroups - 1);
}

// A side's increments for a span before any channel's steps: what the spans before owe, then
// zeros as far as the span's steps reach.
void StartIncrements(uint32_t* buffer, const uint32_t* owed, int32_t frames) {
    std::copy(owed, owed + kBlepTaps, buffer);
    std::fill(buffer + kBlepTaps, buffer + StepReach(frames), 0u);
}

#ifdef RDL_AMIGA_AVX2
// The same integers in two passes over the span. The first finds, eight frames at a time, the
// frames that change, their sizes and where their rows begin; the second adds the steps while the
// groups they reach are held in registers, each group going to memory once, when the pass leaves
// it. Kept apart, the second pass's loads never wait for the arithmetic that made them.
static_assert(kBlepGroups == 3, "the window holds three groups");
template <bool Fresh>
__attribute__((target("avx2"), always_inline)) inline void AddGroup(uint32_t* buffer, int32_t group, __m256i sum) {
    __m256i* to = reinterpret_cast<__m256i*>(buffer + 8 * group);
    _mm256_store_si256(to, Fresh ? sum : _mm256_add_epi32(_mm256_load_si256(to), sum));
}

__attribute__((target("avx2"), always_inline)) inline __m256i GroupEntries(const int16_t* row, int32_t g) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * g)));
}

template <bool Fresh>
__attribute__((target("avx2,bmi"), always_inline)) inline void AddStepsWide(const int16_t* table, uint32_t* buffer,
                                                                            const ChannelSpan& span,
                                                                            StepScratch& scratch,
                                                                            const uint32_t* owed) {
    const int32_t frames = span.frames;
    const int32_t* values = span.values;
    SpanPhases phases(span);
    // A frame's row begins 8 - (its place in the group) entries in, so the row's groups line up.
    const Words start = Words{8, 7, 6, 5, 4, 3, 2, 1};
    int32_t groups = 0;
    for (int32_t i = 0; i < frames; i += 8, ++groups) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i - 1));
        scratch.masks[groups] =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(now, before)))) & 0xFFu;
        Words phase;
        phases.Next(phase);
        const Words offset = phase * kBlepRowStride + start;
        std::memcpy(scratch.phase + i, &offset, sizeof offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(scratch.changed + i), _mm256_sub_epi32(now, before));
    }
    if ((frames & 7) != 0) scratch.masks[groups - 1] &= (1u << (frames & 7)) - 1;  // none past the span
    // A fresh buffer is written rather than added to, starting from what the spans before owe it.
    static_assert(kBlepTaps == 16, "the owed increments fill two groups");
    __m256i w0 = Fresh ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(owed)) : _mm256_setzero_si256();
    __m256i w1 = Fresh ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(owed + 8)) : _mm256_setzero_si256();
    __m256i w2 = _mm256_setzero_si256();
    int32_t g = 0;
    for (; g < groups; ++g) {
        uint32_t mask = scratch.masks[g];
        const int32_t* offsets = scratch.phase + 8 * g;
        const int32_t* sizes = scratch.changed + 8 * g;
        while (mask != 0) {
            const int b = __builtin_ctz(mask);
            mask &= mask - 1;
            const int16_t* row = table + offsets[b];
            const __m256i size = _mm256_set1_epi32(sizes[b]);
            w0 = _mm256_add_epi32(w0, _mm256_mullo_epi32(GroupEntries(row, 0), size));
            w1 = _mm256_add_epi32(w1, _mm256_mullo_epi32(GroupEntries(row, 1), size));
            w2 = _mm256_add_epi32(w2, _mm256_mullo_epi32(GroupEntries(row, 2), size));
        }
        AddGroup<Fresh>(buffer, g, w0);
        w0 = w1;
        w1 = w2;
        w2 = _mm256_setzero_si256();
    }
    AddGroup<Fresh>(buffer, g, w0);
    AddGroup<Fresh>(buffer, g + 1, w1);
}

// A buffer's first channel (`owed` set) writes it whole, the others add to it.
__attribute__((target("avx2,bmi"))) void AddStepsAvx2(const int16_t* table, uint32_t* buffer, const ChannelSpan& span,
                                                      StepScratch& scratch, const uint32_t* owed) {
    if (owed != nullptr) {
        AddStepsWide<true>(table, buffer, span, scratch, owed);
    } else {
        AddStepsWide<false>(table, buffer, span, scratch, nullptr);
    }
}
#endif

// The band-limited steps of one channel's changes into its side's increments: the same integers as
// the AVX2 pass above, in three plain passes.
void AddStepsPlain(const int16_t* table, uint32_t* buffer, const ChannelSpan& span, StepScratch& scratch,
                   const uint32_t* owed) {
    const int32_t frames = span.frames;
    if (owed != nullptr) StartIncrements(buffer, owed, frames);
    SpanPhases phases(span);
    for (int32_t i = 0; i < frames; i += 8) {
        Words phase;
        phases.Next(phase);
        std::memcpy(scratch.phase + i, &phase, sizeof phase);
    }
    const int32_t count = ChangedFramesPlain(span.values, frames, scratch.changed);
    AddGroupsPlain(table, buffer, span.values, scratch, count);
}

#ifndef RDL_AMIGA_AVX2
void AddStepsAvx2(const int16_t* table, uint32_t* buffer, const ChannelSpan& span, StepScratch& scratch,
                  const uint32_t* owed) {
    AddStepsPlain(table, buffer, span, scratch, owed);
}
#endif

// One step of `size` at frame 0 (a channel leaving its side, or falling silent at a tick).
void AddStepAtStart(const int16_t* table, uint32_t* buffer, int32_t size) {
    const int16_t* row = table + 8;
    for (int32_t k = 0; k < kRowLength; ++k) {
        buffer[k] += static_cast<uint32_t>(row[k]) * static_cast<uint32_t>(size);
    }
}

// The one-pole gain of a corner frequency: 1 - e^(-2 pi f / rate).
double OnePoleGain(double frequency, int32_t rate) {
    return 1 - SeriesExpNegative(2 * kSeriesPi * frequency / rate);
}

// Both sides at once, one in each lane.
using Sides = double __attribute__((vector_size(16)));

// A block of both sides: frames 0..3 of the first side, then frames 0..3 of the second, so that
// a side's sums along its frames stay within one half of an AVX register and take only in-lane
// shuffles. Single precision leaves the filters' error far below the output's last bit (the
// levels are whole numbers below 2^31 in 1/32768, the outputs below 2^17).
using Block = float __attribute__((vector_size(32)));
using BlockWhole = int32_t __attribute__((vector_size(32)));
using BlockSum = uint32_t __attribute__((vector_size(32)));  // levels, modulo 2^32

// Each half's running sum along its four frames, onto `level` (the level before, in every frame
// of its side), which then moves on to the half's last frame: frame j takes frame j - 1, then
// frames 2 and 3 take the pair before them.
__attribute__((always_inline)) inline void SumAlongHalves(BlockSum& x, BlockSum& level) {
    x += __builtin_shufflevector(BlockSum{}, x, 0, 8, 9, 10, 0, 12, 13, 14);
    using Pairs = uint64_t __attribute__((vector_size(32)));
    x += reinterpret_cast<BlockSum>(__builtin_shufflevector(Pairs{}, reinterpret_cast<Pairs>(x), 0, 4, 2, 6));
    x += level;
    level = __builtin_shufflevector(x, x, 3, 3, 3, 3, 7, 7, 7, 7);
}

// A one-pole filter's constants for the blocks (out = keep * out + gain * in per frame).
struct OnePoleBlock {
    Block gain;     // in every lane
    Block keepOne;  // keep in frames 1 and 3: each takes the frame before's share
    Block keepTwo;  // keep and keep^2 in frames 2 and 3: they take frame 1's sum
    Block starts;   // keep^(j + 1) in frame j: what the output before the block leaves there

    static OnePoleBlock Make(double gain, const double (&keeps)[kFilterBlock]) {
        const float k[kFilterBlock] = {static_cast<float>(keeps[0]), static_cast<float>(keeps[1]),
                                       static_cast<float>(keeps[2]), static_cast<float>(keeps[3])};
        return {Block{} + static_cast<float>(gain), Block{0, k[0], 0, k[0], 0, k[0], 0, k[0]},
                Block{0, 0, k[0], k[1], 0, 0, k[0], k[1]}, Block{k[0], k[1], k[2], k[3], k[0], k[1], k[2], k[3]}};
    }

    // The block's outputs from its inputs and the output before it (`before`, in every frame of
    // its side), with no chain through the frames: frame j is keep^(j+1) * before plus the sum of
    // gain * keep^(j-i) * in[i], that sum formed in two steps within each half. Only `before`
    // runs from block to block: the block's last output. In three parts, which a pipeline over
    // blocks works on for different blocks.
    __attribute__((always_inline)) void Pairs(const Block& in, Block& pairs) const {
        const Block g = gain * in;
        pairs = g + keepOne * __builtin_shufflevector(g, g, 0, 0, 2, 2, 4, 4, 6, 6);
    }
    __attribute__((always_inline)) void Sums(const Block& pairs, Block& sums) const {
        sums = pairs + keepTwo * __builtin_shufflevector(pairs, pairs, 1, 1, 1, 1, 5, 5, 5, 5);
    }
    __attribute__((always_inline)) void Carry(const Block& sums, Block& before, bool complete, Block& out) const {
        out = sums + starts * before;
        if (complete) before = __builtin_shufflevector(out, out, 3, 3, 3, 3, 7, 7, 7, 7);
    }
    __attribute__((always_inline)) void Run(const Block& in, Block& before, bool complete, Block& out) const {
        Block pairs;
        Pairs(in, pairs);
        Block sums;
        Sums(pairs, sums);
        Carry(sums, before, complete, out);
    }
};

struct FilterConstants {
    OnePoleBlock low;    // the A500's low-pass, of the level
    OnePoleBlock drift;  // the slow low-pass the high-pass takes off, of the level
    Block scale;         // A1200: the output is scale * (level - drift); the A500's gains hold it
};

// The model's output from the filters' outputs: the A500's low-pass followed by the high-pass is
// the difference of the two one-pole low-passes of the level, scaled ((1-k) h (1 - z^-1) /
// ((1 - k z^-1)(1 - h z^-1)) is (1-k) h / (k-h) times (1-h) / (1 - h z^-1) - (1-k) / (1 - k z^-1)),
// so the two run side by side, the scale in their gains; the A1200's is the level less its drift.
template <bool A500>
__attribute__((always_inline)) inline void ModelOutput(const FilterConstants& c, const Block& in, const Block& low,
                                                       const Block& drift, Block& x) {
    x = A500 ? drift - low : c.scale * (in - drift);
}

// One block of both sides through the model's filters, from its levels and the filters' outputs
// before it. Frames past the block's known inputs come out as they may: no frame depends on a
// later one, and only a complete block moves the filters on.
template <bool A500>
__attribute__((always_inline)) inline void FilterBlock(const FilterConstants& c, const BlockSum& levels,
                                                       Block& lowBefore, Block& driftBefore, bool complete, Block& x) {
    const Block in = __builtin_convertvector(reinterpret_cast<BlockWhole>(levels), Block);
    Block drift;
    c.drift.Run(in, driftBefore, complete, drift);
    Block low = {};
    if constexpr (A500) c.low.Run(in, lowBefore, complete, low);
    ModelOutput<A500>(c, in, low, drift, x);
}

// To the nearest whole numbers (ties to even) by the rounding of an addition, held to
// [low, high]: every filtered value lies well within +-2^22, where 1.5 * 2^23 leaves the whole
// part in the low bits.
__attribute__((always_inline)) inline void RoundBlock(const Block& x, const BlockWhole& low, const BlockWhole& high,
                                                      BlockWhole& whole) {
    const Block held = x + 12582912.0f;
    whole = reinterpret_cast<BlockWhole>(held) - 0x4B400000;
    whole = whole < low ? low : whole;
    whole = whole > high ? high : whole;
}

// The model's filters in blocks of kFilterBlock frames counted from the song's start. A block
// split by the end of a span keeps its levels so far and is worked out whole again in the next,
// so where spans break changes nothing. The LED filter then runs frame by frame.
template <bool A500, bool Led>
__attribute__((always_inline)) inline void FilterSidesBody(AmigaOutput& amiga, const uint32_t* inA, const uint32_t* inB,
                                                           int32_t frames, int32_t low, int32_t high, int32_t* outA,
                                                           int32_t* outB) {
    static_assert(kFilterBlock == 4, "a block is four frames of each side");
    using Half = uint32_t __attribute__((vector_size(16)));
    using WholeHalf = int32_t __attribute__((vector_size(16)));
    const AmigaFilters& f = amiga.filters;
    constexpr double kUnit = 1.0 / (1 << kBlepBits);
    FilterConstants c;
    const double scale = A500 ? f.lowPass * kUnit * f.highKeep[0] / (f.lowKeep[0] - f.highKeep[0]) : kUnit;
    c.low = OnePoleBlock::Make(f.lowPass * scale, f.lowKeep);
    c.drift = OnePoleBlock::Make(f.highPass * (A500 ? scale : 1.0), f.highKeep);
    c.scale = Block{} + static_cast<float>(scale);
    const Sides b0 = {f.led[0], f.led[0]};
    const Sides b1 = {f.led[1], f.led[1]};
    const Sides b2 = {f.led[2], f.led[2]};
    const Sides a1 = {f.led[3], f.led[3]};
    const Sides a2 = {f.led[4], f.led[4]};
    const BlockWhole lowest = BlockWhole{} + low;
    const BlockWhole highest = BlockWhole{} + high;
    BlockSum level = BlockSum{} + amiga.level[0];
    for (int k = kFilterBlock; k < 2 * kFilterBlock; ++k) level[k] = amiga.level[1];
    const float lowA = static_cast<float>(amiga.lowPass[0]);
    const float lowB = static_cast<float>(amiga.lowPass[1]);
    const float driftA = static_cast<float>(amiga.drift[0]);
    const float driftB = static_cast<float>(amiga.drift[1]);
    Block lowBefore = {lowA, lowA, lowA, lowA, lowB, lowB, lowB, lowB};
    Block driftBefore = {driftA, driftA, driftA, driftA, driftB, driftB, driftB, driftB};
    Sides x = {amiga.last[0], amiga.last[1]};
    Sides x1 = {amiga.led[0][0], amiga.led[1][0]};
    Sides x2 = {amiga.led[0][1], amiga.led[1][1]};
    Sides y1 = {amiga.led[0][2], amiga.led[1][2]};
    Sides y2 = {amiga.led[0][3], amiga.led[1][3]};
    int32_t j = amiga.blockFrame;
    BlockSum levels;
    std::memcpy(&levels, amiga.blockLevels, sizeof levels);
    int32_t i = 0;
    while (i < frames) {
        const int32_t n = std::min(kFilterBlock - j, frames - i);
        if (!Led && n == kFilterBlock) {
            // Whole blocks, in a pipeline: each turn sums the levels of one block, starts the
            // filters of the one before, takes the next step for the one before that, carries
            // the outputs before it into the one before that, and rounds and stores the one
            // before that. The five parts do not wait for each other, so the processor works on
            // them together.
            const int32_t blocks = (frames - i) / kFilterBlock;
            BlockSum levels1 = {};
            Block in2 = {};
            Block lowPairs = {};
            Block driftPairs = {};
            Block in3 = {};
            Block lowSums = {};
            Block driftSums = {};
            Block in4 = {};
            Block low4 = {};
            Block drift4 = {};
            Block last = {};
            for (int32_t turn = 0; turn < blocks + 4; ++turn) {
                if (turn >= 4) {
                    ModelOutput<A500>(c, in4, low4, drift4, last);
                    BlockWhole whole;
                    RoundBlock(last, lowest, highest, whole);
                    const WholeHalf toA = __builtin_shufflevector(whole, whole, 0, 1, 2, 3);
                    const WholeHalf toB = __builtin_shufflevector(whole, whole, 4, 5, 6, 7);
                    const int32_t at = i + kFilterBlock * (turn - 4);
                    std::memcpy(outA + at, &toA, sizeof toA);
                    std::memcpy(outB + at, &toB, sizeof toB);
                }
                if (turn >= 3 && turn < blocks + 3) {
                    if constexpr (A500) c.low.Carry(lowSums, lowBefore, true, low4);
                    c.drift.Carry(driftSums, driftBefore, true, drift4);
                    in4 = in3;
                }
                if (turn >= 2 && turn < blocks + 2) {
                    if constexpr (A500) c.low.Sums(lowPairs, lowSums);
                    c.drift.Sums(driftPairs, driftSums);
                    in3 = in2;
                }
                if (turn >= 1 && turn < blocks + 1) {
                    in2 = __builtin_convertvector(reinterpret_cast<BlockWhole>(levels1), Block);
                    if constexpr (A500) c.low.Pairs(in2, lowPairs);
                    c.drift.Pairs(in2, driftPairs);
                }
                if (turn < blocks) {
                    const int32_t at = i + kFilterBlock * turn;
                    Half a;
                    Half b;
                    std::memcpy(&a, inA + at, sizeof a);
                    std::memcpy(&b, inB + at, sizeof b);
                    levels1 = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7);
                    SumAlongHalves(levels1, level);
                }
            }
            i += kFilterBlock * blocks;
            x = Sides{last[kFilterBlock - 1], last[2 * kFilterBlock - 1]};
            continue;
        }
        uint32_t levelA = level[0];
        uint32_t levelB = level[kFilterBlock];
        for (int32_t k = 0; k < n; ++k) {
            levelA += inA[i + k];
            levelB += inB[i + k];
            levels[j + k] = levelA;
            levels[kFilterBlock + j + k] = levelB;
        }
        level = BlockSum{levelA, levelA, levelA, levelA, levelB, levelB, levelB, levelB};
        Block block;
        FilterBlock<A500>(c, levels, lowBefore, driftBefore, j + n == kFilterBlock, block);
        for (int32_t k = j; k < j + n; ++k) {
            x = Sides{block[k], block[kFilterBlock + k]};
            Sides out = x;
            if constexpr (Led) {
                out = (b0 * x + b1 * x1 + b2 * x2) - (a1 * y1 + a2 * y2);
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = out;
            }
            const Block outs = {static_cast<float>(out[0]), static_cast<float>(out[1])};
            BlockWhole whole;
            RoundBlock(outs, lowest, highest, whole);
            outA[i + k - j] = whole[0];
            outB[i + k - j] = whole[1];
        }
        i += n;
        j = (j + n) % kFilterBlock;
    }
    amiga.blockFrame = j;
    std::memcpy(amiga.blockLevels, &levels, sizeof levels);
    amiga.level[0] = level[0];
    amiga.level[1] = level[kFilterBlock];
    for (int s = 0; s < 2; ++s) {
        amiga.lowPass[s] = lowBefore[kFilterBlock * s];
        amiga.drift[s] = driftBefore[kFilterBlock * s];
        amiga.last[s] = x[s];
        amiga.led[s][0] = x1[s];
        amiga.led[s][1] = x2[s];
        amiga.led[s][2] = y1[s];
        amiga.led[s][3] = y2[s];
    }
}

template <bool A500, bool Led>
void FilterSidesPlain(AmigaOutput& amiga, const uint32_t* inA, const uint32_t* inB, int32_t frames, int32_t low,
                      int32_t high, int32_t* outA, int32_t* outB) {
    FilterSidesBody<A500, Led>(amiga, inA, inB, frames, low, high, outA, outB);
}

// The same numbers with a block in one register.
template <bool A500, bool Led>
#ifdef RDL_AMIGA_AVX2
__attribute__((target("avx2")))
#endif
void FilterSidesAvx2(AmigaOutput& amiga, const uint32_t* inA, const uint32_t* inB, int32_t frames, int32_t low,
                     int32_t high, int32_t* outA, int32_t* outB) {
    FilterSidesBody<A500, Led>(amiga, inA, inB, frames, low, high, outA, outB);
}

}  // namespace

const int16_t* BlepIncrements() {
    return kBlepTable.rows.data();
}

AmigaFilters AmigaFilters::For(int32_t rate) {
    AmigaFilters f;
    f.rate = rate;
    if (rate <= 0) return f;
    f.lowPass = OnePoleGain(4420, rate);
    f.highPass = OnePoleGain(5, rate);
    f.lowKeep[0] = 1 - f.lowPass;
    f.highKeep[0] = 1 - f.highPass;
    for (int j = 1; j < kFilterBlock; ++j) {
        f.lowKeep[j] = f.lowKeep[j - 1] * f.lowKeep[0];
        f.highKeep[j] = f.highKeep[j - 1] * f.highKeep[0];
    }
    // A two-pole low-pass (the usual biquad from the analogue prototype), kept below the rate's
    // Nyquist frequency.
    const double corner = std::min(3091.0, 0.45 * rate);
    const double w = 2 * kSeriesPi * corner / rate;
    const double cosine = SeriesCos(w);
    const double alpha = SeriesSin(w) / (2 * 0.66);
    const double a0 = 1 + alpha;
    f.led[0] = (1 - cosine) / 2 / a0;
    f.led[1] = (1 - cosine) / a0;
    f.led[2] = f.led[0];
    f.led[3] = -2 * cosine / a0;
    f.led[4] = (1 - alpha) / a0;
    return f;
}

bool AmigaOutput::AtRest() const {
    for (int s = 0; s < 2; ++s) {
        if (level[s] != 0 || lowPass[s] != 0 || drift[s] != 0 || last[s] != 0) return false;
        if (std::any_of(owed[s], owed[s] + kBlepTaps, [](uint32_t v) { return v != 0; })) return false;
        if (std::any_of(led[s], led[s] + 4, [](double v) { return v != 0; })) return false;
    }
    if (std::any_of(held, held + kMaxChannels, [](int32_t v) { return v != 0; })) return false;
    return std::all_of(blockLevels, blockLevels + 2 * kFilterBlock, [](int32_t v) { return v == 0; });
}

void AmigaOutput::Reset() {
    for (auto& increments : owed) std::fill(increments, increments + kBlepTaps, 0u);
    level[0] = level[1] = 0;
    last[0] = last[1] = 0;
    ledOn = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        held[c] = 0;
        side[c] = -1;
    }
    lowPass[0] = lowPass[1] = 0;
    drift[0] = drift[1] = 0;
    blockFrame = 0;
    std::fill(blockLevels, blockLevels + 2 * kFilterBlock, 0);
    std::memset(led, 0, sizeof led);
}

void Engine::RenderAmiga(OutputWriter& writer, const RenderLatch& latch) {
    AmigaOutput& amiga = m_amiga;
    if (!amiga.active || amiga.model != latch.interpolation) {
        amiga.Reset();
        amiga.model = latch.interpolation;
    }
    amiga.active = true;
    if (amiga.filters.rate != latch.mixRate) {
        amiga.filters = AmigaFilters::For(latch.mixRate);
    }
    // The channels are read as without interpolation and their sums stay linear: the nonlinear
    // stage has no place on the chip.
    RenderLatch plain = latch;
    plain.interpolation = InterpNone;
    plain.nonlinear = false;
    if (!SongIsAudible()) {
        SilenceRest(writer, plain);
        return;
    }
    const bool a500 = latch.interpolation == InterpAmiga500;
    const int16_t* table = BlepIncrements();
    void (*const addSteps)(const int16_t*, uint32_t*, const ChannelSpan&, StepScratch&, const uint32_t*) =
        latch.wide ? AddStepsAvx2 : AddStepsPlain;
    alignas(32) uint32_t increments[2][kBufferLength];
    alignas(32) int32_t held[kSpanFrames + 16];  // the value before the span, then each frame's
    int32_t* values = held + 1;
    StepScratch scratch;
    int32_t outA[kSpanFrames];
    int32_t outB[kSpanFrames];
    int8_t analyser[kSpanFrames];
    int32_t captureFrames[kSpanFrames];
    const int channels = m_module.channelCount;
    const int64_t reference = latch.reference;
    while (!writer.BufferFull()) {
        const bool tickDue = m_tickCounter >= m_tickLength;
        if (!RunDueTick()) {
            SilenceRest(writer, plain);
            return;
        }
        // At rest the filters' blocks may begin anywhere: they begin with the tick, so that a
        // song sounds the same however long the silence before it.
        if (tickDue && amiga.AtRest()) amiga.blockFrame = 0;
        int32_t frames = std::min(std::max(m_tickLength - m_tickCounter, 1), kSpanFrames);
        if (!writer.Takes(frames, latch.mixRate)) frames = std::min(frames, writer.FramesUntilFull(latch.mixRate));
        const int captures = ScheduleCaptures(frames, latch.deviceRate, captureFrames);
        // A side's increments are started by the first channel whose steps go there (or here,
        // before anything else is added to them, or after the channels if none did).
        bool started[2] = {false, false};
        const auto start = [&](int32_t s) {
            if (!started[s]) StartIncrements(increments[s], amiga.owed[s], frames);
            started[s] = true;
        };
        for (int c = 0; c < channels; ++c) {
            Voice& v = m_voices[c];
            const int32_t side = latch.pan[c] == PanMute ? -1 : AmigaSideOf(c);
            if (side != amiga.side[c]) {
                // A channel moved to the other side or muted: what it held leaves its old side.
                if (amiga.side[c] >= 0 && amiga.held[c] != 0) {
                    start(amiga.side[c]);
                    AddStepAtStart(table, increments[amiga.side[c]], -amiga.held[c]);
                }
                amiga.held[c] = 0;
                amiga.side[c] = side;
            }
            if (captures == 0 && v.Silent()) {
                // As in the other modes: nothing to mix, only the values move on.
                v.previousValue = frames == 1 ? v.currentValue : 0;
                v.currentValue = 0;
                if (side >= 0 && amiga.held[c] != 0) {
                    start(side);
                    AddStepAtStart(table, increments[side], -amiga.held[c]);
                    amiga.held[c] = 0;
                }
                continue;
            }
            // Where each frame's byte began is known from the fraction of the place alone: the
            // whole bytes a wrap takes off leave it, and a note starts only at a tick.
            const int64_t fraction = v.positionFraction;
            const int64_t stepFraction = v.stepFraction;
            const int64_t perFrame = v.step * reference + stepFraction;
            const bool timed = reference > 0 && reference < (int64_t{1} << 30) && fraction >= 0 &&
                               fraction < reference && stepFraction >= 0 && stepFraction < reference && v.step >= 0 &&
                               perFrame > 0;
            MixChannelSpan(c, frames, plain, values, true, captureFrames, captures);
            if (side < 0) continue;
            held[0] = amiga.held[c];
            ChannelSpan span;
            span.values = values;
            span.frames = frames;
            span.timed = timed;
            if (timed) {
                span.fraction = static_cast<uint32_t>(fraction);
                span.stepFraction = static_cast<uint32_t>(stepFraction);
                span.reference = static_cast<uint32_t>(reference);
                span.perFrame = static_cast<uint32_t>(std::min<int64_t>(perFrame, UINT32_MAX));
            }
            addSteps(table, increments[side], span, scratch, started[side] ? nullptr : amiga.owed[side]);
            started[side] = true;
            amiga.held[c] = values[frames - 1];
        }
        for (int c = 0; c < channels; ++c) {
            ReadVoiceEvents(c);
        }
        CaptureAbsentChannels(captures);
        for (int s = 0; s < 2; ++s) {
            start(s);
            std::copy(increments[s] + frames, increments[s] + frames + kBlepTaps, amiga.owed[s]);
        }
        // The sides through the model's filters and the LED filter, then the output stages. The
        // LED filter runs only while it is on; switched on, it starts settled on the level.
        const bool led = m_player.ledFilter;
        if (led && !amiga.ledOn) {
            for (int s = 0; s < 2; ++s) {
                for (double& x : amiga.led[s]) x = amiga.last[s];
            }
        }
        amiga.ledOn = led;
        // The common output (no echo, no phase, full separation) is held to 16 bits by the
        // filters themselves, and where the device takes 16-bit stereo as it is, stored there in
        // one pass with the analyser's values; otherwise the filters put it on its sides.
        const bool plainOutput = !plain.echo && !plain.phase && plain.separation == 100;
        const int32_t low = plainOutput ? -32768 : -1073741824;
        const int32_t high = plainOutput ? 32767 : 1073741823;
        uint8_t* direct = nullptr;
        int32_t copies = 1;
        if (plainOutput && latch.wide) direct = writer.DirectStereo16(frames, latch.mixRate, &copies);
        int32_t* toA = direct == nullptr && plainOutput && plain.swap ? outB : outA;
        int32_t* toB = direct == nullptr && plainOutput && plain.swap ? outA : outB;
        using Filter = void (*)(AmigaOutput&, const uint32_t*, const uint32_t*, int32_t, int32_t, int32_t, int32_t*,
                                int32_t*);
        const Filter filter =
            latch.wide ? (a500 ? (led ? FilterSidesAvx2<true, true> : FilterSidesAvx2<true, false>)
                               : (led ? FilterSidesAvx2<false, true> : FilterSidesAvx2<false, false>))
                       : (a500 ? (led ? FilterSidesPlain<true, true> : FilterSidesPlain<true, false>)
                               : (led ? FilterSidesPlain<false, true> : FilterSidesPlain<false, false>));
        filter(amiga, increments[0], increments[1], frames, low, high, toA, toB);
        if (direct != nullptr) {
            LimitIntoStereo16Avx2(outA, nullptr, outB, nullptr, true, plain.swap, copies == 2, direct, analyser,
                                  frames);
            uint32_t lastValue;  // the wide kernels run on little-endian machines only
            std::memcpy(&lastValue, direct + 4 * (copies * frames - 1), sizeof lastValue);
            writer.CommitDirect(copies * frames, lastValue);
        } else {
            if (plainOutput) {
                for (int32_t i = 0; i < frames; ++i) {
                    analyser[i] = static_cast<int8_t>((outA[i] + outB[i]) >> 9);
                }
            } else {
                for (int32_t i = 0; i < frames; ++i) {
                    FinishFrame(plain, outA[i], outB[i]);
                    analyser[i] = static_cast<int8_t>((outA[i] + outB[i]) >> 9);
                }
            }
            writer.WriteFrames(outA, outB, frames, latch.mixRate);
        }
        m_tickCounter += frames;
        HandOff(analyser, frames, latch.reference);
    }
}

}  // namespace rdl
