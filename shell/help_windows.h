#pragma once
// Help > Keys and Help > Contents: two windows beside the main window, one of each at most,
// raised when asked for again.

#include "ui/key_help.h"

class QWidget;

namespace rdl {

// Every key and mouse action of every window, as the windows' own tables give them.
QWidget* ShowKeysWindow(QWidget* owner, const KeyHelpSources& sources);

// The user guide shipped with the program (resources/guide/guide.html, also installed in the
// documentation folder).
QWidget* ShowUserGuide(QWidget* owner);

// The keys window's text: one table per window, a row per key. Empty sections are left out.
QString KeyHelpHtml(const KeyHelpSources& sources);

}  // namespace rdl
