/*
 * Turns a list of sales into searchable rows and hands back the one picked. The constructor builds
 * the search box and list, then runs an empty query so that all sales show at once. Typing calls
 * setQuery, which rebuilds the rows from _orders. A tap comes back through choose, which closes
 * the sheet with that sale. The rows carry positions in _orders, so that vector must stay as it is
 * while the sheet is open.
 */
#include "features/returns/ui/widgets/return_order_picker_sheet.h"

#include "core/theme/return_colors.h"
#include "core/utils/formatters.h"
#include "features/pos/data/receipt_builder.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/ui/widgets/return_icons.h"
#include "features/returns/ui/widgets/return_picker_parts.h"
#include "shared/extensions/responsive_context.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

// A server id of blanks only counts as none, so labelOf falls back to the receipt number instead
// of showing an empty name. The id itself is returned untrimmed.
std::optional<QString> serverIdOf(const Order &order)
{
    if (order.serverId && !order.serverId->trimmed().isEmpty())
        return order.serverId;
    return std::nullopt;
}

} // namespace

QString ReturnOrderPickerSheet::labelOf(const Order &order)
{
    return serverIdOf(order).value_or(ReceiptBuilder::receiptNumberOf(order.id));
}

bool ReturnOrderPickerSheet::matches(const Order &order, const QString &query)
{
    if (query.isEmpty())
        return true;
    // The receipt prints the id's letters in capitals: typed off the receipt, it must still find it.
    return order.serverId.value_or(QString()).contains(query, Qt::CaseSensitive)
           || order.id.contains(query, Qt::CaseInsensitive);
}

ReturnOrderPickerSheet::ReturnOrderPickerSheet(std::vector<Order> orders, QWidget *parent) : ReturnSearchPicker(parent), _orders(std::move(orders))
{
    setObjectName(QStringLiteral("returnOrderPicker"));
    const ResponsiveContext ctx(this);
    _ordersWord = ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات"));
    QVBoxLayout *column = ReturnPicker::column(this);
    column->addWidget(ReturnPicker::heading(this, ctx.text(QStringLiteral("Load from Order"), QStringLiteral("تحميل من طلب")), 700,
                                            "returnOrderPickerTitle"));
    addSearchedList(column, ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                    {"returnOrderSearch", "returnOrderPickerEmpty", "returnOrderPickerList"}, [this](int index) { choose(index); });
    // Must come last: it fills the list made by addSearchedList and puts _ordersWord in the
    // titles.
    setQuery(QString());
}

ReturnOrderPickerSheet *ReturnOrderPickerSheet::open(QWidget *context, std::vector<Order> orders)
{
    auto *sheet = new ReturnOrderPickerSheet(std::move(orders));
    ReturnPicker::rise(context, sheet, ReturnPicker::Height::tall);
    return sheet;
}

QCoro::Task<std::optional<Order>> ReturnOrderPickerSheet::show(QWidget *context, std::vector<Order> orders)
{
    // The sheet is opened first because awaitChoice looks up the modal layer around it and gives
    // none when there is no layer.
    return ReturnPicker::awaitChoice<Order>(open(context, std::move(orders)));
}

void ReturnOrderPickerSheet::setQuery(const QString &query)
{
    std::vector<ReturnPickRow> rows;
    for (size_t i = 0; i < _orders.size(); ++i) {
        const Order &o = _orders[i];
        if (!matches(o, query))
            continue;
        const bool full = o.returnStatus == DocumentReturnStatus::full;
        ReturnPickRow row;
        row.title = _ordersWord + QStringLiteral(" #") + labelOf(o);
        row.subtitle = Formatters::amount(o.orderAmount) + QStringLiteral(" - ") + Formatters::date(o.createdAt);
        // The position among all sales, not among the rows left. If a query leaves sales 1 and 3,
        // the second row carries 3, and choose(3) finds the right sale.
        row.index = int(i);
        row.avatar = ReturnPickIcon{full ? ReturnIcons::keyboardReturn : MaterialIcon::receipt, full};
        row.trailingIcon = ReturnPickIcon{full ? MaterialIcon::block : MaterialIcon::chevronRight, full};
        row.disabled = full;
        // The badges are Arabic in both languages.
        if (full) {
            row.badge = QStringLiteral("تم الارتجاع");
        } else if (o.returnStatus == DocumentReturnStatus::partial) {
            row.badge = QStringLiteral("ارتجاع جزئي");
            row.badgeColour = ReturnColors::partlyReturned;
        }
        rows.push_back(std::move(row));
    }
    showRows(std::move(rows));
}

void ReturnOrderPickerSheet::choose(int index)
{
    // The list already ignores taps on disabled rows, but choose is public and can be called
    // without it. An index out of range passes this test and is dropped by finish.
    if (index >= 0 && index < int(_orders.size()) && _orders[size_t(index)].returnStatus == DocumentReturnStatus::full)
        return;
    ReturnPicker::finish(this, _orders, index);
}

} // namespace velmora
