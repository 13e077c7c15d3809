// Mixer loops written for a particular instruction set, used by the span-wise renderer when the
// processor has it. Each gives exactly the values of the plain loops it stands in for.
#pragma once

#include <cstdint>

namespace rdl {

// True when the AVX2 loops may be used: the processor has AVX2 and they are not turned off.
bool WideKernelsAvailable();
// Turns the AVX2 loops off (or back on, if present), so that tests can check the plain loops on
// the same machine.
void SetWideKernelsEnabled(bool enabled);

// Where a run leaves the channel: the byte (counted from the run's source) and the fraction of
// the frame after its last one.
struct RunEnd {
    uint32_t byte = 0;
    uint32_t part = 0;
};

// Adds the frames of one channel whose step is below one byte (step 0) and that reach no loop or
// sample end: frame i reads source[floor((fraction + i * stepFraction) / reference)] and adds that
// byte times `volume` to accumulator[i] (or stores it there when `store`). Needs fraction <
// reference, stepFraction < reference and reference < 2^22. Bytes up to 15 past a frame's byte
// may be loaded (never used), but never at or beyond `readLimit`. `end` receives where the run
// leaves the channel.
void AddSlowStepRunAvx2(const int8_t* source, const int8_t* readLimit, uint32_t fraction, uint32_t stepFraction,
                        uint32_t reference, int32_t volume, int32_t frames, int32_t* accumulator, bool store,
                        RunEnd* end);

// The same for a step of one byte or more: frame i reads source[i * step + floor((fraction + i *
// stepFraction) / reference)]. Needs fraction < reference, stepFraction < reference, reference <
// 2^22 and every byte index below 2^30. Bytes up to 3 past a frame's byte may be loaded (never
// used), but never at or beyond `readLimit`.
void AddFastStepRunAvx2(const int8_t* source, const int8_t* readLimit, uint32_t step, uint32_t fraction,
                        uint32_t stepFraction, uint32_t reference, int32_t volume, int32_t frames, int32_t* accumulator,
                        bool store, RunEnd* end);

// The limit of the pan sides to 16 bits, stored as 16-bit stereo frames (A first, or B first
// when `swap`) with the analyser values (A + B) >> 9; A = left + middle + wide and B = right +
// middle - wide, or just left and right when `sidesOnly` (then middle and wide are not read).
// With `doubled`, every frame is stored twice in a row. Does every frame (the last few through
// masks: nothing past frame `frames` is read or written) and returns how many it did.
int32_t LimitIntoStereo16Avx2(const int32_t* left, const int32_t* middle, const int32_t* right, const int32_t* wide,
                              bool sidesOnly, bool swap, bool doubled, uint8_t* out, int8_t* analyser, int32_t frames);

}  // namespace rdl

namespace rdl {

// The interpolating loop for a step below one byte, eight frames at a time, for frames whose
// taps all lie inside the sample: frame i is read at byte at + floor((fraction + i *
// stepFraction) / reference) with the phase of its own fraction ((fraction * phaseMultiplier) >>
// kPhaseShift) and stored (or added) as InterpolateTaps and ScaleInterpolated give it, for the
// Interpolation `mode`. Needs reference < 2^22, phaseMultiplier < 2^32 and frames <= kRenderSpan;
// bytes up to 12 past a frame's byte may be loaded, never at or beyond `readLimit`; nothing
// outside out[0, frames) is touched. Returns the frames done (at least 8, or 0: the caller does
// the rest), with the values of the last two of them in lastTwo.
int32_t InterpolateSlowStepAvx2(int32_t mode, const int8_t* at, const int8_t* readLimit, uint32_t fraction,
                                uint32_t stepFraction, uint32_t reference, uint32_t phaseMultiplier, int32_t volume,
                                int32_t frames, int32_t* out, bool store, int32_t* lastTwo);

}  // namespace rdl
