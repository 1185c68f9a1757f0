#pragma once

// What the order screens watch: the list's search and filters, kept for the life of the scope, the
// live list they select, today's figures, one order with its lines while a screen shows it, and
// the count of pending orders the shell's badge shows.

#include "core/db/app_database.h"
#include "core/db/stream_notifier.h"
#include "core/platform/picked_family.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/orders/data/order_repository.h"
#include "shared/filters/filter_vocabulary.h"
#include "shared/filters/repository_streams.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

inline const StateProvider<QString> orderSearchProvider{"orderSearchProvider", {}};

inline const StateProvider<std::optional<QString>> orderStatusFilterProvider{"orderStatusFilterProvider", std::nullopt};

// The list's days; an open end of the range leaves that side open.
inline const StateProvider<std::optional<DateRange>> orderDateRangeProvider{"orderDateRangeProvider", std::nullopt};

// The orders the search and the two filters select, newest first; a new search, filter or
// repository replaces the stream.
inline const RepositoryStream<std::vector<Order>> orderListProvider{
    "orderListProvider", orderRepositoryProvider,
    filteredBy(orderSearchProvider, orderStatusFilterProvider, orderDateRangeProvider),
    [](const OrderRepository &repository, const QString &search, const std::optional<QString> &status,
       const std::optional<DateRange> &range, OrdersHandler onData, WatchErrorHandler onError) {
        std::optional<QDate> start;
        std::optional<QDate> end;
        if (range && range->from)
            start = range->from->date();
        if (range && range->to)
            end = range->to->date();
        return repository.watchAll(start, end, search.isEmpty() ? std::nullopt : std::optional<QString>(search), status,
                                   std::move(onData), std::move(onError));
    },
    ProviderLifetime::AutoDispose};

inline const Provider<QFuture<TodayOrderStats>> todayOrderStatsProvider{
    "todayOrderStatsProvider", [](Ref &ref) { return toFuture(ref.read(orderRepositoryProvider)->getTodayStats()); },
    ProviderLifetime::AutoDispose};

// An order and its lines, read once per id; none for a missing order.
inline const RepositoryReadFamily<std::optional<OrderWithItems>> orderDetailProvider{
    "orderDetailProvider", orderRepositoryProvider, &OrderRepository::getOrderWithItems, ProviderLifetime::AutoDispose};

// The sale's own row, followed while a page shows it: what the push and the pull write into it
// (its sync state, its server id) reaches a page that read the sale before.
inline const RepositoryStreamFamily<std::optional<Order>> orderRowProvider{
    "orderRowProvider", orderRepositoryProvider, &OrderRepository::watchById, ProviderLifetime::AutoDispose};

// The three figures of an order card, read from the order's lines once per order id while a card
// shows it: the three providers share one read of the lines.
inline const RepositoryReadFamily<OrderCardFigures> _orderCardFiguresProvider{
    "_orderCardFiguresProvider", orderRepositoryProvider, &OrderRepository::getCardFigures, ProviderLifetime::AutoDispose};

inline const PickedFamily<double, OrderCardFigures> orderItemCountProvider{
    "orderItemCountProvider", _orderCardFiguresProvider, &OrderCardFigures::itemCount};
inline const PickedFamily<Money, OrderCardFigures> _orderProfitProvider{"_orderProfitProvider", _orderCardFiguresProvider,
                                                                        &OrderCardFigures::profit};
inline const PickedFamily<std::optional<QString>, OrderCardFigures> _firstProductProvider{
    "_firstProductProvider", _orderCardFiguresProvider, &OrderCardFigures::firstProductName};

// The number of local orders whose status is "pending" (exactly so, case and all), published again
// whenever the orders table changes; none until the first count, and none while the database
// cannot be read. It follows the database itself, so a database reopened after a restore or a
// tenant change is counted, not the closed one.
class PendingOrdersCountNotifier : public StateNotifier<std::optional<int>>,
                                   public std::enable_shared_from_this<PendingOrdersCountNotifier> {
public:
    PendingOrdersCountNotifier() : StateNotifier<std::optional<int>>(std::nullopt) {}
    void publish(int count) { setState(count); }
    // The live count starts on the next turn of the event loop: a database just replaced may still
    // be having its file moved by the code that replaced it.
    void follow(std::weak_ptr<AppDatabase> database);
    void dispose() override;

private:
    WatchSubscription _subscription;
    bool _disposed = false;
};

inline const StateNotifierProvider<PendingOrdersCountNotifier> pendingOrdersCountProvider{
    "pendingOrdersCountProvider", [](Ref &ref) {
        auto notifier = std::make_shared<PendingOrdersCountNotifier>();
        notifier->follow(ref.watch(appDatabaseProvider));
        return notifier;
    }};

} // namespace velmora
