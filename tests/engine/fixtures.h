// Whole fixture modules for the trace, identity and benchmark runs: every sample kind (looped,
// one-shot, tiny loop, cut short) and every effect, in the 4-, 6- and 8-channel and the
// 15-sample layouts.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/module_builder.h"

namespace rdl::test {

// The cells below name these samples by slot, 1 to 4, so a slot that moves changes the whole
// fixture. Both sine loops start partway in and end with the data (256 + 768 = 1024, 2000 + 2000 =
// 4000), so the first pass plays bytes the repeats leave out.
inline void AddFixtureSamples(ModuleBuilder& b) {
    SampleDef sine;
    sine.name = "sine loop";
    sine.data = ModuleBuilder::Sine(1024, 64);
    sine.loopStart = 256;
    sine.loopLength = 768;
    sine.volume = 48;
    b.Sample(1, sine);
    SampleDef ramp;
    ramp.name = "ramp one-shot";
    ramp.data = ModuleBuilder::Ramp(3000);
    ramp.volume = 64;
    ramp.finetune = 3;
    b.Sample(2, ramp);
    SampleDef square;
    square.name = "tiny loop";
    // At period 428 a tick plays about 167 bytes, so this loop wraps some twenty times a tick.
    square.data = ModuleBuilder::Square(8, 2, 90);
    square.loopStart = 0;
    square.loopLength = 8;
    square.volume = 30;
    // Finetune is a signed four-bit value: 0x0E is -2.
    square.finetune = 0x0E;
    b.Sample(3, square);
    SampleDef bass;
    bass.name = "bass";
    bass.data = ModuleBuilder::Sine(4000, 200, 120);
    bass.loopStart = 2000;
    bass.loopLength = 2000;
    bass.volume = 64;
    b.Sample(4, bass);
}

// Pattern rows: (row, channel, sample, period, effect, parameter).
struct FixtureCell {
    int row, channel, sample, period, effect, parameter;
};

inline void AddCells(ModuleBuilder& b, int pattern, const std::vector<FixtureCell>& cells) {
    for (const FixtureCell& c : cells) b.Cell(pattern, c.row, c.channel, c.sample, c.period, c.effect, c.parameter);
}

// Fills channels from `first` on with a steady pattern of notes so the mix is busy.
inline void AddBusyChannels(ModuleBuilder& b, int pattern, int first, int channels) {
    static const int kNotes[] = {428, 360, 320, 285, 254, 214, 190, 170};
    for (int ch = first; ch < channels; ++ch) {
        // The spacing is 4, 5 or 6 rows by channel, so the notes of neighbouring channels drift
        // apart instead of all starting together.
        for (int row = 0; row < 64; row += 4 + (ch % 3)) {
            // The sample stays within slots 1 to 4, and odd channels sound an octave lower.
            // Channel 5 at row 12 gets sample 1 + (3 + 5) % 4 = 1 and period 360 * 2 = 720.
            b.Cell(pattern, row, ch, 1 + (row / 4 + ch) % 4, kNotes[(row + ch) % 8] * (ch % 2 ? 2 : 1), 0, 0);
        }
    }
}

inline ModuleBuilder FixtureModule(int channels, bool fifteenSamples = false) {
    ModuleBuilder b;
    b.Title("fixture " + std::to_string(channels));
    if (fifteenSamples) {
        b.Tag("");
    } else {
        b.Channels(channels);
    }
    AddFixtureSamples(b);
    b.Order({0, 1, 2, 1});
    // A sample or period of 0 leaves that part of the cell empty, so the effect works on the note
    // already playing. Periods such as 57 and 3424 lie outside the usual 113 to 856.
    AddCells(b, 0,
             {
                 {0, 0, 1, 428, 0, 0x37},     {1, 0, 0, 0, 0, 0x37},       {2, 0, 0, 0, 0, 0x47},
                 {4, 0, 0, 0, 0xA, 0x03},     {8, 0, 2, 214, 0x9, 0x04},   {12, 0, 0, 0, 0x1, 0x04},
                 {16, 0, 0, 0, 0x2, 0x08},    {20, 0, 3, 113, 0x4, 0xAF},  {24, 0, 0, 0, 0x6, 0x02},
                 {28, 0, 1, 856, 0x3, 0x00},  {29, 0, 0, 428, 0x3, 0x10},  {32, 0, 0, 0, 0x5, 0x01},
                 {36, 0, 4, 570, 0xE, 0x93},  {40, 0, 0, 0, 0xE, 0x12},    {41, 0, 0, 0, 0xE, 0x23},
                 {44, 0, 2, 320, 0xE, 0xD2},  {48, 0, 1, 302, 0xE, 0xC3},  {52, 0, 3, 4000, 0x2, 0x40},
                 {56, 0, 1, 240, 0xC, 0x00},  {57, 0, 1, 240, 0xC, 0x50},  {0, 1, 2, 856, 0xF, 0x04},
                 {16, 1, 0, 0, 0xF, 0x90},    {32, 1, 4, 428, 0xE, 0x55},  {40, 1, 2, 428, 0x9, 0xF0},
                 {48, 1, 1, 160, 0xE, 0xA4},  {50, 1, 0, 0, 0xE, 0xB8},    {60, 1, 1, 135, 0xA, 0xF0},
                 {4, 2, 1, 640, 0, 0},        {6, 2, 3, 3000, 0xC, 0x20},  {10, 2, 4, 113, 0x3, 0x01},
                 {14, 2, 2, 508, 0xE, 0xD0},  {20, 3, 4, 1712, 0x4, 0x3F}, {30, 3, 1, 57, 0, 0x12},
                 {34, 3, 2, 3424, 0x1, 0xFF},
             });
    // Channels 0 to 3 are scripted above, so with four channels this adds nothing.
    AddBusyChannels(b, 0, 4, channels);
    // By MOD convention an F parameter below 0x20 sets the speed and others the tempo, so 0x20 is
    // the lowest tempo. D holds decimal digits: 0x42 is row 42.
    AddCells(b, 1,
             {
                 {0, 0, 4, 428, 0xF, 0x03},
                 {8, 0, 1, 214, 0, 0x0C},
                 {16, 1, 2, 190, 0xF, 0x20},
                 {20, 2, 3, 300, 0x6, 0xF0},
                 {24, 3, 1, 404, 0xE, 0x51},
                 {30, 0, 0, 0, 0xF, 0x7D},
                 {32, 1, 4, 338, 0x5, 0x20},
                 {40, 0, 0, 0, 0xD, 0x42},
                 {42, 2, 1, 381, 0, 0},
                 {44, 3, 2, 226, 0x9, 0x02},
             });
    AddBusyChannels(b, 1, 2, channels);
    // Speed, jump and break share row 0 on three channels, so the result depends on how the engine
    // combines them.
    AddCells(b, 2,
             {
                 {0, 0, 2, 428, 0xF, 0x06},
                 {0, 1, 1, 453, 0xB, 0x03},
                 {0, 2, 3, 202, 0xD, 0x10},
             });
    return b;
}

}  // namespace rdl::test
