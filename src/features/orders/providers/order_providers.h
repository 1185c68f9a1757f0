#pragma once

// What the order screens watch: the list's search and filters, kept for the life of the scope, the
// live list they select, today's figures, one order with its lines while a screen shows it, and
// the count of pending orders the shell's badge shows.

#include "core/db/app_database.h"
#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/orders/data/order_repository.h"
#include "shared/filters/filter_vocabulary.h"

#include <QCoroFuture>
#include <QFuture>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace velmora {

inline const StateProvider<QString> orderSearchProvider{"orderSearchProvider", {}};

inline const StateProvider<std::optional<QString>> orderStatusFilterProvider{"orderStatusFilterProvider", std::nullopt};

// The list's days; an open end of the range leaves that side open.
inline const StateProvider<std::optional<DateRange>> orderDateRangeProvider{"orderDateRangeProvider", std::nullopt};

using OrderListNotifier = StreamNotifier<std::vector<Order>>;

// The orders the search and the two filters select, newest first; a new search, filter or
// repository replaces the stream.
inline const StateNotifierProvider<OrderListNotifier> orderListProvider{
    "orderListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(orderRepositoryProvider);
        const QString search = ref.watch(orderSearchProvider);
        const std::optional<QString> status = ref.watch(orderStatusFilterProvider);
        const std::optional<DateRange> range = ref.watch(orderDateRangeProvider);
        std::optional<QDate> start;
        std::optional<QDate> end;
        if (range && range->from)
            start = range->from->date();
        if (range && range->to)
            end = range->to->date();
        return OrderListNotifier::create([repository, search, status, start, end](auto onData, auto onError) {
            return repository->watchAll(start, end, search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                        status, std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

inline const Provider<QFuture<TodayOrderStats>> todayOrderStatsProvider{
    "todayOrderStatsProvider", [](Ref &ref) { return toFuture(ref.read(orderRepositoryProvider)->getTodayStats()); },
    ProviderLifetime::AutoDispose};

// An order and its lines, read once per id; none for a missing order.
inline const ProviderFamily<QFuture<std::optional<OrderWithItems>>, QString> orderDetailProvider{
    "orderDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(orderRepositoryProvider)->getOrderWithItems(id)); },
    ProviderLifetime::AutoDispose};

// The three figures of an order card, read from the order's lines once per order id while a card
// shows it: the three providers share one read of the lines.
inline const ProviderFamily<QFuture<OrderCardFigures>, QString> _orderCardFiguresProvider{
    "_orderCardFiguresProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(orderRepositoryProvider)->getCardFigures(id)); },
    ProviderLifetime::AutoDispose};

namespace detail {
// Awaited in a coroutine rather than chained with then(): a card awaiting a chained future was
// seen to block the window while waiting for its result. A failed read fails each figure.
template <typename T, typename Pick> QCoro::Task<T> pickFigure(QFuture<OrderCardFigures> figures, Pick pick)
{
    const OrderCardFigures read = co_await figures;
    co_return pick(read);
}
} // namespace detail

inline const ProviderFamily<QFuture<double>, QString> orderItemCountProvider{
    "orderItemCountProvider",
    [](Ref &ref, QString id) {
        return toFuture(
            detail::pickFigure<double>(ref.watch(_orderCardFiguresProvider(id)), [](const OrderCardFigures &f) { return f.itemCount; }));
    },
    ProviderLifetime::AutoDispose};
inline const ProviderFamily<QFuture<Money>, QString> _orderProfitProvider{
    "_orderProfitProvider",
    [](Ref &ref, QString id) {
        return toFuture(
            detail::pickFigure<Money>(ref.watch(_orderCardFiguresProvider(id)), [](const OrderCardFigures &f) { return f.profit; }));
    },
    ProviderLifetime::AutoDispose};
inline const ProviderFamily<QFuture<std::optional<QString>>, QString> _firstProductProvider{
    "_firstProductProvider",
    [](Ref &ref, QString id) {
        return toFuture(detail::pickFigure<std::optional<QString>>(ref.watch(_orderCardFiguresProvider(id)),
                                                                   [](const OrderCardFigures &f) { return f.firstProductName; }));
    },
    ProviderLifetime::AutoDispose};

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
