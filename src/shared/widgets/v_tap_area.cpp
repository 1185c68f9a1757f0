#include "shared/widgets/v_tap_area.h"

#include <QMouseEvent>

namespace velmora {

VTapArea::VTapArea(std::function<void()> onTap, QWidget *parent) : QWidget(parent)
{
    setOnTap(std::move(onTap));
}

void VTapArea::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    if (_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void VTapArea::tap()
{
    if (_onTap)
        _onTap();
}

void VTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

} // namespace velmora
