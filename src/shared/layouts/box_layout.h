#pragma once

// A column or a row with its margins and spacing given where it is made: most of the screens'
// boxes hug their content (no margins, no spacing) or keep one measure of their own, and the
// style's defaults, which a bare layout takes, fit none of them.
//
//     auto *column = columnIn(card, QMargins(16, 12, 16, 12), 8);
//     auto *titles = columnIn(nullptr); // to nest in another layout

#include <QHBoxLayout>
#include <QMargins>
#include <QVBoxLayout>

class QWidget;

namespace velmora {

inline QVBoxLayout *columnIn(QWidget *owner, QMargins margins = {}, int spacing = 0)
{
    auto *column = owner ? new QVBoxLayout(owner) : new QVBoxLayout;
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

inline QHBoxLayout *rowIn(QWidget *owner, QMargins margins = {}, int spacing = 0)
{
    auto *row = owner ? new QHBoxLayout(owner) : new QHBoxLayout;
    row->setContentsMargins(margins);
    row->setSpacing(spacing);
    return row;
}

} // namespace velmora
