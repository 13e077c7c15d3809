// The song place field: pictures of its texts, drawn as a label draws them.
#include "shell/place_field.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace rdl {

namespace {

// Enough pictures for every row and position of a song; past it they are made anew.
constexpr qsizetype kMostPictures = 512;

}  // namespace

PlaceField::PlaceField(const QString& text, Qt::Alignment alignment, QWidget* parent)
    : QWidget(parent), m_text(text), m_alignment(alignment) {
    // Every pixel comes from the picture: Qt need not paint the panel beneath first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlaceField::setText(const QString& text) {
    const QRegion changed = Change(text);
    if (!changed.isEmpty()) update(changed);
}

QRegion PlaceField::Change(const QString& text) {
    if (text == m_text) return {};
    // Only the box of pixels either text colours: a field whose slack lies under its caption
    // leaves the caption alone, and the panel around the digits is not painted again.
    const QRect before = InkArea(m_text);
    m_text = text;
    QRegion changed(before | InkArea(m_text));
    if (m_above != nullptr && m_above->isVisible()) changed -= m_above->geometry().translated(-pos());
    return changed;
}

QRect PlaceField::InkArea(const QString& text) {
    // Asking the screen's scale costs more than the lookup: only a paint checks it.
    const auto found = m_pictures.constFind(text);
    return found != m_pictures.cend() ? found->ink : PictureOf(text).ink;
}

const PlaceField::Picture& PlaceField::PictureOf(const QString& text) {
    const qreal scale = devicePixelRatioF();
    if (scale != m_pictureScale || m_pictures.size() >= kMostPictures) {
        m_pictures.clear();
        m_pictureScale = scale;
    }
    auto found = m_pictures.find(text);
    if (found != m_pictures.end()) return *found;
    Picture picture;
    const QSize pixels(static_cast<int>(std::ceil(width() * scale)), static_cast<int>(std::ceil(height() * scale)));
    picture.image = QImage(pixels, QImage::Format_RGB32);
    picture.image.setDevicePixelRatio(scale);
    const QRgb background = palette().color(backgroundRole()).rgb();
    picture.image.fill(background);
    {
        QPainter painter(&picture.image);
        painter.setFont(font());
        // As a label draws its text: the style's item text in the window text colour.
        style()->drawItemText(&painter, rect(), static_cast<int>(m_alignment), palette(), isEnabled(), text,
                              foregroundRole());
    }
    // The inked pixels, in device pixels, then in the widget's own (rounded outwards).
    int left = pixels.width(), right = -1, top = pixels.height(), bottom = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.image.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (background & 0xFFFFFF)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= 0) {
        const int x0 = static_cast<int>(std::floor(left / scale));
        const int y0 = static_cast<int>(std::floor(top / scale));
        const int x1 = static_cast<int>(std::ceil((right + 1) / scale));
        const int y1 = static_cast<int>(std::ceil((bottom + 1) / scale));
        picture.ink = QRect(x0, y0, x1 - x0, y1 - y0);
    }
    return *m_pictures.insert(text, picture);
}

void PlaceField::paintEvent(QPaintEvent* event) {
    const Picture& picture = PictureOf(m_text);
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal scale = picture.image.devicePixelRatio();
    painter.drawImage(area, picture.image,
                      QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale));
}

void PlaceField::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::EnabledChange:
            m_pictures.clear();
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}

void PlaceField::resizeEvent(QResizeEvent* event) {
    m_pictures.clear();
    QWidget::resizeEvent(event);
}

}  // namespace rdl
