/*
 * Watches the stored orders that match a filter, either as rows or as a count, and reports again
 * through a callback as the watched query delivers. Customer and product filters are first
 * resolved, once per watch, to sets of ids; these go into a temporary table under a numeric key,
 * and the SQL condition refers to them by that key. The lookup is asynchronous while the
 * subscription is handed out at once, so both sides share a state object that records
 * cancellation, the keys still held and the running query. Whoever stores an id set must drop its
 * key once no query reads it any more.
 */
#include "features/orders/data/orders_filter_query.h"

#include "core/db/row_support.h"
#include "core/db/table_info.h"
#include "core/platform/debug_log.h"
#include "core/utils/mapped_rows.h"

#include <algorithm>
#include <atomic>

namespace velmora {

namespace {

const QString kOrdersTable = QStringLiteral("orders");
const QString kOrderItemsTable = QStringLiteral("order_items");

// Whole seconds, as created_at stores them, that compare with a millisecond bound exactly: an
// order at second s is at or after the start when s >= ceil(start), at or before the end when
// s <= floor(end).
qint64 floorSeconds(qint64 ms)
{
    // Integer division rounds towards zero, so negative values need the 999 to round down: 1500
    // gives 1, -1500 gives -(2499 / 1000) = -2, and -1000 stays -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
qint64 ceilSeconds(qint64 ms)
{
    // Rounding up is rounding down mirrored at zero: 1500 becomes -floorSeconds(-1500) = 2, and a
    // whole second such as 2000 stays 2.
    return -floorSeconds(-ms);
}

SqlExpression textIn(const QString &column, const QStringList &values)
{
    std::vector<QString> list(values.begin(), values.end());
    return TypedExpression<QString>(SqlExpression(column)).isIn(list);
}

// QSet::intersect changes the set it is called on, so the first set is taken by value and callers
// move theirs in; the second is left as it was.
QSet<QString> intersect(QSet<QString> a, const QSet<QString> &b)
{
    return a.intersect(b);
}

// Rows with a null in the column are skipped, and repeated ids collapse into one.
QSet<QString> idsOf(const std::vector<QueryRow> &rows, QStringView column)
{
    QSet<QString> ids;
    ids.reserve(qsizetype(rows.size()));
    for (const QueryRow &r : rows) {
        if (auto id = r.readNullable<QString>(column))
            ids.insert(*id);
    }
    return ids;
}

// Swallows standard exceptions so that cleanup can neither fail its caller nor hide an earlier
// error. The database pointer is taken by value because dropKeys does not await the task: the
// coroutine itself has to keep the database alive until the delete is done.
QCoro::Task<void> dropQuietly(std::shared_ptr<AppDatabase> db, qint64 key)
{
    try {
        auto dropping = TemporaryIdSet::drop(db, key);
        co_await dropping;
    } catch (const std::exception &) {
        // A closed database took its temporary table with it.
    }
}

// Shared by the startWatch coroutine and the close handler of the subscription. The flag is a
// plain bool without a lock, so both must run on the same thread. A key stays in the list from the
// moment its set is stored until dropKeys takes it.
struct MatchWatch {
    std::shared_ptr<AppDatabase> db;
    bool cancelled = false;
    std::vector<qint64> keys;
    WatchSubscription inner;

    void dropKeys()
    {
        // The list is emptied before the first drop starts, so a second call finds nothing and no
        // key is dropped twice.
        for (const qint64 key : std::exchange(keys, {}))
            dropQuietly(db, key);
    }
};

// Runs detached: subscribe does not await it, so errors have to leave through onError. After every
// wait for ids the cancelled flag is looked at again, because the subscription may have been
// closed meanwhile. Past the last of these checks nothing suspends, so the query cannot be set on
// a state that was closed in between.
QCoro::Task<void> startWatch(std::shared_ptr<MatchWatch> state, OrdersFilterState filter, std::optional<QString> search,
                             std::function<void(std::vector<Order>)> onRows, std::function<void(int)> onCount,
                             WatchErrorHandler onError)
{
    try {
        auto building = OrdersFilterQuery::_buildIdStream(state->db, filter);
        const OrderIdRestriction restriction = co_await building;
        if (state->cancelled)
            co_return;
        // An empty id set already decides the result, so the empty answer is given directly and no
        // query is opened.
        if (restriction.matchesNothing()) {
            if (onRows)
                onRows({});
            if (onCount)
                onCount(0);
            co_return;
        }
        OrderIdRestrictionKeys keys;
        if (restriction.customerIds) {
            auto storing = TemporaryIdSet::store(state->db, *restriction.customerIds);
            keys.customers = co_await storing;
            // Recorded right after the wait, with no suspension in between, so the key is known to
            // whichever side cleans up.
            state->keys.push_back(*keys.customers);
        }
        if (restriction.productIds && !state->cancelled) {
            auto storing = TemporaryIdSet::store(state->db, *restriction.productIds);
            keys.products = co_await storing;
            state->keys.push_back(*keys.products);
        }
        // If the close came while a set was being stored, its handler ran dropKeys before that key
        // was in the list. The late key is therefore dropped here.
        if (state->cancelled) {
            state->dropKeys();
            co_return;
        }
        const SqlExpression where = OrdersFilterQuery::_buildBase(filter, search, keys);
        const bool searching = search && !search->trimmed().isEmpty();
        // The lines decide which orders hold a product, and what a search finds among them.
        const TableSet tables = searching || keys.products ? TableSet{kOrdersTable, kOrderItemsTable} : TableSet{kOrdersTable};
        // A count watch ends in this branch; the row query below is reached only without onCount.
        if (onCount) {
            // The same conditions counted by the database: the number of rows the list would hold.
            QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM \"orders\"");
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where.sql();
            auto query = state->db->customSelect(sql, where.args(), tables);
            state->inner = query.watch(
                [onCount](std::vector<QueryRow> rows) { onCount(rows.empty() ? 0 : int(rows.front().read<qint64>(u"n"))); },
                onError);
            co_return;
        }
        const auto &orders = tableOf<OrdersTable>();
        // The typed select serves just to produce SQL and arguments. It is run as a custom select
        // so that the table set chosen above, which may include the order lines, decides what the
        // watch depends on.
        auto select = state->db->select(orders);
        select.where(where).orderBy({orders.createdAt.desc()});
        auto query = state->db->customSelect(select.sql(), select.args(), tables);
        const AmountSort sort = filter.sort;
        state->inner = query.watch(mappedRows<Order>(
                                       [onRows, sort](std::vector<Order> rows) {
                                           // Sorting happens in memory on every delivery, over
                                           // rows that arrive newest first.
                                           OrdersFilterQuery::_sort(rows, sort);
                                           onRows(std::move(rows));
                                       },
                                       [](const QueryRow &r) { return OrdersTable::mapRow(r, {}); }),
                                   onError);
    } catch (...) {
        // After a close the error is dropped, since nobody listens any more. Keys stored before a
        // failure remain in the state until the subscription is closed.
        if (!state->cancelled && onError)
            onError(std::current_exception());
    }
}

// Exactly one of onRows and onCount is set by the two callers. A null database throws here,
// synchronously, and not through onError. Without a customer or product filter nothing has to be
// awaited, so the query is already being watched when this returns.
WatchSubscription subscribe(std::shared_ptr<AppDatabase> db, OrdersFilterState filter, std::optional<QString> search,
                            std::function<void(std::vector<Order>)> onRows, std::function<void(int)> onCount,
                            WatchErrorHandler onError)
{
    if (!db)
        throw DatabaseException(QStringLiteral("OrdersFilterQuery: the database is closed"));
    auto state = std::make_shared<MatchWatch>();
    state->db = std::move(db);
    startWatch(state, std::move(filter), std::move(search), std::move(onRows), std::move(onCount), std::move(onError));
    // The order matters: the flag stops a coroutine that is still waiting, then the query is
    // closed, and only then do its ids go. Dropped earlier, the ids would be missing from a re-run
    // of the query, which would then match no orders.
    return WatchSubscription([state] {
        state->cancelled = true;
        state->inner.close();
        state->dropKeys();
    });
}

} // namespace

// Returns a key under which the ids can be found until drop is called with it. Keys come from one
// counter for the whole process, so sets held at the same time do not mix, and the same id may be
// stored under several keys. An empty set inserts nothing but still gets a key, which then matches
// no row.
QCoro::Task<qint64> TemporaryIdSet::store(std::shared_ptr<AppDatabase> db, QSet<QString> ids)
{
    static std::atomic<qint64> lastKey{0};
    const qint64 key = ++lastKey;
    auto creating = db->customStatement(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS order_filter_ids "
                                                       "(k INTEGER NOT NULL, id TEXT NOT NULL, PRIMARY KEY (k, id)) WITHOUT ROWID"));
    co_await creating;
    const QStringList all(ids.cbegin(), ids.cend());
    // Inserted in batches to bound the number of arguments per statement; with idsPerInsert + 1
    // ids the second pass inserts a single one.
    for (qsizetype at = 0; at < all.size(); at += idsPerInsert) {
        const qsizetype n = std::min<qsizetype>(idsPerInsert, all.size() - at);
        // SQLite names the first column of a VALUES list column1. The first row is part of this
        // text, so the loop below starts at 1: for three ids the list becomes (?),(?),(?) and the
        // arguments are the key followed by the three ids.
        QString sql = QStringLiteral("INSERT OR IGNORE INTO temp.order_filter_ids (k, id) SELECT ?, column1 FROM (VALUES (?)");
        sql.reserve(sql.size() + n * 5 + 1);
        SqlArgs args;
        args.reserve(size_t(n) + 1);
        args.emplace_back(key);
        args.emplace_back(all.at(at));
        for (qsizetype i = 1; i < n; ++i) {
            sql += QStringLiteral(",(?)");
            args.emplace_back(all.at(at + i));
        }
        sql += QLatin1Char(')');
        auto inserting = db->customStatement(sql, std::move(args));
        co_await inserting;
    }
    co_return key;
}

// Removes the rows of one key and leaves the table, which other watches may be using.
QCoro::Task<void> TemporaryIdSet::drop(std::shared_ptr<AppDatabase> db, qint64 key)
{
    auto deleting = db->customStatement(QStringLiteral("DELETE FROM temp.order_filter_ids WHERE k = ?"), {key});
    co_await deleting;
}

// The column goes into the SQL text as it is, so it must be a name fixed in the code; the key is
// bound as the single argument.
SqlExpression TemporaryIdSet::contains(const QString &column, qint64 key)
{
    return SqlExpression(column + QStringLiteral(" IN (SELECT id FROM temp.order_filter_ids WHERE k = ?)"), {key});
}

WatchSubscription OrdersFilterQuery::watchMatching(std::shared_ptr<AppDatabase> db, OrdersFilterState filter,
                                                   std::optional<QString> search,
                                                   std::function<void(std::vector<Order>)> onRows, WatchErrorHandler onError)
{
    return subscribe(std::move(db), std::move(filter), std::move(search), std::move(onRows), {}, std::move(onError));
}

// Passes no search text, so the number covers the filter alone and can be larger than a list
// narrowed by a search.
WatchSubscription OrdersFilterQuery::watchMatchCount(std::shared_ptr<AppDatabase> db, OrdersFilterState filter,
                                                     std::function<void(int)> onCount, WatchErrorHandler onError)
{
    return subscribe(std::move(db), std::move(filter), std::nullopt, {}, std::move(onCount), std::move(onError));
}

// An absent set means no restriction, while a present but empty one means that nothing can match.
// With no customer left the product lookup is skipped, as it could not change the result.
QCoro::Task<OrderIdRestriction> OrdersFilterQuery::_buildIdStream(std::shared_ptr<AppDatabase> db, OrdersFilterState filter)
{
    OrderIdRestriction restriction;
    if (!filter.customerIsEmpty()) {
        auto resolving = _resolveCustomerIds(db, filter);
        restriction.customerIds = co_await resolving;
        if (restriction.customerIds->isEmpty())
            co_return restriction;
    }
    if (!filter._productIsEmpty()) {
        auto resolving = _resolveProductIds(db, filter);
        restriction.productIds = co_await resolving;
    }
    co_return restriction;
}

// Picked ids alone are returned without asking the database. With a name condition too, both must
// hold: picked {a, b} and names matching {b, c} give {b}.
QCoro::Task<QSet<QString>> OrdersFilterQuery::_resolveCustomerIds(std::shared_ptr<AppDatabase> db, OrdersFilterState filter)
{
    const QSet<QString> picked(filter.customerIds.cbegin(), filter.customerIds.cend());
    if (!picked.isEmpty() && !filter.customerName.isActive())
        co_return picked;
    SqlExpression where(QStringLiteral("is_customer = 1"));
    where = where && filter.customerName.condition(QStringLiteral("name"));
    auto query = db->customSelect(QStringLiteral("SELECT id FROM contacts WHERE ") + where.sql(), where.args());
    auto reading = query.get();
    const std::vector<QueryRow> rows = co_await reading;
    QSet<QString> named = idsOf(rows, u"id");
    co_return picked.isEmpty() ? named : intersect(std::move(named), picked);
}

// The ids within one list are alternatives, while the lists, the name condition and the picked ids
// must all hold together. The filter is taken by value, so the list pointers below stay valid
// across the waits.
QCoro::Task<QSet<QString>> OrdersFilterQuery::_resolveProductIds(std::shared_ptr<AppDatabase> db, OrdersFilterState filter)
{
    const QSet<QString> picked(filter.productIds.cbegin(), filter.productIds.cend());
    if (!filter.productName.isActive() && filter.categoryIds.isEmpty() && filter.brandIds.isEmpty() && filter.unitIds.isEmpty())
        co_return picked;
    // Each list of ids held in the temporary table for as long as the select runs.
    std::vector<qint64> keys;
    // C++ does not allow co_await inside a catch block, so the error is kept here, the keys are
    // dropped on both paths, and it is rethrown afterwards.
    std::exception_ptr failure;
    QSet<QString> found;
    try {
        SqlExpression where = filter.productName.condition(QStringLiteral("name"));
        const std::pair<const QStringList *, const char *> lists[] = {
            {&filter.categoryIds, "category_id"}, {&filter.brandIds, "brand_id"}, {&filter.unitIds, "unit_id"}};
        for (const auto &[list, column] : lists) {
            if (list->isEmpty())
                continue;
            auto storing = TemporaryIdSet::store(db, QSet<QString>(list->cbegin(), list->cend()));
            const qint64 key = co_await storing;
            keys.push_back(key);
            where = where && TemporaryIdSet::contains(QString::fromLatin1(column), key);
        }
        auto query = db->customSelect(QStringLiteral("SELECT id FROM products WHERE ") + where.sql(), where.args());
        auto reading = query.get();
        const std::vector<QueryRow> rows = co_await reading;
        found = idsOf(rows, u"id");
    } catch (...) {
        failure = std::current_exception();
    }
    // The rows have been read into memory by now, so the stored lists are no longer needed.
    for (const qint64 key : keys) {
        auto dropping = dropQuietly(db, key);
        co_await dropping;
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return picked.isEmpty() ? found : intersect(std::move(found), picked);
}

// Joins the active filters with AND; with none active the result is empty and the caller leaves
// out WHERE. Arguments must be given in the order of their placeholders. Columns carry the table
// name so that they stay unambiguous next to the subqueries.
SqlExpression OrdersFilterQuery::_buildBase(const OrdersFilterState &filter, const std::optional<QString> &search,
                                            OrderIdRestrictionKeys keys)
{
    const QString id = QStringLiteral("\"orders\".\"id\"");
    const QString serverId = QStringLiteral("\"orders\".\"server_id\"");
    SqlExpression where;
    if (filter.status)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"order_status\" = ?"), {*filter.status});
    // Both bounds are inclusive. A start at 1500 ms admits seconds from 2 on, an end at 1500 ms
    // admits seconds up to 1.
    if (filter.dateRange.from)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" >= ?"),
                                       {ceilSeconds(filter.dateRange.from->toMSecsSinceEpoch())});
    if (filter.dateRange.to)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"created_at\" <= ?"),
                                       {floorSeconds(filter.dateRange.to->toMSecsSinceEpoch())});
    if (filter.amountRange.min)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"order_amount\" >= ?"), {*filter.amountRange.min});
    if (filter.amountRange.max)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"order_amount\" <= ?"), {*filter.amountRange.max});
    if (!filter.paymentMethods.isEmpty())
        where = where && textIn(QStringLiteral("\"orders\".\"payment_method\""), filter.paymentMethods);
    if (!filter.sources.isEmpty())
        where = where && textIn(QStringLiteral("\"orders\".\"source\""), filter.sources);
    if (filter.returnStatus)
        where = where && SqlExpression(QStringLiteral("\"orders\".\"return_status\" = ?"), {*filter.returnStatus});
    if (filter.syncFlag != TernaryFlag::any)
        where = where && SqlExpression(filter.syncFlag == TernaryFlag::yes ? QStringLiteral("\"orders\".\"synced\" = 1")
                                                                           : QStringLiteral("\"orders\".\"synced\" = 0"));
    if (filter.couponFlag != TernaryFlag::any)
        where = where && SqlExpression(filter.couponFlag == TernaryFlag::yes ? QStringLiteral("\"orders\".\"coupon_code\" IS NOT NULL")
                                                                             : QStringLiteral("\"orders\".\"coupon_code\" IS NULL"));
    if (const std::optional<QString> p = filter.orderNumber.likePattern()) {
        // An order without a server id needs the IS NULL branch: NOT (NULL LIKE ?) is NULL in SQL,
        // which would drop the order although its number does not contain the text.
        if (filter.orderNumber.mode == TextMatchMode::notContains) {
            where = where
                    && SqlExpression(QStringLiteral("NOT (lower(") + id + QStringLiteral(") LIKE ?) AND (") + serverId
                                         + QStringLiteral(" IS NULL OR NOT (lower(") + serverId + QStringLiteral(") LIKE ?))"),
                                     {*p, *p});
        } else {
            where = where
                    && SqlExpression(QStringLiteral("lower(") + id + QStringLiteral(") LIKE ? OR (") + serverId
                                         + QStringLiteral(" IS NOT NULL AND lower(") + serverId + QStringLiteral(") LIKE ?)"),
                                     {*p, *p});
        }
    }
    // Finds the text in the local id, the server id or the product name of at least one line.
    // Blank text adds no condition, which agrees with how startWatch decides whether to watch the
    // lines.
    if (search) {
        const QString text = search->trimmed().toLower();
        if (!text.isEmpty()) {
            const QString s = QLatin1Char('%') + text + QLatin1Char('%');
            where = where
                    && SqlExpression(QStringLiteral("lower(") + id + QStringLiteral(") LIKE ? OR (") + serverId
                                         + QStringLiteral(" IS NOT NULL AND lower(") + serverId + QStringLiteral(") LIKE ?) OR ")
                                         + id
                                         + QStringLiteral(" IN (SELECT order_id FROM order_items WHERE lower(product_name) LIKE ?)"),
                                     {s, s, s});
        }
    }
    if (keys.customers)
        where = where && TemporaryIdSet::contains(QStringLiteral("\"orders\".\"customer_id\""), *keys.customers);
    // One line with a matching product is enough for the order. Only the SQL text of the inner
    // condition is reused, so its key has to be bound again here.
    if (keys.products)
        where = where && SqlExpression(id + QStringLiteral(" IN (SELECT order_id FROM order_items WHERE ")
                                           + TemporaryIdSet::contains(QStringLiteral("product_id"), *keys.products).sql()
                                           + QLatin1Char(')'),
                                       {*keys.products});
    return where;
}

// A stable sort keeps the incoming order among equal amounts: newest first with 5, 9, 5 becomes 9,
// 5, 5 when descending, the newer 5 still ahead. Any other sort value leaves the rows as they
// came.
void OrdersFilterQuery::_sort(std::vector<Order> &orders, AmountSort sort)
{
    if (sort == AmountSort::desc)
        std::stable_sort(orders.begin(), orders.end(), [](const Order &a, const Order &b) { return a.orderAmount > b.orderAmount; });
    else if (sort == AmountSort::asc)
        std::stable_sort(orders.begin(), orders.end(), [](const Order &a, const Order &b) { return a.orderAmount < b.orderAmount; });
}

} // namespace velmora
