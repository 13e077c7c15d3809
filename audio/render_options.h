#pragma once
// The command line of rondelay-render, parsed into one record that the offline render, the
// real-time play path and the tests share.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_types.h"

namespace rdl {

enum class PhaseChoice : int32_t { Off = 0, Headphones = 1, Speakers = 2 };

struct RenderOptions {
    std::string modulePath;
    std::string outputPath;  // "-" = standard output; empty = MODULE's base name + ".wav"
    bool info = false;       // print the module's facts and duration, render nothing
    bool play = false;       // play through the audio device in real time
    bool help = false;       // --help: print the usage text and succeed

    int32_t rate = 44100;    // device frames per second, 8000..96000
    int32_t bits = 16;       // 8 or 16
    int32_t channels = 2;    // 1 or 2
    int32_t quality = 100;   // percent of the rate that is mixed, 5..100
    int32_t speed = 100;     // percent, 50..150, as the Speed slider shows it
    int32_t tempo = 100;     // percent, 50..150
    int32_t volume = 100;    // percent, 0..200
    int32_t echoVolume = 0;  // slider setting, 0..100
    int32_t echoDelay = 0;   // slider setting, 0..100
    PhaseChoice phase = PhaseChoice::Off;
    bool nonlinear = false;
    bool swap = false;
    bool ntsc = false;
    std::string pan = kDefaultPanLetters;  // channel letters as in the profile key "Channels", upper case
    double maxSeconds = 3600.0;            // stop after this much output, > 0

    // Device tone controls, 0..100; parsed here, applied by the audio device's tone stage.
    int32_t treble = 75;
    int32_t bass = 75;
    int32_t reverb = 0;
    int32_t chorus = 0;

    // Where the song starts and whether the terminal sees progress.
    double startSeconds = 0.0;  // --start: seconds into the song, >= 0
    bool quiet = false;         // --quiet: no progress line
};

// Parses the arguments after the program name. On failure returns false with a one-line reason
// in error; options keeps what was parsed so far.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// "usage: rondelay-render [options] MODULE [OUTPUT.wav]"
std::string RenderUsageLine();
// The usage line followed by the list of options.
std::string RenderHelpText();

// The output path the render writes: outputPath, or MODULE's file name with its extension
// replaced by ".wav" (in the current directory) when none was given.
std::string EffectiveOutputPath(const RenderOptions& options);

}  // namespace rdl
