/*
 * Builds a grid of text cells on a box that has no parent until a card takes it. The constructor
 * fills row 0 with the headers through the same call that later cells use, so body rows start at 1
 * and a column's alignment and direction hold for header and body alike.
 */
#include "features/purchase/ui/widgets/card_table.h"

#include "core/theme/app_metrics.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QGridLayout>
#include <QWidget>

namespace velmora {

CardTable::CardTable(std::vector<Column> columns, const KitColors &kit)
    : _columns(std::move(columns)), _box(new QWidget), _grid(new QGridLayout(_box))
{
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setHorizontalSpacing(8);
    _grid->setVerticalSpacing(6);
    const TextStyle header = kit::textStyle(AppTypeSize::columnHeader, 700, 1.3, kit.muted);
    for (int c = 0; c < int(_columns.size()); ++c) {
        // A column with stretch 0 gets no share of the spare width while others have a stretch.
        if (_columns[size_t(c)].stretch > 0)
            _grid->setColumnStretch(c, _columns[size_t(c)].stretch);
        cell(_columns[size_t(c)].header, header, 0, c);
    }
}

VText *CardTable::cell(const QString &text, const TextStyle &style, int row, int column)
{
    const Column &shape = _columns[size_t(column)];
    auto *t = new VText(text, style, _box);
    t->setAlignment(shape.align);
    if (shape.leftToRight)
        t->setLayoutDirection(Qt::LeftToRight);
    _grid->addWidget(t, row, column);
    return t;
}

void CardTable::divide(int row)
{
    _grid->addWidget(invoiceDivider(_box), row, 0, 1, int(_columns.size()));
}

} // namespace velmora
