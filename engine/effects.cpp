// Note and effect processing: the row tick turns a cell into channel state, the later ticks run
// the pitch and volume effects, and the step is recomputed last.
#include <algorithm>

#include "engine/engine.h"
#include "engine/pitch.h"

namespace rdl {

namespace {

// Slides store the limited result in ch.period, while vibrato limits only the pitch it passes on,
// so a wide swing near either end of the range flattens there.
int32_t LimitPeriod(int32_t period) {
    return std::clamp(period, kMinPeriod, kMaxPeriod);
}

// The upper digit wins when both are set: 0x48 gives +4, 0x08 gives -8 and 0x00 gives 0, which
// leaves the volume where it is.
int32_t SlideAmountOf(int32_t hi, int32_t lo) {
    return hi != 0 ? hi : -lo;
}

}  // namespace

// Leaves ch.period alone, so vibrato and arpeggio can sound a passing pitch without losing the
// note's own. A period of 0 or less gives frequency 0 instead of a division by zero, and the mask
// keeps finetune within 16 entries. The flag makes RecomputeSteps derive the new step.
void Engine::SetFrequency(ChannelState& ch, int32_t period) {
    ch.frequency = period > 0 ? m_pitchNumerator[ch.finetune & 15] / period : 0;
    ch.flags |= kStepPending;
}

// Works in a fixed order: sample number, then note, then effect. Effects come last so that they
// can override what the note has just set, such as its volume or start position.
void Engine::RowProcessing(int c) {
    ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    ChannelScope& scope = m_scopes[c];
    ModuleData& m = m_module;
    const uint8_t* cell = m_player.currentPattern + (m_player.rowCellIndex + c) * 4;
    // The sample number is split over two bytes. The cell 11 AC 2C 20 (hex) gives s = 0x10 | 2 =
    // 18, p = 0x1AC = 428, e = 0xC and x = 32.
    const int32_t s = (cell[0] & 0x10) | (cell[2] >> 4);
    const int32_t p = ((cell[0] & 0x0F) << 8) | cell[1];
    const int32_t e = cell[2] & 0x0F;
    const int32_t x = cell[3];
    const int32_t hi = x >> 4;
    const int32_t lo = x & 0x0F;

    if (s != 0) {
        // Only a changed number silences the voice and drops pending retrigger, cut and delay
        // counts. Repeating the current number just reloads volume and finetune below.
        if (s != ch.sampleNumber) {
            scope.noteStarted.store(0, std::memory_order_relaxed);
            // Reads playState before the next line overwrites it; swapped, the test would succeed
            // every time.
            scope.waitForTrigger.store(v.playState == PlaySilent ? 1 : 0, std::memory_order_relaxed);
            v.playState = PlaySilent;
            ch.classic.retriggerInterval = 0;
            ch.classic.noteCutTick = 0;
            ch.classic.noteDelayCountdown = 0;
            v.currentValue = 0;
            ch.sampleNumber = s;
            if (ch.sample != nullptr) {
                // Clears this channel's bit in the old sample, so it must come before ch.sample is
                // repointed.
                ch.sample->flags.fetch_and(~(1 << c), std::memory_order_relaxed);
            }
            ch.sample = &m.samples[s];
        }
        // An empty slot resets the number to 0, which blocks the note below and makes
        // TickProcessing skip the channel.
        if (ch.sample == nullptr || ch.sample->data == nullptr) {
            ch.sample = nullptr;
            ch.sampleNumber = 0;
        } else {
            ch.volume = ch.sample->volume;
            ch.finetune = ch.sample->finetune;
        }
    }

    // With effect 3 a sounding voice is not restarted, as the period becomes a slide target
    // further down. A silent voice, including one just silenced by a sample change, starts the
    // note at once.
    if (ch.sampleNumber != 0 && p > 0 && !(e == 3 && v.playState != PlaySilent) && ch.sample != nullptr) {
        ch.volume = ch.sample->volume;
        ch.finetune = ch.sample->finetune;
        ch.classic.retriggerInterval = 0;
        v.positionFraction = 0;
        v.position = 0;
        v.noteStart = 0;
        v.previousValue = 0;
        ch.vibratoPosition = 0;
        v.playState = PlaySample;
        ch.period = p;
        scope.noteStarted.store(1, std::memory_order_relaxed);
        SetFrequency(ch, p);
    }

    if (v.playState != PlaySilent && ch.sample != nullptr) {
        ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
    }
    ch.currentEffect = e;
    // Cleared on each row, so a per-tick effect has to be chosen again by every row that wants it.
    ch.classic.tickEffect = TickNone;
    if (ch.sampleNumber == 0 && e == 0) {
        return;
    }

    switch (e) {
        case 0x0: {
            if (x == 0) {
                ch.currentEffect = 0x10;
                break;
            }
            int i = 0;
            // Stops at the first table entry not above the current period. With x = 0x47 the three
            // pitches are then entries i, i + 4 and i + 7; if either offset runs past the table,
            // there is no arpeggio.
            while (i < kPeriodCount && kPeriodTable[i] > ch.period) {
                ++i;
            }
            if (i + hi < kPeriodCount && i + lo < kPeriodCount) {
                ch.classic.arpeggioPeriods[0] = kPeriodTable[i];
                ch.classic.arpeggioPeriods[1] = kPeriodTable[i + hi];
                ch.classic.arpeggioPeriods[2] = kPeriodTable[i + lo];
                ch.classic.tickEffect = TickArpeggio;
            } else {
                ch.currentEffect = 0x10;
            }
            break;
        }
        case 0x1:
            ch.classic.tickEffect = TickSlide;
            // Negative because a smaller period is a higher pitch. A zero parameter keeps the
            // stored amount.
            if (x != 0) ch.classic.slideAmount = -x;
            break;
        case 0x2:
            ch.classic.tickEffect = TickSlide;
            if (x != 0) ch.classic.slideAmount = x;
            break;
        case 0x3:
            ch.classic.tickEffect = TickPortamento;
            if (x != 0) ch.portamentoSpeed = x;
            if (p != 0) ch.portamentoTarget = p;
            break;
        case 0x4:
            ch.classic.tickEffect = TickVibrato;
            // The two digits are remembered separately: 0x40 changes only the speed and 0x04 only
            // the depth.
            if (lo != 0) ch.vibratoDepth = lo;
            if (hi != 0) ch.vibratoSpeed = hi;
            break;
        case 0x5:
            // Speed and target come from an earlier effect 3; the parameter here is purely a
            // volume slide.
            ch.classic.tickEffect = TickPortamentoVolume;
            ch.classic.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0x6:
            ch.classic.tickEffect = TickVibratoVolume;
            ch.classic.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0x9:
            // Has to follow the note start above, which sets the position to 0. A parameter of
            // 0x10 starts at 4096.
            v.position = x * 256;      // no memory: x = 0 starts at 0
            v.noteStart = v.position;  // with or without a note, it plays on from there
            break;
        case 0xA:
            ch.classic.tickEffect = TickVolumeSlide;
            ch.classic.volumeSlide = SlideAmountOf(hi, lo);
            break;
        case 0xB:
            RecordJump(c, x);
            break;
        case 0xC:
            // Values above 64 are ignored rather than limited, so the volume keeps what it had.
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

// Runs once, on the row tick. Volume and fine pitch changes take effect here, while retrigger, cut
// and delay only store counts that TickProcessing acts on.
void Engine::ExtendedEffect(int c, int32_t sub, int32_t y) {
    ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    ChannelScope& scope = m_scopes[c];
    switch (sub) {
        case 0x0:
            m_player.ledFilter = (y & 1) == 0;
            break;
        case 0x1:  // fine slide up: the period falls
            // Leaves out a channel that has had no note: its period of 0 would otherwise be raised
            // to kMinPeriod.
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
            ch.classic.retriggerInterval = y;
            ch.classic.retriggerCountdown = y;
            break;
        case 0xA:
            ch.volume = std::min(ch.volume + y, 64);
            break;
        case 0xB:
            ch.volume = ch.volume > y ? ch.volume - y : 0;
            break;
        case 0xC:
            ch.classic.noteCutTick = y;
            break;
        case 0xD:
            scope.noteStarted.store(0, std::memory_order_relaxed);
            // RowProcessing has already set the period and position of any new note, so only the
            // voice is held back until the count runs out.
            ch.classic.noteDelayCountdown = y;
            v.playState = PlaySilent;
            break;
        default:
            break;
    }
}

// First settles delay, retrigger or cut, of which at most one is handled per tick, then runs the
// effect RowProcessing chose. That effect runs even while a delay is counting.
void Engine::TickProcessing(int c) {
    ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    ChannelScope& scope = m_scopes[c];
    if (ch.sampleNumber == 0 || ch.period == 0) {
        return;
    }
    if (ch.classic.noteDelayCountdown > 0) {
        if (--ch.classic.noteDelayCountdown == 0) {
            v.playState = PlaySample;
            v.noteStart = std::min(v.noteStart, v.position);  // the delay may have caught a loop
            scope.noteStarted.store(1, std::memory_order_relaxed);
            if (ch.sample != nullptr) ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
        }
    } else if (ch.classic.retriggerInterval > 0) {
        // With an interval of 3 the sample restarts on the third tick after the row, then on every
        // third one.
        if (--ch.classic.retriggerCountdown <= 0) {
            ch.classic.retriggerCountdown = ch.classic.retriggerInterval;
            v.position = 0;
            v.noteStart = 0;
            ch.vibratoPosition = 0;
            v.playState = PlaySample;
            if (ch.sample != nullptr) ch.sample->flags.fetch_or(1 << c, std::memory_order_relaxed);
            scope.noteStarted.store(1, std::memory_order_relaxed);
        }
    } else if (ch.classic.noteCutTick > 0 && ch.classic.noteCutTick == m_player.tick) {
        // Only the volume drops; the voice plays on unheard, so a later volume change can bring it
        // back.
        ch.volume = 0;
    }

    auto vibrato = [&] {
        // The position wraps at 64 and two neighbouring positions share a table entry. At speed 4
        // a full cycle takes 16 ticks.
        ch.vibratoPosition = (ch.vibratoPosition + ch.vibratoSpeed) % 64;
        const int32_t delta = kVibratoTable[ch.vibratoPosition / 2] * ch.vibratoDepth / 128;
        SetFrequency(ch, LimitPeriod(ch.period + delta));
    };
    auto portamento = [&] {
        const int32_t target = ch.portamentoTarget;
        // The range test also covers a target of 0, where no slide has been given a goal.
        if (ch.period == target || target < kMinPeriod || target > kMaxPeriod) {
            return;
        }
        if (ch.period < target) {
            ch.period = std::min(ch.period + ch.portamentoSpeed, target);
        } else {
            // The last step lands exactly on the target: from 428 to 400 at speed 20 the period
            // goes 408, then 400.
            ch.period = std::max(ch.period - ch.portamentoSpeed, target);
        }
        SetFrequency(ch, ch.period);
    };
    // The slide of effects 5 and 6: a slide that reaches 0 mutes at once.
    auto volumeSlideToZero = [&] {
        // True only for a downward slide that uses up the remaining volume, such as -4 at volume
        // 3.
        if (-ch.classic.volumeSlide >= ch.volume && ch.volume > 0) {
            scope.waitForTrigger.store(0, std::memory_order_relaxed);
            ch.volume = 0;
        } else {
            ch.volume = std::clamp(ch.volume + ch.classic.volumeSlide, 0, 64);
        }
    };

    switch (ch.classic.tickEffect) {
        case TickSlide:
            // Stored back, so the slide builds up from tick to tick.
            ch.period = LimitPeriod(ch.period + ch.classic.slideAmount);
            SetFrequency(ch, ch.period);
            break;
        case TickVibrato:
            vibrato();
            break;
        case TickArpeggio:
            // The index runs on across rows and notes, as the format's players do.
            ch.classic.arpeggioIndex = (ch.classic.arpeggioIndex + 1) % 3;
            SetFrequency(ch, ch.classic.arpeggioPeriods[ch.classic.arpeggioIndex]);
            break;
        case TickVolumeSlide:
            // Tested before the volume changes, since it needs the old value to spot the tick that
            // reaches 0.
            if (-ch.classic.volumeSlide >= ch.volume && ch.volume > 0) {
                scope.waitForTrigger.store(0, std::memory_order_relaxed);
            }
            ch.volume = std::clamp(ch.volume + ch.classic.volumeSlide, 0, 64);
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

// The end of every tick: each voice is told its sample, volume and (when it changed) step.
void Engine::RecomputeSteps() {
    // Read once, so all channels in this pass use the same rate.
    const int32_t reference = m_referenceRate.load(std::memory_order_relaxed);
    for (int c = 0; c < m_module.channelCount; ++c) {
        ChannelState& ch = m_channels[c];
        // Done for every channel, before the flag test, because volume and sample can change
        // without a new pitch.
        TellVoice(c);
        if ((ch.flags & kStepPending) == 0) {
            continue;
        }
        ch.flags &= ~kStepPending;
        Voice& v = m_voices[c];
        if (reference > 0) {
            // The fraction counts in units of 1/reference: 100000 at a reference of 48000 gives
            // step 2 and fraction 4000.
            v.step = ch.frequency / reference;
            v.stepFraction = ch.frequency % reference;
        } else {
            v.step = 0;
            v.stepFraction = 0;
        }
    }
}

// Copies channel state one way, into the voice. ch.sample may be null here, after an empty slot
// was selected.
void Engine::TellVoice(int c) {
    const ChannelState& ch = m_channels[c];
    Voice& v = m_voices[c];
    v.sample = VoiceSample::Of(ch.sample);
    v.volume = ch.volume;
    v.hasPending = ch.accurate.pendingSample != nullptr;
    v.pending = VoiceSample::Of(ch.accurate.pendingSample);
}

}  // namespace rdl
