#pragma once
// The audio device's own tone controls: bass and treble shelves, a chorus and a reverb, applied
// in place to the PCM stream after the ring and the volume stage, the way a sound card's
// amplifier-mixer would colour what it plays. The program's engine never sees these.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/tone_parts.h"

namespace rdl {

// Feature indices, shared with the amplifier-mixer feature table.
enum ToneFeature : int { ToneTreble = 0, ToneBass = 1, ToneReverb = 2, ToneChorus = 3, ToneFeatureCount = 4 };

class ToneStage {
public:
    // The levels at which the stage leaves the stream untouched, bit for bit.
    static constexpr std::array<int32_t, ToneFeatureCount> kFlatLevels{75, 75, 0, 0};
    static constexpr int32_t kMinRate = 8000;
    static constexpr int32_t kMaxRate = 96000;

    ToneStage();  // 44100 Hz, 16-bit stereo; all delay memory is allocated here, never later

    // Chooses the PCM layout and clears every filter and delay line. Not concurrent with Process:
    // call it before the device runs or while the device callback is locked out. Rates outside
    // 8000..96000 are limited to that range; bits other than 8/16 or channels other than 1/2 are
    // refused (false) and the stage then passes everything through.
    bool SetFormat(int32_t rate, int32_t bits, int32_t channels);

    // Any thread: the target level 0..100 (limited) of one feature; the stage glides towards it.
    void SetLevel(int feature, int32_t level);
    int32_t Level(int feature) const;  // the last target set, 0 for an unknown feature

    // The device thread: processes interleaved frames in place. A partial frame at the end is
    // left alone.
    void Process(uint8_t* pcm, size_t bytes);

    // True while the stage copies nothing and changes nothing: all four levels are flat and every
    // glide has finished.
    bool Bypassed() const { return m_bypassed; }

private:
    static constexpr int kBlockFrames = 32;  // frames per parameter step

    struct Targets {
        float bassDb;
        float trebleDb;
        float reverbMix;    // 0..1, wet share of the room
        float reverbSize;   // 0..1, room to hall
        float chorusMix;    // 0..1
        float chorusDepth;  // 0..1
    };
    static Targets TargetsFor(const std::array<int32_t, ToneFeatureCount>& levels);
    bool AtTargets(const Targets& t) const;
    void StepTowards(const Targets& t);
    void ClearState();
    void ProcessBlock(float* left, float* right, int frames, const Targets& before);

    std::array<std::atomic<int32_t>, ToneFeatureCount> m_levels;  // targets from the main thread

    int32_t m_rate = 44100;
    int32_t m_bits = 16;
    int32_t m_channels = 2;
    bool m_formatOk = true;
    bool m_bypassed = true;

    Targets m_now{};             // the values in use, gliding towards the targets
    float m_dbStep = 0.0f;       // largest change of a shelf's gain per block, in dB
    float m_mixStep = 0.0f;      // largest change of a 0..1 value per block
    float m_bassShownDb = 0.0f;  // gains the shelf coefficients were made for
    float m_trebleShownDb = 0.0f;

    std::array<Shelf, 2> m_bass;
    std::array<Shelf, 2> m_treble;
    ChorusEffect m_chorus;
    ReverbEffect m_reverb;
};

}  // namespace rdl
