// The Amiga models (Interpolation 4 and 5). Each channel is mixed as without interpolation (the
// byte under the place of every frame, which is what the scopes and the sample list see); each
// change of that held value is then placed at the fraction of a frame where the byte began and
// drawn as a band-limited step, so the staircase the chip makes reaches the output without the
// images that would fold back below the output's Nyquist frequency. The sums of the two sides run
// through the model's filters and, while the song has it on, the LED filter.
//
// The arithmetic is integer up to the filters (the steps' sums exact in 32 bits, eight frames at a
// time with AVX2, the same integers without it); the filters run in double precision without
// contracted multiply-adds (this file is built with -ffp-contract=off) on tables made by series:
// the same bytes on every machine.
#include "engine/render_amiga.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine.h"
#include "engine/interpolation.h"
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

double Impulse(double t, double i0Beta) {
    const double x = 2 * kCutoff * t;
    const double sinc = x == 0 ? 1.0 : SeriesSin(kSeriesPi * x) / (kSeriesPi * x);
    const double r = t / kBlepDelay;
    const double window = r * r >= 1 ? 0.0 : BesselI0(kBeta * SquareRoot(1 - r * r)) / i0Beta;
    return 2 * kCutoff * sinc * window;
}

struct BlepTable {
    std::vector<int16_t> rows;

    BlepTable() : rows(static_cast<size_t>(kBlepPhases + 1) * kBlepRowStride, 0) {
        // The step on a grid of 1/kBlepPhases frames from -kBlepDelay to +kBlepDelay, by
        // Simpson's rule over each interval, scaled to end at exactly 1.
        const int32_t points = 2 * kBlepDelay * kBlepPhases + 1;
        std::vector<double> step(static_cast<size_t>(points));
        const double i0Beta = BesselI0(kBeta);
        const double h = 1.0 / kBlepPhases;
        double sum = 0;
        double before = Impulse(-kBlepDelay, i0Beta);
        step[0] = 0;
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
        std::vector<int32_t> row(kRowLength);
        for (int32_t p = 0; p <= kBlepPhases; ++p) {
            int32_t total = 0;
            int32_t largest = 0;
            for (int32_t k = 0; k < kRowLength; ++k) {
                // Frame k after the one where the change is first read lies k + p/256 frames
                // after the change, and the step's middle kBlepDelay frames after it.
                const int32_t g = (k - kBlepDelay) * kBlepPhases + p;
                const double increment = (at(g) - at(g - kBlepPhases)) * (1 << kBlepBits);
                row[k] =
                    static_cast<int32_t>(increment < 0 ? -std::floor(0.5 - increment) : std::floor(increment + 0.5));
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

#ifdef RDL_AMIGA_AVX2
// The same integers in two passes over the span. The first finds, eight frames at a time, the
// frames that change, their sizes and where their rows begin; the second adds the steps while the
// groups they reach are held in registers, each group going to memory once, when the pass leaves
// it. Kept apart, the second pass's loads never wait for the arithmetic that made them.
static_assert(kBlepGroups == 3, "the window holds three groups");
__attribute__((target("avx2"), always_inline)) inline void AddGroup(uint32_t* buffer, int32_t group, __m256i sum) {
    __m256i* to = reinterpret_cast<__m256i*>(buffer + 8 * group);
    _mm256_store_si256(to, _mm256_add_epi32(_mm256_load_si256(to), sum));
}

__attribute__((target("avx2"), always_inline)) inline __m256i GroupEntries(const int16_t* row, int32_t g) {
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8 * g)));
}

__attribute__((target("avx2,bmi"))) void AddStepsAvx2(const int16_t* table, uint32_t* buffer, const ChannelSpan& span,
                                                      StepScratch& scratch) {
    const int32_t frames = span.frames;
    const int32_t* values = span.values;
    // The place's fraction at the frames of two groups, each stepping sixteen frames, so that
    // neither wrap waits for the other. Every fraction lies below the reference (below 2^30),
    // which lets them compare as signed numbers.
    const int32_t r = span.timed ? static_cast<int32_t>(span.reference) : 1;
    Words part[2] = {};
    if (span.timed) {
        uint32_t next = span.fraction;
        for (int j = 0; j < 16; ++j) {
            part[j / 8][j % 8] = static_cast<int32_t>(next);
            next += span.stepFraction;
            next -= next >= span.reference ? span.reference : 0;
        }
    }
    const Words ahead = Words{} + (span.timed ? static_cast<int32_t>((uint64_t{16} * span.stepFraction) % r) : 0);
    const Singles scale =
        Singles{} + (span.timed ? static_cast<float>(kBlepPhases) / static_cast<float>(span.perFrame) : 0.0f);
    // A fraction at or past a byte's length means the byte began in this frame's own step.
    const Words whole = Words{} + static_cast<int32_t>(std::min(span.perFrame, static_cast<uint32_t>(r)));
    // A frame's row begins 8 - (its place in the group) entries in, so the row's groups line up.
    const Words start = Words{8, 7, 6, 5, 4, 3, 2, 1};
    int32_t groups = 0;
    for (int32_t i = 0; i < frames; i += 8, ++groups) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i - 1));
        uint32_t mask =
            ~static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(now, before))));
        scratch.masks[groups] = mask & (frames - i >= 8 ? 0xFFu : (1u << (frames - i)) - 1);
        const Words fraction = part[groups & 1];
        const Singles at = __builtin_convertvector(fraction, Singles) * scale + 0.5f;
        const Words phase = __builtin_convertvector(at, Words) & (fraction < whole);
        const Words offset = phase * kBlepRowStride + start;
        std::memcpy(scratch.phase + i, &offset, sizeof offset);
        _mm256_store_si256(reinterpret_cast<__m256i*>(scratch.changed + i), _mm256_sub_epi32(now, before));
        Words next = fraction + ahead;
        next -= (next >= r) & r;
        part[groups & 1] = next;
    }
    __m256i w0 = _mm256_setzero_si256();
    __m256i w1 = w0;
    __m256i w2 = w0;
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
        AddGroup(buffer, g, w0);
        w0 = w1;
        w1 = w2;
        w2 = _mm256_setzero_si256();
    }
    AddGroup(buffer, g, w0);
    AddGroup(buffer, g + 1, w1);
}
#endif

// The band-limited steps of one channel's changes into its side's increments: the same integers as
// the AVX2 pass above, in three plain passes.
void AddStepsPlain(const int16_t* table, uint32_t* buffer, const ChannelSpan& span, StepScratch& scratch) {
    const int32_t frames = span.frames;
    if (span.timed) {
        // The place's fraction at every frame: a byte that begins in a frame began fraction /
        // perFrame frames before it (a change at a tick, of the volume or a new note, at the
        // frame itself: phase 0). Four runs of eight frames side by side, each stepping 32
        // frames, so that no wrap waits for the one before.
        const uint32_t r = span.reference;
        Lanes part[4];
        uint32_t next = span.fraction;  // below r, as is the step's fraction: one wrap at most
        for (uint32_t j = 0; j < 32; ++j) {
            part[j / 8][j % 8] = next;
            next += span.stepFraction;
            next -= next >= r ? r : 0;
        }
        const Lanes ahead = Lanes{} + static_cast<uint32_t>((uint64_t{32} * span.stepFraction) % r);
        const Singles scale = Singles{} + static_cast<float>(kBlepPhases) / static_cast<float>(span.perFrame);
        const Lanes whole = Lanes{} + span.perFrame;
        for (int32_t i = 0; i < frames; i += 32) {
            for (int k = 0; k < 4; ++k) {
                const Singles at = __builtin_convertvector(reinterpret_cast<Words>(part[k]), Singles) * scale + 0.5f;
                const Words phase = __builtin_convertvector(at, Words) & reinterpret_cast<Words>(part[k] < whole);
                std::memcpy(scratch.phase + i + 8 * k, &phase, sizeof phase);
                part[k] += ahead;
                part[k] -= reinterpret_cast<Lanes>(part[k] >= r) & (Lanes{} + r);
            }
        }
    } else {
        std::fill(scratch.phase, scratch.phase + frames, 0);
    }
    const int32_t count = ChangedFramesPlain(span.values, frames, scratch.changed);
    AddGroupsPlain(table, buffer, span.values, scratch, count);
}

#ifndef RDL_AMIGA_AVX2
void AddStepsAvx2(const int16_t* table, uint32_t* buffer, const ChannelSpan& span, StepScratch& scratch) {
    AddStepsPlain(table, buffer, span, scratch);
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

#ifndef __SSE2__
// To the nearest whole number (ties to even) by the rounding of an addition: 1.5 * 2^52 leaves
// the whole part in the low bits, without a library call.
inline int32_t Rounded(double x) {
    x = x < -1073741824.0 ? -1073741824.0 : x;
    x = x > 1073741823.0 ? 1073741823.0 : x;
    const double held = x + 6755399441055744.0;
    int64_t bits;
    std::memcpy(&bits, &held, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}
#endif

// Both sides at once, one in each lane.
using Sides = double __attribute__((vector_size(16)));

// Both sides to the nearest whole numbers (ties to even), held to [low, high] (whole numbers
// within +-2^30).
inline void StoreRounded(Sides x, double low, double high, int32_t* a, int32_t* b) {
#ifdef __SSE2__
    const __m128d held = _mm_min_pd(_mm_max_pd(reinterpret_cast<__m128d>(x), _mm_set1_pd(low)), _mm_set1_pd(high));
    const __m128i whole = _mm_cvtpd_epi32(held);
    *a = _mm_cvtsi128_si32(whole);
    *b = _mm_cvtsi128_si32(_mm_srli_si128(whole, 4));
#else
    *a = std::clamp(Rounded(x[0]), static_cast<int32_t>(low), static_cast<int32_t>(high));
    *b = std::clamp(Rounded(x[1]), static_cast<int32_t>(low), static_cast<int32_t>(high));
#endif
}

// The one-pole filters (out = keep * out + gain * in per frame) in blocks of kFilterBlock frames
// counted from the song's start: frame j of a block is keep^(j+1) * (the output before the block)
// + (the block's inputs so far, filtered from rest). Only the last frame of a block carries into
// the next, so the chain from block to block is one multiply and one add, and the frames of a
// block are computed side by side. The blocks lie at fixed frames, so where spans break changes
// nothing.
template <bool A500, bool Led>
void FilterSides(AmigaOutput& amiga, const uint32_t* inA, const uint32_t* inB, int32_t frames, double low, double high,
                 int32_t* outA, int32_t* outB) {
    const AmigaFilters& f = amiga.filters;
    constexpr double kUnit = 1.0 / (1 << kBlepBits);
    const Sides lowGain = {f.lowPass * kUnit, f.lowPass * kUnit};  // taking the level's unit off too
    const Sides lowKeep = {f.lowKeep[0], f.lowKeep[0]};
    const Sides highGain = {f.highPass, f.highPass};
    const Sides highKeep = {f.highKeep[0], f.highKeep[0]};
    Sides lowKeeps[kFilterBlock];
    Sides highKeeps[kFilterBlock];
    for (int j = 0; j < kFilterBlock; ++j) {
        lowKeeps[j] = Sides{f.lowKeep[j], f.lowKeep[j]};
        highKeeps[j] = Sides{f.highKeep[j], f.highKeep[j]};
    }
    const Sides b0 = {f.led[0], f.led[0]};
    const Sides b1 = {f.led[1], f.led[1]};
    const Sides b2 = {f.led[2], f.led[2]};
    const Sides a1 = {f.led[3], f.led[3]};
    const Sides a2 = {f.led[4], f.led[4]};
    uint32_t levelA = amiga.level[0];
    uint32_t levelB = amiga.level[1];
    Sides lowStart = {amiga.lowPass[0], amiga.lowPass[1]};
    Sides lowPart = {amiga.lowPart[0], amiga.lowPart[1]};
    Sides driftStart = {amiga.drift[0], amiga.drift[1]};
    Sides driftPart = {amiga.driftPart[0], amiga.driftPart[1]};
    Sides x = {amiga.last[0], amiga.last[1]};
    Sides x1 = {amiga.led[0][0], amiga.led[1][0]};
    Sides x2 = {amiga.led[0][1], amiga.led[1][1]};
    Sides y1 = {amiga.led[0][2], amiga.led[1][2]};
    Sides y2 = {amiga.led[0][3], amiga.led[1][3]};
    int32_t j = amiga.blockFrame;
    const auto frame = [&](int32_t i, int32_t at) {
        levelA += inA[i];
        levelB += inB[i];
        const Sides level = {static_cast<double>(static_cast<int32_t>(levelA)),
                             static_cast<double>(static_cast<int32_t>(levelB))};
        Sides y;
        if constexpr (A500) {
            lowPart = lowKeep * lowPart + lowGain * level;
            y = lowKeeps[at] * lowStart + lowPart;
        } else {
            y = level * kUnit;
        }
        driftPart = highKeep * driftPart + highGain * y;
        const Sides drift = highKeeps[at] * driftStart + driftPart;
        x = y - drift;
        if (at == kFilterBlock - 1) {
            if constexpr (A500) lowStart = y;
            driftStart = drift;
            lowPart = Sides{};
            driftPart = Sides{};
        }
        Sides out = x;
        if constexpr (Led) {
            out = (b0 * x + b1 * x1 + b2 * x2) - (a1 * y1 + a2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = out;
        }
        StoreRounded(out, low, high, outA + i, outB + i);
    };
    int32_t i = 0;
    for (; i < frames && j != 0; ++i) {
        frame(i, j);
        j = (j + 1) % kFilterBlock;
    }
    for (; i + kFilterBlock <= frames; i += kFilterBlock) {
        for (int32_t k = 0; k < kFilterBlock; ++k) frame(i + k, k);
    }
    for (; i < frames; ++i) {
        frame(i, j);
        j = (j + 1) % kFilterBlock;
    }
    amiga.blockFrame = j;
    amiga.level[0] = levelA;
    amiga.level[1] = levelB;
    for (int s = 0; s < 2; ++s) {
        amiga.lowPass[s] = lowStart[s];
        amiga.lowPart[s] = lowPart[s];
        amiga.drift[s] = driftStart[s];
        amiga.driftPart[s] = driftPart[s];
        amiga.last[s] = x[s];
        amiga.led[s][0] = x1[s];
        amiga.led[s][1] = x2[s];
        amiga.led[s][2] = y1[s];
        amiga.led[s][3] = y2[s];
    }
}

}  // namespace

const int16_t* BlepIncrements() {
    static const BlepTable table;
    return table.rows.data();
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
    lowPart[0] = lowPart[1] = 0;
    drift[0] = drift[1] = 0;
    driftPart[0] = driftPart[1] = 0;
    blockFrame = 0;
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
    void (*const addSteps)(const int16_t*, uint32_t*, const ChannelSpan&, StepScratch&) =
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
        if (!RunDueTick()) {
            SilenceRest(writer, plain);
            return;
        }
        int32_t frames = std::min(std::max(m_tickLength - m_tickCounter, 1), kSpanFrames);
        if (!writer.Takes(frames, latch.mixRate)) frames = std::min(frames, writer.FramesUntilFull(latch.mixRate));
        const int captures = ScheduleCaptures(frames, latch.deviceRate, captureFrames);
        // Every group a step of this span can reach: the last frame's group and kBlepGroups - 1 more.
        const int32_t reach = ((frames - 1) | 7) + 1 + 8 * (kBlepGroups - 1);
        for (int s = 0; s < 2; ++s) {
            std::fill(increments[s], increments[s] + reach, 0u);
            std::copy(amiga.owed[s], amiga.owed[s] + kBlepTaps, increments[s]);
        }
        for (int c = 0; c < channels; ++c) {
            Voice& v = m_voices[c];
            const int32_t side = latch.pan[c] == PanMute ? -1 : AmigaSideOf(c);
            if (side != amiga.side[c]) {
                // A channel moved to the other side or muted: what it held leaves its old side.
                if (amiga.side[c] >= 0 && amiga.held[c] != 0) {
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
            addSteps(table, increments[side], span, scratch);
            amiga.held[c] = values[frames - 1];
        }
        for (int c = 0; c < channels; ++c) {
            ReadVoiceEvents(c);
        }
        CaptureAbsentChannels(captures);
        for (int s = 0; s < 2; ++s) {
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
        // The common output (no echo, no phase, full separation) is held to 16 bits and put on
        // its sides by the filters themselves.
        const bool plainOutput = !plain.echo && !plain.phase && plain.separation == 100;
        const double low = plainOutput ? -32768.0 : -1073741824.0;
        const double high = plainOutput ? 32767.0 : 1073741823.0;
        int32_t* toA = plainOutput && plain.swap ? outB : outA;
        int32_t* toB = plainOutput && plain.swap ? outA : outB;
        const auto filter = a500 ? (led ? FilterSides<true, true> : FilterSides<true, false>)
                                 : (led ? FilterSides<false, true> : FilterSides<false, false>);
        filter(amiga, increments[0], increments[1], frames, low, high, toA, toB);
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
        m_tickCounter += frames;
        HandOff(analyser, frames, latch.reference);
    }
}

}  // namespace rdl
