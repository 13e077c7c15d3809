// The note tables: the three-octave period table, the vibrato sine and the PAL/NTSC pitch
// constants the step of every note is derived from.
#pragma once

#include <cstdint>

namespace rdl {

constexpr int kPeriodCount = 36;
extern const int32_t kPeriodTable[kPeriodCount];  // descending, finetune 0
extern const int32_t kVibratoTable[32];           // one sine cycle, amplitude 127

constexpr int32_t kMinPeriod = 113;
constexpr int32_t kMaxPeriod = 4096;

// Entry f of row ntsc (0 PAL, 1 NTSC): the clock constant times 2^(t/96), t the finetune in
// eighth-semitones (-8..+7).
int32_t PitchConstant(int ntsc, int finetune);

}  // namespace rdl
