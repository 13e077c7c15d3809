// rondelay-render --play through SDL's file sink: the bytes the device takes must be the offline
// render's PCM of the same module and options, after the ring's three silent buffers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The bytes of a WAV file's data chunk.
std::vector<uint8_t> WavData(const std::vector<uint8_t>& wav) {
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const uint32_t size = Le32(wav, at + 4);
        if (wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a') {
            const size_t end = std::min(wav.size(), at + 8 + size);
            return std::vector<uint8_t>(wav.begin() + static_cast<long>(at + 8), wav.begin() + static_cast<long>(end));
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Half a second of song: two channels of square wave and a noise burst, a speed change, a
// volume slide, and a pattern break on the last row that ends the one-position song.
std::vector<uint8_t> ShortSong() {
    test::ModuleBuilder builder;
    builder.Title("play").Channels(4);
    builder.Sample(1, test::SampleDef{"square", test::ModuleBuilder::Square(256, 8, 90), 0, 256, 64});
    std::vector<int8_t> noise(900);
    uint32_t seed = 12345;
    for (int8_t& v : noise) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<int8_t>((seed >> 16) & 0xFF);
    }
    builder.Sample(2, test::SampleDef{"noise", noise, 0, 0, 48});
    builder.Order({0});
    builder.Cell(0, 0, 0, 1, 428, 0xF, 3);
    builder.Cell(0, 0, 1, 2, 214);
    builder.Cell(0, 2, 2, 1, 320, 0xA, 0x02);
    builder.Cell(0, 4, 3, 2, 160);
    builder.Cell(0, 6, 1, 1, 254);
    builder.Cell(0, 7, 0, 0, 0, 0xD, 0);
    builder.MinimumSize(4096);
    return builder.Build();
}

int RunCommand(const std::string& command) {
    return std::system(command.c_str());
}

TEST(RenderPlay, DiskSinkMatchesTheOfflineRender) {
    struct Case {
        const char* name;
        int rate, bits, channels;
        std::string options;
    };
    const Case cases[] = {
        {"16-bit stereo", 44100, 16, 2, ""},
        {"8-bit mono at half quality", 22050, 8, 1, "--quality 50"},
        {"16-bit mono, device volume", 33075, 16, 1, "--volume 60 --quality 33"},
        {"8-bit stereo, soft gain and echo", 11025, 8, 2, "--volume 150 --echo-volume 60 --echo-delay 30"},
        {"16-bit stereo from a start", 44100, 16, 2, "--start 0.2"},
        {"faded at the end", 44100, 16, 2, "--fade 0.4"},
        {"8-bit, from a start, faded", 22050, 8, 2, "--start 0.1 --fade 0.3"},
    };
    const fs::path dir = fs::temp_directory_path() / ("rdl-render-play-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path module = dir / "short.mod";
    {
        const std::vector<uint8_t> song = ShortSong();
        std::ofstream out(module, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string format = " --rate " + std::to_string(c.rate) + " --bits " + std::to_string(c.bits) +
                                   " --channels " + std::to_string(c.channels) + " " + c.options + " ";
        const fs::path wav = dir / "offline.wav";
        const fs::path sink = dir / "sink.raw";
        ASSERT_EQ(RunCommand(std::string(RONDELAY_RENDER_PATH) + format + module.string() + " " + wav.string()), 0);
        ASSERT_EQ(RunCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + sink.string() + " " + RONDELAY_RENDER_PATH +
                             " --play" + format + module.string()),
                  0);
        const std::vector<uint8_t> offline = WavData(ReadFile(wav));
        const std::vector<uint8_t> played = ReadFile(sink);
        ASSERT_FALSE(offline.empty());
        // SDL writes its own silence until the device starts, then the ring plays: three buffers of
        // silence, then the song.
        const size_t ringLead = 3 * static_cast<size_t>(OutputWriter::BufferSizeFor(c.rate, c.bits, c.channels, 32));
        const uint8_t silence = c.bits == 8 ? 0x7F : 0x00;
        const uint8_t sdlSilence = c.bits == 8 ? 0x80 : 0x00;
        ASSERT_GE(played.size(), ringLead + offline.size());
        size_t found = played.size();
        for (size_t at = ringLead; at + offline.size() <= played.size() && found == played.size(); ++at) {
            if (played[at - ringLead] != sdlSilence && played[at - ringLead] != silence) break;
            if (!std::equal(offline.begin(), offline.end(), played.begin() + static_cast<long>(at))) continue;
            const bool quietBefore =
                std::all_of(played.begin(), played.begin() + static_cast<long>(at - ringLead),
                            [&](uint8_t b) { return b == sdlSilence; }) &&
                std::all_of(played.begin() + static_cast<long>(at - ringLead), played.begin() + static_cast<long>(at),
                            [&](uint8_t b) { return b == silence; });
            if (quietBefore) found = at;
        }
        EXPECT_LT(found, played.size()) << "the offline render's " << offline.size() << " bytes are not in the "
                                        << played.size() << " bytes played after silence";
    }
    fs::remove_all(dir);
}

// The share of a 16-bit stereo stream's energy in its sample-to-sample changes: it grows with the
// treble in the sound and does not depend on the level or on leading silence.
double Brightness(const std::vector<uint8_t>& pcm) {
    double change = 0.0, energy = 0.0, last = 0.0;
    for (size_t at = 0; at + 3 < pcm.size(); at += 4) {
        const double v = static_cast<int16_t>(pcm[at] | (pcm[at + 1] << 8));
        change += (v - last) * (v - last);
        energy += v * v;
        last = v;
    }
    return energy == 0.0 ? 0.0 : change / energy;
}

// The tone options reach the device's own tone stage when the module plays through it.
TEST(RenderPlay, ToneOptionsShapeWhatTheDevicePlays) {
    const fs::path dir = fs::temp_directory_path() / ("rdl-render-tone-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path module = dir / "short.mod";
    {
        const std::vector<uint8_t> song = ShortSong();
        std::ofstream out(module, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    }
    auto play = [&](const std::string& options) {
        const fs::path sink = dir / "sink.raw";
        EXPECT_EQ(RunCommand("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + sink.string() + " " + RONDELAY_RENDER_PATH +
                             " --play " + options + " " + module.string() + " 2>/dev/null"),
                  0);
        return ReadFile(sink);
    };
    const double flat = Brightness(play(""));
    ASSERT_GT(flat, 0.0);
    struct Case {
        const char* options;
        double lowest, highest;  // brightness against the flat play
    };
    const Case cases[] = {
        {"--treble 0", 0.0, 0.5},
        {"--treble 100", 2.0, 10.0},
    };
    for (const Case& c : cases) {
        const double ratio = Brightness(play(c.options)) / flat;
        EXPECT_GE(ratio, c.lowest) << c.options;
        EXPECT_LE(ratio, c.highest) << c.options;
    }
    fs::remove_all(dir);
}

// SDL's audio must leave the signals alone: a terminated player ends instead of playing on.
TEST(RenderPlay, TerminationSignalEndsThePlayer) {
    const fs::path module = fs::temp_directory_path() / ("rdl-render-signal-" + std::to_string(getpid()) + ".mod");
    {
        const std::vector<uint8_t> song = ShortSong();
        std::ofstream out(module, std::ios::binary);
        out.write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
    }
    // The song would end within a second; an ignored signal lets it finish with status 0.
    const int status = RunCommand("timeout -s TERM 0.3 " + std::string(RONDELAY_RENDER_PATH) + " --play " +
                                  module.string() + " 2>/dev/null");
    fs::remove(module);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 124);  // timeout's report of a command it had to end
}

TEST(RenderPlay, MissingModuleFailsWithTheLoadError) {
    EXPECT_NE(RunCommand(std::string(RONDELAY_RENDER_PATH) + " --play /nonexistent/none.mod 2>/dev/null"), 0);
}

// A FIFO named as the module used to block the player in open() for good.
TEST(RenderPlay, FifoIsRefusedAsNotARegularFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rdl_play_fifo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path fifo = dir / "pipe.mod";
    const std::filesystem::path err = dir / "err.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_NE(
        RunCommand(std::string(RONDELAY_RENDER_PATH) + " --play '" + fifo.string() + "' 2>'" + err.string() + "'"), 0);
    const std::vector<uint8_t> text = ReadFile(err);
    EXPECT_NE(std::string(text.begin(), text.end()).find("\": not a regular file"), std::string::npos);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rdl
