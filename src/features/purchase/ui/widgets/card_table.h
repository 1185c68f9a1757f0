#pragma once

// A card's table: a header row in the column headers' style, then rows of cells, each aligned as
// its column says (the purchase invoice's lines and its accounting preview).
//
//     CardTable table({{tr("Account"), Qt::AlignLeading, 2}, {tr("Debit"), Qt::AlignTrailing, 1, true}}, kit);
//     table.cell(name, style, 1, 0);
//     column->addWidget(new VCard(table.box(), {.title = ...}, content));

#include "core/theme/theme_data.h"

#include <QString>

#include <vector>

class QGridLayout;
class QWidget;

namespace velmora {

class VText;

class CardTable {
public:
    struct Column {
        QString header;
        Qt::Alignment align;
        int stretch = 0;
        // Amounts read left to right in both languages.
        bool leftToRight = false;
    };

    // The box is made without a parent: the card it goes into takes it.
    CardTable(std::vector<Column> columns, const KitColors &kit);

    QWidget *box() const { return _box; }
    QGridLayout *grid() const { return _grid; }
    VText *cell(const QString &text, const TextStyle &style, int row, int column);
    // A divider across the table on `row`.
    void divide(int row);

private:
    std::vector<Column> _columns;
    QWidget *_box;
    QGridLayout *_grid;
};

} // namespace velmora
