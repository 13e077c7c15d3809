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

std::vector<uint8_t> RenderedBytes(const RenderOptions& options, int32_t batchBuffers) {
    OfflineRender render(options);
    render.SetBatchBuffers(batchBuffers);
    if (!render.Open()) return {};
    render.Start();
    std::vector<uint8_t> out;
    while (const size_t bytes = render.NextBuffer()) out.insert(out.end(), render.Buffer(), render.Buffer() + bytes);
    return out;
}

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

// Several device buffers filled in one engine call give the bytes of buffers filled one by one:
// the same last buffer where the song ends, the same cut at the limit, the device stage run on
// each buffer alike.
TEST(BatchedRender, ManyBuffersAtOnceAreTheBuffersOneByOne) {
    const fs::path dir = fs::temp_directory_path() / ("rondelay-batched-render-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path module = dir / "song.mod";
    struct Setting {
        int32_t rate, bits, channels, quality, volume, treble;
        double maxSeconds, startSeconds;
    };
    const Setting settings[] = {
        {44100, 16, 2, 100, 100, 75, 3600, 0},   {44100, 16, 2, 50, 100, 75, 3600, 0},
        {22050, 8, 1, 100, 100, 75, 3600, 0},    {11025, 16, 2, 37, 100, 75, 3600, 0},
        {44100, 16, 2, 100, 60, 95, 3600, 0},    {48000, 16, 2, 100, 170, 75, 3600, 0},
        {44100, 16, 2, 50, 100, 75, 0.3, 0},     {8000, 8, 2, 100, 100, 75, 0.07, 0},
        {44100, 16, 2, 100, 100, 75, 3600, 0.2}, {22050, 16, 1, 50, 100, 40, 3600, 0.1},
    };
    struct SongCase {
        int speed, tempo, row;
    };
    const SongCase songs[] = {{1, 125, 1}, {1, 125, 2}, {6, 125, 7}, {2, 32, 3}, {3, 200, 11}, {1, 125, 14}};
    for (const SongCase& song : songs) {
        ASSERT_TRUE(Song(song.speed, song.tempo, song.row).WriteTo(module.string()));
        for (const Setting& s : settings) {
            RenderOptions o;
            o.modulePath = module.string();
            o.rate = s.rate;
            o.bits = s.bits;
            o.channels = s.channels;
            o.quality = s.quality;
            o.volume = s.volume;
            o.treble = s.treble;
            o.maxSeconds = s.maxSeconds;
            o.startSeconds = s.startSeconds;
            SCOPED_TRACE(testing::Message() << "speed " << song.speed << " tempo " << song.tempo << " row " << song.row
                                            << " / rate " << s.rate << " bits " << s.bits << " channels " << s.channels
                                            << " quality " << s.quality << " volume " << s.volume << " treble "
                                            << s.treble << " max " << s.maxSeconds << " start " << s.startSeconds);
            const std::vector<uint8_t> single = RenderedBytes(o, 1);
            // A start past a short song's end renders nothing, whatever the batch.
            if (s.startSeconds == 0) {
                ASSERT_FALSE(single.empty());
            }
            for (const int32_t batch : {2, 3, kRenderBatchBuffers, 32}) {
                EXPECT_TRUE(RenderedBytes(o, batch) == single) << "batch of " << batch;
            }
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rdl
