#include "playlist/install_window.h"

#include <QStringList>

#include "playlist/file_dialogs.h"
#include "playlist/list_window.h"
#include "playlist/playlist.h"
#include "ui/app_context.h"

namespace rdl {

void InstallPlayListWindow(AppContext& context) {
    static ListWindowView view;
    if (context.playList != nullptr) context.playList->SetView(&view);

    ToolWindow& window = context.toolWindows.playList;
    window.open = [&context] { OpenListWindow(context); };
    window.close = [] { CloseListWindow(); };
    window.isOpen = [] { return ListWindowIsOpen(); };
    context.toolWindows.refreshListStatus = [] { view.RefreshListStatus(); };

    FileDialogs& dialogs = context.fileDialogs;
    dialogs.openModFilesDialog = [&context] {
        return context.playList != nullptr &&
               ProgramFileDialogs().OpenModFilesDialog(*context.playList, context.mainFrame);
    };
    dialogs.modFileField = [] { return ProgramFileDialogs().ModFileField().toStdString(); };
    dialogs.setModFileField = [](const std::string& field) {
        ProgramFileDialogs().SetModFileField(QString::fromStdString(field));
    };
    dialogs.listFileField = [] { return ProgramFileDialogs().ListFileField().toStdString(); };
    dialogs.setListFileField = [](const std::string& field) {
        ProgramFileDialogs().SetListFileField(QString::fromStdString(field));
    };
    dialogs.addDroppedPaths = [&context](const std::vector<std::string>& paths) {
        QStringList names;
        for (const std::string& path : paths) names << QString::fromStdString(path);
        return AddDroppedPaths(context, names);
    };
}

}  // namespace rdl
