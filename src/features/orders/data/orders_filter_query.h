#pragma once

// The order list narrowed by an OrdersFilterState and a free search text, live from the local
// database. Criteria on the orders row are conditions of one watched select. The customer group
// (through contacts) and the product group (through products and the order lines) are first
// resolved to a set of order ids when the list is subscribed; the rows inside that set stay live
// (a changed status or amount shows at once), while an order that newly meets a customer or
// product criterion joins when the list is subscribed again, which the list screen does whenever
// its filter or search changes.
//
// Id sets of any size go through a temporary table of the connection, keyed per set: they are
// never written into the SQL text and never bound past SQLite's limit on variables.

#include "core/db/app_database.h"
#include "core/db/tables/orders_table.h"
#include "features/orders/data/orders_filter_state.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

// No restriction (no customer or product criterion), or the order ids that may match (empty:
// nothing can).
using OrderIdRestriction = std::optional<QSet<QString>>;

class OrdersFilterQuery {
public:
    // Every emission is the whole matching list in display order: newest first, or by amount when
    // the filter sorts by it. A blank search is no search.
    [[nodiscard]] static WatchSubscription watchMatching(std::shared_ptr<AppDatabase> db, OrdersFilterState filter,
                                                         std::optional<QString> search,
                                                         std::function<void(std::vector<Order>)> onRows,
                                                         WatchErrorHandler onError = {});
    // How many orders the filter matches without a search, now and after every change.
    [[nodiscard]] static WatchSubscription watchMatchCount(std::shared_ptr<AppDatabase> db, OrdersFilterState filter,
                                                           std::function<void(int)> onCount, WatchErrorHandler onError = {});

    static QCoro::Task<OrderIdRestriction> _buildIdStream(std::shared_ptr<AppDatabase> db, OrdersFilterState filter);
    static QCoro::Task<QSet<QString>> _resolveCustomerIds(std::shared_ptr<AppDatabase> db, OrdersFilterState filter);
    static QCoro::Task<QSet<QString>> _ordersByCustomerIds(std::shared_ptr<AppDatabase> db, QSet<QString> customerIds);
    static QCoro::Task<QSet<QString>> _resolveProductIds(std::shared_ptr<AppDatabase> db, OrdersFilterState filter);
    static QCoro::Task<QSet<QString>> _productItems(std::shared_ptr<AppDatabase> db, QSet<QString> productIds);
    // Every row-level condition of the filter and the search; the order ids must also be in the
    // temporary set `restrictionKey` when one is given.
    static SqlExpression _buildBase(const OrdersFilterState &filter, const std::optional<QString> &search,
                                    std::optional<qint64> restrictionKey);
    static void _sort(std::vector<Order> &orders, AmountSort sort);
};

// A set of ids held in the connection's temporary table under a key of its own, for the IN
// conditions of a query: "x IN (SELECT id FROM temp.order_filter_ids WHERE k = ?)".
class TemporaryIdSet {
public:
    // Stores the ids (any number of them) and yields their key.
    static QCoro::Task<qint64> store(std::shared_ptr<AppDatabase> db, QSet<QString> ids);
    static QCoro::Task<void> drop(std::shared_ptr<AppDatabase> db, qint64 key);
    // The condition that `column` (a fixed name) is one of the ids under the key.
    static SqlExpression contains(const QString &column, qint64 key);
    // How many rows one insert writes: two variables each, well under the smallest limit SQLite
    // was ever built with (999).
    static constexpr int rowsPerInsert = 400;
};

} // namespace velmora
