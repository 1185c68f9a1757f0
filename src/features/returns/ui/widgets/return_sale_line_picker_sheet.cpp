/*
 * Turns the lines a sale has left into rows and hands the picked one back. The constructor keeps
 * the lines in _lines and gives the list one row per line, tagged with its position there. A pick
 * runs choose, which passes that position and _lines to ReturnPicker::finish; show opens the sheet
 * and awaits the result. _lines must therefore keep its order and length once the rows are built.
 */
#include "features/returns/ui/widgets/return_sale_line_picker_sheet.h"

#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_picker_parts.h"
#include "features/warehouses/quantity_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

ReturnSaleLinePickerSheet::ReturnSaleLinePickerSheet(std::vector<ReturnItemInput> lines, QWidget *parent)
    : QWidget(parent), _lines(std::move(lines))
{
    setObjectName(QStringLiteral("returnSaleLinePicker"));
    const ResponsiveContext ctx(this);
    QVBoxLayout *column = ReturnPicker::column(this);
    column->addWidget(ReturnPicker::heading(this, ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")), 600));

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnSaleLinePickerList"));
    std::vector<ReturnPickRow> rows;
    rows.reserve(_lines.size());
    const QString left = ctx.text(QStringLiteral("Left"), QStringLiteral("المتبقي"));
    // The rows are built from _lines because the constructor's parameter has already been moved
    // from.
    for (size_t i = 0; i < _lines.size(); ++i) {
        const ReturnItemInput &line = _lines[i];
        ReturnPickRow row{line.productName, left + QStringLiteral(": ") + fmtQty(line.quantity), int(i)};
        row.trailing = Formatters::amount(line.total().toDouble());
        rows.push_back(std::move(row));
    }
    _list->setRows(std::move(rows));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &ReturnSaleLinePickerSheet::choose);
}

ReturnSaleLinePickerSheet *ReturnSaleLinePickerSheet::open(QWidget *context, std::vector<ReturnItemInput> lines)
{
    auto *sheet = new ReturnSaleLinePickerSheet(std::move(lines));
    ReturnPicker::rise(context, sheet, ReturnPicker::Height::half);
    return sheet;
}

QCoro::Task<std::optional<ReturnItemInput>> ReturnSaleLinePickerSheet::show(QWidget *context, std::vector<ReturnItemInput> lines)
{
    return ReturnPicker::awaitChoice<ReturnItemInput>(open(context, std::move(lines)));
}

void ReturnSaleLinePickerSheet::choose(int index)
{
    ReturnPicker::finish(this, _lines, index);
}

} // namespace velmora
