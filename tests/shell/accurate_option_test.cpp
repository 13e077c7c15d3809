// Accurate Playback: the Options menu item after NTSC Timing, and its profile key "Accurate".
#include <QMenu>

#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

using AccurateOptionTest = ShellTest;

// The item's place, its text and its effect are checked in one run. Two triggers take the mode
// from off to on and back to off, and the tick and the engine are compared at each stage, so a
// menu that shows one thing while the engine does another fails here.
TEST_F(AccurateOptionTest, TheItemFollowsNtscTimingAndSwitchesTheMode) {
    Start();
    QAction* ntsc = window->Action(cmd::NtscTiming);
    QAction* accurate = window->Action(cmd::AccuratePlayback);
    ASSERT_NE(accurate, nullptr);
    EXPECT_EQ(accurate->text(), "Acc&urate Playback");
    bool found = false;
    // A menu without the NTSC item gives index -1 and is passed over. If no menu held it, the loop
    // would end without having compared anything, which is why found is checked afterwards.
    for (QMenu* menu : window->Frame()->findChildren<QMenu*>()) {
        const QList<QAction*> items = menu->actions();
        const qsizetype at = items.indexOf(ntsc);
        if (at >= 0) {
            ASSERT_LT(at + 1, items.size());
            EXPECT_EQ(items[at + 1], accurate);
            found = true;
        }
    }
    EXPECT_TRUE(found);
    EXPECT_FALSE(Ticked(cmd::AccuratePlayback));
    EXPECT_FALSE(engine->Accurate());
    Trigger(cmd::AccuratePlayback);
    EXPECT_TRUE(Ticked(cmd::AccuratePlayback));
    EXPECT_TRUE(engine->Accurate());
    Trigger(cmd::AccuratePlayback);
    EXPECT_FALSE(Ticked(cmd::AccuratePlayback));
    EXPECT_FALSE(engine->Accurate());
}

TEST_F(AccurateOptionTest, TheProfileKeyIsReadAndWritten) {
    struct Row {
        const char* stored;
        bool on;
    };
    // The saved value is normalised: "7" reads as on and comes back as "1", the empty string reads
    // as off and comes back as "0".
    for (const Row& row : {Row{"1", true}, Row{"0", false}, Row{"", false}, Row{"7", true}}) {
        WriteProfileString("Accurate", row.stored);
        Start();
        EXPECT_EQ(Ticked(cmd::AccuratePlayback), row.on) << row.stored;
        EXPECT_EQ(engine->Accurate(), row.on) << row.stored;
        CloseByUser();
        EXPECT_EQ(ReadProfileString("Accurate", ""), row.on ? "1" : "0") << row.stored;
        // The mode has a key of its own, so the Options string must keep its eight characters.
        EXPECT_EQ(ReadProfileString("Options", "").size(), 8u) << row.stored;
        Close();
    }
    // The last row left "1" in the profile. Starting again from "0" makes the single trigger
    // switch the mode on, and the second start can know of it only through the saved key.
    WriteProfileString("Accurate", "0");
    Start();
    Trigger(cmd::AccuratePlayback);
    CloseByUser();
    Close();
    Start();
    EXPECT_TRUE(Ticked(cmd::AccuratePlayback));
    EXPECT_TRUE(engine->Accurate());
}

// Export WAV writes what rondelay-render writes with the player's options, the mode among them.
TEST_F(AccurateOptionTest, TheExportFollowsTheMode) {
    Start();
    EXPECT_FALSE(player->SoundOptions().accurate);
    // The same running player is asked before and after, so the options must follow the switch and
    // not be fixed at the start.
    Trigger(cmd::AccuratePlayback);
    EXPECT_TRUE(player->SoundOptions().accurate);
}

}  // namespace
}  // namespace rdl::test
