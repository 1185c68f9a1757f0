/*
 * Computes the dashboard's figures from the local database: sales less approved returns, product
 * and customer counts, top products, order statuses, low stock and expiring goods. Time ranges are
 * half-open and cut at local calendar days by DashboardCalendar, so a moment on a boundary belongs
 * to the later range only. The money figures first read the base currency's scale, let SQL add
 * whole minor units at that scale, and turn the sums back into Money with the same scale. Sums
 * over several days use one query per table, with windowIndex numbering the days in SQL and
 * windowOf reading the number back.
 */
#include "features/dashboard/data/dashboard_repository.h"

#include "core/db/database_error.h"
#include "core/platform/clock.h"
#include "core/platform/scope_reader.h"
#include "core/utils/money.h"
#include "features/contacts/data/shown_contacts.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/orders/data/order_line_sql.h"

#include <QTime>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const QString kCancelled = QStringLiteral("cancelled");
// Compared as exact text with sales_returns.status; only returns with this status are subtracted,
// both here and in _getApprovedReturnsAmount.
const QString kApproved = QStringLiteral("approved");

// The sales of [start, end) less their approved returns, in minor units, per slot of the local
// time: `slot` is the strftime field that numbers it ("%d" the day of the month, "%H" the hour),
// and slots from `count` on are dropped. A return is placed by the slot of the date it is
// selected by, so that one made later for an earlier day lands in that day.
QCoro::Task<std::vector<qint64>> netPerSlot(std::shared_ptr<AppDatabase> db, QString slot, int scale, QDateTime start, QDateTime end,
                                            int count)
{
    const qint64 places = scale;
    // Slots start at zero because GROUP BY yields no row for a slot without sales or returns.
    std::vector<qint64> perSlot(size_t(count), 0);
    // Orders are added with sign 1 and returns with -1. With orders of 5000 and returns of 1200 in
    // slot 14, that slot ends at 3800; a slot with more returns than sales goes negative.
    const auto add = [&perSlot, count](const std::vector<QueryRow> &rows, qint64 sign) {
        for (const QueryRow &row : rows) {
            const qint64 n = row.readNullable<qint64>(u"n").value_or(0);
            if (n >= 0 && n < count)
                perSlot[size_t(n)] += sign * row.readNullable<qint64>(u"total").value_or(0);
        }
    };
    // The arguments follow the question marks from left to right: the strftime field, the scale,
    // then the two bounds. An order made at 14:35 local time gets n = 14 with "%H".
    auto orderQuery = db->customSelect(QStringLiteral("SELECT CAST(strftime(?, created_at, 'unixepoch', 'localtime') AS INTEGER) "
                                                      "AS n, COALESCE(SUM(money_minor(order_amount, ?)), 0) AS total "
                                                      "FROM orders WHERE created_at >= ? AND created_at < ? GROUP BY n"),
                                       {slot, places, start, end}, {QStringLiteral("orders")});
    auto orders = orderQuery.get();
    const std::vector<QueryRow> ordersRows = co_await orders;
    add(ordersRows, 1);
    auto returnQuery = db->customSelect(QStringLiteral("SELECT CAST(strftime(?, return_date, 'unixepoch', 'localtime') AS INTEGER) "
                                                       "AS n, COALESCE(SUM(money_minor(total_amount, ?)), 0) "
                                                       "AS total FROM sales_returns WHERE status = ? AND return_date >= ? "
                                                       "AND return_date < ? GROUP BY n"),
                                        {slot, places, kApproved, start, end}, {QStringLiteral("sales_returns")});
    auto returns = returnQuery.get();
    const std::vector<QueryRow> returnsRows = co_await returns;
    add(returnsRows, -1);
    co_return perSlot;
}
const QString kPending = QStringLiteral("pending");

// An absurd alert window would put the bound past the last date a QDateTime holds; a quarter of a
// million days keeps every product with any expiry inside it.
constexpr qint64 kLongestAlertDays = 250'000;
// The database pre-selects the expiring products by whole 24-hour days; a calendar day is at most
// an hour longer, so this much slack lets the exact test below see every candidate.
constexpr qint64 kCalendarSlackSecs = 2 * 3600;

// Which window between consecutive bounds a row's column falls in, as a SQL expression; the caller
// keeps the rows to [first bound, last bound). The bounds are bound values, never text.
QString windowIndex(const QString &column, const std::vector<QDateTime> &bounds, SqlArgs &args)
{
    // N + 1 bounds make N windows. A single window needs no CASE and adds nothing to `args`.
    const int windows = int(bounds.size()) - 1;
    if (windows <= 1)
        return QStringLiteral("0");
    QString sql = QStringLiteral("CASE");
    // Only the inner bounds are tested, in ascending order, so the first one above the value
    // decides. Eight bounds give seven windows: a value below bounds[1] is 0, one below bounds[6]
    // but not below bounds[5] is 5, and the rest fall to ELSE 6. Six values are pushed to `args`
    // here, so the caller must place this expression in its SQL exactly where they stand in the
    // argument order.
    for (int i = 1; i < windows; ++i) {
        sql += QStringLiteral(" WHEN ") + column + QStringLiteral(" < ? THEN ") + QString::number(i - 1);
        args.push_back(bounds[size_t(i)]);
    }
    sql += QStringLiteral(" ELSE ") + QString::number(windows - 1) + QStringLiteral(" END");
    return sql;
}

// Consecutive local midnights from `first`, `days` + 1 of them.
std::vector<QDateTime> dayBounds(const QDateTime &first, int days)
{
    std::vector<QDateTime> bounds;
    bounds.reserve(size_t(days) + 1);
    for (int i = 0; i <= days; ++i)
        bounds.push_back(DashboardCalendar::addDays(first, i));
    return bounds;
}

// Reads the number that windowIndex gave the row as `k`. The clamp keeps it a valid index, and
// needs `windows` to be at least 1.
int windowOf(const QueryRow &row, int windows)
{
    const qint64 k = row.readNullable<qint64>(u"k").value_or(0);
    return int(std::clamp<qint64>(k, 0, windows - 1));
}

} // namespace

namespace DashboardCalendar {

QDateTime midnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

// The conversion to local time must come before the date is taken, since `now` may be in UTC:
// 22:30 UTC is already 01:30 of the next day at UTC+3.
QDateTime today(const QDateTime &now)
{
    return midnight(now.toLocalTime().date());
}

// Weeks start on Monday, which Qt numbers 1. A Wednesday (3) goes back two days and a Sunday (7)
// six.
QDateTime weekStart(const QDateTime &day)
{
    const QDate date = day.toLocalTime().date();
    return midnight(date.addDays(-(date.dayOfWeek() - 1)));
}

QDateTime monthStart(const QDateTime &day)
{
    const QDate date = day.toLocalTime().date();
    return midnight(QDate(date.year(), date.month(), 1));
}

// Moves by calendar days and keeps the local time of day. Adding 86,400 seconds per day would
// drift off midnight across a clock change, where a local day lasts 23 or 25 hours.
QDateTime addDays(const QDateTime &from, int days)
{
    const QDateTime local = from.toLocalTime();
    return QDateTime(local.date().addDays(days), local.time(), Qt::LocalTime);
}

// Goes back to the first of the month before adding, so the day never has to be shortened to fit:
// 31 January plus one month is 1 February. Negative `months` go backwards.
QDateTime addMonths(const QDateTime &monthStart, int months)
{
    const QDate date = monthStart.toLocalTime().date();
    return midnight(QDate(date.year(), date.month(), 1).addMonths(months));
}

} // namespace DashboardCalendar

// From 200 to 250 is 25 percent. A previous value of zero or less gives no usable base (net sales
// can be negative after returns), so any positive current value then counts as 100 and anything
// else as 0.
double dashboardChangePercent(double previous, double current)
{
    if (previous > 0)
        return (current - previous) / previous * 100.0;
    return current > 0 ? 100.0 : 0.0;
}

// Seven entries in each series, the same length getStatsWithTrend produces, so that a reader can
// index both results alike.
DashboardStatsWithTrend DashboardStatsWithTrend::zeros()
{
    DashboardStatsWithTrend out;
    out.salesSeries.assign(7, Money());
    out.ordersSeries.assign(7, 0.0);
    return out;
}

DashboardRepository::DashboardRepository(Sources sources) : _sources(std::move(sources)) {}

// Throws both when no database source is set and when the source gives null. Callers keep the
// returned pointer in a local, which holds the database alive while their coroutine is suspended.
std::shared_ptr<AppDatabase> DashboardRepository::_db() const
{
    auto db = _sources.database ? _sources.database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("DashboardRepository: the database is closed"));
    return db;
}

// Takes the pointer by value: the read works on a reference to the database, and the parameter
// owns it until the read has finished.
QCoro::Task<int> DashboardRepository::_scale(std::shared_ptr<AppDatabase> db) const
{
    // Read once per figure, from the table: a figure's query and its reading then use the same
    // places, also in the first moments after start, before the currency list is in memory.
    auto reading = readBaseCurrencyScale(*db);
    co_return co_await reading;
}

// Falls back to the system time when there is no clock. That fallback is in UTC, so days must be
// cut through DashboardCalendar and not from its date directly.
QDateTime DashboardRepository::now() const
{
    std::shared_ptr<Clock> clock = _sources.clock ? _sources.clock() : nullptr;
    return clock ? clock->now() : QDateTime::currentDateTimeUtc();
}

// Counts and sums the orders of each window in one query, leaving out cancelled orders and those
// waiting for deletion. An order without a status is kept, because COALESCE turns its null into an
// empty text before the comparison. `bounds` must not be empty; a single bound gives an empty
// result.
QCoro::Task<std::vector<DashboardRepository::SalesAggregate>>
DashboardRepository::_getSalesAggregate(std::vector<QDateTime> bounds, int scale) const
{
    auto db = _db();
    const int windows = int(bounds.size()) - 1;
    // The order of the pushes has to match the SQL below: the scale, the inner bounds from
    // windowIndex, the first and last bound, then the excluded status.
    SqlArgs args{qint64(scale)};
    const QString k = windowIndex(QStringLiteral("created_at"), bounds, args);
    args.push_back(bounds.front());
    args.push_back(bounds.back());
    args.push_back(kCancelled);
    auto query = db->customSelect(QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(money_minor(order_amount, ?)), 0) "
                                                 "AS total, ")
                                      + k
                                      + QStringLiteral(" AS k FROM orders WHERE created_at >= ? AND created_at < ? "
                                                       "AND COALESCE(order_status, '') <> ? "
                                                       "AND COALESCE(pending_deletion, 0) = 0 GROUP BY k"),
                                  std::move(args), {QStringLiteral("orders")});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // Windows without orders bring no row and keep the aggregate's initial values.
    std::vector<SalesAggregate> out(size_t(std::max(windows, 0)));
    for (const QueryRow &row : rows) {
        SalesAggregate &a = out[size_t(windowOf(row, windows))];
        a.orderCount += row.read<qint64>(u"n");
        a.grossMinor += row.read<qint64>(u"total");
    }
    co_return out;
}

QCoro::Task<std::vector<qint64>> DashboardRepository::_getOrderRevenue(std::vector<QDateTime> bounds, int scale) const
{
    return _sumPerWindow({.table = QStringLiteral("orders"), .amount = QStringLiteral("order_amount"), .time = QStringLiteral("created_at")},
                         {}, std::move(bounds), scale);
}

// Places a return by its own date and not by that of the order it belongs to, so it lowers the day
// it was made on.
QCoro::Task<std::vector<qint64>> DashboardRepository::_getApprovedReturnsAmount(std::vector<QDateTime> bounds, int scale) const
{
    return _sumPerWindow({.table = QStringLiteral("sales_returns"),
                          .amount = QStringLiteral("total_amount"),
                          .time = QStringLiteral("return_date"),
                          .filter = QStringLiteral("status = ? AND ")},
                         {kApproved}, std::move(bounds), scale);
}

// The shared query behind the per-window sums. Table, column and filter texts are joined into the
// SQL as they stand, so they must be fixed names from the code, while values go through
// `filterArgs`. A filter has to end in " AND ", because the time condition follows it directly; an
// empty one adds nothing.
QCoro::Task<std::vector<qint64>> DashboardRepository::_sumPerWindow(SummedColumn column, SqlArgs filterArgs, std::vector<QDateTime> bounds,
                                                                   int scale) const
{
    auto db = _db();
    const int windows = int(bounds.size()) - 1;
    SqlArgs args{qint64(scale)};
    const QString k = windowIndex(column.time, bounds, args);
    // The filter's values go between the inner bounds and the outer ones, since the filter stands
    // after the window expression and before the time condition in the SQL.
    for (SqlValue &value : filterArgs)
        args.push_back(std::move(value));
    args.push_back(bounds.front());
    args.push_back(bounds.back());
    auto query = db->customSelect(QStringLiteral("SELECT COALESCE(SUM(money_minor(") + column.amount + QStringLiteral(", ?)), 0) AS total, ")
                                      + k + QStringLiteral(" AS k FROM ") + column.table + QStringLiteral(" WHERE ") + column.filter
                                      + column.time + QStringLiteral(" >= ? AND ") + column.time + QStringLiteral(" < ? GROUP BY k"),
                                  std::move(args), {column.table});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<qint64> out(size_t(std::max(windows, 0)), 0);
    for (const QueryRow &row : rows)
        out[size_t(windowOf(row, windows))] += row.read<qint64>(u"total");
    co_return out;
}

// Reads the scale once and passes it to both sums, so that sales and returns are in the same minor
// units and can be subtracted. The result carries the scale for the conversion back to Money.
QCoro::Task<DashboardRepository::NetSales> DashboardRepository::_netSales(std::vector<QDateTime> bounds) const
{
    NetSales out;
    auto scaling = _scale(_db());
    out.scale = co_await scaling;
    auto selling = _getSalesAggregate(bounds, out.scale);
    out.sales = co_await selling;
    auto returning = _getApprovedReturnsAmount(bounds, out.scale);
    out.returns = co_await returning;
    co_return out;
}

QCoro::Task<DashboardStats> DashboardRepository::_counts() const
{
    auto db = _db();
    // A customer whose delete waits for the server is gone for the user already, as in the lists.
    const QString sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE active = ?) AS products, "
                                       "(SELECT COUNT(*) FROM contacts WHERE is_customer = ? AND %1) AS customers")
                            .arg(shownContactSql());
    auto query = db->customSelect(sql,
                                  {true, true}, {QStringLiteral("products"), QStringLiteral("contacts")});
    // Two scalar subqueries without a FROM give exactly one row, even when both tables are empty,
    // so getSingle fits.
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    DashboardStats stats;
    stats.totalProducts = int(row.read<qint64>(u"products"));
    stats.totalCustomers = int(row.read<qint64>(u"customers"));
    co_return stats;
}

QCoro::Task<DashboardStats> DashboardRepository::getStats() const
{
    auto counting = _counts();
    DashboardStats stats = co_await counting;
    // One day makes two bounds, today's and tomorrow's midnight, and so one window at index 0.
    auto netting = _netSales(dayBounds(DashboardCalendar::today(now()), 1));
    const NetSales today = co_await netting;
    stats.todaySales = today.amount(0);
    stats.todayOrders = int(today.sales[0].orderCount);
    co_return stats;
}

QCoro::Task<DashboardStatsWithTrend> DashboardRepository::getStatsWithTrend() const
{
    auto counting = _counts();
    DashboardStatsWithTrend out;
    out.stats = co_await counting;
    const QDateTime today = DashboardCalendar::today(now());
    // The seven windows end with today: on 10 March they run from 4 to 10 March, with index 6 for
    // today and 5 for yesterday.
    auto netting = _netSales(dayBounds(DashboardCalendar::addDays(today, -6), 7));
    const NetSales week = co_await netting;
    for (size_t i = 0; i < 7; ++i) {
        out.salesSeries.push_back(week.amount(i));
        out.ordersSeries.push_back(double(week.sales[i].orderCount));
    }
    // Today's figures are taken from the series, so the headline numbers equal the last point of
    // the trend without another query.
    out.stats.todaySales = out.salesSeries[6];
    out.stats.todayOrders = int(week.sales[6].orderCount);
    out.salesChangePercent = dashboardChangePercent(out.salesSeries[5].toDouble(), out.salesSeries[6].toDouble());
    out.ordersChangePercent = dashboardChangePercent(out.ordersSeries[5], out.ordersSeries[6]);
    co_return out;
}

// Ranks products by revenue over the lines of orders made since midnight kRecentDays days ago. A
// line of 750 minor units with 38 added as tax and 50 taken off as discount counts as 738. The
// scale is bound three times, once for each of these three conversions.
QCoro::Task<std::vector<TopProductData>> DashboardRepository::getTopSellingProducts() const
{
    auto db = _db();
    const QDateTime since = DashboardCalendar::addDays(DashboardCalendar::today(now()), -kRecentDays);
    auto scaling = _scale(db);
    const int scale = co_await scaling;
    // Each line's price × quantity is rounded once, by the money type, before the lines are added:
    // a fractional quantity's product in binary can land a minor unit off. Equal revenues keep the
    // order in which their products were first sold.
    auto query = db->customSelect(
        QStringLiteral("SELECT oi.product_id AS product_id, SUM(oi.quantity) AS quantity, "
                       "SUM(money_times_minor(oi.price, oi.quantity, ?) + money_minor(")
            + orderLineTaxSql(QStringLiteral("oi")) + QStringLiteral(", ?) - money_minor(") + orderLineDiscountSql(QStringLiteral("oi"))
            + QStringLiteral(", ?)) AS revenue, MIN(oi.rowid) AS first_seen, p.name AS name, p.name_ar AS name_ar "
                       "FROM order_items oi JOIN orders o ON o.id = oi.order_id LEFT JOIN products p ON p.id = oi.product_id "
                       "WHERE o.created_at >= ? GROUP BY oi.product_id ORDER BY revenue DESC, first_seen ASC LIMIT ?"),
        {qint64(scale), qint64(scale), qint64(scale), since, qint64(kTopProductsLimit)},
        {QStringLiteral("order_items"), QStringLiteral("orders"), QStringLiteral("products")});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<TopProductData> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows) {
        TopProductData item;
        const QString productId = row.read<QString>(u"product_id");
        const std::optional<QString> name = row.readNullable<QString>(u"name");
        // The LEFT JOIN keeps lines whose product row is gone. Such a product is shown under its
        // id, and without an Arabic name.
        item.name = name.value_or(productId);
        item.nameAr = name ? row.readNullable<QString>(u"name_ar") : std::nullopt;
        item.quantity = row.readNullable<double>(u"quantity").value_or(0);
        item.revenue = Money::fromMinor(row.readNullable<qint64>(u"revenue").value_or(0), scale);
        out.push_back(std::move(item));
    }
    co_return out;
}

QCoro::Task<std::vector<OrderStatusData>> DashboardRepository::getOrderStatusDistribution() const
{
    auto db = _db();
    const QDateTime since = DashboardCalendar::addDays(DashboardCalendar::today(now()), -kRecentDays);
    // An empty or null status is counted as pending. GROUP BY 1 groups by that computed column, so
    // these orders merge with the ones stored as pending instead of forming a second entry.
    auto query = db->customSelect(QStringLiteral("SELECT CASE WHEN COALESCE(order_status, '') = '' THEN ? ELSE order_status END "
                                                 "AS status, COUNT(*) AS n FROM orders WHERE created_at >= ? "
                                                 "GROUP BY 1 ORDER BY n DESC, status ASC"),
                                  {kPending, since}, {QStringLiteral("orders")});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    // The total has to be complete before any share is computed: 3 orders of 8 give 37.5 percent.
    // Without orders the result is an empty list.
    qint64 total = 0;
    for (const QueryRow &row : rows)
        total += row.read<qint64>(u"n");
    std::vector<OrderStatusData> out;
    out.reserve(rows.size());
    for (const QueryRow &row : rows) {
        const qint64 n = row.read<qint64>(u"n");
        out.push_back({row.read<QString>(u"status"), int(n), total > 0 ? double(n) / double(total) * 100.0 : 0.0});
    }
    co_return out;
}

// Gives one entry for each day of the month, with day 1 at index 0 and zero for days without
// sales. A month that does not exist throws, and the exception reaches the caller when the task is
// awaited.
QCoro::Task<std::vector<DailyRevenue>> DashboardRepository::getDailyRevenue(int year, int month) const
{
    auto db = _db();
    const QDate first(year, month, 1);
    if (!first.isValid())
        throw std::invalid_argument("DashboardRepository.getDailyRevenue: no such month");
    const QDateTime start = DashboardCalendar::midnight(first);
    const QDateTime end = DashboardCalendar::midnight(first.addMonths(1));
    auto scaling = _scale(db);
    const int scale = co_await scaling;
    const int days = first.daysInMonth();
    // "%d" numbers days from 1, so one more slot than there are days is needed. A month of 30 days
    // gets 31 slots, of which slot 0 stays unused and 1 to 30 are read below.
    auto netting = netPerSlot(db, QStringLiteral("%d"), scale, start, end, days + 1);
    const std::vector<qint64> perDay = co_await netting;
    std::vector<DailyRevenue> out;
    out.reserve(size_t(days));
    for (int d = 1; d <= days; ++d)
        out.push_back({Money::fromMinor(perDay[size_t(d)], scale)});
    co_return out;
}

QCoro::Task<std::vector<DailyRevenue>> DashboardRepository::getWeeklyRevenue(QDateTime weekStart) const
{
    // The seven days start at the time of day that `weekStart` carries, since addDays keeps it;
    // pass a local midnight, as DashboardCalendar::weekStart returns, to get calendar days.
    const std::vector<QDateTime> bounds = dayBounds(weekStart, 7);
    auto scaling = _scale(_db());
    const int scale = co_await scaling;
    auto selling = _getOrderRevenue(bounds, scale);
    const std::vector<qint64> sales = co_await selling;
    auto returning = _getApprovedReturnsAmount(bounds, scale);
    const std::vector<qint64> returns = co_await returning;
    std::vector<DailyRevenue> out;
    out.reserve(7);
    for (size_t i = 0; i < 7; ++i)
        out.push_back({Money::fromMinor(sales[i] - returns[i], scale)});
    co_return out;
}

// Always gives 24 entries, by the hour shown on the local clock. When clocks go back, both passes
// of the repeated hour add up in one entry; an hour skipped when they go forward stays zero.
QCoro::Task<std::vector<HourlyRevenue>> DashboardRepository::getHourlyRevenue(QDateTime day) const
{
    auto db = _db();
    const QDate date = day.toLocalTime().date();
    const QDateTime start = DashboardCalendar::midnight(date);
    const QDateTime end = DashboardCalendar::midnight(date.addDays(1));
    auto scaling = _scale(db);
    const int scale = co_await scaling;
    auto netting = netPerSlot(db, QStringLiteral("%H"), scale, start, end, 24);
    const std::vector<qint64> perHour = co_await netting;
    std::vector<HourlyRevenue> out;
    out.reserve(24);
    for (int h = 0; h < 24; ++h)
        out.push_back({h, Money::fromMinor(perHour[size_t(h)], scale)});
    co_return out;
}

QCoro::Task<std::vector<Product>> DashboardRepository::getLowStockProducts() const
{
    auto db = _db();
    const auto &p = db->products();
    auto query = db->select(p);
    // In SQLite the unary plus leaves the value unchanged but keeps an index on `active` from
    // being used for this condition, so the planner has to find the rows another way, such as by
    // quantity.
    query.where(SqlExpression(QStringLiteral("+") + p.active.sql() + QStringLiteral(" = 1")) && p.quantity.lessThan(kLowStockBelow))
        .orderBy({p.quantity.asc(), p.name.asc()})
        .limit(kLowStockLimit);
    auto read = query.get();
    co_return co_await read;
}

QCoro::Task<std::vector<Order>> DashboardRepository::getRecentOrders() const
{
    auto db = _db();
    const auto &o = db->orders();
    auto query = db->select(o);
    // Sorting comes before the limit, so the newest orders are the ones kept.
    query.orderBy({o.createdAt.desc()}).limit(kRecentOrdersLimit);
    auto read = query.get();
    co_return co_await read;
}

// Finds stocked, active products whose expiry falls within their alert window or has passed. SQL
// makes a slightly wide selection in whole seconds, then the loop applies the exact calendar
// limit. Both take the earliest expiry among batches with stock left, and the product's own date
// only when there is none; a change to that choice or to the alert days must be made in both
// places.
QCoro::Task<std::vector<ExpiringProductInfo>> DashboardRepository::getExpiringProducts() const
{
    auto db = _db();
    const QDateTime present = now();
    const QDateTime today = DashboardCalendar::today(present);
    // For 30 alert days the bound is today's midnight plus 2,592,000 seconds plus 7,200 of slack.
    // If clocks go back in between, the true limit lies 3,600 seconds later than the plain sum,
    // which the slack covers. The first argument already contains today and the slack together.
    auto query = db->customSelect(
        QStringLiteral("SELECT p.*, b.first_expiry AS first_expiry FROM products p LEFT JOIN "
                       "(SELECT product_id, MIN(expiry_date) AS first_expiry FROM product_batches WHERE remaining_quantity > 0 "
                       "AND expiry_date IS NOT NULL AND deleted_at IS NULL GROUP BY product_id) b ON b.product_id = p.id "
                       "WHERE +p.active = ? AND p.quantity > 0 AND COALESCE(b.first_expiry, p.expiry_date) IS NOT NULL "
                       "AND COALESCE(b.first_expiry, p.expiry_date) <= ? + (CASE WHEN COALESCE(p.expiry_alert_days, 0) >= 1 "
                       "THEN MIN(p.expiry_alert_days, ?) ELSE ? END) * 86400 "
                       "ORDER BY COALESCE(b.first_expiry, p.expiry_date) ASC, p.name ASC"),
        {true, today.toSecsSinceEpoch() + kCalendarSlackSecs, kLongestAlertDays, qint64(kDefaultExpiryAlertDays)},
        {QStringLiteral("products"), QStringLiteral("product_batches")});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    std::vector<ExpiringProductInfo> out;
    for (const QueryRow &row : rows) {
        Product product = ProductsTable::mapRow(row);
        std::optional<QDateTime> expiry = row.readNullable<QDateTime>(u"first_expiry");
        if (!expiry)
            expiry = product.expiryDate;
        if (!expiry || !expiry->isValid())
            continue;
        // A missing, zero or negative setting means the default. The cap is applied before the
        // cast to int below, so a huge stored value cannot overflow it.
        const qint64 alertDays = product.expiryAlertDays && *product.expiryAlertDays >= 1
                                     ? std::min(*product.expiryAlertDays, kLongestAlertDays)
                                     : qint64(kDefaultExpiryAlertDays);
        // The limit itself is included: an expiry at exactly midnight, alertDays days from today,
        // is still listed.
        if (*expiry > DashboardCalendar::addDays(today, int(alertDays)))
            continue;
        ExpiringProductInfo info;
        info.expiryDate = *expiry;
        // Compared with the present moment and not with midnight, so goods that expired earlier
        // today are marked expired while daysLeft is still 0.
        info.isExpired = *expiry <= present;
        // Counted from today's midnight: an expiry 36 hours after it gives 1, one 12 hours before
        // it gives 0 and one 36 hours before it gives -1.
        info.daysLeft = int(today.secsTo(*expiry) / 86'400); // C++ division truncates toward zero
        // The product is moved only here, after its expiry date and alert days have been read.
        info.product = std::move(product);
        out.push_back(std::move(info));
    }
    co_return out;
}

// Hands over readers instead of the objects themselves. _db() and now() call them at each use, so
// the repository does not hold on to a database or clock between calls.
std::shared_ptr<DashboardRepository> makeDashboardRepository(Ref &ref)
{
    DashboardRepository::Sources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.clock = scopeReader(ref, clockProvider);
    return std::make_shared<DashboardRepository>(std::move(sources));
}

} // namespace velmora
