// The offline render of a module's songs: a chosen subsong, repeats that play the song again
// seamlessly, and the fade at the end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/offline_render.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::SampleDef;

class RenderSubsong : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("rondelay-subsong-" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Write(const ModuleBuilder& b) {
        const std::string path = (m_dir / "song.mod").string();
        EXPECT_TRUE(b.WriteTo(path));
        return path;
    }
    fs::path m_dir;
};

std::vector<int16_t> Render(const RenderOptions& options, std::string* error = nullptr) {
    OfflineRender render(options);
    if (!render.Open()) {
        if (error != nullptr) *error = render.OpenError();
        return {};
    }
    render.Start();
    std::vector<int16_t> values;
    while (const size_t bytes = render.NextBuffer()) {
        const uint8_t* b = render.Buffer();
        for (size_t i = 0; i + 1 < bytes; i += 2) values.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    }
    return values;
}

// Mixed frames of the song the options choose (repeats counted), the render's frames too.
int64_t SongFrames(const RenderOptions& options) {
    OfflineRender render(options);
    if (!render.Open()) return -1;
    return render.GetSong().ScanSongFrames(int64_t{1} << 40);
}

// A one-shot note on row 0 that ends long before the song does, speed 2: every pass of the
// song starts from the same silence, so a repeat is the first pass again. Song 2 (position 1)
// is reached only by choosing it.
ModuleBuilder CleanLoop() {
    ModuleBuilder b;
    b.Title("clean loop").Channels(4);
    b.Sample(1, SampleDef{"ping", ModuleBuilder::Square(512, 16, 90), 0, 0, 64, 0, -1});
    b.Sample(2, SampleDef{"pong", ModuleBuilder::Square(512, 8, 50), 0, 0, 64, 0, -1});
    b.Order({0, 1});
    b.Cell(0, 0, 0, 1, 428, 0xF, 2);
    b.Cell(0, 15, 1, 0, 0, 0xB, 0);
    b.Cell(1, 0, 0, 2, 214, 0xF, 2);
    b.Cell(1, 7, 1, 0, 0, 0xB, 1);
    return b;
}

TEST_F(RenderSubsong, RepeatsAreTheSongRenderedAgain) {
    const std::string path = Write(CleanLoop());
    for (const bool accurate : {true, false}) {
        SCOPED_TRACE(accurate ? "accurate" : "classic");
        RenderOptions o;
        o.modulePath = path;
        o.accurate = accurate;
        const int64_t frames = SongFrames(o);
        ASSERT_GT(frames, 0);
        const std::vector<int16_t> once = Render(o);
        o.songRepeats = 2;
        // A pass that is not the last also plays out its last tick, which the song's end cuts.
        const int64_t tick = (SongFrames(o) - 3 * frames) / 2;
        EXPECT_GT(tick, 0);
        EXPECT_LT(tick, frames / 10);
        const std::vector<int16_t> thrice = Render(o);
        ASSERT_GE(thrice.size(), static_cast<size_t>((3 * frames + 2 * tick) * 2));
        const std::vector<int16_t> first(once.begin(), once.begin() + frames * 2);
        for (int pass = 0; pass < 3; ++pass) {
            const auto at = thrice.begin() + pass * (frames + tick) * 2;
            EXPECT_EQ(std::vector<int16_t>(at, at + frames * 2), first) << "pass " << pass;
        }
    }
}

TEST_F(RenderSubsong, TheChosenSongIsRenderedAndAMissingOneIsAnError) {
    const std::string path = Write(CleanLoop());
    RenderOptions o;
    o.modulePath = path;
    o.accurate = true;
    const int64_t first = SongFrames(o);
    o.subsong = 2;
    const int64_t second = SongFrames(o);
    EXPECT_EQ(first * 15, second * 31);  // 8 rows against 16 at speed 2: 15 ticks against 31
    const std::vector<int16_t> values = Render(o);
    ASSERT_GE(values.size(), static_cast<size_t>(second * 2));
    // The output ends within the buffer after the song's last frame: silence after it.
    for (size_t i = static_cast<size_t>(second * 2); i < values.size(); ++i) ASSERT_EQ(values[i], 0) << i;
    // The second song's faster square: more sign changes per frame than the first song's.
    int changes = 0;
    for (int64_t i = 2; i < 2000; i += 2) changes += (values[i] > 0) != (values[i - 2] > 0) ? 1 : 0;
    EXPECT_GT(changes, 30);

    o.subsong = 3;
    std::string error;
    EXPECT_TRUE(Render(o, &error).empty());
    EXPECT_NE(error.find("no subsong 3 (it has 2)"), std::string::npos) << error;
}

TEST_F(RenderSubsong, TheFadeFallsLinearlyToSilenceAtTheEnd) {
    // A looped constant level: every frame before the fade is the same.
    ModuleBuilder b;
    b.Title("fade").Channels(4);
    b.Sample(1, SampleDef{"level", ModuleBuilder::Constant(256, 100), 0, 256, 64, 0, -1});
    b.Order({0});
    b.Cell(0, 0, 0, 1, 428);
    RenderOptions o;
    o.modulePath = Write(b);
    o.channels = 1;
    const int64_t frames = SongFrames(o);
    const std::vector<int16_t> plain = Render(o);
    ASSERT_GE(plain.size(), static_cast<size_t>(frames));
    const int16_t level = plain[static_cast<size_t>(frames / 2)];
    ASSERT_NE(level, 0);
    for (const double seconds : {1.0, 2.5}) {
        SCOPED_TRACE(seconds);
        o.fadeSeconds = seconds;
        const std::vector<int16_t> faded = Render(o);
        ASSERT_EQ(faded.size(), plain.size());
        const auto length = static_cast<int64_t>(seconds * o.rate);
        const int64_t begin = frames - length;
        for (int64_t i = 1000; i < begin; i += 997)
            ASSERT_EQ(faded[static_cast<size_t>(i)], plain[static_cast<size_t>(i)]);
        EXPECT_EQ(faded[static_cast<size_t>(begin)], level);
        EXPECT_NEAR(faded[static_cast<size_t>(begin + length / 2)], level / 2, 1);
        EXPECT_NEAR(faded[static_cast<size_t>(frames - 1)], 0, std::abs(level) / 1000 + 1);
        for (size_t i = static_cast<size_t>(frames); i < faded.size(); ++i) ASSERT_EQ(faded[i], 0);
    }
    // A fade longer than the render fades all of it, from its first frame.
    o.fadeSeconds = 1000;
    const std::vector<int16_t> whole = Render(o);
    EXPECT_LT(std::abs(whole[static_cast<size_t>(frames / 2)]), std::abs(level) / 2 + 1);
}

}  // namespace
}  // namespace rdl
