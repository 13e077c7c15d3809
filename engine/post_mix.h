// The stage between a song's mix and the writer: feedback echo, phased audio, the nonlinear
// compressor, the limit to 16 bits, the side swap and the stereo separation. The MOD engine runs
// it on its pan sides; a song of another kind feeds it the two sides of its library's mix.
// The state is the mixing thread's; the settings are atomics the main thread sets.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "engine/engine_types.h"
#include "engine/interpolation.h"

namespace rdl {

// The settings one buffer works with, read once at its start.
struct PostMixLatch {
    bool echo = false;
    bool phase = false;
    bool nonlinear = false;
    bool swap = false;
    int32_t echoVolume = 0;
    int32_t echoDelay = 0;
    int32_t deviceRate = 0;
    int32_t separation = 100;  // percent

    bool Neutral() const { return !echo && !phase && !nonlinear && !swap && separation == 100; }
};

class PostMix {
public:
    // Echo: the slider settings 0..100; the delay follows the device rate.
    void SetEchoVolume(int32_t setting);
    void SetEchoDelay(int32_t setting, int32_t deviceRate);
    int32_t EchoVolumeSetting() const { return echo.volumeSetting.load(std::memory_order_relaxed); }
    int32_t EchoDelaySetting() const { return echo.delaySetting.load(std::memory_order_relaxed); }
    // Phased audio (mode 0 Headphones, 1 Speakers) at the mixing rate; the caller keeps the
    // mixing thread away meanwhile.
    void SetPhase(int32_t mode, bool enabled, int32_t mixRate);
    // The nonlinear curves, built on first use; the caller keeps the mixing thread away while
    // the tables are first set.
    void UseNonlinearTables();
    // The echo, phase and nonlinear memories emptied (a seek starts from silence).
    void Clear();

    // The settings as they are now, for the writer at `deviceRate`.
    void Latch(PostMixLatch& latch, int32_t deviceRate, bool nonlinear, bool swap, int32_t separation) const;

    // One frame of sides a and b through the stage (mixing thread).
    void FinishFrame(const PostMixLatch& latch, int32_t& a, int32_t& b) {
        if (latch.echo) EchoFrame(a, b, latch.echoVolume, latch.echoDelay, latch.deviceRate);
        if (latch.phase) PhaseFrame(a, b);
        if (latch.nonlinear) {
            a = NonlinearOut(a, nonlinearState.carryA1, nonlinearState.carryA2);
            b = NonlinearOut(b, nonlinearState.carryB1, nonlinearState.carryB2);
        } else {
            a = std::clamp(a, -32768, 32767);
            b = std::clamp(b, -32768, 32767);
        }
        if (latch.swap) std::swap(a, b);
        if (latch.separation != 100) SeparateFrame(a, b, SeparationWeight(latch.separation));
    }
    // The frames of two 16-bit sides (a song mixed by a library): with nonlinear on they are
    // first expanded as the MOD engine expands each channel, so the compressor gets what it
    // expects. Writes the finished sides and the analyser values ((A + B) >> 9).
    void FinishSides(const PostMixLatch& latch, const int32_t* inA, const int32_t* inB, int32_t* outA, int32_t* outB,
                     int8_t* analyser, int32_t frames);

    void EchoFrame(int32_t& a, int32_t& b, int32_t volume, int32_t delay, int32_t deviceRate) {
        int32_t read = echo.writeIndex - delay;
        if (read < 0) {
            read += kEchoRingSize;
        }
        const int32_t e = echo.ring[read] * volume / 64;
        a = a * (64 - volume) / 64 + e;
        b = b * (64 - volume) / 64 + e;
        // The fed-back value is held within kEchoLimit, so a loop gain above 1 grows into
        // full-scale limiting without ever overflowing.
        const int32_t feedback = std::clamp(a + b, -kEchoLimit, kEchoLimit);
        echo.pacing += 44100;
        while (echo.pacing >= deviceRate) {
            echo.pacing -= deviceRate;
            echo.ring[echo.writeIndex] = feedback;
            echo.writeIndex = echo.writeIndex + 1 == kEchoRingSize ? 0 : echo.writeIndex + 1;
        }
    }

    void PhaseFrame(int32_t& a, int32_t& b) {
        const int32_t w = phase.writeIndex;
        const int32_t r = phase.readIndex;
        phase.ringA[w] = a;
        phase.ringB[w] = b;
        const int32_t a2 = (45 * phase.ringA[w] + 43 * phase.ringB[r] - 15 * phase.ringA[r]) / 64;
        const int32_t b2 = (45 * phase.ringB[w] + 43 * phase.ringA[r] - 15 * phase.ringB[r]) / 64;
        a = a2;
        b = b2;
        phase.writeIndex = (w + 1) & (kPhaseRingSize - 1);
        phase.readIndex = (r + 1) & (kPhaseRingSize - 1);
    }

    int32_t NonlinearOut(int32_t value, int32_t& carry1, int32_t& carry2) const {
        int32_t t = value + carry1;
        carry1 = t % 16;
        t /= 16;
        if (t < -32768) {
            carry1 += (t + 32768) / 2;
            t = -32768;
        } else if (t > 32767) {
            carry1 += (t - 32767) / 2;
            t = 32767;
        }
        int32_t u = nonlinearState.compressor[t] + carry2;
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

    EchoState echo;
    PhaseState phase;
    NonlinearState nonlinearState;
};

}  // namespace rdl
