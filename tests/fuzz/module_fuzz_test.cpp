// Damaged, truncated and random modules: each one loads or fails with a status, and a loaded one
// plays without reading outside its image. The seeds are fixed, so every run checks the same
// few thousand inputs; under AddressSanitizer any stray read fails the test at its source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/output_rules.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"

namespace rdl {
namespace {

using test::ModuleBuilder;
using test::SampleDef;

// The cases are single-threaded, so ThreadSanitizer learns nothing from them; under it a tenth
// of them keeps the run short.
#if defined(__SANITIZE_THREAD__)
constexpr uint32_t kCaseDivisor = 10;
#else
constexpr uint32_t kCaseDivisor = 1;
#endif

// A module that reaches much of the engine: looped and one-shot samples, several patterns and
// cells with every effect, so that mutations land on meaningful bytes.
ModuleBuilder BaseModule(std::mt19937& random, int channels, bool tagged) {
    ModuleBuilder b;
    b.Title("fuzz base").Channels(channels);
    if (!tagged) b.Tag("");
    const int sampleCount = tagged ? 31 : 15;
    std::uniform_int_distribution<int> small(0, 255);
    for (int i = 1; i <= 6 && i <= sampleCount; ++i) {
        const int length = 64 + 128 * i;
        SampleDef s{"s" + std::to_string(i), ModuleBuilder::Ramp(length), 0, 0, 48 + i, i * 3, -1};
        if (i % 2 == 0) {
            s.loopStart = (length / 4) & ~1;
            s.loopLength = (length / 2) & ~1;
        }
        b.Sample(i, s);
    }
    b.Order({0, 1, 2, 1, 0});
    const int used = tagged ? channels : 4;
    for (int pattern = 0; pattern < 3; ++pattern) {
        for (int row = 0; row < 64; row += 1 + small(random) % 4) {
            const int ch = small(random) % used;
            const int effect = small(random) % 16;
            b.Cell(pattern, row, ch, small(random) % 8, 113 + small(random) * 3, effect, small(random));
        }
    }
    return b;
}

// One damaged copy of a module image.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& random) {
    if (bytes.empty()) return bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    const int kind = static_cast<int>(random() % 6);
    auto anywhere = [&]() { return static_cast<size_t>(random() % bytes.size()); };
    switch (kind) {
        case 0:  // a few random bytes anywhere
            for (int n = 1 + static_cast<int>(random() % 8); n > 0; --n)
                bytes[anywhere()] = static_cast<uint8_t>(byte(random));
            break;
        case 1:  // a sample header: lengths, loop and volume of one entry
        {
            const size_t header = 20 + 30 * (random() % 31);
            for (size_t k = 22; k < 30; ++k)
                if (header + k < bytes.size() && random() % 2 == 0)
                    bytes[header + k] = static_cast<uint8_t>(byte(random));
            break;
        }
        case 2:  // the song length, order list and tag
            for (size_t at : {size_t{950}, size_t{470}, size_t{952} + random() % 128, size_t{1080} + random() % 4})
                if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(byte(random));
            break;
        case 3:  // cut short, also below the patterns and below the loader's minimum
            bytes.resize(static_cast<size_t>(random() % (bytes.size() + 1)));
            break;
        case 4:  // pattern cells with random effects and parameters
            for (int n = 0; n < 64 && bytes.size() > 1084; ++n)
                bytes[1084 + random() % (bytes.size() - 1084)] = static_cast<uint8_t>(byte(random));
            break;
        default:  // a tag for more channels than the patterns were written for
        {
            static const char* const kTags[] = {"8CHN", "FLT8", "6CHN", "FLT6", "4CHN", "M&K!"};
            const char* tag = kTags[random() % 6];
            for (size_t k = 0; k < 4 && 1080 + k < bytes.size(); ++k) bytes[1080 + k] = static_cast<uint8_t>(tag[k]);
            break;
        }
    }
    return bytes;
}

bool IsLoadFailureStatus(int32_t status) {
    return status == FileError || status == NoMemory || status == Idle || status == BadModule;
}

// Engines opened at a few device rates, reused from module to module as the player reuses its
// one engine (building an engine's tables for every input would dominate the run time).
class Engines {
public:
    Engines() {
        for (size_t i = 0; i < kCount; ++i) {
            m_engines[i].EngineOpen(kRates[i], 16, 2);
            m_engines[i].SetDeviceRate(kRates[i]);
        }
    }
    Engine& Pick(std::mt19937& random, int32_t& rate) {
        const size_t i = random() % kCount;
        rate = kRates[i];
        return m_engines[i];
    }

private:
    static constexpr size_t kCount = 4;
    static constexpr int32_t kRates[kCount] = {8000, 11025, 22050, 96000};
    Engine m_engines[kCount];
};

// Loads the bytes and, when they load, plays about `frames` device frames with varied settings.
void Exercise(Engines& engines, const std::vector<uint8_t>& bytes, std::mt19937& random, int32_t frames) {
    int32_t rate = 0;
    Engine& engine = engines.Pick(random, rate);
    const int32_t quality = 5 + static_cast<int32_t>(random() % 96);
    const int32_t mixRate = MixRateForQuality(quality, rate);
    engine.SetMixRate(mixRate);
    engine.SetReferenceRate(ReferenceRateForSpeed(50 + static_cast<int32_t>(random() % 101), mixRate));
    engine.SetTempoPercent(50 + static_cast<int32_t>(random() % 101));
    engine.SetEchoVolume(static_cast<int32_t>(random() % 101));
    engine.SetEchoDelay(static_cast<int32_t>(random() % 101));
    engine.SetNonlinear(random() % 4 == 0);
    engine.SetSwapChannels(random() % 2 == 0);
    engine.SetNtsc(random() % 2 == 0);
    engine.SetPhasedAudio(static_cast<int32_t>(random() % 2), random() % 3 == 0);
    for (int ch = 0; ch < 8; ++ch) engine.SetChannelPan(ch, static_cast<int32_t>(random() % 5));

    // Now and then the bytes go through a file, so the file reader sees damaged input too.
    bool loaded = false;
    if (random() % 40 == 0) {
        const std::string path = ::testing::TempDir() + "rondelay-fuzz-" + std::to_string(getpid()) + ".mod";
        {
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        loaded = engine.LoadModule(path);
        std::remove(path.c_str());
    } else {
        loaded = engine.LoadModuleFromMemory(bytes.data(), bytes.size());
    }
    const int32_t status = engine.Status();
    if (!loaded) {
        ASSERT_TRUE(IsLoadFailureStatus(status)) << "status " << status;
        ASSERT_FALSE(engine.LoadError().empty()) << "a failed load names its reason";
        return;
    }
    ASSERT_EQ(status, Ready);
    ASSERT_GE(engine.GetChannelCount(), 4);
    ASSERT_LE(engine.GetChannelCount(), 8);
    for (int i = 0; i < 32; ++i) {
        engine.GetSampleName(i);
        engine.SampleHasData(i);
    }
    engine.GetModuleTitle();
    if (random() % 4 == 0) engine.ScanSongFrames(static_cast<int64_t>(mixRate) * 120);

    OutputWriter writer;
    static const int32_t kFormats[4][2] = {{16, 2}, {8, 2}, {16, 1}, {8, 1}};
    const auto& format = kFormats[random() % 4];
    writer.SelectFormat(format[0], format[1]);
    writer.SetSampleRate(rate);
    std::vector<uint8_t> buffer(static_cast<size_t>(OutputWriter::BufferSizeFor(rate, format[0], format[1], 32)));
    engine.Play();
    for (int32_t done = 0; done < frames; done += static_cast<int32_t>(buffer.size()) / (format[0] / 8 * format[1])) {
        ASSERT_TRUE(engine.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size()))
            << "Render makes no progress";
        if (random() % 16 == 0) engine.Cue();
        if (random() % 32 == 0) engine.Review();
    }
    engine.Stop();
    engine.UnloadModule();
}

TEST(ModuleFuzz, DamagedModulesLoadOrFailAndPlayWithinTheirImage) {
    Engines engines;
    for (uint32_t seed = 1; seed <= 3000 / kCaseDivisor; ++seed) {
        std::mt19937 random(seed);
        static const int kChannels[] = {4, 6, 8};
        const int channels = kChannels[seed % 3];
        const bool tagged = seed % 5 != 0;
        const std::vector<uint8_t> base = BaseModule(random, channels, tagged).Build();
        std::vector<uint8_t> bytes = Mutate(base, random);
        if (random() % 3 == 0) bytes = Mutate(bytes, random);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Exercise(engines, bytes, random, 11025);
        if (HasFatalFailure()) return;
    }
}

TEST(ModuleFuzz, RandomBytesLoadOrFailAndPlayWithinTheirImage) {
    Engines engines;
    for (uint32_t seed = 1; seed <= 1000 / kCaseDivisor; ++seed) {
        std::mt19937 random(seed * 7919u);
        std::vector<uint8_t> bytes(static_cast<size_t>(random() % 12000));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        // Half of them carry a real tag and a sane song length, so they get past the loader's
        // first checks and reach the patterns and samples.
        if (seed % 2 == 0 && bytes.size() > 1084) {
            static const char* const kTags[] = {"M.K.", "6CHN", "8CHN", "FLT4"};
            const char* tag = kTags[seed / 2 % 4];
            for (size_t k = 0; k < 4; ++k) bytes[1080 + k] = static_cast<uint8_t>(tag[k]);
            bytes[950] = static_cast<uint8_t>(1 + random() % 128);
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        Exercise(engines, bytes, random, 4000);
        if (HasFatalFailure()) return;
    }
}

// Inputs that once needed care, kept as small fixtures.
TEST(ModuleFuzz, EdgeImagesStayInside) {
    Engines engines;
    std::mt19937 random(42);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        // The order list names pattern 127, far beyond the end of the file.
        ModuleBuilder b;
        b.Sample(1, SampleDef{"a", ModuleBuilder::Square(64), 0, 0, 64, 0, -1}).Order({0, 127}).PatternsInFile(1);
        b.Cell(0, 0, 0, 1, 428);
        cases.push_back({"pattern beyond the file", b.Build()});
    }
    {
        // Song length 255 with an order list of 128 entries.
        ModuleBuilder b;
        b.Sample(1, SampleDef{"a", ModuleBuilder::Square(64), 0, 0, 64, 0, -1}).Order({0}).SongLength(255);
        b.Cell(0, 0, 0, 1, 428).Cell(0, 1, 0, 0, 0, 0xB, 0x7F);
        cases.push_back({"song length 255", b.Build()});
    }
    {
        // Breaks to rows beyond 63, a sample offset past the end, a tiny loop at a high pitch.
        ModuleBuilder b;
        b.Sample(1, SampleDef{"loop", ModuleBuilder::Square(64), 60, 4, 64, 0, -1});
        b.Sample(2, SampleDef{"oneshot", ModuleBuilder::Ramp(300), 0, 0, 64, 0, -1});
        b.Order({0, 0, 1});
        b.Cell(0, 0, 0, 1, 113).Cell(0, 0, 1, 2, 113, 0x9, 0xFF).Cell(0, 2, 2, 2, 856, 0xD, 0x99);
        b.Cell(1, 5, 0, 1, 113, 0xD, 0x64).Cell(1, 6, 1, 2, 4095, 0xE, 0x93);
        cases.push_back({"breaks and offsets", b.Build()});
    }
    {
        // A sample whose data is cut off by the end of the file.
        ModuleBuilder b;
        b.Sample(1, SampleDef{"cut", ModuleBuilder::Ramp(4000), 1000, 2000, 64, 0, -1});
        b.Cell(0, 0, 0, 1, 214);
        std::vector<uint8_t> bytes = b.MinimumSize(0).Build();
        bytes.resize(bytes.size() - 3000);
        cases.push_back({"sample cut by the file end", bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Exercise(engines, c.bytes, random, 96000);
    }
}

}  // namespace
}  // namespace rdl
