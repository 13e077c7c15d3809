// The player without a window: what it tells its view, in order, and the transport commands a
// media key or a second start would send it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_output.h"
#include "engine/engine.h"
#include "playlist/playlist.h"
#include "shell/player.h"
#include "tests/support/module_builder.h"
#include "tests/support/test_device.h"

namespace rdl::test {
namespace {

// Writes every call as one short line.
class RecordingView : public PlayerView {
public:
    void ShowTransport(int32_t mode) override { Add("transport " + std::to_string(mode)); }
    void ShowLoading(const std::string& file) override { Add("loading " + Name(file)); }
    void ShowSong(const std::string& file, const std::string& title, int32_t channels) override {
        Add("song " + Name(file) + " " + title + " " + std::to_string(channels));
    }
    void ShowLoadError(const std::string& file, const std::string& reason) override {
        Add("error " + Name(file) + ": " + reason);
    }
    void SongChanged() override { Add("changed"); }
    void ShowPlace(int32_t row, int32_t position, int32_t length) override {
        Add("place " + std::to_string(row) + " " + std::to_string(position) + " " + std::to_string(length));
    }
    void Notified() override { Add("notified"); }
    // An answer rather than an event, so it adds nothing to the calls. The row test turns it off
    // to let the player skip buffers.
    bool WantsEveryNotification() const override { return wantsEveryNotification; }
    void ShowSlider(int sliderId, int position, int32_t value) override {
        Add("slider " + std::to_string(sliderId) + " " + std::to_string(position) + " " + std::to_string(value));
    }
    void ShowEffect(int32_t effect, bool on) override {
        Add("effect " + std::to_string(effect) + (on ? " on" : " off"));
    }
    // The player uses the result to choose its way: true means the device took the setting, false
    // sends the player to its own sliders. Refusal is the default here.
    bool SetDeviceFeature(int feature, int level) override {
        Add("feature " + std::to_string(feature) + " " + std::to_string(level));
        return acceptFeatures;
    }
    void QuitRequested() override { Add("quit"); }

    // Grows through the whole test; a test that compares only one part clears it first or looks at
    // the tail.
    std::vector<std::string> calls;
    bool acceptFeatures = false;
    bool wantsEveryNotification = true;

private:
    void Add(const std::string& call) { calls.push_back(call); }
    // Cuts the directory, which differs on every run. Without a slash find_last_of gives npos, and
    // npos + 1 wraps to 0, so the whole name is kept.
    static std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }
};

class PlayerTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body but still runs TearDown, which copes because
    // resetting an empty unique_ptr does nothing.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        audio = std::make_unique<AudioOutput>(std::make_unique<TestDevice>());
        audio->Attach(engine);
        player = std::make_unique<Player>(engine, *audio, list);
    }

    // The player refers to *audio, so it must go first. Doing it here also matters for the view:
    // it is declared after the player and would otherwise be destroyed before it.
    void TearDown() override {
        player.reset();
        audio.reset();
    }

    std::string Path(const std::string& name) const {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }
    std::string GoodModule(const std::string& name, const std::string& title) {
        ModuleBuilder builder;
        builder.Title(title).Sample(1, SampleDef{"tone", ModuleBuilder::Square(512), 0, 512});
        builder.Order({0}).Cell(0, 0, 0, 1, 428);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(builder.WriteTo(Path(name)));
        return Path(name);
    }
    // Writes 12 bytes of text, which the loader turns down for its size alone; the reason in the
    // expected error comes from that.
    std::string BadModule(const std::string& name) {
        std::FILE* file = std::fopen(Path(name).c_str(), "wb");
        std::fputs("not a module", file);
        std::fclose(file);
        return Path(name);
    }
    // The view is set after the output is open, so the recorded calls begin with what the test
    // itself does. A failed ASSERT leaves only this helper, not the calling test.
    void Open(int32_t bufferDivisor = 32) {
        ASSERT_TRUE(player->OpenOutput(SetupFormat{}, bufferDivisor, false));
        player->SetView(&view);
    }

    QTemporaryDir m_dir;
    Engine engine;
    std::unique_ptr<AudioOutput> audio;
    PlayList list;
    std::unique_ptr<Player> player;
    RecordingView view;
};

// One StartList call has to get past the bad entry by itself. Mode 1 is shown before the outcome
// of a load is known, so the error must take it back to 0 before the next file is tried.
TEST_F(PlayerTest, ABadFileIsReportedAndRemovedBeforeTheNextOneLoads) {
    list.AddFile(BadModule("bad.mod"));
    list.AddFile(GoodModule("good.mod", "fine"));
    Open();
    player->StartList();
    const std::vector<std::string> expected = {
        "loading bad.mod",
        "transport 1",
        "error bad.mod: file too small for a MOD module",
        "transport 0",
        "changed",
        "loading good.mod",
        "transport 1",
        "song good.mod fine 4",
        "changed",
    };
    EXPECT_EQ(view.calls, expected);
    // Only the good entry is left, so a second pass through the list cannot meet the bad file
    // again.
    EXPECT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(player->TransportMode(), ModeStopped);
    EXPECT_TRUE(player->HoldNext());  // without Auto Play the song waits for Play
}

// A FIFO in the list used to block the player in open() for good; now it is a load error and
// the player moves on.
TEST_F(PlayerTest, AFifoInTheListIsALoadErrorAndThePlayerMovesOn) {
    const std::string fifo = Path("pipe.mod");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    list.AddFile(GoodModule("first.mod", "one"));
    list.AddFile(fifo);
    list.AddFile(GoodModule("last.mod", "three"));
    // Leaves the FIFO at the head, so it is the first entry StartList tries. The count goes from 3
    // to 2 here and to 1 once the FIFO is dropped.
    list.RemoveFile(Path("first.mod"));
    Open();
    player->StartList();
    // Guards the index below: the error is the third call, after "loading" and "transport 1".
    ASSERT_GE(view.calls.size(), 3u);
    EXPECT_EQ(view.calls[2], "error pipe.mod: not a regular file");
    EXPECT_EQ(list.EntryCount(), 1);
    EXPECT_EQ(list.Head()->name, Path("last.mod"));
    EXPECT_EQ(engine.GetModuleTitle(), "three");
}

// SetView is not called at all here, so every command also has to work with no view to report to.
TEST_F(PlayerTest, TransportCommandsWithoutAWindow) {
    list.AddFile(GoodModule("one.mod", "one"));
    ASSERT_TRUE(player->OpenOutput(SetupFormat{}, 32, false));
    player->StartList();
    // The steps run in sequence on one player, each from the state the last one left: the second
    // Pause resumes, Cue and Review keep the song playing. While paused the engine's status is
    // still Playing; the pause is a separate flag.
    struct Step {
        void (Player::*command)();
        int32_t mode;
        int32_t status;
        bool paused;
    };
    const Step steps[] = {
        {&Player::Play, ModePlaying, Playing, false},   {&Player::Pause, ModePaused, Playing, true},
        {&Player::Pause, ModePlaying, Playing, false},  {&Player::Cue, ModePlaying, Playing, false},
        {&Player::Review, ModePlaying, Playing, false}, {&Player::Stop, ModeStopped, Ready, false},
    };
    int i = 0;
    for (const Step& step : steps) {
        (player.get()->*step.command)();
        EXPECT_EQ(player->TransportMode(), step.mode) << "step " << i;
        EXPECT_EQ(engine.Status(), step.status) << "step " << i;
        EXPECT_EQ(engine.IsPaused(), step.paused) << "step " << i;
        ++i;
    }
}

// Seeking needs a song that plays or is paused; a seek still waiting when the song stops is
// dropped, so that a later Play starts at the start.
TEST_F(PlayerTest, SeekingNeedsAPlayingSong) {
    list.AddFile(GoodModule("one.mod", "one"));
    ASSERT_TRUE(player->OpenOutput(SetupFormat{}, 32, false));
    player->StartList();
    // StartList has loaded the song but left it stopped, so a seek is refused and must not leave a
    // request behind in the engine.
    EXPECT_FALSE(player->CanSeek());
    EXPECT_FALSE(player->SeekBy(10000));
    EXPECT_FALSE(engine.SeekPending());
    player->Play();
    EXPECT_TRUE(player->CanSeek());
    EXPECT_TRUE(player->SeekTo(5000));
    EXPECT_TRUE(engine.SeekPending());
    player->Pause();
    // A relative seek is accepted while paused, on top of the one already pending; Stop then has
    // to clear whatever waits.
    EXPECT_TRUE(player->SeekBy(-1000));
    player->Stop();
    EXPECT_FALSE(engine.SeekPending());
    EXPECT_FALSE(player->SeekTo(1000));
    EXPECT_EQ(player->SongTimeMs(), 0);
}

// Requests from other programs may carry any 64-bit number of milliseconds: nothing overflows,
// a step back never wraps to past the end nor a step on to the start, and no seek goes farther
// than three hours (a song that never ends would hold the mixing thread for ever).
TEST_F(PlayerTest, HugeSeeksSaturate) {
    list.AddFile(GoodModule("one.mod", "one"));
    ASSERT_TRUE(player->OpenOutput(SetupFormat{}, 32, false));
    player->StartList();
    player->Play();
    const int64_t rate = engine.MixRate();
    const int64_t reach = 3 * 3600 * rate;
    struct Case {
        bool by;
        int64_t milliseconds;
        int64_t frames;  // the request left waiting
    };
    const Case cases[] = {
        {false, INT64_MAX, reach},
        {false, INT64_MIN, 0},
        {false, int64_t{1} << 62, reach},
        {true, INT64_MIN, 0},
        {true, -(int64_t{1} << 62), 0},
        {true, INT64_MAX, rate + reach},
        {true, int64_t{1} << 62, rate + reach},
        {false, 2000, 2 * rate},
        {true, -500, rate / 2},
    };
    for (const Case& c : cases) {
        player->SeekTo(1000);  // a request waiting at 1 s, from which a step counts
        EXPECT_TRUE(c.by ? player->SeekBy(c.milliseconds) : player->SeekTo(c.milliseconds));
        EXPECT_EQ(engine.SeekRequest(), c.frames) << (c.by ? "by " : "to ") << c.milliseconds;
    }
    // The engine's own sum saturates too.
    engine.RequestSeek(INT64_MAX);
    engine.RequestSeekBy(INT64_MAX);
    EXPECT_EQ(engine.SeekRequest(), INT64_MAX);
    engine.RequestSeekBy(INT64_MIN);
    EXPECT_EQ(engine.SeekRequest(), 0);
    player->Stop();
}

// Next and Previous only choose an entry. The load happens in HandlePlayerNotify, called directly
// here so that no event loop is needed, and the title is therefore checked after it.
TEST_F(PlayerTest, NextAndPreviousGoThroughThePlayList) {
    const std::string first = GoodModule("first.mod", "first");
    const std::string second = GoodModule("second.mod", "second");
    list.AddFile(first);
    list.AddFile(second);
    Open();
    player->StartList();
    EXPECT_EQ(engine.GetModuleTitle(), "first");
    // Stopped with the song held: the first request only releases the hold (the play list's
    // rule); the next notification then loads the chosen entry.
    player->Next();
    EXPECT_FALSE(player->HoldNext());
    player->HandlePlayerNotify();
    EXPECT_EQ(engine.GetModuleTitle(), "second");
    EXPECT_EQ(list.CurrentFileName(), second);
    player->Previous();
    player->HandlePlayerNotify();
    EXPECT_EQ(engine.GetModuleTitle(), "first");
    EXPECT_EQ(list.CurrentFileName(), first);
}

// With no song there is nothing to finish first, so PlayEntry on the list makes the player load
// within the call, unlike Next, which waits for a notification.
TEST_F(PlayerTest, APlayRequestWithNoSongLoadsAtOnce) {
    Open();
    EXPECT_EQ(player->TransportMode(), ModeNoSong);
    list.AddFile(GoodModule("late.mod", "late"));
    list.PlayEntry(list.Head());
    EXPECT_EQ(engine.GetModuleTitle(), "late");
    EXPECT_EQ(player->TransportMode(), ModeStopped);
}

TEST_F(PlayerTest, VolumeStepsAndSliderRulesReachTheOutput) {
    Open();
    // The volume is twice the slider position: 32 gives 64. Each step is 2, so one up gives 66 and
    // two down from there give 62.
    player->SetSlider(VolumeSlider, 32);
    player->VolumeUp();
    EXPECT_EQ(audio->GetVolume(), 66);
    player->VolumeDown();
    player->VolumeDown();
    EXPECT_EQ(audio->GetVolume(), 62);
    player->MoveSlider(QualitySlider, 100);  // held at 5 %
    // The slider runs against its value: value = 100 - position. Position 100 would mean 0 %, so
    // it is held at 95, which is 5 %; the mix rate is then 5 * 22050 / 100 = 1102 in whole
    // numbers.
    EXPECT_EQ(engine.MixRate(), 5 * 22050 / 100);
    // The volume moves were recorded too, so only the last two calls are compared. Moving the
    // slider by hand also takes the tick from effect 0, Normal.
    const std::vector<std::string> tail(view.calls.end() - 2, view.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"effect 0 off", "slider 3026 95 5"}));
}

// Compares the whole conversation for one preset with a device that takes every feature and one
// that refuses them all. After a refusal the matching sliders move instead, and the question about
// feature 1 is not asked.
TEST_F(PlayerTest, PresetsAskTheDeviceFirstAndFallBackToTheSliders) {
    struct Row {
        bool accept;
        std::vector<std::string> calls;
    };
    const Row rows[] = {
        {true, {"feature 0 100", "feature 1 0", "feature 2 20", "effect 5 on", "effect 0 off"}},
        // The first slider makes the effect custom; custom has no item of its own.
        {false,
         {"feature 0 100", "effect 0 off", "slider 3026 64 36", "feature 2 20", "slider 3032 80 20", "slider 3034 95 5",
          "effect 5 on", "effect 6 off"}},
    };
    for (const Row& row : rows) {
        // A fresh player each time: its effect starts as Normal, its format at 22050 Hz.
        player.reset();
        // The old player is gone by now. With make_unique alone the new one would be built while
        // the old one still referred to the same engine, output and list.
        player = std::make_unique<Player>(engine, *audio, list);
        player->SetView(&view);
        view.calls.clear();
        view.acceptFeatures = row.accept;
        player->SelectEffect(EffectTelephone);
        EXPECT_EQ(view.calls, row.calls) << row.accept;
        // The current effect must be the preset in both cases. On the slider way it was custom for
        // a moment, which is why that row ends by unticking effect 6 and not effect 0.
        EXPECT_EQ(player->Controls().currentEffect, EffectTelephone);
    }
}

// The peak of each buffer the device takes, in ring order, until the song has ended.
std::vector<int> PeaksUntilTheEnd(AudioOutput& audio, Engine& engine) {
    auto& device = static_cast<TestDevice&>(audio.Device());
    std::vector<int> peaks;
    for (int taken = 0; taken < 4000 && (engine.Status() == Playing || peaks.size() < 4); ++taken) {
        const uint64_t cycles = audio.CompletedCycles();
        const std::vector<uint8_t> buffer = device.TakeBuffer(taken % 4);
        int peak = 0;
        for (size_t i = 0; i + 1 < buffer.size(); i += 2) {
            peak = std::max(peak, std::abs(static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8))));
        }
        peaks.push_back(peak);
        for (int wait = 0; audio.CompletedCycles() == cycles && wait < 100000; ++wait) std::this_thread::yield();
    }
    return peaks;
}

// Fade Out at End takes the song's last five seconds down to silence as it plays. A count of
// repeats chosen while it plays waits for its next start; a song that was repeated for ever for
// a while has no known end and plays on at full level.
TEST_F(PlayerTest, FadeOutAtEndFadesTheLastSecondsAsTheSongPlays) {
    // 128 rows of 3 ticks at 50 ticks a second: 7.68 s of one steady tone.
    ModuleBuilder builder;
    builder.Title("steady").Sample(1, SampleDef{"tone", ModuleBuilder::Square(64), 0, 64}).Order({0, 0});
    builder.Cell(0, 0, 0, 1, 428, 0xF, 3);
    ASSERT_TRUE(builder.WriteTo(Path("steady.mod")));
    list.AddFile(Path("steady.mod"));
    Open();
    player->SetFadeAtEnd(true);
    // Resting at its start, the song is scanned again when its repeats change.
    player->StartList();
    player->SetSongRepeats(1);
    EXPECT_NEAR(static_cast<double>(player->SongLengthMs()), 2 * 7680.0, 60.0);
    struct Case {
        const char* name;
        bool changeRepeats;
        bool fades;
    };
    for (const Case c : {Case{"faded", false, true}, Case{"for ever for a while", true, false}}) {
        SCOPED_TRACE(c.name);
        player->SetSongRepeats(0);
        player->StartList();
        ASSERT_NEAR(static_cast<double>(player->SongLengthMs()), 7680.0, 30.0);
        player->Play();
        player->SetSongRepeats(2);  // from the next start on
        EXPECT_NEAR(static_cast<double>(player->SongLengthMs()), 7680.0, 30.0);
        player->SetSongRepeats(0);
        if (c.changeRepeats) {
            player->SetSongRepeats(-1);
            EXPECT_EQ(player->SongLengthMs(), -1);  // no longer known
            player->SetSongRepeats(0);
        }
        const std::vector<int> peaks = PeaksUntilTheEnd(*audio, engine);
        // 32 buffers a second, three of silence first.
        const auto at = [&peaks](double seconds) { return peaks.at(static_cast<size_t>(3 + seconds * 32)); };
        const int full = at(1.0);
        ASSERT_GT(full, 1000);
        EXPECT_EQ(at(2.5), full);
        if (c.fades) {
            EXPECT_NEAR(at(5.18), full / 2, full / 20);  // half way through the fade
            EXPECT_LT(at(7.5), full / 20);
        } else {
            EXPECT_EQ(at(5.18), full);
            EXPECT_EQ(at(7.5), full);
        }
        player->Stop();
    }
}

// The list is empty, so the first LoadNext already finds its end. The quit request must come once:
// a late notification after it may not ask again.
TEST_F(PlayerTest, QuitAtEndAsksTheViewOnceTheListRunsOut) {
    player->SetQuitAtEnd(true);
    Open();
    player->LoadNext();
    EXPECT_EQ(view.calls, std::vector<std::string>{"quit"});
    EXPECT_TRUE(player->Ending());
    player->HandlePlayerNotify();  // nothing more once the program ends
    EXPECT_EQ(view.calls.size(), 1u);
}

}  // namespace
}  // namespace rdl::test

namespace rdl::test {
namespace {

// A row on every buffer: with up to about 32 buffers a second each one shows its row; with more,
// every other buffer shows the newest row, and the song's end or a command is shown at once.
TEST_F(PlayerTest, ARowOnEveryBufferIsShownAtMostAboutThirtyTimesASecond) {
    ModuleBuilder builder;
    builder.Title("fast").Sample(1, SampleDef{"tone", ModuleBuilder::Square(512), 0, 512}).Order({0});
    // Every one of the 64 rows gets a note; the eight buffers below use only a few of them, so the
    // song does not reach its end.
    for (int row = 0; row < 64; ++row) builder.Cell(0, row, 0, 1, 428);
    ASSERT_TRUE(builder.WriteTo(Path("fast.mod")));
    // The divisor is the number of buffers a second. At 32 all eight buffers show a place; at 40
    // and 48 every other one does, which makes 20 and 24 a second.
    struct Case {
        int32_t divisor;
        int placesOfEight;
    };
    for (const Case c : {Case{16, 8}, Case{32, 8}, Case{40, 4}, Case{48, 4}}) {
        // The player is declared last of these locals, so it is destroyed before the engine,
        // output, list and view it refers to.
        Engine fastEngine;
        AudioOutput output(std::make_unique<TestDevice>());
        output.Attach(fastEngine);
        PlayList songs;
        songs.AddFile(Path("fast.mod"));
        RecordingView shown;
        shown.wantsEveryNotification = false;
        Player fast(fastEngine, output, songs);
        ASSERT_TRUE(fast.OpenOutput(SetupFormat{}, c.divisor, false));
        fast.SetView(&shown);
        fast.ViewChanged();
        fast.StartList();
        fast.Play();
        // One notification is handled and its calls thrown away, so that what StartList and Play
        // caused does not count among the eight buffers.
        fast.PlayerNotify();
        QCoreApplication::processEvents();
        shown.calls.clear();
        std::vector<std::string> places;
        for (int buffer = 0; buffer < 8; ++buffer) {
            // Stands in for one buffer of sound: ticks are advanced until the row changes. The
            // ASSERT ends the test, and so the loop, if the engine will not go on.
            const int32_t row = fastEngine.GetRow();
            while (fastEngine.GetRow() == row) ASSERT_TRUE(fastEngine.AdvanceTickOnly());
            fast.PlayerNotify();
            QCoreApplication::processEvents();
            for (const std::string& call : shown.calls) {
                // rfind with position 0 looks only at the start of the string, so this is a test
                // for the prefix "place".
                if (call.rfind("place", 0) == 0) places.push_back(call);
            }
            shown.calls.clear();
        }
        EXPECT_EQ(static_cast<int>(places.size()), c.placesOfEight) << c.divisor;
        ASSERT_FALSE(places.empty());
        // The eighth buffer must be among those shown, even when only four are: the view may lag
        // by a buffer but ends on the newest row. The order list has one entry, hence position 0
        // of length 1.
        EXPECT_EQ(places.back(), "place " + std::to_string(fastEngine.GetRow()) + " 0 1") << c.divisor;
        // A command is shown with the next buffer, however soon.
        fast.Pause();
        fast.PlayerNotify();
        QCoreApplication::processEvents();
        // front() on an empty vector is undefined, so no calls at all is compared as an empty
        // string and fails normally.
        EXPECT_EQ(shown.calls.empty() ? "" : shown.calls.front(), "transport 2") << c.divisor;
        bool placeShown = false;
        for (const std::string& call : shown.calls) placeShown = placeShown || call.rfind("place", 0) == 0;
        // The eighth buffer was just shown, so at 40 and 48 this one would be the one to skip; the
        // command overrides that and the place comes with it.
        EXPECT_TRUE(placeShown) << c.divisor;
        // Closed while the output and the view still exist, before the next case sets up its own.
        fast.Close();
    }
}

}  // namespace
}  // namespace rdl::test
