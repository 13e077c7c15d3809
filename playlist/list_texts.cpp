/*
 * Builds the row, header and title texts of the play list window from plain arguments, keeping no
 * state between calls.
 */
#include "playlist/list_texts.h"

namespace rdl {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

// 1-based positions over a 0-based QString.
QChar At(const QString& text, int position) {
    return text.at(position - 1);
}

}  // namespace

// "/music/classics/song.mod" first becomes "/music/.../song.mod", then "/.../.../song.mod" if that
// is still too wide. Each round measures again and replaces one name.
QString ShortenPathToFit(const QString& path, int width, const TextMeasure& measure) {
    QString text = path;
    while (measure(text) >= width) {
        const int length = static_cast<int>(text.size());
        if (length == 0) break;
        int lo = 1;
        int hi = 1;
        for (int i = length; i >= 2; --i) {
            if (At(text, i) == kSeparator) {
                hi = i;
                break;
            }
        }
        bool replaced = false;
        do {
            int mid = (lo + hi) / 2;
            int r = mid + 1;
            while (mid > 0 && At(text, mid) != kSeparator) --mid;
            while (r <= length && At(text, r) != kSeparator) ++r;
            // No separator follows, or the name has under four characters. Replacing "..." by
            // itself would gain nothing and repeat forever, so the search moves towards the start
            // instead.
            if (r == length + 1 || r - mid < 5) {
                hi = (lo + hi) / 2;
            } else {
                // Characters mid + 1 .. r - 1 (1-based) are the directory name between the separators.
                text.replace(mid, r - 1 - mid, QStringLiteral("..."));
                replaced = true;
            }
        } while (!replaced && lo != hi);
        if (!replaced) break;  // nothing left to replace: the row clips the text
    }
    return text;
}

QString ListHeaderText(int playingPosition, int count) {
    if (playingPosition <= 0) return QStringLiteral("%1 File(s)").arg(count);
    return QStringLiteral("Playing # %1 of %2 File(s)").arg(playingPosition).arg(count);
}

QString ListWindowTitle(const QString& listFileName) {
    const QString title = QStringLiteral("Rondelay Play List");
    // Without a separator lastIndexOf gives -1, so the whole name is taken from index 0.
    const QString filePart = listFileName.mid(listFileName.lastIndexOf(kSeparator) + 1);
    if (filePart.isEmpty()) return title;
    return QStringLiteral("%1 - %2").arg(title, filePart);
}

}  // namespace rdl
