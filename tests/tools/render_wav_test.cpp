// The size a pipe is told before the data: the scan of the song's length must give exactly the
// bytes the render then writes, for every ending, rate, quality and limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "audio/offline_render.h"
#include "audio/render_wav.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::SampleDef;

int64_t CountRenderedBytes(const RenderOptions& options) {
    OfflineRender render(options);
    if (!render.Open()) return -1;
    render.Start();
    int64_t total = 0;
    while (const size_t bytes = render.NextBuffer()) total += static_cast<int64_t>(bytes);
    return total;
}

// One channel plays a looped square; the song sets its tempo on row 0 and its speed on row 1 (one
// F command per row counts) and breaks on `row`, so its length in ticks and the frames per tick
// both vary from case to case.
ModuleBuilder Song(int speed, int tempo, int row) {
    ModuleBuilder b;
    b.Title("length").Channels(4);
    b.Sample(1, SampleDef{"square", ModuleBuilder::Square(256, 16, 100), 0, 256, 64, 0, -1});
    b.Order({0});
    b.Cell(0, 0, 0, 1, 428, 0xF, tempo);
    b.Cell(0, 1, 1, 0, 0, 0xF, speed);
    b.Cell(0, row, 2, 0, 0, 0xD, 0x00);
    return b;
}

TEST(PipeHeader, ScannedSizeIsTheRenderedSize) {
    const fs::path dir = fs::temp_directory_path() / ("rondelay-pipe-header-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path module = dir / "song.mod";
    struct Setting {
        int32_t rate, bits, channels, quality, speed, tempo;
        double maxSeconds;
    };
    const Setting settings[] = {
        {44100, 16, 2, 100, 100, 100, 3600}, {44100, 8, 1, 100, 100, 100, 3600}, {22050, 16, 2, 100, 100, 100, 3600},
        {44100, 16, 2, 50, 100, 100, 3600},  {44100, 16, 1, 73, 100, 100, 3600}, {11025, 8, 2, 37, 100, 100, 3600},
        {48000, 16, 2, 100, 60, 140, 3600},  {32000, 16, 2, 90, 150, 50, 3600},  {44100, 16, 2, 100, 100, 100, 0.5},
        {44100, 16, 2, 50, 100, 100, 0.25},  {8000, 8, 1, 5, 100, 100, 3600},    {8000, 8, 1, 100, 100, 100, 3600},
    };
    struct SongCase {
        int speed, tempo, row;
    };
    // Short and long ticks, early and late breaks: the song's end falls at many places within a
    // buffer. At 8000 frames/s (160 a tick, buffers of 224) the 7 ticks of
    // {1, 125, 2} end on a boundary.
    const SongCase songs[] = {{1, 125, 1},  {1, 125, 2}, {1, 255, 5},  {2, 32, 3}, {6, 125, 7}, {3, 200, 11},
                              {1, 100, 63}, {5, 77, 40}, {4, 150, 24}, {1, 33, 9}, {1, 125, 7}, {1, 125, 14}};
    for (const SongCase& song : songs) {
        ASSERT_TRUE(Song(song.speed, song.tempo, song.row).WriteTo(module.string()));
        for (const Setting& s : settings) {
            RenderOptions o;
            o.modulePath = module.string();
            o.rate = s.rate;
            o.bits = s.bits;
            o.channels = s.channels;
            o.quality = s.quality;
            o.speed = s.speed;
            o.tempo = s.tempo;
            o.maxSeconds = s.maxSeconds;
            SCOPED_TRACE(testing::Message()
                         << "speed " << song.speed << " tempo " << song.tempo << " row " << song.row << " / rate "
                         << s.rate << " bits " << s.bits << " channels " << s.channels << " quality " << s.quality
                         << " speed% " << s.speed << " tempo% " << s.tempo << " max " << s.maxSeconds);
            EXPECT_EQ(PredictRenderedBytes(o), CountRenderedBytes(o));
        }
    }
    RenderOptions missing;
    missing.modulePath = (dir / "missing.mod").string();
    EXPECT_EQ(PredictRenderedBytes(missing), -1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rdl
