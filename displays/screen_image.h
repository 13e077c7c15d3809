#pragma once
// The displays keep their pictures as palette indices (an Indexed8 image) and paint a copy in
// the screen's own format, made only when the picture changed: drawing an Indexed8 image looks up
// and premultiplies every pel on every paint, which costs more than all the rest of a frame.

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace rdl {

// Rows first..last of an image (top row 0), an empty span when first > last.
struct RowSpan {
    int first = 0;
    int last = -1;
    bool Empty() const { return first > last; }
    void Add(int row) {
        if (Empty()) {
            first = last = row;
        } else {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    void Add(const RowSpan& rows) {
        if (rows.Empty()) return;
        Add(rows.first);
        Add(rows.last);
    }
};

// Rebuilds the rows of `screen` (Format_RGB32, the size of `indexed`) from the indices and the
// colour table; all rows when `screen` has to be made first.
inline void ToScreenImage(const QImage& indexed, QImage& screen, RowSpan rows = {0, 1 << 30}) {
    if (screen.size() != indexed.size() || screen.format() != QImage::Format_RGB32) {
        screen = QImage(indexed.size(), QImage::Format_RGB32);
        rows = RowSpan{0, indexed.height() - 1};
    }
    QRgb table[256];
    const QList<QRgb> colours = indexed.colorTable();
    std::fill(std::begin(table), std::end(table), qRgb(0, 0, 0));
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i) table[i] = colours[i] | 0xFF000000u;
    const int width = indexed.width();
    const int last = std::min(rows.last, indexed.height() - 1);
    for (int y = std::max(rows.first, 0); y <= last; ++y) {
        const uint8_t* from = indexed.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < width; ++x) to[x] = table[from[x]];
    }
}

}  // namespace rdl
