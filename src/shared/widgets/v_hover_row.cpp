/*
 * Paints a rounded wash while the pointer is over the row and calls the stored action on a left
 * release inside it.
 */
#include "shared/widgets/v_hover_row.h"

#include "shared/extensions/responsive_context.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

VHoverRow::VHoverRow(std::function<void()> onTap, VHoverRowLook look, QWidget *parent)
    : QWidget(parent), _onTap(std::move(onTap)), _look(look)
{
    // WA_Hover makes Qt repaint the row when the pointer enters or leaves; paintEvent() relies on
    // that, as it checks underMouse() only when it runs.
    if (_look.wash)
        setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

void VHoverRow::paintEvent(QPaintEvent *)
{
    if (!_look.wash || !underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // An inset of (4, 1, 4, 1) on a 200 by 40 row leaves a wash of 192 by 38.
    shape.addRoundedRect(QRectF(rect()).marginsRemoved(_look.inset), _look.radius, _look.radius);
    p.fillPath(shape, ResponsiveContext(this).theme()->kit.hover);
}

void VHoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Released outside, the press was taken back.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

} // namespace velmora
