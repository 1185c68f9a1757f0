#include "features/orders/data/order_repository.h"

#include "core/db/database_error.h"
#include "core/db/row_support.h"
#include "core/platform/clock.h"
#include "core/platform/scope_reader.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/money.h"
#include "features/currency/providers/currency_providers.h"

#include <cmath>

namespace velmora {

namespace {

qint64 localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

qint64 powerOfTen(int places)
{
    qint64 factor = 1;
    for (int i = 0; i < places; ++i)
        factor *= 10;
    return factor;
}

struct Aggregate {
    qint64 count = 0;
    qint64 minorTotal = 0;
};

// The revenue is summed in minor units by the database itself: one pass over the day's rows, and
// no sum of doubles (each amount is rounded once, to the base currency's places, then added
// exactly).
QCoro::Task<Aggregate> aggregate(std::shared_ptr<AppDatabase> db, qint64 from, std::optional<qint64> before, int scale)
{
    QString sql = QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(CAST(ROUND(order_amount * ?) AS INTEGER)), 0) AS total "
                                 "FROM orders WHERE created_at >= ?");
    SqlArgs args{powerOfTen(scale), from};
    if (before) {
        sql += QStringLiteral(" AND created_at < ?");
        args.push_back(*before);
    }
    auto query = db->customSelect(sql, args).getSingle();
    const QueryRow row = co_await query;
    co_return Aggregate{row.read<qint64>(u"n"), row.read<qint64>(u"total")};
}

} // namespace

OrderRepository::OrderRepository(Sources sources) : _sources(std::move(sources)) {}

std::shared_ptr<AppDatabase> OrderRepository::_db() const
{
    auto db = _sources.database ? _sources.database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("OrderRepository: the database is closed"));
    return db;
}

QCoro::Task<TodayOrderStats> OrderRepository::getTodayStats() const
{
    auto db = _db();
    std::shared_ptr<Clock> clock = _sources.clock ? _sources.clock() : nullptr;
    const QDateTime now = (clock ? clock->now() : QDateTime::currentDateTimeUtc()).toLocalTime();
    const int scale = _sources.baseScale ? _sources.baseScale() : Money::kDefaultScale;

    const qint64 start = localMidnight(now.date());
    auto today = aggregate(db, start, start + 86'400, scale);
    Aggregate found = co_await today;
    if (found.count == 0) {
        auto month = aggregate(db, localMidnight(QDate(now.date().year(), now.date().month(), 1)), std::nullopt, scale);
        found = co_await month;
    }
    if (found.count == 0)
        co_return TodayOrderStats{};
    const Money total = Money::fromMinor(found.minorTotal, scale);
    TodayOrderStats stats;
    stats.orderCount = int(found.count);
    stats.totalRevenue = total.toDouble();
    stats.averageOrder = stats.totalRevenue / double(found.count);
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
    if (search && !search->isEmpty()) {
        const QString pattern = QLatin1Char('%') + search->toLower() + QLatin1Char('%');
        where = where
                && SqlExpression(QStringLiteral("(lower(\"orders\".\"id\") LIKE ? OR \"orders\".\"id\" IN "
                                                "(SELECT order_id FROM order_items WHERE lower(product_name) LIKE ?))"),
                                 {pattern, pattern});
    }
    if (status && !status->isEmpty())
        where = where && orders.orderStatus.equals(*status);
    if (start)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" >= ?"), {localMidnight(*start)});
    if (end)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" < ?"), {localMidnight(end->addDays(1))});
    query.where(where).orderBy({orders.createdAt.desc()});
    // Read as a plain select so that a change of the lines, which the search looks into, delivers
    // the list again too.
    auto watched = db->customSelect(query.sql(), query.args(), TableSet{QStringLiteral("orders"), QStringLiteral("order_items")});
    return watched.watch(
        [onRows = std::move(onRows)](std::vector<QueryRow> raw) {
            std::vector<Order> rows;
            rows.reserve(raw.size());
            for (const QueryRow &r : raw)
                rows.push_back(OrdersTable::mapRow(r, {}));
            onRows(std::move(rows));
        },
        std::move(onError));
}

QCoro::Task<std::optional<Order>> OrderRepository::getById(QString id) const
{
    auto db = _db();
    const auto &orders = tableOf<OrdersTable>();
    auto query = db->select(orders);
    query.where(orders.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::vector<OrderItem>> OrderRepository::getOrderItems(QString orderId) const
{
    auto db = _db();
    const auto &items = tableOf<OrderItemsTable>();
    auto query = db->select(items);
    query.where(items.orderId.equals(orderId));
    auto read = query.get();
    co_return co_await read;
}

QCoro::Task<std::optional<OrderWithItems>> OrderRepository::getOrderWithItems(QString id) const
{
    auto reading = getById(id);
    std::optional<Order> order = co_await reading;
    if (!order)
        co_return std::nullopt;
    auto lines = getOrderItems(id);
    std::vector<OrderItem> items = co_await lines;
    co_return OrderWithItems{std::move(*order), std::move(items)};
}

WatchSubscription OrderRepository::watchPendingCount(std::function<void(int)> onCount, WatchErrorHandler onError) const
{
    auto db = _db();
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM orders WHERE order_status = 'pending'"), {},
                                  TableSet{QStringLiteral("orders")});
    return query.watch(
        [onCount = std::move(onCount)](std::vector<QueryRow> rows) {
            onCount(rows.empty() ? 0 : int(rows.front().read<qint64>(u"n")));
        },
        std::move(onError));
}

std::shared_ptr<OrderRepository> makeOrderRepository(Ref &ref)
{
    OrderRepository::Sources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.queue = scopeReader(ref, syncQueueDaoProvider);
    sources.clock = scopeReader(ref, clockProvider);
    sources.baseScale = [money = ref.reader(displayMoneyProvider)]() -> int {
        const std::optional<CurrencyItem> base = money().baseCurrency;
        return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
    };
    return std::make_shared<OrderRepository>(std::move(sources));
}

} // namespace velmora
