#pragma once

// A card of a list that is tapped or dragged sideways towards the reading start (to delete it, to
// start a return), read from the card's own mouse events. The row under the card moves the card by
// the pull it is told and decides what a released drag does; a press released on the card without
// a drag is a tap. A drag starts only past a few pixels, mostly sideways and towards the start, so
// a list still scrolls under a slightly slanted vertical move.
//
//     _swipe = new VSwipeGesture(_card, {.pulled = [this](qreal pull) { _setPull(pull); },
//                                        .released = [this] { _settle(); },
//                                        .tapped = [this] { open(); }});

#include <QObject>
#include <QPoint>

#include <functional>

class QWidget;

namespace velmora {

struct VSwipeHooks {
    // While false, a press-and-move never becomes a drag (the row is busy).
    std::function<bool()> enabled;
    // A drag has begun.
    std::function<void()> started;
    // The distance towards the start, in pixels, as the drag goes on.
    std::function<void(qreal pull)> pulled;
    // The left button came up after a drag.
    std::function<void()> released;
    // The left button came up on the card without a drag; without this hook the release goes on
    // to the card.
    std::function<void()> tapped;
};

struct VSwipeOptions {
    // Only a move more sideways than up or down becomes a drag.
    bool sidewaysOnly = true;
    // Presses on the card's children (those it has when the gesture is made) count as the card's.
    bool watchChildren = false;
};

class VSwipeGesture : public QObject {
    Q_OBJECT
public:
    // How far a move must go towards the start before it is a drag.
    static constexpr int slop = 8;

    // Watches `card`, which owns the gesture.
    VSwipeGesture(QWidget *card, VSwipeHooks hooks, VSwipeOptions options = {});

    bool isDragging() const { return _dragging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The signed distance of a move towards the reading start of the card.
    qreal _towardsStart(const QPoint &delta) const;

    bool _watches(QObject *watched) const;

    QWidget *_card;
    VSwipeHooks _hooks;
    VSwipeOptions _options;
    bool _pressed = false;
    bool _dragging = false;
    QPoint _pressAt;
};

} // namespace velmora
