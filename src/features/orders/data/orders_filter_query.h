#pragma once

// The order list narrowed by an OrdersFilterState and a free search text, live from the local
// database, as one watched select over orders. The customer group (through contacts) and the
// product group (through products) are first resolved, when the list is subscribed, to the sets
// of customer and product ids they stand for; the select keeps the orders of those customers that
// have a line of one of those products. A customer or product that newly meets a name or category
// criterion joins when the list is subscribed again, which the list screen does whenever its
// filter or search changes; orders and lines are followed live.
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

// What the customer and product groups stand for: none for a group that is not set, else the
// ids it resolved to (empty: no order can match).
struct OrderIdRestriction {
    std::optional<QSet<QString>> customerIds;
    std::optional<QSet<QString>> productIds;

    bool matchesNothing() const
    {
        return (customerIds && customerIds->isEmpty()) || (productIds && productIds->isEmpty());
    }
};

// The keys of the sets a watched select holds in the temporary table.
struct OrderIdRestrictionKeys {
    std::optional<qint64> customers;
    std::optional<qint64> products;
};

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
    static QCoro::Task<QSet<QString>> _resolveProductIds(std::shared_ptr<AppDatabase> db, OrdersFilterState filter);
    // Every row-level condition of the filter and the search, and, for each key given, that the
    // order is of one of those customers or has a line of one of those products.
    static SqlExpression _buildBase(const OrdersFilterState &filter, const std::optional<QString> &search,
                                    OrderIdRestrictionKeys keys = {});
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
    // How many ids one insert binds, with the key: under the smallest limit on variables SQLite
    // was ever built with (999).
    static constexpr int idsPerInsert = 900;
};

} // namespace velmora
