// Settings: values read from the profile at start, and the profile after a close.
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

using SettingsTest = ShellTest;

// Each row is its own start with one key set. Out-of-range values go to the nearest limit (Spd 10
// shows 50%, Tem 999 shows 150%), and text that is not a number leaves the volume at 64%. Volume
// moves in steps of two, so an odd value loses its last unit: 65 / 2 = 32, and 32 * 2 = 64.
TEST_F(SettingsTest, StoredValuesAreClampedAndShown) {
    struct Row {
        const char* key;
        const char* stored;
        int textId;
        const char* shown;
    };
    const Row rows[] = {
        {"Vol", "250", 3025, "200%"}, {"Vol", "65", 3025, "64%"},    {"Vol", "x1", 3025, "64%"},
        {"Vol", "", 3025, "64%"},     {"Qual", "3", 3027, "5%"},     {"Qual", "-7", 3027, "5%"},
        {"Spd", "120", 3029, "120%"}, {"Spd", "10", 3029, "50%"},    {"Tem", "999", 3031, "150%"},
        {"eVol", "40", 3033, "40%"},  {"eDly", "101", 3035, "100%"},
    };
    for (const Row& row : rows) {
        WriteProfileString(row.key, row.stored);
        Start();
        EXPECT_EQ(Text(row.textId), row.shown) << row.key << "=" << row.stored;
        Close();
        // Resets the key so that this row's value cannot leak into a later row that tests a
        // different key.
        WriteProfileString(row.key, "");
    }
}

// One letter per channel, in either case: L is pan 1, M 2, R 3, S 4, while '-' and X both give 0.
// A string that is not eight letters long is dropped as a whole, so "LX" leaves the same pans as
// "lrrlrllr" instead of changing the first two channels.
TEST_F(SettingsTest, ChannelLettersSetThePans) {
    struct Row {
        const char* stored;
        int32_t pans[8];
    };
    const Row rows[] = {
        {"lrrlrllr", {1, 3, 3, 1, 3, 1, 1, 3}},
        {"MSLR-LLR", {2, 4, 1, 3, 0, 1, 1, 3}},
        {"LX", {1, 3, 3, 1, 3, 1, 1, 3}},        // wrong length: ignored
        {"LXRLRLLR", {1, 0, 3, 1, 3, 1, 1, 3}},  // X mutes channel 2
    };
    for (const Row& row : rows) {
        WriteProfileString("Channels", row.stored);
        Start();
        for (int c = 0; c < 8; ++c) EXPECT_EQ(engine->ChannelPan(c), row.pans[c]) << row.stored << " channel " << c;
        // The order matters: the index into this array must equal the pan number, because the loop
        // below compares `mode` with the expected pan.
        const int firsts[5] = {cmd::MuteFirst, cmd::LeftFirst, cmd::MiddleFirst, cmd::RightFirst, cmd::WideFirst};
        for (int c = 0; c < 8; ++c) {
            for (int mode = 0; mode < 5; ++mode) {
                // Checks the unticked modes too, so a channel with two ticks, or with none, fails.
                EXPECT_EQ(Ticked(firsts[mode] + c), mode == row.pans[c]) << row.stored << " " << c << " " << mode;
            }
        }
        Close();
    }
}

// Each character is one flag, chosen by its position: the first is AutoPlay, the eighth Nonlinear.
// A string shorter than eight is accepted, and the flags it does not reach stay off, as "1" shows.
TEST_F(SettingsTest, OptionsCharactersSetTheFlags) {
    WriteProfileString("Options", "1");
    Start();
    EXPECT_TRUE(Ticked(cmd::AutoPlay));
    for (int id : {cmd::AutoRepeat, cmd::RandomSelect, cmd::Headphones, cmd::OpenWindows, cmd::SwapLR, cmd::NtscTiming,
                   cmd::Nonlinear}) {
        EXPECT_FALSE(Ticked(id)) << id;
    }
    Close();
    WriteProfileString("Options", "01111111");
    Start();
    EXPECT_FALSE(Ticked(cmd::AutoPlay));
    for (int id : {cmd::AutoRepeat, cmd::RandomSelect, cmd::Headphones, cmd::OpenWindows, cmd::SwapLR, cmd::NtscTiming,
                   cmd::Nonlinear}) {
        EXPECT_TRUE(Ticked(id)) << id;
    }
    // A tick alone would not prove that the setting took effect, so the flags that change the
    // sound are read back from the engine as well.
    EXPECT_TRUE(engine->PhasedAudio());
    EXPECT_TRUE(engine->Ntsc());
    EXPECT_TRUE(engine->SwapChannels());
    EXPECT_TRUE(engine->Nonlinear());
}

TEST_F(SettingsTest, CloseWritesEveryKey) {
    Start();
    // SetSlider counts from the low end of the range, so 40 is stored as volume 80 (two per step),
    // speed 70 as 70 + 50 = 120, and tempo 30 as 80.
    player->SetSlider(VolumeSlider, 40);
    player->SetSlider(SpeedSlider, 70);
    player->SetSlider(TempoSlider, 30);
    Trigger(cmd::MuteFirst);
    Trigger(cmd::WideFirst + 7);
    Trigger(cmd::AutoPlay);
    Trigger(cmd::Nonlinear);
    Trigger(cmd::Hall);  // echo 30, 20
    CloseByUser();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window->Frame()->isVisible());
    struct Row {
        const char* key;
        const char* value;
    };
    // Channels shows the two pan changes at its ends, '-' for the muted first channel and 'S' for
    // the wide eighth, around the untouched middle letters. Options has its first and last flags
    // set, by AutoPlay and Nonlinear.
    const Row rows[] = {
        {"Vol", "80"},           {"Qual", "100"},      {"Spd", "120"},         {"Tem", "80"},
        {"eVol", "30"},          {"eDly", "20"},       {"ratefix", "32"},      {"MiniWin", "0"},
        {"Effect", "2"},         {"defDIR", "*.MOD"},  {"lstDIR", "*.LST"},    {"Channels", "-RRLRLLS"},
        {"Options", "10000001"}, {"Windows", "00000"}, {"wStyle", "LLLLLLLL"}, {"Freq", "22050"},
        {"Bits", "16"},          {"Chan", "2"},
    };
    for (const Row& row : rows) EXPECT_EQ(ReadProfileString(row.key, "(none)"), row.value) << row.key;
    const QStringList position = QString::fromStdString(ReadProfileString("ScrPos1", "")).split(' ');
    // The numbers depend on the screen and the window size, so only their count is checked here.
    EXPECT_EQ(position.size(), 4);
}

TEST_F(SettingsTest, AMainWindowPlaceOutOfRangeOrOffTheScreenOpensOnIt) {
    const ScreenMetrics& m = Metrics();
    const QRect area(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    // The values sit at the limits of a 32-bit int, where adding a width to a position would
    // overflow: 2147483647 + 300 does not fit.
    for (const char* stored : {"2147483647 0 300 300", "0 2147483647 300 300", "-2147483648 2147483647 1 1",
                               "99999 99999 2147483647 2147483647", "-40000 -40000 300 300"}) {
        WriteProfileString("ScrPos1", stored);
        Start();
        // Wholly on the screen as far as the window itself goes (its border may stand over an edge).
        const QRect place = window->Frame()->frameGeometry();
        EXPECT_TRUE(area.contains(place.topLeft())) << stored;
        EXPECT_GE(area.intersected(place).width(), window->Frame()->width()) << stored;
        EXPECT_GE(area.intersected(place).height(), window->Frame()->height()) << stored;
        CloseByUser();
        const QStringList kept = QString::fromStdString(ReadProfileString("ScrPos1", "")).split(' ');
        // Has to stop the test on failure, since kept[0] and kept[1] are indexed next.
        ASSERT_EQ(kept.size(), 4) << stored;
        EXPECT_TRUE(area.contains(QPoint(kept[0].toInt(), kept[1].toInt()))) << stored;
        Close();
    }
}

// A full round trip: change, close, start again. The second close must write 120 once more, which
// shows that the profile holds the percentage and not the slider position (70), and that loading
// and saving do not shift it.
TEST_F(SettingsTest, SettingsSurviveARestart) {
    Start();
    player->SetSlider(SpeedSlider, 120 - 50);
    Trigger(cmd::RightFirst);
    Trigger(cmd::RandomSelect);
    window->Frame()->move(40, 60);
    CloseByUser();
    Close();
    Start();
    EXPECT_EQ(Text(3029), "120%");
    EXPECT_EQ(engine->ChannelPan(0), PanRight);
    EXPECT_TRUE(Ticked(cmd::RandomSelect));
    EXPECT_EQ(window->Frame()->pos(), QPoint(40, 60));
    CloseByUser();
    EXPECT_EQ(ReadProfileString("Spd", ""), "120");
}

// Windows has one digit per tool window. Closing records what is open whatever the options say,
// but a start acts on the digits only when the OpenWindows option is set.
TEST_F(SettingsTest, WindowsAreWrittenAlwaysAndReopenedOnlyWithOpenWindows) {
    int listOpens = 0;
    int sampleOpens = 0;
    installHooks = [&](AppContext& c) {
        c.toolWindows.playList.open = [&listOpens] { ++listOpens; };
        c.toolWindows.playList.isOpen = [] { return true; };
        c.toolWindows.sampleList.open = [&sampleOpens] { ++sampleOpens; };
    };
    WriteProfileString("Windows", "1001");
    Start();
    EXPECT_EQ(listOpens, 0);
    CloseByUser();
    // Only playList reports itself open, so its digit is the fourth. The stored "1001" is
    // replaced, which is why it is written again before the second start.
    EXPECT_EQ(ReadProfileString("Windows", ""), "00010");
    Close();
    WriteProfileString("Windows", "1001");
    // The fifth character is the OpenWindows flag.
    WriteProfileString("Options", "00001");
    Start();
    // Both settings loads open the windows (an open one comes to the front).
    EXPECT_EQ(listOpens, 2);
    EXPECT_EQ(sampleOpens, 2);
}

TEST_F(SettingsTest, FileFieldsAndWaveStylesGoThroughTheHooks) {
    std::string modField = "*.MOD";
    std::string styles;
    installHooks = [&](AppContext& c) {
        c.fileDialogs.modFileField = [&modField] { return modField; };
        c.fileDialogs.setModFileField = [&modField](const std::string& f) { modField = f; };
        c.toolWindows.setWaveStyles = [&styles](const std::string& s) { styles = s; };
        c.toolWindows.waveStyles = [] { return std::string("SWDLLLLL"); };
    };
    WriteProfileString("defDIR", "/music/*.MOD");
    WriteProfileString("wStyle", "SS");
    Start();
    EXPECT_EQ(modField, "/music/*.MOD");
    EXPECT_EQ(styles, "SS");
    // Changed after the start so that the value saved at close can only come from the modFileField
    // hook, not from the text loaded earlier.
    modField = "/other/*.MOD";
    CloseByUser();
    EXPECT_EQ(ReadProfileString("defDIR", ""), "/other/*.MOD");
    EXPECT_EQ(ReadProfileString("wStyle", ""), "SWDLLLLL");
}

// The stored number selects the preset together with its echo values: 1 is Cave, with echo volume
// 60.
TEST_F(SettingsTest, StoredEffectIsSelectedAtStart) {
    WriteProfileInt("Effect", 1);
    Start();
    EXPECT_TRUE(Ticked(cmd::Cave));
    EXPECT_EQ(Text(3033), "60%");
    Close();
    WriteProfileInt("Effect", 6);
    // Moving the echo volume slider to 0 turns the effect back to Normal; a stored effect 6 must
    // stay custom even with this volume.
    WriteProfileInt("eVol", 0);
    Start();
    EXPECT_FALSE(Ticked(cmd::Normal));
    EXPECT_EQ(player->Controls().currentEffect, EffectCustom);
}

TEST_F(SettingsTest, MiniWindowIsRestored) {
    WriteProfileInt("MiniWin", 1);
    Start();
    EXPECT_TRUE(Ticked(cmd::MiniWindow));
    EXPECT_TRUE(window->State().miniWindow);
    CloseByUser();
    EXPECT_EQ(ReadProfileString("MiniWin", ""), "1");
}

}  // namespace
}  // namespace rdl::test
