#pragma once
// The 32-band spectrum analysis: a sampler fed by the renderer, an integer DFT over 64 samples
// and the falling levels and held peaks that the analyser renderers draw. Qt-free.
//
// Threads: CaptureSample, Tap and UpdateBands run on the mixing thread; the main thread reads the
// band arrays, clears BandsChanged, opens and closes the window and scales the timing. Every value
// the two threads share is an atomic; the capture state belongs to the mixing thread alone.

#include <array>
#include <atomic>
#include <cstdint>

namespace rdl {

inline constexpr int kBandCount = 32;      // bands, index 0 the lowest frequency
inline constexpr int kCaptureLength = 64;  // samples per analysis window

// The coefficients, fixed data: for band j, 64 cosine values then 64 sine values, each
// 127 × cos/sin(2π × f(j) × (k − 31.5) / 64) rounded, with f(j) = 2 × (j + 1) / 3 cycles per window.
extern const int8_t DftTable[kBandCount][2 * kCaptureLength];

// floor(sqrt(value)), exact for every 32-bit value.
uint32_t IntegerSqrt(uint32_t value);

// The DFT of one window: bandRaw[j] = isqrt(A² + B²) >> 2 with A, B the cosine and sine sums >> 8.
void ComputeBandRaw(const int8_t samples[kCaptureLength], int32_t bandRaw[kBandCount]);

// A copy of the band arrays for the renderers (each value read once, relaxed).
struct BandSnapshot {
    std::array<int32_t, kBandCount> now{};    // latest limited DFT value, 0..32
    std::array<int32_t, kBandCount> level{};  // displayed level, 0..32
    std::array<int32_t, kBandCount> peak{};   // held peak, 0..32, 0 = none shown
    std::array<int32_t, kBandCount> hold{};   // updates left before the peak is dropped
};

class SpectrumAnalysis {
public:
    SpectrumAnalysis() = default;  // zero, as at process start; DecayStep 2, HoldTime 20

    // Mixing thread, once per mixed frame; only the low byte of value is kept (a signed byte).
    void CaptureSample(int32_t value, int32_t referenceRate);
    // The engine's analyser hand-off (Engine::SetAnalyserTap(SpectrumAnalysis::Tap, &analysis)):
    // CaptureSample for each value of the span.
    static void Tap(void* context, const int8_t* values, int count, int32_t referenceRate);

    // Mixing thread, after each on-time buffer: does nothing until the window is full and the
    // analyser window is open.
    void UpdateBands();
    // Program start: clears capture, levels, peaks and holds, sets BandsChanged.
    void ResetBands();
    // After the audio device started: DecayStep := 64 / divisor, HoldTime := 20 × divisor / 32.
    void ScaleBandTiming(int32_t bufferDivisor);

    // Whether the analyser window exists; while closed UpdateBands does nothing.
    void SetWindowOpen(bool open) { m_windowOpen.store(open, std::memory_order_relaxed); }
    bool WindowOpen() const { return m_windowOpen.load(std::memory_order_relaxed); }

    bool BandsChanged() const { return m_bandsChanged.load(std::memory_order_relaxed) != 0; }
    void SetBandsChanged(bool changed) { m_bandsChanged.store(changed ? 1 : 0, std::memory_order_relaxed); }
    // Clears the flag and says whether it was set (the analyser clears it before drawing).
    bool TakeBandsChanged() { return m_bandsChanged.exchange(0, std::memory_order_relaxed) != 0; }

    int32_t BandNow(int band) const { return m_bandNow[Index(band)].load(std::memory_order_relaxed); }
    int32_t BandLevel(int band) const { return m_bandLevel[Index(band)].load(std::memory_order_relaxed); }
    int32_t BandPeak(int band) const { return m_bandPeak[Index(band)].load(std::memory_order_relaxed); }
    int32_t BandHold(int band) const { return m_bandHold[Index(band)].load(std::memory_order_relaxed); }
    BandSnapshot Snapshot() const;

    int32_t DecayStep() const { return m_decayStep.load(std::memory_order_relaxed); }
    int32_t HoldTime() const { return m_holdTime.load(std::memory_order_relaxed); }

    // Mixing-thread state, for tests and for code on that thread.
    int32_t CaptureCount() const { return m_captureCount; }
    int32_t CaptureAccumulator() const { return m_captureAccumulator; }
    const int8_t* CaptureBuffer() const { return m_captureBuffer.data(); }

private:
    static int Index(int band) { return band < 0 ? 0 : (band >= kBandCount ? kBandCount - 1 : band); }

    // Mixing thread only.
    std::array<int8_t, kCaptureLength> m_captureBuffer{};
    int32_t m_captureCount = 0;        // samples taken, 64 = full
    int32_t m_captureAccumulator = 0;  // sampling credit: +5000 per frame, −ReferenceRate per sample
    std::array<int32_t, kBandCount> m_bandRaw{};

    // Shared with the main thread.
    std::array<std::atomic<int32_t>, kBandCount> m_bandNow{};
    std::array<std::atomic<int32_t>, kBandCount> m_bandLevel{};
    std::array<std::atomic<int32_t>, kBandCount> m_bandPeak{};
    std::array<std::atomic<int32_t>, kBandCount> m_bandHold{};
    std::atomic<uint8_t> m_bandsChanged{0};
    std::atomic<int32_t> m_decayStep{2};  // fall of BandLevel per update
    std::atomic<int32_t> m_holdTime{20};  // updates a new peak is held
    std::atomic<bool> m_windowOpen{false};
};

}  // namespace rdl
