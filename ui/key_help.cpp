/*
 * Turns menu actions into help lines: each action's text loses its mnemonic mark and tab part,
 * then is paired with its shortcuts or, failing those, with the key written after the tab.
 */
#include "ui/key_help.h"

#include <QAction>
#include <QKeySequence>
#include <QStringList>

namespace rdl {

QString PlainActionText(const QString& text) {
    QString plain = text.section(QLatin1Char('\t'), 0, 0);
    // A doubled ampersand stands for a literal one, so it is parked as \x01 while the mnemonic
    // marks go: "R&&B &Mix" becomes "R&B Mix".
    plain.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return plain.trimmed();
}

QList<KeyHelpLine> ShortcutLines(const QList<QAction*>& actions) {
    QList<KeyHelpLine> lines;
    for (const QAction* action : actions) {
        const QList<QKeySequence> keys = action->shortcuts();
        const QString text = PlainActionText(action->text());
        if (text.isEmpty()) continue;
        QStringList shown;
        for (const QKeySequence& key : keys) shown << key.toString(QKeySequence::NativeText);
        // A key that another part of the window answers is only written after the tab.
        if (shown.isEmpty() && action->text().contains(QLatin1Char('\t')))
            shown << action->text().section(QLatin1Char('\t'), 1).trimmed();
        if (shown.isEmpty()) continue;
        lines.append({shown.join(QStringLiteral(", ")), text});
    }
    return lines;
}

}  // namespace rdl
