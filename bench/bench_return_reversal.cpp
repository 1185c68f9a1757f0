// 100,000 sales returns on an offline device, offscreen. bareSelect: the approved returns, newest
// first, stepped bare on the calling thread with every column read; liveQuery: the same rows
// through the return store's live list, from subscribing to the first delivery. scrollStep: one
// 80 px step of the sales return list (every return, as the screen opens) and its paint, as a
// frame. storeReverse: a 500-line approved return reversed by the store (its row and lines read,
// the status, 500 stock moves, the sale's return status from the returns left, the queued
// reversal); bareReverse: the same reads and writes with prepared statements in one bare
// transaction. Both list reads use the program's index on (status, return_date). The counters p50_ms and p99_ms are
// the median and the 99th percentile of the single runs. Run with QT_LOGGING_RULES="velmora.debug=false",
// as the tests do: the store's diagnostic lines otherwise cost more than its statements.
#include "core/db/app_database.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/platform/uuid.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/ui/screens/return_list_screen.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include "support/percentiles.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;
using velmora::bench::exec;
using velmora::bench::Statement;

namespace {

// The seed takes a row's status from i % 3, so 33,334 of these are approved (i = 1, 4, up to
// 100,000). The row checks further down compare with kReturns / 3 = 33,333 and follow this number.
constexpr int kReturns = 100'000;
constexpr int kProducts = 10'000;
constexpr int kLines = 500;
// Also the iteration count of both reversal benchmarks in main. An iteration uses up one return
// for good, so the seed, the ids and the iterations must share this number: the store takes
// rev-000 to rev-019, the bare side rev-020 to rev-039.
constexpr int kReversals = 20; // for each of the store and the bare side
const QString kOrder = QStringLiteral("o-000001");

constexpr const char *kListSql = "SELECT * FROM sales_returns WHERE status = ? ORDER BY return_date DESC";

// Turns a coroutine into a blocking call: waitFor runs a nested event loop until the task
// finishes, so results that reach this thread as events still arrive while the benchmark waits.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The seed and both reversal loops build ids here, so a plain counter finds a seeded return: 7
// gives rev-007.
QString reversible(int i)
{
    return QString::asprintf("rev-%03d", i);
}

// The returns in three statuses, dated out of insertion order so the list sorts; 50 customers; a
// sale of 1,000 of each of 500 products with, for each side, 20 approved returns of one of each.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    // Keeps the whole seed in one transaction. Otherwise each statement would commit by itself,
    // and the loop at the end alone issues 80.
    wait(db->customStatement(QStringLiteral("BEGIN")));
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                            "INSERT INTO products (id, name, code, selling_price, purchase_price, quantity) "
                                            "SELECT printf('p-%06d', i), 'Product ' || i, 'C' || i, 10, 6, 100000 FROM n"),
                             {qint64(kProducts)}));
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                                            "INSERT INTO contacts (id, name, is_customer) SELECT printf('c-%02d', i), 'Customer ' || i, 1 FROM n")));
    // The first parameter is the row count, the second the modulus of the date. 7919 shares no
    // factor with 100,000, so the dates are distinct minutes in scattered order: row 12 lies
    // 95,028 minutes back, row 13 only 2,947. The contact, i % 50 + 1, stays within the 50
    // customers above.
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                            "INSERT INTO sales_returns (id, return_number, contact_id, return_date, status, total_amount, "
                                            "tax_amount, synced, created_at) "
                                            "SELECT printf('sr-%06d', i), 'SR-' || i, printf('c-%02d', i % 50 + 1), "
                                            "1700000000 - (i * 7919 % ?) * 60, "
                                            "CASE i % 3 WHEN 0 THEN 'draft' WHEN 1 THEN 'approved' ELSE 'reversed' END, "
                                            "i % 900 + 10, 0, 1, 1700000000 FROM n"),
                             {qint64(kReturns), qint64(kReturns)}));
    // The amount is that of the lines below: 500 lines of 1,000 units at 10 make 5,000,000.
    wait(db->customStatement(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, return_status, returned_at, created_at) "
                                            "VALUES (?, 5000000, 'completed', 'partial', 1700000000, 1700000000)"),
                             {kOrder}));
    wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                            "INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) "
                                            "SELECT 'oi-' || i, ?, printf('p-%06d', i * 17 % ? + 1), 'Product', 1000, 10 FROM n"),
                             {qint64(kLines), kOrder, qint64(kProducts)}));
    // The 40 returns start out approved, as a reversal requires, and 5,000 is 500 lines of one
    // unit at 10. Together they return 20,000 of the 500,000 units sold, hence the order's partial
    // status.
    for (int r = 0; r < 2 * kReversals; ++r) {
        wait(db->customStatement(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, contact_id, return_date, status, "
                                                "total_amount, tax_amount, synced, created_at) "
                                                "VALUES (?, ?, ?, 'c-01', 1700000000, 'approved', 5000, 0, 0, 1700000000)"),
                                 {reversible(r), QString(QStringLiteral("SR-REV-") + QString::number(r)), kOrder}));
        // The product expression must match the one for order_items, so that a return holds only
        // products the order sold. The return id is bound twice, as the prefix of the line id
        // (rev-000-1) and as the parent key.
        wait(db->customStatement(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                                "INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, "
                                                "unit_price, total) "
                                                "SELECT ? || '-' || i, ?, printf('p-%06d', i * 17 % ? + 1), 'Product', 1, 10, 10 FROM n"),
                                 {qint64(kLines), reversible(r), reversible(r), qint64(kProducts)}));
    }
    wait(db->customStatement(QStringLiteral("COMMIT")));
}

// Members are built in the order they are declared: the test folder before the scope whose
// database is opened and seeded in the constructor, and the offline monitor before the scope that
// takes it as an override. Keep that order. The window needs a QApplication, so the first use must
// come after main has created one.
struct Store {
    test::TestEnvironment folder;
    std::shared_ptr<ConnectivityMonitor> offline = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    // Nothing leaves the machine: the device is offline and no tenant is signed in.
    std::unique_ptr<ProviderScope> scope =
        std::make_unique<ProviderScope>(std::vector<ProviderOverride>{connectivityMonitorProvider.overrideWithValue(offline)});
    QWidget window;

    Store()
    {
        seed(scope->read(appDatabaseProvider));
        scope->bind(&window);
        window.resize(1100, 800);
        window.show();
    }
};

// The first call pays for the seed, so the benchmarks call it before they start a clock. Later
// calls get the same database, with whatever earlier benchmarks changed in it: returns reversed by
// one stay reversed for the next.
Store &store()
{
    static Store *s = new Store; // lives to the end of the run
    return *s;
}

using bench::percentiles;

// Opens a second connection to the file the store already has open. There is no CREATE flag, so
// store() must have run first or the open fails. With NOMUTEX the connection must not be used by
// two threads at once. The caller closes it.
sqlite3 *openBare()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(appDatabaseFilePath()).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    // The store's own connection may hold a lock; this waits up to five seconds for it instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void bareSelect(benchmark::State &state)
{
    store();
    sqlite3 *db = openBare();
    std::vector<double> ms;
    int rows = 0;
    {
        // The enclosing block ends the statement's life before sqlite3_close, which refuses to
        // close a connection that still has unfinalized statements.
        Statement list(db, kListSql);
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            list.text(1, QStringLiteral("approved"));
            // Counted afresh on each pass, so the check and the counter after the loop describe
            // the last one.
            rows = 0;
            const int columns = sqlite3_column_count(list.s);
            while (list.step()) {
                // SQLite extracts a column's value when it is asked for, so stepping alone would
                // leave out much of the cost of a row. DoNotOptimize keeps the otherwise unused
                // result alive.
                for (int col = 0; col < columns; ++col)
                    benchmark::DoNotOptimize(sqlite3_column_text(list.s, col));
                ++rows;
            }
            const double elapsed = clock.nsecsElapsed() / 1e6;
            ms.push_back(elapsed);
            // The benchmark is registered with manual time, which is given in seconds, while the
            // percentiles are kept in milliseconds.
            state.SetIterationTime(elapsed / 1e3);
        }
    }
    sqlite3_close(db);
    // A third of the bulk, and the returns kept for reversing.
    if (rows < kReturns / 3)
        state.SkipWithError("the query found too few rows");
    state.counters["rows"] = rows;
    percentiles(state, std::move(ms));
}

void liveQuery(benchmark::State &state)
{
    Store &s = store();
    auto returns = s.scope->read(returnRepositoryProvider);
    std::vector<double> ms;
    size_t rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The callback holds references to this flag and to rows. The subscription is closed
        // before the flag goes out of scope at the end of the pass.
        bool done = false;
        auto sub = returns->watchSalesReturns(QStringLiteral("approved"), [&](std::vector<SalesReturn> found) {
            rows = found.size();
            done = true;
        });
        // The delivery comes through this thread's event loop. An event may be unrelated to the
        // list, so the flag is tested again after each batch.
        while (!done)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Each pass needs a subscription of its own, so this one ends here. The clock is read
        // afterwards, so closing counts towards the time.
        sub.close();
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    if (rows < size_t(kReturns / 3))
        state.SkipWithError("the live list found too few rows");
    state.counters["rows"] = double(rows);
    percentiles(state, std::move(ms));
}

void scrollStep(benchmark::State &state)
{
    Store &s = store();
    auto *screen = new SalesReturnListScreen(&s.window);
    screen->resize(s.window.size());
    screen->show();
    // Waits for the data and for the first cards built from it, so that loading does not fall into
    // the first measured step. The extra processEvents after the loop lets remaining events
    // settle.
    while (screen->rows().empty() || screen->cards().isEmpty())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QApplication::processEvents();
    AdaptiveItemGridBase *grid = screen->grid();
    QScrollBar *bar = grid->verticalScrollBar();
    QPixmap canvas(grid->viewport()->size());
    std::vector<double> ms;
    std::vector<double> paints; // the render alone
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Past the end of the list the position returns to the top: with a maximum of 200 it runs
        // 80, 160, 0, 80. The 500 passes cover at most 40,000 px.
        value += 80;
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        // No event loop runs between the steps, so the work the scroll posted is delivered by
        // hand. Deferred deletes need the second call, since a plain sendPostedEvents does not
        // carry them out here; discarded widgets would otherwise pile up over the run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Marks the end of the scroll work and the start of the paint. If this reads 0.5 ms and
        // the total is 2.5 ms, the paint took 2.0 ms.
        const qint64 painting = clock.nsecsElapsed();
        grid->viewport()->render(&canvas);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        paints.push_back(elapsed - painting / 1e6);
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    std::sort(paints.begin(), paints.end());
    state.counters["paint_p50_ms"] = paints.empty() ? 0.0 : paints[paints.size() / 2];
    state.counters["rows"] = double(screen->rows().size());
    state.counters["built"] = double(screen->cards().size());
    percentiles(state, std::move(ms));
    // The counters above read from the screen, so it goes only now. Flushing the deletes it posted
    // leaves no widget work for the reversal benchmarks that follow.
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double stockOf(const std::shared_ptr<AppDatabase> &db, const QString &product)
{
    return wait(db->customSelect(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {product}).getSingle())
        .read<double>(u"quantity");
}

// Each call starts again at rev-000, so it needs a store in which these returns are still
// approved: one run per process.
void storeReverse(benchmark::State &state)
{
    Store &s = store();
    auto db = s.scope->read(appDatabaseProvider);
    auto returns = s.scope->read(returnRepositoryProvider);
    const double before = stockOf(db, QStringLiteral("p-000018"));
    std::vector<double> ms;
    int next = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        wait(returns->reverseSalesReturn(reversible(next++)));
        const double elapsed = clock.nsecsElapsed() / 1e6;
        ms.push_back(elapsed);
        state.SetIterationTime(elapsed / 1e3);
    }
    // The bare side queues reverse rows in the same table, so this count matches only while
    // storeReverse runs before bareReverse, as main registers them.
    const auto queued = wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE operation = 'reverse'")).getSingle());
    if (queued.read<qint64>(u"n") != next || stockOf(db, QStringLiteral("p-000018")) != before - next)
        state.SkipWithError("a reversal did not queue itself or move its stock");
    percentiles(state, std::move(ms));
}

void bareReverse(benchmark::State &state)
{
    store();
    sqlite3 *db = openBare();
    std::vector<double> ms;
    {
        Statement readHeader(db, "SELECT * FROM sales_returns WHERE id = ?");
        Statement readLines(db, "SELECT * FROM sales_return_items WHERE sales_return_id = ?");
        // The status condition makes the update match no row when the return is no longer
        // approved, which the sqlite3_changes test in the loop turns into an error.
        Statement mark(db, "UPDATE sales_returns SET status = 'reversed', synced = 0 WHERE id = ? AND status = 'approved'");
        Statement stock(db, "UPDATE products SET quantity = quantity + ? WHERE id = ?");
        Statement order(db, "SELECT id FROM orders WHERE id = ? LIMIT 1");
        Statement sold(db, "SELECT SUM(quantity) FROM order_items WHERE order_id = ?");
        Statement returned(db, "SELECT SUM(i.quantity) FROM sales_return_items i JOIN sales_returns r ON r.id = i.sales_return_id "
                               "WHERE r.order_id = ? AND r.status = 'approved'");
        // The new status is bound twice: once to be stored, once to decide whether returned_at is
        // cleared.
        Statement status(db, "UPDATE orders SET return_status = ?, returned_at = CASE WHEN ? = 'none' THEN NULL ELSE returned_at END "
                             "WHERE id = ?");
        Statement queue(db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                            "idempotency_key, created_at) VALUES ('sales_return', ?, 'reverse', ?, ?, 'POST', 1, ?, ?)");
        // Starts behind the returns the store side has used: rev-020 is the first.
        int next = kReversals;
        for (auto _ : state) {
            QElapsedTimer clock;
            clock.start();
            const QString id = reversible(next++);
            readHeader.text(1, id);
            bool approved = false;
            // The statement selects every column, so 6 is the position of status in the table. A
            // column added before it shifts this index, and likewise 2 and 5 for a line's product
            // and quantity below.
            while (readHeader.step())
                approved = readHeader.column(6) == QLatin1String("approved");
            if (!approved)
                throw std::runtime_error("the return to reverse is not approved");
            std::vector<std::pair<QString, double>> moves;
            moves.reserve(kLines);
            readLines.text(1, id);
            while (readLines.step())
                moves.emplace_back(readLines.column(2), sqlite3_column_double(readLines.s, 5));

            // Takes the write lock at the start, so a wait for the store's connection happens here
            // and not halfway through the updates.
            exec(db, "BEGIN IMMEDIATE");
            mark.text(1, id).run();
            // sqlite3_changes reports on the latest insert, update or delete, so it must be read
            // before the stock moves.
            if (sqlite3_changes(db) == 0)
                throw std::runtime_error("the return was reversed already");
            for (const auto &[product, quantity] : moves)
                stock.real(1, -quantity).text(2, product).run();
            order.text(1, kOrder);
            bool found = false;
            while (order.step())
                found = true;
            if (found) {
                double in = 0, out = 0;
                sold.text(1, kOrder);
                while (sold.step())
                    in = sqlite3_column_double(sold.s, 0);
                returned.text(1, kOrder);
                while (returned.step())
                    out = sqlite3_column_double(returned.s, 0);
                // The return was marked above, so the sum leaves it out. With the store's 20
                // already reversed, the first pass finds 19 * 500 = 9,500 of 500,000 and stays
                // partial. The last finds no approved return; the NULL sum reads as 0 and gives
                // none.
                const QString now = out <= 0 ? QStringLiteral("none") : (out >= in ? QStringLiteral("full") : QStringLiteral("partial"));
                status.text(1, now).text(2, now).text(3, kOrder).run();
            }
            // For rev-020 the payload is {"local_id":"rev-020"} and the endpoint
            // /sales-returns/%LOCAL_rev-020%/reverse.
            queue.text(1, id).text(2, QStringLiteral(R"({"local_id":")") + id + QStringLiteral(R"("})"))
                .text(3, QStringLiteral("/sales-returns/%LOCAL_") + id + QStringLiteral("%/reverse"))
                .text(4, newUuidV4()).integer(5, QDateTime::currentSecsSinceEpoch()).run();
            exec(db, "COMMIT");
            const double elapsed = clock.nsecsElapsed() / 1e6;
            ms.push_back(elapsed);
            state.SetIterationTime(elapsed / 1e3);
        }
    }
    sqlite3_close(db);
    percentiles(state, std::move(ms));
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when the application object is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Registration order is run order: the reads see the approved returns before any is reversed,
    // and the store reverses before the bare side. Fixed iteration counts keep the library from
    // choosing its own, which would run past the seeded returns.
    benchmark::RegisterBenchmark("bareSelect", bareSelect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("liveQuery", liveQuery)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
    benchmark::RegisterBenchmark("scrollStep", scrollStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(500);
    benchmark::RegisterBenchmark("storeReverse", storeReverse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kReversals);
    benchmark::RegisterBenchmark("bareReverse", bareReverse)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kReversals);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
