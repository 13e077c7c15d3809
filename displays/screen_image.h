#pragma once
// The displays keep their pictures as palette indices (an Indexed8 image) and paint a copy in
// the screen's own format, made only when the picture changed: drawing an Indexed8 image looks up
// and premultiplies every pel on every paint, which costs more than all the rest of a frame.

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace rdl {

// Rebuilds `screen` (Format_RGB32, the size of `indexed`) from the indices and colour table.
inline void ToScreenImage(const QImage& indexed, QImage& screen) {
    if (screen.size() != indexed.size() || screen.format() != QImage::Format_RGB32)
        screen = QImage(indexed.size(), QImage::Format_RGB32);
    QRgb table[256];
    const QList<QRgb> colours = indexed.colorTable();
    std::fill(std::begin(table), std::end(table), qRgb(0, 0, 0));
    for (qsizetype i = 0; i < colours.size() && i < 256; ++i) table[i] = colours[i] | 0xFF000000u;
    const int width = indexed.width();
    const int height = indexed.height();
    for (int y = 0; y < height; ++y) {
        const uint8_t* from = indexed.constScanLine(y);
        auto* to = reinterpret_cast<QRgb*>(screen.scanLine(y));
        for (int x = 0; x < width; ++x) to[x] = table[from[x]];
    }
}

}  // namespace rdl
