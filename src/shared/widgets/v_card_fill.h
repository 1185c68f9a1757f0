#pragma once

// A widget that is one card from edge to edge, as the list rows and summary cards are:
//
//     _card = fillWithCard(this, body, {.padding = QMargins(14, 10, 14, 10), .onTap = ...});

#include "shared/widgets/v_card.h"

namespace velmora {

// Gives `owner` a margin-less column holding a card around `body`; returns the card.
VCard *fillWithCard(QWidget *owner, QWidget *body, const VCardOptions &options);

} // namespace velmora
