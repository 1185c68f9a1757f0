#include "shared/widgets/v_tap_area.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velmora {

VTapArea::VTapArea(std::function<void()> onTap, QWidget *parent, VTapAreaOptions options)
    : QWidget(parent), _options(options)
{
    if (_options.keys)
        setFocusPolicy(Qt::TabFocus);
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

void VTapArea::keyPressEvent(QKeyEvent *event)
{
    if (_options.keys && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
