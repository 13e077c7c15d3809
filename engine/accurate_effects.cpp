// Accurate playback: rows, effects and the song's course as the format's reference tracker
// plays them. The sequencer's ProcessTick hands each tick here when the row started in this
// mode; the mixer is the same for both modes.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/period_table.h"

namespace rdl {

namespace {

// Past the longest sample a MOD holds: the stored start goes no further.
constexpr int32_t kMaxSampleStart = 1 << 18;

// The PC trackers' periods: wide enough for their extra octaves.
constexpr int32_t kWideMinPeriod = 14;
constexpr int32_t kWideMaxPeriod = 6848;

// The period of a pattern note at a finetune: the table's entry, or for a note outside the
// table's three octaves (where the rules keep them) the entry an octave shift away.
int32_t NotePeriod(int32_t finetune, int32_t note, bool wide) {
    if (!wide || (note >= kTrackerMinPeriod && note <= kTrackerMaxPeriod)) {
        return TrackerPeriod(finetune, TrackerNoteIndex(note));
    }
    if ((finetune & 15) == 0) return note;
    int shift = 0;
    int32_t inside = note;
    while (inside > kTrackerMaxPeriod && shift < 8) inside >>= 1, ++shift;
    if (shift > 0) return TrackerPeriod(finetune, TrackerNoteIndex(inside)) << shift;
    while (inside < kTrackerMinPeriod && shift < 8) inside <<= 1, ++shift;
    return TrackerPeriod(finetune, TrackerNoteIndex(inside)) >> shift;
}

int32_t MinPeriod(const TrackerRules& rules) {
    return rules.periodLimits ? kTrackerMinPeriod : kWideMinPeriod;
}
int32_t MaxPeriod(const TrackerRules& rules) {
    return rules.periodLimits ? kTrackerMaxPeriod : kWideMaxPeriod;
}

// The high nibble wins: 0x35 slides up by 3 and its 5 is ignored, so 62 ends at 64, while 0x05
// takes 3 down to 0. A parameter of 0 leaves the volume as it is.
int32_t SlideVolume(int32_t volume, int32_t parameter) {
    const int32_t up = parameter >> 4;
    return up != 0 ? std::min(volume + up, 64) : std::max(volume - (parameter & 15), 0);
}

}  // namespace

// Only records the wish. The mode in force is m_player.accurate, which SwitchMode sets together
// with the clean-up of the channels.
void Engine::SetAccurate(bool accurate) {
    m_accurate.store(accurate, std::memory_order_relaxed);
}

void Engine::SetTrackerChoice(TrackerChoice choice) {
    m_trackerChoice.store(static_cast<int32_t>(choice), std::memory_order_relaxed);
}

void Engine::SetTimingChoice(TimingChoice choice) {
    m_timingChoice.store(static_cast<int32_t>(choice), std::memory_order_relaxed);
}

Song::Reading Engine::HowPlayed() const {
    {
        std::lock_guard lock(m_mutex);
        if (!m_module.image) return {};
    }
    return {NameOf(PlayedTracker()), NameOf(PlayedTiming()), NameOf(DetectedTracker()), NameOf(DetectedTiming())};
}

// Takes the period to be heard, which vibrato, arpeggio or glissando may have moved away from
// ch.period, and leaves ch.period alone. A period of 0 means no note yet and gives frequency 0
// instead of a division by zero.
void Engine::AccurateFrequency(ChannelState& ch, int32_t period) {
    const int32_t clock = m_ntsc.load(std::memory_order_relaxed) != 0 ? kAmigaNtscClock : kAmigaPalClock;
    ch.frequency = period > 0 ? clock / period : 0;
    ch.flags |= kStepPending;
}

// A row starts in the other mode: each mode's own state starts clean from what is sounding.
void Engine::SwitchMode(bool accurate) {
    PlayerState& p = m_player;
    p.accurate = accurate;
    p.rowPass = p.rowRepeats = 0;
    p.songJump = p.songBreak = p.loopJump = -1;
    p.songStop = false;
    if (p.nextTempo != 0) p.tempo = p.nextTempo;
    p.nextTempo = 0;
    for (auto& ch : m_channels) {
        ch.accurate.delayedPeriod = 0;
        ch.accurate.pendingSample = nullptr;
        ch.accurate.pendingSampleNumber = 0;
        ch.accurate.noteSample = nullptr;
        ch.accurate.noteSampleNumber = 0;
        ch.accurate.baseVolume = ch.volume;
        ch.classic.tickEffect = TickNone;
        ch.classic.retriggerInterval = ch.classic.noteCutTick = ch.classic.noteDelayCountdown = 0;
        // Accurate rows keep an entry without data (it plays as silence); the classic rules
        // take such a channel as having no sample.
        if (ch.sample == nullptr || ch.sample->data == nullptr) {
            ch.sample = &m_module.samples[0];
            ch.sampleNumber = 0;
        }
    }
}

void Engine::AccurateSelectSample(int c, SampleInfo* sample, int32_t number) {
    ChannelState& ch = m_channels[c];
    if (ch.sample != nullptr && ch.sample != sample) {
        ch.sample->flags.fetch_and(~(1 << c), std::memory_order_relaxed);
        ch.accurate.funkPosition = 0;
    }
    ch.sample = sample;
    ch.sampleNumber = number;
}

// Starts the channel's sample at byte `offset`; an offset at or past its end goes straight to
// the loop (the mixer's wrap), or to silence without one.
void Engine::AccurateRestart(int c, int32_t offset) {
    ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    ChannelScope& scope = m_scopes[c];
    if (ch.accurate.pendingSample == nullptr && ch.accurate.noteSample != nullptr) {
        ch.accurate.pendingSample = ch.accurate.noteSample;
        ch.accurate.pendingSampleNumber = ch.accurate.noteSampleNumber;
    }
    ch.accurate.noteSample = nullptr;
    ch.accurate.noteSampleNumber = 0;
    if (ch.accurate.pendingSample != nullptr) {
        AccurateSelectSample(c, ch.accurate.pendingSample, ch.accurate.pendingSampleNumber);
        ch.accurate.pendingSample = nullptr;
        ch.accurate.pendingSampleNumber = 0;
    }
    SampleInfo* s = ch.sample;
    if (s == nullptr || s->data == nullptr || ch.sampleNumber == 0) {
        v.playState = PlaySilent;
        return;
    }
    v.position = std::min(offset, s->length);
    v.noteStart = v.position;
    v.positionFraction = 0;
    v.previousValue = 0;
    v.playState = PlaySample;
    s->flags.fetch_or(1 << c, std::memory_order_relaxed);
    scope.noteStarted.store(1, std::memory_order_relaxed);
}

void Engine::AccurateTrigger(int c, int32_t period, int32_t offset) {
    ChannelState& ch = m_channels[c];
    ch.period = period;
    if ((ch.accurate.vibratoWave & 4) == 0) {
        ch.vibratoPosition = 0;
    }
    if ((ch.accurate.tremoloWave & 4) == 0) {
        ch.accurate.tremoloPosition = 0;
    }
    AccurateRestart(c, offset);
}

// After a span in which the voice let the waiting sample take over at the loop point (a sample
// chosen without a note): the channel plays that sample from now on, its loop (or silence
// without a loop).
void Engine::AccurateTookOver(int c) {
    ChannelState& ch = m_channels[c];
    if (ch.accurate.pendingSample == nullptr) {
        return;
    }
    AccurateSelectSample(c, ch.accurate.pendingSample, ch.accurate.pendingSampleNumber);
    ch.accurate.pendingSample = nullptr;
    ch.accurate.pendingSampleNumber = 0;
    if (m_voices[c].playState != PlaySilent) {
        ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
    } else {
        m_scopes[c].noteStarted.store(0, std::memory_order_relaxed);
    }
}

// EFx: each time the counter passes 128 the next byte of the loop is inverted, in the module
// image (the player's own copy of the sample).
void Engine::InvertLoopStep(ChannelState& ch) {
    if (ch.accurate.funkSpeed == 0) {
        return;
    }
    ch.accurate.funkCounter += kFunkSpeeds[ch.accurate.funkSpeed & 15];
    if (ch.accurate.funkCounter < 128) {
        return;
    }
    ch.accurate.funkCounter = 0;
    SampleInfo* s = ch.accurate.pendingSample != nullptr ? ch.accurate.pendingSample : ch.sample;
    if (s == nullptr || s->loopData == nullptr || s->loopLength <= 0) {
        return;
    }
    ModuleData& m = m_module;
    if (!m_uninverted && m.image) {
        m_uninverted.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m.fileSize)]);
        if (m_uninverted) std::memcpy(m_uninverted.get(), m.image.get(), static_cast<size_t>(m.fileSize));
        m_uninvertedSize = m_uninverted ? m.fileSize : 0;
    }
    ch.accurate.funkPosition = ch.accurate.funkPosition + 1 >= s->loopLength ? 0 : ch.accurate.funkPosition + 1;
    int8_t* byte = const_cast<int8_t*>(s->loopData) + ch.accurate.funkPosition;
    *byte = static_cast<int8_t>(~*byte);
}

// Every start of the song plays the loops as loaded: the bytes EFx inverted are put back (on
// unloading, the copy goes).
void Engine::RestoreInvertedLoops() {
    if (!m_uninverted) {
        return;
    }
    ModuleData& m = m_module;
    // The copy is only used on an image of the same size; otherwise it is dropped and the next
    // inversion makes a new one.
    if (m.image && m.fileSize == m_uninvertedSize) {
        for (const SampleInfo& s : m.samples) {
            if (s.loopData != nullptr && s.loopLength > 0) {
                // loopData points into the image, so its distance from the image's start finds the
                // same bytes in the copy. Only loops are put back, as InvertLoopStep changes
                // nothing else.
                const auto offset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(s.loopData) - m.image.get());
                std::memcpy(m.image.get() + offset, m_uninverted.get() + offset, static_cast<size_t>(s.loopLength));
            }
        }
    } else {
        m_uninverted.reset();
        m_uninvertedSize = 0;
    }
}

void Engine::AccurateRow(int c) {
    ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    ChannelScope& scope = m_scopes[c];
    ModuleData& m = m_module;
    PlayerState& p = m_player;
    const TrackerRules& rules = AccurateRules();
    const uint8_t* cell = p.currentPattern + (p.rowCellIndex + c) * 4;
    const int32_t s = (cell[0] & 0x10) | (cell[2] >> 4);
    const int32_t note = ((cell[0] & 0x0F) << 8) | cell[1];
    const int32_t e = cell[2] & 0x0F;
    const int32_t x = cell[3];
    const int32_t hi = x >> 4;
    const int32_t lo = x & 0x0F;
    const bool portamento = e == 0x3 || e == 0x5;
    const bool delayed = e == 0xE && hi == 0xD && lo != 0;
    // An EDx of the row before that never came (x >= speed) sounds now, if this row has no note.
    const int32_t late = ch.accurate.delayedPeriod;
    ch.accurate.rowEffect = e;
    ch.accurate.rowParameter = x;
    ch.accurate.rowNote = note;
    ch.currentEffect = e == 0xE ? 0x10 + hi : e;

    InvertLoopStep(ch);
    if (s != 0) {
        SampleInfo* sample = &m.samples[s];
        ch.accurate.baseVolume = sample->volume;
        ch.finetune = sample->finetune;
        ch.accurate.sampleStart = 0;  // the number reloads the start from the sample
        if (note != 0 && !portamento && !delayed) {
            ch.accurate.pendingSample = sample;  // the note below takes it
            ch.accurate.pendingSampleNumber = s;
        } else if (!rules.sampleSwap) {
            // The sound playing goes on; the next note takes the new sample.
            ch.accurate.noteSample = sample;
            ch.accurate.noteSampleNumber = s;
        } else if (v.playState == PlaySilent) {
            // An idle channel: a looped sample starts at once at the channel's period (also under
            // a portamento, which then slides it); a one-shot sample gives nothing.
            ch.accurate.pendingSample = nullptr;
            ch.accurate.pendingSampleNumber = 0;
            AccurateSelectSample(c, sample, s);
            const bool looped = sample->data != nullptr && sample->loopData != nullptr && sample->loopLength > 0;
            if (looped && !delayed && ch.period != 0) {
                AccurateRestart(c, 0);
            } else {
                scope.waitForTrigger.store(1, std::memory_order_relaxed);
            }
        } else if (sample == ch.sample) {
            ch.accurate.pendingSample = nullptr;
            ch.accurate.pendingSampleNumber = 0;
        } else {
            ch.accurate.pendingSample = sample;
            ch.accurate.pendingSampleNumber = s;
        }
    }
    if (e == 0xE && hi == 0x5) {
        ch.finetune = lo;  // before the note: it is this row's note that it tunes
    }
    if (e == 0x9 && x != 0) {
        ch.accurate.offsetMemory = x;
    }
    const int32_t offset = e == 0x9 ? ch.accurate.offsetMemory * 256 : 0;
    ch.accurate.delayedPeriod = 0;
    if (note != 0) {
        const int32_t period = NotePeriod(ch.finetune, note, rules.wideNotes);
        if (portamento) {
            ch.portamentoTarget = std::clamp(period, MinPeriod(rules), MaxPeriod(rules));
        } else if (delayed) {
            ch.accurate.delayedPeriod = period;
        } else {
            AccurateTrigger(c, period, (rules.storedStart ? ch.accurate.sampleStart : 0) + offset);
        }
    } else if (late != 0) {
        ch.period = late;  // only the period: the sample goes on from where it is
    }
    if (offset != 0 && rules.storedStart) {
        // The tracker adds the offset to the stored start once more after a note: a later note
        // without a sample number starts past both.
        const int32_t added = note != 0 && !portamento && !delayed ? 2 * offset : offset;
        ch.accurate.sampleStart = std::min(ch.accurate.sampleStart + added, kMaxSampleStart);
    }

    switch (e) {
        case 0x3:
            if (x != 0) ch.portamentoSpeed = x;
            break;
        case 0x4:
            if (hi != 0) ch.vibratoSpeed = hi;
            if (lo != 0) ch.vibratoDepth = lo;
            break;
        case 0x7:
            if (hi != 0) ch.accurate.tremoloSpeed = hi;
            if (lo != 0) ch.accurate.tremoloDepth = lo;
            break;
        case 0xB:
            // Channels are read left to right: a jump clears the row of a break to its left, a
            // break to its right sets it again.
            p.songJump = x;
            p.songBreak = -1;
            break;
        case 0xC:
            ch.accurate.baseVolume = std::min(x, 64);
            break;
        case 0xD: {
            const int32_t row = hi * 10 + lo;
            p.songBreak = row > 63 ? 0 : row;
            break;
        }
        case 0xE:
            AccurateExtended(c, hi, lo);
            break;
        case 0xF:
            if (x == 0) {
                p.songStop = rules.stopOnF00;
            } else if (!rules.tempoCommand) {
                p.speedParameter = x;  // every Fxx is a speed
                p.pending.fetch_or(kPendingSpeed, std::memory_order_relaxed);
            } else if (x < 32 || !p.vblank) {
                RecordSpeed(x);  // at the screen refresh there is no tempo
            }
            break;
        default:
            break;
    }
    ch.volume = ch.accurate.baseVolume;
    AccurateFrequency(ch, ch.period);
}

// The E commands on the row's first tick.
void Engine::AccurateExtended(int c, int32_t sub, int32_t y) {
    ChannelState& ch = m_channels[c];
    PlayerState& p = m_player;
    const TrackerRules& rules = AccurateRules();
    switch (sub) {
        case 0x0:
            p.ledFilter = (y & 1) == 0;
            break;
        case 0x1:
            if (ch.period != 0) ch.period = std::max(ch.period - y, MinPeriod(rules));
            break;
        case 0x2:
            if (ch.period != 0) ch.period = std::min(ch.period + y, MaxPeriod(rules));
            break;
        case 0x3:
            ch.accurate.glissando = y;
            break;
        case 0x4:
            ch.accurate.vibratoWave = y;
            break;
        case 0x6:
            if (y == 0) {
                ch.accurate.loopRow = p.row.load(std::memory_order_relaxed);
            } else if (ch.accurate.loopCount == 0) {
                ch.accurate.loopCount = y;
                p.loopJump = ch.accurate.loopRow;
                p.loopStateChanged = true;
            } else {
                if (--ch.accurate.loopCount != 0) p.loopJump = ch.accurate.loopRow;
                p.loopStateChanged = true;
            }
            break;
        case 0x7:
            ch.accurate.tremoloWave = y;
            break;
        case 0x9:
            if (y != 0 && ch.accurate.rowNote == 0) AccurateRestart(c, ch.accurate.sampleStart);
            break;
        case 0xA:
            ch.accurate.baseVolume = std::min(ch.accurate.baseVolume + y, 64);
            break;
        case 0xB:
            ch.accurate.baseVolume = std::max(ch.accurate.baseVolume - y, 0);
            break;
        case 0xC:
            if (y == 0) ch.accurate.baseVolume = 0;
            break;
        case 0xE:
            p.rowRepeats = y;  // the last channel's count wins
            break;
        case 0xF:
            ch.accurate.funkSpeed = y;
            if (y != 0) InvertLoopStep(ch);
            break;
        default:
            break;
    }
}

// Every tick after the row's first, and the first tick of each EEx repeat (tick 0 again).
void Engine::AccurateTick(int c, int32_t tick) {
    ChannelState& ch = m_channels[c];
    const TrackerRules& rules = AccurateRules();
    const int32_t x = ch.accurate.rowParameter;
    const int32_t hi = x >> 4;
    const int32_t lo = x & 0x0F;
    int32_t heard = ch.period;
    InvertLoopStep(ch);

    auto portamento = [&] {
        const int32_t target = ch.portamentoTarget;
        if (target != 0 && ch.period != 0) {
            if (ch.period < target) {
                ch.period = std::min(ch.period + ch.portamentoSpeed, target);
            } else {
                ch.period = std::max(ch.period - ch.portamentoSpeed, target);
            }
            if (ch.period == target) {
                ch.portamentoTarget = 0;
            }
        }
        heard = ch.accurate.glissando != 0 ? TrackerNearestSemitone(ch.finetune, ch.period) : ch.period;
    };
    auto vibrato = [&] {
        const int32_t delta =
            (TrackerWave(ch.accurate.vibratoWave, ch.vibratoPosition, ch.vibratoPosition) * ch.vibratoDepth) >> 7;
        heard = ch.vibratoPosition < 32 ? ch.period + delta : ch.period - delta;
        ch.vibratoPosition = (ch.vibratoPosition + ch.vibratoSpeed) & 63;
    };
    int32_t volume = -1;  // the tremolo's heard volume, -1 = the base volume

    switch (ch.accurate.rowEffect) {
        case 0x0:
            if (x != 0 && ch.period != 0) {
                const int32_t step = tick % 3;
                if (step != 0) {
                    const int16_t* row = kTrackerPeriods[ch.finetune & 15];
                    int i = 0;
                    while (i < kTrackerNotes - 1 && row[i] > ch.period) {
                        ++i;
                    }
                    const int index = i + (step == 1 ? hi : lo);
                    heard = rules.arpeggioRunsOn ? TrackerArpeggioPeriod(ch.finetune, index)
                                                 : TrackerPeriod(ch.finetune, std::min(index, kTrackerNotes - 1));
                }
            }
            break;
        case 0x1:
            if (ch.period != 0) heard = ch.period = std::max(ch.period - x, MinPeriod(rules));
            break;
        case 0x2:
            if (ch.period != 0) heard = ch.period = std::min(ch.period + x, MaxPeriod(rules));
            break;
        case 0x3:
            portamento();
            break;
        case 0x4:
            vibrato();
            break;
        case 0x5:
            portamento();
            ch.accurate.baseVolume = SlideVolume(ch.accurate.baseVolume, x);
            break;
        case 0x6:
            vibrato();
            ch.accurate.baseVolume = SlideVolume(ch.accurate.baseVolume, x);
            break;
        case 0x7: {
            const int32_t delta =
                (TrackerWave(ch.accurate.tremoloWave, ch.accurate.tremoloPosition, ch.vibratoPosition) *
                 ch.accurate.tremoloDepth) >>
                6;
            volume = std::clamp(
                ch.accurate.tremoloPosition < 32 ? ch.accurate.baseVolume + delta : ch.accurate.baseVolume - delta, 0,
                64);
            ch.accurate.tremoloPosition = (ch.accurate.tremoloPosition + ch.accurate.tremoloSpeed) & 63;
            break;
        }
        case 0xA:
            ch.accurate.baseVolume = SlideVolume(ch.accurate.baseVolume, x);
            break;
        case 0xE:
            switch (hi) {
                case 0x1:
                case 0x2:
                case 0xA:
                case 0xB:
                    if (tick == 0) AccurateExtended(c, hi, lo);  // a repeat's first tick runs them again
                    heard = ch.period;
                    break;
                case 0x9:
                    if (lo != 0 && tick % lo == 0 && !(tick == 0 && ch.accurate.rowNote != 0)) {
                        AccurateRestart(c, ch.accurate.sampleStart);
                    }
                    break;
                case 0xC:
                    if (tick == lo) ch.accurate.baseVolume = 0;
                    break;
                case 0xD:
                    if (tick == lo && ch.accurate.delayedPeriod != 0) {
                        AccurateTrigger(c, ch.accurate.delayedPeriod, ch.accurate.sampleStart);
                        ch.accurate.delayedPeriod = 0;
                        heard = ch.period;
                    }
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    ch.volume = volume >= 0 ? volume : ch.accurate.baseVolume;
    AccurateFrequency(ch, heard);
}

bool Engine::AccurateLoopCounting() const {
    for (int c = 0; c < m_module.channelCount; ++c) {
        if (m_channels[c].accurate.loopCount != 0) return true;
    }
    return false;
}

void Engine::AccurateMarkPlayed(int32_t position, int32_t row) {
    PlayerState& p = m_player;
    uint64_t* rows = AccurateLoopCounting() ? p.loopPlayedRows : p.playedRows;
    rows[position & (kOrderEntries - 1)] |= uint64_t{1} << (row & 63);
}

// The song-end test: play about to go to (position, row) by the order list's end, a jump or a
// break ends the song where the tracker would begin to repeat it. A row met again while an E6x
// loop counts is a repeat only under the same loop state.
bool Engine::AccurateSongRepeats(int32_t position, int32_t row) const {
    if (position >= m_module.songLength) {
        return true;
    }
    const PlayerState& p = m_player;
    const uint64_t* rows = AccurateLoopCounting() ? p.loopPlayedRows : p.playedRows;
    return ((rows[position & (kOrderEntries - 1)] >> (row & 63)) & 1) != 0;
}

// One tick of the song in accurate mode: the row or its later ticks, speed and tempo, and at
// the row's end where play goes on (or that the song has ended).
void Engine::AccurateProcessTick() {
    ModuleData& m = m_module;
    PlayerState& p = m_player;
    const int channels = m.channelCount;
    // A tempo set on a row counts from its tick 1: its tick 0 lasted as the old tempo said.
    if (p.nextTempo != 0) {
        p.tempo = p.nextTempo;
        p.nextTempo = 0;
    }
    if (p.tick == 0 && p.rowPass == 0) {
        // The rule set and the ticks are taken at each new row.
        p.family = static_cast<int32_t>(PlayedTracker());
        p.vblank = PlayedTiming() == TickTiming::VBlank;
        if (p.vblank) p.tempo = 250;
        AccurateMarkPlayed(p.position.load(std::memory_order_relaxed), p.row.load(std::memory_order_relaxed));
        p.songJump = p.songBreak = p.loopJump = -1;
        p.songStop = false;
        p.loopStateChanged = false;
        for (int c = 0; c < channels; ++c) {
            AccurateRow(c);
        }
        if ((p.pending.load(std::memory_order_acquire) & kPendingSpeed) != 0) {
            if (p.speedParameter != 0) p.speed = p.speedParameter;
            if (p.tempoParameter != 0) (AccurateRules().tempoOnTick1 ? p.nextTempo : p.tempo) = p.tempoParameter * 2;
        }
    } else {
        for (int c = 0; c < channels; ++c) {
            AccurateTick(c, p.tick);
        }
    }
    int32_t position = p.position.load(std::memory_order_relaxed);
    int32_t row = p.row.load(std::memory_order_relaxed);
    bool ended = p.songStop;
    p.tick += 1;
    if (!ended && p.tick >= p.speed) {
        p.tick = 0;
        const int32_t pending = p.pending.exchange(0, std::memory_order_acquire);
        p.speedParameter = 0;
        p.tempoParameter = 0;
        bool positionChanged = false;
        if ((pending & kPendingJump) != 0) {
            // Cue and Review: the listener's jump; what was played before no longer counts.
            position = std::max(p.jumpTarget.load(std::memory_order_relaxed) + 1, 0);
            row = 0;
            positionChanged = true;
            p.rowPass = p.rowRepeats = 0;
            std::fill(std::begin(p.playedRows), std::end(p.playedRows), 0);
            if (position >= m.songLength) {
                ended = true;
            }
        } else if (p.rowPass < p.rowRepeats) {
            p.rowPass += 1;
            RecomputeSteps();
            return;
        } else {
            const bool repeated = p.rowRepeats > 0;
            p.rowPass = p.rowRepeats = 0;
            if (p.loopStateChanged) {
                std::fill(std::begin(p.loopPlayedRows), std::end(p.loopPlayedRows), 0);
            }
            if (p.songJump >= 0 || p.songBreak >= 0) {
                position = p.songJump >= 0 ? p.songJump : position + 1;
                row = std::max(p.songBreak, 0);
                // A break on a repeated row goes on one row past its target.
                if (repeated && p.songBreak >= 0 && AccurateRules().breakSkip && ++row > 63) {
                    row = 0;
                    position += 1;
                }
                positionChanged = true;
            } else if (p.loopJump >= 0) {
                row = p.loopJump;
            } else if (++row > 63) {
                row = 0;
                position += 1;
                positionChanged = true;
            }
            if (positionChanged && AccurateSongRepeats(position, row)) {
                ended = true;
            }
        }
        if (ended && TakeRepeat()) {
            // Played again from where the tracker loops to: the jump's target, or the song's
            // start past the order list's end.
            ended = false;
            SeedPlayedRows();
            if (position >= m.songLength) {
                position = m_subsongStart;
                row = 0;
            }
            positionChanged = true;
        }
        if (!ended) {
            p.position.store(position, std::memory_order_relaxed);
            p.row.store(row, std::memory_order_relaxed);
            if (positionChanged) {
                EnterPosition();
            }
            p.rowCellIndex = row * channels;
        }
    }
    if (ended) {
        p.tick = 0;
        p.rowPass = p.rowRepeats = 0;
        p.position.store(0, std::memory_order_relaxed);
        p.row.store(0, std::memory_order_relaxed);
        p.rowCellIndex = 0;
        m_status.store(Ready, std::memory_order_release);
        EnterPosition();
    }
    RecomputeSteps();
}

}  // namespace rdl
