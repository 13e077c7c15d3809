#include "engine/writers.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace rdl {

namespace {

constexpr int32_t kBytesPerFrame[4] = {4, 2, 2, 1};

inline int32_t Limit16(int32_t v) {
    return std::clamp(v, -32768, 32767);
}

// 8-bit unsigned with its zero at 127: 0..254.
inline uint32_t Unsigned8(int32_t x) {
    return x >= -32512 ? static_cast<uint32_t>((x + 32512) / 256) : 0u;
}

}  // namespace

bool OutputWriter::SelectFormat(int32_t bits, int32_t channels) {
    OutputFormatKind kind;
    if (bits == 16 && channels == 2) {
        kind = OutputFormatKind::Stereo16;
    } else if (bits == 8 && channels == 2) {
        kind = OutputFormatKind::Stereo8;
    } else if (bits == 16 && channels == 1) {
        kind = OutputFormatKind::Mono16;
    } else if (bits == 8 && channels == 1) {
        kind = OutputFormatKind::Mono8;
    } else {
        return false;
    }
    m_format = kind;
    m_bytesPerFrame = kBytesPerFrame[static_cast<int>(kind)];
    m_frameValue = 0;
    m_rateAccumulator = 0;
    return true;
}

void OutputWriter::SetSampleRate(int32_t rate) {
    m_sampleRate = std::max(rate, 1);
}

void OutputWriter::BeginBuffer(uint8_t* begin, uint8_t* end) {
    m_writePos = begin;
    m_bufferEnd = end;
    m_full = (begin == nullptr || end - begin < m_bytesPerFrame);
}

int32_t OutputWriter::ApplyGain(int32_t value, int32_t gain) {
    if (gain <= 0) {
        return value;
    }
    return Limit16(static_cast<int32_t>(static_cast<int64_t>(value) * gain / 64));
}

// Stereo frames keep A (the Left side) in their first sample, as PCM has it (PackStereo16 in
// the header does the same for 16 bits).

uint32_t OutputWriter::PackStereo8(int32_t first, int32_t second) {
    return Unsigned8(first) | (Unsigned8(second) << 8);
}

uint32_t OutputWriter::PackMono16(int32_t first, int32_t second) {
    return static_cast<uint32_t>((first + second) / 2) & 0xFFFFu;
}

uint32_t OutputWriter::PackMono8(int32_t first, int32_t second) {
    return static_cast<uint32_t>(std::clamp((first + second) / 512 + 127, 0, 255));
}

template <OutputFormatKind K>
inline uint32_t Pack(int32_t first, int32_t second) {
    if constexpr (K == OutputFormatKind::Stereo16) {
        return OutputWriter::PackStereo16(first, second);
    } else if constexpr (K == OutputFormatKind::Stereo8) {
        return OutputWriter::PackStereo8(first, second);
    } else if constexpr (K == OutputFormatKind::Mono16) {
        return OutputWriter::PackMono16(first, second);
    } else {
        return OutputWriter::PackMono8(first, second);
    }
}

// Stores the frame's bytes lowest first (the device order on every host).
template <OutputFormatKind K>
inline void StoreFrame(uint8_t* out, uint32_t value) {
    constexpr int bytes = kBytesPerFrame[static_cast<int>(K)];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, bytes);  // the low bytes come first already: one store
    } else {
        for (int k = 0; k < bytes; ++k) {
            out[k] = static_cast<uint8_t>(value >> (8 * k));
        }
    }
}

template <OutputFormatKind K>
void OutputWriter::Emit(int32_t mixRate) {
    constexpr size_t bytes = static_cast<size_t>(kBytesPerFrame[static_cast<int>(K)]);
    while (m_rateAccumulator >= mixRate && !m_full) {
        // The frame value's bytes are stored lowest first, whatever the host's byte order.
        uint8_t packed[4] = {static_cast<uint8_t>(m_frameValue), static_cast<uint8_t>(m_frameValue >> 8),
                             static_cast<uint8_t>(m_frameValue >> 16), static_cast<uint8_t>(m_frameValue >> 24)};
        std::memcpy(m_writePos, packed, bytes);
        m_writePos += bytes;
        m_full = (m_bufferEnd - m_writePos < static_cast<ptrdiff_t>(bytes));
        m_rateAccumulator -= mixRate;
    }
}

void OutputWriter::EmitPending(int32_t mixRate) {
    switch (m_format) {
        case OutputFormatKind::Stereo16:
            Emit<OutputFormatKind::Stereo16>(mixRate);
            break;
        case OutputFormatKind::Stereo8:
            Emit<OutputFormatKind::Stereo8>(mixRate);
            break;
        case OutputFormatKind::Mono16:
            Emit<OutputFormatKind::Mono16>(mixRate);
            break;
        case OutputFormatKind::Mono8:
            Emit<OutputFormatKind::Mono8>(mixRate);
            break;
    }
}

template <OutputFormatKind K>
void OutputWriter::WriteFramesAs(const int32_t* first, const int32_t* second, int count, int32_t mixRate) {
    const int32_t gain = SoftGain();
    constexpr size_t kBytes = static_cast<size_t>(kBytesPerFrame[static_cast<int>(K)]);
    // At equal rates with the credit below one frame, every mixed frame is stored exactly once
    // and the credit stays as it is: convert straight into the buffer.
    if (m_sampleRate == mixRate && m_rateAccumulator >= 0 && m_rateAccumulator < mixRate && count > 0) {
        const int freeFrames = static_cast<int>((m_bufferEnd - m_writePos) / static_cast<ptrdiff_t>(kBytes));
        const int direct = std::min(count, freeFrames);
        uint8_t* out = m_writePos;
        uint32_t value = m_frameValue;
        if (gain > 0) {
            for (int i = 0; i < direct; ++i) {
                value = Pack<K>(ApplyGain(first[i], gain), ApplyGain(second[i], gain));
                StoreFrame<K>(out + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(kBytes), value);
            }
        } else {
            for (int i = 0; i < direct; ++i) {
                value = Pack<K>(first[i], second[i]);
                StoreFrame<K>(out + static_cast<ptrdiff_t>(i) * static_cast<ptrdiff_t>(kBytes), value);
            }
        }
        if (direct > 0) {
            m_frameValue = value;
            m_writePos += static_cast<ptrdiff_t>(direct) * static_cast<ptrdiff_t>(kBytes);
            m_full = (m_bufferEnd - m_writePos < static_cast<ptrdiff_t>(kBytes));
        }
        if (direct == count) {
            return;
        }
        // The buffer filled before all frames were stored: the rest follow the general rule.
        first += direct;
        second += direct;
        count -= direct;
    }
    // A whole number of copies per mixed frame (the device rate a multiple of MixRate, as at
    // quality 50) with the credit below one copy: every frame stores exactly `ratio` copies and
    // leaves the credit as it is, as long as all its copies fit.
    if (mixRate > 0 && m_sampleRate > mixRate && m_sampleRate % mixRate == 0 && m_rateAccumulator >= 0 &&
        m_rateAccumulator < mixRate && count > 0 && !m_full) {
        const int ratio = m_sampleRate / mixRate;
        const int64_t freeFrames = (m_bufferEnd - m_writePos) / static_cast<ptrdiff_t>(kBytes);
        const int whole = static_cast<int>(std::min<int64_t>(count, freeFrames / ratio));
        uint8_t* out = m_writePos;
        uint32_t value = m_frameValue;
        if (ratio == 2 && gain <= 0) {
            // Quality 50, the usual case: a loop of fixed shape.
            for (int i = 0; i < whole; ++i) {
                value = Pack<K>(first[i], second[i]);
                StoreFrame<K>(out + 2 * kBytes * static_cast<size_t>(i), value);
                StoreFrame<K>(out + 2 * kBytes * static_cast<size_t>(i) + kBytes, value);
            }
            out += 2 * kBytes * static_cast<size_t>(whole);
        } else {
            for (int i = 0; i < whole; ++i) {
                value = gain > 0 ? Pack<K>(ApplyGain(first[i], gain), ApplyGain(second[i], gain))
                                 : Pack<K>(first[i], second[i]);
                for (int k = 0; k < ratio; ++k) {
                    StoreFrame<K>(out, value);
                    out += kBytes;
                }
            }
        }
        if (whole > 0) {
            m_frameValue = value;
            m_writePos = out;
            m_full = (m_bufferEnd - m_writePos < static_cast<ptrdiff_t>(kBytes));
        }
        if (whole == count) {
            return;
        }
        first += whole;
        second += whole;
        count -= whole;
    }
    for (int i = 0; i < count; ++i) {
        int32_t a = first[i];
        int32_t b = second[i];
        if (gain > 0) {
            a = ApplyGain(a, gain);
            b = ApplyGain(b, gain);
        }
        if constexpr (K == OutputFormatKind::Stereo16) {
            m_frameValue = PackStereo16(a, b);
        } else if constexpr (K == OutputFormatKind::Stereo8) {
            m_frameValue = PackStereo8(a, b);
        } else if constexpr (K == OutputFormatKind::Mono16) {
            m_frameValue = PackMono16(a, b);
        } else {
            m_frameValue = PackMono8(a, b);
        }
        m_rateAccumulator += m_sampleRate;
        // At equal rates exactly one copy is owed: store it without the loop.
        if (m_rateAccumulator - mixRate < mixRate && m_rateAccumulator >= mixRate && !m_full) {
            constexpr size_t bytes = static_cast<size_t>(kBytesPerFrame[static_cast<int>(K)]);
            uint8_t packed[4] = {static_cast<uint8_t>(m_frameValue), static_cast<uint8_t>(m_frameValue >> 8),
                                 static_cast<uint8_t>(m_frameValue >> 16), static_cast<uint8_t>(m_frameValue >> 24)};
            std::memcpy(m_writePos, packed, bytes);
            m_writePos += bytes;
            m_full = (m_bufferEnd - m_writePos < static_cast<ptrdiff_t>(bytes));
            m_rateAccumulator -= mixRate;
        } else {
            Emit<K>(mixRate);
        }
    }
}

void OutputWriter::WriteFrames(const int32_t* first, const int32_t* second, int count, int32_t mixRate) {
    switch (m_format) {
        case OutputFormatKind::Stereo16:
            WriteFramesAs<OutputFormatKind::Stereo16>(first, second, count, mixRate);
            break;
        case OutputFormatKind::Stereo8:
            WriteFramesAs<OutputFormatKind::Stereo8>(first, second, count, mixRate);
            break;
        case OutputFormatKind::Mono16:
            WriteFramesAs<OutputFormatKind::Mono16>(first, second, count, mixRate);
            break;
        case OutputFormatKind::Mono8:
            WriteFramesAs<OutputFormatKind::Mono8>(first, second, count, mixRate);
            break;
    }
}

void OutputWriter::WriteFrame(int32_t first, int32_t second, int32_t mixRate) {
    WriteFrames(&first, &second, 1, mixRate);
}

uint8_t* OutputWriter::DirectStereo16(int32_t frames, int32_t mixRate, int32_t* copies) {
    // With the credit below one mixed frame, each frame adds `copies` mixed frames of credit and
    // stores that many copies, leaving the credit as it was (the rule of WriteFramesAs).
    const int32_t ratio = m_sampleRate == mixRate ? 1 : m_sampleRate == 2 * mixRate ? 2 : 0;
    if (m_format != OutputFormatKind::Stereo16 || m_full || ratio == 0 || m_rateAccumulator < 0 ||
        m_rateAccumulator >= mixRate || SoftGain() > 0 || frames <= 0 ||
        (m_bufferEnd - m_writePos) / 4 < static_cast<ptrdiff_t>(frames) * ratio) {
        return nullptr;
    }
    *copies = ratio;
    return m_writePos;
}

void OutputWriter::CommitDirect(int32_t deviceFrames, uint32_t lastFrameValue) {
    m_writePos += static_cast<ptrdiff_t>(deviceFrames) * 4;
    m_frameValue = lastFrameValue;
    m_full = (m_bufferEnd - m_writePos < 4);
}

int32_t OutputWriter::FramesUntilFull(int32_t mixRate) const {
    if (m_full) {
        return 0;
    }
    // Frames still free in the buffer; each WriteFrame adds SampleRate to the credit and stores
    // one copy per MixRate of it, so the n-th call fills the buffer when
    // accumulator + n * SampleRate >= free * MixRate for the first time.
    const int64_t freeFrames = (m_bufferEnd - m_writePos) / m_bytesPerFrame;
    if (mixRate <= 0 || m_rateAccumulator >= mixRate) {
        return 1;  // the first call already stores up to the end (or owes copies: go frame by frame)
    }
    const int64_t needed = freeFrames * mixRate - m_rateAccumulator;
    const int64_t n = (needed + m_sampleRate - 1) / m_sampleRate;
    return static_cast<int32_t>(std::clamp<int64_t>(n, 1, 1 << 30));
}

bool OutputWriter::Takes(int32_t frames, int32_t mixRate) const {
    if (m_full || mixRate <= 0 || m_rateAccumulator >= mixRate) return frames <= FramesUntilFull(mixRate);
    // The n-th call fills the buffer for n = ceil(needed / SampleRate) (see above), so `frames`
    // calls fit while (frames - 1) * SampleRate < needed; the free bytes are whole frames, so
    // both sides are taken times the frame size.
    const int64_t freeBytes = m_bufferEnd - m_writePos;
    const int64_t before = (static_cast<int64_t>(frames - 1) * m_sampleRate + m_rateAccumulator) * m_bytesPerFrame;
    return before < freeBytes * mixRate;
}

int32_t OutputWriter::BufferSizeFor(int32_t rate, int32_t bits, int32_t channels, int32_t divisor) {
    divisor = std::clamp(divisor, 16, 48);
    const int64_t bytes = (static_cast<int64_t>(rate) * bits * channels + 31) / (divisor * 256) * 32;
    return static_cast<int32_t>(bytes);
}

}  // namespace rdl
