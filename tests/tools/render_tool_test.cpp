// rondelay-render as a user runs it: a process on module files built in the test, its exit code,
// its output texts and the WAV files it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/module_builder.h"
#include "tests/support/packed_writer.h"
#include "tests/support/tracker_builder.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::ModuleBuilder;
using test::SampleDef;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint16_t Le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

struct Wav {
    int rate = 0;
    int bits = 0;
    int channels = 0;
    std::vector<uint8_t> data;

    size_t Frames() const { return data.size() / static_cast<size_t>(bits / 8 * channels); }
    // Sample `channel` of frame `frame` as a signed value (8-bit: minus its zero of 127).
    int Sample(size_t frame, int channel) const {
        const size_t at =
            (frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)) * static_cast<size_t>(bits / 8);
        if (bits == 8) return data[at] - 127;
        return static_cast<int16_t>(Le16(data, at));
    }
};

// Parses a canonical PCM WAV and checks that every size field agrees with the file.
Wav ParseWav(const std::vector<uint8_t>& file) {
    Wav wav;
    EXPECT_GE(file.size(), 44u);
    if (file.size() < 44) return wav;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), file.size() - 8) << "RIFF size";
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 16), 16u);
    EXPECT_EQ(Le16(file, 20), 1) << "PCM";
    wav.channels = Le16(file, 22);
    wav.rate = static_cast<int>(Le32(file, 24));
    wav.bits = Le16(file, 34);
    const int blockAlign = wav.channels * wav.bits / 8;
    EXPECT_EQ(Le16(file, 32), blockAlign);
    EXPECT_EQ(Le32(file, 28), static_cast<uint32_t>(wav.rate * blockAlign));
    EXPECT_EQ(std::string(file.begin() + 36, file.begin() + 40), "data");
    // An odd data chunk is followed by a zero pad byte that only the RIFF size counts.
    const size_t dataBytes = Le32(file, 40);
    const size_t pad = dataBytes % 2;
    EXPECT_EQ(dataBytes + pad, file.size() - 44) << "data size";
    if (pad != 0 && dataBytes + pad == file.size() - 44) {
        EXPECT_EQ(file.back(), 0) << "pad byte";
    }
    wav.data.assign(file.begin() + 44,
                    file.begin() + 44 + static_cast<std::ptrdiff_t>(std::min(dataBytes, file.size() - 44)));
    EXPECT_EQ(wav.data.size() % static_cast<size_t>(blockAlign), 0u);
    return wav;
}

// A short song: every channel plays a looped square wave from row 0; a pattern break on row 7
// of the only position ends it. The row end that finishes the song comes with the last tick of
// row 7, so the song sounds for 7 x 6 + 5 = 47 ticks (0.94 s at 125 BPM).
ModuleBuilder ShortSong(int channels, const std::string& tag, int playing = -1) {
    ModuleBuilder b;
    b.Title("short song").Channels(channels);
    if (tag != "default") b.Tag(tag);
    SampleDef square{"square", ModuleBuilder::Square(512, 16, 100), 0, 512, 64, 0, -1};
    b.Sample(1, square);
    b.Sample(2, SampleDef{"quiet", ModuleBuilder::Sine(256), 0, 256, 32, 0, -1});
    b.Order({0});
    const int count = tag.empty() ? 4 : channels;
    for (int ch = 0; ch < count; ++ch)
        if (playing < 0 || ch == playing) b.Cell(0, 0, ch, 1, 428);
    b.Cell(0, 7, 0, 0, 0, 0xD, 0x00);
    return b;
}

constexpr int kSongTicks = 47;
constexpr int kSongFrames44 = kSongTicks * 882;  // 882 frames per tick at 44100

class RenderTool : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("rondelay-render-test-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Path(const std::string& name) const { return m_dir / name; }

    fs::path WriteModule(const std::string& name, const ModuleBuilder& builder) const {
        const fs::path path = Path(name);
        EXPECT_TRUE(builder.WriteTo(path.string()));
        return path;
    }

    // Runs the renderer through the shell; stdout and stderr land in files.
    int Run(const std::string& arguments, const std::string& redirect = "") {
        const std::string command = std::string("'") + RONDELAY_RENDER_PATH + "' " + arguments +
                                    (redirect.empty() ? " >'" + Path("stdout").string() + "'" : redirect) + " 2>'" +
                                    Path("stderr").string() + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out() const { return ReadText(Path("stdout")); }
    std::string Err() const { return ReadText(Path("stderr")); }

    static std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

    fs::path m_dir;
};

struct LayoutCase {
    int channels;
    std::string tag;  // "" = 15 samples
    std::string expectedTag;
    int expectedChannels;
    std::string expectedReading;  // the tracker: and timing: lines' values
};

TEST_F(RenderTool, RendersEveryLayoutToAWholeNumberOfBuffers) {
    const LayoutCase cases[] = {
        {4, "M.K.", "M.K.", 4, "amiga timer"}, {6, "6CHN", "6CHN", 6, "pc timer"}, {8, "8CHN", "8CHN", 8, "pc timer"},
        {8, "FLT8", "FLT8", 8, "pc timer"},    {4, "", "Orig", 4, "early vblank"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.expectedTag);
        const ModuleBuilder builder = ShortSong(c.channels, c.tag);
        const fs::path module = WriteModule("song.mod", builder);
        ASSERT_EQ(Run(Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
        const Wav wav = ParseWav(ReadFile(Path("out.wav")));
        EXPECT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.channels, 2);
        // The song lasts 41454 frames; the buffer it ends in (1376 frames) is written whole.
        EXPECT_EQ(wav.data.size(), 31u * 5504u);
        int peak = 0;
        for (size_t f = 0; f < static_cast<size_t>(kSongFrames44); ++f)
            peak = std::max(peak, std::abs(wav.Sample(f, 0)));
        // Default pans put half of the channels on each side, each 100 x 64 at its loudest.
        EXPECT_EQ(peak, c.expectedChannels / 2 * 6400);
        for (size_t f = kSongFrames44; f < wav.Frames(); ++f)
            ASSERT_EQ(wav.Sample(f, 0) | wav.Sample(f, 1), 0) << "after the end, frame " << f;

        ASSERT_EQ(Run("--info " + Quote(module)), 0) << Err();
        const int kb = static_cast<int>((builder.Build().size() + 512) / 1024);
        EXPECT_EQ(Out(),
                  "title: short song\n"
                  "description: " +
                      std::to_string(kb) + "kB MOD " + c.expectedTag +
                      "\n"
                      "channels: " +
                      std::to_string(c.expectedChannels) +
                      "\n"
                      "song length: 1\n"
                      "patterns: 1\n"
                      "samples: 2\n"
                      "duration: 0.940\n"
                      "tracker: " +
                      c.expectedReading.substr(0, c.expectedReading.find(' ')) +
                      "\ntiming: " + c.expectedReading.substr(c.expectedReading.find(' ') + 1) +
                      "\nsubsongs: 1\n"
                      "subsong 1: 0.940\n");
    }
}

struct FormatCase {
    std::string arguments;
    int rate, bits, channels;
    size_t dataBytes;
    size_t songFrames;
};

TEST_F(RenderTool, WritesEachFormatWithItsBufferSizes) {
    const FormatCase cases[] = {
        {"", 44100, 16, 2, 31 * 5504, kSongFrames44},
        {"--bits 8", 44100, 8, 2, 31 * 2752, kSongFrames44},
        {"--channels 1", 44100, 16, 1, 31 * 2752, kSongFrames44},
        {"--bits 8 --channels 1", 44100, 8, 1, 31 * 1376, kSongFrames44},
        {"--rate 22050", 22050, 16, 2, 31 * 2752, kSongTicks * 441},
        {"--rate 22050 --bits 8 --channels 1", 22050, 8, 1, 31 * 672, kSongTicks * 441},
        {"--rate 11025 --bits 8", 11025, 8, 2, 31 * 672, kSongTicks * 220},
    };
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run(c.arguments + " " + Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
        const Wav wav = ParseWav(ReadFile(Path("out.wav")));
        EXPECT_EQ(wav.rate, c.rate);
        EXPECT_EQ(wav.bits, c.bits);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.data.size(), c.dataBytes);
        int peak = 0;
        for (size_t f = 0; f < c.songFrames && f < wav.Frames(); ++f) peak = std::max(peak, std::abs(wav.Sample(f, 0)));
        EXPECT_GT(peak, c.bits == 8 ? 20 : 6000) << "the song is heard";
        for (size_t f = c.songFrames; f < wav.Frames(); ++f)
            ASSERT_EQ(wav.Sample(f, 0), 0) << "silence after the end, frame " << f;
    }
}

struct PanCase {
    std::string arguments;
    int left;  // the sign of the left side while channel 0 plays high, 0 = silent
    int right;
};

TEST_F(RenderTool, ChannelZeroIsHeardWhereItsPanSays) {
    const PanCase cases[] = {
        {"", 1, 0},
        {"--swap", 0, 1},
        {"--pan RLLRLRRL", 0, 1},
        {"--pan MRRLRLLR", 1, 1},
        {"--pan SRRLRLLR", 1, -1},
        {"--pan -RRLRLLR", 0, 0},
        {"--pan rrrlrllr --swap", 1, 0},
    };
    const fs::path module = WriteModule("one.mod", ShortSong(4, "M.K.", 0));
    for (const PanCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run(c.arguments + " --max-seconds 0.1 " + Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
        const Wav wav = ParseWav(ReadFile(Path("out.wav")));
        ASSERT_EQ(wav.Frames(), 4410u);
        // The square starts high (+100 x 64) on the song's first frame.
        EXPECT_EQ(wav.Sample(0, 0), c.left * 6400);
        EXPECT_EQ(wav.Sample(0, 1), c.right * 6400);
    }
}

TEST_F(RenderTool, VolumeBelowFullIsTheDeviceStageAboveIsTheSoftGain) {
    const fs::path module = WriteModule("one.mod", ShortSong(4, "M.K.", 0));
    ASSERT_EQ(Run("--max-seconds 0.2 " + Quote(module) + " " + Quote(Path("full.wav"))), 0) << Err();
    const Wav full = ParseWav(ReadFile(Path("full.wav")));
    struct VolumeCase {
        int volume;
        int scaled6400;  // what a sample of 6400 becomes
    };
    for (const VolumeCase& c : {VolumeCase{50, 3200}, VolumeCase{33, 2112}, VolumeCase{0, 0}, VolumeCase{150, 12800},
                                VolumeCase{200, 19200}}) {
        SCOPED_TRACE(c.volume);
        ASSERT_EQ(Run("--max-seconds 0.2 --volume " + std::to_string(c.volume) + " " + Quote(module) + " " +
                      Quote(Path("v.wav"))),
                  0)
            << Err();
        const Wav wav = ParseWav(ReadFile(Path("v.wav")));
        ASSERT_EQ(wav.data.size(), full.data.size());
        EXPECT_EQ(wav.Sample(0, 0), c.scaled6400);
        if (c.volume < 100) {
            for (size_t f = 0; f < wav.Frames(); ++f)
                ASSERT_EQ(wav.Sample(f, 0), full.Sample(f, 0) * c.volume / 100) << "frame " << f;
        }
    }
}

TEST_F(RenderTool, QualityHoldsEachMixedFrameForTheDeviceRate) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    ASSERT_EQ(Run("--quality 50 --max-seconds 0.3 " + Quote(module) + " " + Quote(Path("half.wav"))), 0) << Err();
    const Wav wav = ParseWav(ReadFile(Path("half.wav")));
    ASSERT_EQ(wav.Frames(), 13230u);
    bool changes = false;
    for (size_t f = 0; f + 1 < wav.Frames(); f += 2) {
        ASSERT_EQ(wav.Sample(f, 0), wav.Sample(f + 1, 0)) << "frame " << f;
        changes = changes || wav.Sample(f, 0) != wav.Sample(f + 2, 0);
    }
    EXPECT_TRUE(changes);
}

struct DurationCase {
    std::string arguments;
    std::string duration;
};

TEST_F(RenderTool, InfoDurationFollowsSpeedTempoAndQuality) {
    const DurationCase cases[] = {
        {"", "0.940"},
        {"--tempo 50", "1.880"},   // 1764 frames per tick
        {"--tempo 150", "0.627"},  // 588
        {"--speed 50", "1.410"},   // the reference rate is 150 % of the mixing rate: 1323
        {"--speed 150", "0.470"},  // 441
        {"--quality 50", "0.940"},
        {"--rate 8000", "0.940"},
        {"--max-seconds 0.5", "0.500"},
    };
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    for (const DurationCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run("--info " + c.arguments + " " + Quote(module)), 0) << Err();
        const std::string out = Out();
        const size_t at = out.find("duration: ");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at, out.find('\n', at) + 1 - at), "duration: " + c.duration + "\n");
        // The one song of the module lasts as long.
        EXPECT_NE(out.find("subsongs: 1\nsubsong 1: " + c.duration + "\n"), std::string::npos) << out;
    }
}

struct SettingCase {
    std::string arguments;
    bool changesSound;
};

// Every sound setting reaches the engine: each changes the rendered bytes, except where the
// engine's own rule leaves the sound as it was (an echo without a delay, a volume at 100 %).
TEST_F(RenderTool, EachSoundSettingReachesTheEngine) {
    const SettingCase cases[] = {
        {"--echo-volume 50 --echo-delay 20", true},
        {"--echo-volume 50", false},
        {"--echo-delay 50", false},
        {"--phase headphones", true},
        {"--phase speakers", true},
        {"--phase off", false},
        {"--nonlinear", true},
        {"--ntsc", true},
        {"--speed 120", true},
        {"--tempo 120", true},
        {"--quality 60", true},
        {"--volume 100", false},
        {"--pan LRRLRLLR", false},
    };
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K.", 0));
    ASSERT_EQ(Run("--max-seconds 1.2 " + Quote(module) + " " + Quote(Path("plain.wav"))), 0) << Err();
    const std::vector<uint8_t> plain = ReadFile(Path("plain.wav"));
    std::vector<std::vector<uint8_t>> changed;
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run("--max-seconds 1.2 " + c.arguments + " " + Quote(module) + " " + Quote(Path("set.wav"))), 0)
            << Err();
        const std::vector<uint8_t> bytes = ReadFile(Path("set.wav"));
        EXPECT_EQ(bytes != plain, c.changesSound);
        if (c.changesSound) {
            for (const auto& other : changed) EXPECT_NE(bytes, other) << "the same sound as an earlier setting";
            changed.push_back(bytes);
        }
    }
}

struct CutCase {
    std::string arguments;
    size_t dataBytes;
};

struct PhaseCase {
    std::string arguments;
    size_t firstRightFrame;  // the device frame at which the left channel first reaches the right
};

// Phased audio comes after the quality, so its delay is counted in frames of the mixing rate
// (Headphones MixRate div 5512, Speakers MixRate div 689), as the player's settings load has it.
TEST_F(RenderTool, PhasedAudioDelayFollowsTheMixingRate) {
    const PhaseCase cases[] = {
        {"--phase headphones", 8},
        {"--phase headphones --quality 50", 8},  // 4 mixed frames, each held for two device frames
        {"--phase speakers", 64},
        {"--phase speakers --quality 50", 64},
        {"--phase speakers --quality 25", 64},
        {"--phase speakers --rate 22050", 32},
    };
    const fs::path module = WriteModule("one.mod", ShortSong(4, "M.K.", 0));
    for (const PhaseCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run(c.arguments + " --max-seconds 0.05 " + Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
        const Wav wav = ParseWav(ReadFile(Path("out.wav")));
        size_t first = 0;
        while (first < wav.Frames() && wav.Sample(first, 1) == 0) ++first;
        EXPECT_EQ(first, c.firstRightFrame);
        EXPECT_EQ(wav.Sample(0, 0), 45 * 6400 / 64);
        EXPECT_EQ(wav.Sample(first, 1), 43 * 6400 / 64);
    }
}

TEST_F(RenderTool, MaxSecondsCutsTheOutputToTheFrame) {
    const CutCase cases[] = {
        {"--max-seconds 0.25 --bits 8 --channels 1", 11025},
        {"--max-seconds 0.1 --rate 11025 --bits 8 --channels 1", 1103},  // odd: a pad byte follows
        {"--max-seconds 0.1 --rate 11025 --bits 8", 2206},
        {"--max-seconds 0.1 --rate 11025", 4412},
    };
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.arguments);
        ASSERT_EQ(Run(c.arguments + " " + Quote(module) + " " + Quote(Path("cut.wav"))), 0) << Err();
        const std::vector<uint8_t> file = ReadFile(Path("cut.wav"));
        EXPECT_EQ(ParseWav(file).data.size(), c.dataBytes);
        EXPECT_EQ(file.size(), 44 + c.dataBytes + c.dataBytes % 2);
        // A pipe gets the same file, its sizes announced before the data.
        ASSERT_EQ(Run(c.arguments + " " + Quote(module) + " -", " | cat >'" + Path("piped.wav").string() + "'"), 0);
        EXPECT_EQ(ReadFile(Path("piped.wav")), file);
    }
}

TEST_F(RenderTool, StandardOutputGetsTheSameFileAsAPathOrAPipe) {
    const fs::path module = WriteModule("song.mod", ShortSong(6, "6CHN"));
    ASSERT_EQ(Run(Quote(module) + " " + Quote(Path("file.wav"))), 0) << Err();
    const std::vector<uint8_t> file = ReadFile(Path("file.wav"));
    ParseWav(file);

    ASSERT_EQ(Run(Quote(module) + " -"), 0) << Err();
    EXPECT_EQ(ReadFile(Path("stdout")), file) << "redirected to a file";

    ASSERT_EQ(Run(Quote(module) + " -", " | cat >'" + Path("piped.wav").string() + "'"), 0) << Err();
    EXPECT_EQ(ReadFile(Path("piped.wav")), file) << "through a pipe";

    // Without an output name the WAV is named after the module, in the current directory.
    const std::string inDir = "cd '" + m_dir.string() + "' && ";
    const int status = std::system((inDir + "'" + RONDELAY_RENDER_PATH + "' song.mod").c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(Path("song.wav")), file);
}

// Everything the renderer writes to a terminal on its stderr while it runs with these arguments.
std::string TerminalText(const std::string& arguments, const fs::path& stdoutFile) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return "";
    }
    const std::string slaveName = ptsname(master);
    // Held open here, so that what the renderer wrote stays readable after it has ended.
    const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    const std::string command = std::string("'") + RONDELAY_RENDER_PATH + "' " + arguments + " >'" +
                                stdoutFile.string() + "' 2>'" + slaveName + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
    close(slave);
    close(master);
    return text;
}

TEST_F(RenderTool, ProgressLineOnlyWhileWritingAFileWithStderrOnATerminal) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    // The last line: all of it done, the song time at the song's end (47 ticks, 0.94 s), and
    // the speed against real time.
    const std::string text = TerminalText(Quote(module) + " " + Quote(Path("out.wav")), Path("stdout"));
    const std::string done = "\r100%  0:00.9 / 0:00.9  ";
    const size_t last = text.rfind(done);
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.front(), '\r');
    const std::string tail = text.substr(last + done.size());
    double speed = 0.0;
    char unit[16] = {};
    ASSERT_EQ(std::sscanf(tail.c_str(), "%lfx real %15s", &speed, unit), 2) << tail;
    EXPECT_GT(speed, 1.0) << "a short song renders faster than it plays";
    EXPECT_EQ(tail.substr(tail.size() - 2), "\r\n");
    ParseWav(ReadFile(Path("out.wav")));

    // From a start the song time begins there and the share counts from it.
    const std::string started =
        TerminalText("--start 0.5 " + Quote(module) + " " + Quote(Path("out.wav")), Path("stdout"));
    EXPECT_NE(started.rfind("\r100%  0:00.9 / 0:00.9  "), std::string::npos) << started;

    EXPECT_EQ(TerminalText("--quiet " + Quote(module) + " " + Quote(Path("out.wav")), Path("stdout")), "");
    EXPECT_EQ(TerminalText(Quote(module) + " -", Path("stdout")), "") << "a WAV on standard output";
    ParseWav(ReadFile(Path("stdout")));
    EXPECT_EQ(TerminalText("--info " + Quote(module), Path("stdout")), "");
}

// --start renders what the whole render has from the first frame of the tick at or before the
// start; --max-seconds then counts from there.
TEST_F(RenderTool, StartRendersTheTailOfTheWholeRender) {
    struct StartCase {
        std::string format;  // options shared by both renders
        double start;
        double maxSeconds;  // 0: none
        int tickFrames;     // frames per tick at this rate and tempo
        int frameBytes;
    };
    const StartCase cases[] = {
        {"", 0.51, 0, 882, 4},
        {"", 0.3, 0.2, 882, 4},
        {"--rate 22050 --bits 8 --channels 1", 0.42, 0, 441, 1},
        {"--tempo 130 --channels 1", 0.2, 0.25, 678, 2},
    };
    ModuleBuilder song = ShortSong(4, "M.K.");
    // Effects with memory and a one-shot sample that ends inside a tick.
    song.Sample(3, SampleDef{"one shot", ModuleBuilder::Ramp(1500), 0, 0, 50, 0, -1});
    song.Cell(0, 1, 1, 3, 254, 0x4, 0x38);
    song.Cell(0, 3, 1, 0, 0, 0x4, 0x00);
    song.Cell(0, 2, 2, 2, 320, 0x1, 0x02);
    song.Cell(0, 4, 2, 0, 0, 0x1, 0x00);
    song.Cell(0, 5, 3, 3, 428, 0xA, 0x04);
    const fs::path module = WriteModule("song.mod", song);
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.format + " --start " + std::to_string(c.start));
        ASSERT_EQ(Run(c.format + " " + Quote(module) + " " + Quote(Path("whole.wav"))), 0) << Err();
        const std::string limit = c.maxSeconds > 0 ? " --max-seconds " + std::to_string(c.maxSeconds) : "";
        ASSERT_EQ(Run(c.format + limit + " --start " + std::to_string(c.start) + " " + Quote(module) + " " +
                      Quote(Path("tail.wav"))),
                  0)
            << Err();
        const Wav whole = ParseWav(ReadFile(Path("whole.wav")));
        const Wav tail = ParseWav(ReadFile(Path("tail.wav")));
        const auto target = static_cast<int64_t>(std::llround(c.start * whole.rate));
        const size_t offset = static_cast<size_t>(target / c.tickFrames * c.tickFrames * c.frameBytes);
        if (offset >= whole.data.size()) {
            EXPECT_TRUE(tail.data.empty());
            continue;
        }
        const size_t expected = c.maxSeconds > 0
                                    ? static_cast<size_t>(std::llround(c.maxSeconds * whole.rate)) * c.frameBytes
                                    : tail.data.size();
        ASSERT_EQ(tail.data.size(), expected);
        const size_t compared = std::min(tail.data.size(), whole.data.size() - offset);
        EXPECT_TRUE(std::equal(tail.data.begin(), tail.data.begin() + static_cast<std::ptrdiff_t>(compared),
                               whole.data.begin() + static_cast<std::ptrdiff_t>(offset)));
        // What follows the whole render's end is the silence of the last buffer.
        const uint8_t silence = whole.bits == 8 ? 127 : 0;
        EXPECT_TRUE(std::all_of(tail.data.begin() + static_cast<std::ptrdiff_t>(compared), tail.data.end(),
                                [&](uint8_t b) { return b == silence; }));
    }
}

// The demo module every new user hears: a song of 30 to 60 seconds, clearly audible on both
// sides, never at full scale.
TEST_F(RenderTool, DemoModuleSoundsAtAReasonableLevel) {
    ASSERT_EQ(Run("--info '" RONDELAY_DEMO_MODULE "'"), 0) << Err();
    EXPECT_NE(Out().find("channels: 4\n"), std::string::npos);
    EXPECT_NE(Out().find("description: 20kB MOD M.K.\n"), std::string::npos) << Out();
    ASSERT_EQ(Run("'" RONDELAY_DEMO_MODULE "' " + Quote(Path("demo.wav"))), 0) << Err();
    const Wav wav = ParseWav(ReadFile(Path("demo.wav")));
    const double seconds = static_cast<double>(wav.Frames()) / wav.rate;
    EXPECT_GE(seconds, 30.0);
    EXPECT_LE(seconds, 60.0);
    for (int side = 0; side < 2; ++side) {
        int peak = 0;
        double sum = 0;
        size_t silentSeconds = 0;
        double secondSum = 0;
        for (size_t f = 0; f < wav.Frames(); ++f) {
            const int v = wav.Sample(f, side);
            peak = std::max(peak, std::abs(v));
            sum += static_cast<double>(v) * v;
            secondSum += static_cast<double>(v) * v;
            if ((f + 1) % static_cast<size_t>(wav.rate) == 0) {
                silentSeconds += std::sqrt(secondSum / wav.rate) < 300.0 ? 1 : 0;
                secondSum = 0;
            }
        }
        const double rms = std::sqrt(sum / static_cast<double>(wav.Frames()));
        SCOPED_TRACE(side);
        EXPECT_LT(peak, 32000) << "no clipping";
        EXPECT_GT(peak, 8000);
        EXPECT_GT(rms, 2000.0);  // above -24 dBFS
        EXPECT_LE(silentSeconds, 2u) << "no long gaps";
    }
}

struct FailureCase {
    std::string name;
    std::vector<uint8_t> bytes;  // empty: the file does not exist (or is a FIFO)
    std::string reason;
    bool fifo = false;
};

TEST_F(RenderTool, ModulesThatDoNotLoadExitWithOne) {
    std::vector<uint8_t> shortFile = ShortSong(4, "M.K.").Build();
    shortFile.resize(2047);
    std::vector<uint8_t> xm = ShortSong(4, "").Build();
    const std::string signature = "Extended Module: ";
    std::copy(signature.begin(), signature.end(), xm.begin());
    const FailureCase cases[] = {
        {"missing.mod", {}, "no such file or directory"},
        {"short.mod", shortFile, "file too small for a MOD module"},
        {"empty-song.mod", ShortSong(4, "M.K.").SongLength(0).Build(), "no song (song length 0)"},
        {"song.xm.mod", xm, "not a MOD file (XM module)"},
        // A FIFO used to block the tool in open() for good.
        {"fifo.mod", {}, "not a regular file", true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Path(c.name);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (!c.bytes.empty()) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        const std::string expected = "Error loading MOD file \"" + path.string() + "\": " + c.reason + "\n";
        EXPECT_EQ(Run(Quote(path) + " " + Quote(Path("out.wav"))), 1);
        EXPECT_EQ(Err(), expected);
        EXPECT_FALSE(fs::exists(Path("out.wav")));
        EXPECT_EQ(Run("--info " + Quote(path)), 1);
        EXPECT_EQ(Err(), expected);
        EXPECT_EQ(Out(), "");
    }
}

// libarchive is mapped only when an archive or a bzip2 or xz file is opened; a plain module
// never pays for it, and gzip is read with zlib.
TEST_F(RenderTool, OnlyPackedModulesLoadTheArchiveLibrary) {
    const std::vector<uint8_t> plain = ShortSong(4, "M.K.").Build();
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool loadsArchive;
    };
    const Case cases[] = {
        {"plain.mod", plain, false},
        {"packed.mod.gz", test::Pack(test::Packing::Gzip, {{"packed.mod", plain}}), false},
        {"packed.mod.xz", test::Pack(test::Packing::Xz, {{"packed.mod", plain}}), true},
        {"packed.zip", test::Pack(test::Packing::Zip, {{"packed.mod", plain}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const fs::path path = Path(c.name);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        // The dynamic loader names each library it maps on standard error.
        const std::string command = "LD_DEBUG=libs '" + std::string(RONDELAY_RENDER_PATH) + "' --info " + Quote(path) +
                                    " >'" + Path("stdout").string() + "' 2>'" + Path("stderr").string() + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << Err();
        EXPECT_NE(Out().find("channels: 4"), std::string::npos) << Out();
        EXPECT_EQ(Err().find("libarchive.so") != std::string::npos, c.loadsArchive);
    }
}

// libopenmpt is mapped only when a module of another format is opened: a MOD's --info and render
// never pay for it. The other formats name their format and tracker; packed ones unpack first.
TEST_F(RenderTool, OnlyOtherFormatsLoadLibOpenMpt) {
    const std::vector<uint8_t> xm = test::BuildTracker(test::TrackerFormat::Xm, test::SimpleTrackerSong(1));
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        bool loadsLibrary;
        std::string format;  // the --info line, empty for none
    };
    const Case cases[] = {
        {"plain.mod", ShortSong(4, "M.K.").Build(), false, ""},
        {"song.xm", xm, true, "format: FastTracker 2 v1.04 (test writer)\n"},
        {"song.xm.gz", test::Pack(test::Packing::Gzip, {{"song.xm", xm}}), true,
         "format: FastTracker 2 v1.04 (test writer)\n"},
        {"song.s3m", test::BuildTracker(test::TrackerFormat::S3m, test::SimpleTrackerSong(1)), true,
         "format: Scream Tracker 3 (Velvet Studio)\n"},
        {"song.it", test::BuildTracker(test::TrackerFormat::It, test::SimpleTrackerSong(1)), true,
         "format: Impulse Tracker 2.00 (Impulse Tracker 2.14)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = Path(c.name);
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        for (const std::string& what : {std::string("--info "), std::string("--max-seconds 1 --quiet ")}) {
            const std::string output = what == "--info " ? "" : " " + Quote(Path("out.wav"));
            const std::string command = "LD_DEBUG=libs '" + std::string(RONDELAY_RENDER_PATH) + "' " + what +
                                        Quote(path) + output + " >'" + Path("stdout").string() + "' 2>'" +
                                        Path("stderr").string() + "'";
            const int status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << Err();
            EXPECT_EQ(Err().find("libopenmpt.so") != std::string::npos, c.loadsLibrary);
            if (what == "--info ") {
                EXPECT_NE(Out().find("channels: 4\n"), std::string::npos) << Out();
                const size_t at = Out().find("format: ");
                EXPECT_EQ(at == std::string::npos ? std::string() : Out().substr(at, Out().find('\n', at) + 1 - at),
                          c.format);
            } else {
                EXPECT_GT(fs::file_size(Path("out.wav")), 44100u);
            }
        }
    }
}

// A start at or past the end is an error that names the song's length, for a render and a play.
TEST_F(RenderTool, StartPastTheEndIsAnErrorNamingTheLength) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    const std::string length = "which lasts " + std::to_string(kSongFrames44 / 44100.0).substr(0, 5) + " seconds\n";
    for (const std::string& mode : {std::string(""), std::string("--play ")}) {
        for (const std::string& start : {std::string("2"), std::string("0.94")}) {
            SCOPED_TRACE(mode + start);
            EXPECT_EQ(Run(mode + "--start " + start + " " + Quote(module) + " " + Quote(Path("out.wav"))), 2);
            EXPECT_NE(Err().find("rondelay-render: --start " + std::to_string(std::stod(start)).substr(0, 5) +
                                 " is past the end of the song, " + length),
                      std::string::npos)
                << Err();
            EXPECT_FALSE(fs::exists(Path("out.wav")));
        }
    }
    EXPECT_EQ(Run("--start 0.93 " + Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
}

// The renderer replaces only a WAV (or an empty file) unless told to, and never its own module.
TEST_F(RenderTool, OutputThatIsNotAWavIsReplacedOnlyWithForce) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    const fs::path other = WriteModule("other.mod", ShortSong(6, "6CHN"));
    const std::vector<uint8_t> otherBytes = ReadFile(other);
    const std::string refusal =
        "rondelay-render: \"" + other.string() + "\" exists and is not a WAV file (--force replaces it)\n";
    EXPECT_EQ(Run(Quote(module) + " " + Quote(other)), 2);
    EXPECT_EQ(Err(), refusal);
    EXPECT_EQ(ReadFile(other), otherBytes);

    const std::string itself = "rondelay-render: the output \"" + module.string() + "\" is the module itself\n";
    for (const std::string& force : {std::string(""), std::string("--force ")}) {
        const std::vector<uint8_t> before = ReadFile(module);
        EXPECT_EQ(Run(force + Quote(module) + " " + Quote(module)), 2);
        EXPECT_EQ(Err(), itself);
        fs::create_symlink(module, Path("link.wav"));
        EXPECT_EQ(Run(force + Quote(module) + " " + Quote(Path("link.wav"))), 2);
        EXPECT_EQ(Err(), "rondelay-render: the output \"" + Path("link.wav").string() + "\" is the module itself\n");
        fs::remove(Path("link.wav"));
        EXPECT_EQ(ReadFile(module), before);
    }

    // An earlier render, an empty file and, with --force, the other module are replaced.
    ASSERT_EQ(Run(Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
    const std::vector<uint8_t> wav = ReadFile(Path("out.wav"));
    ASSERT_EQ(Run("--max-seconds 0.1 " + Quote(module) + " " + Quote(Path("out.wav"))), 0) << Err();
    EXPECT_LT(ReadFile(Path("out.wav")).size(), wav.size());
    { std::ofstream empty(Path("empty.wav")); }
    EXPECT_EQ(Run(Quote(module) + " " + Quote(Path("empty.wav"))), 0) << Err();
    EXPECT_EQ(ReadFile(Path("empty.wav")), wav);
    EXPECT_EQ(Run("--force " + Quote(module) + " " + Quote(other)), 0) << Err();
    EXPECT_EQ(ReadFile(other), wav);
    // A device is written to, not replaced.
    EXPECT_EQ(Run(Quote(module) + " /dev/null"), 0) << Err();
}

// A write that fails names the program, the file and the system's reason, exits with 1 and
// leaves no file behind (the render goes to a temporary name until it is complete).
TEST_F(RenderTool, FailedWriteNamesTheReasonAndLeavesNoFile) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    struct Case {
        std::string limit;  // shell commands before the render
        std::string output;
        std::string reason;
    };
    const Case cases[] = {
        {"", "/dev/full", "No space left on device"},
        {"", Path("missing/out.wav").string(), "No such file or directory"},
        {"", m_dir.string(), "Is a directory"},
        // A file size limit stands for a full disk; its signal is ignored so the write fails.
        {"trap '' XFSZ; ulimit -f 8; ", Path("out.wav").string(), "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string command = c.limit + "'" + std::string(RONDELAY_RENDER_PATH) + "' " + Quote(module) + " " +
                                    Quote(c.output) + " 2>'" + Path("stderr").string() + "'";
        const int status = std::system(("sh -c \"" + command + "\"").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(Err(), "rondelay-render: cannot write \"" + c.output + "\": " + c.reason + "\n");
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_dir)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"song.mod", "stderr"}));
}

// --info and --play take every module named, in turn; the exit code is the worst of theirs.
TEST_F(RenderTool, InfoAndPlayTakeSeveralModulesInTurn) {
    const fs::path four = WriteModule("four.mod", ShortSong(4, "M.K."));
    const fs::path six = WriteModule("six.mod", ShortSong(6, "6CHN"));
    EXPECT_EQ(Run("--info " + Quote(four) + " " + Quote(six)), 0) << Err();
    const std::string out = Out();
    const size_t first = out.find("file: " + four.string() + "\n");
    const size_t second = out.find("\nfile: " + six.string() + "\n");
    ASSERT_EQ(first, 0u) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_NE(out.substr(0, second).find("channels: 4\n"), std::string::npos);
    EXPECT_NE(out.substr(second).find("channels: 6\n"), std::string::npos);
    // One module alone keeps the plain report.
    EXPECT_EQ(Run("--info " + Quote(four)), 0);
    EXPECT_EQ(Out().rfind("title: short song\n", 0), 0u) << Out();

    EXPECT_EQ(Run("--info " + Quote(four) + " " + Quote(Path("missing.mod")) + " " + Quote(six)), 1);
    EXPECT_NE(Out().find("channels: 6\n"), std::string::npos) << "the module after the failed one is read";
    EXPECT_NE(Err().find("missing.mod"), std::string::npos);
    EXPECT_EQ(Run("--play --quiet --max-seconds 0.05 " + Quote(Path("missing.mod")) + " " + Quote(four)), 1);
    EXPECT_NE(Err().find("missing.mod"), std::string::npos) << Err();
}

TEST_F(RenderTool, VersionIsTheProjectVersion) {
    EXPECT_EQ(Run("--version"), 0);
    EXPECT_EQ(Out(), std::string("rondelay-render ") + RONDELAY_PROJECT_VERSION + "\n");
}

TEST_F(RenderTool, BadOptionsPrintTheUsageLineAndExitWithTwo) {
    const fs::path module = WriteModule("song.mod", ShortSong(4, "M.K."));
    for (const std::string& args :
         {std::string("--rate 7000 ") + Quote(module), std::string("--wobble ") + Quote(module),
          std::string("--pan LR ") + Quote(module), std::string(""),
          Quote(module) + " " + Quote(Path("a.wav")) + " " + Quote(Path("b.wav"))}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(Run(args), 2);
        const std::string err = Err();
        EXPECT_NE(err.find("usage: rondelay-render [options] MODULE [OUTPUT.wav]\n"), std::string::npos) << err;
        EXPECT_EQ(Out(), "");
    }
    EXPECT_EQ(Run("--help"), 0);
    EXPECT_EQ(Out().rfind("usage: rondelay-render", 0), 0u);
}

}  // namespace
}  // namespace rdl
