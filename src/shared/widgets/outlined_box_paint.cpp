#include "shared/widgets/outlined_box_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora::kit {

void fillOutlinedBox(QPainter &p, const QRectF &box, qreal radius, const QColor &fill, const QColor &outline, qreal width)
{
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    p.fillPath(path, fill);
    p.setPen(QPen(outline, width));
    p.drawPath(path);
}

QRectF fillIconTile(QPainter &p, const QRectF &tile, qreal radius, const QColor &fill, qreal glyph)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(tile, radius, radius);
    const QPointF centre = tile.center();
    return QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph);
}

QRectF hairlineBox(const QRectF &rect)
{
    return rect.adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace velmora::kit
