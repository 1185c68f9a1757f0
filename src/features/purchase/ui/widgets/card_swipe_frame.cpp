/*
 * Wraps a card so that a left-button drag slides it towards the reading start: left in a
 * left-to-right layout, right in a right-to-left one. The frame filters the card's mouse events: a
 * press records the point, moves past the slop set the pull, and the release hands on whether the
 * pull went far enough. A press that never becomes a drag passes through, so the card still gets
 * its click.
 */
#include "features/purchase/ui/widgets/card_swipe_frame.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// A pull of 8 pixels still counts as a press; one of 9 starts the drag.
constexpr int kDragSlop = 8;

} // namespace

CardSwipeFrame::CardSwipeFrame(QString key, QWidget *card, CardSwipeOptions options, QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _cardWidget(card), _options(options)
{
    card->setParent(this);
    // Seen before the card's own handling, so a drag never ends in a tap.
    card->installEventFilter(this);
    // Children are collected once, so the card needs its contents before it is framed.
    if (_options.watchChildren) {
        for (QWidget *child : card->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
}

QSize CardSwipeFrame::sizeHint() const
{
    return _cardWidget ? _cardWidget->sizeHint() : QSize();
}

int CardSwipeFrame::heightForWidth(int width) const
{
    if (!_cardWidget)
        return 0;
    return _cardWidget->hasHeightForWidth() ? _cardWidget->heightForWidth(width) : _cardWidget->sizeHint().height();
}

void CardSwipeFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _setPull(_pull);
}

qreal CardSwipeFrame::_towardsStart(const QPoint &delta) const
{
    // Moving 40 pixels left gives 40 in a left-to-right layout and -40 in a right-to-left one.
    return layoutDirection() == Qt::RightToLeft ? delta.x() : -delta.x();
}

void CardSwipeFrame::_setPull(qreal pull)
{
    // A negative pull becomes 0, so dragging back beyond the press point leaves the card at rest.
    _pull = std::max<qreal>(0, pull);
    if (_cardWidget) {
        const int shift = int(std::round(_pull));
        _cardWidget->setGeometry(QRect(QPoint(layoutDirection() == Qt::RightToLeft ? shift : -shift, 0), size()));
    }
    update();
}

bool CardSwipeFrame::_isCard(QObject *watched) const
{
    if (!_cardWidget)
        return false;
    if (watched == _cardWidget)
        return true;
    auto *widget = qobject_cast<QWidget *>(watched);
    return _options.watchChildren && widget && _cardWidget->isAncestorOf(widget);
}

bool CardSwipeFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (!_isCard(watched) || _held())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            _pressed = true;
            _dragging = false;
            // Global, because the card moves under the pointer and its local coordinates would
            // move with it.
            _pressAt = e->globalPosition().toPoint();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (!_pressed)
            return false;
        const QPoint delta = e->globalPosition().toPoint() - _pressAt;
        if (!_dragging) {
            if (_towardsStart(delta) <= kDragSlop || (_options.sidewaysOnly && std::abs(delta.x()) <= std::abs(delta.y())))
                return false;
            _dragging = true;
            _dragStarted();
        }
        _setPull(std::min<qreal>(_towardsStart(delta), width()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!_pressed)
            return false;
        _pressed = false;
        if (!_dragging)
            return false;
        _dragging = false;
        // With a width of 300 and a share of 0.4, a pull of 120 or more is released as true.
        _released(_pull >= width() * _options.triggerShare);
        return true;
    }
    case QEvent::ContextMenu:
        return _contextMenu(static_cast<QContextMenuEvent *>(event));
    default:
        return false;
    }
}

} // namespace velmora
