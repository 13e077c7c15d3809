// The per-file choices: kept by content, forgotten when set back to Auto, robust against a
// damaged file, written whole.
#include "audio/file_choices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace rdl {
namespace {

namespace fs = std::filesystem;

class FileChoicesTest : public ::testing::Test {
protected:
    // Each test gets a folder named after itself, so tests do not share files, and leftovers of an
    // aborted run are removed first. The folder is not created here, so a first Remember has to
    // manage without it.
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("rondelay-choices-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        m_path = (m_dir / "Rondelay" / "FILES.TXT").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Write(const std::string& text) {
        fs::create_directories(fs::path(m_path).parent_path());
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before the test reads it.
        std::ofstream(m_path, std::ios::binary) << text;
    }
    fs::path m_dir;
    std::string m_path;
};

TEST_F(FileChoicesTest, AChoiceIsKeptByContentAndAutoForgetsIt) {
    const FileChoices choices(m_path);
    FileReading found;
    EXPECT_FALSE(choices.Find(1, found)) << "no file yet";
    ASSERT_TRUE(choices.Remember(1, {TrackerChoice::Pc, TimingChoice::VBlank}));
    // One choice other than Auto is enough for an entry to be kept.
    ASSERT_TRUE(choices.Remember(2, {TrackerChoice::Auto, TimingChoice::Timer}));
    ASSERT_TRUE(choices.Find(1, found));
    EXPECT_EQ(found.tracker, TrackerChoice::Pc);
    EXPECT_EQ(found.timing, TimingChoice::VBlank);
    ASSERT_TRUE(choices.Find(2, found));
    EXPECT_EQ(found.tracker, TrackerChoice::Auto);
    EXPECT_EQ(found.timing, TimingChoice::Timer);
    // A default reading removes the entry instead of storing one.
    ASSERT_TRUE(choices.Remember(1, {}));
    EXPECT_FALSE(choices.Find(1, found));
    EXPECT_TRUE(choices.Find(2, found)) << "the others stay";
    EXPECT_FALSE(fs::exists(m_path + ".tmp")) << "the temporary name is renamed";
}

TEST_F(FileChoicesTest, BadLinesAreSkipped) {
    // Between the good lines aa and ff, each bad line breaks one thing: no fields at all, an
    // unknown tracker word, a key of 15 digits instead of 16, an extra word, a key with non-hex
    // letters, and bytes that are not text.
    Write(
        "00000000000000aa pc vblank\n"
        "garbage\n"
        "00000000000000bb martian timer\n"
        "0000000000000cc early timer\n"
        "00000000000000dd early timer extra\n"
        "zz000000000000ee early timer\n"
        "\xff\xfe\x01\n"
        "00000000000000ff early auto\n");
    const FileChoices choices(m_path);
    FileReading found;
    EXPECT_TRUE(choices.Find(0xaa, found));
    // The keys are what a too lenient parser would make of the bad lines, such as 0xcc from the
    // short one.
    for (uint64_t bad : {0xbbull, 0xccull, 0xddull, 0xeeull}) EXPECT_FALSE(choices.Find(bad, found)) << bad;
    ASSERT_TRUE(choices.Find(0xff, found));
    EXPECT_EQ(found.tracker, TrackerChoice::Early);
    // Rewriting keeps the good lines only.
    ASSERT_TRUE(choices.Remember(0x11, {TrackerChoice::Amiga, TimingChoice::Auto}));
    std::ifstream in(m_path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The entries come out ordered by key, so 0x11 stands first although it was added last, and
    // keys are padded to 16 lowercase digits.
    EXPECT_EQ(text, "0000000000000011 amiga auto\n00000000000000aa pc vblank\n00000000000000ff early auto\n");
}

TEST_F(FileChoicesTest, TheHashIsOfTheContent) {
    fs::create_directories(m_dir);
    const std::string a = (m_dir / "a.mod").string();
    const std::string b = (m_dir / "b.mod").string();
    std::ofstream(a, std::ios::binary) << "same bytes";
    std::ofstream(b, std::ios::binary) << "same bytes";
    uint64_t ha = 0, hb = 0;
    ASSERT_TRUE(ContentHash(a, ha));
    ASSERT_TRUE(ContentHash(b, hb));
    EXPECT_EQ(ha, hb);
    const std::string text = "same bytes";
    // The overload for bytes in memory must agree with the one that reads a file, so that either
    // can look up the same entry.
    EXPECT_EQ(ha, ContentHash(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // Opening replaces the old content, so the same path now has to give another hash.
    std::ofstream(b, std::ios::binary) << "other bytes";
    ASSERT_TRUE(ContentHash(b, hb));
    EXPECT_NE(ha, hb);
    // A file that cannot be read is reported by the return value; ha is not used after this.
    EXPECT_FALSE(ContentHash((m_dir / "missing.mod").string(), ha));
}

}  // namespace
}  // namespace rdl
