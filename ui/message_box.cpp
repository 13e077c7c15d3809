/*
 * Shows message boxes and runs modal dialogs through two replaceable runner slots shared by the
 * whole program. ShowBox and RunDialog look at their slot on every call: a filled slot takes the
 * request in place of Qt, an empty one leaves it to the real box or dialog. The slots have no
 * lock.
 */
#include "ui/message_box.h"

#include <QDialog>
#include <QMessageBox>

namespace rdl {

namespace {

BoxRunner g_boxRunner;
DialogRunner g_dialogRunner;

void RealBox(const BoxRequest& request) {
    QMessageBox box(request.owner);
    box.setWindowTitle(request.title);
    // Plain text always: a file name in the text must not be taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(request.text);
    switch (request.icon) {
        case BoxIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case BoxIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace

void SetBoxRunner(BoxRunner runner) {
    g_boxRunner = std::move(runner);
}

void ShowBox(const BoxRequest& request) {
    if (g_boxRunner) {
        g_boxRunner(request);
    } else {
        RealBox(request);
    }
}

void SetDialogRunner(DialogRunner runner) {
    g_dialogRunner = std::move(runner);
}

int RunDialog(QDialog& dialog) {
    // The runner's number goes back unchanged, so it must be a result code the dialog's caller
    // understands.
    if (g_dialogRunner) return g_dialogRunner(dialog);
    return dialog.exec();
}

}  // namespace rdl
