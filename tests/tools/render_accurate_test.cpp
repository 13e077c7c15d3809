// rondelay-render --accurate: the option reaches the engine, and --info's duration follows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/offline_render.h"
#include "audio/render_options.h"
#include "audio/render_wav.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

// What --info prints for these options.
std::string InfoText(const RenderOptions& o) {
    std::FILE* out = std::tmpfile();
    if (out == nullptr) return "(no temporary file)";
    EXPECT_EQ(PrintModuleInfo(o, out), 0);
    std::rewind(out);
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return text;
}

TEST(RenderAccurate, TheOptionIsParsedAndApplied) {
    for (bool accurate : {false, true}) {
        std::vector<std::string> args = {"song.mod"};
        if (accurate) args.insert(args.begin(), "--accurate");
        RenderOptions o;
        std::string error;
        ASSERT_TRUE(ParseRenderOptions(args, o, error)) << error;
        EXPECT_EQ(o.accurate, accurate);
        Engine engine;
        engine.ApplySettings(o);
        EXPECT_EQ(engine.Accurate(), accurate);
    }
    RenderOptions o;
    std::string error;
    EXPECT_FALSE(ParseRenderOptions({"--accurate=1", "song.mod"}, o, error));
    EXPECT_NE(RenderHelpText().find("--accurate"), std::string::npos);
}

// Two positions, the second jumping back to the first: the classic rules take the jump once,
// the accurate ones end the song there.
TEST(RenderAccurate, InfoDurationFollowsTheMode) {
    test::ModuleBuilder b;
    b.Order({0, 1}).Cell(1, 63, 0, 0, 0, 0xB, 0);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "rondelay-accurate-info.mod";
    ASSERT_TRUE(b.WriteTo(path.string()));
    for (bool accurate : {false, true}) {
        RenderOptions o;
        o.modulePath = path.string();
        o.accurate = accurate;
        const std::string text = InfoText(o);
        // 64 rows of 0.12 s a pattern; the last tick is not mixed.
        EXPECT_NE(text.find(accurate ? "duration: 15.340" : "duration: 30.700"), std::string::npos) << text;
    }
    std::filesystem::remove(path);
}

TEST(RenderAccurate, TrackerAndTimingOptions) {
    RenderOptions o;
    std::string error;
    ASSERT_TRUE(ParseRenderOptions({"--tracker", "early", "--timing=vblank", "song.mod"}, o, error)) << error;
    EXPECT_EQ(o.tracker, TrackerChoice::Early);
    EXPECT_EQ(o.timing, TimingChoice::VBlank);
    EXPECT_FALSE(ParseRenderOptions({"--timing", "cia", "song.mod"}, o, error));
    EXPECT_NE(error.find("auto, timer or vblank"), std::string::npos) << error;
    EXPECT_FALSE(ParseRenderOptions({"--tracker", "fasttracker", "song.mod"}, o, error));
}

// The info's last lines say how the file is read: the guess, or the choice beside the guess.
TEST(RenderAccurate, InfoSaysHowTheFileIsRead) {
    test::ModuleBuilder b;
    b.Channels(8);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "rondelay-accurate-reading.mod";
    ASSERT_TRUE(b.WriteTo(path.string()));
    struct Case {
        TrackerChoice tracker;
        TimingChoice timing;
        const char* lines;
    };
    for (const Case& c : {Case{TrackerChoice::Auto, TimingChoice::Auto, "tracker: pc\ntiming: timer\n"},
                          Case{TrackerChoice::Amiga, TimingChoice::VBlank,
                               "tracker: amiga (chosen; the file suggests pc)\n"
                               "timing: vblank (chosen; the file suggests timer)\n"}}) {
        RenderOptions o;
        o.modulePath = path.string();
        o.accurate = true;
        o.tracker = c.tracker;
        o.timing = c.timing;
        const std::string text = InfoText(o);
        // The lines follow the duration (the subsongs come after them).
        const size_t at = text.find("duration: ");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(text.find('\n', at) + 1, std::string(c.lines).size()), c.lines) << text;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace rdl
