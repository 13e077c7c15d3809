// Sliders, volume keys and the menu commands: values, texts, ticks.
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "rondelay_version.h"
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

using SliderTest = ShellTest;
using MenuTest = ShellTest;

// The scroll bars count from the top, so position 0 is the highest value. Volume shows 200 - 2 *
// position, speed and tempo 150 - position, and quality and the echo sliders 100 - position, with
// quality never below 5%.
TEST_F(SliderTest, EachSliderShowsItsValueAtTopMiddleAndBottom) {
    Start();
    struct Row {
        int slider;
        int position;
        const char* text;
    };
    const Row rows[] = {
        {VolumeSlider, 0, "200%"},     {VolumeSlider, 100, "0%"},    {VolumeSlider, 50, "100%"},
        {QualitySlider, 0, "100%"},    {QualitySlider, 100, "5%"},   {SpeedSlider, 0, "150%"},
        {SpeedSlider, 50, "100%"},     {SpeedSlider, 100, "50%"},    {TempoSlider, 0, "150%"},
        {TempoSlider, 50, "100%"},     {TempoSlider, 100, "50%"},    {EchoVolumeSlider, 0, "100%"},
        {EchoVolumeSlider, 100, "0%"}, {EchoDelaySlider, 30, "70%"},
    };
    for (const Row& row : rows) {
        QScrollBar* bar = window->Slider(row.slider);
        bar->setSliderPosition(row.position);  // a drag: Qt reports it as a slider move
        // The label that shows a slider's value has the id right after the slider's own.
        EXPECT_EQ(Text(row.slider + 1), row.text) << row.slider << " at " << row.position;
    }
}

// Quality 0 would mean a mixing rate of 0, so the bar itself is pushed back to 95, not just its
// text. The rate is then 5 * 22050 / 100 = 1102 in whole numbers, and one more step down must not
// get past the limit.
TEST_F(SliderTest, QualityDraggedToTheBottomIsHeldAt95) {
    Start();
    QScrollBar* bar = window->Slider(QualitySlider);
    bar->setSliderPosition(100);
    EXPECT_EQ(bar->value(), 95);
    EXPECT_EQ(Text(3027), "5%");
    EXPECT_EQ(engine->MixRate(), 5 * 22050 / 100);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 95);
    EXPECT_EQ(Text(3027), "5%");
}

// The echo delay starts at 0%, which is bar value 100. Steps that subtract from the bar raise the
// delay: 100 to 90 gives 10%, then 89 gives 11%.
TEST_F(SliderTest, LineAndPageStepsMoveByOneAndTen) {
    Start();
    QScrollBar* bar = window->Slider(EchoDelaySlider);
    EXPECT_EQ(bar->value(), 100);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(bar->value(), 90);
    EXPECT_EQ(Text(3035), "10%");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(bar->value(), 89);
    EXPECT_EQ(Text(3035), "11%");
    EXPECT_EQ(engine->GetEchoDelay(), 11);
    bar->setFocus();
    // Down adds one to the bar, 89 to 90, and so lowers the delay to 10%.
    QTest::keyClick(bar, Qt::Key_Down);
    EXPECT_EQ(Text(3035), "10%");
}

// The speed factor runs against the speed: 120% gives 80, and the reference rate drops to 80 *
// 22050 / 100 = 17640.
TEST_F(SliderTest, SpeedAndQualitySetTheRates) {
    Start();
    player->SetSlider(SpeedSlider, 120 - 50);
    EXPECT_EQ(Text(3029), "120%");
    EXPECT_EQ(player->Controls().speedFactor, 80);
    EXPECT_EQ(engine->ReferenceRate(), 80 * engine->MixRate() / 100);
    player->SetSlider(QualitySlider, 50);
    EXPECT_EQ(engine->MixRate(), 22050 / 2);
    // The reference rate derives from the mixing rate, so a quality change has to recompute it
    // with the speed factor kept: 80 * 11025 / 100 = 8820.
    EXPECT_EQ(engine->ReferenceRate(), 80 * (22050 / 2) / 100);
    player->SetSlider(TempoSlider, 140 - 50);
    EXPECT_EQ(engine->TempoPercent(), 140);
}

// The keys work on the range 0 to 100 although the slider reaches 200. A volume already above 100
// is left alone by VolumeUp and not pulled back to 100. The start column is in slider steps, half
// the percentage: 32 is 64%, and one step down gives 62.
TEST_F(SliderTest, VolumeKeysStepByTwoWithinTheirLimits) {
    Start();
    struct Row {
        int startHalf;
        int command;
        int expected;
    };
    const Row rows[] = {
        {49, cmd::VolumeUp, 100},  // 98 -> 100
        {50, cmd::VolumeUp, 100},  // 100: nothing
        {60, cmd::VolumeUp, 120},  // above 100: nothing
        {1, cmd::VolumeDown, 0},   // 2 -> 0
        {0, cmd::VolumeDown, 0},  {32, cmd::VolumeDown, 62},
    };
    for (const Row& row : rows) {
        player->SetSlider(VolumeSlider, row.startHalf);
        window->command(row.command);
        EXPECT_EQ(audio->GetVolume(), row.expected) << row.startHalf;
        EXPECT_EQ(Text(3025), QString::number(row.expected) + "%");
    }
}

// From the starting volume of 64, one plus gives 66 and two minuses give 62.
TEST_F(SliderTest, PlusAndMinusKeysReachTheVolume) {
    Start();
    window->Frame()->activateWindow();
    QTest::keyClick(window->Frame(), Qt::Key_Plus);
    EXPECT_EQ(audio->GetVolume(), 66);
    QTest::keyClick(window->Frame(), Qt::Key_Minus);
    QTest::keyClick(window->Frame(), Qt::Key_Minus);
    EXPECT_EQ(audio->GetVolume(), 62);
}

// No mixer hook is installed here, so the preset is imitated with the echo sliders, and the tick
// and the current effect still name Cave.
TEST_F(MenuTest, CaveWithoutToneControlsUsesTheEchoFallback) {
    Start();
    Trigger(cmd::Cave);
    EXPECT_EQ(Text(3027), "100%");
    EXPECT_EQ(Text(3033), "60%");
    EXPECT_EQ(Text(3035), "60%");
    EXPECT_TRUE(Ticked(cmd::Cave));
    EXPECT_FALSE(Ticked(cmd::Normal));
    EXPECT_EQ(player->Controls().currentEffect, EffectCave);
}

// The fallback dulls the sound by lowering the mixing rate to roughly the same figure for each
// device rate: 40% of 44100 is 17640 and 81% of 22050 is 17860. At 11025 the rate is already
// lower, so quality stays at 100%.
TEST_F(MenuTest, QualityFallbackFollowsTheSamplingRate) {
    struct Row {
        int32_t rate;
        const char* quality;
    };
    for (const Row& row : {Row{44100, "40%"}, Row{11025, "100%"}, Row{22050, "81%"}}) {
        // Written before Start because the sampling rate is read from the profile at start.
        WriteProfileInt("Freq", row.rate);
        Start();
        Trigger(cmd::Stadium);
        EXPECT_EQ(Text(3027), row.quality) << row.rate;
        EXPECT_TRUE(Ticked(cmd::Stadium));
        Close();
    }
}

// Returning true from the hook means that the mixer took the level, so the preset must leave
// quality at 100% and echo volume at 0% instead of using the fallback.
TEST_F(MenuTest, PresetsUseTheMixerWhenItAcceptsTheLevels) {
    std::vector<std::pair<int, int>> calls;
    installHooks = [&calls](AppContext& c) {
        c.toolWindows.setMixerControl = [&calls](int feature, int level) {
            calls.emplace_back(feature, level);
            return true;
        };
    };
    Start();
    // Drops whatever calls the start itself made, so that the exact comparison below sees the
    // preset alone.
    calls.clear();
    Trigger(cmd::Telephone);
    const std::vector<std::pair<int, int>> expected = {{0, 100}, {1, 0}, {2, 20}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Text(3027), "100%");
    EXPECT_EQ(Text(3033), "0%");
    EXPECT_TRUE(Ticked(cmd::Telephone));
    calls.clear();
    Trigger(cmd::Normal);
    // Normal sends two levels where Telephone sent three: feature 2 is not touched.
    const std::vector<std::pair<int, int>> normal = {{0, 75}, {1, 75}};
    EXPECT_EQ(calls, normal);
    EXPECT_TRUE(Ticked(cmd::Normal));
    EXPECT_FALSE(Ticked(cmd::Telephone));
    EXPECT_EQ(player->Controls().currentEffect, EffectNormal);
}

// An effect is tied to its echo values. One step away from Hall's volume makes it custom, and a
// volume of 0 counts as Normal again, with the tick following.
TEST_F(MenuTest, MovingAnEchoSliderMakesTheEffectCustomThenNormalAgain) {
    Start();
    Trigger(cmd::Hall);
    EXPECT_TRUE(Ticked(cmd::Hall));
    window->Slider(EchoVolumeSlider)->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FALSE(Ticked(cmd::Hall));
    EXPECT_EQ(player->Controls().currentEffect, EffectCustom);
    player->SetSlider(EchoVolumeSlider, 0);
    EXPECT_TRUE(Ticked(cmd::Normal));
    EXPECT_EQ(player->Controls().currentEffect, EffectNormal);
}

TEST_F(MenuTest, PanItemsTickOneModePerChannel) {
    Start();
    // Template ticks: Left for channels 1, 4, 6, 7; Right for 2, 3, 5, 8.
    const bool left[8] = {true, false, false, true, false, true, true, false};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(Ticked(cmd::LeftFirst + c), left[c]) << c;
        EXPECT_EQ(Ticked(cmd::RightFirst + c), !left[c]) << c;
    }
    // Pan items select a mode and do not toggle, so choosing the ticked one must not clear it.
    Trigger(cmd::RightFirst + 2);  // the ticked item again: nothing changes
    EXPECT_TRUE(Ticked(cmd::RightFirst + 2));
    EXPECT_EQ(engine->ChannelPan(2), PanRight);
    Trigger(cmd::MuteFirst + 2);
    EXPECT_TRUE(Ticked(cmd::MuteFirst + 2));
    EXPECT_FALSE(Ticked(cmd::RightFirst + 2));
    EXPECT_EQ(engine->ChannelPan(2), PanMute);
    Trigger(cmd::WideFirst + 7);
    EXPECT_EQ(engine->ChannelPan(7), PanWide);
    // Resets the channels changed above and must also move their ticks, not only the pans in the
    // engine.
    Trigger(cmd::DefaultChannels);
    EXPECT_EQ(engine->ChannelPan(2), PanRight);
    EXPECT_EQ(engine->ChannelPan(7), PanRight);
    EXPECT_TRUE(Ticked(cmd::RightFirst + 2));
    EXPECT_FALSE(Ticked(cmd::MuteFirst + 2));
    EXPECT_FALSE(Ticked(cmd::WideFirst + 7));
}

// Choosing the ticked item switches phased audio off, while choosing the other one keeps it on and
// moves the tick. Headphones is triggered a third time to have it on again before Speakers is
// tried.
TEST_F(MenuTest, PhasedAudioItemsSwitchAndMoveTheTick) {
    Start();
    Trigger(cmd::Headphones);
    EXPECT_TRUE(Ticked(cmd::Headphones));
    EXPECT_TRUE(engine->PhasedAudio());
    Trigger(cmd::Headphones);
    EXPECT_FALSE(Ticked(cmd::Headphones));
    EXPECT_FALSE(engine->PhasedAudio());
    Trigger(cmd::Headphones);
    Trigger(cmd::Speakers);
    EXPECT_FALSE(Ticked(cmd::Headphones));
    EXPECT_TRUE(Ticked(cmd::Speakers));
    EXPECT_TRUE(engine->PhasedAudio());
}

TEST_F(MenuTest, TogglesTickAndReachTheEngine) {
    Start();
    Trigger(cmd::Nonlinear);
    EXPECT_TRUE(Ticked(cmd::Nonlinear));
    EXPECT_TRUE(engine->Nonlinear());
    Trigger(cmd::SwapLR);
    EXPECT_TRUE(engine->SwapChannels());
    Trigger(cmd::NtscTiming);
    EXPECT_TRUE(engine->Ntsc());
    EXPECT_TRUE(Ticked(cmd::NtscTiming));
    for (int id : {cmd::AutoRepeat, cmd::RandomSelect, cmd::OpenWindows}) {
        Trigger(id);
        EXPECT_TRUE(Ticked(id)) << id;
        Trigger(id);
        EXPECT_FALSE(Ticked(id)) << id;
    }
    // These commands stay in the menu but are greyed out.
    EXPECT_FALSE(ItemEnabled(cmd::AddEffect));
    EXPECT_FALSE(ItemEnabled(cmd::SaveOptions));
    EXPECT_FALSE(ItemEnabled(cmd::ChannelInfo));
}

// Loading a module leaves it Ready. Switching AutoPlay on takes effect at once for a module that
// is already loaded, without waiting for the next one.
TEST_F(MenuTest, AutoPlayStartsALoadedModule) {
    list.AddFile(GoodModule("w.mod"));
    Start();
    EXPECT_EQ(engine->Status(), Ready);
    Trigger(cmd::AutoPlay);
    EXPECT_TRUE(Ticked(cmd::AutoPlay));
    EXPECT_EQ(engine->Status(), Playing);
    EXPECT_EQ(player->TransportMode(), ModePlaying);
}

TEST_F(MenuTest, WindowMenuOpensThroughTheHubAndTicksOpenWindows) {
    bool sampleOpen = false;
    int mixerOpened = 0;
    installHooks = [&](AppContext& c) {
        c.toolWindows.sampleList.open = [&sampleOpen] { sampleOpen = true; };
        c.toolWindows.sampleList.isOpen = [&sampleOpen] { return sampleOpen; };
        c.toolWindows.mixer.open = [&mixerOpened] { ++mixerOpened; };
    };
    Start();
    Trigger(cmd::SampleInfo);
    Trigger(cmd::Mixer);
    Trigger(cmd::WaveDisplay);  // not installed: nothing happens
    EXPECT_TRUE(sampleOpen);
    EXPECT_EQ(mixerOpened, 1);
    // Actions are children of their menu, so the parent leads to the Window menu. If the entry
    // itself opened a submenu, the parent would be the wrong object; nullptr then makes the ASSERT
    // stop the test.
    QMenu* menu = window->Action(cmd::SampleInfo)->menu()
                      ? nullptr
                      : qobject_cast<QMenu*>(window->Action(cmd::SampleInfo)->parent());
    ASSERT_NE(menu, nullptr);
    // The window ticks are brought up to date when the menu is about to show. It is never really
    // opened here, so the signal is sent by hand.
    emit menu->aboutToShow();
    EXPECT_TRUE(Ticked(cmd::SampleInfo));
    EXPECT_FALSE(Ticked(cmd::WaveDisplay));
    // The mixer was opened, but its isOpen hook is not installed, so it counts as closed.
    EXPECT_FALSE(Ticked(cmd::Mixer));
}

// Goes in by the F5 key and out by the command, so both ways are covered. The mini window is just
// as tall as its menu bar, and the old size has to be remembered to come back exactly.
TEST_F(MenuTest, MiniWindowTwiceGivesBackTheFullWindowAtTheSameTopEdge) {
    Start();
    DialogFrame* frame = window->Frame();
    const QPoint top = frame->pos();
    const QSize full = frame->size();
    QTest::keyClick(frame, Qt::Key_F5);
    EXPECT_TRUE(Ticked(cmd::MiniWindow));
    EXPECT_EQ(frame->height(), frame->MenuBar()->sizeHint().height());
    EXPECT_EQ(frame->pos(), top);
    QTest::keyClick(frame, Qt::Key_Plus);  // the keys still work in the mini window
    EXPECT_EQ(audio->GetVolume(), 66);
    window->command(cmd::MiniWindow);
    EXPECT_FALSE(Ticked(cmd::MiniWindow));
    EXPECT_EQ(frame->pos(), top);
    EXPECT_EQ(frame->size(), full);
}

TEST_F(MenuTest, AboutBoxShowsTheProgramTitleAndCloses) {
    Start();
    QString title;
    // Has to be set before the trigger: it is called while the About command runs, and the title
    // is read as soon as Trigger returns.
    dialogAnswer = [&title](QDialog& dialog) {
        title = dialog.windowTitle();
        return 0;
    };
    Trigger(cmd::About);
    EXPECT_EQ(title, QString("Rondelay/2 (alpha) - v" RONDELAY_VERSION));
}

// About's OK stands centred at the bottom, right under the last line: no empty band above it.
TEST_F(MenuTest, AboutBoxButtonIsCentredUnderTheText) {
    Start();
    QRect button;
    QRect lowestLine;
    QSize size;
    dialogAnswer = [&](QDialog& dialog) {
        size = dialog.size();
        button = dialog.findChild<QPushButton*>("1")->geometry();
        // Finds the text line that ends lowest. Empty labels are skipped because they would hide a
        // visible gap; the default QRect has its bottom at -1, so the first label with text is
        // taken.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty() && label->geometry().bottom() > lowestLine.bottom())
                lowestLine = label->geometry();
        // Saves a picture of the box for a person to look at, only when the variable names a
        // folder; the checks do not depend on it.
        if (std::getenv("RONDELAY_SHOT_DIR") != nullptr)
            dialog.grab().save(QString(std::getenv("RONDELAY_SHOT_DIR")) + "/about.png");
        return 0;
    };
    Trigger(cmd::About);
    // Still empty if the dialog callback did not run, which would make the comparisons below
    // meaningless.
    ASSERT_FALSE(button.isEmpty());
    // Compares the left and right margins with two pixels of play for rounding. QRect::right() is
    // the last pixel inside, hence the extra 1: in a width of 200, a button from 60 to 139 has 60
    // on both sides.
    EXPECT_LE(std::abs(button.left() - (size.width() - 1 - button.right())), 2);
    EXPECT_GT(button.top(), lowestLine.bottom());
    // The button's own height is the measure, so the limit on the gaps above and below it scales
    // with the font.
    EXPECT_LE(button.top() - lowestLine.bottom(), button.height());
    EXPECT_LT(size.height() - 1 - button.bottom(), button.height());
}

}  // namespace
}  // namespace rdl::test
