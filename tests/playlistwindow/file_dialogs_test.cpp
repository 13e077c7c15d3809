// The file selection dialogs answered by a script, and drops of files and folders.

#include <sys/stat.h>

#include <algorithm>

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QScreen>
#include <QTreeView>
#include <QUrl>

#include "ui/window_utils.h"
#include "window_fixture.h"

namespace rdl::test {
namespace {

// Each entry pushed to answers is the scripted reply to one dialog, and what a dialog was asked to
// show is read back from requests. The files are chosen as c, a, b, so sorting by name or keeping
// the order of creation would both give a different list.
TEST_F(ListWindowTest, ModDialogAddsTheChosenFilesInTheDialogsOrder) {
    const std::string a = MakeFile("in/a.mod"), b = MakeFile("in/b.mod"), c = MakeFile("in/c.mod");
    answers.push_back({true, {QString::fromStdString(c), QString::fromStdString(a), QString::fromStdString(b)}});
    EXPECT_TRUE(m_context.fileDialogs.openModFilesDialog());
    EXPECT_EQ(Names(), (std::vector<std::string>{c, a, b}));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::OpenModules);
    EXPECT_EQ(requests[0].title, "Open MOD Files...");
    EXPECT_EQ(requests[0].fileField, "*.MOD");
    // The file field starts as a bare mask without a slash, so there is no directory to open in
    // yet.
    EXPECT_EQ(requests[0].directory, "");
    // A file already listed adds nothing, yet the dialog was confirmed with a file.
    answers.push_back({true, {QString::fromStdString(a)}});
    EXPECT_TRUE(m_context.fileDialogs.openModFilesDialog());
    EXPECT_EQ(m_list.EntryCount(), 3);
}

// A FIFO chosen in the dialog would stall the player when loaded; it is not added.
TEST_F(ListWindowTest, ModDialogSkipsWhatIsNoRegularFile) {
    const std::string a = MakeFile("in/a.mod");
    // MakeFile has already created "in" for a.mod. mkfifo makes no parent directories, so this
    // step has to come after it.
    const std::string fifo = m_home.path().toStdString() + "/in/pipe.mod";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = m_home.path().toStdString() + "/in/gone.mod";
    answers.push_back(
        {true, {QString::fromStdString(fifo), QString::fromStdString(a), QString::fromStdString(missing)}});
    EXPECT_TRUE(m_context.fileDialogs.openModFilesDialog());
    // The FIFO stands first among the answers, so this also shows that skipping one name does not
    // end the loop over the rest.
    EXPECT_EQ(Names(), (std::vector<std::string>{a, missing})) << "a missing file fails when it is loaded";
}

TEST_F(ListWindowTest, ModDialogCancelledOrEmptyAddsNothing) {
    // The third case is a cancelled dialog that still carries a path: the confirmed flag decides,
    // not the presence of names. A confirmed dialog without a name also returns false.
    const struct { FileDialogAnswer answer; } cases[] = {{{false, {}}}, {{true, {}}}, {{false, {"/x/ignored.mod"}}}};
    for (const auto& c : cases) {
        answers.push_back(c.answer);
        EXPECT_FALSE(m_context.fileDialogs.openModFilesDialog());
    }
    EXPECT_TRUE(m_list.IsEmpty());
}

// InsertBefore is a one-shot mark: the next dialog consumes it whether it is confirmed or
// cancelled. If a cancel left it set, a later and unrelated Open would insert in front of the
// first entry.
TEST_F(ListWindowTest, ModDialogResetsInsertBeforeAfterEveryUse) {
    Fill(3);
    m_list.SetInsertBefore(m_list.Head());
    answers.push_back({false, {}});
    m_context.fileDialogs.openModFilesDialog();
    EXPECT_EQ(m_list.InsertBefore(), nullptr);
    const std::string late = MakeFile("late.mod");
    answers.push_back({true, {QString::fromStdString(late)}});
    m_context.fileDialogs.openModFilesDialog();
    EXPECT_EQ(m_list.Tail()->name, late);  // appended, not in front of the first entry
}

TEST_F(ListWindowTest, DialogsOpenWhereTheyWereLastUsed) {
    const std::string module = MakeFile("deep/dir/song.mod");
    // QFileInfo::path() gives the directory without a final slash. The dialog's directory keeps
    // one, so it is added here before comparing.
    const QString moduleDir = QFileInfo(QString::fromStdString(module)).path() + "/";
    answers.push_back({true, {QString::fromStdString(module)}});
    m_context.fileDialogs.openModFilesDialog();
    EXPECT_EQ(m_context.fileDialogs.modFileField(), module);
    answers.push_back({false, {}});
    m_context.fileDialogs.openModFilesDialog();
    EXPECT_EQ(requests.back().directory, moduleDir);
    EXPECT_EQ(requests.back().fileField, moduleDir + "*.MOD");
    // The cancelled dialog has also replaced the remembered file name by directory and mask, so
    // the field no longer names song.mod.
    EXPECT_EQ(m_context.fileDialogs.modFileField(), (moduleDir + "*.MOD").toStdString());

    // Saving and then loading share one field.
    Fill(1);
    ListClient* client = Open();
    const QString saved = m_home.path() + "/lists/mine.lst";
    // The directory must exist before the scripted answer names a file in it, because the save
    // command writes that file.
    QDir().mkpath(m_home.path() + "/lists");
    answers.push_back({true, {saved}});
    client->Command(listcmd::SaveList);
    // A cancelled Load is enough here: the request already records where the dialog would have
    // opened.
    answers.push_back({false, {}});
    client->Command(listcmd::LoadList);
    EXPECT_EQ(requests.back().directory, m_home.path() + "/lists/");
    EXPECT_EQ(requests.back().fileField, m_home.path() + "/lists/*.LST");
}

TEST_F(ListWindowTest, FieldsComeBackFromTheProfileTextsAtTheNextRun) {
    // The main window reads "defDIR" and "lstDIR" and hands them over at start-up.
    m_context.fileDialogs.setModFileField("/music/mods/last.mod");
    // A field may be handed over as a full file name or as directory plus mask. Here the module
    // field takes the first form and the list field the second.
    m_context.fileDialogs.setListFileField("/music/lists/*.LST");
    answers.push_back({false, {}});
    m_context.fileDialogs.openModFilesDialog();
    EXPECT_EQ(requests.back().directory, "/music/mods/");
    EXPECT_EQ(requests.back().fileField, "/music/mods/*.MOD");
    // Opening the module dialog leaves the list field alone; the two are remembered separately,
    // and Reset puts both back to their bare masks.
    EXPECT_EQ(m_context.fileDialogs.listFileField(), "/music/lists/*.LST");
    ProgramFileDialogs().Reset();
    EXPECT_EQ(m_context.fileDialogs.modFileField(), "*.MOD");
    EXPECT_EQ(m_context.fileDialogs.listFileField(), "*.LST");
}

TEST_F(ListWindowTest, OpenListDialogLoadsTheChosenList) {
    const std::string a = MakeFile("a.mod");
    const QString listPath = m_home.path() + "/x.lst";
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((a + "\r\n").c_str());
    // Closing flushes the buffered text to disk, since the dialog loads the list by name while
    // this QFile object still exists.
    file.close();
    answers.push_back({true, {listPath}});
    ProgramFileDialogs().OpenListFileDialog(m_list, nullptr);
    EXPECT_EQ(Names(), std::vector<std::string>{a});
    EXPECT_EQ(m_list.ListFileName(), listPath.toStdString());
    EXPECT_EQ(requests.back().kind, FileDialogKind::OpenList);
    EXPECT_EQ(requests.back().mask, "*.LST");
}

TEST(NameFilterFor, MatchesTheExtensionInEitherCase) {
    const QString filter = NameFilterFor("*.MOD");
    // The filter has the form "label (pattern)". section('(', 1) takes what follows the first
    // parenthesis and chopped(1) drops the closing one, leaving only the wildcard for QDir::match.
    const QString pattern = filter.section('(', 1).chopped(1);
    for (const char* name : {"a.mod", "B.MOD", "c.Mod", "d.mOD"}) {
        EXPECT_TRUE(QDir::match(pattern, name)) << name;
    }
    // Near misses: an extension cut short, a name without a dot, and the extension in the middle
    // of a name.
    for (const char* name : {"a.mo", "mod", "a.mod.txt", "a.lst"}) {
        EXPECT_FALSE(QDir::match(pattern, name)) << name;
    }
    EXPECT_TRUE(QDir::match(NameFilterFor("*.LST").section('(', 1).chopped(1), "x.lst"));
}

// A file dialog is wide enough for its columns: their texts are not cut ("58....KiB").
TEST(FileDialogRoom, ColumnsTakeWhatTheirTextsNeed) {
    QFileDialog dialog(nullptr, "Open", QDir::tempPath());
    // Without this option Qt may hand over to the platform's own dialog, and then there would be
    // no QTreeView children to examine below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    GiveFileDialogRoom(&dialog);
    const QFontMetrics metrics(dialog.font());
    // The wanted width is 150 average characters, capped at nine tenths of the screen. With 7
    // pixels per character that is 1050, but on a screen 1000 pixels wide only 900 is required.
    EXPECT_GE(dialog.width(),
              std::min(metrics.averageCharWidth() * 150, dialog.screen()->availableGeometry().width() * 9 / 10));
    EXPECT_GE(dialog.minimumWidth(), dialog.width() * 9 / 10);
    const auto views = dialog.findChildren<QTreeView*>();
    ASSERT_FALSE(views.isEmpty());
    for (QTreeView* view : views) {
        // The last column is left out of the check; the ones before it must size themselves to
        // their contents.
        for (int column = 0; column < view->header()->count() - 1; ++column)
            EXPECT_EQ(view->header()->sectionResizeMode(column), QHeaderView::ResizeToContents) << column;
    }
}

TEST(FieldDirectory, KeepsEverythingUpToTheLastSlash) {
    EXPECT_EQ(FieldDirectory("/a/b/c.mod"), "/a/b/");
    EXPECT_EQ(FieldDirectory("*.MOD"), "");
    EXPECT_EQ(FieldDirectory("/a/b/"), "/a/b/");
}

TEST_F(ListWindowTest, DroppedFolderIsSearchedForModulesInNameOrder) {
    const std::string b = MakeFile("drop/b.MOD");
    const std::string a = MakeFile("drop/a.mod");
    // This name carries "mod" in front instead of as an extension, and it counts as a module all
    // the same.
    const std::string amiga = MakeFile("drop/mod.zeta");
    const std::string inner = MakeFile("drop/sub/c.mod");
    MakeFile("drop/readme.txt");
    MakeFile("drop/._a.mod");                                  // hidden debris some systems leave beside each file
    const std::string single = MakeFile("elsewhere/tune.xm");  // a dropped file is taken as it is
    const QStringList found =
        ExpandDroppedPaths({m_home.path() + "/drop", QString::fromStdString(single), m_home.path() + "/missing.mod"});
    QStringList expected;
    // The folder's own modules come first by name, then the one in its subfolder, then the file
    // dropped singly. The missing path is left out, whereas the Open dialog keeps a missing file.
    for (const std::string& name : {a, b, amiga, inner, single}) expected << QString::fromStdString(name);
    EXPECT_EQ(found, expected);
}

TEST_F(ListWindowTest, DropOnTheWindowAddsAsTheOpenCommandWould) {
    Fill(1);
    const std::string one = MakeFile("drop/one.mod");
    const std::string two = MakeFile("drop/two.mod");
    ListClient* client = Open();
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(m_home.path() + "/drop")});
    // The drop lands on row 2, which is empty, and the new entries go after the existing one.
    DragAndDrop(client->Row(2), mime);
    EXPECT_EQ(commands, std::vector<int>{cmd::Open});  // through the main window's Open
    EXPECT_TRUE(requests.empty());                     // and no dialog shown
    ASSERT_EQ(m_list.EntryCount(), 3);
    EXPECT_EQ(m_list.EntryAt(1)->name, one);
    EXPECT_EQ(m_list.EntryAt(2)->name, two);
    EXPECT_EQ(ProgramFileDialogs().ModFileField(), "*.MOD");  // a drop is no use of the dialog
    // The rows were redrawn once for the whole batch.
    EXPECT_EQ(client->Row(3)->text().toStdString(), Shown(client, two));
    EXPECT_EQ(client->Row(0)->text(), "3 File(s)");
    delete mime;
}

TEST_F(ListWindowTest, FilesDroppedOnTheWindowAreAddedInTheirOrder) {
    const std::string one = MakeFile("d/one.mod");
    const std::string two = MakeFile("d/two.mod");
    const std::string other = MakeFile("d/notes.txt");  // a dropped file is taken as it is
    ListClient* client = Open();
    auto* mime = new QMimeData;
    // The order two, notes, one is not alphabetical, so a sort would show. The last path does not
    // exist and must leave no entry.
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(two)), QUrl::fromLocalFile(QString::fromStdString(other)),
                   QUrl::fromLocalFile(QString::fromStdString(one)), QUrl::fromLocalFile(m_home.path() + "/gone.mod")});
    DragAndDrop(client, mime);
    EXPECT_EQ(commands, std::vector<int>{cmd::Open});
    EXPECT_EQ(Names(), (std::vector<std::string>{two, other, one}));
    EXPECT_EQ(client->Row(0)->text(), "3 File(s)");
    delete mime;
}

TEST_F(ListWindowTest, DropOnTheMainWindowAddsFiles) {
    const std::string one = MakeFile("d/one.mod");
    const std::string two = MakeFile("d/two.mod");
    // The result tells whether the drop yielded something to add: true for these two files, false
    // below, where the only path does not exist.
    EXPECT_TRUE(m_context.fileDialogs.addDroppedPaths({two, one}));
    EXPECT_EQ(Names(), (std::vector<std::string>{two, one}));
    EXPECT_FALSE(m_context.fileDialogs.addDroppedPaths({m_home.path().toStdString() + "/nothing"}));
}

}  // namespace
}  // namespace rdl::test
