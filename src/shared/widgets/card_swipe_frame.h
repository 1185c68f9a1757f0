#pragma once

// Holds one list card that a drag towards the reading start pulls aside, uncovering a band under
// it. The kit's swipe gesture reads the drag (a move past a few pixels towards the start, only a
// mostly sideways one where the list scrolls); the card follows the pointer up to the whole width,
// and the kind of frame answers the release knowing whether the drag went past its share of the
// width. A drag never ends in a tap of the card. The kind paints its band.

#include <QPointer>
#include <QWidget>

class QContextMenuEvent;

namespace velmora {

struct CardSwipeOptions {
    // How far, as a share of the width, a drag must go to count.
    qreal triggerShare = 0.4;
    // Only a move more sideways than up or down becomes a drag.
    bool sidewaysOnly = false;
    // Presses on the card's own children start a drag too.
    bool watchChildren = false;
};

class CardSwipeFrame : public QWidget {
    Q_OBJECT
public:
    const QString &key() const { return _key; }
    // How far the card has moved towards the start, in pixels.
    qreal pull() const { return _pull; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    CardSwipeFrame(QString key, QWidget *card, CardSwipeOptions options, QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    QWidget *cardWidget() const { return _cardWidget; }
    void _setPull(qreal pull);
    // While true the card is left alone (an answer is awaited).
    virtual bool _held() const { return false; }
    virtual void _dragStarted() {}
    // The end of a drag; `far` when it went past the trigger share.
    virtual void _released(bool far) = 0;
    // A right click on the card; true when the kind took it.
    virtual bool _contextMenu(QContextMenuEvent *) { return false; }

private:
    QString _key;
    QPointer<QWidget> _cardWidget;
    CardSwipeOptions _options;
    qreal _pull = 0;
};

} // namespace velmora
