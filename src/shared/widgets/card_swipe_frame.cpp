/*
 * Moves a card sideways under a drag and tells the subclass how the drag ended. The gesture's
 * callbacks feed _setPull, which holds the distance, places the card and repaints the frame; the
 * release compares that distance with the trigger share. Nothing here moves the card back, so
 * _released must settle the pull.
 */
#include "shared/widgets/card_swipe_frame.h"

#include "shared/widgets/v_swipe_gesture.h"

#include <QContextMenuEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

CardSwipeFrame::CardSwipeFrame(QString key, QWidget *card, CardSwipeOptions options, QWidget *parent)
    : QWidget(parent), _key(std::move(key)), _cardWidget(card), _options(options)
{
    card->setParent(this);
    // Seen before the card's own handling, so a drag never ends in a tap; a release without a drag
    // goes on to the card.
    new VSwipeGesture(card,
                      {.enabled = [this] { return !_held(); },
                       .started = [this] { _dragStarted(); },
                       .pulled = [this](qreal pull) { _setPull(std::min<qreal>(pull, width())); },
                       .released = [this] { _released(_pull >= width() * _options.triggerShare); }},
                      {.sidewaysOnly = _options.sidewaysOnly, .watchChildren = _options.watchChildren});
    // Its right click, which the kind may take.
    card->installEventFilter(this);
}

QSize CardSwipeFrame::sizeHint() const
{
    return _cardWidget ? _cardWidget->sizeHint() : QSize();
}

int CardSwipeFrame::heightForWidth(int width) const
{
    if (!_cardWidget)
        return 0;
    // A card without a height for its width keeps its hinted height, since the frame itself always
    // claims to have one.
    return _cardWidget->hasHeightForWidth() ? _cardWidget->heightForWidth(width) : _cardWidget->sizeHint().height();
}

void CardSwipeFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Setting the same pull again gives the card the frame's new size without losing its place in
    // a drag.
    _setPull(_pull);
}

void CardSwipeFrame::_setPull(qreal pull)
{
    // Only the lower end is bounded here; the cap at the frame's width is applied by the gesture's
    // callback.
    _pull = std::max<qreal>(0, pull);
    if (_cardWidget) {
        const int shift = int(std::round(_pull));
        // The reading start is on the left or the right by direction: a pull of 80 puts the card
        // at x -80 left to right and at 80 right to left.
        _cardWidget->setGeometry(QRect(QPoint(layoutDirection() == Qt::RightToLeft ? shift : -shift, 0), size()));
    }
    update();
}

bool CardSwipeFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the card; while held, the click is passed on as usual.
    if (watched == _cardWidget && event->type() == QEvent::ContextMenu && !_held())
        return _contextMenu(static_cast<QContextMenuEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
