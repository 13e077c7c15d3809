// Writes a corpus of songs for measuring the renderer against other players: four-channel
// modules of one to eight minutes, each with its own tempo, instruments and arrangement (drums,
// a bass line, chords and a lead, with the effects real songs use most: arpeggio, slides,
// vibrato, volume slides, sample offsets, set volume).
//
//   make_song_corpus DIRECTORY [COUNT [SEED]]    writes DIRECTORY/song-NN.mod (default 24 songs)
//
// The songs come from a fixed pseudo-random sequence, so a seed always gives the same files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"

namespace {

using rdl::test::ModuleBuilder;
using rdl::test::SampleDef;

struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    int Range(int low, int high) { return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1)); }
    double Unit() { return (Next() & 0xFFFFFF) / 16777216.0; }
    bool Chance(int percent) { return Range(0, 99) < percent; }
};

// Periods of the three usual octaves, C-1 .. B-3.
int Period(int note) {
    note = std::clamp(note, 0, 35);
    return static_cast<int>(std::lround(856.0 * std::pow(2.0, -note / 12.0)));
}

int8_t Clip(double v) {
    return static_cast<int8_t>(std::clamp(std::lround(v * 127.0), -128l, 127l));
}

// An instrument that loops over its last part (bass, chords, lead, pads).
SampleDef Tonal(Random& r, const std::string& name, int cycle, int length, int kind) {
    SampleDef s;
    s.name = name;
    s.data.resize(static_cast<size_t>(length));
    const double detune = 1.0 + r.Unit() * 0.01;
    for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / cycle;
        const double phase = t - std::floor(t);
        double v = 0;
        switch (kind) {
            case 0:  // saw with a second, detuned saw
                v = 0.5 * (2 * phase - 1) + 0.4 * (2 * (t * detune - std::floor(t * detune)) - 1);
                break;
            case 1:  // square with a narrowing pulse
                v = phase < 0.5 - 0.3 * i / length ? 0.8 : -0.8;
                break;
            case 2:  // sine and its octave
                v = 0.7 * std::sin(6.2831853 * t) + 0.25 * std::sin(12.5663706 * t);
                break;
            default:  // triangle
                v = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
                break;
        }
        const double attack = std::min(1.0, i / 200.0);
        s.data[static_cast<size_t>(i)] = Clip(v * attack);
    }
    // The loop: a whole number of cycles at the end, of even length.
    int loop = std::max(2, (length / 2 / cycle) * cycle);
    loop &= ~1;
    s.loopStart = (length - loop) & ~1;
    s.loopLength = loop;
    s.volume = r.Range(40, 64);
    return s;
}

// A one-shot drum: noise or a falling sine with a decay.
SampleDef Drum(Random& r, const std::string& name, int length, int kind) {
    SampleDef s;
    s.name = name;
    s.data.resize(static_cast<size_t>(length));
    uint32_t noise = r.Next() | 1;
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double decay = std::exp(-5.0 * i / length);
        double v = 0;
        if (kind == 0) {  // kick
            phase += 0.02 + 0.2 * std::exp(-12.0 * i / length);
            v = std::sin(phase) * decay;
        } else if (kind == 1) {  // snare
            phase += 0.12;
            v = (0.6 * white + 0.4 * std::sin(phase)) * decay;
        } else {  // hat
            v = white * decay * decay;
        }
        s.data[static_cast<size_t>(i)] = Clip(v);
    }
    s.volume = 64;
    return s;
}

void MakeSong(int index, uint64_t seed, const std::string& path) {
    Random r(seed + static_cast<uint64_t>(index) * 7919);
    ModuleBuilder b;
    b.Title("corpus song " + std::to_string(index)).Channels(4);
    b.Sample(1, Drum(r, "kick", r.Range(2000, 6000), 0));
    b.Sample(2, Drum(r, "snare", r.Range(3000, 9000), 1));
    b.Sample(3, Drum(r, "hat", r.Range(800, 3000), 2));
    b.Sample(4, Tonal(r, "bass", 32 << r.Range(0, 1), r.Range(2000, 8000), r.Range(0, 1)));
    b.Sample(5, Tonal(r, "chord", 32, r.Range(6000, 24000), r.Range(0, 3)));
    b.Sample(6, Tonal(r, "lead", 16 << r.Range(0, 2), r.Range(3000, 12000), r.Range(0, 3)));
    b.Sample(7, Tonal(r, "pad", 64, r.Range(16000, 40000), 2));

    const int speed = r.Range(3, 7);
    const int tempo = r.Range(95, 170);
    // Seconds per pattern: 64 rows of `speed` ticks, each 2.5 / tempo seconds.
    const double patternSeconds = 64.0 * speed * 2.5 / tempo;
    const double targetSeconds = r.Range(60, 480);
    const int orderLength = std::clamp(static_cast<int>(targetSeconds / patternSeconds), 2, 127);
    const int patterns = r.Range(6, 16);
    const int key = r.Range(0, 11);
    static const int kScale[7] = {0, 2, 3, 5, 7, 8, 10};
    const int progression[4] = {0, r.Range(3, 5), r.Range(1, 6), 4};

    for (int p = 0; p < patterns; ++p) {
        const bool busy = r.Chance(70);
        const int lead = r.Chance(50) ? 6 : 7;
        for (int row = 0; row < 64; ++row) {
            const int chord = progression[(row / 16 + p) % 4];
            const int root = key + kScale[chord % 7];
            // Drums.
            if (row % 8 == 0) {
                b.Cell(p, row, 0, 1, Period(12 + r.Range(-1, 1)));
            } else if (row % 8 == 4) {
                b.Cell(p, row, 0, 2, Period(14), r.Chance(20) ? 0x9 : 0, r.Range(0, 8));
            } else if (busy && row % 2 == 0) {
                b.Cell(p, row, 0, 3, Period(24 + r.Range(0, 4)), 0xC, r.Range(20, 48));
            }
            // Bass.
            if (row % (busy ? 2 : 4) == 0) {
                const int effect = r.Chance(15) ? 0x3 : r.Chance(15) ? 0xA : 0;
                b.Cell(p, row, 1, 4, Period(root + (r.Chance(20) ? 12 : 0)), effect, effect == 0x3 ? 0x20 : 0x02);
            }
            // Chords as arpeggios, or held pads.
            if (row % 16 == 0) {
                if (r.Chance(50)) {
                    b.Cell(p, row, 2, 5, Period(root + 12), 0x0, 0x37);
                } else {
                    b.Cell(p, row, 2, 7, Period(root + 12), 0xC, r.Range(30, 50));
                }
            } else if (row % 16 >= 12 && r.Chance(40)) {
                b.Cell(p, row, 2, 0, 0, 0xA, 0x01);
            } else if (r.Chance(30)) {
                b.Cell(p, row, 2, 0, 0, 0x0, 0x37);
            }
            // Lead: a melody with vibrato, slides and rests.
            if (r.Chance(busy ? 45 : 25)) {
                const int note = root + 12 + kScale[r.Range(0, 6)] + (r.Chance(30) ? 12 : 0);
                const int choice = r.Range(0, 9);
                const int effect = choice < 3 ? 0x4 : choice == 3 ? 0x1 : choice == 4 ? 0x2 : choice == 5 ? 0xC : 0;
                const int parameter = effect == 0x4   ? 0x46
                                      : effect == 0xC ? r.Range(24, 64)
                                      : effect != 0   ? r.Range(1, 4)
                                                      : 0;
                b.Cell(p, row, 3, lead, Period(note), effect, parameter);
            } else if (r.Chance(20)) {
                b.Cell(p, row, 3, 0, 0, 0x4, 0x00);
            }
        }
    }
    std::vector<int> order;
    order.reserve(static_cast<size_t>(orderLength));
    for (int o = 0; o < orderLength; ++o) {
        order.push_back(o < 2 ? o % patterns : r.Range(0, patterns - 1));
    }
    b.Order(order);
    // The tempo and speed go on the first row (channel 1 carries them beside the bass).
    b.Cell(order[0], 0, 1, 4, Period(key), 0xF, tempo);
    b.Cell(order[0], 1, 2, 0, 0, 0xF, speed);
    if (!b.WriteTo(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_song_corpus DIRECTORY [COUNT [SEED]]\n");
        return 2;
    }
    const std::string directory = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 24;
    const uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "/song-%02d.mod", i);
        MakeSong(i, seed, directory + name);
    }
    return 0;
}
