#include "features/returns/ui/widgets/return_order_picker_sheet.h"

#include "core/theme/return_colors.h"
#include "core/utils/formatters.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/ui/widgets/return_icons.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

std::optional<QString> serverIdOf(const Order &order)
{
    if (order.serverId && !order.serverId->trimmed().isEmpty())
        return order.serverId;
    return std::nullopt;
}

} // namespace

QString ReturnOrderPickerSheet::labelOf(const Order &order)
{
    return serverIdOf(order).value_or(order.id.left(8));
}

bool ReturnOrderPickerSheet::matches(const Order &order, const QString &query)
{
    if (query.isEmpty())
        return true;
    return order.serverId.value_or(QString()).contains(query, Qt::CaseSensitive) || order.id.contains(query, Qt::CaseSensitive);
}

ReturnOrderPickerSheet::ReturnOrderPickerSheet(std::vector<Order> orders, QWidget *parent) : QWidget(parent), _orders(std::move(orders))
{
    setObjectName(QStringLiteral("returnOrderPicker"));
    const ResponsiveContext ctx(this);
    const TextTheme texts = ctx.textTheme();
    _ordersWord = ctx.text(QStringLiteral("Orders"), QStringLiteral("الطلبات"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 18, 16, 12);
    column->setSpacing(10);
    auto *heading = new VText(ctx.text(QStringLiteral("Load from Order"), QStringLiteral("تحميل من طلب")),
                              texts.titleMedium.withWeight(700).withColor(ctx.theme()->kit.text), this);
    heading->setObjectName(QStringLiteral("returnOrderPickerTitle"));
    column->addWidget(heading);
    _search = new VTextField({.hint = ctx.text(QStringLiteral("Search"), QStringLiteral("بحث")),
                              .prefixIcon = MaterialIcon::search,
                              .onChanged = [this](const QString &text) { setQuery(text); },
                              .autofocus = true,
                              .textInputAction = VTextInputAction::search},
                             this);
    _search->setObjectName(QStringLiteral("returnOrderSearch"));
    column->addWidget(_search);

    _empty = new VText(ctx.text(QStringLiteral("No data available"), QStringLiteral("لا توجد بيانات")),
                       texts.bodyMedium.withColor(ctx.theme()->kit.muted), this);
    _empty->setObjectName(QStringLiteral("returnOrderPickerEmpty"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(_empty, 1);

    _list = new ReturnPickList(this);
    _list->setObjectName(QStringLiteral("returnOrderPickerList"));
    column->addWidget(_list, 1);
    connect(_list, &ReturnPickList::picked, this, &ReturnOrderPickerSheet::choose);
    setQuery(QString());
}

ReturnOrderPickerSheet *ReturnOrderPickerSheet::open(QWidget *context, std::vector<Order> orders)
{
    auto *sheet = new ReturnOrderPickerSheet(std::move(orders));
    sheet->setLayoutDirection(ResponsiveContext(context).isRtl() ? Qt::RightToLeft : Qt::LeftToRight);
    VBottomSheet::open(context, sheet, {.heightFactor = 0.7, .maxHeightFactor = 0.95, .dragHandle = true});
    return sheet;
}

QCoro::Task<std::optional<Order>> ReturnOrderPickerSheet::show(QWidget *context, std::vector<Order> orders)
{
    ReturnOrderPickerSheet *sheet = open(context, std::move(orders));
    VModalLayer *layer = VModalLayer::of(sheet);
    if (!layer)
        co_return std::nullopt;
    auto waiting = layer->awaitResult<Order>();
    co_return co_await waiting;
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
    const bool none = rows.empty();
    _list->setRows(std::move(rows));
    _empty->setVisible(none);
    _list->setVisible(!none);
}

void ReturnOrderPickerSheet::choose(int index)
{
    if (index < 0 || index >= int(_orders.size()) || _orders[size_t(index)].returnStatus == DocumentReturnStatus::full)
        return;
    if (VModalLayer *layer = VModalLayer::of(this))
        layer->finish(_orders[size_t(index)]);
}

} // namespace velmora
