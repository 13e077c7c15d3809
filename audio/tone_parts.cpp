/*
 * Designs the shelf filters and runs the chorus and reverb of the tone controls, changing float
 * samples in place. Setting a rate turns the delay times into frames and clears the history, so it
 * belongs between streams and not between blocks. Each Run carries its delay lines and positions
 * on to the next, which lets blocks of any length join. The mix ramps in a straight line and
 * reaches its target on the block's last frame, so the next block should start from that value.
 */
#include "audio/tone_parts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rdl {

namespace {

constexpr float kHighestRate = 96000.0f;

// Chorus voice: 12 ms at the sweep's near end, up to 8 ms of sweep, one sweep every 1.25 s.
constexpr float kChorusBaseSeconds = 0.012f;
constexpr float kChorusSweepSeconds = 0.008f;
constexpr float kChorusSweepHz = 0.8f;

// Reverb line lengths in frames at 44100 Hz: mutually prime, 25 to 31 ms for the combs.
constexpr int kCombFrames[4] = {1116, 1188, 1277, 1356};
constexpr int kAllPassFrames[2] = {556, 441};
// Added to each length of the right bank, so that the two sides ring differently on the same
// input.
constexpr int kRightSpread = 23;
constexpr float kLengthRate = 44100.0f;
constexpr float kReverbInput = 0.05f;  // keeps the four summed combs below full scale
constexpr float kAllPassGain = 0.5f;

// Scales a length to the rate, with one frame as the least: 1116 at 48000 Hz is 1214.69, so 1215.
int LinesFrames(int frames44k, float rate) {
    return std::max(1, static_cast<int>(std::lround(frames44k * rate / kLengthRate)));
}

}  // namespace

void Shelf::Design(Kind kind, float gainDb, float cornerHz, float rate) {
    if (gainDb == 0.0f) {  // exactly the identity, whatever rounding would make of the formula
        m_b0 = 1.0f;
        m_b1 = m_b2 = m_a1 = m_a2 = 0.0f;
        return;
    }
    // Shelf with slope 1: the gain changes over about two octaves around the corner.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * cornerHz / rate;
    const double cw = std::cos(w0);
    const double alpha = std::sin(w0) / 2.0 * std::numbers::sqrt2;
    const double k = 2.0 * std::sqrt(a) * alpha;
    double b0, b1, b2, a0, a1, a2;
    // The low shelf has a gain of a squared at 0 Hz and 1 at half the sample rate, the high shelf
    // the reverse. That is why the decibels are divided by 40: +12 dB makes a about 1.995, and its
    // square is the wanted 3.98.
    if (kind == Kind::Low) {
        b0 = a * ((a + 1) - (a - 1) * cw + k);
        b1 = 2 * a * ((a - 1) - (a + 1) * cw);
        b2 = a * ((a + 1) - (a - 1) * cw - k);
        a0 = (a + 1) + (a - 1) * cw + k;
        a1 = -2 * ((a - 1) + (a + 1) * cw);
        a2 = (a + 1) + (a - 1) * cw - k;
    } else {
        b0 = a * ((a + 1) + (a - 1) * cw + k);
        b1 = -2 * a * ((a - 1) + (a + 1) * cw);
        b2 = a * ((a + 1) + (a - 1) * cw - k);
        a0 = (a + 1) - (a - 1) * cw + k;
        a1 = 2 * ((a - 1) - (a + 1) * cw);
        a2 = (a + 1) - (a - 1) * cw - k;
    }
    // Dividing by a0 makes the leading feedback coefficient 1, so it need not be kept.
    m_b0 = static_cast<float>(b0 / a0);
    m_b1 = static_cast<float>(b1 / a0);
    m_b2 = static_cast<float>(b2 / a0);
    m_a1 = static_cast<float>(a1 / a0);
    m_a2 = static_cast<float>(a2 / a0);
}

// One allocation holds both channels' lines, the left one first.
ChorusEffect::ChorusEffect() : m_line(2 * kLineSize, 0.0f) {
    SetRate(44100.0f);
}

void ChorusEffect::SetRate(float rate) {
    m_baseDelay = kChorusBaseSeconds * rate;
    m_maxSweep = kChorusSweepSeconds * rate;
    // The oscillator turns by this fixed angle each frame, which spares Run a sine and cosine per
    // sample. At 44100 Hz one sweep takes 55125 frames.
    const double turn = 2.0 * std::numbers::pi * kChorusSweepHz / rate;
    m_rotCos = static_cast<float>(std::cos(turn));
    m_rotSin = static_cast<float>(std::sin(turn));
    Clear();
}

void ChorusEffect::Clear() {
    std::fill(m_line.begin(), m_line.end(), 0.0f);
    m_write = 0;
    // The pair must start on the unit circle; from 0, 0 no rotation would ever move it.
    m_oscCos = 1.0f;
    m_oscSin = 0.0f;
}

void ChorusEffect::Run(float* left, float* right, int channels, int count, float mixFrom, float mixTo, float depthFrom,
                       float depthTo) {
    // The mask wraps an index only while kLineSize is a power of two. A negative index lands at
    // the line's end: -5 becomes kLineSize - 5.
    constexpr int kMask = kLineSize - 1;
    const float mixSlope = (mixTo - mixFrom) / static_cast<float>(count);
    const float depthSlope = (depthTo - depthFrom) / static_cast<float>(count);
    float* lines[2] = {m_line.data(), m_line.data() + kLineSize};
    float* data[2] = {left, right};
    for (int i = 0; i < count; ++i) {
        // Counting from i + 1 ends the ramp on mixTo: 0 to 1 over four frames gives 0.25, 0.5,
        // 0.75, 1.
        const float mix = mixFrom + mixSlope * static_cast<float>(i + 1);
        const float sweep = m_maxSweep * (depthFrom + depthSlope * static_cast<float>(i + 1));
        const float c = m_oscCos * m_rotCos - m_oscSin * m_rotSin;
        const float s = m_oscSin * m_rotCos + m_oscCos * m_rotSin;
        m_oscCos = c;
        m_oscSin = s;
        // The right side sweeps a quarter turn away from the left.
        const float phase[2] = {s, c};
        const float dry = 1.0f - 0.4f * mix;
        const float wet = 0.6f * mix;
        for (int ch = 0; ch < channels; ++ch) {
            float* line = lines[ch];
            const float in = data[ch][i];
            line[m_write] = in;
            // The phase is moved from -1..1 to 0..1, so the delay never drops below the base. At
            // 44100 Hz and full depth it runs from 529.2 to 882 frames.
            const float delay = m_baseDelay + sweep * (0.5f + 0.5f * phase[ch]);
            const float at = static_cast<float>(m_write) - delay;
            const float whole = std::floor(at);
            // floor, unlike a cast, keeps this fraction within 0 to 1 for negative positions:
            // -529.2 gives index -530 and 0.8.
            const float frac = at - whole;
            const int index = static_cast<int>(whole);
            const float older = line[index & kMask];
            const float newer = line[(index + 1) & kMask];
            data[ch][i] = dry * in + wet * (older + frac * (newer - older));
        }
        m_write = (m_write + 1) & kMask;
    }
    // Keep the oscillator on the unit circle despite float rounding.
    const float norm = 1.5f - 0.5f * (m_oscCos * m_oscCos + m_oscSin * m_oscSin);
    // norm is one Newton step towards 1 / length, enough for a small drift: a squared length of
    // 1.0002 gives 0.9999.
    m_oscCos *= norm;
    m_oscSin *= norm;
}

// Lays the lines of both banks end to end in one block, each with room for the highest rate, so
// that SetRate changes lengths without moving or allocating anything.
ReverbEffect::ReverbEffect() {
    int offset = 0;
    for (int side = 0; side < 2; ++side) {
        const int spread = side * kRightSpread;
        for (int i = 0; i < kCombs; ++i) {
            m_banks[side].combs[i].offset = offset;
            offset += LinesFrames(kCombFrames[i] + spread, kHighestRate) + 1;
        }
        for (int i = 0; i < kAllPasses; ++i) {
            m_banks[side].allPasses[i].offset = offset;
            offset += LinesFrames(kAllPassFrames[i] + spread, kHighestRate) + 1;
        }
    }
    m_memory.assign(static_cast<size_t>(offset), 0.0f);
    SetRate(44100.0f);
}

void ReverbEffect::SetRate(float rate) {
    // A higher rate would make a line outgrow its room and run into the next one.
    rate = std::clamp(rate, 1.0f, kHighestRate);
    for (int side = 0; side < 2; ++side) {
        const int spread = side * kRightSpread;
        for (int i = 0; i < kCombs; ++i) m_banks[side].combs[i].length = LinesFrames(kCombFrames[i] + spread, rate);
        for (int i = 0; i < kAllPasses; ++i)
            m_banks[side].allPasses[i].length = LinesFrames(kAllPassFrames[i] + spread, rate);
    }
    // An old position could lie beyond a new, shorter length, where RunBank's equality test would
    // not wrap it.
    Clear();
}

void ReverbEffect::Clear() {
    std::fill(m_memory.begin(), m_memory.end(), 0.0f);
    for (Bank& bank : m_banks) {
        for (Line& line : bank.combs) line.pos = 0, line.store = 0.0f;
        for (Line& line : bank.allPasses) line.pos = 0, line.store = 0.0f;
    }
}

// Takes one frame through the bank: the combs share the input and their outputs are summed, then
// the all-passes follow one another.
float ReverbEffect::RunBank(Bank& bank, float in, float feedback, float damp) {
    float* memory = m_memory.data();
    float sum = 0.0f;
    for (Line& comb : bank.combs) {
        float& cell = memory[comb.offset + comb.pos];
        // The cell was written length frames ago; it is read before it is overwritten, which makes
        // the delay exactly length.
        const float out = cell;
        // A low-pass inside the loop: the higher damp is, the sooner high frequencies die away.
        comb.store = out + damp * (comb.store - out);
        cell = in + feedback * comb.store;
        if (++comb.pos == comb.length) comb.pos = 0;
        sum += out;
    }
    for (Line& pass : bank.allPasses) {
        float& cell = memory[pass.offset + pass.pos];
        const float held = cell;
        // With held 0.6 and sum 0.1 the cell stores 0.4 and 0.5 goes on.
        cell = sum + kAllPassGain * held;
        sum = held - sum;
        if (++pass.pos == pass.length) pass.pos = 0;
    }
    return sum;
}

void ReverbEffect::Run(float* left, float* right, int channels, int count, float mixFrom, float mixTo, float size) {
    // A small room rings for about half a second, the hall for nearly three; a hall is also darker.
    const float feedback = 0.70f + 0.24f * size;
    // For size 0 to 1, feedback runs from 0.70 to 0.94; at 1 or more the combs would not die away.
    const float damp = 0.20f + 0.20f * size;
    const float mixSlope = (mixTo - mixFrom) / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        const float mix = mixFrom + mixSlope * static_cast<float>(i + 1);
        const float dry = 1.0f - 0.25f * mix;
        if (channels == 2) {
            const float in = (left[i] + right[i]) * kReverbInput;
            const float wetLeft = RunBank(m_banks[0], in, feedback, damp);
            const float wetRight = RunBank(m_banks[1], in, feedback, damp);
            left[i] = dry * left[i] + mix * wetLeft;
            right[i] = dry * right[i] + mix * wetRight;
        } else {
            // Doubled to match the stereo sum of two equal sides: a sample of 0.5 feeds 0.05
            // either way. right is not touched here.
            const float wet = RunBank(m_banks[0], 2.0f * kReverbInput * left[i], feedback, damp);
            left[i] = dry * left[i] + mix * wet;
        }
    }
}

}  // namespace rdl
