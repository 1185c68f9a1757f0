/*
 * Empties layouts by taking items from the front, deleting each item at once but its widget later
 * through deleteLater().
 */
#include "shared/layouts/layout_items.h"

#include <QLayout>
#include <QWidget>

namespace velmora {

void dropLayoutItems(QLayout *layout, int keep, bool hide)
{
    while (layout->count() > keep) {
        QLayoutItem *item = layout->takeAt(0);
        if (!item)
            break;
        if (QWidget *w = item->widget()) {
            if (hide)
                w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

void clearLayoutTree(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearLayoutTree(inner);
        }
        // Deleting a layout item leaves its widget alone, but for a nested layout the item is the
        // layout itself, emptied just above.
        delete item;
    }
}

} // namespace velmora
