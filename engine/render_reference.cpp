// The renderer's per-frame definition: one frame at a time, every stage in order. Render (the
// span-wise mixer in render.cpp) must give the same bytes; this path is what it is checked
// against, and it holds the pieces both share: the wrap, the capture, the output stages.
#include <algorithm>

#include "engine/engine.h"
#include "engine/interpolation.h"
#include "engine/render_kernels.h"
#include "engine/writers.h"

namespace rdl {

void Engine::LatchSettings(RenderLatch& latch) const {
    latch.nonlinear = m_nonlinear.load(std::memory_order_relaxed);
    latch.swap = m_swapChannels.load(std::memory_order_relaxed);
    latch.mixRate = m_mixRate.load(std::memory_order_relaxed);
    latch.reference = m_referenceRate.load(std::memory_order_relaxed);
    latch.deviceRate = m_deviceRate.load(std::memory_order_relaxed);
    latch.echo = m_echo.enabled.load(std::memory_order_acquire) && latch.deviceRate > 0;
    latch.echoVolume = m_echo.volume.load(std::memory_order_relaxed);
    latch.echoDelay = std::clamp(m_echo.delay.load(std::memory_order_relaxed), 0, kEchoRingSize - 1);
    latch.phase = m_phase.enabled.load(std::memory_order_relaxed);
    latch.interpolation = m_interpolation.load(std::memory_order_relaxed);
    latch.separation = m_separation.load(std::memory_order_relaxed);
    latch.wide = WideKernelsAvailable();
    const uint32_t mutes = m_channelMutes.load(std::memory_order_relaxed);
    for (int c = 0; c < kMaxChannels; ++c) {
        latch.pan[c] = (mutes & (1u << c)) != 0 ? PanMute : m_scopes[c].panCode.load(std::memory_order_relaxed);
    }
}

bool Engine::SongIsAudible() const {
    return m_status.load(std::memory_order_acquire) == Playing && m_module.image != nullptr &&
           !m_paused.load(std::memory_order_acquire);
}

// Tick scheduling before a frame: false when the song stopped (the rest of the buffer is silent).
bool Engine::RunDueTick() {
    if (m_tickCounter >= m_tickLength) {
        if (m_sequencerEnabled.load(std::memory_order_relaxed) && m_status.load(std::memory_order_relaxed) == Playing) {
            m_songFrame.store(m_songFrame.load(std::memory_order_relaxed) + m_tickCounter, std::memory_order_relaxed);
            ProcessTick();
            if (m_tickObserver) {
                m_tickObserver(*this);
            }
        }
        if (m_status.load(std::memory_order_acquire) != Playing || !m_module.image) {
            return false;
        }
        // The new tick's length is set before a pause is honoured, so that resuming mixes this
        // tick's frames instead of running the next tick at once.
        ComputeTickLength();
        if (m_paused.load(std::memory_order_acquire)) {
            return false;
        }
    }
    return true;
}

// What the voice reported: its loop coming round lets the scope start a capture at once, a
// sample that ended no longer sounds, a sample that took over at the loop point becomes the
// channel's.
void Engine::ApplyVoiceEvents(int c) {
    Voice& v = m_voices[c];
    const uint32_t events = v.events;
    v.events = 0;
    ChannelScope& scope = m_scopes[c];
    if ((events & kVoiceTookOver) != 0) {
        AccurateTookOver(c);
    }
    if ((events & kVoiceLooped) != 0) {
        scope.waitForTrigger.store(0, std::memory_order_relaxed);
    }
    if ((events & kVoiceEnded) != 0) {
        SampleInfo* s = m_channels[c].sample;
        if (s != nullptr) {
            s->flags.fetch_and(~(1 << c), std::memory_order_relaxed);
        }
        scope.noteStarted.store(0, std::memory_order_relaxed);
        scope.waitForTrigger.store(0, std::memory_order_relaxed);
    }
}

// Mixes one frame of voice v into *target (null for a channel panned Mute).
void Engine::MixOneFrame(Voice& v, bool nonlinear, int32_t reference, int32_t* target, int32_t interpolation) {
    v.previousValue = v.currentValue;
    if (v.Silent()) {
        v.currentValue = 0;
        return;
    }
    if (v.position >= v.End()) {
        v.Wrap();
        if (v.playState == PlaySilent) {
            v.currentValue = 0;
            return;
        }
    }
    const int8_t* source = v.Source();
    const bool muted = v.sample.Muted();
    if (interpolation == InterpNone) {
        v.currentValue = muted ? 0 : source[v.position] * v.volume;
    } else {
        v.currentValue = InterpolatedValue(interpolation, v, reference, muted ? 0 : std::clamp(v.volume, 0, 64));
    }
    if (target != nullptr) {
        *target += nonlinear ? m_nonlinearState.expander[3 * v.currentValue] : v.currentValue;
    }
    v.position += v.step;
    v.positionFraction += v.stepFraction;
    if (v.positionFraction >= reference) {
        v.positionFraction -= reference;
        v.position += 1;
        // A step fraction kept from a higher ReferenceRate (Quality or Speed moved while the
        // note holds) would make the fraction grow until it overflows: its whole bytes are
        // carried at once instead.
        if (v.stepFraction >= reference && reference > 0) {
            while (v.positionFraction >= reference) {
                v.positionFraction -= reference;
                v.position += 1;
            }
        }
    }
    v.Wrap();
}

void Engine::CaptureChannel(int c) {
    ReadVoiceEvents(c);  // the capture sees what the frames before it did
    ChannelScope& scope = m_scopes[c];
    const Voice& v = m_voices[c];
    const int32_t count = scope.count.load(std::memory_order_acquire);
    if (count == 0) {
        const bool rising = scope.noteStarted.load(std::memory_order_relaxed) != 0 && v.volume > 0 &&
                            v.previousValue <= 0 && v.currentValue >= 0;
        if (rising || scope.waitForTrigger.load(std::memory_order_relaxed) == 0) {
            scope.values[0] = v.currentValue;
            scope.waitForTrigger.store(1, std::memory_order_relaxed);
            scope.count.store(1, std::memory_order_release);
        }
    } else if (count > 0 && count < kScopeValues) {
        scope.values[count] = v.currentValue;
        scope.count.store(count + 1, std::memory_order_release);
    }
}

// About 6400 captures per second of device time.
void Engine::CaptureStep(int32_t deviceRate) {
    if (m_captureCounter <= 0) {
        m_captureCounter += deviceRate;
    }
    m_captureCounter -= 6400;
    if (m_captureCounter <= 0) {
        for (int c = 0; c < kMaxChannels; ++c) {
            CaptureChannel(c);
        }
    }
}

// Echo, phased audio, then the nonlinear stage or the plain limit, then the swap.
void Engine::FinishFrame(const RenderLatch& latch, int32_t& a, int32_t& b) {
    if (latch.echo) {
        EchoFrame(a, b, latch.echoVolume, latch.echoDelay, latch.deviceRate);
    }
    if (latch.phase) {
        PhaseFrame(a, b);
    }
    if (latch.nonlinear) {
        NonlinearState& n = m_nonlinearState;
        a = NonlinearOut(a, n.carryA1, n.carryA2);
        b = NonlinearOut(b, n.carryB1, n.carryB2);
    } else {
        a = std::clamp(a, -32768, 32767);
        b = std::clamp(b, -32768, 32767);
    }
    if (latch.swap) {
        std::swap(a, b);
    }
    if (latch.separation != 100) {
        SeparateFrame(a, b, SeparationWeight(latch.separation));
    }
}

void Engine::HandOff(const int8_t* values, int count, int32_t reference) {
    const AnalyserTap tap = m_analyserTap.load(std::memory_order_relaxed);
    if (tap != nullptr && count > 0) {
        tap(m_analyserContext.load(std::memory_order_relaxed), values, count, reference);
    }
}

void Engine::RenderReference(OutputWriter& writer) {
    std::lock_guard lock(m_mutex);
    RenderLatch latch;
    LatchSettings(latch);
    const int8_t silence = 0;
    bool audible = SongIsAudible();
    while (!writer.BufferFull()) {
        if (audible && !RunDueTick()) {
            audible = false;
        }
        if (!audible) {
            writer.WriteFrame(0, 0, latch.mixRate);
            CaptureStep(latch.deviceRate);
            HandOff(&silence, 1, latch.reference);
            continue;
        }
        int32_t accumulators[4] = {0, 0, 0, 0};  // Left, Middle, Right, Wide
        for (int c = 0; c < m_module.channelCount; ++c) {
            const int32_t pan = latch.pan[c];
            MixOneFrame(m_voices[c], latch.nonlinear, latch.reference,
                        pan == PanMute ? nullptr : &accumulators[pan - 1], latch.interpolation);
        }
        int32_t a = accumulators[0] + accumulators[1] + accumulators[3];
        int32_t b = accumulators[2] + accumulators[1] - accumulators[3];
        FinishFrame(latch, a, b);
        writer.WriteFrame(a, b, latch.mixRate);
        m_tickCounter += 1;
        CaptureStep(latch.deviceRate);
        // A span of one frame: what the voices reported is read before the next tick.
        for (int c = 0; c < m_module.channelCount; ++c) {
            ReadVoiceEvents(c);
        }
        const int8_t value = static_cast<int8_t>((a + b) >> 9);
        HandOff(&value, 1, latch.reference);
    }
}

}  // namespace rdl
