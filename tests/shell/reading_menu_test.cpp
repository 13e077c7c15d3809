// The Options menu's Interpolation and Stereo Separation choices: radio ticks, the engine's
// settings, and the profile keys Interp and Separation.
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"

namespace rdl::test {
namespace {

using ReadingMenuTest = ShellTest;

TEST_F(ReadingMenuTest, EachChoiceTicksItselfAloneAndReachesTheEngine) {
    Start();
    EXPECT_TRUE(Ticked(cmd::InterpolationFirst));
    EXPECT_TRUE(Ticked(cmd::SeparationFirst + 4));
    // The four ways of reading, then the two Amiga models (items of their own, modes 4 and 5).
    const auto item = [](int mode) {
        return mode < 4 ? cmd::InterpolationFirst + mode : cmd::InterpolationAmigaFirst + mode - 4;
    };
    for (int mode : {3, 5, 1, 4, 2, 0}) {
        Trigger(item(mode));
        EXPECT_EQ(engine->Interpolation(), mode);
        for (int other = 0; other < 6; ++other) EXPECT_EQ(Ticked(item(other)), other == mode);
    }
    for (int step : {0, 2, 4, 3, 1}) {
        Trigger(cmd::SeparationFirst + step);
        EXPECT_EQ(engine->Separation(), 25 * step);
        for (int other = 0; other < 5; ++other) EXPECT_EQ(Ticked(cmd::SeparationFirst + other), other == step);
    }
}

TEST_F(ReadingMenuTest, TheChoicesAreStoredAndRestored) {
    Start();
    Trigger(cmd::InterpolationFirst + 2);
    Trigger(cmd::SeparationFirst + 1);
    CloseByUser();
    EXPECT_EQ(ReadProfileString("Interp", ""), "2");
    EXPECT_EQ(ReadProfileString("Separation", ""), "25");
    Close();
    Start();
    EXPECT_EQ(engine->Interpolation(), 2);
    EXPECT_EQ(engine->Separation(), 25);
    EXPECT_TRUE(Ticked(cmd::InterpolationFirst + 2));
    EXPECT_TRUE(Ticked(cmd::SeparationFirst + 1));
    Close();
    WriteProfileString("Interp", "4");
    Start();
    EXPECT_EQ(engine->Interpolation(), 4);
    EXPECT_TRUE(Ticked(cmd::InterpolationAmigaFirst));
    Close();
    // Out of range: held to the range; a separation between the steps ticks none of them.
    WriteProfileString("Interp", "9");
    WriteProfileString("Separation", "60");
    Start();
    EXPECT_EQ(engine->Interpolation(), 5);
    EXPECT_EQ(engine->Separation(), 60);
    for (int step = 0; step < 5; ++step) EXPECT_FALSE(Ticked(cmd::SeparationFirst + step));
}

}  // namespace
}  // namespace rdl::test
