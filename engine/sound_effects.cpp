// The sound effects between the mixer and the writer (the post-mix stage): feedback echo, phased
// audio and the nonlinear expander/compressor pair.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/post_mix.h"

namespace rdl {

namespace {

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, where a plain floor(v + 0.5)
// would take -2.5 to -2.
int32_t RoundHalfAway(double v) {
    return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

// The expander and compressor curves are the same for every engine, and only a nonlinear
// render needs them: built once, on first use (about 65 000 pow and log10 calls).
const NonlinearTables& SharedNonlinearTables() {
    // A function's static is initialised once even when threads race for it, and it lasts to the
    // end of the program, so the pointers UseNonlinearTables copies stay valid.
    static const NonlinearTables tables = [] {
        NonlinearTables t;
        t.expanderTable.reset(new int32_t[kNonlinearTableSize]);
        t.compressorTable.reset(new int32_t[kNonlinearTableSize]);
        // Both pointers sit 32768 entries in, so a signed 16-bit sample is the index itself.
        int32_t* expander = t.expanderTable.get() + 32768;
        int32_t* compressor = t.compressorTable.get() + 32768;
        for (int i = -32768; i <= 0; ++i) {
            // Results carry a scale of 16: sample -32768 gives (10 - 1) * (-32768 / 9) * 16 =
            // -524288, which is -32768 * 16.
            expander[i] = RoundHalfAway((std::pow(10.0, -i / 32768.0) - 1.0) * (-32768.0 / 9.0) * 16.0);
            compressor[i] = RoundHalfAway(std::log10(1.0 - i / 3276.8) * -32768.0 * 16.0);
        }
        // The positive half mirrors the negative one, which must be filled first.
        for (int i = 1; i <= 32767; ++i) {
            expander[i] = -expander[-i];
            compressor[i] = -compressor[-i];
        }
        t.expander = expander;
        t.compressor = compressor;
        return t;
    }();
    return tables;
}

void PostMix::UseNonlinearTables() {
    if (nonlinearState.expander != nullptr) return;
    const NonlinearTables& tables = SharedNonlinearTables();
    nonlinearState.expander = tables.expander;
    nonlinearState.compressor = tables.compressor;
}

// Settings 0..100 become a volume of 0..48, rounded down: 50 gives 24, while 1 and 2 give 0 and
// leave the echo off. The release store of enabled comes last, so a Latch that reads the new true
// also sees the new volume.
void PostMix::SetEchoVolume(int32_t setting) {
    setting = std::clamp(setting, 0, 100);
    echo.enabled.store(false, std::memory_order_release);
    const int32_t volume = setting * 48 / 100;
    echo.volume.store(volume, std::memory_order_relaxed);
    echo.volumeSetting.store(setting, std::memory_order_relaxed);
    echo.enabled.store(volume > 0 && echo.delay.load(std::memory_order_relaxed) > 0, std::memory_order_release);
}

// The longest delay is a quarter of a second: setting 100 at 44100 frames/s gives 11025 frames. A
// rate of 0 gives no delay, which keeps the echo off.
void PostMix::SetEchoDelay(int32_t setting, int32_t deviceRate) {
    setting = std::clamp(setting, 0, 100);
    echo.enabled.store(false, std::memory_order_release);
    // Above 96000 frames/s the longest delay would leave the ring: it is held inside.
    const int64_t wanted = static_cast<int64_t>(deviceRate) * setting / 400;
    const int32_t delay = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, kEchoRingSize - 1));
    echo.delay.store(delay, std::memory_order_relaxed);
    echo.delaySetting.store(setting, std::memory_order_relaxed);
    echo.enabled.store(delay > 0 && echo.volume.load(std::memory_order_relaxed) > 0, std::memory_order_release);
}

void PostMix::SetPhase(int32_t mode, bool enabled, int32_t mixRate) {
    if (enabled) {
        // At a mixing rate of 44100 this is 8 frames for mode 0 and 64 for the other.
        const int32_t delay = mode == 0 ? mixRate / 5512 : mixRate / 689;
        // A negative remainder stays negative in C++, hence the added ring size: write index 3 and
        // delay 8 give kPhaseRingSize - 5.
        phase.readIndex = ((phase.writeIndex - delay) % kPhaseRingSize + kPhaseRingSize) % kPhaseRingSize;
        phase.mode.store(mode, std::memory_order_relaxed);
    }
    phase.enabled.store(enabled, std::memory_order_relaxed);
}

// Silences what the delay lines and carries still hold. The settings stay, and so do the phase
// indices, whose distance is the phase delay.
void PostMix::Clear() {
    std::fill(std::begin(echo.ring), std::end(echo.ring), 0);
    echo.writeIndex = 0;
    echo.pacing = 0;
    std::fill(std::begin(phase.ringA), std::end(phase.ringA), 0);
    std::fill(std::begin(phase.ringB), std::end(phase.ringB), 0);
    nonlinearState.carryA1 = nonlinearState.carryA2 = nonlinearState.carryB1 = nonlinearState.carryB2 = 0;
}

// Copies the options into one plain record, so that the frames finished with it share the same
// values. Nonlinear needs the tables as well as the switch, since FinishSides reads them without a
// check of its own.
void PostMix::Latch(PostMixLatch& latch, int32_t deviceRate, bool nonlinear, bool swap, int32_t separation) const {
    latch.deviceRate = deviceRate;
    latch.echo = echo.enabled.load(std::memory_order_acquire) && deviceRate > 0;
    latch.echoVolume = echo.volume.load(std::memory_order_relaxed);
    latch.echoDelay = std::clamp(echo.delay.load(std::memory_order_relaxed), 0, kEchoRingSize - 1);
    latch.phase = phase.enabled.load(std::memory_order_relaxed);
    latch.nonlinear = nonlinear && nonlinearState.compressor != nullptr;
    latch.swap = swap;
    latch.separation = std::clamp(separation, 0, 100);
}

void PostMix::FinishSides(const PostMixLatch& latch, const int32_t* inA, const int32_t* inB, int32_t* outA,
                          int32_t* outB, int8_t* analyser, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        int32_t a = inA[i];
        int32_t b = inB[i];
        if (latch.nonlinear) {
            // A mixed value beyond 16 bits would index outside the table.
            a = nonlinearState.expander[std::clamp(a, -32768, 32767)];
            b = nonlinearState.expander[std::clamp(b, -32768, 32767)];
        }
        FinishFrame(latch, a, b);
        outA[i] = a;
        outB[i] = b;
        // Averages the sides and keeps the top 8 of 16 bits: two sides at 32767 give 65534 >> 9 =
        // 127.
        analyser[i] = static_cast<int8_t>((a + b) >> 9);
    }
}

void Engine::SetNonlinear(bool enabled) {
    // Only the first switch-on needs the lock; once the pointers are set, the flag alone changes.
    // It is raised after them.
    if (enabled && m_postMix.nonlinearState.expander == nullptr) {
        // The mixing thread reads the table pointers under the render lock.
        std::lock_guard lock(m_mutex);
        m_postMix.UseNonlinearTables();
        m_nonlinear.store(true, std::memory_order_relaxed);
        return;
    }
    m_nonlinear.store(enabled, std::memory_order_relaxed);
}

void Engine::SetEchoVolume(int32_t setting) {
    m_postMix.SetEchoVolume(setting);
}

void Engine::SetEchoDelay(int32_t setting) {
    // The echo delay counts device frames, whereas the phase delay counts mixed frames.
    m_postMix.SetEchoDelay(setting, DeviceRate());
}

// Returns the clamped slider setting, not the derived volume, so ApplySettings can tell whether
// the option changed.
int32_t Engine::GetEchoVolume() const {
    return m_postMix.EchoVolumeSetting();
}
int32_t Engine::GetEchoDelay() const {
    return m_postMix.EchoDelaySetting();
}

void Engine::SetPhasedAudio(int32_t mode, bool enabled) {
    std::lock_guard lock(m_mutex);
    SetPhasedAudioLocked(mode, enabled);
}

// The caller must hold m_mutex, because SetPhase moves the plain read index.
void Engine::SetPhasedAudioLocked(int32_t mode, bool enabled) {
    m_postMix.SetPhase(mode, enabled, MixRate());
}

}  // namespace rdl
