// The play list window driven as a user drives it: rows, header, colours, scrolling, the popup
// menu, the accelerators, double clicks, the mouse highlight, dropped fonts and its position.

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <cerrno>
#include <set>

#include "ui/command_ids.h"
#include "ui/message_box.h"
#include "window_fixture.h"

namespace rdl::test {
namespace {

// The colours the window uses: bright green for the playing entry, dark green for the others, dark
// gray behind the highlighted row and black behind the rest.
const QColor kGreen(0, 255, 0);
const QColor kDarkGreen(0, 128, 0);
const QColor kDarkGray(128, 128, 128);
const QColor kBlack(0, 0, 0);

// The colours are read from the palette, not from painted pixels, so the checks also hold where
// nothing is drawn on a real screen.
QColor Foreground(const ListRow* row) {
    return row->palette().color(QPalette::WindowText);
}
QColor Background(const ListRow* row) {
    return row->palette().color(QPalette::Window);
}

// Looks through all shortcuts of each action, because one action may carry several keys.
// Triggering the result runs the command without needing the window to be active. A key that is
// not bound gives nullptr, which callers must check first.
QAction* AcceleratorFor(ListClient* client, const QKeySequence& key) {
    for (QAction* action : client->Accelerators()) {
        if (action->shortcuts().contains(key)) return action;
    }
    return nullptr;
}

TEST_F(ListWindowTest, OpensWithTemplateLayoutTitleAndClasses) {
    ListClient* client = Open();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(ListWindowIsOpen());
    EXPECT_TRUE(m_context.toolWindows.playList.isOpen());
    EXPECT_EQ(client->objectName(), "ListWnd");
    EXPECT_EQ(ListFrame()->windowTitle(), "Rondelay Play List");
    // Row 0 is the header and rows 1 to 10 show entries, so the identifiers run from 100 to 110.
    for (int r = 0; r <= 10; ++r) {
        EXPECT_EQ(client->Row(r)->objectName(), "ListEnt");
        EXPECT_EQ(client->Row(r)->Id(), 100 + r);
    }
    // Row 1 on top, each row directly below the one before, the header above them all.
    for (int r = 1; r < 10; ++r) {
        // QRect::bottom() is the last pixel row inside the rectangle. A row with top 20 and height
        // 16 has bottom 35, and the row that touches it starts at 36.
        EXPECT_EQ(client->Row(r)->geometry().bottom() + 1, client->Row(r + 1)->geometry().top()) << r;
    }
    // Only the order is required here, so a gap between the header and row 1 is allowed.
    EXPECT_LT(client->Row(0)->geometry().bottom(), client->Row(1)->geometry().top());
    EXPECT_EQ(Foreground(client->Row(0)), QColor(255, 255, 0));
    EXPECT_TRUE(client->ListRect().contains(client->ScrollBarControl()->geometry()));
    EXPECT_TRUE(client->ListRect().contains(client->Row(10)->geometry()));
    EXPECT_EQ(client->palette().color(QPalette::Window), kBlack);
}

TEST_F(ListWindowTest, HeaderCountsFilesOrShowsThePlayingPosition) {
    const auto names = Fill(3);
    ListClient* client = Open();
    EXPECT_EQ(client->Row(0)->text(), "3 File(s)");
    // EntryAt counts from 0 and the header from 1: entry 1 is shown as "# 2".
    m_list.PlayEntry(m_list.EntryAt(1));
    client->RefreshListStatus();
    EXPECT_EQ(client->Row(0)->text(), "Playing # 2 of 3 File(s)");
    // Removing the playing entry leaves no position to show, so the header falls back to the plain
    // count.
    m_list.RemoveFile(names[1]);
    client->RefreshListStatus();
    EXPECT_EQ(client->Row(0)->text(), "2 File(s)");
}

TEST_F(ListWindowTest, RowsShowNamesWithThePlayingEntryBrightGreen) {
    const auto names = Fill(3);
    ListClient* client = Open();
    m_list.PlayEntry(m_list.EntryAt(2));
    client->RefreshListStatus();
    for (int r = 1; r <= 3; ++r) {
        // Shown gives the text expected in a row for this name, so the comparison does not depend
        // on how long the temporary directory's path is. Row r shows entry r - 1.
        EXPECT_EQ(client->Row(r)->text().toStdString(), Shown(client, names[static_cast<size_t>(r - 1)]));
        EXPECT_EQ(Foreground(client->Row(r)), r == 3 ? kGreen : kDarkGreen) << r;
    }
    for (int r = 4; r <= 10; ++r) EXPECT_TRUE(client->Row(r)->text().isEmpty()) << r;
    EXPECT_EQ(ListFrame()->windowTitle(), "Rondelay Play List");
}

TEST_F(ListWindowTest, LongPathsLoseDirectoryNamesToFitTheRow) {
    const QString longDir = "/averyveryverylongdirectoryname/anotherquitelongdirectoryname/yetanotherdirectory";
    const std::string name = m_home.path().toStdString() + longDir.toStdString() + "/final.mod";
    // No file of this name is created; the list takes a name without the file being there.
    m_list.AddFile(name);
    ListClient* client = Open();
    const QString shown = client->Row(1)->text();
    EXPECT_TRUE(shown.contains("/.../")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/final.mod"));
    // The text is measured in the row's own font, since the fit depends on real glyph widths and
    // not on a number of characters.
    EXPECT_LT(QFontMetrics(client->Row(1)->font()).horizontalAdvance(shown), client->Row(0)->width());
}

TEST_F(ListWindowTest, TitleNamesTheListFile) {
    const std::string module = MakeFile("one.mod");
    const QString listPath = m_home.path() + "/lists/party.lst";
    QDir().mkpath(m_home.path() + "/lists");
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((module + "\r\n").c_str());
    file.close();
    Open();
    // The list is loaded while the window is already open, so the title has to follow the model
    // and cannot merely be set at opening.
    m_list.LoadListFile(listPath.toStdString());
    Settle();
    EXPECT_EQ(ListFrame()->windowTitle(), "Rondelay Play List - party.lst");
}

TEST_F(ListWindowTest, PageDownStopsWithTheLastEntryOnTheFirstRow) {
    const auto names = Fill(25);
    ListClient* client = Open();
    QScrollBar* bar = client->ScrollBarControl();
    // The range ends at 24, the index of the last of 25 entries, and not at 15, where the last ten
    // would fill the rows. The last entry can therefore reach row 1.
    EXPECT_EQ(bar->maximum(), 24);
    // From entry 1 a page is ten rows: 11, then 21. The next page would reach 31, which is past
    // the end, so it stops at 25, and a further page changes nothing.
    const struct {
        int firstShown;  // 1-based entry on row 1 after one more page down
    } steps[] = {{11}, {21}, {25}, {25}};
    for (const auto& step : steps) {
        // The first moves go through the bar's own action to prove that the bar drives the rows;
        // the later ones call Scroll directly.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        Settle();
        EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[static_cast<size_t>(step.firstShown - 1)]));
        EXPECT_EQ(bar->value(), step.firstShown - 1);
    }
    for (int r = 2; r <= 10; ++r) EXPECT_TRUE(client->Row(r)->text().isEmpty());
    client->Scroll(ListClient::ScrollAction::PageUp);
    Settle();
    // One page up from index 24 is index 14, and one line up from there is 13: moving back counts
    // from the clamped position, not from where an unclamped page would have ended.
    EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[14]));
    client->Scroll(ListClient::ScrollAction::LineUp);
    Settle();
    EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[13]));
}

TEST_F(ListWindowTest, PageKeysHomeAndEndMoveThroughTheList) {
    const auto names = Fill(25);
    ListClient* client = Open();
    // The steps build on each other. Both ends clamp: page down from 20 stops at 24 instead of 30,
    // and page up from 0 stays at 0.
    const struct Step {
        Qt::Key key;
        int firstShown;  // 0-based entry on row 1 afterwards
    } steps[] = {
        {Qt::Key_PageDown, 10}, {Qt::Key_PageDown, 20}, {Qt::Key_PageDown, 24}, {Qt::Key_PageUp, 14},
        {Qt::Key_Home, 0},      {Qt::Key_PageUp, 0},    {Qt::Key_End, 24},      {Qt::Key_Home, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key).toString().toStdString());
        QAction* action = AcceleratorFor(client, QKeySequence(step.key));
        ASSERT_NE(action, nullptr);
        // Qt reports keys of the numeric pad with KeypadModifier, which makes them a different key
        // sequence, so each movement key needs both forms bound.
        EXPECT_TRUE(action->shortcuts().contains(QKeySequence(Qt::KeypadModifier | step.key)));
        action->trigger();
        Settle();
        EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[static_cast<size_t>(step.firstShown)]));
        EXPECT_EQ(client->ScrollBarControl()->value(), step.firstShown);
    }
    // The keys themselves, where the platform lets the window be active.
    ListFrame()->activateWindow();
    // Returning here is no loss of the main check, as every step above has already run through its
    // action.
    if (!QTest::qWaitForWindowActive(ListFrame())) return;
    QTest::keyClick(client, Qt::Key_End);
    Settle();
    EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[24]));
    // The key goes to the scroll bar this time: Home must lead to the first entry whichever child
    // of the window receives it.
    QTest::keyClick(client->ScrollBarControl(), Qt::Key_Home);
    Settle();
    EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[0]));
}

TEST_F(ListWindowTest, TrackingReachesAnyEntryOfALongList) {
    const auto names = Fill(3000);
    ListClient* client = Open();
    // Track takes an absolute position, not a distance. With index 2500 on row 1, row 10 shows
    // index 2509.
    client->Scroll(ListClient::ScrollAction::Track, 2500);
    Settle();
    EXPECT_EQ(client->Row(1)->text().toStdString(), Shown(client, names[2500]));
    EXPECT_EQ(client->Row(10)->text().toStdString(), Shown(client, names[2509]));
    EXPECT_EQ(client->ScrollBarControl()->value(), 2500);
    m_list.PlayEntry(m_list.EntryAt(2503));
    client->RefreshListStatus();
    EXPECT_EQ(client->Row(0)->text(), "Playing # 2504 of 3000 File(s)");
    // Entry 2503 lies three below the one on row 1, which puts it on row 4.
    EXPECT_EQ(Foreground(client->Row(4)), kGreen);
}

TEST_F(ListWindowTest, PopupHasTheItemsAndSeparatorsInOrder) {
    ListClient* client = Open();
    QStringList texts;
    // The tab inside an item's text separates the label from the key shown at the right, and the
    // ampersand marks the mnemonic letter. Both are part of the comparison.
    for (QAction* action : client->Popup()->actions()) texts << (action->isSeparator() ? "-" : action->text());
    const QStringList expected = {"&Play File\tEnter",
                                  "&Stop\tEsc",
                                  "&Cue\tShft-Rt",
                                  "&Review\tShft-Lt",
                                  "Pa&use\tPause",
                                  "-",
                                  "&Insert File(s)\tIns",
                                  "&Delete File\tDel",
                                  "P&romote\tShft-Up",
                                  "D&emote\tShft-Dn",
                                  "-",
                                  "C&lear List\tAlt-C",
                                  "Load &New List\tAlt-L",
                                  "&Save List\tAlt-S"};
    EXPECT_EQ(texts, expected);
}

TEST_F(ListWindowTest, PopupItemsAreEnabledByRowTransportAndList) {
    // The twelve commands of the menu, needed after each case to check that everything is enabled
    // again.
    const std::set<int> all = {cmd::Play,       cmd::Stop,          cmd::Cue,          cmd::Review,
                               cmd::Pause,      cmd::Open,          listcmd::Delete,   listcmd::Promote,
                               listcmd::Demote, listcmd::ClearList, listcmd::LoadList, listcmd::SaveList};
    // The transport values are 3 for playing, 2 for paused, 1 for stopped and 0 for no song. The
    // row decides about the commands that need an entry, the transport about those that need a
    // song, and the list about saving and clearing.
    const struct Case {
        const char* what;
        int entries;
        int row;
        int transport;
        std::set<int> disabled;
    } cases[] = {
        {"entry row, playing", 3, 2, 3, {}},
        {"entry row, paused", 3, 2, 2, {cmd::Play, cmd::Stop, cmd::Cue, cmd::Review}},
        {"entry row, stopped", 3, 1, 1, {cmd::Play, cmd::Stop, cmd::Cue, cmd::Review, cmd::Pause}},
        {"empty row, playing", 3, 5, 3, {cmd::Play, listcmd::Delete, listcmd::Promote, listcmd::Demote}},
        {"header, playing", 3, 0, 3, {cmd::Play, listcmd::Delete, listcmd::Promote, listcmd::Demote}},
        {"empty list, no song",
         0,
         1,
         0,
         {cmd::Play, cmd::Stop, cmd::Cue, cmd::Review, cmd::Pause, listcmd::Delete, listcmd::Promote, listcmd::Demote,
          listcmd::SaveList, listcmd::ClearList}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one list, so it is emptied before each is filled with its own number of
        // entries.
        m_list.ClearList();
        Fill(c.entries);
        m_host.transportMode = c.transport;
        ListClient* client = Open();
        std::set<int> disabled;
        bool popupActive = false;
        // The runner takes the place of showing the menu: it receives the prepared menu and
        // returns the chosen action, or nullptr for a dismissed menu. The enabled states have to
        // be read in here, because they hold only while the popup is open.
        SetPopupRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            popupActive = m_list.PopupActive();
            for (QAction* action : menu.actions()) {
                // Each action carries its command number as data, which lets the result be
                // compared as a set of commands and not as texts.
                if (!action->isSeparator() && !action->isEnabled()) disabled.insert(action->data().toInt());
            }
            return nullptr;
        });
        client->OpenPopup(c.row, QPoint(10, 10));
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_TRUE(popupActive);
        // The flag must be cleared even though nothing was chosen.
        EXPECT_FALSE(m_list.PopupActive());
        // Items disabled for this popup are enabled again afterwards, so a state found for one row
        // cannot carry over to a later use of the same action.
        for (int id : all) EXPECT_TRUE(client->PopupAction(id)->isEnabled()) << id;
        CloseListWindow();
        Settle();
    }
}

TEST_F(ListWindowTest, PopupCommandActsOnTheRowThatOpenedIt) {
    Fill(4);
    ListClient* client = Open();
    m_host.transportMode = 3;
    const std::string third = m_list.EntryAt(2)->name;
    // Returning an action from the runner stands for the user choosing that item. Row 3 shows
    // index 2, so that is the entry to disappear.
    SetPopupRunner([&](QMenu&, const QPoint&) { return client->PopupAction(listcmd::Delete); });
    client->OpenPopup(3, QPoint(10, 10));
    EXPECT_EQ(m_list.FindEntry(third), nullptr);
    EXPECT_EQ(m_list.EntryCount(), 3);
    // An item the menu shows disabled does nothing, whatever comes back.
    SetPopupRunner([&](QMenu&, const QPoint&) { return client->PopupAction(listcmd::Delete); });
    // Only three entries are left, so row 7 is empty and Delete is disabled for it. The command
    // has to check this itself, since the runner returns the action regardless.
    client->OpenPopup(7, QPoint(10, 10));
    EXPECT_EQ(m_list.EntryCount(), 3);
    // The client's own context menu acts on the first row.
    const std::string first = m_list.Head()->name;
    // The runner that picks Delete is still installed. The event is sent to the client, not to a
    // row, so it carries no row of its own.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1), client->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(client, &event);
    EXPECT_EQ(m_list.FindEntry(first), nullptr);
}

// Each accelerator, with the mouse on row 3: the commands that need an entry take row 1's.
TEST_F(ListWindowTest, EveryAcceleratorActsOnTheFirstRow) {
    const auto keypad = Qt::KeypadModifier;
    // Row 1 shows entry 2 and the mouse is on row 3, which shows entry 4. Delete thus leaves 0, 1,
    // 3, 4, and promoting swaps entry 2 with entry 1. Acting on the mouse's row would change entry
    // 4 instead.
    const struct Case {
        QKeySequence key;
        int transport;
        std::vector<int> commands;          // sent to the main window
        std::vector<int32_t> hostCommands;  // the model's play requests
        std::vector<int> order;             // resulting list, by original number (0-based), empty: unchecked
        std::string current;                // expected current entry's number, "" unchecked, "-" none
    } cases[] = {
        {QKeySequence(Qt::Key_Escape), 3, {cmd::Stop}, {}, {}, ""},
        {QKeySequence(Qt::Key_Escape), 2, {}, {}, {}, ""},
        {QKeySequence(keypad | Qt::Key_Enter), 3, {}, {cmd::Stop}, {}, "2"},
        {QKeySequence(Qt::Key_Return), 1, {}, {cmd::Play}, {}, "2"},
        {QKeySequence(Qt::Key_Delete), 0, {}, {}, {0, 1, 3, 4}, ""},
        {QKeySequence(Qt::SHIFT | Qt::Key_Up), 0, {}, {}, {0, 2, 1, 3, 4}, ""},
        {QKeySequence(Qt::SHIFT | Qt::Key_Down), 0, {}, {}, {0, 1, 3, 2, 4}, ""},
        {QKeySequence(Qt::SHIFT | Qt::Key_Right), 3, {cmd::Cue}, {}, {}, ""},
        {QKeySequence(Qt::SHIFT | Qt::Key_Left), 3, {cmd::Review}, {}, {}, ""},
        {QKeySequence(Qt::CTRL | Qt::Key_Right), 3, {cmd::SeekForward}, {}, {}, ""},
        {QKeySequence(Qt::CTRL | Qt::Key_Left), 3, {cmd::SeekBack}, {}, {}, ""},
        {QKeySequence(Qt::CTRL | Qt::Key_Left), 2, {}, {}, {}, ""},
        {QKeySequence(Qt::Key_Pause), 2, {cmd::Pause}, {}, {}, ""},
        {QKeySequence(Qt::Key_Pause), 1, {}, {}, {}, ""},
        {QKeySequence(Qt::Key_Right), 1, {}, {cmd::Play}, {}, "0"},
        {QKeySequence(Qt::Key_Left), 1, {}, {}, {}, "-"},
        {QKeySequence(Qt::ALT | Qt::Key_C), 0, {}, {}, {}, ""},
        {QKeySequence(Qt::Key_Plus), 0, {cmd::VolumeUp}, {}, {}, ""},
        {QKeySequence(Qt::Key_Minus), 0, {cmd::VolumeDown}, {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString() + " in mode " + std::to_string(c.transport));
        m_list.ClearList();
        const auto names = Fill(5);
        // Having no current entry makes the results of Right and Left plain: Right starts at the
        // first entry, Left finds nothing and sends nothing.
        while (m_list.SelectNext()) {}  // no current entry
        ListClient* client = Open();
        client->Scroll(ListClient::ScrollAction::LineDown);
        client->Scroll(ListClient::ScrollAction::LineDown);  // row 1 shows entry 2 (0-based)
        Settle();
        // The highlight follows the mouse only while the list has the focus. The activation is
        // sent as an event so that it also works on platforms that do not activate windows.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(client, &activate);
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), client->Row(3)->mapToGlobal(QPointF(4, 4)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(client->Row(3), &move);
        // Without the highlight away from row 1 the case would prove nothing about which row the
        // accelerator uses.
        ASSERT_EQ(client->HighlightRow(), 3);
        m_host.transportMode = c.transport;
        // The records are cleared only now, so that nothing sent while the list was being prepared
        // counts as a result of the key.
        m_host.sent.clear();
        commands.clear();
        QAction* action = AcceleratorFor(client, c.key);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // A key can act by two routes: a command to the main window, or a request the list itself
        // makes to its host. Enter uses the second: while playing it makes the entry current and
        // sends Stop, and when stopped it sends Play.
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(m_host.sent, c.hostCommands);
        if (!c.order.empty()) {
            std::vector<std::string> expected;
            for (int i : c.order) expected.push_back(names[static_cast<size_t>(i)]);
            EXPECT_EQ(Names(), expected);
        }
        if (c.current == "-") {
            EXPECT_EQ(m_list.CurrentFileName(), "");
        }
        // Both marks are excluded first, because std::stoi throws on text that is not a number.
        if (!c.current.empty() && c.current != "-") {
            EXPECT_EQ(m_list.CurrentFileName(), names[static_cast<size_t>(std::stoi(c.current))]);
        }
        // An empty order means unchecked in the table, so the cleared list needs this check of its
        // own.
        if (c.key == QKeySequence(Qt::ALT | Qt::Key_C)) {
            EXPECT_TRUE(m_list.IsEmpty());
        }
        CloseListWindow();
        Settle();
    }
}

// The accelerators that open a dialog, with row 1 scrolled to the second entry and the mouse on
// row 3: Ins inserts in front of row 1's entry, Alt+L starts the first entry after the dialog,
// Alt+S asks for a name while no list file is known.
TEST_F(ListWindowTest, DialogAcceleratorsActOnTheFirstRow) {
    const std::string x = MakeFile("new/x.mod");
    const auto keypad = Qt::KeypadModifier;
    // Row 1 shows entry 1 after one line down, so Insert puts x between entries 0 and 1. A null
    // title stands for a key that opens no dialog.
    const struct Case {
        QKeySequence key;
        const char* title;
        std::vector<std::string> order;  // "0".."3" for the original entries; empty: unchanged
        std::vector<int> commands;
        std::vector<int32_t> hostCommands;
    } cases[] = {
        {QKeySequence(Qt::Key_Insert), "Open MOD Files...", {"0", "x", "1", "2", "3"}, {cmd::Open}, {}},
        {QKeySequence(Qt::ALT | Qt::Key_L), "Open Play List File", {}, {}, {cmd::Play}},
        {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_L), "Open Play List File", {}, {}, {cmd::Play}},
        {QKeySequence(Qt::ALT | Qt::Key_S), "Save Play List File", {}, {}, {}},
        {QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_S), "Save Play List File", {}, {}, {}},
        {QKeySequence(keypad | Qt::Key_Plus), nullptr, {}, {cmd::VolumeUp}, {}},
        {QKeySequence(keypad | Qt::Key_Minus), nullptr, {}, {cmd::VolumeDown}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toString().toStdString());
        m_list.ClearList();
        const auto names = Fill(4);
        ListClient* client = Open();
        client->Scroll(ListClient::ScrollAction::LineDown);
        Settle();
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(client, &activate);
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), client->Row(3)->mapToGlobal(QPointF(4, 4)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(client->Row(3), &move);
        m_host.transportMode = 1;
        m_host.sent.clear();
        commands.clear();
        requests.clear();
        // An answer left over from an earlier case would be taken by the next dialog, so the queue
        // is emptied as well.
        answers.clear();
        // Only Insert is given files. The Load and Save dialogs get no answer, and the list is
        // expected to stay as it was.
        if (c.key == QKeySequence(Qt::Key_Insert)) answers.push_back({true, {QString::fromStdString(x)}});
        QAction* action = AcceleratorFor(client, c.key);
        ASSERT_NE(action, nullptr);
        action->trigger();
        if (c.title != nullptr) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].title, c.title);
        } else {
            EXPECT_TRUE(requests.empty());
        }
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(m_host.sent, c.hostCommands);
        std::vector<std::string> expected = names;
        if (!c.order.empty()) {
            expected.clear();
            for (const std::string& e : c.order)
                expected.push_back(e == "x" ? x : names[static_cast<size_t>(std::stoi(e))]);
        }
        EXPECT_EQ(Names(), expected);
        // Loading starts entry 0 although row 1 shows entry 1: this command goes by the list, not
        // by the rows.
        if (!c.hostCommands.empty()) {
            EXPECT_EQ(m_list.CurrentFileName(), names[0]);
        }
        CloseListWindow();
        Settle();
    }
}

TEST_F(ListWindowTest, InsertGoesBeforeTheRowOrAfterTheLastEntry) {
    const std::string x = MakeFile("new/x.mod");
    const std::string y = MakeFile("new/y.mod");
    // Two files are inserted so that their order is tested too: both go in front of the same
    // entry, x before y. On the last entry they go after it, which lets the user append from a
    // full list without an empty row in view.
    const struct Case {
        const char* what;
        int row;
        std::vector<std::string> expected;  // "0".."2" for the original entries
    } cases[] = {
        {"before row 2", 2, {"0", "x", "y", "1", "2"}},
        {"on the last entry", 3, {"0", "1", "2", "x", "y"}},
        {"on an empty row", 6, {"0", "1", "2", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_list.ClearList();
        const auto names = Fill(3);
        ListClient* client = Open();
        answers.push_back({true, {QString::fromStdString(x), QString::fromStdString(y)}});
        SetPopupRunner([&](QMenu&, const QPoint&) { return client->PopupAction(cmd::Open); });
        client->OpenPopup(c.row, QPoint(5, 5));
        std::vector<std::string> expected;
        for (const std::string& e : c.expected) {
            // The letters are sorted out before std::stoi sees the text, since it would throw on
            // them.
            expected.push_back(e == "x" ? x : e == "y" ? y : names[static_cast<size_t>(std::stoi(e))]);
        }
        EXPECT_EQ(Names(), expected);
        // The mark must be gone after the insertion, or the next Open would use it again.
        EXPECT_EQ(m_list.InsertBefore(), nullptr);
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().title, "Open MOD Files...");
        CloseListWindow();
        Settle();
    }
}

TEST_F(ListWindowTest, LoadNewListThenCancelStillStartsTheFirstEntry) {
    const auto names = Fill(3);
    ListClient* client = Open();
    m_host.transportMode = 1;
    // The dialog is cancelled, so the old list remains, and the command still goes on to play its
    // first entry.
    answers.push_back({false, {}});
    client->Command(listcmd::LoadList);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Open Play List File");
    EXPECT_EQ(requests[0].kind, FileDialogKind::OpenList);
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(m_list.CurrentFileName(), names[0]);
    EXPECT_EQ(m_host.sent, std::vector<int32_t>{cmd::Play});
}

// The Random Select option, read from the play list's host.
TEST_F(ListWindowTest, LoadNewListWithRandomSelectStartsAnyButTheLast) {
    const auto names = Fill(3);
    auto* mainFrame = new DialogFrame(nullptr, CloseBehaviour::ToolWindow);
    m_host.randomSelect = true;
    m_context.mainFrame = mainFrame;
    ListClient* client = Open();
    std::set<std::string> chosen;
    // Fixed seeds make the draws repeatable. Twenty of them are enough for both of the first two
    // entries to come up, while the last entry must not appear once.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        m_list.SeedRandom(seed);
        answers.push_back({false, {}});
        client->Command(listcmd::LoadList);
        chosen.insert(m_list.CurrentFileName());
        while (m_list.SelectNext()) {}  // run off the end: no current entry for the next draw
    }
    // Comparing whole sets checks both directions: each of the two entries was drawn at least
    // once, and nothing else was.
    EXPECT_EQ(chosen, (std::set<std::string>{names[0], names[1]}));
    // The window is closed while the main frame in its context still exists; the frame is deleted
    // only after that.
    CloseListWindow();
    delete mainFrame;
}

TEST_F(ListWindowTest, KeysReachTheCommandsWhileTheWindowIsActive) {
    const auto names = Fill(3);
    Open();
    ListFrame()->activateWindow();
    // Real key presses reach shortcuts only in an active window, so without activation this test
    // has nothing to examine and is skipped.
    if (!QTest::qWaitForWindowActive(ListFrame())) GTEST_SKIP() << "this platform does not activate windows";
    EXPECT_TRUE(ListClientWindow()->ListHasFocus());
    // Unlike the tests that trigger an action, this sends the key itself. Nothing was scrolled, so
    // row 1 holds the first entry and that one is deleted.
    QTest::keyClick(ListClientWindow(), Qt::Key_Delete);
    EXPECT_EQ(Names(), (std::vector<std::string>{names[1], names[2]}));
    QTest::keyClick(ListClientWindow(), Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(m_list.IsEmpty());
}

TEST_F(ListWindowTest, SaveListWritesTheKnownListFileWithoutADialog) {
    const auto names = Fill(2);
    const std::string listPath = m_home.path().toStdString() + "/known.lst";
    // A successful save makes the list remember this name, which is what later lets the command
    // save without asking.
    ASSERT_TRUE(m_list.SaveListFile(listPath));
    const std::string extra = MakeFile("extra.mod");
    // The entry is added after the first save, so finding it in the file proves that the command
    // wrote the file again.
    m_list.AddFile(extra);
    ListClient* client = Open();
    client->Command(listcmd::SaveList);
    EXPECT_TRUE(requests.empty());
    QFile file(QString::fromStdString(listPath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line ends in a carriage return and line feed, the last one included.
    EXPECT_EQ(file.readAll().toStdString(), names[0] + "\r\n" + names[1] + "\r\n" + extra + "\r\n");
}

TEST_F(ListWindowTest, SaveListAsksForANameWhenNoneIsKnown) {
    Fill(2);
    ListClient* client = Open();
    const QString target = m_home.path() + "/chosen";
    answers.push_back({true, {target}});
    client->Command(listcmd::SaveList);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, "Save Play List File");
    EXPECT_EQ(requests[0].kind, FileDialogKind::SaveList);
    // A bare name gets ".lst", or the Load dialog's filter would hide the saved list.
    EXPECT_TRUE(QFile::exists(target + ".lst"));
    // Only the extended name may exist; a second file under the bare name would mean that the
    // extension was added too late.
    EXPECT_FALSE(QFile::exists(target));
    // The list must remember the name that was written, not the one typed, or the next save would
    // go to another file.
    EXPECT_EQ(m_list.ListFileName(), target.toStdString() + ".lst");
    EXPECT_EQ(ListFrame()->windowTitle(), "Rondelay Play List - chosen.lst");
}

TEST_F(ListWindowTest, SavedNamesKeepAnExtensionAsTyped) {
    struct Case {
        QString typed;
        QString saved;
    };
    // Only a dot within the file name and not at its start counts as an extension. The dot in
    // "/d.ir" belongs to the directory and the one in ".hidden" leads the name, so both get
    // ".lst". An existing extension is kept, with its case.
    for (const Case& c : {Case{"/dir/list", "/dir/list.lst"}, Case{"/dir/list.LST", "/dir/list.LST"},
                          Case{"/dir/songs.txt", "/dir/songs.txt"}, Case{"/d.ir/list", "/d.ir/list.lst"},
                          Case{"/dir/.hidden", "/dir/.hidden.lst"}}) {
        EXPECT_EQ(WithListExtension(c.typed), c.saved) << c.typed.toStdString();
    }
}

// A save that fails (a full disk here) says so in a box naming the file and the reason, and
// keeps the list's file name, so the user can save elsewhere.
TEST_F(ListWindowTest, AFailedSaveIsToldInABox) {
    Fill(2);
    const std::string known = m_home.path().toStdString() + "/known.lst";
    // This first save uses the ordinary writer and succeeds, which gives the list the name that
    // the failures below must not disturb.
    ASSERT_TRUE(m_list.SaveListFile(known));
    std::vector<BoxRequest> shown;
    SetBoxRunner([&shown](const BoxRequest& request) { shown.push_back(request); });
    // The replacement writer fails without a full disk. It sets errno before returning false,
    // because the reason in the box is taken from there.
    m_list.SetListFileWriter([](int, std::string_view) {
        errno = ENOSPC;
        return false;
    });
    ListClient* client = Open();
    client->Command(listcmd::SaveList);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QString::fromStdString("Error saving play list file \"" + known + "\"\nno space left on device"));
    EXPECT_EQ(m_list.ListFileName(), known);

    answers.push_back({true, {m_home.path() + "/other"}});
    // Saving under a new name fails as well. The list must go back to or stay with the known name:
    // taking over "other.lst" would point it at a file that was never completed.
    ProgramFileDialogs().SaveListFileDialog(m_list, nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].text.contains("/other.lst\"\nno space left on device"));
    EXPECT_EQ(m_list.ListFileName(), known);
    // The failed save leaves no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(m_home.path() + "/other.lst"));
    // The runner refers to the local vector, so it has to be removed before the test returns.
    SetBoxRunner(nullptr);
    m_list.SetListFileWriter(nullptr);
}

TEST_F(ListWindowTest, DoubleClickPlaysTheRowsEntryOnly) {
    const auto names = Fill(3);
    ListClient* client = Open();
    m_host.transportMode = 1;
    // With three entries row 5 is empty, and a double click there must not fall back to another
    // row's entry.
    QTest::mouseDClick(client->Row(5), Qt::LeftButton);
    EXPECT_TRUE(m_host.sent.empty());
    QTest::mouseDClick(client->Row(2), Qt::LeftButton);
    EXPECT_EQ(m_list.CurrentFileName(), names[1]);
    EXPECT_EQ(m_host.sent, std::vector<int32_t>{cmd::Play});
}

TEST_F(ListWindowTest, MouseHighlightFollowsThePointerWhileFocused) {
    Fill(3);
    ListClient* client = Open();
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(client, &activate);
    ASSERT_TRUE(client->ListHasFocus());
    EXPECT_EQ(Background(client->Row(1)), kDarkGray);  // row 1 carries the highlight at rest
    // Moves are sent straight to the row as events without a button, so the real pointer's place
    // does not matter.
    const auto moveTo = [](ListRow* row) {
        QMouseEvent move(QEvent::MouseMove, QPointF(4, 4), row->mapToGlobal(QPointF(4, 4)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(row, &move);
    };
    moveTo(client->Row(3));
    EXPECT_EQ(client->HighlightRow(), 3);
    EXPECT_EQ(Background(client->Row(3)), kDarkGray);
    // One row at most is highlighted: marking row 3 has to take the background away from row 1.
    EXPECT_EQ(Background(client->Row(1)), kBlack);
    EXPECT_EQ(client->Row(3)->cursor().shape(), CustomPointer().shape());
    moveTo(client->Row(7));  // empty row: back to row 1
    EXPECT_EQ(client->HighlightRow(), 1);
    EXPECT_EQ(Background(client->Row(3)), kBlack);
    EXPECT_EQ(Background(client->Row(1)), kDarkGray);
    moveTo(client->Row(2));
    // Losing the focus brings the highlight home to row 1, even with the pointer still over row 2.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(client, &deactivate);
    EXPECT_EQ(client->HighlightRow(), 1);
    EXPECT_EQ(Background(client->Row(2)), kBlack);
    moveTo(client->Row(3));  // without the focus the highlight stays
    EXPECT_EQ(client->HighlightRow(), 1);
}

TEST_F(ListWindowTest, FontDroppedOnARowAppliesToTheWholeWindow) {
    Fill(2);
    ListClient* client = Open();
    QFont dropped("Serif", 15);
    auto* mime = new QMimeData;
    // The font travels as the text form of QFont under the program's own data type, so the
    // receiver can rebuild it from the string.
    mime->setData(kFontMimeType, dropped.toString().toUtf8());
    DragAndDrop(client->Row(4), mime);
    Settle();
    EXPECT_EQ(client->font().pointSize(), 15);
    for (int r = 1; r <= 10; ++r) {
        // Qt sets this attribute on a widget that was given a font of its own. It must be unset,
        // so that the rows inherit from the window and a later font reaches them too.
        EXPECT_FALSE(client->Row(r)->testAttribute(Qt::WA_SetFont)) << r;
        EXPECT_EQ(client->Row(r)->font().pointSize(), 15) << r;
    }
    delete mime;
}

TEST_F(ListWindowTest, PositionSurvivesCloseAndReopen) {
    Open();
    ListFrame()->move(210, 170);
    const QPoint before = ListFrame()->pos();
    // Closing stores the position in the profile under "LstPos", and the next opening reads it
    // from there.
    m_context.toolWindows.playList.close();
    Settle();
    EXPECT_FALSE(ListWindowIsOpen());
    EXPECT_FALSE(ReadProfileString("LstPos", "").empty());
    Open();
    EXPECT_EQ(ListFrame()->pos(), before);
}

TEST_F(ListWindowTest, OpensAtTheLowerLeftOrInsideTheScreen) {
    const ScreenMetrics& screen = Metrics();
    Open();
    const QRect first = ListFrame()->frameGeometry();
    EXPECT_EQ(first.left(), screen.screenX);
    // QRect::bottom() lies one pixel inside the edge: on a screen from 0 with height 800 a window
    // touching the bottom has bottom 799.
    EXPECT_EQ(first.bottom() + 1, screen.screenY + screen.screenHeight);
    CloseListWindow();
    // The place is too far to the right and above the top, so both directions have to be
    // corrected.
    WriteProfileString("LstPos", "90000 -5000 300 200");  // stored on a screen that is gone
    Open();
    const QRect restored = ListFrame()->frameGeometry();
    EXPECT_LE(restored.right() + 1, screen.screenX + screen.screenWidth);
    EXPECT_GE(restored.top(), screen.screenY);
}

TEST_F(ListWindowTest, AFixedFrameWithoutAMaximiseButton) {
    Open();
    const Qt::WindowFlags flags = ListFrame()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what keep the frame from being resized.
    EXPECT_EQ(ListFrame()->minimumSize(), ListFrame()->maximumSize());
}

TEST_F(ListWindowTest, OpensBesideAShownMainWindowAndKeepsHugeStoredPlacesOnTheScreen) {
    const ScreenMetrics& m = Metrics();
    const QRect area(m.screenX, m.screenY, m.screenWidth, m.screenHeight);
    m_mainFrame.resize(200, 120);
    m_mainFrame.move(area.left() + 20, area.top() + 30);
    m_mainFrame.show();
    Open();
    // topRight() is the last pixel column inside the frame, hence the one pixel more: a frame from
    // 20 with width 200 ends at 219, and the list begins at 220.
    EXPECT_EQ(ListFrame()->frameGeometry().topLeft(), m_mainFrame.frameGeometry().topRight() + QPoint(1, 0));
    EXPECT_TRUE(area.contains(ListFrame()->frameGeometry()));
    CloseListWindow();
    // Values at the limits of a 32-bit integer: adding a width of 300 to 2147483647 would
    // overflow, so a place has to be limited before its far edge is computed.
    for (const char* stored : {"2147483647 0 300 300", "0 2147483647 300 300", "-2147483648 -2147483648 1 1",
                               "99999 99999 2147483647 2147483647"}) {
        WriteProfileString("LstPos", stored);
        Open();
        EXPECT_TRUE(area.contains(ListFrame()->frameGeometry())) << stored;
        CloseListWindow();
        Settle();
    }
    m_mainFrame.hide();
}

TEST_F(ListWindowTest, ClosingThroughTheFrameForgetsTheWindow) {
    Open();
    // The frame is closed directly, as its close button does, and not through the tool window. The
    // position must be stored and the client pointer cleared on this path too.
    ListFrame()->close();
    Settle();
    EXPECT_FALSE(ListWindowIsOpen());
    EXPECT_EQ(ListClientWindow(), nullptr);
    // The model's calls on a closed window do nothing.
    Fill(2);
    EXPECT_FALSE(ReadProfileString("LstPos", "").empty());
}

TEST_F(ListWindowTest, OpeningTwiceKeepsOneWindow) {
    ListClient* first = Open();
    m_context.toolWindows.playList.open();
    Settle();
    // The same pointer shows that the second request kept the existing client and did not replace
    // it with a new one.
    EXPECT_EQ(ListClientWindow(), first);
}

}  // namespace
}  // namespace rdl::test
