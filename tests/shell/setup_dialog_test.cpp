// The setup dialog's preselection and choice, and the start of the output with it.
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "displays/spectrum.h"
#include "shell/setup_dialog.h"
#include "tests/shell/shell_fixture.h"

namespace rdl::test {
namespace {

using SetupTest = ShellTest;

// Rate buttons 0 to 3 are 11025, 22050, 33075 and 44100 Hz; formats 0 to 3 are 8 bits mono, 8 bits
// stereo, 16 bits mono and 16 bits stereo. A rate in between takes the button below it: 30000
// gives 22050, though 33075 is nearer.
TEST_F(SetupTest, PreselectionFollowsTheProfile) {
    struct Row {
        const char* freq;
        const char* bits;
        const char* chan;
        const char* ratefix;
        int rate;
        int format;
        bool fix;
    };
    const Row rows[] = {
        {nullptr, nullptr, nullptr, nullptr, 1, 3, false},
        {"30000", nullptr, nullptr, nullptr, 1, 3, false},
        {"11025", "8", "1", "20", 0, 0, true},
        {"44100", "8", "2", "21", 3, 1, false},
        {"33075", "16", "1", "16", 2, 2, true},
        {"5000", "4", "7", "99", 0, 1, false},
    };
    for (const Row& row : rows) {
        // All four keys are written for every row, so nothing is left over from the row before.
        WriteProfileString("Freq", row.freq ? row.freq : "");
        WriteProfileString("Bits", row.bits ? row.bits : "");
        WriteProfileString("Chan", row.chan ? row.chan : "");
        WriteProfileString("ratefix", row.ratefix ? row.ratefix : "");
        SetupDialog dialog(nullptr);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dialog.RateButton(i)->isChecked(), i == row.rate) << (row.freq ? row.freq : "-") << " " << i;
            EXPECT_EQ(dialog.FormatButton(i)->isChecked(), i == row.format) << (row.bits ? row.bits : "-") << " " << i;
        }
        // The box is ticked for stored divisors 16 and 20 but not for 21 or 99.
        EXPECT_EQ(dialog.StutterFix()->isChecked(), row.fix);
    }
}

TEST_F(SetupTest, TabGoesThroughTheControlsInTemplateOrder) {
    SetupDialog dialog(nullptr);
    QStringList order;
    for (QWidget* w = dialog.nextInFocusChain(); w != &dialog; w = w->nextInFocusChain()) {
        // The chain also holds labels and containers; only widgets that take focus by Tab count.
        if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
    }
    // The chain is a ring: read it from Accept, where the focus starts.
    const qsizetype start = order.indexOf("1");
    ASSERT_GE(start, 0);
    // Turns the ring so that Accept is first: with "3001 1 2" the start is 1 and the result is "1
    // 2 3001". The ASSERT above keeps a -1 out of mid().
    const QStringList ring = order.mid(start) + order.mid(0, start);
    EXPECT_EQ(ring.join(" ").toStdString(), "1 2 3043 3001 3002 3003 3004 3005 3006 3007 3008");
    ASSERT_NE(dialog.focusWidget(), nullptr);
    EXPECT_EQ(dialog.focusWidget()->objectName(), "1");
}

TEST_F(SetupTest, AcceptTakesTheTickedButtons) {
    // 21 leaves the box unticked, and the divisor then becomes 32, not the stored 21; ticked, it
    // becomes 20.
    WriteProfileString("ratefix", "21");
    SetupDialog dialog(nullptr);
    dialog.RateButton(2)->setChecked(true);
    dialog.FormatButton(1)->setChecked(true);
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.Format().rate, 33075);
    EXPECT_EQ(dialog.Format().bits, 8);
    EXPECT_EQ(dialog.Format().channels, 2);
    EXPECT_EQ(dialog.Divisor(), 32);
    dialog.StutterFix()->setChecked(true);
    dialog.AcceptChoice();
    EXPECT_EQ(dialog.Divisor(), 20);
}

TEST_F(SetupTest, AcceptWithoutAFormatStaysOpen) {
    SetupDialog dialog(nullptr);
    dialog.show();
    // An exclusive group does not let its checked button be unchecked, so this is the way to reach
    // a state with no format chosen.
    dialog.FormatButton(3)->group()->setExclusive(false);
    dialog.FormatButton(3)->setChecked(false);
    dialog.AcceptChoice();
    EXPECT_TRUE(dialog.isVisible());
    dialog.findChild<QPushButton*>("2")->click();
    EXPECT_EQ(dialog.result(), 0);
}

// Enter is pressed without touching a button, so the accepted rate is the preselected 22050. The
// inner block ends the first dialog before the second is shown.
TEST_F(SetupTest, EnterAcceptsAndEscapeCancels) {
    {
        SetupDialog dialog(nullptr);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), 1);
        EXPECT_EQ(dialog.Format().rate, 22050);
    }
    SetupDialog dialog(nullptr);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(SetupTest, TheChosenFormatOpensTheDeviceAndIsStored) {
    // Plays the user's part when Start brings up the dialog: 44100 Hz, 16 bits mono, short
    // buffers. The cast holds only because the dialog shown is the SetupDialog.
    dialogAnswer = [](QDialog& d) {
        auto& dialog = static_cast<SetupDialog&>(d);
        dialog.RateButton(3)->setChecked(true);
        dialog.FormatButton(2)->setChecked(true);
        dialog.StutterFix()->setChecked(true);
        dialog.AcceptChoice();
        return dialog.result();
    };
    SpectrumAnalysis analysis;
    installHooks = [&analysis](AppContext& c) { c.analysis = &analysis; };
    Start(LaunchOptions{});
    // Whole-number division: 64 / 20 is 3, where the usual divisor of 32 would give 2.
    EXPECT_EQ(analysis.DecayStep(), 64 / 20);  // the band timing follows the short buffers
    EXPECT_EQ(m_device->Format().sampleRate, 44100);
    EXPECT_EQ(Text(3015), "(no song) 44100 Hz, 16 bits, mono");
    // The format is stored as soon as the output opens, so it is read here before any close;
    // ratefix is checked only after the close.
    EXPECT_EQ(ReadProfileString("Freq", ""), "44100");
    EXPECT_EQ(ReadProfileString("Bits", ""), "16");
    EXPECT_EQ(ReadProfileString("Chan", ""), "1");
    EXPECT_EQ(audio->BufferDivisor(), 20);
    CloseByUser();
    EXPECT_EQ(ReadProfileString("ratefix", ""), "20");
    Close();  // before the analysis goes
}

// The default "(none)" comes back only if a key was never written, so it shows that neither the
// settings nor the format were saved.
TEST_F(SetupTest, CancelEndsWithoutSaving) {
    dialogAnswer = [](QDialog&) { return 0; };
    Start(LaunchOptions{});
    EXPECT_EQ(quits, 1);
    Pump();
    EXPECT_EQ(ReadProfileString("Vol", "(none)"), "(none)");
    EXPECT_EQ(ReadProfileString("Freq", "(none)"), "(none)");
    EXPECT_FALSE(audio->AudioRunning());
}

// 30000 is not on any rate button; the dialog would make it 22050. A start without the dialog must
// hand it to the device as it is.
TEST_F(SetupTest, SkipSetupPassesTheStoredRateUnchanged) {
    WriteProfileInt("Freq", 30000);
    WriteProfileInt("Bits", 8);
    WriteProfileInt("Chan", 1);
    Start();
    EXPECT_EQ(m_device->Format().sampleRate, 30000);
    EXPECT_EQ(Text(3015), "(no song) 30000 Hz, 8 bits, mono");
}

}  // namespace
}  // namespace rdl::test
