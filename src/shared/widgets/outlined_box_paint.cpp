/*
 * Draws the kit's rounded boxes straight onto the caller's painter, without saving its state, so
 * pens, brushes and render hints set here stay set afterwards.
 */
#include "shared/widgets/outlined_box_paint.h"

#include "shared/extensions/responsive_context.h"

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
    // A 40-pixel tile at the origin with a glyph of 24 gives a square from 8 to 32 both ways.
    return QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph);
}

void paintFieldBox(QPainter &p, const QWidget *field, std::optional<QColor> border)
{
    const auto &in = ResponsiveContext(field).theme()->inputDecorationTheme;
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = in.borderWidth;
    // A stroke straddles its path: at width 2 the path moves in by 1, and the radius shrinks by 1
    // too, so the outer edge keeps the theme's corner.
    const QRectF box = QRectF(field->rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    p.setPen(QPen(border.value_or(in.borderColor), w));
    p.setBrush(in.filled ? in.fillColor : QColor(Qt::transparent));
    p.drawRoundedRect(box, in.borderRadius - w / 2, in.borderRadius - w / 2);
}

QRectF hairlineBox(const QRectF &rect)
{
    return rect.adjusted(0.5, 0.5, -0.5, -0.5);
}

} // namespace velmora::kit
