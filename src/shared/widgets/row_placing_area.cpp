/*
 * Turns a scroll position into a span of row indexes and has the subclass place its rows again on
 * each resize or scroll. A subclass's placeRows() can get the offset from scrollOver() and pass it
 * to rowsInView().
 */
#include "shared/widgets/row_placing_area.h"

#include <QFrame>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace velmora {

RowPlacingArea::RowPlacingArea(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
}

int RowPlacingArea::scrollOver(int contentHeight, int singleStep)
{
    // The range is set before the value is read: when the content shrinks, Qt pulls the value back
    // into the new range, and the caller needs that corrected offset.
    const int height = viewport()->height();
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - height));
    verticalScrollBar()->setPageStep(height);
    verticalScrollBar()->setSingleStep(singleStep);
    return verticalScrollBar()->value();
}

RowPlacingArea::RowsInView RowPlacingArea::rowsInView(int count, int step, int top, int offset) const
{
    const int height = viewport()->height();
    if (count <= 0 || step <= 0 || offset + height < top)
        return {};
    // With height 100, step 40, top 20 and offset 90, first is 70 / 40 = 1 and last is 170 / 40 =
    // 4, so rows cut by either edge are included. Scrolled past the rows, both clamp to the last
    // one.
    const int first = std::clamp(std::max(0, offset - top) / step, 0, count - 1);
    return {first, std::clamp((offset + height - top) / step, first, count - 1)};
}

void RowPlacingArea::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeRows();
}

void RowPlacingArea::scrollContentsBy(int, int)
{
    placeRows();
}

} // namespace velmora
