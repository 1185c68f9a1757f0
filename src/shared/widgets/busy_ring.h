#pragma once

#include <QColor>
#include <QIcon>
#include <QTimer>
#include <QWidget>

namespace velmora {

// A small spinning progress ring.
class BusyRing : public QWidget {
    Q_OBJECT
public:
    explicit BusyRing(int size, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override { return {_size, _size}; }

    // One frame of the ring, for places that show an icon (a field's end).
    static QIcon frame(int angle, const QColor &color, int size);
    static void paintRing(QPainter &p, const QRectF &box, int angle, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _size;
    int _angle = 0;
    QColor _color;
    QTimer _timer;
};

// A page with a ring of `size` in its middle, for a face shown while its content loads.
QWidget *busyRingPage(int size, QWidget *parent);

} // namespace velmora
