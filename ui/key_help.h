// What the keys and the mouse do in each window, for Help > Keys. Each window hands in its lines
// from the tables its accelerators and menus are built from (or from the actions themselves), so
// the help cannot tell of a key that does something else.
#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <vector>

class QAction;

namespace rdl {

struct KeyHelpLine {
    QString keys;    // "Alt+P", "Ctrl+Right", "Click on a pane"
    QString action;  // "Play"
};

struct KeyHelpSection {
    QString window;  // "Main window"
    QList<KeyHelpLine> lines;
};

// The sections, asked for when the help is shown (a window's keys may change with its state).
using KeyHelpSources = std::vector<std::function<KeyHelpSection()>>;

// One line per action that has a shortcut (or a key written after a tab in its text): its keys,
// as the desktop writes them, and its text without the mnemonic and the key. Actions without a
// text are left out.
QList<KeyHelpLine> ShortcutLines(const QList<QAction*>& actions);

// A menu text as a sentence: "Pa&use\tF3" -> "Pause".
QString PlainActionText(const QString& text);

}  // namespace rdl
