/*
 * Arranges items in lines that wrap at the width given. One pass, `_layout`, both measures for
 * `heightForWidth` and places for `setGeometry`, so the two agree on where lines break. The layout
 * owns its items until `takeAt` hands one to the caller.
 */
#include "shared/filters/ui/flow_layout.h"

#include <QWidget>

namespace velmora {

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), _spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (auto *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const
{
    return _layout(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    return minimumSize();
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (auto *item : _items)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _layout(rect, true);
}

void FlowLayout::clear()
{
    while (auto *item = takeAt(0)) {
        if (auto *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

int FlowLayout::_layout(const QRect &rect, bool apply) const
{
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    int x = 0, y = rect.y(), lineHeight = 0;
    for (auto *item : _items) {
        if (item->widget() && item->widget()->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // The first item of a line is never wrapped, so one wider than the rect still gets a
        // place. At width 100 and spacing 8, items of 50 and 42 share a line (58 + 42 = 100),
        // while 50 and 43 do not.
        if (x > 0 && x + hint.width() > rect.width()) {
            x = 0;
            y += lineHeight + _spacing;
            lineHeight = 0;
        }
        if (apply) {
            // QRect's `right()` is one less than x plus width, hence the + 1.
            const int left = rtl ? rect.right() + 1 - x - hint.width() : rect.x() + x;
            item->setGeometry(QRect(QPoint(left, y), hint));
        }
        x += hint.width() + _spacing;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y();
}

} // namespace velmora
