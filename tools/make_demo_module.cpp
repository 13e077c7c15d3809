// Writes resources/demo.mod, the module a new user hears first: six instruments synthesised from
// waveforms and noise and a short song in A minor over four channels ("M.K." layout).
//
//   make_demo_module OUTPUT.mod      write the module
//   make_demo_module --check FILE    exit 0 when FILE holds exactly the bytes this program makes
//
// The synthesis uses only basic floating-point arithmetic (its own sine and exponential, an
// integer noise generator), so the bytes do not depend on the C library's maths functions.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// sin(x) by range reduction to [-pi, pi] and a Taylor series; exact enough for 8-bit samples.
double Sine(double x) {
    const double turns = x / (2.0 * kPi);
    const auto whole = static_cast<double>(static_cast<int64_t>(turns >= 0 ? turns + 0.5 : turns - 0.5));
    x -= whole * 2.0 * kPi;
    double term = x;
    double sum = x;
    for (int n = 1; n < 12; ++n) {
        term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

// e^x for x <= 0 (all envelopes here decay) by halving until small, a series, then squaring.
double Decay(double x) {
    int halvings = 0;
    while (x < -0.5) {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n < 14; ++n) {
        term *= x / n;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

struct Noise {
    uint32_t state = 0x2545F491u;
    double Next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Scales a waveform to peak 124 and rounds it into signed bytes.
std::vector<int8_t> ToBytes(const std::vector<double>& wave) {
    double peak = 1e-9;
    for (double v : wave) peak = v > peak ? v : (-v > peak ? -v : peak);
    std::vector<int8_t> bytes;
    for (double v : wave) {
        const double scaled = v * 124.0 / peak;
        bytes.push_back(
            static_cast<int8_t>(scaled >= 0 ? static_cast<int>(scaled + 0.5) : -static_cast<int>(-scaled + 0.5)));
    }
    return bytes;
}

// Playback rate of a sample at period 428 (C-2), and an octave above (C-3).
constexpr double kRateC2 = 8363.0;
constexpr double kRateC3 = 16726.0;

std::vector<int8_t> MakeKick() {
    std::vector<double> wave(2400);
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / kRateC2;
        const double freq = 48.0 + 120.0 * Decay(-t * 28.0);
        phase += 2.0 * kPi * freq / kRateC2;
        wave[i] =
            Sine(phase) * Decay(-t * 8.0) * (i < wave.size() - 64 ? 1.0 : static_cast<double>(wave.size() - i) / 64.0);
    }
    return ToBytes(wave);
}

std::vector<int8_t> MakeSnare() {
    std::vector<double> wave(2800);
    Noise noise;
    double last = 0.0;
    double phase = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / kRateC2;
        const double n = noise.Next();
        const double bright = n - 0.6 * last;  // tilts the noise towards the highs
        last = n;
        phase += 2.0 * kPi * (190.0 - 40.0 * t) / kRateC2;
        wave[i] = bright * 0.55 * Decay(-t * 14.0) + Sine(phase) * 0.7 * Decay(-t * 32.0);
    }
    return ToBytes(wave);
}

std::vector<int8_t> MakeHat() {
    std::vector<double> wave(900);
    Noise noise;
    noise.state = 0x9E3779B9u;
    double last = 0.0;
    for (size_t i = 0; i < wave.size(); ++i) {
        const double t = static_cast<double>(i) / kRateC3;
        const double n = noise.Next();
        wave[i] = (n - last) * Decay(-t * 38.0);  // first difference: a high-pass
        last = n;
    }
    return ToBytes(wave);
}

// One cycle of `cycleLength` bytes of a band-limited sawtooth, its harmonics damped by
// `damping` (0 bright .. larger darker).
double SawCycle(double x, int harmonics, double damping) {
    double sum = 0.0;
    for (int k = 1; k <= harmonics; ++k) sum += Sine(2.0 * kPi * k * x) / k * Decay(-damping * (k - 1));
    return sum;
}

// A plucked bass: 16 cycles of 64 bytes whose brightness closes like a filter, then the last,
// steady cycle loops (so the loop joins without a click).
std::vector<int8_t> MakeBass() {
    constexpr int kCycle = 64;
    constexpr int kCycles = 16;
    std::vector<double> wave(kCycle * kCycles);
    for (int c = 0; c < kCycles; ++c) {
        const double damping = 0.08 + 0.5 * c / (kCycles - 1);
        const double level = 1.0 - 0.3 * c / (kCycles - 1);
        for (int i = 0; i < kCycle; ++i)
            wave[c * kCycle + i] = level * SawCycle(static_cast<double>(i) / kCycle, 14, damping);
    }
    return ToBytes(wave);
}

// A lead of 32-byte cycles: a band-limited pulse whose width sweeps from 50 % to 25 % and back
// over the 32-cycle loop, after a 16-cycle attack at 50 %.
std::vector<int8_t> MakeLead() {
    constexpr int kCycle = 32;
    constexpr int kAttack = 16;
    constexpr int kLoop = 32;
    std::vector<double> wave(kCycle * (kAttack + kLoop));
    for (int c = 0; c < kAttack + kLoop; ++c) {
        double width = 0.5;
        if (c >= kAttack) width = 0.375 + 0.125 * Sine(2.0 * kPi * (c - kAttack) / kLoop + kPi / 2.0);
        for (int i = 0; i < kCycle; ++i) {
            const double x = static_cast<double>(i) / kCycle;
            wave[c * kCycle + i] = SawCycle(x, 9, 0.1) - SawCycle(x - width, 9, 0.1);
        }
    }
    return ToBytes(wave);
}

// A soft pad: three rounded waves of 63, 64 and 65 cycles over one 4096-byte loop, so they beat
// slowly against each other like detuned oscillators.
std::vector<int8_t> MakePad() {
    constexpr int kLength = 4096;
    std::vector<double> wave(kLength);
    const int cycles[3] = {63, 64, 65};
    for (int i = 0; i < kLength; ++i) {
        double sum = 0.0;
        for (int cyc : cycles) {
            const double x = 2.0 * kPi * cyc * i / kLength;
            sum += Sine(x) + 0.35 * Sine(2.0 * x) + 0.12 * Sine(3.0 * x);
        }
        wave[i] = sum;
    }
    return ToBytes(wave);
}

struct Sample {
    const char* name;
    std::vector<int8_t> data;
    int volume;
    int loopStart;   // bytes
    int loopLength;  // bytes; 0 = no loop
};

enum : int { kKick = 1, kSnare, kHat, kBass, kLead, kPad };

// Periods of finetune 0, C-1 .. B-3.
constexpr int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
                              302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// "A-2", "C#3": the period of a note name.
int Note(const char* name) {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
    for (int n = 0; n < 12; ++n) {
        if (name[0] == kNames[n][0] && name[1] == kNames[n][1]) return kPeriods[(name[2] - '1') * 12 + n];
    }
    return 0;
}

constexpr int kChannels = 4;
constexpr int kDrums = 0, kBassCh = 1, kPadCh = 2, kLeadCh = 3;

struct Pattern {
    std::array<uint8_t, 64 * kChannels * 4> cells{};
    void Set(int row, int ch, int sample, int period, int effect = 0, int param = 0) {
        uint8_t* cell = &cells[static_cast<size_t>((row * kChannels + ch) * 4)];
        cell[0] = static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
        cell[1] = static_cast<uint8_t>(period & 0xFF);
        cell[2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F));
        cell[3] = static_cast<uint8_t>(param);
    }
    void Effect(int row, int ch, int effect, int param) { Set(row, ch, 0, 0, effect, param); }
};

// The progression, one chord per 16 rows: Am, F, C, G.
struct Chord {
    const char* bassRoot;
    const char* bassFifth;
    const char* bassOctave;
    const char* padRoot;
    int arpeggio;  // the chord's other two notes, in semitones above the pad root
};
constexpr Chord kChords[4] = {
    {"A-1", "E-2", "A-2", "A-2", 0x37},
    {"F-1", "C-2", "F-2", "F-2", 0x47},
    {"C-2", "G-2", "C-3", "C-3", 0x47},
    {"G-1", "D-2", "G-2", "G-2", 0x47},
};

void Drums(Pattern& p, bool fill) {
    for (int bar = 0; bar < 4; ++bar) {
        const int r = bar * 16;
        p.Set(r + 0, kDrums, kKick, Note("C-2"));
        p.Set(r + 4, kDrums, kSnare, Note("C-2"));
        p.Set(r + 8, kDrums, kKick, Note("C-2"));
        p.Set(r + 12, kDrums, kSnare, Note("C-2"));
        if (bar == 1 || bar == 3) p.Set(r + 10, kDrums, kKick, Note("C-2"), 0xC, 0x30);
        for (int h : {2, 6, 14}) p.Set(r + h, kDrums, kHat, Note("C-3"), 0xC, h == 6 ? 0x28 : 0x1C);
    }
    if (fill) {
        // A snare roll into the next section: retriggered every 3 ticks, then every 2.
        p.Set(56, kDrums, kSnare, Note("C-2"), 0xE, 0x93);
        p.Set(58, kDrums, kSnare, Note("C-2"), 0xE, 0x93);
        p.Set(60, kDrums, kSnare, Note("C-2"), 0xE, 0x92);
        p.Set(62, kDrums, kSnare, Note("C-2"), 0xE, 0x92);
    }
}

void Bass(Pattern& p, bool walking) {
    for (int c = 0; c < 4; ++c) {
        const Chord& chord = kChords[c];
        const int r = c * 16;
        p.Set(r + 0, kBassCh, kBass, Note(chord.bassRoot));
        p.Set(r + 3, kBassCh, kBass, Note(chord.bassRoot), 0xC, 0x28);
        p.Set(r + 6, kBassCh, kBass, Note(chord.bassOctave));
        p.Set(r + 8, kBassCh, kBass, Note(chord.bassRoot));
        p.Set(r + 11, kBassCh, kBass, Note(chord.bassFifth));
        p.Set(r + 14, kBassCh, kBass, Note(chord.bassOctave));
        if (walking) {
            // Glide up to the next chord's root.
            const Chord& next = kChords[(c + 1) % 4];
            p.Set(r + 15, kBassCh, 0, Note(next.bassRoot), 0x3, 0x20);
        }
    }
}

// The pad holds each chord as a fast arpeggio of its three notes.
void PadArpeggio(Pattern& p, int fromRow, int toRow) {
    for (int row = fromRow; row < toRow; ++row) {
        const Chord& chord = kChords[(row / 16) % 4];
        if (row % 16 == 0 || row == fromRow)
            p.Set(row, kPadCh, kPad, Note(chord.padRoot), 0x0, chord.arpeggio);
        else
            p.Effect(row, kPadCh, 0x0, chord.arpeggio);
    }
}

struct MelodyNote {
    int row;
    const char* note;  // nullptr = effect only
    int effect;
    int param;
};

void Melody(Pattern& p, const std::vector<MelodyNote>& notes) {
    for (const MelodyNote& m : notes) {
        if (m.note != nullptr)
            p.Set(m.row, kLeadCh, m.effect == 0x3 ? 0 : kLead, Note(m.note), m.effect, m.param);
        else
            p.Effect(m.row, kLeadCh, m.effect, m.param);
    }
}

// Vibrato on the rows [from, to) of the lead.
void Vibrato(std::vector<MelodyNote>& notes, int from, int to, int param) {
    for (int r = from; r < to; ++r) notes.push_back({r, nullptr, 0x4, param});
}

std::vector<MelodyNote> ThemeA() {
    std::vector<MelodyNote> m = {
        {0, "E-3", 0, 0},      {2, "D-3", 0, 0},      {4, "C-3", 0, 0},  {6, "D-3", 0, 0},       {8, "E-3", 0, 0},
        {16, "F-3", 0, 0},     {18, "E-3", 0, 0},     {20, "C-3", 0, 0}, {24, "A-2", 0, 0},      {32, "G-3", 0, 0},
        {36, "E-3", 0, 0},     {38, "G-3", 0, 0},     {40, "E-3", 0, 0}, {44, "A-3", 0x3, 0x0C}, {45, nullptr, 0x3, 0},
        {46, nullptr, 0x3, 0}, {47, nullptr, 0x3, 0}, {48, "G-3", 0, 0}, {52, "D-3", 0, 0},      {54, "E-3", 0, 0},
        {56, "D-3", 0, 0},     {58, "B-2", 0, 0},
    };
    Vibrato(m, 10, 16, 0x43);
    Vibrato(m, 26, 32, 0x54);
    Vibrato(m, 60, 64, 0x63);
    return m;
}

std::vector<MelodyNote> ThemeB() {
    std::vector<MelodyNote> m = {
        {0, "A-3", 0, 0},         {2, "G-3", 0, 0},         {4, "E-3", 0, 0},      {6, "G-3", 0, 0},
        {8, "A-3", 0, 0},         {12, nullptr, 0x2, 0x02}, {13, nullptr, 0x2, 0}, {14, "C-3", 0, 0},
        {15, "E-3", 0, 0},        {16, "F-3", 0, 0},        {20, "A-3", 0, 0},     {22, "G-3", 0, 0},
        {24, "F-3", 0, 0},        {28, "E-3", 0, 0},        {32, "E-3", 0, 0},     {34, "G-3", 0, 0},
        {36, "C-3", 0, 0},        {40, "G-3", 0, 0},        {42, "A-3", 0, 0},     {44, "G-3", 0, 0},
        {48, "D-3", 0, 0},        {50, "E-3", 0, 0},        {52, "G-3", 0, 0},     {56, "B-2", 0, 0},
        {60, nullptr, 0x1, 0x03}, {61, nullptr, 0x1, 0},    {62, nullptr, 0x1, 0}, {63, nullptr, 0xC, 0x00},
    };
    Vibrato(m, 9, 12, 0x44);
    Vibrato(m, 30, 32, 0x44);
    Vibrato(m, 45, 48, 0x53);
    return m;
}

std::vector<Pattern> Patterns() {
    std::vector<Pattern> patterns(6);

    // 0: intro. The pad fades in, the bass joins in the second half, hats at the end.
    Pattern& intro = patterns[0];
    intro.Effect(0, kDrums, 0xF, 0x06);
    intro.Set(0, kPadCh, kPad, Note("A-2"), 0xC, 0x00);
    for (int r = 1; r <= 8; ++r) intro.Effect(r, kPadCh, 0xA, 0x10);
    PadArpeggio(intro, 16, 64);
    intro.Set(0, kLeadCh, kPad, Note("E-2"), 0xC, 0x00);
    for (int r = 1; r <= 8; ++r) intro.Effect(r, kLeadCh, 0xA, 0x10);
    intro.Set(16, kLeadCh, kPad, Note("C-2"), 0xC, 0x20);
    intro.Set(32, kLeadCh, kPad, Note("G-2"), 0xC, 0x20);
    intro.Set(48, kLeadCh, kPad, Note("D-2"), 0xC, 0x20);
    for (int r = 56; r < 64; ++r) intro.Effect(r, kLeadCh, 0xA, 0x02);
    for (int c = 2; c < 4; ++c) {
        const Chord& chord = kChords[c];
        intro.Set(c * 16, kBassCh, kBass, Note(chord.bassRoot));
        intro.Set(c * 16 + 8, kBassCh, kBass, Note(chord.bassRoot));
    }
    for (int r = 48; r < 64; r += 2) intro.Set(r, kDrums, kHat, Note("C-3"), 0xC, r % 4 == 0 ? 0x18 : 0x28);

    // 1: the groove: drums, bass and pad.
    Drums(patterns[1], false);
    Bass(patterns[1], false);
    PadArpeggio(patterns[1], 0, 64);

    // 2: the theme.
    Drums(patterns[2], false);
    Bass(patterns[2], false);
    PadArpeggio(patterns[2], 0, 64);
    Melody(patterns[2], ThemeA());

    // 3: the answer, with a gliding bass and a snare roll.
    Drums(patterns[3], true);
    Bass(patterns[3], true);
    PadArpeggio(patterns[3], 0, 64);
    Melody(patterns[3], ThemeB());

    // 4: a half-length breakdown: no drums, the lead swells and fades, then a pattern break.
    Pattern& down = patterns[4];
    down.Set(0, kDrums, kSnare, Note("C-2"), 0xC, 0x00);  // silences the roll still retriggering
    PadArpeggio(down, 0, 32);
    down.Set(0, kBassCh, kBass, Note("A-1"));
    down.Set(16, kBassCh, kBass, Note("F-1"));
    down.Set(0, kLeadCh, kLead, Note("C-3"), 0xC, 0x10);
    for (int r = 1; r < 8; ++r) down.Effect(r, kLeadCh, 0x6, 0x20);
    down.Set(8, kLeadCh, kLead, Note("E-3"), 0x4, 0x34);
    for (int r = 9; r < 16; ++r) down.Effect(r, kLeadCh, 0x6, 0x01);
    down.Set(16, kLeadCh, kLead, Note("A-3"), 0xC, 0x30);
    for (int r = 17; r < 28; ++r) down.Effect(r, kLeadCh, 0x6, r < 24 ? 0x10 : 0x02);
    for (int r = 28; r < 32; r += 2) down.Set(r, kDrums, kHat, Note("C-3"), 0xC, 0x20);
    down.Effect(31, kBassCh, 0xD, 0x00);

    // 5: the theme once more, ending on A minor, slowing down and fading out.
    Pattern& coda = patterns[5];
    Drums(coda, false);
    Bass(coda, false);
    PadArpeggio(coda, 0, 48);
    std::vector<MelodyNote> theme = ThemeA();
    std::vector<MelodyNote> first;
    for (const MelodyNote& m : theme)
        if (m.row < 48) first.push_back(m);
    Melody(coda, first);
    for (int r = 48; r < 64; ++r)
        for (int ch = 0; ch < kChannels; ++ch) coda.Set(r, ch, 0, 0);
    coda.Set(48, kDrums, kKick, Note("C-2"));
    coda.Set(48, kBassCh, kBass, Note("A-1"));
    coda.Set(48, kPadCh, kPad, Note("A-2"), 0x0, 0x37);
    coda.Set(48, kLeadCh, kLead, Note("A-3"), 0x4, 0x34);
    // Fine volume steps once per row, so the chord dies away over the slowing rows.
    for (int r = 49; r < 62; ++r) {
        coda.Effect(r, kBassCh, 0xE, 0xB4);
        coda.Effect(r, kPadCh, 0xE, 0xB3);
        coda.Effect(r, kLeadCh, r < 56 ? 0x4 : 0x6, r < 56 ? 0x34 : 0x01);
    }
    for (int ch = kBassCh; ch < kChannels; ++ch) coda.Effect(62, ch, 0xC, 0x00);
    coda.Effect(52, kDrums, 0xF, 0x07);
    coda.Effect(56, kDrums, 0xF, 0x08);
    coda.Effect(60, kDrums, 0xF, 0x0A);
    return patterns;
}

void Put16(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

std::vector<uint8_t> BuildModule() {
    std::vector<Sample> samples = {
        {"kick", MakeKick(), 64, 0, 0},
        {"snare", MakeSnare(), 60, 0, 0},
        {"hihat", MakeHat(), 44, 0, 0},
        {"bass", MakeBass(), 64, 15 * 64, 64},
        {"lead", MakeLead(), 48, 16 * 32, 32 * 32},
        {"pad", MakePad(), 50, 0, 4096},
    };
    const std::vector<Pattern> patterns = Patterns();
    const uint8_t order[] = {0, 1, 2, 3, 4, 2, 5};

    std::vector<uint8_t> out(1084, 0);
    const char title[] = "Rondelay demo";
    std::memcpy(out.data(), title, sizeof title - 1);
    for (size_t i = 0; i < 31; ++i) {
        const size_t header = 20 + 30 * i;
        if (i < samples.size()) {
            const Sample& s = samples[i];
            std::memcpy(&out[header], s.name, std::strlen(s.name));
            Put16(out, header + 22, static_cast<int>(s.data.size() / 2));
            out[header + 25] = static_cast<uint8_t>(s.volume);
            Put16(out, header + 26, s.loopStart / 2);
            Put16(out, header + 28, s.loopLength > 0 ? s.loopLength / 2 : 1);
        } else {
            Put16(out, header + 28, 1);
        }
    }
    out[950] = static_cast<uint8_t>(sizeof order);
    out[951] = 127;
    std::memcpy(&out[952], order, sizeof order);
    std::memcpy(&out[1080], "M.K.", 4);
    for (const Pattern& p : patterns) out.insert(out.end(), p.cells.begin(), p.cells.end());
    for (const Sample& s : samples)
        for (int8_t b : s.data) out.push_back(static_cast<uint8_t>(b));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<uint8_t> module = BuildModule();
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<uint8_t> existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (existing == module) return 0;
        std::fprintf(stderr, "%s differs from the generator's output (%zu bytes against %zu); regenerate it\n", argv[2],
                     existing.size(), module.size());
        return 1;
    }
    if (argc != 2) {
        std::fputs("usage: make_demo_module OUTPUT.mod | --check FILE\n", stderr);
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
    return out ? 0 : 1;
}
