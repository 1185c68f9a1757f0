#include "shared/widgets/v_tap_area.h"

#include <QMouseEvent>

namespace velmora {

VTapArea::VTapArea(std::function<void()> onTap, QWidget *parent, VTapAreaOptions options)
    : QWidget(parent), _options(options)
{
    setOnTap(std::move(onTap));
}

void VTapArea::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    if (_onTap && _options.handCursor)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void VTapArea::tap()
{
    if (_onTap)
        _onTap();
}

void VTapArea::mousePressEvent(QMouseEvent *event)
{
    if (_options.takesPress)
        event->accept();
    else
        QWidget::mousePressEvent(event);
}

void VTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

} // namespace velmora
