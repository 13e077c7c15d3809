/*
 * Builds small module images with ModuleBuilder, sometimes cuts or pads the bytes, loads them into
 * an engine and compares what it reports with values worked out by hand. Most images go through
 * memory, and one test takes the route over a file on disk. The checks read the public getters as
 * well as the loaded module itself, whose pattern and sample pointers lead into the engine's image
 * of the file. No engine is shared between tests. A test that plays opens the engine and loads the
 * module before it calls Play().
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using test::SampleDef;

std::vector<uint8_t> Bytes(const ModuleBuilder& b) {
    return b.Build();
}

bool LoadBytes(Engine& e, const std::vector<uint8_t>& bytes) {
    return e.LoadModuleFromMemory(bytes.data(), bytes.size());
}

TEST(Loader, FileSizeLimits) {
    struct Case {
        size_t size;
        bool ok;
        int32_t status;
    };
    // 2048 bytes is the smallest size accepted, so the cases stand on both sides of that limit and
    // at the empty input.
    for (const Case c : {Case{2047, false, FileError}, Case{2048, true, Ready}, Case{0, false, FileError}}) {
        std::vector<uint8_t> bytes = Bytes(ModuleBuilder().Tag("").MinimumSize(0));
        bytes.resize(c.size, 0);
        // The song length follows a 20-byte title and 15 sample headers of 30 bytes: 20 + 450 =
        // 470. The size check keeps the write inside the vector for the empty case.
        if (c.size >= 600) bytes[470] = 1;  // song length 1 in the 15-sample layout
        Engine e;
        EXPECT_EQ(LoadBytes(e, bytes), c.ok) << c.size;
        EXPECT_EQ(e.Status(), c.status) << c.size;
    }
}

TEST(Loader, ReadsFromAFileAndReportsMissingFiles) {
    // The process number in the name keeps test runs that go on at the same time out of each
    // other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rdl_loader_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.mod").string();
    ASSERT_TRUE(ModuleBuilder().Title("from disk").Sample(1, test::ConstantSample(100, 1)).WriteTo(path));
    Engine e;
    EXPECT_TRUE(e.LoadModule(path));
    EXPECT_EQ(e.GetModuleTitle(), "from disk");
    // A failed load does not fall back to the module loaded before: the title is empty afterwards.
    EXPECT_FALSE(e.LoadModule((dir / "missing.mod").string()));
    EXPECT_EQ(e.Status(), FileError);
    EXPECT_EQ(e.GetModuleTitle(), "") << "the previous module is gone";
    std::filesystem::remove_all(dir);
}

TEST(Loader, TagsChooseLayoutAndChannels) {
    struct Case {
        std::string tag;
        int channels;
        std::string described;
    };
    for (const Case& c :
         {Case{"M.K.", 4, "M.K."}, Case{"M&K!", 4, "M&K!"}, Case{"FLT4", 4, "FLT4"}, Case{"4CHN", 4, "4CHN"},
          Case{"6CHN", 6, "6CHN"}, Case{"FLT6", 6, "FLT6"}, Case{"8CHN", 8, "8CHN"}, Case{"FLT8", 8, "FLT8"}}) {
        Engine e;
        ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().Tag(c.tag).Channels(c.channels))) << c.tag;
        EXPECT_EQ(e.GetChannelCount(), c.channels);
        // The size is rounded to the nearest kB by adding 512 before the division, so the
        // expectation is computed from the same bytes that were loaded.
        EXPECT_EQ(e.ModuleDescription(),
                  std::to_string((Bytes(ModuleBuilder().Tag(c.tag).Channels(c.channels)).size() + 512) / 1024) +
                      "kB MOD " + c.described);
    }
}

TEST(Loader, DescriptionOfA100000ByteFile) {
    Engine e;
    ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().MinimumSize(100000)));
    // 100000 / 1024 is 97.66, which rounds up to 98.
    EXPECT_EQ(e.ModuleDescription(), "98kB MOD M.K.");
    EXPECT_EQ(e.GetChannelCount(), 4);
}

TEST(Loader, UntaggedFileIsFifteenSamplesFourChannels) {
    ModuleBuilder b;
    b.Tag("").Sample(1, test::ConstantSample(64, 5)).Sample(15, test::ConstantSample(64, 6)).Cell(0, 0, 0, 1, 428);
    const std::vector<uint8_t> bytes = b.Build();
    // Title, 15 headers, song length, one more byte and 128 order entries: 20 + 450 + 1 + 1 + 128
    // = 600.
    EXPECT_EQ(b.PatternOffset(), 600);
    Engine e;
    ASSERT_TRUE(LoadBytes(e, bytes));
    EXPECT_EQ(e.GetChannelCount(), 4);
    EXPECT_NE(e.ModuleDescription().find("Orig"), std::string::npos);
    EXPECT_TRUE(e.SampleHasData(15));
    EXPECT_FALSE(e.SampleHasData(16));
    // Patterns are not copied out; the pointer leads straight into the image and is valid only as
    // long as that is.
    EXPECT_EQ(e.Module().patterns[0], e.Module().image.get() + 600);
    EXPECT_EQ(e.Module().samples[1].data[0], 5);
    // Samples 2 to 14 have no data, so sample 15 follows directly on sample 1. A wrong header size
    // would make this byte come out differently.
    EXPECT_EQ(e.Module().samples[15].data[0], 6);
}

TEST(Loader, SampleHeaders) {
    ModuleBuilder b;
    SampleDef tiny = test::ConstantSample(2, 9);  // one word: absent
    SampleDef loud = test::ConstantSample(100, 3);
    loud.volume = 200;
    // Only the low four bits count: 0x1F becomes 15.
    loud.finetune = 0x1F;
    SampleDef shortLoop = test::LoopedSample(ModuleBuilder::Constant(100, 4), 10, 2);  // loop of 1 word
    SampleDef longLoop = test::LoopedSample(ModuleBuilder::Constant(100, 5), 80, 40);  // reaches past the end
    SampleDef tail = test::LoopedSample(ModuleBuilder::Constant(100, 6), 10, 20);      // bytes behind the loop
    b.Sample(1, tiny).Sample(2, loud).Sample(3, shortLoop).Sample(4, longLoop).Sample(5, tail);
    Engine e;
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const ModuleData& m = e.Module();
    EXPECT_FALSE(e.SampleHasData(1));
    EXPECT_EQ(m.samples[1].length, 0);
    EXPECT_EQ(m.samples[2].volume, 64);
    EXPECT_EQ(m.samples[2].finetune, 15);
    EXPECT_EQ(m.samples[2].data[0], 3) << "the absent sample takes no bytes";
    EXPECT_EQ(m.samples[3].loopData, nullptr);
    EXPECT_EQ(m.samples[3].loopLength, 0);
    // The loop would run from 80 to 120 in a sample of 100 bytes, so it is cut to the 20 that
    // exist.
    EXPECT_EQ(m.samples[4].loopLength, 20);
    EXPECT_EQ(m.samples[4].length, 100);
    // A looped sample ends with its loop: 10 + 20 = 30, and the 70 bytes behind it are never
    // played.
    EXPECT_EQ(m.samples[5].length, 30);
    EXPECT_EQ(m.samples[5].loopData, m.samples[5].data + 10);
    EXPECT_EQ(m.samples[6].data, nullptr);
    // Samples 2 to 5 count; the one-word sample 1 does not.
    EXPECT_EQ(e.GetSampleCount(), 4);
    EXPECT_EQ(e.GetSampleName(2), "constant");
    EXPECT_EQ(e.GetSampleName(0), "");
}

TEST(Loader, OrderListAndPatternCount) {
    ModuleBuilder b;
    b.Order({0, 1, 200}).OrderEntry(100, 40);  // 200 reads as 0; entry 100 lies beyond the song
    Engine e;
    ASSERT_TRUE(test::LoadBuilt(e, b.PatternsInFile(41)));
    EXPECT_EQ(e.Module().order[2], 0);
    // The highest number in the whole order list decides, even in an entry past the song's end: 40
    // gives 41 patterns. The 200 has no part in it, as it reads as 0.
    EXPECT_EQ(e.GetPatternCount(), 41);
    EXPECT_EQ(e.GetSongLength(), 3);
}

TEST(Loader, RejectedModules) {
    struct Case {
        int songLength;
        bool ok;
        int32_t status;
        int32_t songLengthLoaded;
    };
    // A song length of 0 is refused and leaves the engine Idle, not in FileError as a file of bad
    // size does. Lengths over 128 are accepted and cut to the size of the order list.
    for (const Case c : {Case{0, false, Idle, 0}, Case{129, true, Ready, 128}, Case{255, true, Ready, 128}}) {
        Engine e;
        EXPECT_EQ(test::LoadBuilt(e, ModuleBuilder().SongLength(c.songLength)), c.ok) << c.songLength;
        EXPECT_EQ(e.Status(), c.status);
        EXPECT_EQ(e.GetSongLength(), c.songLengthLoaded);
        if (!c.ok) {
            EXPECT_EQ(e.ModuleDescription(), "");
        }
    }
}

TEST(Loader, SampleCutAtTheEndOfTheFile) {
    ModuleBuilder b;
    // Without padding the sample's last byte is also the file's last, so what is cut off below
    // comes from the sample alone.
    b.Sample(1, test::ConstantSample(1000, 7)).MinimumSize(0);
    std::vector<uint8_t> bytes = b.Build();
    bytes.resize(bytes.size() - 300);
    Engine e;
    ASSERT_TRUE(LoadBytes(e, bytes));
    const SampleInfo& s = e.Module().samples[1];
    EXPECT_EQ(s.length, 700);
    // The shortened sample must end exactly where the image does; one byte more would be read from
    // outside it.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(s.data) + s.length, e.Module().image.get() + bytes.size());
}

TEST(Loader, PatternsBeyondTheFileReadAsEmpty) {
    ModuleBuilder b;
    b.Order({0, 1}).PatternsInFile(1).MinimumSize(0);
    // F01 sets one tick per row, which makes the tick count below equal to the number of rows.
    b.Cell(0, 0, 0, 0, 0, 0xF, 1);
    std::vector<uint8_t> bytes = b.Build();
    // Keeps the file at or above the smallest accepted size, so that the missing pattern is what
    // gets tested.
    bytes.resize(std::max<size_t>(bytes.size(), 2048));
    Engine e;
    ASSERT_TRUE(LoadBytes(e, bytes));
    EXPECT_NE(e.Module().patterns[0], nullptr);
    EXPECT_EQ(e.Module().patterns[1], nullptr);
    e.EngineOpen(44100, 16, 2);
    ASSERT_TRUE(LoadBytes(e, bytes));
    e.Play();
    // The limit of 1000 ends the loop even if the song never does.
    int ticks = 0;
    while (e.AdvanceTickOnly() && ticks < 1000) ++ticks;
    EXPECT_EQ(e.Status(), Ready) << "the empty pattern plays through to the end";
    // Two patterns of 64 rows take 128 calls, but the last one returns false as the song ends and
    // is not counted, leaving 127.
    EXPECT_EQ(ticks, 64 + 64 - 1) << "speed 1 from F01 holds over both patterns";
}

TEST(Loader, UnloadClearsTheModuleButKeepsPans) {
    Engine e;
    e.EngineOpen(44100, 16, 2);
    // Set before the load, so the final check covers the pan surviving both the load and the
    // unload.
    e.SetChannelPan(2, PanWide);
    ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().Sample(1, test::ConstantSample(64, 1))));
    e.UnloadModule();
    EXPECT_EQ(e.Status(), Idle);
    EXPECT_EQ(e.ModuleDescription(), "");
    EXPECT_EQ(e.GetChannelCount(), 0);
    EXPECT_EQ(e.GetModuleTitle(), "");
    EXPECT_FALSE(e.SampleHasData(1));
    EXPECT_EQ(e.ChannelPan(2), PanWide);
}

TEST(Loader, SampleFlagsAndMute) {
    Engine e;
    ASSERT_TRUE(test::LoadBuilt(e, ModuleBuilder().Sample(3, test::ConstantSample(64, 1))));
    EXPECT_TRUE(e.SampleIsAudible(3));
    e.ToggleSampleMute(3);
    EXPECT_FALSE(e.SampleIsAudible(3));
    // Muting changes whether the sample is audible, not whether it has data.
    EXPECT_TRUE(e.SampleHasData(3));
    e.ToggleSampleMute(3);
    EXPECT_TRUE(e.SampleIsAudible(3));
    // Samples are numbered 1 to 31, so 0 and 32 lie just outside the range and the other two well
    // away from it. Each query must answer with false or an empty name instead of reading past the
    // table.
    for (int i : {-1, 0, 32, 1000}) {
        EXPECT_FALSE(e.SampleHasData(i));
        EXPECT_FALSE(e.SampleIsAudible(i));
        EXPECT_FALSE(e.SampleIsSounding(i));
        EXPECT_EQ(e.GetSampleName(i), "");
        e.ToggleSampleMute(i);
    }
}

}  // namespace
}  // namespace rdl
