#pragma once
// Texts of the play list window that do not depend on a widget: the shortening of a path to the
// width of a row, the header and the title.

#include <QString>

#include <functional>

namespace rdl {

// Width in pixels of a text in the row's font.
using TextMeasure = std::function<int(const QString&)>;

// Shortens a path until it is narrower than `width`: directory names of four or more characters
// are replaced by "...", tried from the middle of the directory part towards the start. The file
// name after the last '/' and short directory names are never replaced, so a path may stay too
// wide (the row then clips it).
QString ShortenPathToFit(const QString& path, int width, const TextMeasure& measure);

// "%d File(s)" when nothing in the list plays, else "Playing # %d of %d File(s)";
// `playingPosition` is 1-based, 0 when no entry of the list plays.
QString ListHeaderText(int playingPosition, int count);

// "Rondelay Play List", or "Rondelay Play List - name" when the list file has a file part.
QString ListWindowTitle(const QString& listFileName);

}  // namespace rdl
