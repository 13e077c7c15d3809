// The interpolating mixer: the weight tables, the per-frame value and the span-wise loop. The
// span-wise loop reads the taps straight from the sample where all of them lie inside it, and
// through the per-frame rule near its ends, so both give the same values.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/engine.h"
#include "engine/interpolation.h"
#include "engine/render_kernels.h"
#include "engine/series_math.h"

namespace rdl {

namespace {

// Rounds a row to whole weights and puts what the rounding lost on the largest, so that a
// constant signal passes unchanged.
template <size_t N>
void StoreRow(const std::array<double, N>& exact, int16_t* row) {
    int32_t sum = 0;
    size_t largest = 0;
    for (size_t k = 0; k < N; ++k) {
        const double scaled = exact[k] * kInterpUnit;
        row[k] =
            static_cast<int16_t>(scaled < 0 ? -static_cast<int32_t>(0.5 - scaled) : static_cast<int32_t>(scaled + 0.5));
        sum += row[k];
        if (exact[k] > exact[largest]) largest = k;
    }
    row[largest] = static_cast<int16_t>(row[largest] + (kInterpUnit - sum));
}

struct Tables {
    int16_t sinc[kInterpPhases * 8];

    Tables() {
        constexpr double kPi = 3.14159265358979323846;
        // Kaiser window over the eight taps; the stop band starts well below the images of
        // the notes a module plays.
        constexpr double kBeta = 7.0;
        const double i0Beta = BesselI0(kBeta);
        for (int32_t p = 0; p < kInterpPhases; ++p) {
            const double t = static_cast<double>(p) / kInterpPhases;
            std::array<double, 8> windowed{};
            double total = 0;
            for (int k = 0; k < 8; ++k) {
                const double x = (k - 3) - t;  // distance of the tap from the read position
                const double ideal = x == 0 ? 1.0 : SeriesSin(kPi * x) / (kPi * x);
                const double r = x / 4;
                const double window = r * r >= 1 ? 0.0 : BesselI0(kBeta * SquareRoot(1 - r * r)) / i0Beta;
                windowed[k] = ideal * window;
                total += windowed[k];
            }
            for (double& w : windowed) w /= total;
            StoreRow(windowed, sinc + 8 * p);
        }
    }
};

const Tables& TheTables() {
    static const Tables tables;
    return tables;
}

// The byte at index i of what the play state reads, with the rule for indices outside it.
int32_t TapByte(const Voice& v, int64_t i) {
    const VoiceSample& s = v.sample;
    if (v.playState == PlayLoop) {
        int64_t at = i % s.loopLength;
        if (at < 0) at += s.loopLength;
        return s.loopData[at];
    }
    if (i < 0 || i < v.noteStart) return 0;
    if (i < s.length) return s.data[i];
    if (s.loopData != nullptr && s.loopLength > 0) return s.loopData[(i - s.length) % s.loopLength];
    return 0;
}

template <int32_t Mode>
int32_t GatheredValue(const Voice& v, int64_t index, uint32_t phase, int32_t volume) {
    int32_t taps[8];
    for (int32_t k = 0; k < InterpBefore(Mode) + InterpAfter(Mode) + 1; ++k) {
        taps[k] = TapByte(v, index - InterpBefore(Mode) + k);
    }
    return InterpolateTaps<Mode>(taps, phase, volume);
}

template <int32_t Mode>
inline int32_t DirectValue(const int8_t* at, uint32_t phase, int32_t volume) {
    int32_t taps[8];
    for (int32_t k = 0; k < InterpBefore(Mode) + InterpAfter(Mode) + 1; ++k) {
        taps[k] = at[k - InterpBefore(Mode)];
    }
    return InterpolateTaps<Mode>(taps, phase, volume);
}

// Frames from the one at `at` (in 1/reference bytes) until the byte index reaches `target`.
int64_t FramesUntil(uint64_t at, uint64_t perFrame, int64_t target, uint64_t divisor) {
    const int64_t distance = target * static_cast<int64_t>(divisor) - static_cast<int64_t>(at);
    if (distance <= 0) return 0;
    return (distance + static_cast<int64_t>(perFrame) - 1) / static_cast<int64_t>(perFrame);
}

}  // namespace

const int16_t* SincWeights() {
    return TheTables().sinc;
}

const char* InterpolationName(int32_t mode) {
    static const char* const kNames[kInterpolationModes] = {"none", "linear", "cubic", "sinc", "a500", "a1200"};
    return mode >= 0 && mode < kInterpolationModes ? kNames[mode] : nullptr;
}

int32_t InterpolationOfName(const std::string& name) {
    for (int32_t mode = 0; mode < kInterpolationModes; ++mode) {
        if (name == InterpolationName(mode)) return mode;
    }
    return -1;
}

int32_t InterpolatedValue(int32_t mode, const Voice& v, int32_t reference, int32_t volume) {
    // A fraction left from another reference rate reads as the nearest phase it can.
    const uint64_t fraction = static_cast<uint64_t>(std::max(v.positionFraction, 0));
    const uint32_t phase = static_cast<uint32_t>(
        std::min<uint64_t>((fraction * PhaseMultiplier(reference)) >> kPhaseShift, kInterpPhases - 1));
    switch (mode) {
        case InterpLinear:
            return GatheredValue<InterpLinear>(v, v.position, phase, volume);
        case InterpCubic:
            return GatheredValue<InterpCubic>(v, v.position, phase, volume);
        default:
            return GatheredValue<InterpSinc>(v, v.position, phase, volume);
    }
}

namespace {

// Frames [0, frames) whose taps all lie inside `source`: the byte index and phase per frame from
// the running count of 1/reference bytes, as MixRun takes them.
template <int32_t Mode, bool Nonlinear>
void DirectRun(const int8_t* source, uint64_t& at, uint64_t perFrame, uint64_t divisor, uint64_t phaseMultiplier,
               int32_t volume, const int32_t* expander, int32_t frames, int32_t* accumulator, int32_t* values) {
    __extension__ using Wide = unsigned __int128;
    const uint64_t reciprocal = UINT64_MAX / divisor + 1;
    for (int32_t i = 0; i < frames; ++i) {
        const uint64_t index = static_cast<uint64_t>((static_cast<Wide>(at) * reciprocal) >> 64);
        const uint64_t fraction = at - index * divisor;
        const uint32_t phase = static_cast<uint32_t>((fraction * phaseMultiplier) >> kPhaseShift);
        const int32_t value = DirectValue<Mode>(source + index, phase, volume);
        values[i] = value;
        if constexpr (Nonlinear) {
            accumulator[i] += expander[3 * value];
        } else {
            accumulator[i] += value;
        }
        at += perFrame;
    }
}

template <int32_t Mode, bool Nonlinear>
void MixInterpolatedRun(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference, int32_t volume,
                        const int32_t* expander, int32_t* values, const int8_t* readLimit) {
    const int8_t* source = v.playState == PlaySample ? v.sample.data : v.sample.loopData;
    const int32_t end = v.playState == PlaySample ? v.sample.length : v.sample.loopLength;
    const uint64_t divisor = static_cast<uint64_t>(reference);
    const uint64_t phaseMultiplier = PhaseMultiplier(reference);
    uint64_t at = static_cast<uint64_t>(v.position) * divisor + static_cast<uint64_t>(v.positionFraction);
    const uint64_t perFrame = static_cast<uint64_t>(v.step) * divisor + static_cast<uint64_t>(v.stepFraction);
    // The frames whose taps all lie inside the sample and not before the note's first byte: from
    // the first whose index reaches that byte + InterpBefore to the first whose index passes
    // end - 1 - InterpAfter.
    const int64_t lowest = (v.playState == PlaySample ? std::max(v.noteStart, 0) : 0) + int64_t{InterpBefore(Mode)};
    int32_t first = frames;
    int32_t last = frames;
    if (perFrame > 0) {
        first = static_cast<int32_t>(std::min<int64_t>(FramesUntil(at, perFrame, lowest, divisor), frames));
        last = static_cast<int32_t>(
            std::clamp<int64_t>(FramesUntil(at, perFrame, end - InterpAfter(Mode), divisor), first, frames));
    } else if (v.position >= lowest && v.position < end - InterpAfter(Mode)) {
        first = 0;
    }
    const auto gathered = [&](int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) {
            const uint64_t index = at / divisor;
            const uint32_t phase = static_cast<uint32_t>(((at - index * divisor) * phaseMultiplier) >> kPhaseShift);
            const int32_t value = GatheredValue<Mode>(v, static_cast<int64_t>(index), phase, volume);
            values[i] = value;
            accumulator[i] += Nonlinear ? expander[3 * value] : value;
            at += perFrame;
        }
    };
    gathered(0, first);
    int32_t wide = 0;  // frames of the direct stretch done by the processor-specific loop
    int32_t lastTwo[2] = {};
    if (v.step == 0 && reference < (1 << 22) && phaseMultiplier < (uint64_t{1} << 32) && last - first >= 8) {
        const uint64_t index = at / divisor;
        wide = InterpolateSlowStepAvx2(Mode, source + index, readLimit, static_cast<uint32_t>(at - index * divisor),
                                       static_cast<uint32_t>(v.stepFraction), static_cast<uint32_t>(reference),
                                       static_cast<uint32_t>(phaseMultiplier), volume, last - first,
                                       Nonlinear ? values + first : accumulator + first, Nonlinear, lastTwo);
        if constexpr (Nonlinear) {
            for (int32_t i = first; i < first + wide; ++i) {
                accumulator[i] += expander[3 * values[i]];
            }
        }
        at += static_cast<uint64_t>(wide) * perFrame;
    }
    DirectRun<Mode, Nonlinear>(source, at, perFrame, divisor, phaseMultiplier, volume, expander, last - first - wide,
                               accumulator + first + wide, values + first + wide);
    gathered(last, frames);
    if (!Nonlinear && wide > 0) {
        // The wide loop keeps only the last two values.
        values[first + wide - 2] = lastTwo[0];
        values[first + wide - 1] = lastTwo[1];
    }
    v.position = static_cast<int32_t>(at / divisor);
    v.positionFraction = static_cast<int32_t>(at % divisor);
    v.previousValue = frames >= 2 ? values[frames - 2] : v.currentValue;
    v.currentValue = values[frames - 1];
}

template <int32_t Mode>
void MixMode(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference, int32_t volume, bool nonlinear,
             const int32_t* expander, int32_t* values, const int8_t* readLimit) {
    if (nonlinear) {
        MixInterpolatedRun<Mode, true>(v, frames, accumulator, reference, volume, expander, values, readLimit);
    } else {
        MixInterpolatedRun<Mode, false>(v, frames, accumulator, reference, volume, expander, values, readLimit);
    }
}

}  // namespace

void Engine::MixInterpolated(Voice& v, int32_t frames, int32_t* accumulator, const RenderLatch& latch, int32_t volume) {
    const int32_t* expander = m_postMix.nonlinearState.expander;
    const int8_t* readLimit = reinterpret_cast<const int8_t*>(m_module.image.get()) + m_module.fileSize;
    switch (latch.interpolation) {
        case InterpLinear:
            MixMode<InterpLinear>(v, frames, accumulator, latch.reference, volume, latch.nonlinear, expander,
                                  m_heldValues, readLimit);
            break;
        case InterpCubic:
            MixMode<InterpCubic>(v, frames, accumulator, latch.reference, volume, latch.nonlinear, expander,
                                 m_heldValues, readLimit);
            break;
        default:
            MixMode<InterpSinc>(v, frames, accumulator, latch.reference, volume, latch.nonlinear, expander,
                                m_heldValues, readLimit);
            break;
    }
}

}  // namespace rdl

namespace rdl {

void Engine::SetInterpolation(int32_t mode) {
    m_interpolation.store(mode >= 0 && mode < kInterpolationModes ? mode : InterpNone, std::memory_order_relaxed);
}

void Engine::SetSeparation(int32_t percent) {
    m_separation.store(std::clamp(percent, 0, 100), std::memory_order_relaxed);
}

}  // namespace rdl
