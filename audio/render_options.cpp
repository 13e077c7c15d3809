/*
 * Turns the command line into a RenderOptions record and supplies the usage, version and help
 * texts and the default output name. Two tables drive the parsing: one of flags that set a bool,
 * one of options that pair a name with a function that checks and stores the value.
 * ParseRenderOptions walks the arguments once, looks each name up in both tables, gathers the file
 * names, and only then checks which choices go together. The parsers for numbers, seconds, pans
 * and sample lists write their target last, so a refused value leaves the earlier one in place.
 */
#include "audio/render_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "engine/interpolation.h"
#include "rondelay_version.h"

namespace rdl {
namespace {

// Takes the whole text or nothing: "44100x" stops at the x and is refused, as are a leading plus
// sign, a space and a number too large for 32 bits. Both bounds are included.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t& value) {
    int32_t parsed = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, parsed);
    if (text.empty() || result.ec != std::errc() || result.ptr != end) return false;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan", which the finite test refuses. Zero is refused too, so
    // the options that allow it test for it before calling this.
    if (end != text.c_str() + text.size() || !std::isfinite(parsed) || parsed <= 0.0) return false;
    if (parsed > kMaxRenderSeconds) return false;
    value = parsed;
    return true;
}

bool ParsePan(const std::string& text, std::string& pan) {
    if (text.size() != 8) return false;
    std::string upper;
    for (char c : text) {
        // Only the letters of a pan (in either case) and the mute letter itself are taken.
        const char letter = PanLetterOfCode(PanCodeOfLetter(c));
        // A character that comes back as the mute letter is taken only if it was that letter when
        // typed, which tells a wanted mute from a stray character.
        if (letter == PanLetterOfCode(PanMute) && c != letter) return false;
        upper += letter;
    }
    pan = upper;
    return true;
}

// "3,1,3" -> {1, 3}.
bool ParseSampleList(const std::string& text, std::vector<int32_t>& samples) {
    std::vector<int32_t> parsed;
    size_t start = 0;
    for (;;) {
        // With no further comma the count below becomes a huge number, which substr cuts to the
        // end of the text. An empty entry, as in "3,,1" or "3,", fails in ParseInt.
        const size_t comma = text.find(',', start);
        int32_t sample = 0;
        if (!ParseInt(text.substr(start, comma - start), 1, 31, sample)) return false;
        parsed.push_back(sample);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Each sample may stay in the list only once, because OfflineRender::Open toggles the mute for
    // each entry: "3,1,3" left as it is would mute sample 3 and then let it sound again.
    std::sort(parsed.begin(), parsed.end());
    parsed.erase(std::unique(parsed.begin(), parsed.end()), parsed.end());
    samples = parsed;
    return true;
}

// One option that takes a value. apply returns false to refuse the text, and the caller then
// builds the message from name and expected.
struct ValueOption {
    const char* name;
    const char* expected;  // shown in the error text
    std::function<bool(const std::string&, RenderOptions&)> apply;
};

// Makes the apply function for a plain whole-number option; the member pointer says which field
// receives it. The range in the table's expected text is separate from low and high, so change
// both together.
std::function<bool(const std::string&, RenderOptions&)> IntInto(int32_t RenderOptions::*field, int32_t low,
                                                                int32_t high) {
    return [field, low, high](const std::string& text, RenderOptions& options) {
        return ParseInt(text, low, high, options.*field);
    };
}

const std::vector<ValueOption>& ValueOptions() {
    // Built once, at the first call, and kept for the rest of the program. The search stops at the
    // first matching name, so a second row with the same name would have no effect.
    static const std::vector<ValueOption> table = {
        {"--rate", "8000..96000", IntInto(&RenderOptions::rate, 8000, 96000)},
        {"--bits", "8 or 16",
         [](const std::string& t, RenderOptions& o) {
             int32_t v = 0;
             // The range alone would let 9 to 15 through, hence the second test.
             if (!ParseInt(t, 8, 16, v) || (v != 8 && v != 16)) return false;
             o.bits = v;
             return true;
         }},
        {"--channels", "1 or 2", IntInto(&RenderOptions::channels, 1, 2)},
        {"--quality", "5..100", IntInto(&RenderOptions::quality, 5, 100)},
        {"--speed", "50..150", IntInto(&RenderOptions::speed, 50, 150)},
        {"--tempo", "50..150", IntInto(&RenderOptions::tempo, 50, 150)},
        {"--volume", "0..200", IntInto(&RenderOptions::volume, 0, 200)},
        {"--echo-volume", "0..100", IntInto(&RenderOptions::echoVolume, 0, 100)},
        {"--echo-delay", "0..100", IntInto(&RenderOptions::echoDelay, 0, 100)},
        {"--phase", "off, headphones or speakers",
         [](const std::string& t, RenderOptions& o) {
             if (t == "off")
                 o.phase = PhaseChoice::Off;
             else if (t == "headphones")
                 o.phase = PhaseChoice::Headphones;
             else if (t == "speakers")
                 o.phase = PhaseChoice::Speakers;
             else
                 return false;
             return true;
         }},
        {"--pan", "eight of the letters L, R, M, S and -",
         [](const std::string& t, RenderOptions& o) { return ParsePan(t, o.pan); }},
        {"--max-seconds", "a number of seconds above 0, up to 20000",
         [](const std::string& t, RenderOptions& o) { return ParseSeconds(t, o.maxSeconds); }},
        {"--treble", "0..100", IntInto(&RenderOptions::treble, 0, 100)},
        {"--bass", "0..100", IntInto(&RenderOptions::bass, 0, 100)},
        {"--reverb", "0..100", IntInto(&RenderOptions::reverb, 0, 100)},
        {"--chorus", "0..100", IntInto(&RenderOptions::chorus, 0, 100)},
        {"--start", "a number of seconds, 0..20000",
         [](const std::string& t, RenderOptions& o) {
             // 0 is the song's start; anything else is taken as --max-seconds takes it.
             char* end = nullptr;
             // An empty text gets -1 so that it is not taken for zero. For "abc" strtod also
             // returns 0 but leaves end at the start, so the test of end sends it on to
             // ParseSeconds, which refuses it. "0" and "0.0" pass here.
             const double zero = t.empty() ? -1.0 : std::strtod(t.c_str(), &end);
             if (zero == 0.0 && end == t.c_str() + t.size()) {
                 o.startSeconds = 0.0;
                 return true;
             }
             return ParseSeconds(t, o.startSeconds);
         }},
        {"--mute-samples", "sample numbers 1..31 separated by commas",
         [](const std::string& t, RenderOptions& o) { return ParseSampleList(t, o.mutedSamples); }},
        {"--interpolation", "none, linear, cubic, sinc, a500 or a1200",
         [](const std::string& t, RenderOptions& o) {
             const int32_t mode = InterpolationOfName(t);
             // A negative mode is the answer for an unknown name.
             if (mode < 0) return false;
             o.interpolation = mode;
             return true;
         }},
        {"--separation", "0..100", IntInto(&RenderOptions::separation, 0, 100)},
        {"--subsong", "1..256", IntInto(&RenderOptions::subsong, 1, 256)},
        {"--repeat", "-1 (forever) or 0..1000", IntInto(&RenderOptions::songRepeats, -1, 1000)},
        {"--fade", "a number of seconds, 0 or more",
         [](const std::string& t, RenderOptions& o) {
             char* end = nullptr;
             // Zero is tested as for --start, since ParseSeconds refuses it; a length of 0 means
             // no fade to the offline renderer.
             const double zero = t.empty() ? -1.0 : std::strtod(t.c_str(), &end);
             if (zero == 0.0 && end == t.c_str() + t.size()) {
                 o.fadeSeconds = 0.0;
                 return true;
             }
             return ParseSeconds(t, o.fadeSeconds);
         }},
        {"--stems", "a folder",
         [](const std::string& t, RenderOptions& o) {
             // "--stems=" arrives here with an empty value. An empty folder stands for the option
             // not being given in the checks of ParseRenderOptions, so storing it would quietly
             // drop the request.
             if (t.empty()) return false;
             o.stemsFolder = t;
             return true;
         }},
        {"--tracker", "auto, amiga, early or pc",
         [](const std::string& t, RenderOptions& o) { return TrackerChoiceOfName(t.c_str(), o.tracker); }},
        {"--timing", "auto, timer or vblank",
         [](const std::string& t, RenderOptions& o) { return TimingChoiceOfName(t.c_str(), o.timing); }},
    };
    return table;
}

// An option without a value. Naming it sets the field to true; the command line has no way to set
// it back.
struct FlagOption {
    const char* name;
    bool RenderOptions::*field;
};

// clang-format off
constexpr FlagOption kFlags[] = {
    {"--info", &RenderOptions::info},   {"--play", &RenderOptions::play}, {"--nonlinear", &RenderOptions::nonlinear},
    {"--swap", &RenderOptions::swap},   {"--ntsc", &RenderOptions::ntsc}, {"--help", &RenderOptions::help},
    {"--quiet", &RenderOptions::quiet}, {"--force", &RenderOptions::force}, {"--version", &RenderOptions::version},
    {"--accurate", &RenderOptions::accurate},
};
// clang-format on

}  // namespace

// On false, error holds one line for the user and options may already carry the values read before
// the fault. On true with help or version set, no module path has been stored, so look at those
// two first. A repeated option overrides the earlier one: "--rate 48000 --rate 22050" leaves
// 22050.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" every argument is a file name, which is how a module called "-song.mod" can
        // be given.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);  // "-" alone is the standard-output file name
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        // Only the first equals sign splits, so "--stems=a=b" names the folder "a=b". hasValue is
        // kept apart from the text because "--rate=" has a value, an empty one, and must not take
        // the next argument instead.
        if (const size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Done after the split, so "-h=1" is reported as --help taking no value.
        if (name == "-h") name = "--help";

        bool known = false;
        for (const FlagOption& flag : kFlags) {
            if (name == flag.name) {
                if (hasValue) {
                    error = name + " takes no value";
                    return false;
                }
                options.*flag.field = true;
                known = true;
                break;
            }
        }
        if (known) continue;
        for (const ValueOption& option : ValueOptions()) {
            if (name != option.name) continue;
            known = true;
            if (!hasValue) {
                if (i + 1 >= args.size()) {
                    error = name + " needs a value (" + option.expected + ")";
                    return false;
                }
                // The next argument is taken even when it begins with a dash, as "--repeat -1"
                // needs. Moving i on keeps it from being read again as an option or a file name.
                value = args[++i];
            }
            if (!option.apply(value, options)) {
                error = "bad value \"" + value + "\" for " + name + " (" + option.expected + ")";
                return false;
            }
            break;
        }
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
    }
    // Comes before the checks on file names, so that --help works without a module. It stands
    // after the loop, so a bad option anywhere on the line is still an error.
    if (options.help || options.version) return true;
    if (positional.empty()) {
        error = "no module named";
        return false;
    }
    if (options.info && options.play) {
        error = "--info and --play exclude each other";
        return false;
    }
    // The first name is stored here in every mode; modulePaths below holds the full list.
    options.modulePath = positional[0];
    // A second name would be an OUTPUT, and that is refused because the stems get their own names.
    // This must come before the branch for --info and --play, which returns early.
    if (!options.stemsFolder.empty() && (options.info || options.play || positional.size() >= 2)) {
        error = "--stems writes its own files: no --info, --play or OUTPUT";
        return false;
    }
    // A report or a playing takes every name as a module; a render writes one file.
    if (options.info || options.play) {
        options.modulePaths = positional;
        return true;
    }
    if (positional.size() > 2) {
        error = "too many file names (one MODULE and one OUTPUT.wav; --info and --play take several modules)";
        return false;
    }
    // With a single name outputPath is not set here, and EffectiveOutputPath then derives one from
    // the module's name.
    options.modulePaths = {positional[0]};
    if (positional.size() == 2) options.outputPath = positional[1];
    return true;
}

std::string RenderUsageLine() {
    return "usage: rondelay-render [options] MODULE [OUTPUT.wav]\n"
           "       rondelay-render --info|--play [options] MODULE...";
}

std::string RenderVersionLine() {
    return std::string("rondelay-render ") + RONDELAY_VERSION;
}

// The usage text has no line end of its own, so one is added first. Only the pan default comes
// from its constant; the other defaults and ranges are typed out here and must be changed along
// with the option table and RenderOptions.
std::string RenderHelpText() {
    return RenderUsageLine() +
           "\n"
           "OUTPUT \"-\" writes the WAV to stdout; without OUTPUT it is MODULE's name with .wav.\n"
           "  --info               print each module's facts and its duration; render nothing\n"
           "  --play               play each module through the audio device in real time\n"
           "  --force              replace an OUTPUT that is not a WAV file (never the module)\n"
           "  --rate N             device rate in frames per second, 8000..96000 (default 44100)\n"
           "  --bits 8|16          (default 16)        --channels 1|2   (default 2)\n"
           "  --quality P          5..100, mixing rate = P % of the rate (default 100)\n"
           "  --speed P            50..150 (default 100)   --tempo P   50..150 (default 100)\n"
           "  --volume P           0..200 (default 100)\n"
           "  --echo-volume P      0..100   --echo-delay P   0..100   (default 0)\n"
           "  --phase off|headphones|speakers    --nonlinear    --swap    --ntsc\n"
           "  --pan LETTERS        eight channel letters L, R, M, S, - (default " +
           std::string(kDefaultPanLetters) +
           ")\n"
           "  --max-seconds S      stop after S seconds of output (default 3600)\n"
           "  --treble P --bass P --reverb P --chorus P   device tone, 0..100 (75 75 0 0)\n"
           "  --start S            start S seconds into the song (at the tick there)\n"
           "  --quiet              no progress line on a terminal\n"
           "  --mute-samples LIST  samples left silent, numbers 1..31 separated by commas\n"
           "  --accurate           play as the format's reference tracker does (pitch, effects, end)\n"
           "  --interpolation none|linear|cubic|sinc|a500|a1200\n"
           "                       reading between sample bytes, or an Amiga model (default none)\n"
           "  --separation P       stereo separation, 0 (mono)..100 (default 100)\n"
           "  --tracker auto|amiga|early|pc   accurate mode: whose rules the MOD follows (default auto)\n"
           "  --timing auto|timer|vblank      accurate mode: tempo timer or 50 Hz screen ticks (default auto)\n"
           "  --subsong K          render or play the module's song K, from 1 (default 1)\n"
           "  --repeat N           play the song N more times, where it loops (-1 forever)\n"
           "  --fade S             fade the last S seconds of the output to silence\n"
           "  --help, -h           print this text      --version   print the version\n"
           "  --stems DIR          one WAV per channel, only that channel sounding: DIR/NAME-ch1.wav ...\n";
}

// An OUTPUT given by the user is returned as it is, "-" included. Otherwise the folder is dropped,
// so "songs/tune.mod" gives "tune.wav" in the working directory and not beside the module.
std::string EffectiveOutputPath(const RenderOptions& options) {
    if (!options.outputPath.empty()) return options.outputPath;
    std::string name = options.modulePath;
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    // Only the last extension goes: "a.b.mod" becomes "a.b.wav". A dot in first place is part of
    // the name, so ".mod" gives ".mod.wav" and not a bare ".wav". The folder must be cut off
    // before this, or a dot in its name could be taken for the extension's.
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name + ".wav";
}

}  // namespace rdl
