// The order list's filter at a busy shop's size: 100,000 orders with 300,000 lines, 5,000
// customers and 10,000 products. A filter naming 5,000 picked products and 2,000 picked customers
// (its ids held in the connection's temporary table, its orders resolved and then listed by one
// select) beside one bare SQLite statement that binds all 7,000 ids and reads the same rows into
// values of the same columns. Then the same filter's count, as the filter sheet shows it, and the
// unfiltered list. Times are wall-clock per delivered list, since the program's reads run on the
// database thread. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/orders/data/orders_filter_query.h"
#include "support/bare_sqlite.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QEventLoop>

#include <memory>
#include <optional>
#include <vector>

using namespace velmora;

namespace {

constexpr int kOrders = 100'000;
constexpr int kLinesPerOrder = 3;
// Seeded order i goes to customer (i * 7) % 5,000. As 7 shares no factor with 5,000, the orders
// spread evenly, 20 to each customer. Changing either number can upset that balance.
constexpr int kCustomers = 5'000;
constexpr int kProducts = 10'000;
constexpr int kPickedCustomers = 2'000;
// These are half of the products, and with them half of the lines. Line i sells product (i * 7919)
// % 10,000, which gives each product 30 lines, so the picks cover 150,000 of the 300,000.
constexpr int kPickedProducts = 5'000;

// Runs a nested event loop until the task finishes, so other queued events may be handled
// meanwhile. It needs a live application object.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}
// Overload resolution prefers this plain function to the template for tasks without a result.
void wait(QCoro::Task<void> task)
{
    QCoro::waitFor(std::move(task));
}

// The format must take exactly one int and match the printf pattern in the seeding SQL, or the
// filter would name ids that no row has. numbered("c-%05d", 3) gives c-00000, c-00001 and c-00002.
QStringList numbered(const char *format, int n)
{
    QStringList ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i)
        ids << QString::asprintf(format, i);
    return ids;
}

struct Shop {
    // Declared first, so it is constructed before the scope and the database and destroyed after
    // both.
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    OrdersFilterState filter;

    Shop()
    {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Yields i from 0 up to the bound count less one: a count of 3 gives 0, 1, 2. Its
        // placeholder comes first in the joined statement, so the row count must lead each list of
        // values below.
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) ");
        wait(db->customStatement(series + QStringLiteral("INSERT INTO contacts (id, name, is_customer) "
                                                         "SELECT printf('c-%05d', i), printf('Customer %05d', i), 1 FROM n"),
                                 {qint64(kCustomers)}));
        wait(db->customStatement(series + QStringLiteral("INSERT INTO products (id, name, selling_price) "
                                                         "SELECT printf('p-%05d', i), printf('Product %05d', i), 1 FROM n"),
                                 {qint64(kProducts)}));
        // One sale every 20 seconds back from now, each of a customer in turn.
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, payment_method, "
                                    "created_at) SELECT printf('o-%06d', i), CASE WHEN i % 3 = 0 THEN NULL ELSE i END, "
                                    "(i % 997) / 10.0 + 1, CASE i % 4 WHEN 0 THEN 'pending' WHEN 1 THEN 'confirmed' "
                                    "ELSE 'completed' END, printf('c-%05d', (i * 7) % ?), 'cash', ? - i * 20 FROM n"),
            {qint64(kOrders), qint64(kCustomers), now}));
        wait(db->customStatement(
            series + QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                    "SELECT printf('l-%07d', i), printf('o-%06d', i / ?), printf('p-%05d', (i * 7919) % ?), "
                                    "'Product', 1, 1 FROM n"),
            {qint64(kOrders * kLinesPerOrder), qint64(kLinesPerOrder), qint64(kProducts)}));
        // The picks are the lowest numbers of each series. The 2,000 customers own 40,000 orders,
        // and the product condition then narrows these to orders with at least one picked line.
        filter = OrdersFilterState::empty().copyWith(
            {.customerIds = numbered("c-%05d", kPickedCustomers), .productIds = numbered("p-%05d", kPickedProducts)});
    }
    ~Shop()
    {
        // The close is awaited while the scope is still whole; only then is this reference dropped
        // and the scope disposed.
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
};

// Seeded once for every benchmark, and closed before the application object goes.
std::unique_ptr<Shop> g_shop;

// Valid only between the seeding and the reset in main.
Shop &shop()
{
    return *g_shop;
}

// Times one whole watch: subscribing, waiting for the first delivery and unsubscribing. The
// callback has to arrive once exec() is running, because a quit() before that has no effect and
// the loop would go on waiting.
size_t firstList(const OrdersFilterState &filter)
{
    size_t found = 0;
    QEventLoop loop;
    // Declared after found and loop, which its callback captures by reference, so it is destroyed
    // before them.
    WatchSubscription subscription = OrdersFilterQuery::watchMatching(shop().db, filter, std::nullopt, [&](std::vector<Order> rows) {
        found = rows.size();
        loop.quit();
    });
    loop.exec();
    return found;
}

void filteredOrderList(benchmark::State &state)
{
    size_t found = 0;
    for (auto _ : state)
        found = firstList(shop().filter);
    // The count from the last pass, to be held against the bare query's: the two times compare
    // only if both return the same number of rows.
    state.counters["rows"] = double(found);
}

void filteredOrderCount(benchmark::State &state)
{
    int found = 0;
    for (auto _ : state) {
        QEventLoop loop;
        // A new subscription each pass makes every figure a first delivery, not an update to a
        // running watch.
        WatchSubscription subscription = OrdersFilterQuery::watchMatchCount(shop().db, shop().filter, [&](int n) {
            found = n;
            loop.quit();
        });
        loop.exec();
    }
    state.counters["rows"] = found;
}

void unfilteredOrderList(benchmark::State &state)
{
    size_t found = 0;
    for (auto _ : state)
        found = firstList(OrdersFilterState::empty());
    state.counters["rows"] = double(found);
}

// What the list holds of a row, read straight from SQLite.
struct BareOrder {
    QString id;
    // Every third seeded order has no server id, so the empty case is really exercised.
    std::optional<QString> serverId;
    double orderAmount, totalTax, totalDiscount;
    QString orderStatus, returnStatus;
    std::optional<qint64> returnedAt;
    QString paymentMethod;
    std::optional<QString> customerId, couponCode;
    double couponDiscount, paidAmount;
    QString source;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    bool synced;
    qint64 createdAt;
};

// The type is checked first because a NULL column would otherwise become an empty string. fromUtf8
// copies the bytes, which SQLite keeps valid only until the next step.
std::optional<QString> nullableText(sqlite3_stmt *s, int at)
{
    if (sqlite3_column_type(s, at) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, at)), sqlite3_column_bytes(s, at));
}

void bareFilteredQuery(benchmark::State &state)
{
    sqlite3 *bare = nullptr;
    // A second, read-only connection to the same file, used on this thread alone, so the figure
    // includes no hop to the database thread.
    if (sqlite3_open_v2(shop().db->connection()->path().toUtf8().constData(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        state.SkipWithError("the file did not open");
        return;
    }
    // The column order here fixes the indexes 0 to 17 read below; change both together.
    QString sql = QStringLiteral("SELECT id, server_id, order_amount, total_tax, total_discount, order_status, return_status, "
                                 "returned_at, payment_method, customer_id, coupon_code, coupon_discount, paid_amount, source, "
                                 "currency_id, exchange_rate, synced, created_at FROM orders WHERE customer_id IN (");
    for (int i = 0; i < kPickedCustomers; ++i)
        sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
    // IN lists an order once even when several of its lines match, where a join would repeat it.
    sql += QStringLiteral(") AND id IN (SELECT order_id FROM order_items WHERE product_id IN (");
    for (int i = 0; i < kPickedProducts; ++i)
        sql += i ? QStringLiteral(", ?") : QStringLiteral("?");
    sql += QStringLiteral(")) ORDER BY created_at DESC");
    size_t found = 0;
    {
        // Built outside the timed loop and ended by this block, before sqlite3_close, which
        // refuses to close while a statement is still open.
        bench::Statement select(bare, sql.toUtf8().constData());
        for (auto _ : state) {
            // SQLite numbers parameters from 1. Customers take 1 to 2,000 and products 2,001 to
            // 7,000, in the order of the placeholders.
            int at = 1;
            for (const QString &id : shop().filter.customerIds)
                select.text(at++, id);
            for (const QString &id : shop().filter.productIds)
                select.text(at++, id);
            std::vector<BareOrder> rows;
            sqlite3_stmt *s = select.s;
            while (select.step()) {
                BareOrder o;
                o.id = select.column(0);
                o.serverId = nullableText(s, 1);
                o.orderAmount = sqlite3_column_double(s, 2);
                o.totalTax = sqlite3_column_double(s, 3);
                o.totalDiscount = sqlite3_column_double(s, 4);
                o.orderStatus = select.column(5);
                o.returnStatus = select.column(6);
                // SQLite reads a NULL as 0, which would pass for a real time.
                if (sqlite3_column_type(s, 7) != SQLITE_NULL)
                    o.returnedAt = sqlite3_column_int64(s, 7);
                o.paymentMethod = select.column(8);
                o.customerId = nullableText(s, 9);
                o.couponCode = nullableText(s, 10);
                o.couponDiscount = sqlite3_column_double(s, 11);
                o.paidAmount = sqlite3_column_double(s, 12);
                o.source = select.column(13);
                o.currencyId = nullableText(s, 14);
                if (sqlite3_column_type(s, 15) != SQLITE_NULL)
                    o.exchangeRate = sqlite3_column_double(s, 15);
                o.synced = sqlite3_column_int(s, 16) != 0;
                o.createdAt = sqlite3_column_int64(s, 17);
                rows.push_back(std::move(o));
            }
            found = rows.size();
        }
    }
    sqlite3_close(bare);
    state.counters["rows"] = double(found);
}

} // namespace

BENCHMARK(filteredOrderList)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(bareFilteredQuery)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(filteredOrderCount)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(unfilteredOrderList)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so a mistyped one stops the run here,
    // before the slow seeding.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_shop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    // Left to static destruction, the shop would close after app is gone, with no application
    // object for its wait.
    g_shop.reset();
    benchmark::Shutdown();
    return 0;
}
