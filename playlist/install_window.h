#pragma once

namespace rdl {

struct AppContext;
class ListWindow;

// Joins the play list window and the file dialogs to the program: fills the hub entry
// context.toolWindows.playList, the list-status refresh, the file-dialog hooks of
// context.fileDialogs, and makes the window the play list's view. Returns the window object
// (held by the main frame).
ListWindow* InstallPlayListWindow(AppContext& context);

}  // namespace rdl
