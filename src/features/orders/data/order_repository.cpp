/*
 * Answers the screens' questions about stored orders and writes the manual status change. One-off
 * reads return tasks, while watched lists and counts return subscriptions that run again when the
 * tables named in their query change. Line sums go through Money at the base currency's scale,
 * which is asked for anew on each call. A status change updates the row and queues the request to
 * the server in one transaction; sending it is left to the sync queue. The free functions at the
 * end build the sources from the provider scope.
 */
#include "features/orders/data/order_repository.h"

#include "core/db/equals_chosen.h"
#include "core/utils/mapped_rows.h"
#include "features/orders/data/order_detail.h"
#include "features/orders/data/order_reads.h"

#include "core/api/endpoints.h"
#include "core/db/document_with_lines.h"
#include "core/db/row_support.h"
#include "core/platform/clock.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/money.h"
#include "features/currency/providers/base_scale_reader.h"

#include <cmath>

namespace velmora {

namespace {

// Seconds since the epoch, the unit in which created_at is compared in the queries below. The day
// is taken in the device's time zone, so the same date gives another number in another zone.
qint64 localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// What one pass over the orders gives. The total is in minor units, so it means an amount only
// together with the scale the query was run with: 12345 at scale 2 is 123.45.
struct Aggregate {
    qint64 count = 0;
    qint64 minorTotal = 0;
};

// The revenue is summed in minor units by the database itself: one pass over the day's rows, and
// no sum of doubles (each amount is rounded once, to the base currency's places, then added
// exactly).
QCoro::Task<Aggregate> aggregate(std::shared_ptr<AppDatabase> db, qint64 from, std::optional<qint64> before, int scale)
{
    // SUM over no rows is NULL in SQL, and COALESCE turns that into 0 so that the integer read
    // below works for an empty range.
    QString sql = QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(money_minor(order_amount, ?)), 0) AS total "
                                 "FROM orders WHERE created_at >= ?");
    // The arguments follow the order of the question marks: the scale stands in the select list
    // and so comes before the bounds. The optional upper bound is appended last, together with its
    // clause.
    SqlArgs args{qint64(scale), from};
    if (before) {
        sql += QStringLiteral(" AND created_at < ?");
        args.push_back(*before);
    }
    auto query = db->customSelect(sql, args).getSingle();
    const QueryRow row = co_await query;
    co_return Aggregate{row.read<qint64>(u"n"), row.read<qint64>(u"total")};
}

// Empty when no order has the id; else the queued endpoint.
QCoro::Task<QString> writeOrderStatus(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString status)
{
    // The number of changed rows doubles as the test for whether the order exists, which spares a
    // separate read. Clearing synced marks the row as holding a change the server has not
    // confirmed.
    auto update = tx.customUpdate(QStringLiteral("UPDATE orders SET order_status = ?, synced = 0 WHERE id = ?"), {status, id},
                                  TableSet{QStringLiteral("orders")});
    if (co_await update == 0)
        co_return QString();
    // The server id is read inside the same transaction as the update. Without one, the endpoint
    // gets a placeholder made from the local id.
    auto read = serverIdOf(tx, QStringLiteral("orders"), id);
    const std::optional<QString> serverId = co_await read;
    const QString endpoint = Endpoints::orderStatus(serverId ? *serverId : Endpoints::localPlaceholder(id));
    SyncEnqueueOptions options;
    options.priority = 1;
    // Queued on the same transaction, so an exception here also takes back the status written
    // above.
    auto enqueue = queue->enqueue(tx, QStringLiteral("order"), id, QStringLiteral("update"),
                                  toJsonText(Json{{"status", status.toStdString()}}), endpoint, QStringLiteral("POST"), options);
    co_await enqueue;
    co_return endpoint;
}

} // namespace

QStringList allowedStatusChanges(const QString &status)
{
    if (status == u"pending")
        return {QStringLiteral("confirmed"), QStringLiteral("cancelled")};
    if (status == u"confirmed")
        return {QStringLiteral("delivered"), QStringLiteral("cancelled")};
    return {};
}

OrderRepository::OrderRepository(Sources sources) : SaleStore(std::move(sources), QStringLiteral("OrderRepository")) {}

QCoro::Task<TodayOrderStats> OrderRepository::getTodayStats() const
{
    auto db = _db();
    // The day is the one on the local calendar, so the clock's time is converted before its date
    // is taken.
    const QDateTime now = _sources.now().toLocalTime();
    const int scale = _sources.scale();

    const qint64 start = localMidnight(now.date());
    // The upper bound is excluded, so an order created exactly at start + 86,400 belongs to the
    // next day.
    auto today = aggregate(db, start, start + 86'400, scale);
    Aggregate found = co_await today;
    // The count decides, not the total: a day whose sales and refunds add up to 0 still has orders
    // and must not fall back to the month. The month's range has no upper bound.
    if (found.count == 0) {
        auto month = aggregate(db, localMidnight(QDate(now.date().year(), now.date().month(), 1)), std::nullopt, scale);
        found = co_await month;
    }
    if (found.count == 0)
        co_return TodayOrderStats{};
    const Money total = Money::fromMinor(found.minorTotal, scale);
    TodayOrderStats stats;
    stats.orderCount = int(found.count);
    stats.totalRevenue = total;
    // The count is at least 1 here, because an empty result has returned above. At scale 2, a
    // minor total of 10000 over 3 orders is 100.00 / 3, which gives 33.33.
    stats.averageOrder = total.dividedBy(double(found.count));
    co_return stats;
}

WatchSubscription OrderRepository::watchAll(std::optional<QDate> start, std::optional<QDate> end,
                                            std::optional<QString> search, std::optional<QString> status,
                                            OrdersHandler onRows, WatchErrorHandler onError) const
{
    auto db = _db();
    const auto &orders = tableOf<OrdersTable>();
    auto query = db->select(orders);
    SqlExpression where;
    // An empty search text counts as no search, so clearing the search field brings back the
    // unfiltered list.
    if (search && !search->isEmpty()) {
        // Lower-cased to match the lower() on the columns, and bound twice below: once for the
        // order's id and once for the product names.
        const QString pattern = QLatin1Char('%') + search->toLower() + QLatin1Char('%');
        where = where
                && SqlExpression(QStringLiteral("(lower(\"orders\".\"id\") LIKE ? OR \"orders\".\"id\" IN "
                                                "(SELECT order_id FROM order_items WHERE lower(product_name) LIKE ?))"),
                                 {pattern, pattern});
    }
    where = where && equalsChosen(orders.orderStatus, status);
    if (start)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" >= ?"), {localMidnight(*start)});
    if (end)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" < ?"), {localMidnight(end->addDays(1))});
    // The filters are joined into one condition and the statement is built here, but it is run
    // through customSelect below with its own list of watched tables.
    query.where(where).orderBy({orders.createdAt.desc()});
    // Read as a plain select so that a change of the lines, which the search looks into, delivers
    // the list again too.
    auto watched = db->customSelect(query.sql(), query.args(), TableSet{QStringLiteral("orders"), QStringLiteral("order_items")});
    return watched.watch(mappedRows(std::move(onRows), [](const QueryRow &r) { return OrdersTable::mapRow(r, {}); }),
                         std::move(onError));
}

WatchSubscription OrderRepository::watchById(QString id, std::function<void(std::optional<Order>)> onRow, WatchErrorHandler onError) const
{
    return watchRowWithId(*_db(), tableOf<OrdersTable>(), std::move(id), std::move(onRow), std::move(onError));
}

QCoro::Task<std::optional<Order>> OrderRepository::getById(QString id) const
{
    return _store.read([](AppDatabase &db, QString orderId) { return rowWithId(db, tableOf<OrdersTable>(), std::move(orderId)); },
                       std::move(id));
}

QCoro::Task<std::vector<OrderItem>> OrderRepository::getOrderItems(QString orderId) const
{
    return _store.read(&orderLines, std::move(orderId));
}

QCoro::Task<std::optional<OrderWithItems>> OrderRepository::getOrderWithItems(QString id) const
{
    // This function is no coroutine, so its parameter ends when it returns; each lambda therefore
    // holds its own copy of the id. They also hold this, so the repository must outlive the
    // returned task.
    return readWithLines<OrderWithItems>([this, id] { return getById(id); }, [this, id] { return getOrderItems(id); });
}

QCoro::Task<Money> OrderRepository::getOrderProfit(QString orderId) const
{
    const int scale = _sources.scale();
    auto reading = getOrderItems(orderId);
    const std::vector<OrderItem> items = co_await reading;
    Money profit = Money::zero(scale);
    // Each line is rounded on its own before it is added, so the result equals the sum of the
    // profits shown line by line.
    for (const OrderItem &line : items)
        profit += orderLineProfit(line, scale);
    co_return profit;
}

QCoro::Task<double> OrderRepository::getItemCount(QString orderId) const
{
    auto reading = getOrderItems(orderId);
    const std::vector<OrderItem> items = co_await reading;
    // Quantities may be fractions, so the count is a double: lines of 1.5 and 2 give 3.5. A
    // refund's negative quantities make its count negative.
    double count = 0.0;
    for (const OrderItem &line : items)
        count += line.quantity;
    co_return count;
}

QCoro::Task<std::optional<QString>> OrderRepository::getFirstProductName(QString orderId) const
{
    auto db = _db();
    auto query = db->customSelect(QStringLiteral("SELECT product_name FROM order_items WHERE order_id = ? LIMIT 1"), {orderId});
    auto reading = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await reading;
    // None stands for two cases, an order without lines and a first line whose product name is
    // NULL.
    if (!row)
        co_return std::nullopt;
    co_return row->readNullable<QString>(u"product_name");
}

QCoro::Task<OrderCardFigures> OrderRepository::getCardFigures(QString orderId) const
{
    auto db = _db();
    // The same rows in the same order as the line reads above: the first row is the one a LIMIT 1
    // of the same select returns, and the sums run over the lines in that order.
    auto query = db->customSelect(QStringLiteral("SELECT product_name, quantity, price, purchase_price, discount FROM order_items "
                                                 "WHERE order_id = ?"),
                                  {orderId});
    auto reading = query.get();
    const std::vector<QueryRow> rows = co_await reading;
    const int scale = _sources.scale();
    OrderCardFigures figures;
    // Set to zero at the base scale before the loop, so an order without lines still reports a
    // profit of 0 in that scale.
    figures.profit = Money::zero(scale);
    for (const QueryRow &r : rows) {
        const double quantity = r.read<double>(u"quantity");
        const Money margin = Money::fromDouble(r.read<double>(u"price"), scale) - Money::fromDouble(r.read<double>(u"purchase_price"), scale);
        figures.profit += margin.times(quantity) - Money::fromDouble(r.read<double>(u"discount"), scale);
        figures.itemCount += quantity;
    }
    if (!rows.empty())
        figures.firstProductName = rows.front().readNullable<QString>(u"product_name");
    co_return figures;
}

QCoro::Task<bool> OrderRepository::updateStatus(QString id, QString status) const
{
    auto write = _store.write("OrderRepository.updateStatus", &writeOrderStatus, id, status);
    // An empty endpoint is the transaction's sign that no order had the id. Exceptions from the
    // write are not caught here and reach the caller.
    const QString endpoint = co_await write;
    if (endpoint.isEmpty())
        co_return false;
    debugLog(QStringLiteral("OrderRepository.updateStatus"), status + QStringLiteral(" enqueued → ") + endpoint);
    co_return true;
}

WatchSubscription watchPendingOrderCount(const std::shared_ptr<AppDatabase> &db, std::function<void(int)> onCount,
                                         WatchErrorHandler onError)
{
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE order_status = 'pending'"), {},
                                  TableSet{QStringLiteral("orders")});
    return query.watch(
        [onCount = std::move(onCount)](std::vector<QueryRow> rows) {
            // COUNT(*) yields one row even for an empty table; the check covers a delivery without
            // rows, since front() on an empty vector is undefined.
            onCount(rows.empty() ? 0 : int(rows.front().read<qint64>(u"n")));
        },
        std::move(onError));
}

QDateTime SaleSources::now() const
{
    // Both the reader and the clock it returns may be missing; the system time in UTC then stands
    // in. Callers that need the local day must convert it themselves, as getTodayStats does.
    std::shared_ptr<Clock> c = clock ? clock() : nullptr;
    return c ? c->now() : QDateTime::currentDateTimeUtc();
}

RepositorySources saleStore(const QString &owner, const Reader<std::shared_ptr<AppDatabase>> &database,
                            const Reader<std::shared_ptr<SyncQueueDao>> &queue)
{
    // The lambdas copy the readers, so they stay valid after the caller's references are gone. A
    // reader that was not set gives null instead of being called.
    return RepositorySources(owner, [database] { return database ? database() : nullptr; },
                             [queue] { return queue ? queue() : nullptr; });
}

SaleSources saleSources(Ref &ref)
{
    // Readers are stored, not the objects themselves, so a source is looked up when it is used and
    // not when the repository is made.
    SaleSources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.queue = scopeReader(ref, syncQueueDaoProvider);
    sources.clock = scopeReader(ref, clockProvider);
    sources.baseScale = baseScaleReader(ref);
    return sources;
}

std::shared_ptr<OrderRepository> makeOrderRepository(Ref &ref)
{
    return std::make_shared<OrderRepository>(saleSources(ref));
}

} // namespace velmora
