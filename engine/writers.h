// The output writers: each mixed frame is converted to the device's sample format, scaled by the
// software gain and stored into the buffer being filled, as many times as the device rate owes
// (a zero-order hold is the only rate conversion).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace rdl {

enum class OutputFormatKind : int32_t { Stereo16 = 0, Stereo8 = 1, Mono16 = 2, Mono8 = 3 };

class OutputWriter {
public:
    OutputWriter() = default;

    // Chooses the writer pair for the format; false (and nothing changed) when no pair matches.
    bool SelectFormat(int32_t bits, int32_t channels);
    OutputFormatKind Format() const { return m_format; }
    int32_t BytesPerFrame() const { return m_bytesPerFrame; }
    // The device rate in frames per second (the format's SampleRate); at least 1.
    void SetSampleRate(int32_t rate);
    int32_t SampleRate() const { return m_sampleRate; }

    // Starts a new buffer [begin, end); its size must be a multiple of the frame size.
    void BeginBuffer(uint8_t* begin, uint8_t* end);
    // Stores the copies of the last frame still owed (called first in every buffer).
    void EmitPending(int32_t mixRate);
    // Converts one mixed frame (A then B, each -32768..32767) and stores its copies.
    void WriteFrame(int32_t first, int32_t second, int32_t mixRate);
    // The same for `count` frames, frame i being (first[i], second[i]).
    void WriteFrames(const int32_t* first, const int32_t* second, int count, int32_t mixRate);
    // Number of WriteFrame calls after which the buffer is full (at least 1 while not full,
    // 0 when full). Lets the renderer mix exactly the frames the buffer takes.
    int32_t FramesUntilFull(int32_t mixRate) const;
    // True when `frames` WriteFrame calls (at least 1) fit, the last of them filling the buffer
    // at most: FramesUntilFull(mixRate) >= frames, found without a division.
    bool Takes(int32_t frames, int32_t mixRate) const;
    bool BufferFull() const { return m_full; }
    // For 16-bit stereo without gain at equal rates or a device rate twice the mixing rate, where
    // each mixed frame is stored exactly once or twice (`copies`): the place for the next
    // `frames` frames, so the renderer can store them itself (null when the rule is not that
    // simple or they do not fit). CommitDirect then accounts for the stored device frames.
    uint8_t* DirectStereo16(int32_t frames, int32_t mixRate, int32_t* copies);
    void CommitDirect(int32_t deviceFrames, uint32_t lastFrameValue);
    uint8_t* WritePos() const { return m_writePos; }

    // Software gain above 100 % volume in 64ths, 0 = none (written by the main thread).
    void SetSoftGain(int32_t gain) { m_softGain.store(gain, std::memory_order_relaxed); }
    int32_t SoftGain() const { return m_softGain.load(std::memory_order_relaxed); }

    // The writer state carried across buffers: the last converted frame and the rate credit.
    uint32_t FrameValue() const { return m_frameValue; }
    int32_t RateAccumulator() const { return m_rateAccumulator; }
    void ResetRateAccumulator() { m_rateAccumulator = 0; }

    // Bytes in one buffer: 1/divisor of a second, rounded down to a multiple of 32 bytes.
    static int32_t BufferSizeFor(int32_t rate, int32_t bits, int32_t channels, int32_t divisor);

    // The single conversions, exposed for tests: the packed bytes of one frame.
    static uint32_t PackStereo16(int32_t first, int32_t second) {
        return (static_cast<uint32_t>(first) & 0xFFFFu) | ((static_cast<uint32_t>(second) & 0xFFFFu) << 16);
    }
    static uint32_t PackStereo8(int32_t first, int32_t second);
    static uint32_t PackMono16(int32_t first, int32_t second);
    static uint32_t PackMono8(int32_t first, int32_t second);
    static int32_t ApplyGain(int32_t value, int32_t gain);

private:
    template <OutputFormatKind K>
    void WriteFramesAs(const int32_t* first, const int32_t* second, int count, int32_t mixRate);
    template <OutputFormatKind K>
    void Emit(int32_t mixRate);

    OutputFormatKind m_format = OutputFormatKind::Stereo16;
    int32_t m_bytesPerFrame = 4;
    int32_t m_sampleRate = 44100;
    uint32_t m_frameValue = 0;      // bytes as they go to the device, first byte lowest
    int32_t m_rateAccumulator = 0;  // + SampleRate per mixed frame, - MixRate per stored frame
    uint8_t* m_writePos = nullptr;
    uint8_t* m_bufferEnd = nullptr;
    bool m_full = true;
    std::atomic<int32_t> m_softGain{0};
};

}  // namespace rdl
