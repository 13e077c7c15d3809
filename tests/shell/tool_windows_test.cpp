// Every tool window the program carries, reached as the user reaches it: its Window menu item
// opens it and ticks while it is open, its place is stored when it closes and taken back at the
// next opening, and Open Windows reopens the ones that were open at the last exit.
#include <QMenu>

#include <iterator>
#include <string>
#include <vector>

#include "displays/spectrum.h"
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

}  // namespace
}  // namespace rdl::test
