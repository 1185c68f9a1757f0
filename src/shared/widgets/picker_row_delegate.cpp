/*
 * Paints one picker row in layers: the hover wash, then the picker's own content through its
 * callback, then the divider. The callback gets a PickerRowPaint made afresh for the row, whose
 * helpers handle direction.
 */
#include "shared/widgets/picker_row_delegate.h"

#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_kit_support.h"

#include <QPen>
#include <QStyle>

namespace velmora {

QRectF PickerRowPaint::mirrored(const QRectF &r) const
{
    // Swaps the distances to the two edges: in a box from 0 to 300, a rectangle from 16 to 56
    // lands at 244 to 284.
    return rtl() ? QRectF(box.left() + box.right() - r.right(), r.top(), r.width(), r.height()) : r;
}

Qt::Alignment PickerRowPaint::lineAlignment() const
{
    return (rtl() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

void PickerRowPaint::disc(const QRectF &circle, const QColor &fill, const QColor &ink, const TextStyle &style,
                          const QString &text) const
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    painter.setPen(ink);
    painter.setFont(kit::fontOf(style));
    painter.drawText(circle, Qt::AlignCenter, text);
}

void PickerRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ResponsiveContext ctx(option.widget);
    const PickerRowPaint row{*p, option.rect, option.direction, ctx.theme(), ctx.theme()->kit};
    // The callback may change pen, brush and font freely; the restore at the end keeps them from
    // the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row.box, row.k.hover);
    _paint(row, index);
    p->setPen(QPen(kit::withOpacity(row.k.border, 0.6), 1));
    p->drawLine(QPointF(row.box.left() + 16, row.box.bottom()), QPointF(row.box.right() - 16, row.box.bottom()));
    p->restore();
}

} // namespace velmora
