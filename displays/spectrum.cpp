#include "displays/spectrum.h"

namespace rdl {

uint32_t IntegerSqrt(uint32_t value) {
    // Bit-by-bit square root: integer only, a fixed 16 steps, exact floor for every input.
    uint32_t root = 0;
    uint32_t bit = 1u << 30;
    while (bit > value) bit >>= 2;
    while (bit != 0) {
        if (value >= root + bit) {
            value -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}

void ComputeBandRaw(const int8_t samples[kCaptureLength], int32_t bandRaw[kBandCount]) {
    for (int j = 0; j < kBandCount; ++j) {
        const int8_t* cosine = DftTable[j];
        const int8_t* sine = DftTable[j] + kCaptureLength;
        int32_t sumCos = 0;
        int32_t sumSin = 0;
        for (int k = 0; k < kCaptureLength; ++k) {
            sumCos += int32_t(cosine[k]) * samples[k];
            sumSin += int32_t(sine[k]) * samples[k];
        }
        // Arithmetic shift: rounds toward minus infinity, as the band values are defined.
        const int32_t a = sumCos >> 8;
        const int32_t b = sumSin >> 8;
        // |a|, |b| < 4097, so the sum of squares fits in 31 bits.
        const uint32_t m = IntegerSqrt(uint32_t(a * a + b * b));
        bandRaw[j] = int32_t(m >> 2);
    }
}

void SpectrumAnalysis::CaptureSample(int32_t value, int32_t referenceRate) {
    if (m_captureCount >= kCaptureLength) return;  // full: nothing changes, the accumulator included
    m_captureAccumulator += 5000;
    if (m_captureAccumulator > referenceRate) {
        m_captureAccumulator -= referenceRate;
        m_captureBuffer[size_t(m_captureCount)] = int8_t(uint8_t(uint32_t(value) & 0xFFu));
        ++m_captureCount;
    }
}

void SpectrumAnalysis::Tap(void* context, const int8_t* values, int count, int32_t referenceRate) {
    if (context == nullptr || values == nullptr) return;
    auto* analysis = static_cast<SpectrumAnalysis*>(context);
    for (int i = 0; i < count; ++i) {
        if (analysis->m_captureCount >= kCaptureLength) return;  // the rest of the span would change nothing
        analysis->CaptureSample(values[i], referenceRate);
    }
}

void SpectrumAnalysis::UpdateBands() {
    if (m_captureCount < kCaptureLength || !WindowOpen()) return;
    ComputeBandRaw(m_captureBuffer.data(), m_bandRaw.data());
    m_captureCount = 0;

    const int32_t decayStep = DecayStep();
    const int32_t holdTime = HoldTime();
    bool changed = false;
    for (int i = 0; i < kBandCount; ++i) {
        int32_t v = m_bandRaw[size_t(i)];
        m_bandRaw[size_t(i)] = 0;
        if (v > 32) v = 32;
        if (v != 0) changed = true;
        m_bandNow[size_t(i)].store(v, std::memory_order_relaxed);

        const int32_t p = m_bandLevel[size_t(i)].load(std::memory_order_relaxed) - decayStep;
        if (v < p && p > 0) v = p;  // the level falls by decayStep per update, never below the new value

        const int32_t peak = m_bandPeak[size_t(i)].load(std::memory_order_relaxed);
        const int32_t hold = m_bandHold[size_t(i)].load(std::memory_order_relaxed);
        if (v > peak) {
            m_bandPeak[size_t(i)].store(v, std::memory_order_relaxed);
            m_bandHold[size_t(i)].store(holdTime, std::memory_order_relaxed);
            changed = true;
        } else if (hold > 0) {
            m_bandHold[size_t(i)].store(hold - 1, std::memory_order_relaxed);
            changed = true;
        } else {
            m_bandPeak[size_t(i)].store(0, std::memory_order_relaxed);
        }
        m_bandLevel[size_t(i)].store(v, std::memory_order_relaxed);
    }
    // Only ever set here: the main thread clears it, and a clear must not be undone by a
    // quiet update.
    if (changed) m_bandsChanged.store(1, std::memory_order_relaxed);
}

void SpectrumAnalysis::ResetBands() {
    m_captureCount = 0;
    m_captureAccumulator = 0;
    for (int i = 0; i < kBandCount; ++i) {
        m_bandPeak[size_t(i)].store(0, std::memory_order_relaxed);
        m_bandHold[size_t(i)].store(0, std::memory_order_relaxed);
        m_bandLevel[size_t(i)].store(0, std::memory_order_relaxed);
    }
    m_bandsChanged.store(1, std::memory_order_relaxed);
}

void SpectrumAnalysis::ScaleBandTiming(int32_t bufferDivisor) {
    if (bufferDivisor <= 0) return;  // no sensible divisor: keep the current timing rather than divide by zero
    // Always from the initial 2 and 20, so that calling it twice does not compound.
    m_decayStep.store(64 / bufferDivisor, std::memory_order_relaxed);
    m_holdTime.store((20 * bufferDivisor) / 32, std::memory_order_relaxed);
}

BandSnapshot SpectrumAnalysis::Snapshot() const {
    BandSnapshot s;
    for (int i = 0; i < kBandCount; ++i) {
        s.now[size_t(i)] = m_bandNow[size_t(i)].load(std::memory_order_relaxed);
        s.level[size_t(i)] = m_bandLevel[size_t(i)].load(std::memory_order_relaxed);
        s.peak[size_t(i)] = m_bandPeak[size_t(i)].load(std::memory_order_relaxed);
        s.hold[size_t(i)] = m_bandHold[size_t(i)].load(std::memory_order_relaxed);
    }
    return s;
}

}  // namespace rdl
