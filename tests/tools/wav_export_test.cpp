// The player's WAV export against rondelay-render: the same options give the same file, byte for
// byte; a cancelled or failed export leaves nothing behind and says why.
#include "audio/wav_export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/packed_writer.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::SampleDef;

// Copies the raw bytes of a file with no translation. A path that cannot be opened gives an empty
// vector and no error, so a comparison of two files means something only beside a check of the
// size or of the export's result; otherwise two absent files would count as equal.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits at white space alone and knows no quotes, so an option value in these tests cannot hold a
// space. Empty text gives an empty list, which is how the "" cases ask for the default options.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Two samples, a loop, volume and period slides, a speed change: enough for every option to show.
ModuleBuilder Song() {
    ModuleBuilder b;
    b.Title("export")
        .Sample(1, SampleDef{"lead", ModuleBuilder::Sine(2000), 400, 800, 64, 0})
        .Sample(2, SampleDef{"bass", ModuleBuilder::Square(1500), 0, 0, 48, 3})
        .OrderEntry(0, 0)
        .OrderEntry(1, 1)
        .SongLength(2);
    // Pattern 0 puts its notes on channels 0 and 1, pattern 1 on channels 2 and 3, so over the
    // whole song each of the four channels sounds. The stem test needs this, as it expects a
    // nonzero value in every stem. The last start is row 56, and 56 + 4 = 60 stays within the 64
    // rows.
    for (int row = 0; row < 64; row += 8) {
        b.Cell(0, row, 0, 1, 428, 0xA, 0x02);
        b.Cell(0, row + 4, 1, 2, 214, 0x1, 0x03);
        b.Cell(1, row, 2, 2, 320);
        b.Cell(1, row + 2, 3, 1, 508, 0x4, 0x44);
    }
    // Channel 3 is free in pattern 0, so this command overwrites none of the notes set in the
    // loop.
    b.Cell(0, 0, 3, 0, 0, 0xF, 0x04);
    return b;
}

// Gives each test a directory and a freshly written module of its own. Options() and RunTool()
// take the same argument string, one for the parser in this process and one for the command line,
// so the two renders being compared start from the same text. Everything a test writes lies under
// m_dir and goes with it in TearDown.
class WavExport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's files. An id can come round again, so whatever an earlier
        // run left under this name is removed first.
        m_dir = fs::temp_directory_path() / ("rondelay-export-test-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_module = (m_dir / "song.mod").string();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a module
        // that was not written.
        ASSERT_TRUE(Song().WriteTo(m_module));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    RenderOptions Options(const std::string& arguments, const std::string& module) const {
        std::vector<std::string> args = Words(arguments);
        args.push_back(module);
        RenderOptions options;
        std::string error;
        // ASSERT_TRUE would not compile here, since it returns no value from a function that must
        // return one. After a parse failure the test is marked failed and carries on with whatever
        // the parser left in the options.
        EXPECT_TRUE(ParseRenderOptions(args, options, error)) << arguments << ": " << error;
        return options;
    }

    // The paths are quoted for the shell, while the arguments stay bare so that the shell splits
    // them just as Words() does. The result is the exit code, or -1 if the command did not end by
    // exiting, so 0 stands for success alone.
    int RunTool(const std::string& arguments, const std::string& module, const fs::path& out) const {
        const std::string command = std::string("'") + RONDELAY_RENDER_PATH + "' " + arguments + " '" + module + "' '" +
                                    out.string() + "' 2>/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Lists the names directly in m_dir, folders included. They are sorted because a directory
    // iterator promises no order, and the lists are compared as wholes.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    std::string m_module;
};

TEST_F(WavExport, EqualsTheRendererByteForByteForEveryOptionThatShapesTheSound) {
    const char* const cases[] = {
        "",
        "--rate 22050 --bits 8 --channels 1",
        "--rate 48000 --quality 40 --speed 130 --tempo 70",
        "--echo-volume 60 --echo-delay 35 --volume 150",
        "--pan LMRS-LRM --swap --nonlinear",
        "--phase headphones --ntsc",
        "--phase speakers --rate 11025 --bits 8",
        "--treble 90 --bass 20 --reverb 40 --chorus 10",
        "--mute-samples 2 --max-seconds 1.5",
    };
    for (const char* arguments : cases) {
        const fs::path tool = m_dir / "tool.wav";
        ASSERT_EQ(RunTool(arguments, m_module, tool), 0) << arguments;
        const fs::path exported = m_dir / "export.wav";
        // A new progress object for each case lets the frame count below be checked exactly, with
        // nothing carried over from the case before.
        WavExportProgress progress;
        const RenderOptions options = Options(arguments, m_module);
        const WavExportResult result = ExportWav(options, exported.string(), progress);
        ASSERT_TRUE(result.ok) << arguments << ": " << result.error;
        const std::vector<uint8_t> expected = ReadFile(tool);
        // More than the 44 header bytes must be there, or two files without any sound would pass
        // the comparison.
        ASSERT_GT(expected.size(), 44u) << arguments;
        EXPECT_TRUE(ReadFile(exported) == expected) << arguments;
        EXPECT_GT(progress.framesExpected.load(), 0) << arguments;
        // Turns the data bytes into frames: 16 bits and 2 channels make 16 / 8 * 2 = 4 bytes a
        // frame, 8 bits and 1 channel make 1. The count must match what was really written, not
        // the estimate in framesExpected.
        EXPECT_EQ(progress.framesDone.load(),
                  static_cast<int64_t>(expected.size() - 44) / (options.bits / 8 * options.channels))
            << arguments;
    }
}

TEST_F(WavExport, MutedSamplesAreSilentInTheExport) {
    // Each call writes over the same file and returns its bytes at once, so the results can be
    // compared after the file has changed.
    const auto render = [&](const std::string& arguments) {
        WavExportProgress progress;
        const fs::path out = m_dir / "muted.wav";
        EXPECT_TRUE(ExportWav(Options(arguments, m_module), out.string(), progress).ok);
        return ReadFile(out);
    };
    const std::vector<uint8_t> all = render("--max-seconds 1");
    // Sample 2 is named twice on purpose: the repeat must not switch it back on. Samples 1 and 2
    // are all that the song has.
    const std::vector<uint8_t> bothMuted = render("--max-seconds 1 --mute-samples 2,1,2");
    EXPECT_NE(all, render("--max-seconds 1 --mute-samples 1"));
    // Muting takes away sound but not time, so the length must stay the same.
    ASSERT_EQ(all.size(), bothMuted.size());
    // With both samples muted only silence is left: every 16-bit value is zero.
    EXPECT_TRUE(std::all_of(bothMuted.begin() + 44, bothMuted.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(WavExport, APackedModuleExportsLikeItsPlainFile) {
    const std::vector<uint8_t> plain = ReadFile(m_module);
    const fs::path packed = m_dir / "song.mod.xz";
    const std::vector<uint8_t> bytes = test::Pack(test::Packing::Xz, {{"song.mod", plain}});
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the export reads it.
    std::ofstream(packed, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    WavExportProgress progress;
    ASSERT_TRUE(ExportWav(Options("", m_module), (m_dir / "a.wav").string(), progress).ok);
    ASSERT_TRUE(ExportWav(Options("", packed.string()), (m_dir / "b.wav").string(), progress).ok);
    EXPECT_EQ(ReadFile(m_dir / "a.wav"), ReadFile(m_dir / "b.wav"));
}

TEST_F(WavExport, ACancelledOrFailedExportLeavesNoFileAndSaysWhy) {
    const std::vector<std::string> before = Files();
    {
        WavExportProgress progress;
        // The flag is set before the export starts, so even a request that comes this early has to
        // be honoured and reported as cancelled, not just as failed.
        progress.cancel = true;
        const WavExportResult result = ExportWav(Options("", m_module), (m_dir / "cancelled.wav").string(), progress);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.cancelled);
    }
    struct Case {
        std::string target;
        std::string module;
        std::string reason;
    };
    fs::create_directories(m_dir / "taken.wav");
    // Three separate causes: the target's folder does not exist, the target is itself a folder,
    // and the module cannot be loaded. The reason is searched for inside the message, which may
    // hold other text as well.
    for (const Case& c :
         {Case{(m_dir / "missing" / "x.wav").string(), m_module, "No such file or directory"},
          Case{(m_dir / "taken.wav").string(), m_module, "Is a directory"},
          Case{(m_dir / "x.wav").string(), (m_dir / "absent.mod").string(), "Error loading MOD file"}}) {
        WavExportProgress progress;
        const WavExportResult result = ExportWav(Options("", c.module), c.target, progress);
        EXPECT_FALSE(result.ok) << c.target;
        EXPECT_FALSE(result.cancelled) << c.target;
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
    }
    // The folder was made after the first listing, so it has to go before the two are compared.
    // fs::remove takes only an empty directory and throws otherwise, so a file left inside would
    // show up too.
    fs::remove(m_dir / "taken.wav");
    EXPECT_EQ(Files(), before) << "no partial file stays";
}

// 16-bit sample values of a WAV file written here (its header is 44 bytes).
std::vector<int> Values16(const std::vector<uint8_t>& file) {
    std::vector<int> values;
    // Joins the low byte and then the high byte: FE FF becomes 0xFFFE, which the cast to int16_t
    // turns into -2. Channels stay interleaved, a single odd byte at the end is ignored, and a
    // file of 44 bytes or fewer gives no values.
    for (size_t i = 44; i + 1 < file.size(); i += 2)
        values.push_back(static_cast<int16_t>(file[i] | (file[i + 1] << 8)));
    return values;
}

TEST_F(WavExport, StemsAddUpToTheMixWithinRounding) {
    // Linear options only: echo, phase and nonlinear act on the whole mix.
    const char* const cases[] = {
        "",
        "--volume 150 --separation 60 --pan LMRSLMRS",
        "--rate 22050 --quality 40 --interpolation cubic --channels 1",
    };
    for (const char* arguments : cases) {
        const RenderOptions options = Options(arguments, m_module);
        WavExportProgress progress;
        ASSERT_TRUE(ExportWav(options, (m_dir / "mix.wav").string(), progress).ok) << arguments;
        const std::vector<int> mix = Values16(ReadFile(m_dir / "mix.wav"));
        const fs::path folder = m_dir / "stems";
        fs::create_directories(folder);
        std::vector<std::string> written;
        // The same progress object has just counted the mix, so the exact total expected below
        // also requires ExportStems to start the count again.
        const WavExportResult result = ExportStems(options, folder.string(), progress, &written);
        ASSERT_TRUE(result.ok) << arguments << ": " << result.error;
        ASSERT_EQ(written.size(), 4u);
        // The progress counts every stem's frames (the expected count is the scan's, before the
        // last buffer is filled out).
        EXPECT_EQ(progress.framesDone.load(), 4 * static_cast<int64_t>(mix.size()) / options.channels) << arguments;
        // The estimate may fall short of the final count, but it must exceed three stems' worth,
        // which shows that it covers all four and not just one file.
        EXPECT_GT(progress.framesExpected.load(), 3 * static_cast<int64_t>(mix.size()) / options.channels) << arguments;
        std::vector<int> sum(mix.size(), 0);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(written[c], (folder / ("song-ch" + std::to_string(c + 1) + ".wav")).string());
            const std::vector<int> stem = Values16(ReadFile(written[c]));
            ASSERT_EQ(stem.size(), mix.size()) << arguments << " channel " << c + 1;
            EXPECT_TRUE(std::any_of(stem.begin(), stem.end(), [](int v) { return v != 0; })) << c + 1;
            for (size_t i = 0; i < stem.size(); ++i) sum[i] += stem[i];
        }
        int worst = 0;
        // The sums are kept as int because four 16-bit values added together can leave the 16-bit
        // range. The bound of 4 allows one unit for each of the four stems.
        for (size_t i = 0; i < mix.size(); ++i) worst = std::max(worst, std::abs(sum[i] - mix[i]));
        EXPECT_LE(worst, 4) << arguments << ": each stem rounds once";
        // Stems of this case must not be there to stand in for files that the next case failed to
        // write.
        fs::remove_all(folder);
    }
}

TEST_F(WavExport, TheRendererWritesTheSameStems) {
    const fs::path exported = m_dir / "exported";
    // Both sides use the same file names, so each needs its own folder.
    const fs::path rendered = m_dir / "rendered";
    fs::create_directories(exported);
    fs::create_directories(rendered);
    WavExportProgress progress;
    ASSERT_TRUE(ExportStems(Options("--max-seconds 2 --rate 22050", m_module), exported.string(), progress).ok);
    // RunTool() always adds an output file, which the parser refuses together with --stems, so the
    // command is put together here.
    const std::string command = std::string("'") + RONDELAY_RENDER_PATH +
                                "' --quiet --max-seconds 2 --rate 22050 --stems '" + rendered.string() + "' '" +
                                m_module + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int c = 1; c <= 4; ++c) {
        const std::string name = "song-ch" + std::to_string(c) + ".wav";
        const std::vector<uint8_t> expected = ReadFile(exported / name);
        ASSERT_GT(expected.size(), 44u) << name;
        EXPECT_TRUE(ReadFile(rendered / name) == expected) << name;
    }
}

TEST_F(WavExport, AFailedOrCancelledSetOfStemsLeavesNone) {
    const fs::path folder = m_dir / "stems";
    fs::create_directories(folder);
    {
        WavExportProgress progress;
        progress.cancel = true;
        const WavExportResult result = ExportStems(Options("", m_module), folder.string(), progress);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.ok);
    }
    // The third stem cannot be written (a folder stands in its place): the first two go too.
    fs::create_directories(folder / "song-ch3.wav");
    {
        WavExportProgress progress;
        const WavExportResult result = ExportStems(Options("--max-seconds 1", m_module), folder.string(), progress);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("song-ch3.wav"), std::string::npos) << result.error;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    // The folder that blocked the third stem is not the export's own and must survive the
    // clean-up, while the two finished stems must not.
    EXPECT_EQ(left, std::vector<std::string>{"song-ch3.wav"});
    WavExportProgress progress;
    // The target folder has to exist beforehand: the export reports its absence and does not
    // create it.
    const WavExportResult missing = ExportStems(Options("", m_module), (m_dir / "absent").string(), progress);
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("No such file or directory"), std::string::npos) << missing.error;
}

// The channel index counts from 0 and the file name from 1. Only the last suffix is dropped, so
// tune.mod.gz keeps its .mod; a leading dot does not start a suffix; a slash at the end of the
// folder is not doubled; and a path with no file name falls back to "module".
TEST(StemPath, NamesEachChannelAfterTheModule) {
    EXPECT_EQ(StemPath("/out", "/music/tune.mod", 0), "/out/tune-ch1.wav");
    EXPECT_EQ(StemPath("/out/", "tune.mod.gz", 7), "/out/tune.mod-ch8.wav");
    EXPECT_EQ(StemPath("out", "/music/.hidden", 1), "out/.hidden-ch2.wav");
    EXPECT_EQ(StemPath("out", "/music/", 2), "out/module-ch3.wav");
}

TEST(StemsOption, TakesAFolderAndNoOutputFile) {
    RenderOptions options;
    std::string error;
    EXPECT_TRUE(ParseRenderOptions({"--stems", "/tmp/x", "a.mod"}, options, error)) << error;
    EXPECT_EQ(options.stemsFolder, "/tmp/x");
    // Refused are an output file beside the folder, --info in the same call, and an empty folder
    // name. Each message must name the option, so the user can tell which argument to change.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--stems", "/tmp/x", "a.mod", "b.wav"},
                                                 {"--stems", "/tmp/x", "--info", "a.mod"},
                                                 {"--stems", "", "a.mod"}}) {
        RenderOptions other;
        EXPECT_FALSE(ParseRenderOptions(args, other, error)) << args.size();
        EXPECT_NE(error.find("--stems"), std::string::npos) << error;
    }
    EXPECT_NE(RenderHelpText().find("--stems"), std::string::npos);
}

// Only a name without a suffix gets .wav. An existing suffix is kept as typed, even .raw or .WAV,
// and a dot in a folder's name, as in /mu.sic/song, does not count as one.
TEST(WavExportName, AddsWavToABareName) {
    struct Case {
        const char* chosen;
        const char* name;
    };
    for (const Case& c : {Case{"/music/song", "/music/song.wav"}, Case{"/music/song.wav", "/music/song.wav"},
                          Case{"/music/song.WAV", "/music/song.WAV"}, Case{"/mu.sic/song", "/mu.sic/song.wav"},
                          Case{"/music/song.raw", "/music/song.raw"}, Case{"song", "song.wav"}}) {
        EXPECT_EQ(WavExportName(c.chosen), c.name) << c.chosen;
    }
}

}  // namespace
}  // namespace rdl

namespace rdl {
namespace {

// Valid numbers run from 1 to 31, and the result is ascending without repeats: "3,1,3" gives {1,
// 3}. One bad item refuses the whole list, be it 0, 32, an empty place between or after commas, a
// letter or a leading space.
TEST(MuteSamplesOption, TakesSampleNumbersOnceEachInOrder) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int32_t> samples;
    };
    for (const Case& c : {Case{"3,1,3", true, {1, 3}}, Case{"31", true, {31}}, Case{"1", true, {1}},
                          Case{"0", false, {}}, Case{"32", false, {}}, Case{"1,,2", false, {}}, Case{"", false, {}},
                          Case{"2,", false, {}}, Case{"x", false, {}}, Case{" 2", false, {}}}) {
        RenderOptions options;
        std::string error;
        EXPECT_EQ(ParseRenderOptions({"--mute-samples", c.text, "a.mod"}, options, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(options.mutedSamples, c.samples) << c.text;
        } else {
            EXPECT_NE(error.find("--mute-samples"), std::string::npos) << c.text << ": " << error;
        }
    }
    EXPECT_NE(RenderHelpText().find("--mute-samples"), std::string::npos);
}

}  // namespace
}  // namespace rdl
