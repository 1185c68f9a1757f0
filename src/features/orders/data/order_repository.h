#pragma once

// The read side of the sales: the day's figures, the watched order list with its search and day
// bounds, one order and an order with its lines; and the one change made to a sale by hand, its
// status. Sales made here, sales pulled from the server and the negative refund orders all live in
// the same table and are all seen here.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/tables/orders_table.h"
#include "core/platform/provider_scope.h"
#include "core/utils/money.h"
#include "features/orders/data/sale_sources.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class Clock;
class SyncQueueDao;

struct TodayOrderStats {
    int orderCount = 0;
    Money totalRevenue;
    Money averageOrder; // the revenue over the count, rounded once

    bool operator==(const TodayOrderStats &) const = default;
};

// The three figures of an order card, as getOrderProfit, getItemCount and getFirstProductName
// give them, from one read of the order's lines.
struct OrderCardFigures {
    Money profit; // each line's (price − cost) × quantity − discount rounded once, summed exactly
    double itemCount = 0.0;
    std::optional<QString> firstProductName;

    bool operator==(const OrderCardFigures &) const = default;
};

struct OrderWithItems {
    Order order;
    std::vector<OrderItem> items;
};

using OrdersHandler = std::function<void(std::vector<Order>)>;

// The statuses an order in `status` may be moved to by hand, in the order they are offered:
// "pending" to "confirmed" or "cancelled", "confirmed" to "delivered" or "cancelled"; none from
// any other status (final ones, and "completed" sales made at the counter).
QStringList allowedStatusChanges(const QString &status);

class OrderRepository : private SaleStore<SaleSources> {
public:
    // The queue serves the status change, the clock the day's figures.
    using Sources = SaleSources;

    explicit OrderRepository(Sources sources);
    virtual ~OrderRepository() = default;

    // The orders created within the 86,400 seconds from local midnight today, every status and
    // refunds included; when today has none, those since local midnight of the month's first day;
    // (0, 0, 0) when neither has any.
    QCoro::Task<TodayOrderStats> getTodayStats() const;

    // The orders matching every filter given, newest first, delivered now and after every change
    // of the orders or their lines. The search (any case) matches a fragment of the order's id or
    // of one of its lines' product names; "%" and "_" in it act as wildcards. The start day counts
    // from its local midnight, the end day up to the next one.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QDate> start, std::optional<QDate> end,
                                             std::optional<QString> search, std::optional<QString> status,
                                             OrdersHandler onRows, WatchErrorHandler onError = {}) const;

    QCoro::Task<std::optional<Order>> getById(QString id) const;
    // The order with that id, delivered now and after every change of the orders; none while no
    // order has it.
    [[nodiscard]] WatchSubscription watchById(QString id, std::function<void(std::optional<Order>)> onRow,
                                              WatchErrorHandler onError = {}) const;
    // The order's lines in the table's own order.
    QCoro::Task<std::vector<OrderItem>> getOrderItems(QString orderId) const;
    // None when no order has the id; its lines are then not read.
    QCoro::Task<std::optional<OrderWithItems>> getOrderWithItems(QString id) const;

    // The figures an order card shows, each from the order's lines. A line's profit is (price -
    // unit cost) x quantity - its discount, the discount being the whole line's; no lines: 0.
    QCoro::Task<Money> getOrderProfit(QString orderId) const;
    // The sum of the lines' quantities.
    QCoro::Task<double> getItemCount(QString orderId) const;
    // The product name of the first line the database returns; none without lines.
    QCoro::Task<std::optional<QString>> getFirstProductName(QString orderId) const;
    // All three at once: a list of cards reads each order's lines once, not three times.
    QCoro::Task<OrderCardFigures> getCardFigures(QString orderId) const;

    // Sets the order's status, leaves it unsynced and queues POST "/order/status/<server id>" (or
    // the local placeholder while it has none) with {"status": status}, in one transaction: a
    // queue that cannot take the entry leaves the status as it was. False, with nothing written or
    // queued, when no order has the id. It does not check allowedStatusChanges.
    QCoro::Task<bool> updateStatus(QString id, QString status) const;
};

// The number of orders whose status is "pending" exactly (a status in capitals is not), now and
// after every change of the orders.
[[nodiscard]] WatchSubscription watchPendingOrderCount(const std::shared_ptr<AppDatabase> &db, std::function<void(int)> onCount,
                                                       WatchErrorHandler onError = {});

std::shared_ptr<OrderRepository> makeOrderRepository(Ref &ref);

inline const Provider<std::shared_ptr<OrderRepository>> orderRepositoryProvider{"orderRepositoryProvider",
                                                                               &makeOrderRepository};

} // namespace velmora
