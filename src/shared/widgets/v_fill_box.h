#pragma once

// A rounded fill painted in place, behind what its layout holds: a style sheet per box would
// polish the whole subtree again each time the fill changes (a status that turns red while
// something is left to pay), and a long list of such boxes cannot afford that.
//
//     _status = new VFillBox(kit.primaryTint, AppCorner::field, this);
//     auto *row = new QHBoxLayout(_status);

#include <QColor>
#include <QWidget>

namespace velmora {

class VFillBox : public QWidget {
    Q_OBJECT
public:
    VFillBox(QColor fill, qreal radius, QWidget *parent = nullptr);

    QColor fill() const { return _fill; }
    void setFill(const QColor &fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _fill;
    qreal _radius;
};

} // namespace velmora
