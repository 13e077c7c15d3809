/*
 * Draws the played share as a filled strip inside a one-pixel frame and turns left clicks and
 * drags into seeks. A seek only calls onSeek; the strip itself moves when SetShare is called.
 */
#include "shell/position_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace rdl {

PositionBar::PositionBar(QWidget* parent) : QWidget(parent) {
    // Qt skips clearing the background, so paintEvent must cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Song position (click or drag to seek)"));
}

int PositionBar::FilledWidth(double share) const {
    const int inner = std::max(width() - 2, 0);
    return share < 0.0 ? 0 : static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * inner));
}

void PositionBar::SetShare(double share) {
    const int before = FilledWidth(m_share);
    m_share = share;
    const int after = FilledWidth(share);
    // Only the columns between the old and new edge are repainted: from 50 to 53 filled pixels,
    // three columns starting at x 51.
    if (before != after) update(1 + std::min(before, after), 1, std::abs(after - before), std::max(height() - 2, 0));
}

void PositionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    painter.fillRect(all, QColor(128, 128, 128));  // the frame, as the groups' lines
    const QRect inner = all.adjusted(1, 1, -1, -1);
    painter.fillRect(inner, QColor(230, 230, 230));
    const int filled = FilledWidth(m_share);
    if (filled > 0) painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), QColor(0, 0, 255));
}

void PositionBar::SeekAt(double x) {
    const double inner = std::max(width() - 2, 1);
    // A drag can run past either end, so the share is clamped.
    if (onSeek) onSeek(std::clamp((x - 1.0) / inner, 0.0, 1.0));
}

void PositionBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) SeekAt(event->position().x());
}

void PositionBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) SeekAt(event->position().x());
}

}  // namespace rdl
