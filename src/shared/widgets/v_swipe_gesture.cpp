#include "shared/widgets/v_swipe_gesture.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>

namespace velmora {

VSwipeGesture::VSwipeGesture(QWidget *card, VSwipeHooks hooks) : QObject(card), _card(card), _hooks(std::move(hooks))
{
    card->installEventFilter(this);
}

qreal VSwipeGesture::_towardsStart(const QPoint &delta) const
{
    return _card->layoutDirection() == Qt::RightToLeft ? delta.x() : -delta.x();
}

bool VSwipeGesture::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _card)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            _pressed = true;
            _dragging = false;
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
            if (_towardsStart(delta) <= slop || std::abs(delta.x()) <= std::abs(delta.y()))
                return false;
            _dragging = true;
        }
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
            if (_card->rect().contains(e->position().toPoint()) && _hooks.tapped)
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
