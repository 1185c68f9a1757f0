#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace velmora {

// The widgets of `layout` (not of the layouts nested in it) that are T, in its order.
template <typename T> QList<T *> widgetsIn(const QLayout *layout)
{
    QList<T *> out;
    for (int i = 0; i < layout->count(); ++i) {
        if (auto *widget = qobject_cast<T *>(layout->itemAt(i)->widget()))
            out << widget;
    }
    return out;
}

// Takes every item but the last `keep` (a trailing stretch, say) out of `layout`, and deletes
// their widgets once control is back in the event loop: a row being rebuilt may be the sender of
// the click that rebuilds it. With `hide`, the widgets leave the screen at once rather than at
// their deletion.
void dropLayoutItems(QLayout *layout, int keep = 0, bool hide = false);

// Takes every item out of `layout` and out of the layouts nested in it; their widgets leave the
// screen at once and are deleted once control is back in the event loop.
void clearLayoutTree(QLayout *layout);

} // namespace velmora
