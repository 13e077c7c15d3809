/*
 * Colours PCM in place, in blocks of up to 32 frames: samples become floats, the values in m_now
 * move one step towards the targets, the shelves, chorus and reverb run, and the result is rounded
 * and clipped back into the same bytes. The wanted levels are atomics and may be set while Process
 * runs; the remaining state is plain and belongs to the thread that calls it. m_bypassed means
 * that m_now rests on the flat levels and the filter and delay memories are cleared, so the stream
 * can pass untouched until a level changes.
 */
#include "audio/tone_stage.h"

#include <algorithm>
#include <cmath>

namespace rdl {

namespace {

constexpr float kBassCornerHz = 200.0f;
constexpr float kTrebleCornerHz = 3500.0f;
constexpr float kBoostDb = 8.0f;       // at level 100
constexpr float kCutDb = -24.0f;       // at level 0
constexpr float kGlideSeconds = 0.1f;  // a full sweep of any control takes this long
// Added to every sample on the way in: far below one 16-bit step, it keeps the filter and
// delay memories out of the denormal range in long silences, where floats become very slow.
constexpr float kSilenceBias = 1.0e-5f;

// Both branches have a slope of 0.32 dB per level and meet at exactly 0 dB for level 75, which the
// exact comparisons with zero and with the flat targets rely on. Level 100 gives 8 dB, level 50
// gives -24 * 25 / 75 = -8 dB.
float ShelfDb(int32_t level) {
    return level >= 75 ? kBoostDb * static_cast<float>(level - 75) / 25.0f
                       : kCutDb * static_cast<float>(75 - level) / 75.0f;
}

// The last step lands exactly on the target instead of passing it: from 0.995 with step 0.01 and
// target 1 the result is 1. Without that, AtTargets might not notice that a glide has ended.
float StepTo(float now, float target, float step) {
    if (now < target) return std::min(target, now + step);
    if (now > target) return std::max(target, now - step);
    return now;
}

int16_t ToPcm16(float v) {
    return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f)));
}

// 8-bit samples are unsigned with their zero at 127, as the writers make them: taking 128 as the
// zero would turn the device's silence into a steady offset wherever a filter or the reverb
// lifts the level of that offset.
constexpr int kPcm8Zero = 127;

// The limits are lopsided because the zero is 127: -127 becomes byte 0 and 128 becomes byte 255,
// the whole range of a byte.
uint8_t ToPcm8(float v) {
    return static_cast<uint8_t>(std::lrint(std::clamp(v * (1.0f / 256.0f), -127.0f, 128.0f)) + kPcm8Zero);
}

}  // namespace

ToneStage::ToneStage() {
    for (int i = 0; i < ToneFeatureCount; ++i) m_levels[i].store(kFlatLevels[i], std::memory_order_relaxed);
    SetFormat(44100, 16, 2);
}

bool ToneStage::SetFormat(int32_t rate, int32_t bits, int32_t channels) {
    m_rate = std::clamp(rate, kMinRate, kMaxRate);
    m_bits = bits;
    m_channels = channels;
    m_formatOk = (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
    // At 44100 Hz a full glide takes 4410 / 32, about 138 blocks, so a shelf moves by at most
    // about 0.23 dB per block and a mix by about 0.007.
    const float blocksPerGlide = kGlideSeconds * static_cast<float>(m_rate) / kBlockFrames;
    m_dbStep = (kBoostDb - kCutDb) / blocksPerGlide;
    m_mixStep = 1.0f / blocksPerGlide;
    m_chorus.SetRate(static_cast<float>(m_rate));
    m_reverb.SetRate(static_cast<float>(m_rate));
    // The levels set so far are kept: the values in use restart from flat, and the next Process
    // glides from there. ClearState designs the shelves with m_rate, so it has to follow the rate
    // change.
    m_now = TargetsFor(kFlatLevels);
    m_bypassed = true;
    ClearState();
    return m_formatOk;
}

void ToneStage::SetLevel(int feature, int32_t level) {
    if (feature < 0 || feature >= ToneFeatureCount) return;
    m_levels[feature].store(std::clamp(level, 0, 100), std::memory_order_relaxed);
}

int32_t ToneStage::Level(int feature) const {
    if (feature < 0 || feature >= ToneFeatureCount) return 0;
    return m_levels[feature].load(std::memory_order_relaxed);
}

ToneStage::Targets ToneStage::TargetsFor(const std::array<int32_t, ToneFeatureCount>& levels) {
    Targets t;
    t.trebleDb = ShelfDb(levels[ToneTreble]);
    t.bassDb = ShelfDb(levels[ToneBass]);
    t.reverbMix = static_cast<float>(levels[ToneReverb]) / 100.0f;
    t.reverbSize = t.reverbMix;
    t.chorusMix = static_cast<float>(levels[ToneChorus]) / 100.0f;
    t.chorusDepth = t.chorusMix;
    return t;
}

bool ToneStage::AtTargets(const Targets& t) const {
    return m_now.bassDb == t.bassDb && m_now.trebleDb == t.trebleDb && m_now.reverbMix == t.reverbMix &&
           m_now.reverbSize == t.reverbSize && m_now.chorusMix == t.chorusMix && m_now.chorusDepth == t.chorusDepth;
}

void ToneStage::StepTowards(const Targets& t) {
    m_now.bassDb = StepTo(m_now.bassDb, t.bassDb, m_dbStep);
    m_now.trebleDb = StepTo(m_now.trebleDb, t.trebleDb, m_dbStep);
    m_now.reverbMix = StepTo(m_now.reverbMix, t.reverbMix, m_mixStep);
    m_now.reverbSize = StepTo(m_now.reverbSize, t.reverbSize, m_mixStep);
    m_now.chorusMix = StepTo(m_now.chorusMix, t.chorusMix, m_mixStep);
    m_now.chorusDepth = StepTo(m_now.chorusDepth, t.chorusDepth, m_mixStep);
    const float rate = static_cast<float>(m_rate);
    if (m_now.bassDb != m_bassShownDb) {
        for (Shelf& shelf : m_bass) shelf.Design(Shelf::Kind::Low, m_now.bassDb, kBassCornerHz, rate);
        m_bassShownDb = m_now.bassDb;
    }
    if (m_now.trebleDb != m_trebleShownDb) {
        // Below 17500 Hz the corner moves down with the rate, so it stays under the top.
        const float corner = std::min(kTrebleCornerHz, 0.2f * rate);
        for (Shelf& shelf : m_treble) shelf.Design(Shelf::Kind::High, m_now.trebleDb, corner, rate);
        m_trebleShownDb = m_now.trebleDb;
    }
}

void ToneStage::ClearState() {
    for (Shelf& shelf : m_bass) {
        shelf.Design(Shelf::Kind::Low, 0.0f, kBassCornerHz, static_cast<float>(m_rate));
        shelf.Clear();
    }
    for (Shelf& shelf : m_treble) {
        shelf.Design(Shelf::Kind::High, 0.0f, kTrebleCornerHz, static_cast<float>(m_rate));
        shelf.Clear();
    }
    // This record has to match the flat coefficients just made. If an old gain stayed here and the
    // next one wanted were equal to it, StepTowards would skip the design and the shelf would stay
    // flat.
    m_bassShownDb = m_trebleShownDb = 0.0f;
    m_chorus.Clear();
    m_reverb.Clear();
}

// The effects run in series, and each is skipped only if it is off at both ends of the block. In
// mono the right buffer is never filled, so the channel count goes along to the chorus and the
// reverb.
void ToneStage::ProcessBlock(float* left, float* right, int frames, const Targets& before) {
    float* data[2] = {left, right};
    for (int ch = 0; ch < m_channels; ++ch) {
        // A block in which the gain arrives at 0 dB still goes through the filter, so what its
        // memory holds is added to the output rather than dropped at the block's edge.
        if (m_bassShownDb != 0.0f || before.bassDb != 0.0f) m_bass[ch].Run(data[ch], frames);
        if (m_trebleShownDb != 0.0f || before.trebleDb != 0.0f) m_treble[ch].Run(data[ch], frames);
    }
    if (before.chorusMix > 0.0f || m_now.chorusMix > 0.0f) {
        m_chorus.Run(left, right, m_channels, frames, before.chorusMix, m_now.chorusMix, before.chorusDepth,
                     m_now.chorusDepth);
        if (m_now.chorusMix == 0.0f) m_chorus.Clear();  // faded out: start clean next time
    }
    if (before.reverbMix > 0.0f || m_now.reverbMix > 0.0f) {
        m_reverb.Run(left, right, m_channels, frames, before.reverbMix, m_now.reverbMix, m_now.reverbSize);
        if (m_now.reverbMix == 0.0f) m_reverb.Clear();
    }
}

void ToneStage::Process(uint8_t* pcm, size_t bytes) {
    if (!m_formatOk || pcm == nullptr) return;
    std::array<int32_t, ToneFeatureCount> levels;
    // The levels are read once per call, so all its blocks glide towards one set of targets; a
    // change made meanwhile takes effect at the next call.
    for (int i = 0; i < ToneFeatureCount; ++i) levels[i] = m_levels[i].load(std::memory_order_relaxed);
    const bool flatTarget = levels == kFlatLevels;
    if (m_bypassed) {
        if (flatTarget) return;  // the common case, on every piece the device takes: nothing to work out
        m_bypassed = false;      // the state was cleared on entering the bypass
    }
    const Targets targets = TargetsFor(levels);

    const size_t frameBytes = static_cast<size_t>(m_channels) * static_cast<size_t>(m_bits / 8);
    const size_t frames = bytes / frameBytes;
    float left[kBlockFrames];
    float right[kBlockFrames];
    for (size_t first = 0; first < frames; first += kBlockFrames) {
        if (flatTarget && AtTargets(targets)) {
            // Every glide has ended on the flat levels: the rest passes untouched.
            m_bypassed = true;
            ClearState();
            return;
        }
        const int count = static_cast<int>(std::min<size_t>(kBlockFrames, frames - first));
        uint8_t* block = pcm + first * frameBytes;
        for (int i = 0; i < count; ++i) {
            for (int ch = 0; ch < m_channels; ++ch) {
                float v;
                if (m_bits == 16) {
                    const uint8_t* p = block + (i * m_channels + ch) * 2;
                    // The bytes are joined low byte first whatever the host's order, and the cast
                    // to int16_t restores the sign: FF FF is 65535, then -1.
                    v = static_cast<float>(static_cast<int16_t>(p[0] | (p[1] << 8)));
                } else {
                    v = static_cast<float>((block[i * m_channels + ch] - kPcm8Zero) * 256);
                }
                (ch == 0 ? left : right)[i] = v + kSilenceBias;
            }
        }
        const Targets before = m_now;
        StepTowards(targets);
        ProcessBlock(left, right, count, before);
        for (int i = 0; i < count; ++i) {
            for (int ch = 0; ch < m_channels; ++ch) {
                const float v = (ch == 0 ? left : right)[i];
                if (m_bits == 16) {
                    const uint16_t out = static_cast<uint16_t>(ToPcm16(v));
                    uint8_t* p = block + (i * m_channels + ch) * 2;
                    p[0] = static_cast<uint8_t>(out & 0xFF);
                    p[1] = static_cast<uint8_t>(out >> 8);
                } else {
                    block[i * m_channels + ch] = ToPcm8(v);
                }
            }
        }
    }
    // Catches a glide that ended in this call's last block, which the check at the top of the loop
    // no longer gets to see.
    if (flatTarget && AtTargets(targets)) {
        m_bypassed = true;
        ClearState();
    }
}

}  // namespace rdl
