// Every option that shapes the sound, in one plain record: the player keeps one, the offline
// renderer's options are one, the export hands one over and the profile reads and writes it.
// A new option is a field here, its profile key, its menu item or flag, and the code using it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_types.h"
#include "engine/tracker_rules.h"

namespace rdl {

enum class PhaseChoice : int32_t { Off = 0, Headphones = 1, Speakers = 2 };

struct SoundSettings {
    // The output format: device frames per second (8000..96000), 8 or 16 bits, 1 or 2 channels.
    int32_t rate = 44100;
    int32_t bits = 16;
    int32_t channels = 2;

    int32_t quality = 100;   // percent of the rate that is mixed, 5..100
    int32_t speed = 100;     // percent, 50..150, as the Speed slider shows it
    int32_t tempo = 100;     // percent, 50..150
    int32_t volume = 100;    // percent, 0..200: the listening level, applied by the output stage
    int32_t echoVolume = 0;  // slider setting, 0..100
    int32_t echoDelay = 0;   // slider setting, 0..100
    PhaseChoice phase = PhaseChoice::Off;
    bool nonlinear = false;
    bool swap = false;
    bool ntsc = false;
    std::string pan = kDefaultPanLetters;  // channel letters as in the profile key "Channels", upper case

    // The device's tone controls, 0..100; applied by the audio device's tone stage.
    int32_t treble = 75;
    int32_t bass = 75;
    int32_t reverb = 0;
    int32_t chorus = 0;

    // Accurate playback (the format's reference tracker's rules) instead of the classic ones.
    bool accurate = false;
    // Accurate playback's reading of the file: the tracker's rule set and its ticks; Auto takes
    // what the file's signs suggest.
    TrackerChoice tracker = TrackerChoice::Auto;
    TimingChoice timing = TimingChoice::Auto;
    // Reading between sample bytes (an Interpolation value) and the stereo separation, percent.
    int32_t interpolation = 0;
    int32_t separation = 100;

    // How often the song plays again after its end (-1 forever), and the seconds at the end of a
    // render or of the last repeat that fade to silence (0: none).
    int32_t songRepeats = 0;
    double fadeSeconds = 0.0;

    // Samples left silent (numbers 1..31, ascending, once each). They belong to the song loaded:
    // whoever loads one mutes them after the load, which starts with none muted.
    std::vector<int32_t> mutedSamples;
};

}  // namespace rdl
