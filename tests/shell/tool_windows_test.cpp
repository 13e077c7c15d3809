// Every tool window the program carries, reached as the user reaches it: its Window menu item
// opens it and ticks while it is open, its place is stored when it closes and taken back at the
// next opening, and Open Windows reopens the ones that were open at the last exit.
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <iterator>
#include <string>
#include <vector>

#include <QAction>
#include <QMenuBar>
#include <QTextBrowser>

#include "displays/spectrum.h"
#include "shell/help_windows.h"
#include "tests/shell/shell_fixture.h"
#include "ui/command_ids.h"
#include "ui/tool_windows.h"

namespace rdl::test {
namespace {

struct Case {
    int command;
    const char* placeKey;  // nullptr: the place is not stored, the window opens beside the main one
};

constexpr Case kCases[] = {
    {cmd::SampleInfo, "SamPos1"},    {cmd::WaveDisplay, "WavPos1"}, {cmd::Fourier, "DftPos1"},
    {cmd::PlayListWindow, "LstPos"}, {cmd::Mixer, nullptr},         {cmd::PatternWindow, "PatternPos"},
};

const Case* CaseOf(const ToolWindowSlot& slot) {
    for (const Case& c : kCases)
        if (c.command == slot.command) return &c;
    return nullptr;
}

class ToolWindowsTest : public ShellTest {
protected:
    void StartWithAllWindows() {
        installHooks = [this](AppContext& c) { c.analysis = &analysis; };
        Start();
        InstallToolWindows(context);
        window->Frame()->show();  // the tool windows take its decoration
        Pump();
    }

    ToolWindow& Entry(const ToolWindowSlot& slot) { return context.toolWindows.*slot.entry; }

    // The one tool window shown (each case has only its own open).
    DialogFrame* ShownToolFrame() const {
        DialogFrame* shown = nullptr;
        for (DialogFrame* frame : window->Frame()->findChildren<DialogFrame*>(Qt::FindDirectChildrenOnly)) {
            if (!frame->isVisible()) continue;
            EXPECT_EQ(shown, nullptr) << "two tool windows open";
            shown = frame;
        }
        return shown;
    }

    bool TickedInWindowMenu(int command) {
        auto* menu = qobject_cast<QMenu*>(window->Action(command)->parent());
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) emit menu->aboutToShow();
        return Ticked(command);
    }

    SpectrumAnalysis analysis;
};

TEST_F(ToolWindowsTest, EachOpensFromItsMenuItemAndComesBackWhereItWasClosed) {
    StartWithAllWindows();
    const ScreenMetrics& m = Metrics();
    int step = 0;
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        const Case* expected = CaseOf(slot);
        ASSERT_NE(expected, nullptr) << "a tool window without a case: command " << slot.command;
        SCOPED_TRACE(slot.command);
        EXPECT_FALSE(ToolIsOpen(Entry(slot)));
        window->command(slot.command);
        Pump();
        ASSERT_TRUE(ToolIsOpen(Entry(slot)));
        DialogFrame* frame = ShownToolFrame();
        ASSERT_NE(frame, nullptr);
        const bool tickable = window->Action(slot.command)->isCheckable();
        EXPECT_EQ(TickedInWindowMenu(slot.command), tickable);

        const QPoint place(m.screenX + 40 + 10 * step, m.screenY + 30 + 10 * step);
        ++step;
        frame->move(place);
        CloseTool(Entry(slot));
        Pump();
        EXPECT_FALSE(ToolIsOpen(Entry(slot)));
        EXPECT_FALSE(TickedInWindowMenu(slot.command));
        if (expected->placeKey == nullptr) continue;
        const std::string stored = ReadProfileString(expected->placeKey, "");
        EXPECT_EQ(stored.rfind(std::to_string(place.x()) + " " + std::to_string(place.y()) + " ", 0), 0u) << stored;

        window->command(slot.command);
        Pump();
        frame = ShownToolFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->pos(), place);
        CloseTool(Entry(slot));
        Pump();
    }
}

TEST_F(ToolWindowsTest, OpenWindowsReopensTheWindowsOpenAtTheLastExit) {
    StartWithAllWindows();
    window->command(cmd::OpenWindows);
    for (const ToolWindowSlot& slot : kToolWindowSlots) window->command(slot.command);
    Pump();
    window->SaveSettings();
    std::string all;
    for (const ToolWindowSlot& slot : kToolWindowSlots)
        if (slot.reopenIndex >= 0) all += '1';
    EXPECT_EQ(ReadProfileString("Windows", ""), all);

    for (const ToolWindowSlot& slot : kToolWindowSlots) CloseTool(Entry(slot));
    Pump();
    window->LoadSettings();
    Pump();
    for (const ToolWindowSlot& slot : kToolWindowSlots) {
        EXPECT_EQ(ToolIsOpen(Entry(slot)), slot.reopenIndex >= 0) << slot.command;
    }
}

// Help > Keys lists every window, and every key of the main window's menus and accelerators as
// the actions themselves carry them; Help > Contents shows the guide built into the program.
TEST_F(ToolWindowsTest, HelpKeysListsEveryWindowAndEveryMenuKey) {
    StartWithAllWindows();
    // The help window a key opens, shown and active; the main window is active again after.
    const auto open = [this](Qt::KeyboardModifiers modifiers, const QString& name) -> QTextBrowser* {
        QApplication::setActiveWindow(window->Frame());
        QTest::keyClick(window->Frame(), Qt::Key_F1, modifiers);
        Pump();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == name && top->isVisible()) return top->findChild<QTextBrowser*>();
        return nullptr;
    };
    QTextBrowser* keys = open(Qt::NoModifier, "Keys");
    ASSERT_NE(keys, nullptr);
    const QString text = keys->toPlainText();
    for (const char* section :
         {"Main window", "Play list window", "Wave display", "Fourier analyser", "Sample list", "Mixer"})
        EXPECT_TRUE(text.contains(section)) << section;
    int checked = 0;
    for (QAction* action : window->Frame()->findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            EXPECT_TRUE(text.contains(key.toString(QKeySequence::NativeText))) << key.toString().toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 10);
    for (const char* line : {"File > Play", "Alt+O", "Volume up", "Play the next file of the list", "Shift+Up"})
        EXPECT_TRUE(text.contains(line)) << line;
    keys->window()->close();

    QTextBrowser* guide = open(Qt::ShiftModifier, "Contents");
    ASSERT_NE(guide, nullptr);
    const QString page = guide->toPlainText();
    EXPECT_TRUE(page.contains("First steps")) << page.toStdString();
    EXPECT_TRUE(page.contains("SDL_AUDIODRIVER"));
    guide->window()->close();
}

}  // namespace
}  // namespace rdl::test
