// The Amiga models (Interpolation 4 and 5). Each channel is mixed as without interpolation (the
// byte under the place of every frame, which is what the scopes and the sample list see); each
// change of that held value is then placed at the fraction of a frame where the byte began and
// drawn as a band-limited step, so the staircase the chip makes reaches the output without the
// images that would fold back below the output's Nyquist frequency. The sums of the two sides run
// through the model's filters and, while the song has it on, the LED filter.
//
// The arithmetic is integer up to the filters, which run in double precision without contracted
// multiply-adds (this file is built with -ffp-contract=off) on tables made by series: the same
// bytes on every machine.
#include "engine/render_amiga.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
    std::vector<float> rows;

    BlepTable() : rows(static_cast<size_t>(kBlepPhases + 1) * kRowLength) {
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
        std::vector<int32_t> whole(kRowLength);
        for (int32_t p = 0; p <= kBlepPhases; ++p) {
            int32_t* row = whole.data();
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
                rows[static_cast<size_t>(p) * kRowLength + static_cast<size_t>(k)] =
                    static_cast<float>(row[k] * (1.0 / (1 << kBlepBits)));
            }
        }
    }
};

// The band-limited step of `change` into a side's increments, first read at frame `at`. Every
// entry is a multiple of 1/65536 below 1 (exact in single precision), every product and sum one
// well below 2^37 (exact in double precision): the level a side reaches is the integer sum of
// its changes, and the order of the additions cannot change a bit.
inline void AddStep(const float* __restrict table, double* __restrict increments, int32_t at, int32_t phase,
                    int32_t change) {
    using Pair = double __attribute__((vector_size(16)));
    const float* __restrict row = table + static_cast<size_t>(phase) * kRowLength;
    double* __restrict to = increments + at;
    const double c = change;
    // The pairs at even frames (the buffer is aligned to them): the next change's loads then
    // find these stores whole, which split pairs would not.
    int32_t k = 0;
    if ((at & 1) != 0) {
        to[0] += c * row[0];
        k = 1;
    }
    const Pair cc = {c, c};
    for (; k + 1 < kRowLength; k += 2) {
        Pair sum;
        __builtin_memcpy(&sum, to + k, sizeof sum);
        const Pair r = {row[k], row[k + 1]};
        sum += cc * r;
        __builtin_memcpy(to + k, &sum, sizeof sum);
    }
    if (k < kRowLength) to[k] += c * row[k];
}

// The one-pole gain of a corner frequency: 1 - e^(-2 pi f / rate).
double OnePoleGain(double frequency, int32_t rate) {
    return 1 - SeriesExpNegative(2 * kSeriesPi * frequency / rate);
}

// To the nearest whole number (ties to even) by the rounding of an addition: 1.5 * 2^52 leaves
// the whole part in the low bits, without a library call.
inline int32_t Rounded(double x) {
    const double held = std::clamp(x, -1073741824.0, 1073741823.0) + 6755399441055744.0;
    int64_t bits;
    std::memcpy(&bits, &held, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// Both sides at once, one in each lane. Each filter is written as new = keep * old + gain * in,
// so that the chain from one frame to the next is one multiply and one add.
using Sides = double __attribute__((vector_size(16)));

template <bool A500, bool Led>
void FilterSides(AmigaOutput& amiga, const double* inA, const double* inB, int32_t frames, int32_t* outA,
                 int32_t* outB) {
    const AmigaFilters& f = amiga.filters;
    const Sides lowGain = {f.lowPass, f.lowPass};
    const Sides lowKeep = 1 - lowGain;
    const Sides highGain = {f.highPass, f.highPass};
    const Sides highKeep = 1 - highGain;
    const Sides b0 = {f.led[0], f.led[0]};
    const Sides b1 = {f.led[1], f.led[1]};
    const Sides b2 = {f.led[2], f.led[2]};
    const Sides a1 = {f.led[3], f.led[3]};
    const Sides a2 = {f.led[4], f.led[4]};
    Sides level = {amiga.level[0], amiga.level[1]};
    Sides lowPass = {amiga.lowPass[0], amiga.lowPass[1]};
    Sides drift = {amiga.drift[0], amiga.drift[1]};
    Sides x = {amiga.last[0], amiga.last[1]};
    Sides x1 = {amiga.led[0][0], amiga.led[1][0]};
    Sides x2 = {amiga.led[0][1], amiga.led[1][1]};
    Sides y1 = {amiga.led[0][2], amiga.led[1][2]};
    Sides y2 = {amiga.led[0][3], amiga.led[1][3]};
    for (int32_t i = 0; i < frames; ++i) {
        const Sides in = {inA[i], inB[i]};
        level += in;
        Sides y = level;
        if constexpr (A500) {
            lowPass = lowKeep * lowPass + lowGain * y;
            y = lowPass;
        }
        drift = highKeep * drift + highGain * y;
        x = y - drift;
        Sides out = x;
        if constexpr (Led) {
            out = (b0 * x + b1 * x1 + b2 * x2) - (a1 * y1 + a2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = out;
        }
        outA[i] = Rounded(out[0]);
        outB[i] = Rounded(out[1]);
    }
    for (int s = 0; s < 2; ++s) {
        amiga.level[s] = level[s];
        amiga.lowPass[s] = lowPass[s];
        amiga.drift[s] = drift[s];
        amiga.last[s] = x[s];
        amiga.led[s][0] = x1[s];
        amiga.led[s][1] = x2[s];
        amiga.led[s][2] = y1[s];
        amiga.led[s][3] = y2[s];
    }
}

}  // namespace

const float* BlepIncrements() {
    static const BlepTable table;
    return table.rows.data();
}

AmigaFilters AmigaFilters::For(int32_t rate) {
    AmigaFilters f;
    f.rate = rate;
    if (rate <= 0) return f;
    f.lowPass = OnePoleGain(4420, rate);
    f.highPass = OnePoleGain(5, rate);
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
    for (auto& increments : owed) std::fill(increments, increments + kBlepTaps, 0.0);
    level[0] = level[1] = 0;
    last[0] = last[1] = 0;
    ledOn = false;
    for (int c = 0; c < kMaxChannels; ++c) {
        held[c] = 0;
        side[c] = -1;
    }
    lowPass[0] = lowPass[1] = 0;
    drift[0] = drift[1] = 0;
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
    const float* table = BlepIncrements();
    alignas(16) double increments[2][kSpanFrames + kBlepTaps + 2];
    int32_t values[kSpanFrames];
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
        for (int s = 0; s < 2; ++s) {
            std::copy(amiga.owed[s], amiga.owed[s] + kBlepTaps, increments[s]);
            std::fill(increments[s] + kBlepTaps, increments[s] + kBlepTaps + frames + 1, 0.0);
        }
        for (int c = 0; c < channels; ++c) {
            Voice& v = m_voices[c];
            const int32_t side = latch.pan[c] == PanMute ? -1 : AmigaSideOf(c);
            if (side != amiga.side[c]) {
                // A channel moved to the other side or muted: what it held leaves its old side.
                if (amiga.side[c] >= 0 && amiga.held[c] != 0) {
                    AddStep(table, increments[amiga.side[c]], 0, 0, -amiga.held[c]);
                }
                amiga.held[c] = 0;
                amiga.side[c] = side;
            }
            if (captures == 0 && v.Silent()) {
                // As in the other modes: nothing to mix, only the values move on.
                v.previousValue = frames == 1 ? v.currentValue : 0;
                v.currentValue = 0;
                if (side >= 0 && amiga.held[c] != 0) {
                    AddStep(table, increments[side], 0, 0, -amiga.held[c]);
                    amiga.held[c] = 0;
                }
                continue;
            }
            // Where each frame's byte began is known from the fraction of the place alone: the
            // whole bytes a wrap takes off leave it, and a note starts only at a tick.
            const int64_t fraction = v.positionFraction;
            const int64_t stepFraction = v.stepFraction;
            const int64_t perFrame = v.step * reference + stepFraction;
            const bool timed = reference > 0 && fraction >= 0 && fraction < reference && stepFraction >= 0 &&
                               stepFraction < reference && v.step >= 0 && perFrame > 0;
            MixChannelSpan(c, frames, plain, values, true, captureFrames, captures);
            if (side < 0) continue;
            double* to = increments[side];
            int32_t held = amiga.held[c];
            if (timed) {
                int64_t part = fraction;  // the place's fraction at frame i, 1/reference bytes
                const double phaseScale = static_cast<double>(kBlepPhases) / static_cast<double>(perFrame);
                for (int32_t i = 0; i < frames; ++i) {
                    if (values[i] != held) {
                        // The byte began part / perFrame frames before frame i (a change at a
                        // tick, of the volume or a new note, at the frame itself).
                        const int32_t phase =
                            part < perFrame ? static_cast<int32_t>(static_cast<double>(part) * phaseScale + 0.5) : 0;
                        AddStep(table, to, i, phase, values[i] - held);
                        held = values[i];
                    }
                    part += stepFraction;
                    if (part >= reference) part -= reference;
                }
            } else {
                for (int32_t i = 0; i < frames; ++i) {
                    if (values[i] != held) {
                        AddStep(table, to, i, 0, values[i] - held);
                        held = values[i];
                    }
                }
            }
            amiga.held[c] = held;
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
        if (a500) {
            led ? FilterSides<true, true>(amiga, increments[0], increments[1], frames, outA, outB)
                : FilterSides<true, false>(amiga, increments[0], increments[1], frames, outA, outB);
        } else {
            led ? FilterSides<false, true>(amiga, increments[0], increments[1], frames, outA, outB)
                : FilterSides<false, false>(amiga, increments[0], increments[1], frames, outA, outB);
        }
        if (!plain.echo && !plain.phase && plain.separation == 100) {
            for (int32_t i = 0; i < frames; ++i) {
                int32_t a = std::clamp(outA[i], -32768, 32767);
                int32_t b = std::clamp(outB[i], -32768, 32767);
                if (plain.swap) std::swap(a, b);
                outA[i] = a;
                outB[i] = b;
                analyser[i] = static_cast<int8_t>((a + b) >> 9);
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
