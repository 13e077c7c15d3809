// The thin bar under the transport buttons: how far the song has played, and a seek when it is
// clicked or dragged. It repaints only when the filled part's edge moves by a pixel.
#pragma once

#include <QWidget>

#include <functional>

namespace rdl {

class PositionBar : public QWidget {
public:
    explicit PositionBar(QWidget* parent);

    // The share played, 0..1 (< 0: nothing to show, the bar stays empty).
    void SetShare(double share);
    double Share() const { return m_share; }
    // Called with the share the user points at (0..1) while pressing or dragging.
    std::function<void(double share)> onSeek;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int FilledWidth(double share) const;
    void SeekAt(double x);

    double m_share = -1.0;
};

}  // namespace rdl
