/*
 * Checks how command-line words become a RenderOptions record and how Engine::ApplySettings
 * carries that record into the engine. Parsing tests pass word lists through Parse, or straight to
 * ParseRenderOptions where the error text matters, and read the fields back. Engine tests append a
 * module name, parse, apply the record to a fresh Engine and compare its getters with a table. No
 * test creates the modules it names, since the names serve only as words to parse. Each parse
 * starts from a new RenderOptions, so no value carries over from an earlier case.
 */
#include "audio/render_options.h"

#include "audio/offline_render.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rdl {
namespace {

// Drops the error text, so it suits tests that care only about the result and the fields.
bool Parse(const std::vector<std::string>& args, RenderOptions& options) {
    std::string error;
    return ParseRenderOptions(args, options, error);
}

// An option with a bad value is refused, and the error names the option.
void ExpectRefused(const std::vector<std::string>& bad) {
    RenderOptions o;
    std::string error;
    // The caller gives the option and its value as two separate words, since the messages below
    // read bad[0] and bad[1]. The module name is added here so that a missing module can't be the
    // reason for the refusal.
    std::vector<std::string> args = bad;
    args.push_back("song.mod");
    EXPECT_FALSE(ParseRenderOptions(args, o, error)) << bad[0] << " " << bad[1];
    EXPECT_NE(error.find(bad[0]), std::string::npos) << error;
}

// Parses a lone module name, so each field checked here holds its default. A changed default has
// to be changed here too.
TEST(RenderOptions, DefaultsMatchThePlayer) {
    RenderOptions o;
    ASSERT_TRUE(Parse({"song.mod"}, o));
    EXPECT_EQ(o.modulePath, "song.mod");
    EXPECT_EQ(o.outputPath, "");
    // outputPath stays empty when no output is named; the name to write is derived from the module
    // only on request, here song.mod to song.wav.
    EXPECT_EQ(EffectiveOutputPath(o), "song.wav");
    EXPECT_EQ(o.rate, 44100);
    EXPECT_EQ(o.bits, 16);
    EXPECT_EQ(o.channels, 2);
    EXPECT_EQ(o.quality, 100);
    EXPECT_EQ(o.speed, 100);
    EXPECT_EQ(o.tempo, 100);
    EXPECT_EQ(o.volume, 100);
    EXPECT_EQ(o.echoVolume, 0);
    EXPECT_EQ(o.echoDelay, 0);
    EXPECT_EQ(o.phase, PhaseChoice::Off);
    EXPECT_EQ(o.pan, "LRRLRLLR");
    EXPECT_DOUBLE_EQ(o.maxSeconds, 3600.0);
    EXPECT_EQ(o.treble, 75);
    EXPECT_EQ(o.bass, 75);
    EXPECT_EQ(o.reverb, 0);
    EXPECT_EQ(o.chorus, 0);
    EXPECT_FALSE(o.info || o.play || o.nonlinear || o.swap || o.ntsc);
    EXPECT_DOUBLE_EQ(o.startSeconds, 0.0);
    EXPECT_FALSE(o.quiet);
}

// Covers both spellings of a value, as the next word and after an equals sign. The value 83.25 has
// an exact binary form, so the comparison doesn't depend on rounding.
TEST(RenderOptions, StartAndQuiet) {
    RenderOptions o;
    ASSERT_TRUE(Parse({"--start", "83.25", "--quiet", "in.mod"}, o));
    EXPECT_DOUBLE_EQ(o.startSeconds, 83.25);
    EXPECT_TRUE(o.quiet);
    RenderOptions p;
    // Zero is also the default, so what this adds is that an explicit start of 0.0 is accepted
    // rather than refused as out of range.
    ASSERT_TRUE(Parse({"--start=0.0", "in.mod"}, p));
    EXPECT_DOUBLE_EQ(p.startSeconds, 0.0);
}

TEST(RenderOptions, EveryOptionReachesItsField) {
    RenderOptions o;
    // The values differ from the defaults, so an option that is parsed but not stored fails its
    // check below. One option uses the equals form among the two-word ones, to show that the forms
    // mix within a single command.
    ASSERT_TRUE(Parse({"--rate",
                       "22050",
                       "--bits=8",
                       "--channels",
                       "1",
                       "--quality",
                       "5",
                       "--speed",
                       "150",
                       "--tempo",
                       "50",
                       "--volume",
                       "200",
                       "--echo-volume",
                       "40",
                       "--echo-delay",
                       "100",
                       "--phase",
                       "speakers",
                       "--nonlinear",
                       "--swap",
                       "--ntsc",
                       "--pan",
                       "lmrs-LRr",
                       "--max-seconds",
                       "1.5",
                       "--treble",
                       "0",
                       "--bass",
                       "100",
                       "--reverb",
                       "30",
                       "--chorus",
                       "60",
                       "in.mod",
                       "-"},
                      o));
    EXPECT_EQ(o.rate, 22050);
    EXPECT_EQ(o.bits, 8);
    EXPECT_EQ(o.channels, 1);
    EXPECT_EQ(o.quality, 5);
    EXPECT_EQ(o.speed, 150);
    EXPECT_EQ(o.tempo, 50);
    EXPECT_EQ(o.volume, 200);
    EXPECT_EQ(o.echoVolume, 40);
    EXPECT_EQ(o.echoDelay, 100);
    EXPECT_EQ(o.phase, PhaseChoice::Speakers);
    EXPECT_TRUE(o.nonlinear && o.swap && o.ntsc);
    // Pan letters are stored in upper case whatever the case typed: lmrs-LRr becomes LMRS-LRR,
    // with the dash kept.
    EXPECT_EQ(o.pan, "LMRS-LRR");
    EXPECT_DOUBLE_EQ(o.maxSeconds, 1.5);
    EXPECT_EQ(o.treble, 0);
    EXPECT_EQ(o.bass, 100);
    EXPECT_EQ(o.reverb, 30);
    EXPECT_EQ(o.chorus, 60);
    EXPECT_EQ(o.modulePath, "in.mod");
    // A single dash is taken as a name, not as an option, and comes back unchanged instead of
    // gaining a .wav ending.
    EXPECT_EQ(EffectiveOutputPath(o), "-");

    RenderOptions p;
    ASSERT_TRUE(Parse({"--phase", "headphones", "--play", "dir/a.b.mod"}, p));
    EXPECT_EQ(p.phase, PhaseChoice::Headphones);
    EXPECT_TRUE(p.play);
    // The derived name drops the directory and replaces only the last extension, so dir/a.b.mod
    // gives a.b.wav.
    EXPECT_EQ(EffectiveOutputPath(p), "a.b.wav");
    RenderOptions q;
    // The double dash ends the options; without it a module name that begins with a dash would be
    // read as one.
    ASSERT_TRUE(Parse({"--info", "--", "-odd.mod"}, q));
    EXPECT_TRUE(q.info);
    EXPECT_EQ(q.modulePath, "-odd.mod");
}

TEST(RenderOptions, RangesAreInclusive) {
    // Mostly values at the very ends of their ranges, such as 8000 and 96000 for the rate. Their
    // neighbours just outside, 7999 and 96001, are in the refused table of the next test, so the
    // two tables must change together.
    const std::vector<std::vector<std::string>> accepted = {
        {"--rate", "8000"},      {"--rate", "96000"},        {"--rate", "11025"}, {"--quality", "100"},
        {"--speed", "50"},       {"--tempo", "150"},         {"--volume", "0"},   {"--echo-volume", "0"},
        {"--echo-delay", "100"}, {"--bits", "16"},           {"--channels", "2"}, {"--phase", "off"},
        {"--pan", "--------"},   {"--max-seconds", "20000"}, {"--chorus", "100"}, {"--start", "0"},
        {"--start", "20000"},
    };
    for (const auto& args : accepted) {
        RenderOptions o;
        std::vector<std::string> full = args;
        full.push_back("m.mod");
        EXPECT_TRUE(Parse(full, o)) << args[0] << " " << args[1];
    }
}

TEST(RenderOptions, BadOptionsAreRejectedWithAReason) {
    // Besides values just out of range, the rows cover an option whose value is missing at the
    // end, no words at all, a third name, two modes that exclude each other, and flags given a
    // value. The nan row matters because nan compares false with both bounds, so a plain check for
    // too low or too high would let it through.
    const std::vector<std::vector<std::string>> rejected = {
        {"--rate", "7999", "m.mod"},
        {"--rate", "96001", "m.mod"},
        {"--rate", "44k", "m.mod"},
        {"--bits", "12", "m.mod"},
        {"--bits", "24", "m.mod"},
        {"--channels", "3", "m.mod"},
        {"--channels", "0", "m.mod"},
        {"--quality", "4", "m.mod"},
        {"--quality", "101", "m.mod"},
        {"--speed", "49", "m.mod"},
        {"--speed", "151", "m.mod"},
        {"--tempo", "49", "m.mod"},
        {"--tempo", "151", "m.mod"},
        {"--volume", "-1", "m.mod"},
        {"--volume", "201", "m.mod"},
        {"--echo-volume", "101", "m.mod"},
        {"--echo-delay", "-5", "m.mod"},
        {"--phase", "loud", "m.mod"},
        {"--pan", "LRRL", "m.mod"},
        {"--pan", "LRRLRLLX", "m.mod"},
        {"--pan", "LRRLRLLRL", "m.mod"},
        {"--max-seconds", "0", "m.mod"},
        {"--max-seconds", "-2", "m.mod"},
        {"--max-seconds", "x", "m.mod"},
        {"--max-seconds", "inf", "m.mod"},
        {"--treble", "101", "m.mod"},
        {"--start", "-1", "m.mod"},
        {"--start", "20001", "m.mod"},
        {"--start", "nan", "m.mod"},
        {"--start", "", "m.mod"},
        {"--quiet=yes", "m.mod"},
        {"--bogus", "m.mod"},
        {"--swap=1", "m.mod"},
        {"m.mod", "--rate"},
        {},
        {"a.mod", "b.wav", "c.wav"},
        {"--info", "--play", "m.mod"},
        {"--volume", "", "m.mod"},
    };
    for (const auto& args : rejected) {
        RenderOptions o;
        std::string error;
        // The whole command is joined for the failure message, because one row is empty and
        // args[0] would not exist there.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_FALSE(ParseRenderOptions(args, o, error)) << shown;
        EXPECT_FALSE(error.empty()) << shown;
    }
}

TEST(RenderOptions, HelpNeedsNoModule) {
    RenderOptions o;
    ASSERT_TRUE(Parse({"--help"}, o));
    EXPECT_TRUE(o.help);
    // rfind with position 0 can match only at the start, so this says that the help text begins
    // with the usage line.
    EXPECT_EQ(RenderHelpText().rfind(RenderUsageLine(), 0), 0u);
    RenderOptions v;
    ASSERT_TRUE(Parse({"--version"}, v));
    EXPECT_TRUE(v.version);
}

// A value out of its range is told with the whole range, both ends.
TEST(RenderOptions, RangeErrorsNameTheRange) {
    // The messages are compared whole, so any rewording must be made here as well. They also tell
    // the two kinds of lower bound apart: --max-seconds must be above 0, while --start may be 0
    // itself.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--max-seconds", "20001", "m.mod"},
         "bad value \"20001\" for --max-seconds (a number of seconds above 0, up to 20000)"},
        {{"--start", "-1", "m.mod"}, "bad value \"-1\" for --start (a number of seconds, 0..20000)"},
        {{"--rate", "7999", "m.mod"}, "bad value \"7999\" for --rate (8000..96000)"},
    };
    for (const auto& [args, expected] : cases) {
        RenderOptions o;
        std::string error;
        EXPECT_FALSE(ParseRenderOptions(args, o, error));
        EXPECT_EQ(error, expected);
    }
}

// A render names one module and one output; --info and --play take every name as a module.
TEST(RenderOptions, InfoAndPlayTakeEveryNameAsAModule) {
    RenderOptions render;
    ASSERT_TRUE(Parse({"a.mod", "b.wav"}, render));
    EXPECT_EQ(render.modulePaths, (std::vector<std::string>{"a.mod"}));
    EXPECT_EQ(render.outputPath, "b.wav");
    for (const std::string mode : {"--info", "--play"}) {
        RenderOptions o;
        ASSERT_TRUE(Parse({mode, "a.mod", "b.mod", "c.mod"}, o)) << mode;
        EXPECT_EQ(o.modulePaths, (std::vector<std::string>{"a.mod", "b.mod", "c.mod"}));
        // modulePath repeats the first entry of modulePaths, so code that handles one module can
        // still read the single field.
        EXPECT_EQ(o.modulePath, "a.mod");
        EXPECT_EQ(o.outputPath, "");
    }
    RenderOptions forced;
    // --force alone leaves the command a render, so the second name is again the output.
    ASSERT_TRUE(Parse({"--force", "a.mod", "b.mod"}, forced));
    EXPECT_TRUE(forced.force);
}

TEST(RenderOptions, PanLettersGiveTheEnginesCodes) {
    const std::string letters = "-LMRSlmrsX";
    // Lower case gives the same code as upper case. A dash and an unknown letter both give 0, so
    // the code alone can't reveal a bad letter; the parser has to refuse it, as it does for
    // LRRLRLLX above.
    const int codes[] = {0, 1, 2, 3, 4, 1, 2, 3, 4, 0};
    for (size_t i = 0; i < letters.size(); ++i) EXPECT_EQ(PanCodeOfLetter(letters[i]), codes[i]) << letters[i];
}

// One command line without its module name, and the engine state expected after it. The rates are
// whole numbers, with fractions cut off.
struct SettingsCase {
    std::vector<std::string> args;
    int32_t mixRate, referenceRate, tempo, echoVolume, echoDelay;
    std::string pans;  // the engine's codes of channels 1 to 8
    bool swap, nonlinear, ntsc, phased;
};

// The values the engine holds after the settings, as the player's sliders and options leave
// them: the reference rate is (200 - speed) % of the mixing rate, which is quality % of the rate.
TEST(RenderOptions, SettingsReachTheEngineAsTheSlidersSetThem) {
    // The third row fixes the order of rounding: 95 % of 22050 is 20947.5, cut to 20947, and 150 %
    // of that is 31420.5, cut to 31420. Taking both percentages before cutting would give 31421.
    // In the pan row, SM-RLLRS becomes 42031134, one digit per channel.
    const SettingsCase cases[] = {
        {{}, 44100, 44100, 100, 0, 0, "13313113", false, false, false, false},
        {{"--quality", "50", "--speed", "120"}, 22050, 17640, 100, 0, 0, "13313113", false, false, false, false},
        {{"--rate", "22050", "--quality", "95", "--speed", "50"},
         20947,
         31420,
         100,
         0,
         0,
         "13313113",
         false,
         false,
         false,
         false},
        {{"--rate", "33075", "--speed", "150", "--tempo", "70"},
         33075,
         16537,
         70,
         0,
         0,
         "13313113",
         false,
         false,
         false,
         false},
        {{"--echo-volume", "60", "--echo-delay", "35", "--pan", "SM-RLLRS"},
         44100,
         44100,
         100,
         60,
         35,
         "42031134",
         false,
         false,
         false,
         false},
        {{"--swap", "--nonlinear", "--ntsc", "--phase", "speakers"},
         44100,
         44100,
         100,
         0,
         0,
         "13313113",
         true,
         true,
         true,
         true},
        {{"--phase", "headphones", "--rate", "8000", "--quality", "5"},
         400,
         400,
         100,
         0,
         0,
         "13313113",
         false,
         false,
         false,
         true},
    };
    for (const SettingsCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("song.mod");
        RenderOptions o;
        ASSERT_TRUE(Parse(args, o));
        Engine engine;
        // Stands in for an audio device by reporting the requested rate as the device's own and
        // claiming success. It holds references to the engine and the options, which is sound here
        // because both live until the end of the loop body.
        engine.SetDeviceStarter([&engine, &o](int32_t, int32_t, int32_t) {
            engine.SetDeviceRate(o.rate);
            return true;
        });
        ASSERT_TRUE(engine.EngineOpen(o.rate, o.bits, o.channels));
        // Applied after the engine is opened, so the rates read below reflect both the opened
        // format and the percentages.
        engine.ApplySettings(o);
        // args[0] exists even for the row without options, because the module name was appended.
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(engine.MixRate(), c.mixRate);
        EXPECT_EQ(engine.ReferenceRate(), c.referenceRate);
        EXPECT_EQ(engine.TempoPercent(), c.tempo);
        EXPECT_EQ(engine.GetEchoVolume(), c.echoVolume);
        EXPECT_EQ(engine.GetEchoDelay(), c.echoDelay);
        std::string pans;
        // Each code is a single digit from 0 to 4, so the eight channels fit in one string and a
        // mismatch shows them all at once.
        for (int ch = 0; ch < 8; ++ch) pans += static_cast<char>('0' + engine.ChannelPan(ch));
        EXPECT_EQ(pans, c.pans);
        EXPECT_EQ(engine.SwapChannels(), c.swap);
        EXPECT_EQ(engine.Nonlinear(), c.nonlinear);
        EXPECT_EQ(engine.Ntsc(), c.ntsc);
        EXPECT_EQ(engine.PhasedAudio(), c.phased);
    }
}

}  // namespace
}  // namespace rdl

namespace rdl {
namespace {

// The unnamed namespace reopened above is the same one as before within this source file, so Parse
// and ExpectRefused can be used here.
TEST(RenderOptions, InterpolationAndSeparationReachTheEngine) {
    // The engine holds the interpolation as a number: none is 0, linear 1, cubic 2 and sinc 3.
    // Only the words are accepted on the command line, which is why the value 3 is among the
    // refused ones below.
    const struct {
        std::vector<std::string> args;
        int32_t interpolation;
        int32_t separation;
    } cases[] = {
        {{}, 0, 100},
        {{"--interpolation", "linear"}, 1, 100},
        {{"--interpolation=cubic", "--separation", "0"}, 2, 0},
        {{"--interpolation", "sinc", "--separation=65"}, 3, 65},
        {{"--interpolation", "none", "--separation", "100"}, 0, 100},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::vector<std::string> args = c.args;
        args.push_back("song.mod");
        ASSERT_TRUE(Parse(args, o)) << args[0];
        Engine engine;
        // The engine is not opened here; these two settings can be read back without a device.
        engine.ApplySettings(o);
        EXPECT_EQ(engine.Interpolation(), c.interpolation) << args[0];
        EXPECT_EQ(engine.Separation(), c.separation) << args[0];
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--interpolation", "spline"},
                                                                                     {"--interpolation", "3"},
                                                                                     {"--separation", "101"},
                                                                                     {"--separation", "-1"}}) {
        ExpectRefused(bad);
    }
}

TEST(RenderOptions, SubsongRepeatAndFade) {
    // Subsongs count from 1, which is also the default, so 0 is refused below. A repeat count of
    // -1 is accepted, while -2 is refused.
    const struct {
        std::vector<std::string> args;
        int32_t subsong;
        int32_t repeats;
        double fade;
    } cases[] = {
        {{}, 1, 0, 0.0},
        {{"--subsong", "3"}, 3, 0, 0.0},
        {{"--repeat", "2", "--fade=5"}, 1, 2, 5.0},
        {{"--repeat=-1", "--fade", "0.5", "--subsong=2"}, 2, -1, 0.5},
        {{"--fade", "0"}, 1, 0, 0.0},
    };
    for (const auto& c : cases) {
        RenderOptions o;
        std::vector<std::string> args = c.args;
        args.push_back("song.mod");
        ASSERT_TRUE(Parse(args, o)) << args[0];
        EXPECT_EQ(o.subsong, c.subsong) << args[0];
        EXPECT_EQ(o.songRepeats, c.repeats) << args[0];
        // Exact equality works because 0.5, 5 and 0 have exact binary forms; a new row with a fade
        // such as 0.1 relies on both sides being rounded alike.
        EXPECT_EQ(o.fadeSeconds, c.fade) << args[0];
        // The repeats are the engine's, through the settings record.
        Engine engine;
        engine.ApplySettings(o);
        EXPECT_EQ(engine.SongRepeats(), c.repeats) << args[0];
        // Reads the count a second time from the engine's settings record, so the getter and the
        // record can't drift apart unnoticed.
        EXPECT_EQ(engine.Settings().songRepeats, c.repeats) << args[0];
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--subsong", "0"}, {"--subsong", "x"}, {"--repeat", "-2"}, {"--fade", "-1"}, {"--fade", "nan"}}) {
        ExpectRefused(bad);
    }
}

}  // namespace
}  // namespace rdl
