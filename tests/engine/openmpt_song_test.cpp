// The second kind of song: XM, S3M and IT modules built here play through libopenmpt behind the
// song slot, and what they sound like is libopenmpt's own render wherever no option changes it.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/module_names.h"
#include "engine/openmpt_library.h"
#include "engine/packed.h"
#include "engine/song_slot.h"
#include "engine/writers.h"
#include "tests/support/module_builder.h"
#include "tests/support/tracker_builder.h"

namespace rdl {
namespace {

namespace fs = std::filesystem;
using test::TrackerFormat;

// One row for each format the tests loop over: `format` picks what the builder writes, `extension`
// names the file on disk, and `type` is what ModuleMetadata("type") has to return.
struct FormatCase {
    TrackerFormat format;
    const char* extension;
    const char* type;  // libopenmpt's short name
};
const FormatCase kFormats[] = {
    {TrackerFormat::Xm, "xm", "xm"},
    {TrackerFormat::S3m, "s3m", "s3m"},
    {TrackerFormat::It, "it", "it"},
};

// Gives each test its own directory for built modules, and the helpers to open a song without
// audio hardware and render it to samples.
class OpenMptSongTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run side by side in separate
        // processes apart; TearDown removes the whole directory, so a shared one would vanish
        // under another test.
        m_dir = fs::temp_directory_path() / ("rondelay-openmpt-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The stream closes as the function returns, so the bytes are on disk before the caller loads
    // the path. A file of the same name is replaced.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Takes the place of a real device: the starter reports the requested rate as the device's and
    // succeeds. It holds `song` by reference, so it must not be called after the song is gone. The
    // function returns void because ASSERT_TRUE needs that.
    static void Open(SongSlot& song, const SoundSettings& settings = {}) {
        song.SetDeviceStarter([&song](int32_t rate, int32_t, int32_t) {
            song.SetDeviceRate(rate);
            return true;
        });
        ASSERT_TRUE(song.EngineOpen(settings.rate, settings.bits, settings.channels));
        song.ApplySettings(settings);
    }

    // Buffers of an odd size (not a multiple of the library's reads) until the song ends.
    static std::vector<int16_t> RenderToEnd(SongSlot& song, size_t bufferFrames = 777) {
        // 16-bit stereo makes 4 bytes a frame, which the buffer size below relies on.
        OutputWriter writer;
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(44100);
        std::vector<int16_t> all;
        std::vector<uint8_t> buffer(bufferFrames * 4);
        bool ended = false;
        song.SetEndObserver([&ended] { ended = true; });
        // The observer ends the loop, and the buffer in which the song ends is still kept whole,
        // so the result is a multiple of 777 frames and can be longer than the song. The guard
        // stops a song that never ends: 100000 buffers of 777 frames are about 29 minutes at 44100
        // Hz.
        for (int guard = 0; guard < 100000 && !ended; ++guard) {
            const size_t before = all.size();
            EXPECT_TRUE(song.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size()));
            all.resize(before + bufferFrames * 2);
            std::memcpy(all.data() + before, buffer.data(), buffer.size());
        }
        // The observer refers to the local `ended`, so it has to go before this returns; tests
        // play the same song again afterwards.
        song.SetEndObserver(nullptr);
        return all;
    }

    fs::path m_dir;
};

// libopenmpt's own 16-bit render of the same bytes: read in spans of 1024 frames, no dither.
std::vector<int16_t> LibraryRender(const std::vector<uint8_t>& bytes, int filterTaps) {
    openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(m, nullptr);
    // The empty result also fails the caller's check on the render's length, so a module the
    // library refuses cannot pass as equal.
    if (m == nullptr) return {};
    // Dither adds noise to the samples, and the test compares them one by one for equality.
    openmpt_module_ctl_set_integer(m, "dither", 0);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, filterTaps);
    std::vector<int16_t> out;
    int16_t span[2 * 1024];
    size_t got = 0;
    // The count is in frames and can fall short of 1024 near the end, so only 2 * got samples of
    // the span are new; 0 means the song is over.
    while ((got = openmpt_module_read_interleaved_stereo(m, 44100, 1024, span)) > 0)
        out.insert(out.end(), span, span + 2 * got);
    openmpt_module_destroy(m);
    return out;
}

TEST_F(OpenMptSongTest, EachFormatLoadsWithItsFactsAndDuration) {
    const test::TrackerSong built = test::SimpleTrackerSong(3);
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.extension);
        SongSlot song;
        Open(song);
        const std::string path = Write(std::string("song.") + c.extension, test::BuildTracker(c.format, built));
        ASSERT_TRUE(song.LoadModule(path)) << song.LoadError();
        EXPECT_EQ(song.Status(), Ready);
        EXPECT_EQ(song.LoadError(), "");
        EXPECT_EQ(song.GetModuleTitle(), "tracker song");
        EXPECT_EQ(song.ModuleMetadata("type"), c.type);
        // The long name is the library's wording, so it only has to be there.
        EXPECT_FALSE(song.ModuleMetadata("type_long").empty());
        EXPECT_EQ(song.GetChannelCount(), 4);
        EXPECT_EQ(song.GetSongLength(), 3);
        EXPECT_EQ(song.GetSampleCount(), 2);
        EXPECT_EQ(song.GetSampleName(1), "square");
        EXPECT_EQ(song.GetSampleName(2), "saw");
        // Sample numbers start at 1, so 3 is the first past the two samples and gives an empty
        // name.
        EXPECT_EQ(song.GetSampleName(3), "");
        const int64_t frames = song.ScanSongFrames(int64_t{1} << 40);
        // The scan counts frames at the mix rate; dividing by it gives seconds to hold against the
        // built song's own length. The tolerance is 44 frames at 44100 Hz.
        EXPECT_NEAR(static_cast<double>(frames) / song.MixRate(), built.Seconds(), 0.001);
        EXPECT_EQ(song.Status(), Ready);  // the scan leaves the song stopped at its start
        // The pattern view reads the library's cells.
        EXPECT_EQ(song.PatternAt(0), 0);
        // Three orders are positions 0 to 2, so 3 is the first past the end.
        EXPECT_EQ(song.PatternAt(3), -1);
        EXPECT_EQ(song.PatternRowCount(0), 64);
        // Only a part of the text is looked for, so the way a note is spelled stays free. Row 0
        // carries the number 01 in the first channel and row 1 does not; channel 4 is one past the
        // last of four and gives no text.
        EXPECT_NE(song.CellText(0, 0, 0).find(" 01"), std::string::npos) << song.CellText(0, 0, 0);
        EXPECT_EQ(song.CellText(0, 1, 0).find(" 01"), std::string::npos) << song.CellText(0, 1, 0);
        EXPECT_EQ(song.CellText(0, 0, 4), "");
    }
}

TEST_F(OpenMptSongTest, RenderIsTheLibrarysOwnAtTheSameSettings) {
    const test::TrackerSong built = test::SimpleTrackerSong(1);
    // Pairs a value of our interpolation option with the filter length that has to make the
    // library render the same samples.
    struct Setting {
        int32_t interpolation;
        int taps;
    };
    for (const FormatCase& c : kFormats) {
        for (const Setting s : {Setting{0, 1}, Setting{2, 4}, Setting{3, 8}}) {
            SCOPED_TRACE(std::string(c.extension) + " interpolation " + std::to_string(s.interpolation));
            const std::vector<uint8_t> bytes = test::BuildTracker(c.format, built);
            SongSlot song;
            SoundSettings settings;
            settings.interpolation = s.interpolation;
            Open(song, settings);
            ASSERT_TRUE(song.LoadModule(Write(std::string("song.") + c.extension, bytes))) << song.LoadError();
            song.Play();
            const std::vector<int16_t> ours = RenderToEnd(song);
            const std::vector<int16_t> library = LibraryRender(bytes, s.taps);
            // Ours comes in whole buffers and so may be longer. This has to be an ASSERT:
            // std::equal below reads library.size() samples from `ours` without a check of its
            // own.
            ASSERT_GE(ours.size(), library.size());
            // More than half a second of stereo, so two empty renders cannot count as equal.
            ASSERT_GT(library.size(), 44100u);
            // Equal to the last bit although one side is read in 777 frames and the other in 1024,
            // so the split into buffers must not change the sound either.
            EXPECT_TRUE(std::equal(library.begin(), library.end(), ours.begin()));
            // After the end, the rest of the last buffer is silence.
            EXPECT_TRUE(std::all_of(ours.begin() + static_cast<std::ptrdiff_t>(library.size()), ours.end(),
                                    [](int16_t v) { return v == 0; }));
            EXPECT_EQ(song.Status(), Ready);
        }
    }
}

TEST_F(OpenMptSongTest, SeekLandsOnTheRowOfThatTime) {
    // Rows last 0.12 s: 5 s is within row 41 of the first order (the library lands on the row
    // start nearest, 42), 9 s is the start of row 11 of the second.
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.extension);
        SongSlot song;
        Open(song);
        ASSERT_TRUE(song.LoadModule(
            Write(std::string("song.") + c.extension, test::BuildTracker(c.format, test::SimpleTrackerSong(2)))));
        EXPECT_EQ(song.SeekTo(44100), -1);  // nothing plays yet
        song.Play();
        for (const auto& [seconds, position, row] : {std::tuple{5.0, 0, 42}, std::tuple{9.0, 1, 11}}) {
            const int64_t reached = song.SeekTo(std::llround(seconds * 44100));
            // The tolerance is half a row. Row 42 starts at 42 * 0.12 = 5.04 s, 0.04 s from the 5
            // s asked for; 9 s is 7.68 s of the first order plus 11 * 0.12 s, a row start itself.
            EXPECT_NEAR(static_cast<double>(reached) / 44100, seconds, 0.06);
            // The song's clock follows the row reached, not the time that was asked for.
            EXPECT_EQ(song.SongFrame(), reached);
            EXPECT_EQ(song.GetPosition(), position);
            EXPECT_EQ(song.GetRow(), row);
        }
        // Cue and Review move by order.
        song.Review();
        // From row 11 of the second order, Review goes to the start of the first, and Cue then
        // goes to the start of the second.
        EXPECT_EQ(song.GetPosition(), 0);
        EXPECT_EQ(song.GetRow(), 0);
        song.Cue();
        EXPECT_EQ(song.GetPosition(), 1);
        // One order is 64 rows of 0.12 s, so the clock has to read 7.68 s, which is frame 338688.
        EXPECT_NEAR(static_cast<double>(song.SongFrame()) / 44100, 64 * 0.12, 0.01);
    }
}

TEST_F(OpenMptSongTest, MutedChannelsAndSamplesAreSilent) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.extension);
        SongSlot song;
        Open(song);
        ASSERT_TRUE(song.LoadModule(
            Write(std::string("song.") + c.extension, test::BuildTracker(c.format, test::SimpleTrackerSong(1)))));
        // Set before Play, so the mutes also have to outlast the start of the song.
        for (int ch = 0; ch < 4; ++ch) song.SetChannelMuted(ch, true);
        EXPECT_TRUE(song.ChannelMuted(2));
        song.Play();
        std::vector<int16_t> all = RenderToEnd(song);
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](int16_t v) { return v == 0; }));
        // With the channels open again, silence in the next render can only come from the sample
        // mutes.
        for (int ch = 0; ch < 4; ++ch) song.SetChannelMuted(ch, false);
        song.ToggleSampleMute(1);
        song.ToggleSampleMute(2);
        EXPECT_FALSE(song.SampleIsAudible(1));
        song.Play();
        all = RenderToEnd(song);
        EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](int16_t v) { return v == 0; }));
        // The counter-check: one sample back makes sound, so the silence before was the mutes' and
        // not a song that plays nothing.
        song.ToggleSampleMute(2);
        EXPECT_TRUE(song.SampleIsAudible(2));
        song.Play();
        all = RenderToEnd(song);
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](int16_t v) { return v != 0; }));
    }
}

TEST_F(OpenMptSongTest, FilesThatAreNoModuleAreRefusedWithAReason) {
    std::vector<uint8_t> truncated = test::BuildTracker(TrackerFormat::It, test::SimpleTrackerSong(1));
    // 40 bytes keep the start of the file but not its whole header.
    truncated.resize(40);
    std::vector<uint8_t> noise(5000);
    // A fixed formula (13, 151, 38, ...) gives the same bytes in each run, so a failure can be
    // repeated.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 7919 + 13) % 251);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;  // a part of the reason
    };
    const Case cases[] = {
        {"cut.it", truncated, "not a module libopenmpt reads"},
        {"noise.xm", noise, "not a module libopenmpt reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongSlot song;
        Open(song);
        EXPECT_FALSE(song.LoadModule(Write(c.name, c.bytes)));
        EXPECT_NE(song.Status(), Ready);
        EXPECT_NE(song.LoadError().find(c.reason), std::string::npos) << song.LoadError();
        // A refused file leaves no title behind.
        EXPECT_EQ(song.GetModuleTitle(), "");
    }
}

// A file both kinds could read goes to the own engine; a module the engine refuses as MOD-like
// keeps its refusal; the library's songs hand back to the engine for the next MOD.
TEST_F(OpenMptSongTest, ModFilesStayWithTheOwnEngine) {
    const std::vector<uint8_t> mod = test::ModuleBuilder().Title("a mod").Channels(4).Build();
    SongSlot song;
    Open(song);
    ASSERT_TRUE(song.LoadModule(Write("song.xm", test::BuildTracker(TrackerFormat::Xm, test::SimpleTrackerSong(1)))));
    EXPECT_EQ(song.ModuleMetadata("type"), "xm");
    // Same slot, other kind of song: the title has to be the MOD's, and the XM's metadata has to
    // be gone.
    ASSERT_TRUE(song.LoadModule(Write("song.mod", mod)));
    EXPECT_EQ(song.GetModuleTitle(), "a mod");
    EXPECT_EQ(song.ModuleMetadata("type"), "");  // the engine's song: no library metadata
    std::vector<uint8_t> cut = mod;
    cut.resize(2047);
    EXPECT_FALSE(song.LoadModule(Write("cut.mod", cut)));
    // The wording is the engine's, so the library's own refusal has not taken its place.
    EXPECT_EQ(song.LoadError(), "file too small for a MOD module");
}

// The mixing thread fills buffers while the main thread seeks, cues, mutes and changes options.
TEST_F(OpenMptSongTest, MainThreadCallsMeetBuffersInTheMaking) {
    SongSlot song;
    Open(song);
    ASSERT_TRUE(song.LoadModule(Write("song.it", test::BuildTracker(TrackerFormat::It, test::SimpleTrackerSong(4)))));
    song.Play();
    std::atomic<bool> done{false};
    std::thread mixer([&] {
        // Writer and buffer belong to this thread alone; the song and `done` are what both threads
        // touch.
        OutputWriter writer;
        writer.SelectFormat(16, 2);
        std::vector<uint8_t> buffer(2048);
        while (!done.load()) song.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
    });
    SoundSettings settings;
    // Nothing is compared here: the test passes when both threads get through all passes. The
    // options change with periods 2, 5 and 7, which share no factor, so echo, nonlinear and phase
    // meet in each combination within 70 passes.
    for (int i = 0; i < 200; ++i) {
        song.RequestSeekBy(441);
        if (i % 10 == 0) song.Cue();
        song.SetChannelMuted(i % 4, i % 3 == 0);
        settings.echoVolume = i % 2 == 0 ? 40 : 0;
        settings.echoDelay = 30;
        settings.nonlinear = i % 5 == 0;
        settings.phase = i % 7 == 0 ? PhaseChoice::Speakers : PhaseChoice::Off;
        song.ApplySettings(settings);
        (void)song.SongFrame();
        (void)song.GetRow();
        (void)song.ChannelLevel(1);
        // The seeks and cues can run the song past its end; starting it again keeps the mixer
        // busy.
        if (song.Status() != Playing) song.Play();
    }
    // The flag comes before the join, or the join would wait for ever. The join comes before
    // `song` and `done` leave scope, since the thread uses both.
    done.store(true);
    mixer.join();
}

TEST_F(OpenMptSongTest, TheLibraryListsItsExtensions) {
    const std::vector<std::string>& list = OpenMptExtensions();
    // "mod" is in the library's list too, although the slot keeps MOD files for its own engine.
    for (const char* e : {"xm", "s3m", "it", "mod", "mptm"}) {
        EXPECT_NE(std::find(list.begin(), list.end(), e), list.end()) << e;
    }
}

// The play list's names: the other formats' extensions count once the source lists them, and the
// source (libopenmpt) is not asked while every name is a MOD's.
TEST(ModuleNames, OtherFormatsCountOnceTheSourceListsThem) {
    int asked = 0;
    SetOtherModuleExtensionSource([&asked] {
        ++asked;
        return std::vector<std::string>{"xm", "it", "mod"};
    });
    EXPECT_TRUE(IsModuleFileName("a.mod"));
    EXPECT_TRUE(IsModuleFileName("mod.tune"));
    // MOD names are settled without the list, so the source has not been called yet.
    EXPECT_EQ(asked, 0);
    // Case does not count, neither here nor in front of a packing's suffix below.
    for (const char* name : {"a.xm", "B.XM", "c.It"}) EXPECT_TRUE(IsModuleFileName(name)) << name;
    for (const char* name : {"a.xm.gz", "b.IT.bz2"}) EXPECT_TRUE(IsPackedFileName(name)) << name;
    // No dot, another last extension, an empty extension, and a format this source does not list:
    // none is a module's name.
    for (const char* name : {"a.wav", "xm", "a.xm.txt", "a.", "a.s3m"}) EXPECT_FALSE(IsModuleFileName(name)) << name;
    // The list is fetched at the first name that needs it and then kept.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(OtherModuleExtensions(), (std::vector<std::string>{"xm", "it"}));  // ".mod" stays the engine's
    // The source refers to the local `asked` and outlives this test unless it is taken away.
    // Taking it away also drops the kept list, as the next check shows.
    SetOtherModuleExtensionSource(nullptr);
    EXPECT_FALSE(IsModuleFileName("a.xm"));
}

}  // namespace
}  // namespace rdl
