// Message boxes and modal dialogs go through replaceable runners, so tests can answer them
// without a box ever blocking.
#pragma once

#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace rdl {

enum class BoxIcon { None, Information, Warning };

struct BoxRequest {
    QString title;
    QString text;  // lines separated by '\n'
    BoxIcon icon = BoxIcon::None;
    QWidget* owner = nullptr;
};

using BoxRunner = std::function<void(const BoxRequest&)>;
// Shows a movable box with one button and waits for it. An empty runner restores the real box.
void SetBoxRunner(BoxRunner runner);
void ShowBox(const BoxRequest& request);

// Runs a modal dialog and returns its result code (QDialog::exec by default). Test runners may
// set the dialog's controls and call done() themselves.
using DialogRunner = std::function<int(QDialog&)>;
void SetDialogRunner(DialogRunner runner);
int RunDialog(QDialog& dialog);

}  // namespace rdl
