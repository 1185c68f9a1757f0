// The reports that ask the server first, at a busy shop's size: 100,000 orders over the last year
// with 300,000 lines, 100,000 purchase invoices with 300,000 lines, and 100,000 products (one in
// fifty with three variants). Each local fallback is computed through its repository with the
// device offline (on the database thread, its figures mapped to money), beside the bare query that
// reads the same rows (SQLite's C interface on the calling thread). The paged reading is measured
// on 200 pages of 50 rows: decoding their bytes and reading the rows, beside decoding alone. Times
// are wall-clock per report; on a busy machine compare the medians of --benchmark_repetitions=3.
// Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr qint64 kOrders = 100'000; // three lines each
constexpr qint64 kInvoices = 100'000; // three lines each
constexpr qint64 kProducts = 100'000;
// Each contact is both customer and supplier, so these 2,000 rows serve the orders and the
// purchase invoices alike.
constexpr qint64 kCustomers = 2'000;
// In seconds, like the epoch timestamps the tables store; the bare queries use it to widen their
// date range.
constexpr qint64 kDay = 86'400;
constexpr int kPages = 200;

// Runs an event loop until the task ends, so a QCoreApplication must exist before the first call
// and until the last one, the one in Shop's destructor included.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Fills the tables parents first: variants are selected from products, order lines from orders and
// invoice lines from invoices, so a child insert moved ahead of its parent would add no rows.
// Apart from the clock, each value follows from the row number, so every run measures the same
// data.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    // Read once, so that orders and invoices count back from the same moment. Row 0 is dated now
    // and each later row about 315 seconds earlier, which puts row 99,999 just under 365 days
    // back.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const auto run = [&db](const QString &sql, SqlArgs args = {}) { wait(db->customStatement(sql, std::move(args))); };
    run(QStringLiteral("INSERT INTO units (id, name) VALUES ('u0', 'pcs'), ('u1', 'box')"));
    // The recursion stops at ? - 1, giving p0 to p99999. Quantities run from -4.5 to 34.5, so
    // negative and fractional stock both occur. Every hundredth product is inactive (p99, p199),
    // leaving 99,000 active; these never fall on a product with variants, whose numbers are
    // multiples of 50.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO products (id, name, code, selling_price, quantity, reorder_level, has_variants, unit_id, active) "
                       "SELECT 'p' || i, 'Product ' || i, 'C' || i, 10, i % 40 - 5 + 0.5, i % 7, i % 50 = 0, 'u' || (i % 2), i % 100 <> 99 FROM n"),
        {kProducts});
    // 2,000 products times three gives 6,000 variants. Product p50 gets p50-1, p50-2 and p50-3
    // with quantities 3, 6 and 9 and reorder levels 1, 2 and 3.
    run(QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, quantity, reorder_level, active) "
                       "SELECT id || '-' || v.k, id, 'Size ' || v.k, code || '-' || v.k, v.k * 3, v.k, 1 FROM products, "
                       "(SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) v WHERE has_variants = 1"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO contacts (id, name, is_customer, is_supplier) SELECT 'c' || i, 'Contact ' || i, 1, 1 FROM n"),
        {kCustomers});
    // Of every 50 orders one is cancelled, five are pending and 44 completed; the first two cases
    // cannot meet, as a number ending in 49 or 99 never ends in 3. Half the orders have no server
    // id and two thirds no customer, so the reports meet NULL in both columns. The arguments must
    // follow the order of the question marks in the text.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, source, created_at) "
                       "SELECT 'o' || i, CASE WHEN i % 2 = 0 THEN 's' || i END, 30, "
                       "CASE WHEN i % 50 = 49 THEN 'cancelled' WHEN i % 10 = 3 THEN 'pending' ELSE 'completed' END, "
                       "CASE WHEN i % 3 = 0 THEN 'c' || (i % ?) END, 'pos', ? - (i * 365 * 86400) / ? FROM n"),
        {kOrders, kCustomers, now, kOrders});
    // substr drops the leading 'o' to get the order's number back: o10 has the lines p70, p83 and
    // p96. As 7 shares no factor with 100,000, each of the three line positions reaches every
    // product once, so each product is sold in exactly three lines. Quantities are 1, 1.5 and 2,
    // prices 10, 11 and 12, and the middle line alone has a discount, of 1.
    run(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, price, discount) "
                       "SELECT o.id || '-' || k.k, o.id, 'p' || ((CAST(substr(o.id, 2) AS INTEGER) * 7 + k.k * 13) % ?), NULL, "
                       "'Product', 1 + k.k * 0.5, 10 + k.k, k.k % 2 FROM orders o, "
                       "(SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) k"),
        {kProducts});
    // A quarter are drafts. Every fortieth invoice, from i39 on, carries a deletion time, which
    // makes 2,500 that the purchase report's bare query has to leave out.
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, status, invoice_date, deleted_at) "
                       "SELECT 'i' || i, CASE WHEN i % 2 = 0 THEN 'si' || i END, 'PI-' || i, 'c' || (i % ?), "
                       "CASE WHEN i % 4 = 0 THEN 'draft' ELSE 'approved' END, ? - (i * 365 * 86400) / ?, "
                       "CASE WHEN i % 40 = 39 THEN ? END FROM n"),
        {kInvoices, kCustomers, now, kInvoices, now});
    // Built like the order lines: i10 buys p110, p111 and p112 in quantities 2, 3 and 4 at 4.5
    // each, with totals 9, 13.5 and 18.
    run(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                       "SELECT pi.id || '-' || k.k, pi.id, 'p' || ((CAST(substr(pi.id, 2) AS INTEGER) * 11 + k.k) % ?), 2 + k.k, 4.5, "
                       "(2 + k.k) * 4.5 FROM purchase_invoices pi, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) k"),
        {kProducts});
    // Comes last, because SQLite's planner statistics describe the tables as they stand when it
    // runs; gathered earlier they would speak of empty tables and could lead to other query plans.
    run(QStringLiteral("ANALYZE"));
}

// The seeded database and both ways into it: the scope for the repositories and the bare
// connection for the plain queries. The members' order matters: folder is made first and destroyed
// last, so it outlives the scope and the database, and db is read from a scope that already
// exists.
struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    // Owned here and closed in the destructor. sqlite3_close refuses a connection that still has
    // open statements, so each Statement on it has to end first; the benchmarks keep theirs as
    // locals.
    sqlite3 *bare = nullptr;

    Shop()
    {
        // Set before any report is asked for, so that no timed run includes a try at the server.
        scope->read(connectivityMonitorProvider)->setOnline(false);
        seed(db);
        // Opened after the seeding, since a read-only open does not create a missing file.
        // SQLITE_OPEN_NOMUTEX drops the connection's own locking, so it must not be used from two
        // threads at once.
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the seeded file");
    }
    ~Shop()
    {
        // The order counts: the bare reader goes first, then the database is closed and waited for
        // while its scope is still there, then the last reference held here is dropped, and only
        // then is the scope disposed of.
        sqlite3_close(bare);
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
};

// A pointer rather than a static object, so that main decides when it is built and destroyed; its
// destructor needs an event loop and therefore the application object.
std::unique_ptr<Shop> theShop;

// Valid only between the making and the reset of theShop in main; outside that span it would
// dereference null. The benchmark functions run within it.
Shop &shop()
{
    return *theShop;
}

// Runs the statement once per iteration, reading every row's columns as text or number.
void bareQuery(benchmark::State &state, const char *sql, const std::function<void(Statement &)> &bind)
{
    // Prepared before the loop, so the times cover binding, stepping and reading but not the
    // parsing of the SQL.
    Statement query(shop().bare, sql);
    double sum = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        bind(query);
        // Set back for each run, so the counter shows the rows of one run and not the sum over all
        // of them.
        rows = 0;
        while (query.step()) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(query.s); ++c) {
                // The type is asked for each cell, as SQLite types values and not columns. Text
                // adds its length in bytes, since reading it as a double would time a conversion
                // instead; NULL reads as 0.
                if (sqlite3_column_type(query.s, c) == SQLITE_TEXT)
                    sum += sqlite3_column_bytes(query.s, c);
                else
                    sum += sqlite3_column_double(query.s, c);
            }
        }
    }
    // Keeps the sum in use, so the compiler cannot drop the column reads that feed it.
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(rows);
}

QDateTime yearAgo()
{
    return QDateTime::currentDateTime().addYears(-1);
}

void salesPerformance(benchmark::State &state)
{
    // Fetched outside the loop, so making the repository is not timed; the other local reports do
    // the same.
    auto repository = shop().scope->read(salesPerformanceRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getSalesPerformance(yearAgo(), QStringLiteral("desc"), QDateTime::currentDateTime())).items.size();
    state.counters["rows"] = double(rows);
}

void bareSalesPerformance(benchmark::State &state)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The range runs from 366 days back to a day ahead, wider than the seeded year, so no row
    // falls out while the benchmarks run. A line's revenue is price times quantity less discount:
    // 11 * 1.5 - 1 = 15.5 for an order's middle line. The seeded variant ids are all NULL, which
    // GROUP BY treats as one value, so there is one group per product.
    bareQuery(state,
              "SELECT oi.product_id, oi.variant_id, SUM(oi.quantity), SUM(oi.price * oi.quantity - COALESCE(oi.discount, 0)), "
              "COUNT(DISTINCT oi.order_id) FROM order_items oi JOIN orders o ON oi.order_id = o.id WHERE oi.product_id <> '' "
              "AND o.order_status = 'completed' AND o.pending_deletion = 0 AND o.created_at >= ? AND o.created_at <= ? "
              "GROUP BY oi.product_id, oi.variant_id",
              [now](Statement &s) { s.integer(1, now - 366 * kDay).integer(2, now + kDay); });
}

void soldGoods(benchmark::State &state)
{
    auto repository = shop().scope->read(soldGoodsRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getSoldGoods(yearAgo(), QDateTime::currentDateTime())).items.size();
    state.counters["rows"] = double(rows);
}

void bareSoldGoods(benchmark::State &state)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Pending orders count here, unlike in the sales query; only the cancelled ones are left out
    // by status. The LEFT JOIN keeps the orders without a customer, which an inner join would
    // lose.
    bareQuery(state,
              "SELECT oi.id, oi.product_id, oi.product_name, oi.quantity, oi.price, oi.discount, o.id, o.server_id, o.order_status, "
              "o.source, o.created_at, c.name FROM orders o JOIN order_items oi ON oi.order_id = o.id "
              "LEFT JOIN contacts c ON c.id = o.customer_id WHERE o.order_status <> 'cancelled' AND o.pending_deletion = 0 "
              "AND o.created_at >= ? AND o.created_at <= ?",
              [now](Statement &s) { s.integer(1, now - 366 * kDay).integer(2, now + kDay); });
}

void purchasedGoods(benchmark::State &state)
{
    auto repository = shop().scope->read(purchasedGoodsRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getPurchasedGoods(yearAgo(), QDateTime::currentDateTime())).items.size();
    state.counters["rows"] = double(rows);
}

void barePurchasedGoods(benchmark::State &state)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Drafts stay in and deleted invoices go, which leaves 97,500 invoices with 292,500 lines.
    bareQuery(state,
              "SELECT it.id, it.product_id, p.name, it.quantity, it.unit_price, it.total, pi.id, pi.server_id, pi.invoice_number, "
              "pi.status, pi.invoice_date, c.name FROM purchase_invoices pi JOIN purchase_invoice_items it ON it.purchase_invoice_id = pi.id "
              "LEFT JOIN products p ON p.id = it.product_id LEFT JOIN contacts c ON c.id = pi.supplier_id "
              "WHERE pi.deleted_at IS NULL AND pi.invoice_date >= ? AND pi.invoice_date <= ?",
              [now](Statement &s) { s.integer(1, now - 366 * kDay).integer(2, now + kDay); });
}

void inventory(benchmark::State &state)
{
    auto repository = shop().scope->read(inventoryReportRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getInventoryReport(std::nullopt)).items.size();
    state.counters["rows"] = double(rows);
}

void bareInventory(benchmark::State &state)
{
    // The unary plus keeps SQLite from using an index on active, so the table is scanned; nearly
    // every row matches, and looking each one up through an index would cost more. The product
    // query does the same.
    Statement variants(shop().bare, "SELECT id, product_id, name, code, quantity, reorder_level FROM product_variants WHERE +active = 1");
    bareQuery(state,
              "SELECT p.id, p.name, p.code, p.quantity, p.reorder_level, p.has_variants, u.name FROM products p "
              "LEFT JOIN units u ON u.id = p.unit_id WHERE +p.active = 1",
              [&variants](Statement &) {
                  while (variants.step())
                      benchmark::DoNotOptimize(sqlite3_column_double(variants.s, 4));
              });
}

// 200 pages of 50 rows as the server sends them, without "meta".
const std::vector<QByteArray> &pages(bool inventoryRows)
{
    // Each kind is built on its first call and kept to the end of the program, so the returned
    // reference stays valid. Callers fetch the pages before their loop, which keeps the building
    // out of the times.
    static std::vector<QByteArray> goods;
    static std::vector<QByteArray> stock;
    std::vector<QByteArray> &out = inventoryRows ? stock : goods;
    if (!out.empty())
        return out;
    for (int p = 0; p < kPages; ++p) {
        Json rows = Json::array();
        for (int i = 0; i < 50; ++i) {
            // Runs on across the pages: page index 2 holds rows 100 to 149, and the last row is
            // 9,999.
            const int n = p * 50 + i;
            // Purchased rows come three to an invoice (rows 0 to 2 belong to invoice 0) and their
            // product ids repeat after 997. The unit price is text while the total is a number, so
            // the reader has to take both forms.
            if (inventoryRows)
                rows.push_back(Json{{"id", n}, {"name", "Product " + std::to_string(n)}, {"code", "C" + std::to_string(n)},
                                    {"quantity", n % 40}, {"effective_threshold", 5}, {"unit", "pcs"}, {"has_variants", 0},
                                    {"category", "General"}, {"unit_cost", 4.5}, {"total_value", 180}});
            else
                rows.push_back(Json{{"id", n}, {"product_id", n % 997}, {"product_name", "Product " + std::to_string(n)},
                                    {"supplier_name", "Supplier"}, {"quantity", 3}, {"unit_price", "4.50"}, {"total", 13.5},
                                    {"date", "2025-03-01"}, {"invoice_number", "PI-" + std::to_string(n)}, {"invoice_id", n / 3},
                                    {"invoice_status", "approved"}});
        }
        // Each page carries the same summary, whose total counts the rows of all pages, 10,000,
        // and not its own 50.
        out.push_back(toJsonBytes(Json{{"data", rows}, {"summary", Json{{"total_items", kPages * 50}}}}));
    }
    return out;
}

void pagedPurchasedGoods(benchmark::State &state)
{
    const auto &bodies = pages(false);
    size_t rows = 0;
    for (auto _ : state) {
        // New for each run, because the pages are gathered into these two; kept between runs they
        // would carry over the rows of the run before.
        PurchasedGoodsData data;
        PurchasedGoodsRepository::Paging paging;
        for (int p = 0; p < kPages; ++p)
            PurchasedGoodsRepository::_readPage(*parseJson(bodies[std::size_t(p)]), p + 1, 2, data, paging);
        // Called once, after the last page has been read into data and paging.
        PurchasedGoodsRepository::_finish(data, paging, 2);
        rows = data.items.size();
    }
    state.counters["rows"] = double(rows);
}

void pagedInventory(benchmark::State &state)
{
    const auto &bodies = pages(true);
    size_t rows = 0;
    for (auto _ : state) {
        InventoryReportData data;
        // Starts as an empty object, is handed to each page's reading in turn, and is then used by
        // the finishing step.
        Json summary = Json::object();
        for (int p = 0; p < kPages; ++p)
            InventoryReportRepository::_readPage(*parseJson(bodies[std::size_t(p)]), p + 1, data, summary);
        InventoryReportRepository::_finish(data, summary);
        rows = data.items.size();
    }
    state.counters["rows"] = double(rows);
}

// The floor for the two paged reports: the same bytes decoded, with only the rows counted. The
// difference from the paged times is what reading rows into the report's types costs.
void bareParse(benchmark::State &state, bool inventoryRows)
{
    const auto &bodies = pages(inventoryRows);
    size_t size = 0;
    for (auto _ : state) {
        size = 0;
        for (const QByteArray &body : bodies)
            size += parseJson(body)->at("data").size();
    }
    state.counters["rows"] = double(size);
}

} // namespace

int main(int argc, char **argv)
{
    // Made before the shop and, as a local of main, destroyed after it.
    QCoreApplication app(argc, argv);
    // Each report is followed by its bare counterpart, so the two stand next to each other in the
    // output.
    const std::pair<const char *, std::function<void(benchmark::State &)>> pairs[] = {
        {"salesPerformance/local 12 months", salesPerformance},
        {"bare/salesPerformance 12 months", bareSalesPerformance},
        {"soldGoods/local 12 months", soldGoods},
        {"bare/soldGoods 12 months", bareSoldGoods},
        {"purchasedGoods/local 12 months", purchasedGoods},
        {"bare/purchasedGoods 12 months", barePurchasedGoods},
        {"inventory/local", inventory},
        {"bare/inventory", bareInventory},
        {"purchasedGoods/200 pages", pagedPurchasedGoods},
        {"bare/parse 200 purchased pages", [](benchmark::State &s) { bareParse(s, false); }},
        {"inventory/200 pages", pagedInventory},
        {"bare/parse 200 inventory pages", [](benchmark::State &s) { bareParse(s, true); }},
    };
    // A fixed count of five runs, in place of the library's own search for a long enough one,
    // bounds the time spent on the slow reports.
    for (const auto &[name, fn] : pairs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(5);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Built only after the arguments have been accepted, so a mistyped flag ends the program
    // before the long seeding.
    theShop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reset by hand while the application object is alive, since closing the database waits on an
    // event loop.
    theShop.reset();
    return 0;
}
