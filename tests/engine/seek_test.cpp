// Seeking by time: after SeekTo(T) the song renders byte for byte what the whole render gives
// from the first frame of the tick where the seek lands, for modules that use every effect with
// memory, sample loops and ends, pattern breaks, jumps and speed and tempo changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/output_rules.h"
#include "tests/engine/engine_test_util.h"
#include "tests/engine/fixtures.h"

namespace rdl {
namespace {

constexpr int32_t kRate = 44100;
constexpr int kBufferBytes = 5512;  // an odd number of frames, so ticks and buffers never line up
constexpr int kMaxBuffers = 4000;

struct SeekSettings {
    int speed = 100;  // the Speed slider's percentage
    int tempo = 100;
    bool swap = false;
    std::vector<int> pans;
};

void Prepare(Engine& e, const SeekSettings& s) {
    test::OpenAt(e, kRate);
    e.SetMixRate(kRate);
    e.SetReferenceRate(ReferenceRateForSpeed(200 - s.speed, kRate));
    e.SetTempoPercent(s.tempo);
    e.SetSwapChannels(s.swap);
    for (size_t c = 0; c < s.pans.size(); ++c) e.SetChannelPan(static_cast<int>(c), s.pans[c]);
}

// Renders until the song ends; the song frame at the start of every tick goes into `ticks`.
std::vector<uint8_t> RenderToEnd(Engine& e, RenderPath path, std::set<int64_t>* ticks = nullptr) {
    if (ticks != nullptr) {
        e.SetTickObserver([ticks](const Engine& engine) { ticks->insert(engine.SongFrame()); });
    }
    OutputWriter writer;
    writer.SelectFormat(16, 2);
    writer.SetSampleRate(kRate);
    std::vector<uint8_t> out;
    for (int i = 0; i < kMaxBuffers && e.Status() == Playing; ++i) {
        const size_t at = out.size();
        out.resize(at + kBufferBytes);
        EXPECT_TRUE(e.FillBuffer(writer, out.data() + at, out.data() + out.size(), path));
    }
    e.SetTickObserver(nullptr);
    return out;
}

// A song that jumps back once, breaks into the middle of a pattern, changes speed and tempo,
// and leaves a one-shot sample and long loops sounding across many ticks.
test::ModuleBuilder JumpingModule() {
    test::ModuleBuilder b;
    b.Title("jumps");
    test::AddFixtureSamples(b);
    b.Order({0, 1, 2, 3});
    test::AddCells(b, 0,
                   {
                       {0, 0, 4, 428, 0xF, 0x05},
                       {0, 1, 1, 214, 0x4, 0x46},
                       {2, 1, 0, 0, 0x4, 0x00},  // vibrato from memory
                       {4, 2, 2, 856, 0x9, 0x08},
                       {8, 2, 0, 0, 0x9, 0x00},  // the offset remembered
                       {10, 3, 3, 300, 0x1, 0x03},
                       {12, 3, 0, 0, 0x1, 0x00},
                       {16, 0, 1, 320, 0x3, 0x08},
                       {18, 0, 0, 0, 0x3, 0x00},
                       {20, 1, 0, 0, 0xA, 0x20},
                       {24, 1, 0, 0, 0x6, 0x00},
                       {30, 0, 0, 0, 0xF, 0x60},
                       {40, 0, 0, 0, 0xD, 0x16},
                   });
    test::AddCells(b, 1,
                   {
                       {0, 0, 2, 190, 0xE, 0x93},
                       {16, 0, 0, 0, 0xF, 0x03},
                       {17, 1, 4, 1712, 0x5, 0x02},
                       {18, 1, 0, 0, 0x5, 0x00},
                       {20, 2, 1, 135, 0xE, 0xC2},
                       {28, 3, 2, 254, 0xE, 0xD3},
                       {32, 0, 0, 0, 0xF, 0x90},
                       {63, 0, 0, 0, 0xF, 0x06},
                   });
    test::AddBusyChannels(b, 1, 1, 4);
    test::AddCells(b, 2,
                   {
                       {0, 0, 1, 428, 0xE, 0x61},
                       {8, 0, 0, 0, 0xE, 0x61},  // the row loop runs these rows twice
                       {12, 1, 4, 508, 0x7, 0x44},
                       {14, 1, 0, 0, 0x7, 0x00},
                       {32, 2, 0, 0, 0xB, 0x01},  // back to position 1, taken once
                   });
    test::AddBusyChannels(b, 3, 0, 4);
    return b;
}

struct SeekCase {
    std::string name;
    test::ModuleBuilder module;
    SeekSettings settings;
    std::vector<double> seconds;
};

std::vector<SeekCase> SeekCases() {
    SeekSettings slow;
    slow.speed = 70;
    slow.tempo = 130;
    SeekSettings panned;
    panned.swap = true;
    panned.pans = {PanMiddle, PanWide, PanMute, PanRight, PanLeft, PanLeft, PanMiddle, PanRight};
    return {
        {"fixture4", test::FixtureModule(4), {}, {0.0, 0.01, 1.3, 4.72, 9.0, 17.5}},
        {"fixture6", test::FixtureModule(6), slow, {0.5, 3.33, 11.1}},
        {"fixture8", test::FixtureModule(8), panned, {2.0, 7.77, 15.0}},
        {"fifteen", test::FixtureModule(4, true), {}, {6.1, 12.34}},
        {"jumps", JumpingModule(), {}, {0.7, 5.5, 13.9, 18.0, 21.0, 24.2}},
        {"jumps slow", JumpingModule(), slow, {4.4, 19.9, 33.3}},
    };
}

TEST(SeekTest, TailOfTheWholeRenderFromTheTickWhereTheSeekLands) {
    for (const RenderPath path : {RenderPath::Fast, RenderPath::Reference}) {
        for (const SeekCase& c : SeekCases()) {
            SCOPED_TRACE(c.name + (path == RenderPath::Fast ? " fast" : " reference"));
            Engine whole;
            Prepare(whole, c.settings);
            ASSERT_TRUE(test::LoadBuilt(whole, c.module));
            whole.Play();
            std::set<int64_t> ticks;
            const std::vector<uint8_t> full = RenderToEnd(whole, path, &ticks);
            ASSERT_GT(ticks.size(), 10u);
            for (const double seconds : c.seconds) {
                SCOPED_TRACE(seconds);
                Engine e;
                Prepare(e, c.settings);
                ASSERT_TRUE(test::LoadBuilt(e, c.module));
                e.Play();
                const auto target = static_cast<int64_t>(seconds * kRate);
                const int64_t landed = e.SeekTo(target);
                ASSERT_GE(landed, 0);
                EXPECT_EQ(e.SongFrame(), landed);
                // The start of the tick at or before the target.
                const auto after = ticks.upper_bound(target);
                ASSERT_NE(after, ticks.begin());
                EXPECT_EQ(*std::prev(after), landed);
                const size_t offset = static_cast<size_t>(landed) * 4;
                ASSERT_LT(offset, full.size());
                const std::vector<uint8_t> tail = RenderToEnd(e, path);
                // Both renders end in the buffer where the song ends, finished in silence.
                const size_t compared = std::min(tail.size(), full.size() - offset);
                ASSERT_GT(compared + kBufferBytes, full.size() - offset);
                EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(compared),
                                       full.begin() + static_cast<ptrdiff_t>(offset)));
            }
        }
    }
}

// A seek back after the song took its jump back replays the song as it first went, and a seek
// made later in a long play lands where a fresh one does.
TEST(SeekTest, SeekingBackReplaysTheJumpsAlreadyTaken) {
    const test::ModuleBuilder module = JumpingModule();
    Engine whole;
    Prepare(whole, {});
    ASSERT_TRUE(test::LoadBuilt(whole, module));
    whole.Play();
    const std::vector<uint8_t> full = RenderToEnd(whole, RenderPath::Fast);

    Engine e;
    Prepare(e, {});
    ASSERT_TRUE(test::LoadBuilt(e, module));
    e.Play();
    OutputWriter writer;
    writer.SelectFormat(16, 2);
    writer.SetSampleRate(kRate);
    std::vector<uint8_t> buffer(kBufferBytes);
    // Position 3 follows only once the jump back from position 2 has been taken.
    for (int i = 0; i < kMaxBuffers && e.Status() == Playing && e.GetPosition() != 3; ++i) {
        e.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
    }
    ASSERT_EQ(e.Status(), Playing);
    ASSERT_EQ(e.GetPosition(), 3);
    const int64_t landed = e.SeekTo(3 * kRate);
    ASSERT_GT(landed, 0);
    const std::vector<uint8_t> tail = RenderToEnd(e, RenderPath::Fast);
    const size_t offset = static_cast<size_t>(landed) * 4;
    ASSERT_EQ(tail.size() / kBufferBytes, (full.size() - offset + kBufferBytes - 1) / kBufferBytes);
    EXPECT_TRUE(std::equal(full.begin() + static_cast<ptrdiff_t>(offset), full.end(), tail.begin()));
}

TEST(SeekTest, BeyondTheEndTheSongHasEnded) {
    const test::ModuleBuilder module = test::FixtureModule(4);
    Engine e;
    Prepare(e, {});
    ASSERT_TRUE(test::LoadBuilt(e, module));
    const int64_t length = e.ScanSongFrames(1'000'000'000);
    e.Play();
    EXPECT_EQ(e.SeekTo(length + 10 * kRate), length);
    EXPECT_EQ(e.Status(), Ready);
    // Nothing is playing: nothing to seek in.
    EXPECT_EQ(e.SeekTo(0), -1);
    Engine empty;
    test::OpenAt(empty, kRate);
    EXPECT_EQ(empty.SeekTo(1000), -1);
}

// The song frame follows the ticks as the mixer plays them, and starts again with the song.
TEST(SeekTest, SongFrameCountsTheTicksPlayed) {
    Engine e;
    Prepare(e, {});
    ASSERT_TRUE(test::LoadBuilt(e, test::FixtureModule(4)));
    e.Play();
    OutputWriter writer;
    writer.SelectFormat(16, 2);
    writer.SetSampleRate(kRate);
    std::vector<uint8_t> buffer(kBufferBytes);
    const int buffers = 80;
    for (int i = 0; i < buffers; ++i) e.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
    const int64_t played = static_cast<int64_t>(buffers) * kBufferBytes / 4;
    EXPECT_LE(e.SongFrame(), played);
    EXPECT_GT(e.SongFrame() + e.TickLength(), played);
    e.Stop();
    EXPECT_EQ(e.SongFrame(), 0);
}

// A seek asked for while playing is made by the next buffer: its first frames fade out the old
// place, the rest is the new place fading in, and after the fade the bytes are those of SeekTo.
TEST(SeekTest, ARequestedSeekFadesAcrossTheNextBuffer) {
    const test::ModuleBuilder module = test::FixtureModule(4);
    const auto target = static_cast<int64_t>(9.5 * kRate);
    Engine direct;
    Prepare(direct, {});
    ASSERT_TRUE(test::LoadBuilt(direct, module));
    direct.Play();
    const int64_t landed = direct.SeekTo(target);
    const std::vector<uint8_t> expected = RenderToEnd(direct, RenderPath::Fast);

    Engine e;
    Prepare(e, {});
    ASSERT_TRUE(test::LoadBuilt(e, module));
    e.Play();
    OutputWriter writer;
    writer.SelectFormat(16, 2);
    writer.SetSampleRate(kRate);
    std::vector<uint8_t> buffer(kBufferBytes);
    for (int i = 0; i < 20; ++i) e.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
    const int64_t before = e.SongFrame();
    e.RequestSeek(target - 4 * kRate);
    e.RequestSeekBy(4 * kRate);  // adds to the request still waiting
    EXPECT_TRUE(e.SeekPending());
    EXPECT_EQ(e.SongFrame(), before);  // nothing moves until the mixing side takes it
    ASSERT_TRUE(e.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size()));
    EXPECT_FALSE(e.SeekPending());
    EXPECT_GE(e.SongFrame(), landed);

    const std::vector<std::pair<int, int>> frames = test::Frames16(buffer);
    const size_t fade = kRate / 200;
    // Silence where the old place has faded out and the new one starts.
    EXPECT_EQ(frames[fade - 1], std::make_pair(0, 0));
    EXPECT_EQ(frames[fade], std::make_pair(0, 0));
    const std::vector<uint8_t> rest(buffer.begin() + static_cast<ptrdiff_t>(2 * fade * 4), buffer.end());
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), expected.begin() + static_cast<ptrdiff_t>(fade * 4)));
    // Each fade moves in small steps.
    const std::vector<std::pair<int, int>> wanted = test::Frames16(expected);
    for (size_t i = 0; i < fade; ++i) {
        EXPECT_LE(std::abs(frames[fade + i].first), std::abs(wanted[i].first)) << i;
    }
}

// The main thread asks for seeks (and makes one at once) while the mixing thread fills buffers:
// the requests go through atomics, the seek itself through the engine's lock.
TEST(SeekTest, SeeksAskedForWhileAnotherThreadMixes) {
    Engine e;
    Prepare(e, {});
    ASSERT_TRUE(test::LoadBuilt(e, JumpingModule()));
    e.Play();
    // The mixing side runs at most a few buffers ahead, so the song never reaches its end.
    std::atomic<bool> done{false};
    std::atomic<int> buffers{0};
    std::atomic<int> allowed{0};
    std::thread mixing([&] {
        OutputWriter writer;
        writer.SelectFormat(16, 2);
        writer.SetSampleRate(kRate);
        std::vector<uint8_t> buffer(kBufferBytes);
        while (!done.load()) {
            if (buffers.load() >= allowed.load()) {
                std::this_thread::yield();
                continue;
            }
            e.FillBuffer(writer, buffer.data(), buffer.data() + buffer.size());
            buffers.fetch_add(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        allowed.fetch_add(2);
        if (i % 3 == 0) {
            e.RequestSeek((i % 7) * kRate);
        } else if (i % 3 == 1) {
            e.RequestSeekBy(-2 * kRate);
        } else {
            EXPECT_GE(e.SeekTo(i * kRate / 2), 0);
        }
        EXPECT_GE(e.SongFrame(), 0);
        while (buffers.load() < allowed.load()) std::this_thread::yield();
    }
    done.store(true);
    mixing.join();
    EXPECT_FALSE(e.SeekPending());
    EXPECT_EQ(e.Status(), Playing);
}

}  // namespace
}  // namespace rdl
