#pragma once
// The three file selection dialogs that feed the play list: "Open MOD Files..." (several files),
// "Open Play List File" and "Save Play List File". Each remembers its file field (the directory
// of its last use followed by the mask) across uses and, through the profile, across runs.
// The dialog itself is reached through a replaceable runner, so tests answer without a window.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

class QWidget;

namespace rdl {

class ListWindow;
class PlayList;
struct AppContext;

enum class FileDialogKind { OpenModules, OpenList, SaveList };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenModules;
    QWidget* owner = nullptr;
    QString title;      // "Open MOD Files...", "Open Play List File", "Save Play List File"
    QString fileField;  // the remembered field as rewritten for this use: directory + mask
    QString directory;  // the directory part of fileField (empty: the current directory)
    QString mask;       // "*.MOD" or "*.LST"; matched in either letter case
};

struct FileDialogAnswer {
    bool confirmed = false;  // OK pressed; a dialog that could not be shown is not confirmed
    QStringList files;       // absolute names in the dialog's order
};

using FileDialogRunner = std::function<FileDialogAnswer(const FileDialogRequest&)>;

// The standard runner: a modal QFileDialog.
FileDialogAnswer RunStandardFileDialog(const FileDialogRequest& request);

// The directory part of a file field: everything up to and including its last '/'.
QString FieldDirectory(const QString& field);

// `name` with ".lst" added when its last component has no extension; otherwise as typed.
QString WithListExtension(const QString& name);

// Saves the list to `name` (to ListFileName when empty); a failure is told in a box naming the
// file and the reason, and leaves ListFileName as it was, so the user can save elsewhere.
bool SaveListFileOrTell(PlayList& list, const std::string& name, QWidget* owner);

// The QFileDialog name filter for a mask such as "*.MOD", matching the extension in any case.
QString NameFilterFor(const QString& mask);

// The "Open MOD Files..." filter: "x.mod" and "mod.x" names, ".mdz" and ".zip" collections and
// ".gz", ".bz2" and ".xz" files, each in any case.
QString ModuleNameFilter();

// The two dialog records of the program: the MOD dialog's and the one the list dialogs share.
class FileDialogRecords {
public:
    static constexpr const char* kModMask = "*.MOD";
    static constexpr const char* kListMask = "*.LST";

    FileDialogRecords();

    // Start-up state: the fields "*.MOD" and "*.LST", the standard runner.
    void Reset();
    // An empty runner restores the standard one.
    void SetRunner(FileDialogRunner runner);

    QString ModFileField() const { return m_modField; }
    void SetModFileField(const QString& field) { m_modField = field; }
    QString ListFileField() const { return m_listField; }
    void SetListFileField(const QString& field) { m_listField = field; }

    // Adds the chosen modules in front of the list's InsertBefore (at the end when none) and then
    // resets InsertBefore; true when at least one file was chosen. The window (may be none) is
    // the list's, redrawn once for the whole batch.
    bool OpenModFilesDialog(PlayList& list, QWidget* owner, ListWindow* window);
    // A confirmed single name goes to LoadListFile / SaveListFile (".lst" added to a name without
    // an extension); a load or save that fails, or a load that skipped the rest of a huge file,
    // is told in a box naming the file.
    void OpenListFileDialog(PlayList& list, QWidget* owner);
    void SaveListFileDialog(PlayList& list, QWidget* owner);

    // Adds names exactly as a confirmed "Open MOD Files..." would, without showing a dialog and
    // without touching the remembered field (drops are not a use of the dialog).
    static bool AddChosenModules(PlayList& list, const QStringList& files, ListWindow* window);

    // The next "Open MOD Files..." answers with these files instead of showing a dialog (once).
    void AnswerNextModDialog(const QStringList& files) {
        m_pendingModules = files;
        m_hasPending = true;
    }
    void DropPendingAnswer() {
        m_pendingModules.clear();
        m_hasPending = false;
    }

private:
    FileDialogAnswer Run(FileDialogKind kind, QWidget* owner, const QString& title, QString& field,
                         const QString& mask);

    QString m_modField;
    QString m_listField;
    FileDialogRunner m_runner;
    QStringList m_pendingModules;
    bool m_hasPending = false;
};

// The program's one pair of records.
FileDialogRecords& ProgramFileDialogs();

// Expands dropped paths into module files: a file stays as it is (made absolute); a folder is
// searched, its subfolders too, for files whose name ends in ".mod" or begins with "mod.", and
// for packed ones (".zip", ".mdz", a module name with ".gz", ".bz2" or ".xz"), any case, in name
// order. Names that do not exist are dropped.
QStringList ExpandDroppedPaths(const QStringList& paths);

// Files and folders dropped on the play list window or the main window: added to the play list
// as if chosen in "Open MOD Files..." (after the current InsertBefore, which is then reset).
// True when a file was added. The caller does what it does after a successful Open. The list's
// window (may be none) redraws once for the batch.
bool AddDroppedPaths(AppContext& context, const QStringList& paths, ListWindow* window);

// The same drop carried through the main window's Open command (cmd::Open), so that what follows a
// successful Open (loading and starting a song) follows here too. Without a main window the
// files are only added.
bool OpenDroppedPaths(AppContext& context, const QStringList& paths, ListWindow* window);

}  // namespace rdl
