#pragma once

// A small menu drawn inside the window beside the control that opened it (so it shows in pictures
// of the window, needs no window of its own and no event loop of its own while it is open): a
// card of rows, its far edge in line with the anchor's, below the anchor or above it when the
// window ends first. A tap elsewhere or Escape closes it without a choice; what choosing a row
// closes it with is the menu's own.

#include "shared/widgets/v_modal.h"

#include <QPointer>

#include <functional>

namespace velmora {

class AnchoredMenuLayer : public VModalLayer {
    Q_OBJECT
public:
    // Closes the menu with the row at that position; a position without a row does nothing.
    void choose(int index);

protected:
    // Makes the row at `index`; `choose` closes the menu with it.
    using RowMaker = std::function<QWidget *(int index, std::function<void()> choose, QWidget *body)>;

    // The body of `count` rows, made under the anchor, so the rows take its theme and direction.
    static QWidget *body(QWidget *anchor, const QString &name, int count, const RowMaker &row);

    AnchoredMenuLayer(QWidget *anchor, QWidget *body, int rows, int minWidth);
    virtual void chosen(int index) = 0;

    QRect contentGeometry(const QRect &area, qreal t) const override;
    void paintSurface(QPainter &painter, const QRect &contentRect) override;

private:
    QPointer<QWidget> _anchor;
    int _rows;
    int _minWidth;
};

} // namespace velmora
