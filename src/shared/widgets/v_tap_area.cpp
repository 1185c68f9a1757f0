#include "shared/widgets/v_tap_area.h"

#include <QMouseEvent>

namespace velmora {

VTapArea::VTapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void VTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

} // namespace velmora
