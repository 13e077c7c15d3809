// Accurate playback: rows, effects and the song's course as the format's reference tracker
// plays them. The sequencer's ProcessTick hands each tick here when the row started in this
// mode; the mixer is the same for both modes.
#include <algorithm>
#include <cstring>

#include "engine/engine.h"
#include "engine/period_table.h"

namespace rdl {

namespace {

int32_t SlideVolume(int32_t volume, int32_t parameter) {
    const int32_t up = parameter >> 4;
    return up != 0 ? std::min(volume + up, 64) : std::max(volume - (parameter & 15), 0);
}

}  // namespace

void Engine::SetAccurate(bool accurate) {
    m_accurate.store(accurate, std::memory_order_relaxed);
}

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
    for (auto& ch : m_channels) {
        ch.accurate.pendingSample = nullptr;
        ch.accurate.pendingSampleNumber = 0;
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
    if (m.image && m.fileSize == m_uninvertedSize) {
        for (const SampleInfo& s : m.samples) {
            if (s.loopData != nullptr && s.loopLength > 0) {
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
    const uint8_t* cell = p.currentPattern + (p.rowCellIndex + c) * 4;
    const int32_t s = (cell[0] & 0x10) | (cell[2] >> 4);
    const int32_t note = ((cell[0] & 0x0F) << 8) | cell[1];
    const int32_t e = cell[2] & 0x0F;
    const int32_t x = cell[3];
    const int32_t hi = x >> 4;
    const int32_t lo = x & 0x0F;
    const bool portamento = e == 0x3 || e == 0x5;
    const bool delayed = e == 0xE && hi == 0xD && lo != 0;
    ch.accurate.rowEffect = e;
    ch.accurate.rowParameter = x;
    ch.accurate.rowNote = note;
    ch.accurate.delayedPeriod = 0;
    ch.currentEffect = e == 0xE ? 0x10 + hi : e;

    InvertLoopStep(ch);
    if (s != 0) {
        SampleInfo* sample = &m.samples[s];
        ch.accurate.baseVolume = sample->volume;
        ch.finetune = sample->finetune;
        if (note != 0 && !portamento && !delayed) {
            ch.accurate.pendingSample = sample;  // the note below takes it
            ch.accurate.pendingSampleNumber = s;
        } else if (sample == ch.sample) {
            ch.accurate.pendingSample = nullptr;
            ch.accurate.pendingSampleNumber = 0;
        } else if (v.playState == PlaySilent) {
            ch.accurate.pendingSample = nullptr;
            ch.accurate.pendingSampleNumber = 0;
            AccurateSelectSample(c, sample, s);
            scope.waitForTrigger.store(1, std::memory_order_relaxed);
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
    if (note != 0) {
        const int32_t period = TrackerPeriod(ch.finetune, TrackerNoteIndex(note));
        if (portamento) {
            ch.portamentoTarget = std::clamp(period, kTrackerMinPeriod, kTrackerMaxPeriod);
        } else if (delayed) {
            ch.accurate.delayedPeriod = period;
        } else {
            AccurateTrigger(c, period, e == 0x9 ? ch.accurate.offsetMemory * 256 : 0);
        }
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
            // A break on the same row keeps its row, in whichever channel it stands.
            p.songJump = x;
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
                p.songStop = true;
            } else {
                RecordSpeed(x);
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
    switch (sub) {
        case 0x1:
            if (ch.period != 0) ch.period = std::max(ch.period - y, kTrackerMinPeriod);
            break;
        case 0x2:
            if (ch.period != 0) ch.period = std::min(ch.period + y, kTrackerMaxPeriod);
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
            } else if (--ch.accurate.loopCount != 0) {
                p.loopJump = ch.accurate.loopRow;
            }
            break;
        case 0x7:
            ch.accurate.tremoloWave = y;
            break;
        case 0x9:
            if (y != 0 && ch.accurate.rowNote == 0) AccurateRestart(c, 0);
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
                    heard = TrackerPeriod(ch.finetune, i + (step == 1 ? hi : lo));
                }
            }
            break;
        case 0x1:
            if (ch.period != 0) heard = ch.period = std::max(ch.period - x, kTrackerMinPeriod);
            break;
        case 0x2:
            if (ch.period != 0) heard = ch.period = std::min(ch.period + x, kTrackerMaxPeriod);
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
                    if (lo != 0 && tick % lo == 0 && !(tick == 0 && ch.accurate.rowNote != 0)) AccurateRestart(c, 0);
                    break;
                case 0xC:
                    if (tick == lo) ch.accurate.baseVolume = 0;
                    break;
                case 0xD:
                    if (tick == lo && ch.accurate.delayedPeriod != 0) {
                        AccurateTrigger(c, ch.accurate.delayedPeriod, 0);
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

// One tick of the song in accurate mode: the row or its later ticks, speed and tempo, and at
// the row's end where play goes on (or that the song has ended).
void Engine::AccurateProcessTick() {
    ModuleData& m = m_module;
    PlayerState& p = m_player;
    const int channels = m.channelCount;
    if (p.tick == 0 && p.rowPass == 0) {
        const int32_t position = p.position.load(std::memory_order_relaxed);
        p.playedRows[position & (kOrderEntries - 1)] |= uint64_t{1} << (p.row.load(std::memory_order_relaxed) & 63);
        p.songJump = p.songBreak = p.loopJump = -1;
        p.songStop = false;
        for (int c = 0; c < channels; ++c) {
            AccurateRow(c);
        }
    } else {
        for (int c = 0; c < channels; ++c) {
            AccurateTick(c, p.tick);
        }
    }
    ApplySpeedAndTempo();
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
            p.rowPass = p.rowRepeats = 0;
            if (p.songJump >= 0 || p.songBreak >= 0) {
                position = p.songJump >= 0 ? p.songJump : position + 1;
                row = std::max(p.songBreak, 0);
                positionChanged = true;
            } else if (p.loopJump >= 0) {
                row = p.loopJump;
            } else if (++row > 63) {
                row = 0;
                position += 1;
                positionChanged = true;
            }
            // The song ends where the tracker would begin to repeat it.
            if (positionChanged && (position >= m.songLength || ((p.playedRows[position & 127] >> row) & 1) != 0)) {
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
