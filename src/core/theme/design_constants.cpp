/*
 * Supplies the shape of rounded rectangles, the shared corner radii and the shadow lists. The
 * radii are built once and returned by reference; the shadows are made anew at each call.
 */
#include "core/theme/design_constants.h"

#include <algorithm>

namespace velmora {

QPainterPath BorderRadius::toPath(const QRectF &rect) const
{
    // Half the shorter side is the largest radius at which two corners still fit: 14 on a 40 by 20
    // rectangle becomes 10. Width and height must not be negative, since std::clamp needs its
    // lower bound at or below the upper.
    const qreal limit = std::min(rect.width(), rect.height()) / 2;
    auto clamp = [limit](qreal r) { return std::clamp(r, qreal(0), limit); };
    const qreal tl = clamp(topLeft), tr = clamp(topRight), br = clamp(bottomRight), bl = clamp(bottomLeft);
    QPainterPath p;
    p.moveTo(rect.left() + tl, rect.top());
    p.lineTo(rect.right() - tr, rect.top());
    // Qt counts angles counterclockwise from three o'clock, so a sweep of -90 runs clockwise like
    // the outline. With radius 0 the lines already meet in the corner.
    if (tr > 0)
        p.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(rect.right(), rect.bottom() - br);
    if (br > 0)
        p.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(rect.left() + bl, rect.bottom());
    if (bl > 0)
        p.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(rect.left(), rect.top() + tl);
    if (tl > 0)
        p.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

const BorderRadius &AppRadius::cardBorder()
{
    static const BorderRadius r = BorderRadius::circular(14);
    return r;
}

const BorderRadius &AppRadius::listItemBorder()
{
    static const BorderRadius r = BorderRadius::circular(14);
    return r;
}

const BorderRadius &AppRadius::inputBorder()
{
    static const BorderRadius r = BorderRadius::circular(10);
    return r;
}

QList<BoxShadow> AppShadows::sh1(Brightness brightness)
{
    QColor c = AppColors::ink;
    c.setAlphaF(brightness == Brightness::dark ? 0.4f : 0.04f);
    return {BoxShadow{c, QPointF(0, 1), 2, 0}};
}

QList<BoxShadow> AppShadows::toast()
{
    QColor c(0, 0, 0);
    c.setAlphaF(0.2f);
    return {BoxShadow{c, QPointF(0, 10), 30, 0}};
}

} // namespace velmora
