/*
 * Turns mouse events on a card into tap and drag hooks through an event filter. A left press
 * records where it began, moves past the threshold start a drag and report the pull, and the
 * release ends as either a tap or a released drag. Presses pass on to the widget, while drag moves
 * and handled releases are consumed.
 */
#include "shared/widgets/v_swipe_gesture.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

namespace velmora {

VSwipeGesture::VSwipeGesture(QWidget *card, VSwipeHooks hooks, VSwipeOptions options)
    : QObject(card), _card(card), _hooks(std::move(hooks)), _options(options)
{
    card->installEventFilter(this);
    if (_options.watchChildren) {
        for (QWidget *child : card->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
}

bool VSwipeGesture::_watches(QObject *watched) const
{
    if (watched == _card)
        return true;
    auto *widget = qobject_cast<QWidget *>(watched);
    return _options.watchChildren && widget && _card->isAncestorOf(widget);
}

qreal VSwipeGesture::_towardsStart(const QPoint &delta) const
{
    // Left to right, a move 20 pixels to the left counts as +20; right to left, the sign flips.
    return _card->layoutDirection() == Qt::RightToLeft ? delta.x() : -delta.x();
}

bool VSwipeGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (!_watches(watched))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            _pressed = true;
            _dragging = false;
            // Global coordinates, because the card may move under the pointer during a drag and
            // shift local ones.
            _pressAt = e->globalPosition().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_pressed || (_hooks.enabled && !_hooks.enabled()))
            return false;
        const QPoint delta = e->globalPosition().toPoint() - _pressAt;
        if (!_dragging) {
            // A pull of 8 isn't yet a drag but 9 is; sideways only, a move of 12 across and 12
            // down is refused too.
            if (_towardsStart(delta) <= slop || (_options.sidewaysOnly && std::abs(delta.x()) <= std::abs(delta.y())))
                return false;
            _dragging = true;
            if (_hooks.started)
                _hooks.started();
        }
        // Measured from the press, so the pull drops below zero if the pointer goes back past it.
        if (_hooks.pulled)
            _hooks.pulled(_towardsStart(delta));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_pressed || e->button() != Qt::LeftButton)
            return false;
        _pressed = false;
        if (!_dragging) {
            if (!_hooks.tapped)
                return false;
            // A release outside the card is consumed without a tap.
            if (_card->rect().contains(_card->mapFromGlobal(e->globalPosition().toPoint())))
                _hooks.tapped();
            return true;
        }
        _dragging = false;
        if (_hooks.released)
            _hooks.released();
        return true;
    }
    default:
        return false;
    }
}

} // namespace velmora
