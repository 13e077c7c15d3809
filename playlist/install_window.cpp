/*
 * Wires one list window into the shared context as callables, so that opening the list, choosing
 * modules and dropping files all go through context, while the field hooks reach the program-wide
 * dialog records without needing the window.
 */
#include "playlist/install_window.h"

#include <QStringList>

#include <memory>

#include "playlist/file_dialogs.h"
#include "playlist/list_window.h"
#include "playlist/playlist.h"
#include "ui/app_context.h"

namespace rdl {

ListWindow* InstallPlayListWindow(AppContext& context) {
    const ToolWindowHold<ListWindow> window(context.mainFrame, std::make_unique<ListWindow>(context));
    if (context.playList != nullptr) context.playList->SetView(window.Get());

    ToolWindow& entry = context.toolWindows.playList;
    entry.open = window.Reach(&ListWindow::Open);
    entry.close = window.Reach(&ListWindow::Close);
    entry.isOpen = window.Reach(&ListWindow::IsOpen);
    context.toolWindows.refreshListStatus = window.Reach(&ListWindow::RefreshListStatus);
    // Appended, while the hooks are assigned: a second call on the same context would add this
    // help twice.
    context.keyHelp.push_back(&ListWindowKeyHelp);

    FileDialogs& dialogs = context.fileDialogs;
    // Holds context by reference, so context must outlive the hook. A null play list gives false
    // before any dialog opens.
    dialogs.openModFilesDialog = window.Reach([&context](ListWindow& list) {
        return context.playList != nullptr &&
               ProgramFileDialogs().OpenModFilesDialog(*context.playList, context.mainFrame, &list);
    });
    dialogs.modFileField = [] { return ProgramFileDialogs().ModFileField().toStdString(); };
    dialogs.setModFileField = [](const std::string& field) {
        ProgramFileDialogs().SetModFileField(QString::fromStdString(field));
    };
    dialogs.listFileField = [] { return ProgramFileDialogs().ListFileField().toStdString(); };
    dialogs.setListFileField = [](const std::string& field) {
        ProgramFileDialogs().SetListFileField(QString::fromStdString(field));
    };
    // Paths that expand to no files, such as a folder without modules, give false and leave
    // InsertBefore as it was.
    dialogs.addDroppedPaths = window.Reach([&context](ListWindow& list, const std::vector<std::string>& paths) {
        QStringList names;
        for (const std::string& path : paths) names << QString::fromStdString(path);
        return AddDroppedPaths(context, names, &list);
    });
    return window.Get();
}

}  // namespace rdl
