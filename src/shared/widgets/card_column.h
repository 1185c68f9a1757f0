#pragma once

// A card whose body is one margin-less column (or row): what a detail page's sections are. The
// section's parts go in the layout, parented to the body:
//
//     const CardColumn section = cardColumn(parent, 10, {.padding = QMargins(16, 14, 16, 14)});
//     section.column->addWidget(new VText(label, style, section.body));
//     return section.card;

#include "shared/widgets/v_card.h"

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

struct CardColumn {
    VCard *card = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *column = nullptr;
};

struct CardRow {
    VCard *card = nullptr;
    QWidget *body = nullptr;
    QHBoxLayout *row = nullptr;
};

// `spacing` goes between the parts; the card's options give its padding, title and tap.
CardColumn cardColumn(QWidget *parent, int spacing, const VCardOptions &options);
CardRow cardRow(QWidget *parent, int spacing, const VCardOptions &options);
// The same column, its card filling `owner` from edge to edge (as fillWithCard lays it).
CardColumn fillWithCardColumn(QWidget *owner, int spacing, const VCardOptions &options);
// The same row, its card filling `owner` from edge to edge.
CardRow fillWithCardRow(QWidget *owner, int spacing, const VCardOptions &options);

} // namespace velmora
