// Reading module files: what is not a regular file, what is too big to hold whole, and what is
// another format, each refused or bounded with its reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/module_file.h"
#include "tests/engine/engine_test_util.h"

namespace rdl {
namespace {

using test::ModuleBuilder;

class ModuleFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("rdl_module_file_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::string PathOf(const std::string& name) const { return (m_dir / name).string(); }
    static bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && ok;
    }

    std::filesystem::path m_dir;
};

ModuleBuilder SmallSong(const std::string& tag = "M.K.") {
    ModuleBuilder b;
    b.Title("small song").Tag(tag).Sample(1, test::ConstantSample(400, 3)).Cell(0, 0, 0, 1, 428);
    return b;
}

// Opening a FIFO for reading used to wait for a writer for ever; a directory or a device is no
// module either.
TEST_F(ModuleFileTest, OnlyRegularFilesAreRead) {
    const std::string fifo = PathOf("pipe.mod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = PathOf("folder.mod");
    std::filesystem::create_directories(folder);
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c :
         {Case{fifo, "not a regular file"}, Case{folder, "not a regular file"}, Case{"/dev/zero", "not a regular file"},
          Case{"/dev/null", "not a regular file"}, Case{PathOf("missing.mod"), "no such file or directory"}}) {
        Engine e;
        EXPECT_FALSE(e.LoadModule(c.path)) << c.path;
        EXPECT_EQ(e.Status(), FileError) << c.path;
        EXPECT_EQ(e.LoadError(), c.reason) << c.path;
    }
}

TEST_F(ModuleFileTest, ShortFileNamesItsReason) {
    const std::string path = PathOf("short.mod");
    ASSERT_TRUE(Write(path, std::vector<uint8_t>(2047, 0)));
    Engine e;
    EXPECT_FALSE(e.LoadModule(path));
    EXPECT_EQ(e.Status(), FileError);
    EXPECT_EQ(e.LoadError(), "file too small for a MOD module");
}

// A module padded far beyond what its header addresses (a sparse file of 3 GiB here) loads, and
// only the module's part of it is held; the description still tells the file's size.
TEST_F(ModuleFileTest, BytesBeyondTheModuleAreNotRead) {
    const std::vector<uint8_t> song = SmallSong().Build();
    for (const int64_t fileSize : {int64_t{2100000}, int64_t{3} << 30}) {
        const std::string path = PathOf("padded.mod");
        ASSERT_TRUE(Write(path, song));
        ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(fileSize)), 0);
        Engine e;
        ASSERT_TRUE(e.LoadModule(path)) << fileSize << ": " << e.LoadError();
        EXPECT_EQ(e.Module().fileSize, static_cast<int32_t>(song.size())) << fileSize;
        EXPECT_EQ(e.ModuleDescription(), std::to_string((fileSize + 512) / 1024) + "kB MOD M.K.");
        EXPECT_EQ(e.Module().samples[1].length, 400);
        EXPECT_EQ(e.LoadError(), "");
    }
}

TEST(ModuleExtent, CountsHeaderPatternsAndSamples) {
    struct Case {
        ModuleBuilder builder;
        size_t extent;
    };
    ModuleBuilder sixChannels = SmallSong("6CHN").Channels(6);
    sixChannels.Order({0, 3});
    ModuleBuilder bigSample;
    bigSample.Sample(2, test::ConstantSample(65535 * 2, 1)).Sample(3, test::ConstantSample(2, 1));
    for (const Case& c : {Case{SmallSong(), 1084 + 1024 + 400}, Case{sixChannels, 1084 + 4 * 1536 + 400},
                          Case{SmallSong(""), 600 + 1024 + 400}, Case{bigSample, 1084 + 1024 + 131070}}) {
        std::vector<uint8_t> bytes = c.builder.Build();
        bytes.resize(bytes.size() + 5000, 0);
        EXPECT_EQ(ModuleExtent(bytes.data(), bytes.size()), std::max<size_t>(c.extent, kMinModuleFileSize));
    }
    std::vector<uint8_t> cut = SmallSong().Build();
    cut.resize(2100);
    EXPECT_EQ(ModuleExtent(cut.data(), cut.size()), 2100u) << "never more than there is";
}

// Files of other module formats named ".mod" used to load as 15-sample modules and play noise.
TEST(ModuleCheck, OtherFormatsAreRefusedByName) {
    struct Case {
        size_t offset;
        std::string signature;
        bool tagged;
        std::string reason;  // empty: loads
    };
    const std::vector<Case> cases = {
        {0, "Extended Module: ", false, "not a MOD file (XM module)"},
        {0, "Extended Module: ", true, "not a MOD file (XM module)"},
        {44, "SCRM", false, "not a MOD file (S3M module)"},
        {0, "IMPM", false, "not a MOD file (IT module)"},
        {0, "IMPM", true, "not a MOD file (IT module)"},
        {0, std::string("MTM\x10", 4), false, "not a MOD file (MTM module)"},
        {0, "if", false, "not a MOD file (669 module)"},
        {0, "JN", false, "not a MOD file (669 module)"},
        {0, "OKTASONG", false, "not a MOD file (Oktalyzer module)"},
        {0, "MMD0", false, "not a MOD file (MED module)"},
        {0, "MMD3", false, "not a MOD file (MED module)"},
        {0, "if only", true, ""},  // a title of a tagged module, not a signature
        {0, "MMD1 remix", true, ""},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = SmallSong(c.tagged ? "M.K." : "").Build();
        std::memcpy(bytes.data() + c.offset, c.signature.data(), c.signature.size());
        Engine e;
        const bool loaded = e.LoadModuleFromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(loaded, c.reason.empty()) << c.signature;
        EXPECT_EQ(e.LoadError(), c.reason) << c.signature;
        if (!loaded) {
            EXPECT_EQ(e.Status(), BadModule) << c.signature;
        }
    }
}

// Without a tag only the header can tell a 15-sample module; one that no such module can have is
// refused, while real ones (names, volume 64, 128 positions, pattern 127) still load.
TEST(ModuleCheck, TaglessHeadersMustBePlausible) {
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    const size_t volume1 = 20 + 25;
    const std::vector<Case> cases = {
        {"volume 64", volume1, {64}, true},
        {"volume 65", volume1, {65}, false},
        {"song length 128", 470, {128}, true},
        {"song length 129", 470, {129}, false},
        {"song length 0", 470, {0}, false},
        {"order entry 127", 473, {127}, true},
        {"order entry 128", 473, {128}, false},
        {"a few odd name bytes", 20, {'a', 0x01, 'b', 'c'}, true},
        {"binary names", 20, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C}, false},
        {"Latin-1 names", 20, {'K', 0xE4, 's', 'e'}, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = SmallSong("").Build();
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
        Engine e;
        EXPECT_EQ(e.LoadModuleFromMemory(bytes.data(), bytes.size()), c.loads) << c.what;
        EXPECT_EQ(e.LoadError(), c.loads ? "" : "not a MOD file (unrecognised format)") << c.what;
    }
}

TEST(ModuleCheck, ReasonsOfTheOtherRefusals) {
    Engine e;
    std::vector<uint8_t> bytes = SmallSong().SongLength(0).Build();
    EXPECT_FALSE(e.LoadModuleFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(e.LoadError(), "no song (song length 0)");
    bytes.resize(100);
    EXPECT_FALSE(e.LoadModuleFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(e.LoadError(), "file too small for a MOD module");
    bytes = SmallSong().Build();
    EXPECT_TRUE(e.LoadModuleFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(e.LoadError(), "") << "a good load clears the reason";
}

// The duration scan leaves the image as it found it (the jumps it takes are recorded beside the song).
TEST(ModuleScan, LeavesTheImageAsItFoundIt) {
    ModuleBuilder b = SmallSong();
    b.Order({0, 1}).Cell(1, 10, 2, 0, 0, 0xB, 0);  // back to the start once
    Engine e;
    test::OpenAt(e);
    ASSERT_TRUE(test::LoadBuilt(e, b));
    const std::vector<uint8_t> before(e.Module().image.get(), e.Module().image.get() + e.Module().fileSize);
    EXPECT_GT(e.ScanSongFrames(int64_t{1} << 32), 0);
    const std::vector<uint8_t> after(e.Module().image.get(), e.Module().image.get() + e.Module().fileSize);
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace rdl
