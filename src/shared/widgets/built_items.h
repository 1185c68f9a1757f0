#pragma once

// The rows a grid has built now (those in view), in list order, as the widgets a screen gave it:
// what a screen's tests and its own actions reach the cards through.

#include "shared/widgets/adaptive_item_grid.h"

#include <QList>

namespace velmora {

template <typename W>
QList<W *> builtItemsOf(const AdaptiveItemGridBase *grid)
{
    QList<W *> out;
    for (int index : grid->builtIndexes())
        if (auto *item = qobject_cast<W *>(grid->itemWidget(index)))
            out << item;
    return out;
}

// The cards of the rows, whether built bare or inside a surface that holds one (Surface::card()).
template <typename Card, typename Surface>
QList<Card *> builtCardsOf(const AdaptiveItemGridBase *grid)
{
    QList<Card *> out;
    for (int index : grid->builtIndexes()) {
        QWidget *w = grid->itemWidget(index);
        if (auto *card = qobject_cast<Card *>(w))
            out << card;
        else if (auto *surface = qobject_cast<Surface *>(w))
            out << surface->card();
    }
    return out;
}

} // namespace velmora
