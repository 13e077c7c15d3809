// Note and effect processing: the row tick turns a cell into channel state, the later ticks run
// the pitch and volume effects, and the step is recomputed last.
#include <algorithm>

#include "engine/engine.h"
#include "engine/pitch.h"

namespace rdl {

namespace {

// Both ends are inclusive. Slides and vibrato pass their results through here, so a long slide
// stops at the limit instead of running past it.
int32_t LimitPeriod(int32_t period) {
    return std::clamp(period, kMinPeriod, kMaxPeriod);
}

// The high nibble wins when both are set: 0x48 gives +4, 0x05 gives -5, and 0x00 gives 0, which
// leaves the volume where it is.
int32_t SlideAmountOf(int32_t hi, int32_t lo) {
    return hi != 0 ? hi : -lo;
}

}  // namespace

// Divides the numerator for the finetune by the period, so a smaller period gives a higher
// frequency; a period of 0 or less gives 0 instead of dividing by it. It does not store the
// period, which lets vibrato and arpeggio sound a passing pitch while ch.period keeps the note.
// The flag makes RecomputeSteps turn the new frequency into a step.
void Engine::SetFrequency(ChannelState& ch, int32_t period) {
    ch.frequency = period > 0 ? m_pitchNumerator[ch.finetune & 15] / period : 0;
    ch.flags |= kStepPending;
}

void Engine::RowProcessing(int c) {
    ChannelState& ch = m_channels[c];
    ChannelScope& scope = m_scopes[c];
    ModuleData& m = m_module;
    const uint8_t* cell = m_player.currentPattern + (m_player.rowCellIndex + c) * 4;
    // The sample number is split over two bytes and the period takes 12 bits. The bytes 11 AC 2C
    // 40 give s = 0x10 | 2 = 18, p = 0x1AC = 428, e = 0xC and x = 64.
    const int32_t s = (cell[0] & 0x10) | (cell[2] >> 4);
    const int32_t p = ((cell[0] & 0x0F) << 8) | cell[1];
    const int32_t e = cell[2] & 0x0F;
    const int32_t x = cell[3];
    const int32_t hi = x >> 4;
    const int32_t lo = x & 0x0F;

    if (s != 0) {
        // Another sample number silences the channel at once. Only a note further down starts it
        // again, so a number without a note leaves it silent.
        if (s != ch.sampleNumber) {
            scope.noteStarted.store(0, std::memory_order_relaxed);
            // Reads the old play state, so it has to stay above the line that overwrites it.
            scope.waitForTrigger.store(ch.playState == PlaySilent ? 1 : 0, std::memory_order_relaxed);
            ch.playState = PlaySilent;
            ch.retriggerInterval = 0;
            ch.noteCutTick = 0;
            ch.noteDelayCountdown = 0;
            ch.currentValue = 0;
            ch.sampleNumber = s;
            if (ch.sample != nullptr) {
                // Each channel owns bit c in a sample's flags. The old sample's bit must go before
                // ch.sample is replaced, or that sample would stay marked as in use by this
                // channel.
                ch.sample->flags.fetch_and(~(1 << c), std::memory_order_relaxed);
            }
            ch.sample = &m.samples[s];
        }
        // A sample without data leaves the channel with number 0, which fails the note test below
        // and makes TickProcessing return early.
        if (ch.sample == nullptr || ch.sample->data == nullptr) {
            ch.sample = nullptr;
            ch.sampleNumber = 0;
        } else {
            ch.volume = ch.sample->volume;
            ch.finetune = ch.sample->finetune;
        }
    }

    // With effect 3 on a sounding channel the note is only a target to slide to, so nothing
    // restarts here. On a silent channel, including one just silenced by a sample change, the note
    // starts normally; its period then equals the target and the slide has nothing to do.
    if (ch.sampleNumber != 0 && p > 0 && !(e == 3 && ch.playState != PlaySilent) && ch.sample != nullptr) {
        ch.volume = ch.sample->volume;
        ch.finetune = ch.sample->finetune;
        ch.retriggerInterval = 0;
        ch.positionFraction = 0;
        ch.position = 0;
        ch.noteStart = 0;
        ch.previousValue = 0;
        ch.vibratoPosition = 0;
        ch.playState = PlaySample;
        ch.period = p;
        scope.noteStarted.store(1, std::memory_order_relaxed);
        SetFrequency(ch, p);
    }

    if (ch.playState != PlaySilent && ch.sample != nullptr) {
        ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
    }
    ch.currentEffect = e;
    // Cleared on each row, so a tick effect ends with its row unless the new cell sets it again.
    ch.tickEffect = TickNone;
    // Other effects go on even without a sample, because jumps, breaks and speed changes concern
    // the song and not this channel.
    if (ch.sampleNumber == 0 && e == 0) {
        return;
    }

    // Effects come after the note on purpose: 9 replaces the position 0 that the note has just
    // set, and C replaces the volume taken from the sample.
    switch (e) {
        case 0x0: {
            if (x == 0) {
                ch.currentEffect = 0x10;
                break;
            }
            int i = 0;
            // The table runs from high periods to low, so this stops at the first entry not above
            // the current period. A period of 0 runs to the end, and the test below then drops the
            // arpeggio.
            while (i < kPeriodCount && kPeriodTable[i] > ch.period) {
                ++i;
            }
            // For x = 0x47 the three pitches are entries i, i + 4 and i + 7. If either offset
            // leaves the table, the row has no arpeggio at all.
            if (i + hi < kPeriodCount && i + lo < kPeriodCount) {
                ch.arpeggioPeriods[0] = kPeriodTable[i];
                ch.arpeggioPeriods[1] = kPeriodTable[i + hi];
                ch.arpeggioPeriods[2] = kPeriodTable[i + lo];
                ch.tickEffect = TickArpeggio;
            } else {
                ch.currentEffect = 0x10;
            }
            break;
        }
        case 0x1:
            ch.tickEffect = TickSlide;
            // Up means a smaller period, hence the minus sign. Effects 1 and 2 share slideAmount,
            // and x = 0 keeps the last amount together with its sign.
            if (x != 0) ch.slideAmount = -x;
            break;
        case 0x2:
            ch.tickEffect = TickSlide;
            if (x != 0) ch.slideAmount = x;
            break;
        case 0x3:
            ch.tickEffect = TickPortamento;
            if (x != 0) ch.portamentoSpeed = x;
            if (p != 0) ch.portamentoTarget = p;
            break;
        case 0x4:
            ch.tickEffect = TickVibrato;
            // Depth and speed are remembered separately: x = 0x40 sets the speed to 4 and keeps
            // the depth.
            if (lo != 0) ch.vibratoDepth = lo;
            if (hi != 0) ch.vibratoSpeed = hi;
            break;
        case 0x5:
            ch.tickEffect = TickPortamentoVolume;
            ch.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0x6:
            ch.tickEffect = TickVibratoVolume;
            ch.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0x9:
            ch.position = x * 256;       // no memory: x = 0 starts at 0
            ch.noteStart = ch.position;  // with or without a note, it plays on from there
            break;
        case 0xA:
            ch.tickEffect = TickVolumeSlide;
            ch.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0xB:
            RecordJump(c, x);
            break;
        case 0xC:
            // Values above 64 are ignored and leave the volume as it was.
            if (x <= 64) {
                if (x == 0 && ch.volume != 0) {
                    scope.waitForTrigger.store(0, std::memory_order_relaxed);
                }
                ch.volume = x;
            }
            break;
        case 0xD:
            RecordBreak(x);
            break;
        case 0xE:
            // Extended effects are numbered from 0x10, so E1 reads as 0x11 and EC as 0x1C. The
            // value 0x10 also stands for a row without an effect.
            ch.currentEffect = 0x10 + hi;
            ExtendedEffect(c, hi, lo);
            break;
        case 0xF:
            RecordSpeed(x);
            break;
        default:
            break;
    }
}

// Runs once per row, after the note is set up. The fine slides and volume changes are complete
// here, while retrigger, cut and delay only leave counters for TickProcessing.
void Engine::ExtendedEffect(int c, int32_t sub, int32_t y) {
    ChannelState& ch = m_channels[c];
    ChannelScope& scope = m_scopes[c];
    switch (sub) {
        case 0x1:  // fine slide up: the period falls
            // A channel that has had no note has period 0; without this test the limit would lift
            // it to kMinPeriod and give it a pitch.
            if (ch.period >= kMinPeriod) {
                ch.period = std::max(ch.period - y, kMinPeriod);
                SetFrequency(ch, ch.period);
            }
            break;
        case 0x2:  // fine slide down: the period grows
            if (ch.period >= kMinPeriod) {
                ch.period = std::min(ch.period + y, kMaxPeriod);
                SetFrequency(ch, ch.period);
            }
            break;
        case 0x5:
            ch.finetune = y;
            ch.flags |= kStepPending;
            break;
        case 0x9:
            ch.retriggerInterval = y;
            // With y = 3 the sample restarts on the third later tick and every third one after
            // that. y = 0 turns retriggering off.
            ch.retriggerCountdown = y;
            break;
        case 0xA:
            ch.volume = std::min(ch.volume + y, 64);
            break;
        case 0xB:
            ch.volume = ch.volume > y ? ch.volume - y : 0;
            break;
        case 0xC:
            ch.noteCutTick = y;
            break;
        case 0xD:
            // RowProcessing may already have started the note, so the delay takes that back.
            // Period and position stay ready, and TickProcessing only has to switch the play state
            // on when the countdown ends.
            scope.noteStarted.store(0, std::memory_order_relaxed);
            ch.noteDelayCountdown = y;
            ch.playState = PlaySilent;
            break;
        default:
            break;
    }
}

// First settles delay, retrigger or cut, at most one of them per tick and in that order of
// precedence, then runs the tick effect chosen by RowProcessing. Pitch changes go through
// SetFrequency, so RecomputeSteps must follow for them to be heard.
void Engine::TickProcessing(int c) {
    ChannelState& ch = m_channels[c];
    ChannelScope& scope = m_scopes[c];
    if (ch.sampleNumber == 0 || ch.period == 0) {
        return;
    }
    if (ch.noteDelayCountdown > 0) {
        if (--ch.noteDelayCountdown == 0) {
            ch.playState = PlaySample;
            ch.noteStart = std::min(ch.noteStart, ch.position);  // the delay may have caught a loop
            scope.noteStarted.store(1, std::memory_order_relaxed);
            if (ch.sample != nullptr) ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
        }
    } else if (ch.retriggerInterval > 0) {
        if (--ch.retriggerCountdown <= 0) {
            ch.retriggerCountdown = ch.retriggerInterval;
            ch.position = 0;
            ch.noteStart = 0;
            ch.vibratoPosition = 0;
            ch.playState = PlaySample;
            if (ch.sample != nullptr) ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
            scope.noteStarted.store(1, std::memory_order_relaxed);
        }
    } else if (ch.noteCutTick > 0 && ch.noteCutTick == m_player.tick) {
        // Only the volume goes to 0; the sample plays on, so a later volume effect can make it
        // audible again.
        ch.volume = 0;
    }

    auto vibrato = [&] {
        // The position stays in 0..63 and two positions share a table entry: from 62 with speed 4
        // it wraps to 2 and reads entry 1. A table value of 64 at depth 8 shifts the period by 64
        // * 8 / 128 = 4. The shift is never written to ch.period, so it does not add up from tick
        // to tick.
        ch.vibratoPosition = (ch.vibratoPosition + ch.vibratoSpeed) % 64;
        const int32_t delta = kVibratoTable[ch.vibratoPosition / 2] * ch.vibratoDepth / 128;
        SetFrequency(ch, LimitPeriod(ch.period + delta));
    };
    auto portamento = [&] {
        const int32_t target = ch.portamentoTarget;
        // A target outside the period range, such as 0 when none was set, is ignored.
        if (ch.period == target || target < kMinPeriod || target > kMaxPeriod) {
            return;
        }
        if (ch.period < target) {
            ch.period = std::min(ch.period + ch.portamentoSpeed, target);
        } else {
            // The target bounds the last step: from 428 to 400 at speed 10 the periods are 418,
            // 408 and 400.
            ch.period = std::max(ch.period - ch.portamentoSpeed, target);
        }
        SetFrequency(ch, ch.period);
    };
    // The slide of effects 5 and 6: a slide that reaches 0 mutes at once.
    auto volumeSlideToZero = [&] {
        if (-ch.volumeSlide >= ch.volume && ch.volume > 0) {
            scope.waitForTrigger.store(0, std::memory_order_relaxed);
            ch.volume = 0;
        } else {
            ch.volume = std::clamp(ch.volume + ch.volumeSlide, 0, 64);
        }
    };

    switch (ch.tickEffect) {
        case TickSlide:
            ch.period = LimitPeriod(ch.period + ch.slideAmount);
            SetFrequency(ch, ch.period);
            break;
        case TickVibrato:
            vibrato();
            break;
        case TickArpeggio:
            // The index runs on across rows and notes, as the format's players do.
            ch.arpeggioIndex = (ch.arpeggioIndex + 1) % 3;
            SetFrequency(ch, ch.arpeggioPeriods[ch.arpeggioIndex]);
            break;
        case TickVolumeSlide:
            // True when a downward slide uses up what is left: volume 3 with slide -4 gives 4 >=
            // 3. It must be tested before the clamp changes the volume.
            if (-ch.volumeSlide >= ch.volume && ch.volume > 0) {
                scope.waitForTrigger.store(0, std::memory_order_relaxed);
            }
            ch.volume = std::clamp(ch.volume + ch.volumeSlide, 0, 64);
            break;
        case TickPortamento:
            portamento();
            break;
        case TickPortamentoVolume:
            portamento();
            volumeSlideToZero();
            break;
        case TickVibratoVolume:
            vibrato();
            volumeSlideToZero();
            break;
        default:
            break;
    }
}

// Splits each changed frequency into whole sample bytes per frame and a remainder counted in parts
// of the reference rate: 100000 at 44100 gives step 2 and fraction 11800. Channels without the
// flag keep their step, so a change of the reference rate reaches them only once the flag is set.
void Engine::RecomputeSteps() {
    const int32_t reference = m_referenceRate.load(std::memory_order_relaxed);
    for (int c = 0; c < m_module.channelCount; ++c) {
        ChannelState& ch = m_channels[c];
        if ((ch.flags & kStepPending) == 0) {
            continue;
        }
        ch.flags &= ~kStepPending;
        // The rate is 0 until it is set; the channels then stand still instead of dividing by
        // zero.
        if (reference > 0) {
            ch.step = ch.frequency / reference;
            ch.stepFraction = ch.frequency % reference;
        } else {
            ch.step = 0;
            ch.stepFraction = 0;
        }
    }
}

}  // namespace rdl
