// The span-wise renderer. Between two events (a tick, a capture instant, a loop or sample end,
// the end of the buffer) every channel runs the same few instructions per frame, so each
// channel is mixed over the whole span into its pan accumulator, and the output stages then run
// over the sums. The bytes are those of the per-frame definition in render_reference.cpp.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/engine.h"
#include "engine/interpolation.h"
#include "engine/render_kernels.h"
#include "engine/writers.h"

namespace rdl {

namespace {

constexpr int32_t kSpanFrames = kRenderSpan;

// Only Left and Right in use (the default pans): the same limit over two sums.
void LimitSides(const int32_t* __restrict left, const int32_t* __restrict right, int32_t* __restrict toA,
                int32_t* __restrict toB, int8_t* __restrict analyser, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t a = std::clamp(left[i], -32768, 32767);
        const int32_t b = std::clamp(right[i], -32768, 32767);
        toA[i] = a;
        toB[i] = b;
        analyser[i] = static_cast<int8_t>((a + b) >> 9);
    }
}

// The same straight into a 16-bit stereo buffer, each frame stored Copies times (1 or 2);
// returns the last frame's packed value.
template <bool SidesOnly, int Copies>
uint32_t LimitIntoStereo16(const int32_t* __restrict left, const int32_t* __restrict middle,
                           const int32_t* __restrict right, const int32_t* __restrict wide, bool swap,
                           uint8_t* __restrict out, int8_t* __restrict analyser, int32_t frames) {
    uint32_t value = 0;
    for (int32_t i = 0; i < frames; ++i) {
        int32_t a;
        int32_t b;
        if constexpr (SidesOnly) {
            a = std::clamp(left[i], -32768, 32767);
            b = std::clamp(right[i], -32768, 32767);
        } else {
            a = std::clamp(left[i] + middle[i] + wide[i], -32768, 32767);
            b = std::clamp(right[i] + middle[i] - wide[i], -32768, 32767);
        }
        analyser[i] = static_cast<int8_t>((a + b) >> 9);
        value = swap ? OutputWriter::PackStereo16(b, a) : OutputWriter::PackStereo16(a, b);
        for (int32_t k = 0; k < Copies; ++k) {
            uint8_t* at = out + 4 * (Copies * i + k);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(at, &value, 4);  // the packed word is already in device order
            } else {
                at[0] = static_cast<uint8_t>(value);
                at[1] = static_cast<uint8_t>(value >> 8);
                at[2] = static_cast<uint8_t>(value >> 16);
                at[3] = static_cast<uint8_t>(value >> 24);
            }
        }
    }
    return value;
}

// The plain limit of the sums to 16 bits, with the analyser values: a loop the compiler can
// vectorise (the arrays never overlap).
void LimitFrames(const int32_t* __restrict left, const int32_t* __restrict middle, const int32_t* __restrict right,
                 const int32_t* __restrict wide, int32_t* __restrict toA, int32_t* __restrict toB,
                 int8_t* __restrict analyser, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        const int32_t a = std::clamp(left[i] + middle[i] + wide[i], -32768, 32767);
        const int32_t b = std::clamp(right[i] + middle[i] - wide[i], -32768, 32767);
        toA[i] = a;
        toB[i] = b;
        analyser[i] = static_cast<int8_t>((a + b) >> 9);
    }
}

// The stereo separation over limited frames, with the analyser values of the result.
void SeparateFrames(int32_t weight, int32_t* __restrict outA, int32_t* __restrict outB, int8_t* __restrict analyser,
                    int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        SeparateFrame(outA[i], outB[i], weight);
        analyser[i] = static_cast<int8_t>((outA[i] + outB[i]) >> 9);
    }
}

}  // namespace

// Captures fall on the frames where the pacing counter drops to zero or below. Per frame the
// counter gains the device rate when it is not above zero and loses 6400; the loop goes from
// one capture to the next instead of frame by frame.
int Engine::ScheduleCaptures(int32_t frames, int32_t deviceRate, int32_t* captureFrames) {
    int32_t counter = m_captureCounter;
    bool anyOpen = false;
    for (const ChannelScope& scope : m_scopes) {
        anyOpen = anyOpen || scope.count.load(std::memory_order_acquire) < kScopeValues;
    }
    if (!anyOpen && deviceRate >= 6400 && counter > -6400 && counter <= deviceRate - 6400) {
        // Every capture is full, so only the counter moves. It stays within (-6400, rate - 6400]
        // from frame to frame, which leaves one count of additions for `frames` frames.
        const int64_t x = static_cast<int64_t>(counter) - 6400 * static_cast<int64_t>(frames);
        const int64_t additions = (deviceRate - 6400 - x) / deviceRate;
        m_captureCounter = static_cast<int32_t>(x + additions * deviceRate);
        return 0;
    }
    int count = 0;
    int32_t frame = 0;
    while (frame < frames) {
        if (counter <= 0) {
            counter += deviceRate;
        }
        // Frames until the counter drops to zero or below, this one included.
        const int32_t untilCapture = counter > 0 ? (counter + 6399) / 6400 : 1;
        if (untilCapture > frames - frame) {
            counter -= 6400 * (frames - frame);
            break;
        }
        counter -= 6400 * untilCapture;
        frame += untilCapture;
        captureFrames[count++] = frame - 1;
    }
    m_captureCounter = counter;
    return count;
}

// The inner loop: no wrap can happen within these frames. Position and fraction are carried as
// one 64-bit count of 1/reference bytes, P = position * reference + fraction, which advances by
// step * reference + stepFraction per frame exactly as the pair does (both fractions lie below
// reference). The byte index floor(P / reference) is taken by a multiply with the rounded-up
// reciprocal, exact for P < 2^40 and reference < 2^24. Kept out of line: inlined into the span
// loop it runs slower.
template <bool Nonlinear>
__attribute__((noinline)) void Engine::MixRun(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference,
                                              int32_t volume) {
    __extension__ using Wide = unsigned __int128;
    const int8_t* source = v.Source();
    const int32_t* expander = m_postMix.nonlinearState.expander;
    const uint64_t divisor = static_cast<uint64_t>(reference);
    const uint64_t reciprocal = UINT64_MAX / divisor + 1;
    uint64_t at = static_cast<uint64_t>(v.position) * divisor + static_cast<uint64_t>(v.positionFraction);
    const uint64_t perFrame = static_cast<uint64_t>(v.step) * divisor + static_cast<uint64_t>(v.stepFraction);
    // The byte times the volume from a table row: the multiplier is left to the index.
    const int32_t* scaled = m_volumeTable.get() + volume * 256 + 128;
    int32_t current = v.currentValue;
    int32_t previous = v.previousValue;
#pragma GCC unroll 4
    for (int32_t i = 0; i < frames; ++i) {
        const uint64_t index = static_cast<uint64_t>((static_cast<Wide>(at) * reciprocal) >> 64);
        previous = current;
        current = scaled[source[index]];
        if constexpr (Nonlinear) {
            accumulator[i] += expander[3 * current];
        } else {
            accumulator[i] += current;
        }
        at += perFrame;
    }
    v.position = static_cast<int32_t>(at / divisor);
    v.positionFraction = static_cast<int32_t>(at % divisor);
    v.currentValue = current;
    v.previousValue = previous;
}

// The inner loop for a step below one byte (every note at the usual rates): each sample byte
// holds for a run of frames, so the loop goes byte by byte. Byte j covers the frames i with
// j * reference <= fraction + i * stepFraction < (j + 1) * reference; the first frame of the
// next byte, ceil(((j + 1) * reference - fraction) / stepFraction), is carried as a quotient and
// remainder so that no division is needed per byte. The values are written in blocks of eight
// (a later byte overwrites what runs past its own frames) and then added to the side.
template <bool Nonlinear>
void Engine::MixHeld(Voice& v, int32_t frames, int32_t* accumulator, int32_t reference, int32_t volume) {
    const int8_t* source = v.Source() + v.position;
    const int32_t* expander = m_postMix.nonlinearState.expander;
    const int64_t stepFraction = v.stepFraction;
    const int64_t fraction = v.positionFraction;
    const int64_t framesPerByte = reference / stepFraction;  // at least 1: stepFraction < reference
    const int64_t framesRemainder = reference % stepFraction;
    const int64_t firstEnd = reference - fraction + stepFraction - 1;
    int64_t nextStart = firstEnd / stepFraction;
    int64_t remainder = firstEnd % stepFraction;
    int32_t* values = m_heldValues;
    int32_t start = 0;
    if (framesPerByte < 8) {
        // A byte never holds for more than eight frames: one block of stores each, no branch
        // but the loop's own.
        for (int32_t j = 0; start < frames; ++j) {
            const int32_t value = source[j] * volume;
            for (int k = 0; k < 8; ++k) {
                values[start + k] = value;
            }
            start = static_cast<int32_t>(std::min<int64_t>(nextStart, frames));
            remainder += framesRemainder;
            const int64_t carry = remainder >= stepFraction ? 1 : 0;
            remainder -= stepFraction & -carry;
            nextStart += framesPerByte + carry;
        }
    } else {
        for (int32_t j = 0; start < frames; ++j) {
            const int32_t end = static_cast<int32_t>(std::min<int64_t>(nextStart, frames));
            const int32_t value = source[j] * volume;
            for (int32_t i = start; i < end; i += 8) {
                for (int k = 0; k < 8; ++k) {
                    values[i + k] = value;
                }
            }
            start = end;
            remainder += framesRemainder;
            const int64_t carry = remainder >= stepFraction ? 1 : 0;
            remainder -= stepFraction & -carry;
            nextStart += framesPerByte + carry;
        }
    }
    int32_t* __restrict out = accumulator;
    const int32_t* __restrict in = values;
    if constexpr (Nonlinear) {
        for (int32_t i = 0; i < frames; ++i) {
            out[i] += expander[3 * in[i]];
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            out[i] += in[i];
        }
    }
    const int64_t total = fraction + static_cast<int64_t>(frames) * stepFraction;
    v.position += static_cast<int32_t>(total / reference);
    v.positionFraction = static_cast<int32_t>(total % reference);
    v.previousValue = frames >= 2 ? values[frames - 2] : v.currentValue;
    v.currentValue = values[frames - 1];
}

// A run through the AVX2 loops (one for steps below one byte per frame, one for the rest); the
// channel's position and values end as the frame loop leaves them.
__attribute__((always_inline)) inline void Engine::MixSlowStep(Voice& v, int32_t frames, int32_t* accumulator,
                                                               const RenderLatch& latch, int32_t volume, bool store) {
    const int8_t* source = v.Source() + v.position;
    const int8_t* readLimit = reinterpret_cast<const int8_t*>(m_module.image.get()) + m_module.fileSize;
    const uint32_t reference = static_cast<uint32_t>(latch.reference);
    const uint32_t fraction = static_cast<uint32_t>(v.positionFraction);
    const uint32_t stepFraction = static_cast<uint32_t>(v.stepFraction);
    const uint32_t step = static_cast<uint32_t>(v.step);
    RunEnd next;
    const auto run = [&](int32_t* target, bool write) {
        if (step == 0) {
            AddSlowStepRunAvx2(source, readLimit, fraction, stepFraction, reference, volume, frames, target, write,
                               &next);
        } else {
            AddFastStepRunAvx2(source, readLimit, step, fraction, stepFraction, reference, volume, frames, target,
                               write, &next);
        }
    };
    if (latch.nonlinear) {
        run(m_heldValues, true);
        const int32_t* expander = m_postMix.nonlinearState.expander;
        if (store) {
            for (int32_t i = 0; i < frames; ++i) {
                accumulator[i] = expander[3 * m_heldValues[i]];
            }
        } else {
            for (int32_t i = 0; i < frames; ++i) {
                accumulator[i] += expander[3 * m_heldValues[i]];
            }
        }
    } else {
        run(accumulator, store);
    }
    // The loops tell where the run leaves the channel; the last frame and the one before it are
    // a step and two back from there.
    const uint32_t lastBorrow = next.part < stepFraction ? 1 : 0;
    const uint32_t lastByte = next.byte - step - lastBorrow;
    const uint32_t lastPart = next.part + (lastBorrow != 0 ? reference : 0) - stepFraction;
    const uint32_t beforeByte = lastByte - step - (lastPart < stepFraction ? 1 : 0);
    v.previousValue = frames >= 2 ? source[beforeByte] * volume : v.currentValue;
    v.currentValue = source[lastByte] * volume;
    v.position += static_cast<int32_t>(next.byte);
    v.positionFraction = static_cast<int32_t>(next.part);
}

// Takes the captures that fall before frame `upTo` of the span, each with the channel's values at
// its frame (the capture rule of CaptureChannel, with the values read from the span's record).
void Engine::CaptureUpTo(int c, SpanCaptures& captures, int32_t upTo) {
    ReadVoiceEvents(c);  // the captures see what the stretches before them did
    ChannelScope& scope = m_scopes[c];
    // The note flag and the volume stay as they are between two stretches.
    const bool canRise = scope.noteStarted.load(std::memory_order_relaxed) != 0 && m_voices[c].volume > 0;
    for (; captures.next < captures.count && captures.frames[captures.next] < upTo; ++captures.next) {
        const int32_t f = captures.frames[captures.next];
        const int32_t current = captures.values[f];
        const int32_t count = scope.count.load(std::memory_order_acquire);
        if (count == 0) {
            const int32_t previous = f > 0 ? captures.values[f - 1] : captures.before;
            const bool rising = canRise && previous <= 0 && current >= 0;
            if (rising || scope.waitForTrigger.load(std::memory_order_relaxed) == 0) {
                scope.values[0] = current;
                scope.waitForTrigger.store(1, std::memory_order_relaxed);
                scope.count.store(1, std::memory_order_release);
            }
        } else if (count > 0 && count < kScopeValues) {
            scope.values[count] = current;
            scope.count.store(count + 1, std::memory_order_release);
        } else if (count >= kScopeValues) {
            // Full: the rest of the span's captures wait for the display, as a span that
            // starts full does.
            captures.next = captures.count;
            break;
        }
    }
}

// The end of a stretch of frames that ends at frame `done`: the captures before its last frame
// see the channel before the wrap, the one at its last frame after it.
__attribute__((always_inline)) inline void Engine::FinishStretch(int c, Voice& v, int32_t end, SpanCaptures* captures,
                                                                 int32_t done) {
    if (captures != nullptr) {
        CaptureUpTo(c, *captures, done - 1);
    }
    if (v.position >= end) {
        v.Wrap();
    }
    if (captures != nullptr) {
        CaptureUpTo(c, *captures, done);
    }
}

// Mixes frames of channel c, splitting at every loop or sample end. With `captures`, the
// accumulator starts at zero and receives the channel's plain values (no nonlinear stage), and
// the captures are taken after each stretch, once the wrap at its end has been seen.
__attribute__((always_inline)) inline void Engine::MixSegment(int c, int32_t frames, const RenderLatch& latch,
                                                              int32_t* accumulator, SpanCaptures* captures,
                                                              bool store) {
    Voice& v = m_voices[c];
    const int32_t reference = latch.reference;
    int32_t done = 0;
    // Only the AVX2 loops store; before any other loop the rest of the frames are cleared once.
    const auto clearRest = [&] {
        if (store) {
            std::memset(accumulator + done, 0, sizeof(int32_t) * static_cast<size_t>(frames - done));
            store = false;
        }
    };
    while (done < frames) {
        if (v.Silent()) {
            clearRest();
            // Silent frames: the value before the first of them becomes the previous value.
            v.previousValue = (frames - done == 1) ? v.currentValue : 0;
            v.currentValue = 0;
            if (captures != nullptr) {
                CaptureUpTo(c, *captures, frames);
            }
            return;
        }
        // Fractions left from another ReferenceRate wrap one step per frame: the frame loop
        // does that exactly.
        if (reference <= 0 || v.positionFraction < 0 || v.positionFraction >= reference || v.stepFraction < 0 ||
            v.stepFraction >= reference || v.step < 0) {
            clearRest();
            for (; done < frames; ++done) {
                MixOneFrame(v, latch.nonlinear, reference, accumulator + done, latch.interpolation);
                if (captures != nullptr) {
                    CaptureUpTo(c, *captures, done + 1);
                }
            }
            return;
        }
        const int32_t end = v.End();
        if (v.position >= end) {
            // A position already past the end (a sample offset, a sample cut to nothing) is
            // handled before the frame reads, as the frame loop does.
            v.Wrap();
            if (v.playState == PlaySilent) {
                // This frame reads nothing: it is silent like the ones after it.
                clearRest();
                v.previousValue = v.currentValue;
                v.currentValue = 0;
                ++done;
                continue;
            }
            continue;
        }
        // Frames until the position reaches the end: the first k with
        // position * reference + fraction + k * (step * reference + stepFraction) >= end * reference.
        int32_t run = frames - done;
        const int64_t perFrame = v.PerFrame(reference);
        if (perFrame > 0) {
            const int64_t distance = static_cast<int64_t>(end) * reference - v.Place(reference);
            // Most runs end well before the end: no division for those.
            if (static_cast<int64_t>(run) * perFrame >= distance) {
                const int64_t untilEnd = v.FramesUntil(end, reference, perFrame);
                if (untilEnd < run) {
                    run = static_cast<int32_t>(untilEnd);
                }
            }
        }
        const bool muted = v.sample.Muted();
        const int32_t volume = muted ? 0 : std::clamp(v.volume, 0, 64);
        if (latch.interpolation != InterpNone) {
            clearRest();
            MixInterpolated(v, run, accumulator + done, latch, volume);
            done += run;
            FinishStretch(c, v, end, captures, done);
            continue;
        }
        if (reference < (1 << 22) && v.step < (1 << 12) && latch.wide) {
            MixSlowStep(v, run, accumulator + done, latch, volume, store);
            done += run;
            FinishStretch(c, v, end, captures, done);
            continue;
        }
        clearRest();
        // Bytes that hold for two frames or more go byte by byte.
        const bool held = v.step == 0 && v.stepFraction > 0 && v.stepFraction * 4 <= reference;
        if (latch.nonlinear) {
            if (held) {
                MixHeld<true>(v, run, accumulator + done, reference, volume);
            } else {
                MixRun<true>(v, run, accumulator + done, reference, volume);
            }
        } else if (held) {
            MixHeld<false>(v, run, accumulator + done, reference, volume);
        } else {
            MixRun<false>(v, run, accumulator + done, reference, volume);
        }
        done += run;
        FinishStretch(c, v, end, captures, done);
    }
}

// `fresh`: no other channel wrote to the accumulator yet; this one writes every frame of it.
void Engine::MixChannelSpan(int c, int32_t frames, const RenderLatch& latch, int32_t* accumulator, bool fresh,
                            const int32_t* captureFrames, int captureCount) {
    // A full capture waits for the display to take it: nothing is captured in this span, so the
    // channel runs unbroken (a display that empties it meanwhile is seen at the next span).
    if (m_scopes[c].count.load(std::memory_order_acquire) >= kScopeValues) {
        captureCount = 0;
    }
    if (captureCount > 0 && !latch.nonlinear) {
        // The channel's values are kept for the span and the captures read them, so the channel
        // still runs unbroken between its loop ends.
        // A fresh accumulator serves as the record itself.
        int32_t record[kSpanFrames];
        int32_t* values = fresh ? accumulator : record;
        SpanCaptures captures;
        captures.frames = captureFrames;
        captures.count = captureCount;
        captures.values = values;
        captures.before = m_voices[c].currentValue;
        MixSegment(c, frames, latch, values, &captures, true);
        CaptureUpTo(c, captures, frames);
        if (!fresh) {
            for (int32_t i = 0; i < frames; ++i) {
                accumulator[i] += record[i];
            }
        }
        return;
    }
    int32_t frame = 0;
    for (int k = 0; k < captureCount; ++k) {
        const int32_t upTo = captureFrames[k] + 1;
        MixSegment(c, upTo - frame, latch, accumulator + frame, nullptr, fresh);
        CaptureChannel(c);
        frame = upTo;
    }
    if (frame < frames) {
        MixSegment(c, frames - frame, latch, accumulator + frame, nullptr, fresh);
    }
}

void Engine::FinishFrames(const RenderLatch& latch, int32_t frames, int32_t* const* accumulators, int32_t* outA,
                          int32_t* outB, int8_t* analyser, bool sidesOnly) {
    const int32_t* left = accumulators[0];
    const int32_t* middle = accumulators[1];
    const int32_t* right = accumulators[2];
    const int32_t* wide = accumulators[3];
    if (!latch.echo && !latch.phase && !latch.nonlinear) {
        int32_t* const toA = latch.swap ? outB : outA;
        int32_t* const toB = latch.swap ? outA : outB;
        if (!sidesOnly) {
            LimitFrames(left, middle, right, wide, toA, toB, analyser, frames);
        } else {
            LimitSides(left, right, toA, toB, analyser, frames);
        }
        if (latch.separation != 100) {
            SeparateFrames(SeparationWeight(latch.separation), outA, outB, analyser, frames);
        }
        return;
    }
    for (int32_t i = 0; i < frames; ++i) {
        int32_t a = left[i] + middle[i] + wide[i];
        int32_t b = right[i] + middle[i] - wide[i];
        FinishFrame(latch, a, b);
        outA[i] = a;
        outB[i] = b;
        analyser[i] = static_cast<int8_t>((a + b) >> 9);
    }
}

void Engine::CaptureAbsentChannels(int captures) {
    for (int c = m_module.channelCount; c < kMaxChannels && captures > 0; ++c) {
        // A channel the module lacks never changes its values: once a capture waits for a
        // trigger, every later one in the span waits as well.
        for (int k = 0; k < captures && m_scopes[c].count.load(std::memory_order_relaxed) < kScopeValues; ++k) {
            const bool waiting = m_scopes[c].count.load(std::memory_order_relaxed) == 0;
            CaptureChannel(c);
            if (waiting && m_scopes[c].count.load(std::memory_order_relaxed) == 0) {
                break;
            }
        }
    }
}

void Engine::SilenceRest(OutputWriter& writer, const RenderLatch& latch) {
    static const int32_t kZeros[kSpanFrames] = {};
    static const int8_t kSilentValues[kSpanFrames] = {};
    int32_t captureFrames[kSpanFrames];
    while (!writer.BufferFull()) {
        const int32_t frames = std::clamp(writer.FramesUntilFull(latch.mixRate), 1, kSpanFrames);
        writer.WriteFrames(kZeros, kZeros, frames, latch.mixRate);
        const int captures = ScheduleCaptures(frames, latch.deviceRate, captureFrames);
        for (int k = 0; k < captures; ++k) {
            for (int c = 0; c < kMaxChannels; ++c) {
                CaptureChannel(c);
            }
        }
        HandOff(kSilentValues, frames, latch.reference);
    }
}

void Engine::Render(OutputWriter& writer) {
    std::lock_guard lock(m_mutex);
    RenderLatch latch;
    LatchSettings(latch);
    if (IsAmigaModel(latch.interpolation)) {
        RenderAmiga(writer, latch);
        return;
    }
    m_amiga.active = false;
    if (!SongIsAudible()) {
        SilenceRest(writer, latch);
        return;
    }
    int32_t accumulatorStore[4][kSpanFrames];
    int32_t outA[kSpanFrames];
    int32_t outB[kSpanFrames];
    int8_t analyser[kSpanFrames];
    int32_t captureFrames[kSpanFrames];
    static const int32_t kZeros[kSpanFrames] = {};
    const int channels = m_module.channelCount;
    while (!writer.BufferFull()) {
        if (!RunDueTick()) {
            SilenceRest(writer, latch);
            return;
        }
        int32_t frames = std::min(std::max(m_tickLength - m_tickCounter, 1), kSpanFrames);
        // Most stretches end at a tick well inside the buffer: no division to find its end then.
        if (!writer.Takes(frames, latch.mixRate)) frames = std::min(frames, writer.FramesUntilFull(latch.mixRate));
        const int captures = ScheduleCaptures(frames, latch.deviceRate, captureFrames);

        // The first channel on a pan side writes its frames, the others add to them; unused sides
        // read zeros.
        int32_t* accumulators[4] = {nullptr, nullptr, nullptr, nullptr};
        int32_t discard[kSpanFrames];
        bool discardClear = false;
        for (int c = 0; c < channels; ++c) {
            Voice& v = m_voices[c];
            if (captures == 0 && v.Silent()) {
                // Silent for the whole span and nothing captured: it adds nothing, so its side is
                // left to the next channel there (or reads zeros); only its values move on, as
                // the mixing loop leaves them.
                v.previousValue = frames == 1 ? v.currentValue : 0;
                v.currentValue = 0;
                continue;
            }
            const int32_t pan = latch.pan[c];
            int32_t* target = discard;
            bool fresh = false;
            if (pan == PanMute) {
                // A muted channel still advances and feeds the scope; its sums are dropped.
                if (!discardClear) {
                    discardClear = true;
                    fresh = true;
                }
            } else {
                int32_t*& side = accumulators[pan - 1];
                if (side == nullptr) {
                    side = accumulatorStore[pan - 1];
                    fresh = true;
                }
                target = side;
            }
            MixChannelSpan(c, frames, latch, target, fresh, captureFrames, captures);
        }
        // The one place where what the voices did in the span reaches the scopes and the sample
        // list (a capture inside the span has read it already up to its frame).
        for (int c = 0; c < channels; ++c) {
            ReadVoiceEvents(c);
        }
        CaptureAbsentChannels(captures);
        int32_t* const sides[4] = {
            accumulators[0] ? accumulators[0] : const_cast<int32_t*>(kZeros),
            accumulators[1] ? accumulators[1] : const_cast<int32_t*>(kZeros),
            accumulators[2] ? accumulators[2] : const_cast<int32_t*>(kZeros),
            accumulators[3] ? accumulators[3] : const_cast<int32_t*>(kZeros),
        };
        const bool sidesOnly = !accumulators[1] && !accumulators[3];
        uint8_t* direct = nullptr;
        int32_t copies = 1;
        if (!latch.echo && !latch.phase && !latch.nonlinear && latch.separation == 100) {
            direct = writer.DirectStereo16(frames, latch.mixRate, &copies);
        }
        if (direct != nullptr) {
            // The common case: limit, convert and store in one pass.
            const int32_t done = latch.wide ? LimitIntoStereo16Avx2(sides[0], sides[1], sides[2], sides[3], sidesOnly,
                                                                    latch.swap, copies == 2, direct, analyser, frames)
                                            : 0;
            const int32_t rest = frames - done;
            uint8_t* const restOut = direct + 4 * copies * done;
            uint32_t last = 0;
            if (rest > 0) {
                const int32_t* const l = sides[0] + done;
                const int32_t* const m = sides[1] + done;
                const int32_t* const r = sides[2] + done;
                const int32_t* const w = sides[3] + done;
                int8_t* const values = analyser + done;
                if (copies == 2) {
                    last = sidesOnly ? LimitIntoStereo16<true, 2>(l, m, r, w, latch.swap, restOut, values, rest)
                                     : LimitIntoStereo16<false, 2>(l, m, r, w, latch.swap, restOut, values, rest);
                } else {
                    last = sidesOnly ? LimitIntoStereo16<true, 1>(l, m, r, w, latch.swap, restOut, values, rest)
                                     : LimitIntoStereo16<false, 1>(l, m, r, w, latch.swap, restOut, values, rest);
                }
            } else {
                std::memcpy(&last, direct + 4 * (copies * frames - 1), 4);
                if constexpr (std::endian::native != std::endian::little) {
                    last = __builtin_bswap32(last);
                }
            }
            writer.CommitDirect(copies * frames, last);
        } else {
            FinishFrames(latch, frames, sides, outA, outB, analyser, sidesOnly);
            writer.WriteFrames(outA, outB, frames, latch.mixRate);
        }
        m_tickCounter += frames;
        HandOff(analyser, frames, latch.reference);
    }
}

bool Engine::FillBuffer(OutputWriter& writer, uint8_t* begin, uint8_t* end, RenderPath path) {
    if (!m_fillingAcrossSeek && SeekPending()) {
        return FillBufferAcrossSeek(writer, begin, end, path);
    }
    writer.BeginBuffer(begin, end);
    // Copies of the last frame that did not fit into the previous buffer go first.
    writer.EmitPending(MixRate());
    // A renderer that keeps writing nothing would be called forever; the caller decides what the
    // unfinished rest becomes.
    int idleCalls = 0;
    while (!writer.BufferFull()) {
        const uint8_t* before = writer.WritePos();
        if (path == RenderPath::Reference) {
            RenderReference(writer);
        } else {
            Render(writer);
        }
        idleCalls = writer.WritePos() == before ? idleCalls + 1 : 0;
        if (idleCalls >= 1000 && !writer.BufferFull()) {
            return false;
        }
    }
    return true;
}

}  // namespace rdl
