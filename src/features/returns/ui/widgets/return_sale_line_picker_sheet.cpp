#include "features/returns/ui/widgets/return_sale_line_picker_sheet.h"

#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "features/warehouses/quantity_text.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text.h"

#include <QVBoxLayout>

namespace velmora {

ReturnSaleLinePickerSheet::ReturnSaleLinePickerSheet(std::vector<ReturnItemInput> lines, QWidget *parent)
    : QWidget(parent), _lines(std::move(lines))
{
    setObjectName(QStringLiteral("returnSaleLinePicker"));
    const ResponsiveContext ctx(this);
    const TextTheme texts = ctx.textTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 12);
    column->setSpacing(10);
    auto *heading = new VText(ctx.text(QStringLiteral("Add Item"), QStringLiteral("إضافة عنصر")),
                              texts.titleMedium.withWeight(600).withColor(ctx.theme()->kit.text), this);
    column->addWidget(heading);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnSaleLinePickerList"));
    std::vector<ReturnPickRow> rows;
    rows.reserve(_lines.size());
    const QString left = ctx.text(QStringLiteral("Left"), QStringLiteral("المتبقي"));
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
    sheet->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VBottomSheet::open(context, sheet, {.heightFactor = 0.5, .maxHeightFactor = 0.85, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<ReturnItemInput>> ReturnSaleLinePickerSheet::show(QWidget *context, std::vector<ReturnItemInput> lines)
{
    ReturnSaleLinePickerSheet *sheet = open(context, std::move(lines));
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<ReturnItemInput>();
    co_return co_await waiting;
}

void ReturnSaleLinePickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_lines.size()))
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_lines[size_t(index)]);
}

} // namespace velmora
