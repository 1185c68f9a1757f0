/*
 * Fills the widget's whole rectangle with a rounded, antialiased shape and repaints when the fill
 * changes.
 */
#include "shared/widgets/v_fill_box.h"

#include <QPainter>

namespace velmora {

VFillBox::VFillBox(QColor fill, qreal radius, QWidget *parent) : QWidget(parent), _fill(std::move(fill)), _radius(radius) {}

void VFillBox::setFill(const QColor &fill)
{
    // Setting the same colour again costs no repaint.
    if (fill == _fill)
        return;
    _fill = fill;
    update();
}

void VFillBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
}

} // namespace velmora
