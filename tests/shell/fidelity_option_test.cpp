// Options: Tracker Rules and Timing (profile keys "Tracker", "Timing"), a choice remembered for
// the file loaded, and Module Info saying how the file is played; Song Repeats and Fade Out at End.
#include <cstdlib>

#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

class FidelityOptionTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const char* old = std::getenv("XDG_STATE_HOME");
        m_hadState = old != nullptr;
        if (old != nullptr) m_savedState = old;
        setenv("XDG_STATE_HOME", Path("state").c_str(), 1);
    }
    void TearDown() override {
        ShellTest::TearDown();
        if (m_hadState) {
            setenv("XDG_STATE_HOME", m_savedState.c_str(), 1);
        } else {
            unsetenv("XDG_STATE_HOME");
        }
    }
    bool m_hadState = false;
    std::string m_savedState;
};

TEST_F(FidelityOptionTest, TheProfileKeysAreReadAndWritten) {
    struct Row {
        const char* tracker;
        const char* timing;
        TrackerChoice trackerChoice;
        TimingChoice timingChoice;
        int trackerItem, timingItem;
        const char* trackerWritten;
        const char* timingWritten;
    };
    for (const Row& row : {Row{"3", "2", TrackerChoice::Pc, TimingChoice::VBlank, 3, 2, "3", "2"},
                           Row{"1", "1", TrackerChoice::Amiga, TimingChoice::Timer, 1, 1, "1", "1"},
                           Row{"", "", TrackerChoice::Auto, TimingChoice::Auto, 0, 0, "0", "0"},
                           Row{"9", "x", TrackerChoice::Pc, TimingChoice::Auto, 3, 0, "3", "0"}}) {
        WriteProfileString("Tracker", row.tracker);
        WriteProfileString("Timing", row.timing);
        Start();
        EXPECT_EQ(engine->GetTrackerChoice(), row.trackerChoice) << row.tracker;
        EXPECT_EQ(engine->GetTimingChoice(), row.timingChoice) << row.timing;
        EXPECT_TRUE(Ticked(cmd::TrackerRulesFirst + row.trackerItem)) << row.tracker;
        EXPECT_TRUE(Ticked(cmd::TimingFirst + row.timingItem)) << row.timing;
        CloseByUser();
        EXPECT_EQ(ReadProfileString("Tracker", ""), row.trackerWritten);
        EXPECT_EQ(ReadProfileString("Timing", ""), row.timingWritten);
        Close();
    }
    // Without a module a choice is the default, kept in the profile.
    Start();
    Trigger(cmd::TimingFirst + 2);
    EXPECT_EQ(engine->GetTimingChoice(), TimingChoice::VBlank);
    EXPECT_TRUE(Ticked(cmd::TimingFirst + 2));
    EXPECT_FALSE(Ticked(cmd::TimingFirst));
    CloseByUser();
    EXPECT_EQ(ReadProfileString("Timing", ""), "2");
}

// With a module loaded the choice is the file's: the next start plays the same content so, a
// file of other content keeps the default, and the profile's default is left alone.
TEST_F(FidelityOptionTest, AFilesChoiceSurvivesARestart) {
    const std::string one = GoodModule("one.mod", "first song");
    list.AddFile(one);
    Start();
    EXPECT_TRUE(Ticked(cmd::TimingFirst));
    Trigger(cmd::TimingFirst + 2);
    Trigger(cmd::TrackerRulesFirst + 3);
    EXPECT_EQ(engine->GetTimingChoice(), TimingChoice::VBlank);
    EXPECT_EQ(engine->PlayedTracker(), TrackerFamily::Pc);
    Close();

    list.ClearList();
    list.AddFile(GoodModule("two.mod", "second song"));
    Start();
    EXPECT_EQ(engine->GetTimingChoice(), TimingChoice::Auto);
    EXPECT_EQ(engine->GetTrackerChoice(), TrackerChoice::Auto);
    Close();

    list.ClearList();
    list.AddFile(GoodModule("copy.mod", "first song"));  // the same bytes under another name
    Start();
    EXPECT_EQ(engine->GetTimingChoice(), TimingChoice::VBlank);
    EXPECT_EQ(engine->GetTrackerChoice(), TrackerChoice::Pc);
    EXPECT_TRUE(Ticked(cmd::TimingFirst + 2));
    EXPECT_TRUE(Ticked(cmd::TrackerRulesFirst + 3));
    CloseByUser();
    EXPECT_EQ(ReadProfileString("Timing", ""), "0");
    EXPECT_EQ(ReadProfileString("Tracker", ""), "0");
}

TEST_F(FidelityOptionTest, ModuleInfoSaysHowTheFileIsPlayed) {
    Start();
    Trigger(cmd::ModuleInfo);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "No module is loaded.");
    Close();
    list.AddFile(GoodModule("eight.mod", "eight", 8));
    Start();
    Trigger(cmd::TimingFirst + 2);
    Trigger(cmd::ModuleInfo);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().title, "Module Info");
    const QString text = boxes.back().text;
    EXPECT_TRUE(text.startsWith("Tracker: PC tracker")) << text.toStdString();
    EXPECT_TRUE(text.contains("Timing: screen refresh (50 Hz ticks) (chosen; the file suggests timer)"))
        << text.toStdString();
}

// Options > Song Repeats and Fade Out at End: the profile's values ("Repeats" -1..3, "FadeOut"
// 0/1, clamped) tick their items and reach the player; a choice is kept for the next start.
TEST_F(FidelityOptionTest, SongRepeatsAndTheFadeAreKeptInTheProfile) {
    struct Row {
        const char* repeats;
        const char* fade;
        int32_t playerRepeats;
        int item;
        bool fades;
    };
    for (const Row& row : {Row{"2", "1", 2, cmd::SongRepeatsFirst + 2, true},
                           Row{"-1", "0", -1, cmd::SongRepeatsForever, false},
                           Row{"7", "x", 3, cmd::SongRepeatsFirst + 3, false},
                           Row{"", "", 0, cmd::SongRepeatsFirst, false}}) {
        SCOPED_TRACE(row.repeats);
        WriteProfileString("Repeats", row.repeats);
        WriteProfileString("FadeOut", row.fade);
        Start();
        EXPECT_EQ(player->SongRepeats(), row.playerRepeats);
        EXPECT_EQ(player->FadeAtEnd(), row.fades);
        for (int id = cmd::SongRepeatsFirst; id <= cmd::SongRepeatsForever; ++id) {
            EXPECT_EQ(Ticked(id), id == row.item) << id;
        }
        EXPECT_EQ(Ticked(cmd::FadeOutAtEnd), row.fades);
        Close();
    }
    Start();
    Trigger(cmd::SongRepeatsFirst + 1);
    Trigger(cmd::FadeOutAtEnd);
    EXPECT_EQ(player->SongRepeats(), 1);
    EXPECT_TRUE(player->FadeAtEnd());
    EXPECT_TRUE(Ticked(cmd::SongRepeatsFirst + 1));
    EXPECT_FALSE(Ticked(cmd::SongRepeatsFirst));
    EXPECT_TRUE(Ticked(cmd::FadeOutAtEnd));
    CloseByUser();
    EXPECT_EQ(ReadProfileString("Repeats", ""), "1");
    EXPECT_EQ(ReadProfileString("FadeOut", ""), "1");
}

}  // namespace
}  // namespace rdl::test
