/*
 * Shows two modeless help windows, each a dialog around one text browser, and brings an open one
 * to the front instead of making a second. Each show function keeps its window in a static
 * QPointer, which turns null once closing has deleted the dialog, so the next call builds a new
 * one. The key list is rendered again at every call, while the guide page is loaded only when its
 * window is created.
 */
#include "shell/help_windows.h"

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/window_utils.h"

// The guide is compiled into the shell library, which is static: its resources are made known
// by hand before the first use.
static void InitGuideResource() {
    // The macro declares a function and calls it, so it has to stand outside any namespace: within
    // rdl it would name a function that does not exist and the link would fail.
    Q_INIT_RESOURCE(help);
}

namespace rdl {
namespace {

// A plain, resizable window around a text browser; closing it deletes it.
QDialog* BrowserWindow(QWidget* owner, const QString& name, const QString& title, QTextBrowser*& browser) {
    auto* window = new QDialog(owner);
    window->setObjectName(name);
    window->setWindowTitle(title);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    browser = new QTextBrowser(window);
    browser->setObjectName(name + QStringLiteral("Text"));
    browser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    // About 60 by 30 lines of the text's font, whatever the scale.
    const QFontMetrics metrics(browser->font());
    window->resize(metrics.averageCharWidth() * 80, metrics.lineSpacing() * 32);
    return window;
}

void Raise(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

QString KeyHelpHtml(const KeyHelpSources& sources) {
    QString html = QStringLiteral("<html><body>");
    for (const auto& source : sources) {
        const KeyHelpSection section = source();
        if (section.window.isEmpty() || section.lines.isEmpty()) continue;
        html +=
            QStringLiteral("<h3>%1</h3><table cellspacing='0' cellpadding='2'>").arg(section.window.toHtmlEscaped());
        for (const KeyHelpLine& line : section.lines) {
            // The two-argument arg() fills both places in one pass, so a "%2" within a key's text
            // stays as written; chained calls would replace it.
            html += QStringLiteral("<tr><td width='40%'><b>%1</b></td><td>%2</td></tr>")
                        .arg(line.keys.toHtmlEscaped(), line.action.toHtmlEscaped());
        }
        html += QStringLiteral("</table>");
    }
    return html + QStringLiteral("</body></html>");
}

QWidget* ShowKeysWindow(QWidget* owner, const KeyHelpSources& sources) {
    static QPointer<QDialog> window;
    QTextBrowser* browser = nullptr;
    if (window.isNull()) {
        window = BrowserWindow(owner, QStringLiteral("Keys"), QStringLiteral("Rondelay - Keys"), browser);
    } else {
        // BrowserWindow sets `browser` only for a new window; in one still open it is found among
        // the children.
        browser = window->findChild<QTextBrowser*>();
    }
    browser->setHtml(KeyHelpHtml(sources));
    Raise(window);
    return window;
}

QWidget* ShowUserGuide(QWidget* owner) {
    static QPointer<QDialog> window;
    if (window.isNull()) {
        InitGuideResource();
        QTextBrowser* browser = nullptr;
        window = BrowserWindow(owner, QStringLiteral("Contents"), QStringLiteral("Rondelay - Contents"), browser);
        // Set only for a new window, so asking for the guide again keeps the page the reader had
        // reached.
        browser->setSource(QUrl(QStringLiteral("qrc:/rondelay/guide/guide.html")));
    }
    Raise(window);
    return window;
}

}  // namespace rdl
