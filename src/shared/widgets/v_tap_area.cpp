#include "shared/widgets/v_tap_area.h"

#include <QMouseEvent>

namespace velmora {

VTapArea::VTapArea(std::function<void()> onTap, QWidget *parent, VTapAreaOptions options)
    : QWidget(parent), _onTap(std::move(onTap)), _takesPress(options.takesPress)
{
    if (options.handCursor)
        setCursor(Qt::PointingHandCursor);
}

void VTapArea::mousePressEvent(QMouseEvent *event)
{
    if (_takesPress)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void VTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _onTap();
}

} // namespace velmora
