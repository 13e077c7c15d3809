// The reference tracker's note tables: its period table for the sixteen finetunes, its vibrato
// sine and the Amiga clocks that turn a period into bytes per second (accurate playback).
#pragma once

#include <cstdint>

namespace rdl {

constexpr int32_t kAmigaPalClock = 3546895;
constexpr int32_t kAmigaNtscClock = 3579545;
// Slides and the portamento's target keep the period inside the table's range.
constexpr int32_t kTrackerMinPeriod = 113;
constexpr int32_t kTrackerMaxPeriod = 856;

constexpr int kTrackerNotes = 36;
// Row f holds finetune f (0..7 = +0..+7, 8..15 = -8..-1), C-1 to B-3.
extern const int16_t kTrackerPeriods[16][kTrackerNotes];
// Half a cycle of the vibrato and tremolo sine, amplitude 255.
extern const uint8_t kTrackerSine[32];
// The EFx counter's growth per tick.
extern const uint8_t kFunkSpeeds[16];

// The note index of a pattern period: the first entry of the finetune-0 row not above it.
int TrackerNoteIndex(int32_t period);
// The entry `index` of finetune row `finetune`; an index past the row reads on into the next
// row, as the tracker's lookup does, and stops at the table's last entry.
int32_t TrackerPeriod(int finetune, int index);
// The arpeggio's lookup, `index` steps from C-1 of row `finetune` without a bounds check: each
// row ends in a 0 (silence one step past B-3), then the next row follows from its C-1.
int32_t TrackerArpeggioPeriod(int finetune, int index);
// The semitone of the finetune row nearest to `period` (glissando).
int32_t TrackerNearestSemitone(int finetune, int32_t period);
// The wave value 0..255 for position 0..63 of wave 0 (sine), 1 (ramp down) or 2, 3 (square);
// `rampHalf` is the position whose half turns the ramp round (the vibrato's own, or the
// vibrato position for the tremolo's ramp).
int32_t TrackerWave(int wave, int32_t position, int32_t rampHalf);

}  // namespace rdl
