// A short text that changes while a song plays (the row and the song position): a fixed, opaque
// box that draws a picture of each text once and then only copies it. A new text repaints only
// the pixels its old and new text cover; the same text repaints nothing. It draws exactly what a
// plain label with the same font, colours and alignment draws, without the label's relayout and
// text shaping on every change.
#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>

namespace rdl {

class PlaceField : public QWidget {
public:
    PlaceField(const QString& text, Qt::Alignment alignment, QWidget* parent);

    void setText(const QString& text);
    // Takes the text without repainting: the pixels to repaint, in the field's own coordinates,
    // for the caller to paint together with other fields.
    QRegion Change(const QString& text);
    const QString& text() const { return m_text; }
    Qt::Alignment alignment() const { return m_alignment; }

    // The pixels a text colours inside the field (empty for a blank text).
    QRect InkArea(const QString& text);
    // Another field stacked on top of this one, overlapping it: what lies under it is not
    // repainted.
    void LiesUnder(const PlaceField* above) { m_above = above; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Picture {
        QImage image;
        QRect ink;  // widget coordinates
    };
    const Picture& PictureOf(const QString& text);

    QString m_text;
    Qt::Alignment m_alignment;
    // Two-digit places give at most a few hundred texts; the pictures are dropped whenever the
    // font, the colours, the size or the screen's scale change.
    QHash<QString, Picture> m_pictures;
    qreal m_pictureScale = 0.0;
    const PlaceField* m_above = nullptr;
};

}  // namespace rdl
