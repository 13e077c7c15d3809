// The offline render applies the device's tone controls: the flat levels leave the song's bytes
// alone, each other setting changes them the way the control should.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "audio/offline_render.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::SampleDef;

// One channel plays a looped low sine (about 32 Hz at this period) for the first row onwards.
std::vector<uint8_t> RenderSong(const fs::path& module, int32_t treble, int32_t bass, int32_t reverb, int32_t chorus) {
    RenderOptions o;
    o.modulePath = module.string();
    o.maxSeconds = 0.6;
    o.treble = treble;
    o.bass = bass;
    o.reverb = reverb;
    o.chorus = chorus;
    OfflineRender render(o);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function must return one.
    EXPECT_TRUE(render.Open());
    render.Start();
    std::vector<uint8_t> out;
    for (size_t n; (n = render.NextBuffer()) > 0;) out.insert(out.end(), render.Buffer(), render.Buffer() + n);
    return out;
}

double RmsOfSecondHalf(const std::vector<uint8_t>& pcm) {
    double sum = 0.0;
    size_t count = 0;
    // Skips the first half, so the sound's start does not count. Clearing the low bit keeps the
    // index on a 16-bit sample: 10 bytes give 5, rounded down to 4.
    for (size_t at = pcm.size() / 2 & ~size_t{1}; at + 1 < pcm.size(); at += 2, ++count) {
        const double v = static_cast<int16_t>(pcm[at] | (pcm[at + 1] << 8));
        sum += v * v;
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

TEST(RenderTone, TheOfflineRenderAppliesEachToneControl) {
    const fs::path dir = fs::temp_directory_path() / ("rondelay-render-tone-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path module = dir / "low.mod";
    ModuleBuilder b;
    // One sine cycle fills the whole 256-byte loop, so the wave joins itself without a jump.
    b.Sample(1, SampleDef{"low sine", ModuleBuilder::Sine(256, 256, 120), 0, 256, 64, 0, -1});
    b.Order({0});
    b.Cell(0, 0, 0, 1, 428);
    ASSERT_TRUE(b.WriteTo(module.string()));

    const std::vector<uint8_t> flat = RenderSong(module, 75, 75, 0, 0);
    ASSERT_FALSE(flat.empty());
    const double flatRms = RmsOfSecondHalf(flat);
    // The later decibel figures divide by this value, so a silent render has to stop the test
    // here.
    ASSERT_GT(flatRms, 100.0);

    struct Case {
        const char* what;
        int32_t levels[4];
        double minDb;  // change of the low tone's level
        double maxDb;
    };
    // Levels are in the order treble, bass, reverb, chorus; 75, 75, 0, 0 is the flat setting. The
    // limits are ratios to the flat render: 5 to 9 dB means about 1.8 to 2.8 times its level.
    const Case cases[] = {
        {"bass cut", {75, 0, 0, 0}, -30.0, -15.0},
        {"bass boost", {75, 100, 0, 0}, 5.0, 9.0},
        {"treble cut leaves a low tone", {0, 75, 0, 0}, -1.0, 1.0},
        {"reverb", {75, 75, 100, 0}, -6.0, 6.0},
        {"chorus", {75, 75, 0, 100}, -12.0, 3.0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> out = RenderSong(module, c.levels[0], c.levels[1], c.levels[2], c.levels[3]);
        // Equal sizes make both second halves cover the same stretch of the song.
        ASSERT_EQ(out.size(), flat.size()) << c.what;
        const double db = 20.0 * std::log10(RmsOfSecondHalf(out) / flatRms);
        EXPECT_GE(db, c.minDb) << c.what;
        EXPECT_LE(db, c.maxDb) << c.what;
        // The ranges for reverb and chorus include 0 dB, so only a difference in the bytes shows
        // that the effect ran.
        if (c.levels[2] > 0 || c.levels[3] > 0) {
            EXPECT_NE(out, flat) << c.what;
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rdl
