// The About box (dialog 3036).
#pragma once

#include <QDialog>

namespace rdl {

class AboutBox : public QDialog {
    Q_OBJECT

public:
    explicit AboutBox(QWidget* owner);
};

// Shows the About box modally; any button dismisses it.
void ShowAboutBox(QWidget* owner);

}  // namespace rdl
