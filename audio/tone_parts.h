#pragma once
// The building blocks of the tone stage: a shelving filter, a chorus and a room reverb. Each works
// on blocks of float samples scaled like 16-bit PCM (full scale ±32768), one channel per array.
#include <cstdint>
#include <vector>

namespace rdl {

// A second-order shelving filter (transposed direct form II).
class Shelf {
public:
    enum class Kind { Low, High };
    // gainDb applies below (Low) or above (High) cornerHz; 0 dB gives exactly the identity.
    void Design(Kind kind, float gainDb, float cornerHz, float rate);
    void Clear() { m_z1 = m_z2 = 0.0f; }
    void Run(float* x, int count) {
        float z1 = m_z1, z2 = m_z2;
        for (int i = 0; i < count; ++i) {
            const float in = x[i];
            const float out = m_b0 * in + z1;
            z1 = m_b1 * in - m_a1 * out + z2;
            z2 = m_b2 * in - m_a2 * out;
            x[i] = out;
        }
        m_z1 = z1;
        m_z2 = z2;
    }

private:
    float m_b0 = 1.0f, m_b1 = 0.0f, m_b2 = 0.0f, m_a1 = 0.0f, m_a2 = 0.0f;  // normalised by a0
    float m_z1 = 0.0f, m_z2 = 0.0f;
};

// A modulated-delay chorus: one voice per channel, the right channel's sweep a quarter turn
// behind the left one's, so that a stereo stream widens as well as thickens.
class ChorusEffect {
public:
    ChorusEffect();  // allocates the delay lines for the highest rate
    void SetRate(float rate);
    void Clear();
    // Mix and depth glide linearly from the first to the second value across the block.
    void Run(float* left, float* right, int channels, int count, float mixFrom, float mixTo, float depthFrom,
             float depthTo);

private:
    static constexpr int kLineSize = 4096;  // power of two, > the longest delay at 96 kHz
    std::vector<float> m_line;              // two lines of kLineSize
    int m_write = 0;
    float m_baseDelay = 0.0f;                // frames at the sweep's shortest point
    float m_maxSweep = 0.0f;                 // frames of sweep at depth 1
    float m_rotCos = 1.0f, m_rotSin = 0.0f;  // the sweep oscillator's turn per frame
    float m_oscCos = 1.0f, m_oscSin = 0.0f;  // the sweep oscillator's phase
};

// A room reverb: per channel four damped feedback combs in parallel, then two all-pass diffusers,
// with slightly different lengths on the right so that the tail is wide.
class ReverbEffect {
public:
    ReverbEffect();  // allocates the lines for the highest rate
    void SetRate(float rate);
    void Clear();
    // size 0 is a small room, 1 a large hall (the combs' feedback); mix glides across the block.
    void Run(float* left, float* right, int channels, int count, float mixFrom, float mixTo, float size);

private:
    static constexpr int kCombs = 4;
    static constexpr int kAllPasses = 2;
    struct Line {
        int offset = 0;  // into m_memory
        int length = 1;
        int pos = 0;
        float store = 0.0f;  // the comb's damping low-pass
    };
    struct Bank {
        Line combs[kCombs];
        Line allPasses[kAllPasses];
    };
    float RunBank(Bank& bank, float in, float feedback, float damp);

    std::vector<float> m_memory;
    Bank m_banks[2];
};

}  // namespace rdl
