/*
 * Builds one rounded path and uses it for both the fill and the stroke, so the edge follows the
 * fill's outline exactly.
 */
#include "shared/widgets/edged_box_paint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace velmora {

void paintEdgedBox(QPainter &painter, const QRectF &rect, const EdgedBox &box)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = box.inset.value_or(0.5);
    QPainterPath path;
    // A 100-wide rectangle at the default inset gives a path from 0.5 to 99.5, so a 1-pixel pen
    // covers 0 to 1.
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), box.radius, box.radius);
    painter.fillPath(path, box.fill);
    painter.setPen(QPen(box.edge, box.width));
    painter.drawPath(path);
}

} // namespace velmora
