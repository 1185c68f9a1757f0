// The purchase order and invoice filters at a large buyer's size: 100,000 orders and 100,000
// invoices with 500,000 lines between them (250,000 each) over 2,000 products. For each list, the
// first rows of the watched list and the first watched count, without criteria and with a product
// name criterion that 10 products meet (1,250 lines of each kind, on 500 orders and 500 invoices),
// each beside the bare SELECT (or join) read once through the database that gives the same rows.
// Times are wall-clock per call, since the reads run on the database thread. Run with
// QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoroTask>
#include <QEventLoop>

#include <memory>

using namespace velmora;

namespace {

constexpr int kDocuments = 100'000;
constexpr int kProducts = 2'000;
constexpr int kLinesPerKind = 250'000;
// "item 001" is met by Item 0010 to Item 0019.
const QString kProductQuery = QStringLiteral("Item 001");

// Blocks the caller until the task has finished while a nested event loop keeps running, so
// answers from the database thread can still arrive.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// One seeded database per benchmark run. The order of the fields matters: folder is made before
// the scope opens the database and is destroyed last, and db can be read only once scope exists.
struct Buyer {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);

    Buyer()
    {
        const SqlArgs counts{qint64(kDocuments)};
        // The arguments are taken by value, so counts can be passed to two inserts. Each insert is
        // waited for, which puts contacts and products in place before the documents and lines
        // that name them.
        auto statement = [this](const QString &sql, SqlArgs args = {}) { wait(db->customStatement(sql, std::move(args))); };
        statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO contacts (id, name, is_supplier) SELECT printf('s-%03d', i), printf('Supplier %03d', i), 1 FROM n"),
                  {qint64(200)});
        statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO products (id, name, selling_price, purchase_price, quantity) "
                                 "SELECT printf('p-%04d', i), printf('Item %04d', i), 10, 4, i % 50 FROM n"),
                  {qint64(kProducts)});
        // One document an hour back from 2026-01-01, a tenth of the invoices deleted.
        statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount, synced) "
                                 "SELECT printf('po-%06d', i), printf('PO-%06d', i), printf('s-%03d', i % 200 + 1), "
                                 "CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' ELSE 'received' END, "
                                 "1767225600 - i * 3600, i % 5000, i % 2 FROM n"),
                  counts);
        // CASE without ELSE gives NULL, so invoices 10, 20, 30 and so on are deleted and 90,000
        // stay live. created_at equals invoice_date, so both would sort the list alike.
        statement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, invoice_date, total, created_at, "
                                 "deleted_at) SELECT printf('pi-%06d', i), printf('INV-%06d', i), printf('s-%03d', i % 200 + 1), "
                                 "CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' ELSE 'paid' END, 1767225600 - i * 3600, "
                                 "i % 5000, 1767225600 - i * 3600, CASE WHEN i % 10 = 0 THEN 1767225600 END FROM n"),
                  counts);
        // Line k of a kind belongs to document (k mod 100,000) + 1 and names product (k * 7 mod 2,000) + 1.
        statement(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < ? - 1) "
                                 "INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                                 "SELECT printf('pol-%06d', k), printf('po-%06d', k % ? + 1), printf('p-%04d', k * 7 % ? + 1), 1, 1, 1 FROM n"),
                  {qint64(kLinesPerKind), qint64(kDocuments), qint64(kProducts)});
        statement(QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < ? - 1) "
                                 "INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                                 "SELECT printf('pil-%06d', k), printf('pi-%06d', k % ? + 1), printf('p-%04d', k * 7 % ? + 1), 1, 1, 1 FROM n"),
                  {qint64(kLinesPerKind), qint64(kDocuments), qint64(kProducts)});
    }
    // The close is waited for first, then the shared handle is dropped, then the scope's providers
    // go. The fields themselves are destroyed after this body, folder last.
    ~Buyer()
    {
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }

    size_t bare(const QString &sql, SqlArgs args = {})
    {
        auto query = db->customSelect(sql, std::move(args));
        return wait(query.get()).size();
    }
    qint64 bareCount(const QString &sql, SqlArgs args = {})
    {
        auto query = db->customSelect(sql, std::move(args));
        return wait(query.getSingle()).at(0).integer();
    }
};

// The first value a watch hands over, with the subscription ended after it.
template <typename Watch> void firstOf(Watch watch)
{
    QEventLoop loop;
    // The callback may run while watch is still being called. The loop is not running then, so
    // quit would have no effect and a later exec would wait for good; the flag makes that case
    // skip exec.
    bool done = false;
    // Declared last, so it is destroyed before the loop and the flag that the callback refers to.
    auto subscription = watch([&] {
        done = true;
        loop.quit();
    });
    if (!done)
        loop.exec();
}

// In lower case to fit lower(p.name) in the SQL below: "%item 001%". It is built from
// kProductQuery and must stay after it, as globals in a file are initialised in the order written.
const QString kPattern = QLatin1Char('%') + kProductQuery.toLower() + QLatin1Char('%');

PurchaseOrdersFilterState ordersByProduct()
{
    PurchaseOrdersFilterState s;
    s.productName = {TextMatchMode::contains, kProductQuery};
    return s;
}

PurchaseInvoicesFilterState invoicesByProduct()
{
    PurchaseInvoicesFilterState s;
    s.productName = {TextMatchMode::contains, kProductQuery};
    return s;
}

// Seeding happens before the loop and so is not timed. One iteration opens a watch, waits for its
// first list and ends it, so the time holds the start and end of the subscription as well as the
// read.
void orderList(benchmark::State &state, PurchaseOrdersFilterState filter)
{
    Buyer buyer;
    size_t rows = 0;
    for (auto _ : state)
        firstOf([&](std::function<void()> done) {
            // rows outlives firstOf and can be captured by reference, but done is a parameter of
            // the outer lambda, which may have returned before the answer comes, so it must be a
            // copy.
            return PurchaseOrdersFilterQuery::watchMatching(buyer.db, filter, [&rows, done](std::vector<PurchaseOrder> r) {
                rows = r.size();
                done();
            });
        });
    state.counters["rows"] = double(rows);
}

void orderCount(benchmark::State &state, PurchaseOrdersFilterState filter)
{
    Buyer buyer;
    int count = 0;
    for (auto _ : state)
        firstOf([&](std::function<void()> done) {
            return PurchaseOrdersFilterQuery::watchMatchCount(buyer.db, filter, [&count, done](int n) {
                count = n;
                done();
            });
        });
    state.counters["rows"] = count;
}

void invoiceList(benchmark::State &state, PurchaseInvoicesFilterState filter)
{
    Buyer buyer;
    size_t rows = 0;
    for (auto _ : state)
        firstOf([&](std::function<void()> done) {
            return PurchaseInvoicesFilterQuery::watchMatching(buyer.db, filter, [&rows, done](std::vector<PurchaseInvoice> r) {
                rows = r.size();
                done();
            });
        });
    state.counters["rows"] = double(rows);
}

void invoiceCount(benchmark::State &state, PurchaseInvoicesFilterState filter)
{
    Buyer buyer;
    int count = 0;
    for (auto _ : state)
        firstOf([&](std::function<void()> done) {
            return PurchaseInvoicesFilterQuery::watchMatchCount(buyer.db, filter, [&count, done](int n) {
                count = n;
                done();
            });
        });
    state.counters["rows"] = count;
}

// The comparison side. count picks the single COUNT value over the number of rows read. product
// must be true just when sql holds the LIKE placeholder, since it decides whether kPattern is
// bound.
void bare(benchmark::State &state, QString sql, bool count, bool product)
{
    Buyer buyer;
    double rows = 0;
    const SqlArgs args = product ? SqlArgs{kPattern} : SqlArgs{};
    for (auto _ : state)
        rows = count ? double(buyer.bareCount(sql, args)) : double(buyer.bare(sql, args));
    // By the seed this is 100,000 orders, or 500 by product, and 90,000 invoices, or 450 by
    // product: the 50 invoices of Item 0014 all have numbers divisible by 10 and are deleted.
    state.counters["rows"] = rows;
}

// IN, not a plain join, so an order counts once however many of its lines match: 500 orders, where
// joining the 1,250 matching lines would repeat each order two or three times.
const QString kOrdersByProduct = QStringLiteral("FROM purchase_orders WHERE id IN (SELECT i.purchase_order_id FROM purchase_order_items i "
                                                "JOIN products p ON p.id = i.product_id WHERE lower(p.name) LIKE ?)");
const QString kInvoicesByProduct = QStringLiteral("FROM purchase_invoices WHERE deleted_at IS NULL AND id IN (SELECT i.purchase_invoice_id "
                                                  "FROM purchase_invoice_items i JOIN products p ON p.id = i.product_id "
                                                  "WHERE lower(p.name) LIKE ?)");

} // namespace

// A fixed iteration count keeps the library from calling the function again to find one, which
// would seed another database each time. Each watched case has the same count as the bare case
// after it.
BENCHMARK_CAPTURE(orderList, all, PurchaseOrdersFilterState{})->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(bare, orderSelect, QStringLiteral("SELECT * FROM purchase_orders ORDER BY date DESC"), false, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(orderList, byProduct, ordersByProduct())->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(bare, orderJoin, QStringLiteral("SELECT * ") + kOrdersByProduct + QStringLiteral(" ORDER BY date DESC"), false, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(orderCount, all, PurchaseOrdersFilterState{})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(bare, orderCount, QStringLiteral("SELECT COUNT(*) FROM purchase_orders"), true, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(orderCount, byProduct, ordersByProduct())->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(bare, orderJoinCount, QStringLiteral("SELECT COUNT(*) ") + kOrdersByProduct, true, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

BENCHMARK_CAPTURE(invoiceList, all, PurchaseInvoicesFilterState{})->Unit(benchmark::kMillisecond)->Iterations(10);
// Sorted by created_at, where the orders use date, and without the deleted invoices.
BENCHMARK_CAPTURE(bare, invoiceSelect,
                  QStringLiteral("SELECT * FROM purchase_invoices WHERE deleted_at IS NULL ORDER BY created_at DESC"), false, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(invoiceList, byProduct, invoicesByProduct())->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(bare, invoiceJoin, QStringLiteral("SELECT * ") + kInvoicesByProduct + QStringLiteral(" ORDER BY created_at DESC"), false,
                  true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(invoiceCount, all, PurchaseInvoicesFilterState{})->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK_CAPTURE(bare, invoiceCount, QStringLiteral("SELECT COUNT(*) FROM purchase_invoices WHERE deleted_at IS NULL"), true, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);
BENCHMARK_CAPTURE(invoiceCount, byProduct, invoicesByProduct())->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(bare, invoiceJoinCount, QStringLiteral("SELECT COUNT(*) ") + kInvoicesByProduct, true, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
