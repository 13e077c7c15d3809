// The sound effects between the mixer and the writer: feedback echo, phased audio and the
// nonlinear expander/compressor pair.
#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace rdl {

namespace {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where floor(v + 0.5)
// alone would give -2.
int32_t RoundHalfAway(double v) {
    return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

}  // namespace

// The expander and compressor curves are the same for every engine, and only a nonlinear
// render needs them: built once, on first use (about 65 000 pow and log10 calls).
const NonlinearTables& SharedNonlinearTables() {
    // A static local is built by the first caller while others wait, so threads may share it. The
    // centred pointers stay valid when the record is moved, as they point into its heap arrays.
    static const NonlinearTables tables = [] {
        NonlinearTables t;
        t.expanderTable.reset(new int32_t[kNonlinearTableSize]);
        t.compressorTable.reset(new int32_t[kNonlinearTableSize]);
        // Pointing at the middle lets a signed sample from -32768 to 32767 be the index itself.
        int32_t* expander = t.expanderTable.get() + 32768;
        int32_t* compressor = t.compressorTable.get() + 32768;
        for (int i = -32768; i <= 0; ++i) {
            expander[i] = RoundHalfAway((std::pow(10.0, -i / 32768.0) - 1.0) * (-32768.0 / 9.0) * 16.0);
            // Entries are scaled by 16 to keep four fraction bits. At -32768 this is log10(11) *
            // -32768 * 16, about -34124 after dividing by 16, which is why NonlinearOut limits its
            // result again.
            compressor[i] = RoundHalfAway(std::log10(1.0 - i / 3276.8) * -32768.0 * 16.0);
        }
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

void Engine::SetNonlinear(bool enabled) {
    // The tables are built before the lock is taken, so mixing does not wait for them, and the
    // pointers are set before the flag goes up.
    if (enabled && m_nonlinearState.expander == nullptr) {
        // The mixing thread reads the table pointers under the render lock.
        const NonlinearTables& tables = SharedNonlinearTables();
        std::lock_guard lock(m_mutex);
        m_nonlinearState.expander = tables.expander;
        m_nonlinearState.compressor = tables.compressor;
        m_nonlinear.store(true, std::memory_order_relaxed);
        return;
    }
    m_nonlinear.store(enabled, std::memory_order_relaxed);
}

void Engine::SetEchoVolume(int32_t setting) {
    setting = std::clamp(setting, 0, 100);
    m_echo.enabled.store(false, std::memory_order_release);
    // Volume is in 64ths and stops at 48: setting 50 gives 24, and setting 1 rounds down to 0,
    // which leaves the echo off.
    const int32_t volume = setting * 48 / 100;
    m_echo.volume.store(volume, std::memory_order_relaxed);
    m_echo.volumeSetting.store(setting, std::memory_order_relaxed);
    m_echo.enabled.store(volume > 0 && m_echo.delay.load(std::memory_order_relaxed) > 0, std::memory_order_release);
}

void Engine::SetEchoDelay(int32_t setting) {
    setting = std::clamp(setting, 0, 100);
    m_echo.enabled.store(false, std::memory_order_release);
    // Above 96000 frames/s the longest delay would leave the ring: it is held inside.
    const int64_t wanted = static_cast<int64_t>(DeviceRate()) * setting / 400;
    const int32_t delay = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, kEchoRingSize - 1));
    m_echo.delay.store(delay, std::memory_order_relaxed);
    m_echo.delaySetting.store(setting, std::memory_order_relaxed);
    m_echo.enabled.store(delay > 0 && m_echo.volume.load(std::memory_order_relaxed) > 0, std::memory_order_release);
}

int32_t Engine::GetEchoVolume() const {
    return m_echo.volumeSetting.load(std::memory_order_relaxed);
}
int32_t Engine::GetEchoDelay() const {
    return m_echo.delaySetting.load(std::memory_order_relaxed);
}

void Engine::SetPhasedAudio(int32_t mode, bool enabled) {
    std::lock_guard lock(m_mutex);
    SetPhasedAudioLocked(mode, enabled);
}

void Engine::SetPhasedAudioLocked(int32_t mode, bool enabled) {
    PhaseState& ph = m_phase;
    if (enabled) {
        const int32_t mix = MixRate();
        // At 44100 the delay is 8 frames in mode 0 and 64 in the others.
        const int32_t delay = mode == 0 ? mix / 5512 : mix / 689;
        // The second remainder brings a negative index back into the ring: write index 3 with
        // delay 8 gives kPhaseRingSize - 5.
        ph.readIndex = ((ph.writeIndex - delay) % kPhaseRingSize + kPhaseRingSize) % kPhaseRingSize;
        ph.mode.store(mode, std::memory_order_relaxed);
    }
    ph.enabled.store(enabled, std::memory_order_relaxed);
}

// One frame of echo. The fed-back value is held within kEchoLimit, so a loop gain above 1
// grows into full-scale limiting without ever overflowing.
void Engine::EchoFrame(int32_t& a, int32_t& b, int32_t volume, int32_t delay, int32_t deviceRate) {
    EchoState& echo = m_echo;
    int32_t read = echo.writeIndex - delay;
    if (read < 0) {
        read += kEchoRingSize;
    }
    // The echo joins both sides and their sum is fed back, so the loop gain is volume / 32, or 1.5
    // at volume 48.
    const int32_t e = echo.ring[read] * volume / 64;
    a = a * (64 - volume) / 64 + e;
    b = b * (64 - volume) / 64 + e;
    const int32_t feedback = std::clamp(a + b, -kEchoLimit, kEchoLimit);
    // Paces the ring at 44100 entries a second whatever the device rate: 22050 writes each value
    // twice, 88200 writes every second one.
    echo.pacing += 44100;
    while (echo.pacing >= deviceRate) {
        echo.pacing -= deviceRate;
        echo.ring[echo.writeIndex] = feedback;
        echo.writeIndex = echo.writeIndex + 1 == kEchoRingSize ? 0 : echo.writeIndex + 1;
    }
}

void Engine::PhaseFrame(int32_t& a, int32_t& b) {
    PhaseState& ph = m_phase;
    const int32_t w = ph.writeIndex;
    const int32_t r = ph.readIndex;
    // The inputs are stored before the reads, so a zero delay finds this frame and not a stale
    // one. The mixed results never enter the rings, so nothing feeds back.
    ph.ringA[w] = a;
    ph.ringB[w] = b;
    const int32_t a2 = (45 * ph.ringA[w] + 43 * ph.ringB[r] - 15 * ph.ringA[r]) / 64;
    const int32_t b2 = (45 * ph.ringB[w] + 43 * ph.ringA[r] - 15 * ph.ringB[r]) / 64;
    a = a2;
    b = b2;
    // Wrapping by mask needs kPhaseRingSize to be a power of two.
    ph.writeIndex = (w + 1) & (kPhaseRingSize - 1);
    ph.readIndex = (r + 1) & (kPhaseRingSize - 1);
}

int32_t Engine::NonlinearOut(int32_t value, int32_t& carry1, int32_t& carry2) const {
    int32_t t = value + carry1;
    // The remainder is carried into the next call instead of being lost: 100 with no carry gives 6
    // and keeps 4. Each side needs its own pair of carries.
    carry1 = t % 16;
    t /= 16;
    if (t < -32768) {
        // Limiting keeps t inside the table, and half the excess goes to the carry: 33000 becomes
        // 32767 and adds 116.
        carry1 += (t + 32768) / 2;
        t = -32768;
    } else if (t > 32767) {
        carry1 += (t - 32767) / 2;
        t = 32767;
    }
    int32_t u = m_nonlinearState.compressor[t] + carry2;
    carry2 = u % 16;
    u /= 16;
    if (u < -32768) {
        carry2 += (u + 32768) / 2;
        u = -32768;
    } else if (u > 32767) {
        carry2 += (u - 32767) / 2;
        u = 32767;
    }
    return u;
}

}  // namespace rdl
