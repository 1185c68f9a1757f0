/*
 * Runs a stored action when the left button is released inside the widget or, with keys enabled,
 * when Space, Return or Enter is pressed. Both routes end in tap(). The action changes only
 * through setOnTap(), which the constructor also uses, so the cursor and the focus policy are
 * brought in line with it there.
 */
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

void showTapCursor(QWidget *widget, bool tappable)
{
    if (tappable)
        widget->setCursor(Qt::PointingHandCursor);
    else
        widget->unsetCursor();
}

void VTapArea::setOnTap(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    showTapCursor(this, _onTap && _options.handCursor);
    if (_options.keys)
        setFocusPolicy(_onTap ? Qt::TabFocus : Qt::NoFocus);
}

void VTapArea::tap()
{
    // A copy: the action may replace this area's action or delete the area.
    if (auto action = _onTap)
        action();
}

void VTapArea::mousePressEvent(QMouseEvent *event)
{
    // QWidget's own handler ignores the press, which lets it travel on to the parent; accepting it
    // ends it here.
    if (_options.takesPress && _onTap)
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
    const int key = event->key();
    if (_options.keys && _onTap && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace velmora
