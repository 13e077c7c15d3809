#include "playlist/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <string>

#include "engine/module_names.h"
#include "engine/packed.h"
#include "engine/subsong_name.h"
#include "playlist/list_window.h"
#include "playlist/playlist.h"
#include "ui/app_context.h"
#include "ui/command_ids.h"
#include "ui/message_box.h"
#include "ui/window_utils.h"

namespace rdl {

namespace {

bool IsModuleName(const QString& fileName) {
    const std::string name = fileName.toStdString();
    return IsModuleFileName(name) || IsPackedFileName(name);
}

// Modules of one folder and its subfolders: the folder's own files first, each level in name
// order. Linked folders are not followed, so a link loop cannot trap the search.
void CollectModules(const QString& folder, QStringList& found) {
    const QDir dir(folder);
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);  // no hidden "._x.mod" debris
    for (const QFileInfo& file : files) {
        if (IsModuleName(file.fileName())) found << file.absoluteFilePath();
    }
    const QFileInfoList folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : folders) CollectModules(sub.absoluteFilePath(), found);
}

// Tells the user what the last list file load or save could not do, naming the file.
void TellListFileProblem(const PlayList& list, const char* action, const std::string& name, QWidget* owner) {
    const std::string problem = list.ListFileError();
    if (problem.empty()) return;
    ShowBox({QStringLiteral("Rondelay Error"),
             QStringLiteral("Error %1 play list file \"%2\"\n%3")
                 .arg(QLatin1String(action), QString::fromStdString(MakeAbsoluteName(name)),
                      QString::fromStdString(problem)),
             BoxIcon::None, owner});
}

}  // namespace

QString WithListExtension(const QString& name) {
    const QString base = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (base.isEmpty() || base.lastIndexOf(QLatin1Char('.')) > 0) return name;
    return name + QStringLiteral(".lst");
}

bool SaveListFileOrTell(PlayList& list, const std::string& name, QWidget* owner) {
    if (list.SaveListFile(name)) return true;
    TellListFileProblem(list, "saving", name, owner);
    return false;
}

QString FieldDirectory(const QString& field) {
    return field.left(field.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NameFilterFor(const QString& mask) {
    // "*.MOD" -> "*.[Mm][Oo][Dd]": a pattern that Qt's own dialog and the desktop's agree on.
    QString pattern;
    for (const QChar c : mask) {
        if (c.isLetter()) {
            pattern += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
        } else {
            pattern += c;
        }
    }
    const QString kind = mask.mid(mask.lastIndexOf(QLatin1Char('.')) + 1).toUpper();
    return QStringLiteral("%1 Files (%2)").arg(kind, pattern);
}

QString ModuleNameFilter() {
    // Amiga names ("mod.x"), and packed modules and collections, which are told apart by their
    // content when they load.
    // The other formats follow, as libopenmpt lists them.
    QStringList masks;
    for (const char* mask : {"*.MOD", "MOD.*", "*.MDZ", "*.ZIP", "*.GZ", "*.BZ2", "*.XZ"})
        masks << QString::fromLatin1(mask);
    for (const std::string& e : OtherModuleExtensions())
        masks << QStringLiteral("*.") + QString::fromStdString(e).toUpper();
    QString patterns;
    for (const QString& mask : masks) {
        const QString filter = NameFilterFor(mask);
        const qsizetype open = filter.indexOf(QLatin1Char('('));
        if (!patterns.isEmpty()) patterns += QLatin1Char(' ');
        patterns += filter.mid(open + 1, filter.size() - open - 2);
    }
    return QStringLiteral("MOD Files (%1)").arg(patterns);
}

FileDialogAnswer RunStandardFileDialog(const FileDialogRequest& request) {
    QFileDialog dialog(request.owner, request.title, request.directory);
    dialog.setNameFilter(request.kind == FileDialogKind::OpenModules ? ModuleNameFilter()
                                                                     : NameFilterFor(request.mask));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);  // "MOD Files", not the bracket pattern
    switch (request.kind) {
        case FileDialogKind::OpenModules:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case FileDialogKind::OpenList:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case FileDialogKind::SaveList:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            // A bare name gets ".lst" here too, so that the overwrite question names the real file.
            dialog.setDefaultSuffix(QStringLiteral("lst"));
            break;
    }
    GiveFileDialogRoom(&dialog);
    FileDialogAnswer answer;
    answer.confirmed = dialog.exec() == QDialog::Accepted;
    if (answer.confirmed) answer.files = dialog.selectedFiles();
    return answer;
}

FileDialogRecords::FileDialogRecords() {
    Reset();
}

void FileDialogRecords::Reset() {
    m_modField = QString::fromLatin1(kModMask);
    m_listField = QString::fromLatin1(kListMask);
    m_runner = RunStandardFileDialog;
    DropPendingAnswer();
}

void FileDialogRecords::SetRunner(FileDialogRunner runner) {
    m_runner = runner ? std::move(runner) : FileDialogRunner(RunStandardFileDialog);
}

FileDialogAnswer FileDialogRecords::Run(FileDialogKind kind, QWidget* owner, const QString& title, QString& field,
                                        const QString& mask) {
    FileDialogRequest request;
    request.kind = kind;
    request.owner = owner;
    request.title = title;
    request.directory = FieldDirectory(field);
    request.mask = mask;
    field = request.directory + mask;
    request.fileField = field;
    FileDialogAnswer answer = m_runner(request);
    if (answer.confirmed && !answer.files.isEmpty()) field = answer.files.front();
    return answer;
}

bool FileDialogRecords::AddChosenModules(PlayList& list, const QStringList& files, ListWindow* window) {
    const ListRefreshHold hold(window);  // one redraw for the whole batch
    for (const QString& file : files) {
        // A FIFO or a device is never a module; reading one could stall the player.
        const QFileInfo info(file);
        if (info.exists() && !info.isFile()) continue;
        // A collection adds each of its modules.
        // A module of several songs adds one entry for each.
        for (const std::string& entry : PackedEntryNames(file.toStdString()))
            for (const std::string& song : SubsongEntryNames(entry)) list.AddFile(song);
    }
    // Later additions go to the end unless an Insert command sets the place again.
    list.SetInsertBefore(nullptr);
    return !files.isEmpty();
}

bool FileDialogRecords::OpenModFilesDialog(PlayList& list, QWidget* owner, ListWindow* window) {
    if (m_hasPending) {
        const QStringList files = m_pendingModules;
        DropPendingAnswer();
        return AddChosenModules(list, files, window);
    }
    const FileDialogAnswer answer = Run(FileDialogKind::OpenModules, owner, QStringLiteral("Open MOD Files..."),
                                        m_modField, QString::fromLatin1(kModMask));
    return AddChosenModules(list, answer.confirmed ? answer.files : QStringList(), window);
}

void FileDialogRecords::OpenListFileDialog(PlayList& list, QWidget* owner) {
    const FileDialogAnswer answer = Run(FileDialogKind::OpenList, owner, QStringLiteral("Open Play List File"),
                                        m_listField, QString::fromLatin1(kListMask));
    if (answer.confirmed && answer.files.size() == 1) {
        const std::string name = answer.files.front().toStdString();
        list.LoadListFile(name);
        TellListFileProblem(list, "loading", name, owner);
    }
}

void FileDialogRecords::SaveListFileDialog(PlayList& list, QWidget* owner) {
    const FileDialogAnswer answer = Run(FileDialogKind::SaveList, owner, QStringLiteral("Save Play List File"),
                                        m_listField, QString::fromLatin1(kListMask));
    // A bare name gets the extension the Load dialog's filter shows; one with an extension is kept.
    if (answer.confirmed && answer.files.size() == 1)
        SaveListFileOrTell(list, WithListExtension(answer.files.front()).toStdString(), owner);
}

FileDialogRecords& ProgramFileDialogs() {
    static FileDialogRecords records;
    return records;
}

QStringList ExpandDroppedPaths(const QStringList& paths) {
    QStringList found;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            CollectModules(info.absoluteFilePath(), found);
        } else if (info.isFile()) {
            found << info.absoluteFilePath();
        }
    }
    return found;
}

bool AddDroppedPaths(AppContext& context, const QStringList& paths, ListWindow* window) {
    if (context.playList == nullptr) return false;
    const QStringList files = ExpandDroppedPaths(paths);
    if (files.isEmpty()) return false;
    return FileDialogRecords::AddChosenModules(*context.playList, files, window);
}

}  // namespace rdl

namespace rdl {

bool OpenDroppedPaths(AppContext& context, const QStringList& paths, ListWindow* window) {
    if (context.playList == nullptr) return false;
    const QStringList files = ExpandDroppedPaths(paths);
    if (files.isEmpty()) return false;
    if (!context.command || !context.fileDialogs.openModFilesDialog) {
        return FileDialogRecords::AddChosenModules(*context.playList, files, window);
    }
    FileDialogRecords& records = ProgramFileDialogs();
    records.AnswerNextModDialog(files);
    context.command(cmd::Open);
    records.DropPendingAnswer();  // in case the command did not reach the dialog
    return true;
}

}  // namespace rdl
