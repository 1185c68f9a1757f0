/*
 * Makes a card fill its owner through a layout it installs, so the owner must not have one yet.
 */
#include "shared/widgets/v_card_fill.h"

#include <QVBoxLayout>

namespace velmora {

VCard *fillWithCard(QWidget *owner, QWidget *body, const VCardOptions &options)
{
    auto *card = new VCard(body, options, owner);
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    return card;
}

} // namespace velmora
