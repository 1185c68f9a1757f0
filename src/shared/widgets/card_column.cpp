/*
 * Builds a card around an empty body that already has its layout, and returns the card, body and
 * layout together so the caller can add parts afterwards. The column and row versions differ only
 * in the layout's type; the fillWith versions leave making the card to fillWithCard.
 */
#include "shared/widgets/card_column.h"

#include "shared/widgets/v_card_fill.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Giving the layout its body installs it there, so widgets added later become the body's children.
// The margins are cleared because Qt's style would otherwise add its own to the card's padding.
template <typename Layout> Layout *bareLayout(QWidget *body, int spacing)
{
    auto *layout = new Layout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

CardColumn cardColumn(QWidget *parent, int spacing, const VCardOptions &options)
{
    auto *body = new QWidget(parent);
    auto *column = bareLayout<QVBoxLayout>(body, spacing);
    return {new VCard(body, options, parent), body, column};
}

CardRow cardRow(QWidget *parent, int spacing, const VCardOptions &options)
{
    auto *body = new QWidget(parent);
    auto *row = bareLayout<QHBoxLayout>(body, spacing);
    return {new VCard(body, options, parent), body, row};
}

CardColumn fillWithCardColumn(QWidget *owner, int spacing, const VCardOptions &options)
{
    auto *body = new QWidget(owner);
    auto *column = bareLayout<QVBoxLayout>(body, spacing);
    return {fillWithCard(owner, body, options), body, column};
}

CardRow fillWithCardRow(QWidget *owner, int spacing, const VCardOptions &options)
{
    auto *body = new QWidget(owner);
    auto *row = bareLayout<QHBoxLayout>(body, spacing);
    return {fillWithCard(owner, body, options), body, row};
}

} // namespace velmora
