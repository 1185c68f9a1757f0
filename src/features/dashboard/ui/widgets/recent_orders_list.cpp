/*
 * Shows the latest orders as rows in a card. RecentOrdersList keeps a shimmer, an empty state and
 * the list of rows in one OneOf and shows one of them at a time, as the state reported by
 * watchFigure demands. Delivered orders go to _show, which replaces the rows. A RecentOrderRow
 * takes what it needs from its order in the constructor and does not keep the order, so changed
 * figures need new rows.
 */
#include "features/dashboard/ui/widgets/recent_orders_list.h"

#include "core/l10n/app_localizations.h"
#include "core/router/app_router.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "core/utils/while_alive.h"
#include "features/dashboard/providers/dashboard_chart_rules.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/providers/dashboard_texts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/figure_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/elided_line.h"
#include "shared/widgets/v_card_fill.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_loading_shimmer.h"
#include "shared/widgets/v_mono_text.h"
#include "shared/widgets/v_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace velmora {

namespace {
// The same width in every row, so the badges beside the id blocks line up however long an id is.
constexpr int kIdBlockWidth = 128;
} // namespace

// ---- RecentOrderRow ----

RecentOrderRow::RecentOrderRow(const Order &order, bool last, QWidget *parent) : QWidget(parent), _last(last)
{
    auto *row = rowIn(this, QMargins(0, 10, 0, 10), 10);
    const KitColors k = kit::colors(this);
    auto *idBlock = new QWidget(this);
    idBlock->setFixedWidth(kIdBlockWidth);
    auto *idColumn = columnIn(idBlock, {}, 2);
    _id = new VMonoText(recentOrderIdText(order.id), {.size = VMonoSize::sm, .fontWeight = 600, .maxLines = 1,
                                                      .overflow = VTextOverflow::ellipsis},
                        idBlock);
    // Written in the reading direction of the row, though its text runs left to right.
    _id->setAlignment(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    idColumn->addWidget(_id);
    // Shown in the machine's local time: an order created at 22:30 UTC reads 01:30 of the next day
    // where clocks are three hours ahead.
    _date = elidedLine(new VText(Formatters::dateTime(order.createdAt.toLocalTime()), kit::textStyle(AppTypeSize::caption, 400, 1.4, k.muted),
                                 idBlock));
    idColumn->addWidget(_date);
    row->addWidget(idBlock, 0, Qt::AlignVCenter);
    _badge = new VStatusBadge(orderStatusLabel(order.orderStatus, *ResponsiveContext(this).l10n()),
                              {.status = VBadgeStatus::draft, .variant = _variantFor(order.orderStatus)}, this);
    row->addWidget(_badge, 0, Qt::AlignVCenter);
    // Takes up the free width, which pushes the amount to the far edge whatever the badge's
    // length.
    row->addStretch(1);
    _amount = new VMonoText(Formatters::amount(order.orderAmount), {.size = VMonoSize::md, .fontWeight = 600}, this);
    row->addWidget(_amount, 0, Qt::AlignVCenter);
}

VBadgeVariant RecentOrderRow::_variantFor(const QString &status)
{
    // Compared in lower case, so "Paid" and "paid" look alike. A status that none of the groups
    // names gets the default look instead of failing.
    const QString s = status.toLower();
    if (s == u"completed" || s == u"delivered" || s == u"paid")
        return VBadgeVariant::ok;
    if (s == u"pending" || s == u"processing")
        return VBadgeVariant::warn;
    if (s == u"cancelled" || s == u"refunded" || s == u"failed")
        return VBadgeVariant::danger;
    if (s == u"approved" || s == u"synced")
        return VBadgeVariant::info;
    return VBadgeVariant::def;
}

QString RecentOrderRow::idText() const
{
    return _id->text();
}

QString RecentOrderRow::dateText() const
{
    return _date->text();
}

QString RecentOrderRow::amountText() const
{
    return _amount->text();
}

void RecentOrderRow::paintEvent(QPaintEvent *)
{
    // The last row has nothing below it to be separated from.
    if (_last)
        return;
    QPainter p(this);
    p.setPen(QPen(kit::colors(this).border, 1));
    // Half a pixel above the bottom edge, so the line fills the lowest row of pixels.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// ---- RecentOrdersList ----

RecentOrdersList::RecentOrdersList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recentOrders"));
    const ResponsiveContext ctx(this);
    _stack = new OneOf(this);
    _loading = new VLoadingShimmer({.type = VShimmerType::list, .count = 4});
    _stack->add(_loading);
    _emptyState = new VEmptyState(ctx.text(QStringLiteral("No recent orders"), QStringLiteral("لا توجد طلبات حديثة")),
                                  {.dsIcon = VIconData::invoice, .tone = VEmptyTone::neutral, .compact = true});
    _stack->add(_emptyState);
    _list = new QWidget;
    _listLayout = columnIn(_list);
    _stack->add(_list);
    _stack->showOnly(_loading);

    _viewAll = new ViewAllLink(whileAlive(this, [this] {
        if (auto router = AppRouter::of(this))
            router->go(QStringLiteral("/orders"));
    }));
    _viewAll->setLabel(ctx.text(QStringLiteral("View All"), QStringLiteral("عرض الكل")));
    fillWithCard(this, _stack,
                 {.title = dashboardCardTitle(ctx.text(QStringLiteral("Recent Orders"), QStringLiteral("أحدث الطلبات"))),
                  .trailing = _viewAll,
                  .padding = QMargins(16, 16, 16, 12)});

    // Comes last in the constructor because the callback may run inside this call: without a
    // provider scope watchFigure reports a failure at once, and the stack with its three faces
    // must exist by then.
    watchFigure<std::vector<Order>>(this, recentOrdersProvider, whileAlive(this, [this](const auto &state) {
        if (state.loading()) {
            // Once any computation has succeeded, `last` is set and a refresh leaves the present
            // face standing. If the first one failed, `last` is still empty and the next attempt
            // brings the shimmer back.
            if (!state.last)
                _stack->showOnly(_loading);
            return;
        }
        // The failure has to be tested first, since `last` may hold nothing then and must not be
        // read. Past this test the state is ready and there is at least one order.
        if (state.failed() || state.last->empty()) {
            _stack->showOnly(_emptyState);
            return;
        }
        _show(*state.last);
    }));
}

void RecentOrdersList::_show(const std::vector<Order> &orders)
{
    // The last index is marked: with five orders that is the row at index 4.
    replaceRows(_rows, _listLayout, orders.size(),
                [&](std::size_t i) { return new RecentOrderRow(orders[i], i + 1 == orders.size(), _list); });
    _stack->showOnly(_list);
}

bool RecentOrdersList::isLoading() const
{
    // Tells which face is on show, not whether the provider is working: during a refresh that
    // keeps the rows this is false.
    return _stack->current() == _loading;
}

bool RecentOrdersList::showsEmptyState() const
{
    return _stack->current() == _emptyState;
}

} // namespace velmora
