/*
 * Paints one icon glyph into a fixed square and repaints when its colour changes.
 */
#include "shared/layouts/shell_icons.h"

#include <QPainter>

#include <cmath>

namespace velmora {

MaterialIconView::MaterialIconView(MaterialIcon icon, qreal size, QColor color, QWidget *parent)
    : QWidget(parent), _icon(icon), _size(size), _color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void MaterialIconView::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    update();
}

QSize MaterialIconView::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 17.5 makes the widget 18 by 18.
    const int s = int(std::ceil(_size));
    return {s, s};
}

void MaterialIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    MaterialIcon::paint(p, QRectF(0, 0, _size, _size), _icon, _color);
}

} // namespace velmora
