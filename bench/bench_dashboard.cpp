// The dashboard's twelve figures at a busy shop's size: 100,000 orders with three lines each over
// the last 70 days, 5,000 approved returns and 100,000 products (some low on stock, some with
// batches near their expiry). The figures as the dashboard reads them, beside the bare aggregate
// queries that count and sum the same rows without the windows' bounds, the exact minor-unit sums
// or the row mapping. Times are wall-clock per set of twelve, since the reads run on the database
// thread. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QDateTime>

#include <memory>

using namespace velmora;

namespace {

// At one order every 60 seconds this spans 6,000,000 seconds, a little over 69 days. That reaches
// past all the windows read below, the longest being 30 days back and the previous week.
constexpr int kOrders = 100'000;
constexpr int kProducts = 100'000;
// Spaced 1,200 seconds apart, 5,000 returns span the same 6,000,000 seconds as the orders, so each
// sales window has returns to set against it.
constexpr int kReturns = 5'000;
constexpr qint64 kDay = 86'400;

// Runs an event loop on the calling thread until the task finishes, so plain benchmark code can
// use coroutines. The task is moved because QCoro tasks cannot be copied.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The seeded database and the repository under test. The member order matters: the folder is made
// first and destroyed last, the scope must exist before db is read from it, and now before today
// is derived from it.
struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<DashboardRepository> dashboard;
    // Taken once, so the seeded timestamps and the windows in bareAggregates rest on the same
    // instant, even if seeding runs past midnight.
    QDateTime now = QDateTime::currentDateTime();
    QDateTime today = DashboardCalendar::today(now);

    Shop()
    {
        // Amounts run from 1.0 to 100.6. The CASE tests the cancelled branch first, so order 360,
        // divisible by both 40 and 9, is cancelled and not pending.
        const qint64 at = now.toSecsSinceEpoch();
        // One order every 60 seconds back from now; every fortieth cancelled, every ninth pending.
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO orders (id, order_amount, order_status, created_at) "
                           "SELECT printf('ord-%06d', i), (i % 997) / 10.0 + 1, "
                           "CASE WHEN i % 40 = 0 THEN 'cancelled' WHEN i % 9 = 0 THEN 'pending' ELSE 'completed' END, "
                           "? - i * 60 FROM n"),
            {qint64(kOrders), at}));
        // Must follow the orders, since it selects from them. The modulo keeps product numbers
        // within 0 to 99,999: rowid 1 gives products 20, 33 and 46 with quantities 1.1, 2.1 and
        // 3.1. Because 7 shares no factor with 100,000, consecutive rowids spread the lines evenly
        // over the products.
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM k WHERE j < 3) "
                           "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax, discount) "
                           "SELECT o.id || '-' || k.j, o.id, printf('p-%06d', (o.rowid * 7 + k.j * 13) % ?), 'line', "
                           "k.j + (o.rowid % 3) / 10.0, (o.rowid % 50) + k.j, 0.5, 0 FROM orders o, k"),
            {qint64(kProducts)}));
        // Numbering starts at 0 to match the modulo used for the order lines. Stock runs from 0 to
        // 249.5, and 20 in every 500 products fall below 10. Every fiftieth product has an expiry
        // date, 0 to 80 days ahead in steps of ten: product 100 gets 10 days, product 150 gets 60.
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                           "INSERT INTO products (id, name, selling_price, quantity, active, expiry_date, expiry_alert_days) "
                           "SELECT printf('p-%06d', i), printf('Product %06d', i), 5, (i % 500) / 2.0, i % 17 <> 0, "
                           "CASE WHEN i % 50 = 0 THEN ? + (i % 90) * ? END, CASE WHEN i % 100 = 0 THEN 10 END FROM n"),
            {qint64(kProducts), at, kDay}));
        // Needs the products in place. Each product with an expiry date gets one batch that
        // expires three days earlier, so the batch date and the product date can give different
        // answers. Every third rowid leaves its batch empty, which makes the query fall back on
        // the product's own date.
        wait(db->customStatement(
            QStringLiteral("INSERT INTO product_batches (id, product_id, expiry_date, remaining_quantity) "
                           "SELECT 'b-' || id, id, expiry_date - 3 * ?, CASE WHEN rowid % 3 = 0 THEN 0 ELSE 4 END "
                           "FROM products WHERE expiry_date IS NOT NULL"),
            {kDay}));
        // Every fourth return is pending, which leaves 3,750 approved ones for the sums.
        wait(db->customStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                           "INSERT INTO sales_returns (id, return_number, return_date, status, total_amount, created_at) "
                           "SELECT printf('r-%05d', i), 'R', ? - i * 1200, CASE WHEN i % 4 = 0 THEN 'pending' ELSE 'approved' END, "
                           "(i % 40) + 0.25, ? - i * 1200 FROM n"),
            {qint64(kReturns), at, at}));
        // Read only after all rows are in, so nothing the repository does from here on meets a
        // half-filled database.
        dashboard = scope->read(dashboardRepositoryProvider);
    }
    // The repository lets go of the database before it is closed, and the close is awaited while
    // the scope is still alive. The scope is disposed of last.
    ~Shop()
    {
        dashboard.reset();
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }

    // Fetches the whole result and returns its row count, not its values. An aggregate without
    // GROUP BY counts as one row even when nothing matches.
    qint64 rows(const QString &sql, SqlArgs args = {}) const
    {
        auto query = db->customSelect(sql, std::move(args));
        return qint64(wait(query.get()).size());
    }
};

// Awaits the reads one after another, so the time is their sum with no overlap. The arguments are
// taken by value so the coroutine frame keeps them alive across each suspension. The total mixes
// order counts with list sizes and serves only to use every result.
QCoro::Task<qint64> twelveFigures(std::shared_ptr<DashboardRepository> d, QDateTime today)
{
    const QDateTime week = DashboardCalendar::weekStart(today);
    const QDateTime month = DashboardCalendar::monthStart(today);
    qint64 seen = 0;
    seen += (co_await d->getStats()).todayOrders;
    seen += (co_await d->getStatsWithTrend()).stats.todayOrders;
    seen += qint64((co_await d->getRecentOrders()).size());
    seen += qint64((co_await d->getLowStockProducts()).size());
    seen += qint64((co_await d->getHourlyRevenue(today)).size());
    seen += qint64((co_await d->getHourlyRevenue(DashboardCalendar::addDays(today, -1))).size());
    seen += qint64((co_await d->getWeeklyRevenue(week)).size());
    seen += qint64((co_await d->getWeeklyRevenue(DashboardCalendar::addDays(week, -7))).size());
    seen += qint64((co_await d->getDailyRevenue(month.date().year(), month.date().month())).size());
    seen += qint64((co_await d->getOrderStatusDistribution()).size());
    seen += qint64((co_await d->getTopSellingProducts()).size());
    seen += qint64((co_await d->getExpiringProducts()).size());
    co_return seen;
}

void dashboardFigures(benchmark::State &state)
{
    // Built before the timed loop, so seeding is not measured; all iterations read the same rows.
    Shop shop;
    qint64 seen = 0;
    for (auto _ : state)
        seen = wait(twelveFigures(shop.dashboard, shop.today));
    state.counters["seen"] = double(seen);
}

// The same twelve figures as plain GROUP BY queries: what the database cannot avoid doing.
void bareAggregates(benchmark::State &state)
{
    Shop shop;
    const qint64 day = shop.today.toSecsSinceEpoch();
    const qint64 week = DashboardCalendar::weekStart(shop.today).toSecsSinceEpoch();
    const qint64 month = DashboardCalendar::monthStart(shop.today).toSecsSinceEpoch();
    // Today plus the 29 days before it, 30 calendar days in all.
    const qint64 recent = day - 29 * kDay;
    // Windows here include their start and exclude their end, so neighbouring ones never count a
    // row twice.
    const QString sales = QStringLiteral("SELECT COUNT(*), SUM(order_amount) FROM orders WHERE created_at >= ? AND created_at < ? "
                                         "AND order_status <> 'cancelled' AND COALESCE(pending_deletion, 0) = 0");
    const QString returns = QStringLiteral("SELECT SUM(total_amount) FROM sales_returns WHERE status = 'approved' "
                                           "AND return_date >= ? AND return_date < ?");
    // Groups by the local calendar day. A day without orders gives no row.
    const QString byDay = QStringLiteral("SELECT date(created_at, 'unixepoch', 'localtime') AS d, COUNT(*), SUM(order_amount) "
                                         "FROM orders WHERE created_at >= ? AND created_at < ? GROUP BY d");
    const QString returnsByDay = QStringLiteral("SELECT date(return_date, 'unixepoch', 'localtime') AS d, SUM(total_amount) "
                                                "FROM sales_returns WHERE status = 'approved' AND return_date >= ? "
                                                "AND return_date < ? GROUP BY d");
    const QString byHour = QStringLiteral("SELECT strftime('%H', created_at, 'unixepoch', 'localtime') AS h, SUM(order_amount) "
                                          "FROM orders WHERE created_at >= ? AND created_at < ? GROUP BY h");
    const QString returnsByHour = QStringLiteral("SELECT strftime('%H', return_date, 'unixepoch', 'localtime') AS h, "
                                                 "SUM(total_amount) FROM sales_returns WHERE status = 'approved' "
                                                 "AND return_date >= ? AND return_date < ? GROUP BY h");
    qint64 seen = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter shows one set of figures and not the sum of ten.
        seen = 0;
        seen += shop.rows(sales, {day, day + kDay}) + shop.rows(returns, {day, day + kDay});
        seen += shop.rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE active = 1), "
                                         "(SELECT COUNT(*) FROM contacts WHERE is_customer = 1)"));
        // The trend figure: today and the seven days before it. The next two statements repeat
        // today's totals and the counts, because the trend read stands for a complete set of stats
        // of its own.
        seen += shop.rows(byDay, {day - 7 * kDay, day + kDay}) + shop.rows(returnsByDay, {day - 7 * kDay, day + kDay});
        seen += shop.rows(sales, {day, day + kDay}) + shop.rows(returns, {day, day + kDay});
        seen += shop.rows(QStringLiteral("SELECT (SELECT COUNT(*) FROM products WHERE active = 1), "
                                         "(SELECT COUNT(*) FROM contacts WHERE is_customer = 1)"));
        seen += shop.rows(QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC LIMIT 5"));
        seen += shop.rows(QStringLiteral("SELECT * FROM products WHERE active = 1 AND quantity < 10 ORDER BY quantity, name LIMIT 10"));
        seen += shop.rows(byHour, {day, day + kDay}) + shop.rows(returnsByHour, {day, day + kDay});
        seen += shop.rows(byHour, {day - kDay, day}) + shop.rows(returnsByHour, {day - kDay, day});
        seen += shop.rows(byDay, {week, week + 7 * kDay}) + shop.rows(returnsByDay, {week, week + 7 * kDay});
        seen += shop.rows(byDay, {week - 7 * kDay, week}) + shop.rows(returnsByDay, {week - 7 * kDay, week});
        // 31 days cover the longest month. In a shorter one the window runs into the next month,
        // which adds nothing, as no seeded row lies in the future.
        seen += shop.rows(byDay, {month, month + 31 * kDay}) + shop.rows(returnsByDay, {month, month + 31 * kDay});
        seen += shop.rows(QStringLiteral("SELECT order_status, COUNT(*) AS n FROM orders WHERE created_at >= ? "
                                         "GROUP BY order_status ORDER BY n DESC"),
                          {recent});
        // The LIMIT saves little here: every product's revenue must be summed before the top five
        // are known.
        seen += shop.rows(QStringLiteral("SELECT oi.product_id, SUM(oi.quantity), SUM(oi.price * oi.quantity) AS revenue "
                                         "FROM order_items oi JOIN orders o ON o.id = oi.order_id WHERE o.created_at >= ? "
                                         "GROUP BY oi.product_id ORDER BY revenue DESC LIMIT 5"),
                          {recent});
        // The stock test on batches sits in the ON clause, so a product without a filled batch
        // keeps its row and is judged by its own date. Product 300 expires 30 days from now,
        // normally just past the limit counted from midnight, but its filled batch expires at 27
        // days and brings it in.
        seen += shop.rows(QStringLiteral("SELECT p.*, MIN(b.expiry_date) FROM products p LEFT JOIN product_batches b "
                                         "ON b.product_id = p.id AND b.remaining_quantity > 0 WHERE p.active = 1 "
                                         "AND p.quantity > 0 GROUP BY p.id "
                                         "HAVING COALESCE(MIN(b.expiry_date), p.expiry_date) <= ? + 30 * 86400"),
                          {day});
    }
    state.counters["seen"] = double(seen);
}

} // namespace

// With a fixed iteration count each function is entered once, so each benchmark seeds its shop a
// single time.
BENCHMARK(dashboardFigures)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(bareAggregates)->Unit(benchmark::kMillisecond)->Iterations(10);
