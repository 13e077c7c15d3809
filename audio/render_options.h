#pragma once
// The command line of rondelay-render, parsed into one record that the offline render, the
// real-time play path and the tests share.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound_settings.h"

namespace rdl {

// The longest --max-seconds and --start: the frame count of the highest rate stays inside 32 bits.
constexpr double kMaxRenderSeconds = 20000.0;

// The sound is the settings record; the rest says what to render, where, and how far.
struct RenderOptions : SoundSettings {
    std::string modulePath;
    std::vector<std::string> modulePaths;  // --info, --play: every module named, taken in turn
    std::string outputPath;                // "-" = standard output; empty = MODULE's base name + ".wav"
    bool info = false;                     // print the module's facts and duration, render nothing
    bool play = false;                     // play through the audio device in real time
    bool help = false;                     // --help: print the usage text and succeed
    bool version = false;                  // --version: print the program's version and succeed
    bool force = false;                    // --force: replace an output file that is not a WAV

    double maxSeconds = 3600.0;  // stop after this much output, > 0, <= kMaxRenderSeconds

    // Where the song starts and whether the terminal sees progress.
    double startSeconds = 0.0;  // --start: seconds into the song, >= 0
    bool quiet = false;         // --quiet: no progress line
    int32_t subsong = 1;        // --subsong: the song of the module to render, from 1
    // --stems: a folder that gets one WAV per channel instead of OUTPUT; empty = one mix.
    std::string stemsFolder;
};

// Parses the arguments after the program name. On failure returns false with a one-line reason
// in error; options keeps what was parsed so far.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error);

// "usage: rondelay-render [options] MODULE [OUTPUT.wav]" and the --info/--play form
std::string RenderUsageLine();
// "rondelay-render VERSION"
std::string RenderVersionLine();
// The usage line followed by the list of options.
std::string RenderHelpText();

// The output path the render writes: outputPath, or MODULE's file name with its extension
// replaced by ".wav" (in the current directory) when none was given.
std::string EffectiveOutputPath(const RenderOptions& options);

}  // namespace rdl
