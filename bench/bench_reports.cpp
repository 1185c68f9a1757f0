// The local reports at a busy shop's size: 100,000 orders over the last year and 100,000 journal
// vouchers with 300,000 lines over the last two, on 46 accounts and 2,000 customers. Each report
// is computed through its repository (on the database thread, its figures mapped to money), beside
// the bare aggregate query that reads the same rows (SQLite's C interface on the calling thread,
// the sums left as doubles). Times are wall-clock time per report; on a busy machine compare the
// medians of --benchmark_repetitions=3. Run with QT_LOGGING_RULES="velmora.debug=false", as the
// tests do.
//
// The goods reports' screens, opened offscreen at 1280 x 800 with the device offline (the rows
// computed locally): sold goods over a month of 15,027 lines, purchased goods over a month of
// 15,000 and the inventory of 9,651 products (a tenth with three variants each). "open" runs from
// building the screen to the first painted rows (first_rows_ms), then lets the event loop idle
// for 300 ms; stall_ms is the longest the event loop was held in that time (the screen's
// constructor included), heap_mb what the heap grew by with the screen shown and data_mb what it
// grows by for the report's rows computed and held with no screen. "pageDown" moves the list a page a frame (p50/p99 of the frame, painted). Beside
// each, the bare query: the rows the local computation reads, stepped through by hand.
#include "core/db/app_database.h"
#include "core/platform/connectivity_monitor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/ui/screens/inventory_report_screen.h"
#include "features/reports/ui/screens/purchased_goods_screen.h"
#include "features/reports/ui/screens/sold_goods_screen.h"
#include "features/reports/ui/widgets/report_frame.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"
#include "support/percentiles.h"
#include "support/ui_stall.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr qint64 kOrders = 100'000;
constexpr qint64 kVouchers = 100'000; // three lines each
constexpr qint64 kCustomers = 2'000;
constexpr qint64 kDay = 86'400;
constexpr qint64 kSales = 5'009;     // three lines each: 15,027 sold lines this month
constexpr qint64 kPurchases = 3'000; // five lines each
constexpr qint64 kProducts = 9'651;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 monthStart()
{
    const QDate today = QDate::currentDate();
    return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

// The goods reports' rows, all in the current month: sales of three lines, purchases of five, and
// a catalogue whose every tenth product has three variants.
template <typename Run> void seedGoods(const std::shared_ptr<AppDatabase> &, const Run &run)
{
    const qint64 from = monthStart();
    const qint64 span = std::max<qint64>(1, nowSeconds() - from);
    run(QStringLiteral("INSERT INTO units (id, name) VALUES ('u0', 'pcs'), ('u1', 'box'), ('u2', 'kg'), ('u3', 'm'), ('u4', 'pack')"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO products (id, name, code, quantity, reorder_level, active, has_variants, unit_id, selling_price) "
                       "SELECT 'p' || i, 'Product ' || i, printf('628%09d', i), i % 40, i % 3 * 5, 1, i % 10 = 0, 'u' || (i % 5), "
                       "1 + i % 50 FROM n"),
        {kProducts});
    run(QStringLiteral("INSERT INTO product_variants (id, product_id, name, code, quantity, reorder_level, active) "
                       "SELECT id || '-' || k.k, id, 'Size ' || k.k, code || '-' || k.k, k.k * 2, 0, 1 FROM products "
                       "CROSS JOIN (SELECT 1 AS k UNION ALL SELECT 2 UNION ALL SELECT 3) k WHERE has_variants = 1"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, source, payment_method, created_at) "
                       "SELECT 'g' || i, CASE WHEN i % 2 = 0 THEN 'S-' || i END, 30, CASE WHEN i % 7 = 0 THEN 'pending' ELSE "
                       "'completed' END, CASE WHEN i % 3 = 0 THEN 'c' || (i % ?) END, 'pos', 'cash', ? + (i * ?) / ? FROM n"),
        {kSales, kCustomers, from, span, kSales});
    run(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, discount) "
                       "SELECT o.id || '-' || k.k, o.id, 'p' || ((CAST(substr(o.id, 2) AS INTEGER) * 3 + k.k) % ?), "
                       "'Product ' || ((CAST(substr(o.id, 2) AS INTEGER) * 3 + k.k) % ?), k.k, 10 + k.k, 0 FROM orders o "
                       "CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) k WHERE o.id LIKE 'g%'"),
        {kProducts, kProducts});
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, invoice_date, total) "
                       "SELECT 'pi' || i, printf('PI-%05d', i), 'c' || (i % ?), CASE WHEN i % 5 = 0 THEN 'draft' ELSE 'approved' END, "
                       "? + (i * ?) / ?, 100 FROM n"),
        {kPurchases, kCustomers, from, span, kPurchases});
    run(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                       "SELECT pi.id || '-' || k.k, pi.id, 'p' || ((CAST(substr(pi.id, 3) AS INTEGER) * 5 + k.k) % ?), 2, 10, 20 "
                       "FROM purchase_invoices pi CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL "
                       "SELECT 3 UNION ALL SELECT 4) k"),
        {kProducts});
}

// Every fourth voucher a customer's sale on account (Dr receivables), the others an expense paid
// (Dr one of 40 expense accounts); each is credited to sales and cash in a 60/40 split, so every
// voucher balances. One in twenty is a draft.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    const qint64 now = nowSeconds();
    const auto run = [&db](const QString &sql, SqlArgs args = {}) { wait(db->customStatement(sql, std::move(args))); };
    run(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, opening_balance, current_balance, is_parent, default_for) VALUES "
                       "('cash', '1110', 'Cash', 'asset', 'debit', 50000, 50000, 0, NULL), "
                       "('ar', '1121', 'Receivables', 'asset', 'debit', 0, 0, 0, 'accounts_receivable'), "
                       "('ap', '2111', 'Payables', 'liability', 'credit', 0, 0, 0, 'accounts_payable'), "
                       "('capital', '3100', 'Capital', 'equity', 'credit', 50000, 50000, 0, NULL), "
                       "('sales', '4100', 'Sales', 'revenue', 'credit', 0, 0, 0, NULL), "
                       "('head', '5', 'Expenses', 'expense', 'debit', 0, 0, 1, NULL)"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39) "
                       "INSERT INTO accounts (id, code, name, type, nature, opening_balance, current_balance, is_parent) "
                       "SELECT 'e' || i, printf('51%02d', i), 'Expense ' || i, 'expense', 'debit', 0, 0, 0 FROM n"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO contacts (id, name, is_customer, is_supplier) SELECT 'c' || i, 'Customer ' || i, 1, 0 FROM n"),
        {kCustomers});
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, contact_id, total_amount, voucher_date, created_at, synced) "
                       "SELECT 'v' || i, printf('JV-%06d', i), 'JV', CASE WHEN i % 20 = 19 THEN 'draft' ELSE 'approved' END, "
                       "CASE WHEN i % 4 = 0 THEN 'c' || (i % ?) END, 10 + i % 90, ? - (i * 2 * 365 * 86400) / ?, ?, 1 FROM n"),
        {kVouchers, kCustomers, now, kVouchers, now});
    run(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT id || '-d', id, CASE WHEN contact_id IS NOT NULL THEN 'ar' ELSE 'e' || (CAST(substr(id, 2) AS INTEGER) % 40) END, "
                       "'', total_amount, 0 FROM vouchers UNION ALL "
                       "SELECT id || '-s', id, 'sales', '', 0, total_amount * 0.6 FROM vouchers UNION ALL "
                       "SELECT id || '-c', id, 'cash', '', 0, total_amount * 0.4 FROM vouchers"));
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
                       "INSERT INTO orders (id, order_amount, total_tax, total_discount, coupon_discount, payment_method, order_status, "
                       "created_at) SELECT 'o' || i, 10 + i % 90, (10 + i % 90) * 0.15, i % 5, 0, "
                       "CASE i % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'bank_transfer' END, "
                       "CASE WHEN i % 50 = 49 THEN 'cancelled' ELSE 'completed' END, ? - (i * 365 * 86400) / ? FROM n"),
        {kOrders, now, kOrders});
    run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
                       "INSERT INTO sales_returns (id, return_number, return_date, status, total_amount, tax_amount) "
                       "SELECT 'r' || i, 'SR-' || i, ? - i * 15000, 'approved', 12, 1.8 FROM n"),
        {now});
    seedGoods(db, run);
    run(QStringLiteral("ANALYZE"));
}

// The seeded file, made once for the run: every benchmark reads it.
struct Shop {
    test::TestEnvironment folder;
    // Offline: the goods reports compute their rows from the local tables.
    std::shared_ptr<ConnectivityMonitor> monitor = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    std::unique_ptr<ProviderScope> scope =
        std::make_unique<ProviderScope>(std::vector<ProviderOverride>{connectivityMonitorProvider.overrideWithValue(monitor)});
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    sqlite3 *bare = nullptr;
    QWidget window;

    Shop()
    {
        seed(db);
        scope->bind(&window);
        window.resize(1280, 800);
        window.show();
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the seeded file");
    }
    ~Shop()
    {
        window.hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sqlite3_close(bare);
        wait(db->close());
        db.reset();
        scope->disposeAll();
    }
};

std::unique_ptr<Shop> theShop;

Shop &shop()
{
    return *theShop;
}

// Runs the statement once per iteration, reading every row's columns as the report would.
void bareQuery(benchmark::State &state, const char *sql, const std::function<void(Statement &)> &bind)
{
    Statement query(shop().bare, sql);
    double sum = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        bind(query);
        rows = 0;
        while (query.step()) {
            ++rows;
            for (int c = 1; c < sqlite3_column_count(query.s); ++c)
                sum += sqlite3_column_double(query.s, c);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["rows"] = double(rows);
}

const char *const kBareLedger = "SELECT vi.account_id, SUM(vi.debit), SUM(vi.credit) FROM voucher_items vi "
                                "JOIN vouchers v ON v.id = vi.voucher_id WHERE v.status = 'approved' GROUP BY vi.account_id";

void trialBalance(benchmark::State &state)
{
    auto repository = shop().scope->read(trialBalanceRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getTrialBalance(std::nullopt)).entries.size();
    state.counters["rows"] = double(rows);
}

// Also what the balance sheet reads.
void bareTrialBalance(benchmark::State &state)
{
    bareQuery(state, kBareLedger, [](Statement &) {});
}

void balanceSheet(benchmark::State &state)
{
    auto repository = shop().scope->read(balanceSheetRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state) {
        const BalanceSheetData data = wait(repository->getBalanceSheet(std::nullopt));
        rows = data.assets.size() + data.liabilities.size() + data.equity.size();
    }
    state.counters["rows"] = double(rows);
}

// The last twelve months.
void profitLoss(benchmark::State &state)
{
    auto repository = shop().scope->read(profitLossRepositoryProvider);
    const QDateTime now = QDateTime::currentDateTime();
    size_t rows = 0;
    for (auto _ : state) {
        const ProfitLossData data = wait(repository->getProfitLoss(now.addYears(-1), now));
        rows = data.revenues.size() + data.expenses.size();
    }
    state.counters["rows"] = double(rows);
}

void bareProfitLoss(benchmark::State &state)
{
    const qint64 now = nowSeconds();
    bareQuery(state,
              "SELECT vi.account_id, SUM(vi.debit), SUM(vi.credit) FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id "
              "JOIN accounts a ON a.id = vi.account_id WHERE v.status = 'approved' AND v.voucher_date >= ? AND v.voucher_date <= ? "
              "AND a.type IN ('revenue', 'expense') GROUP BY vi.account_id",
              [now](Statement &s) { s.integer(1, now - 365 * kDay).integer(2, now); });
}

void agingReceivables(benchmark::State &state)
{
    auto repository = shop().scope->read(agingRepositoryProvider);
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getAgingReport(AgingType::receivables)).entries.size();
    state.counters["rows"] = double(rows);
}

// The same five buckets per customer, against local midnight.
void bareAgingReceivables(benchmark::State &state)
{
    const qint64 today = QDateTime(QDate::currentDate(), QTime(0, 0)).toSecsSinceEpoch();
    bareQuery(state,
              "SELECT c.name, SUM(CASE WHEN v.voucher_date >= ?1 THEN vi.debit - vi.credit ELSE 0 END), "
              "SUM(CASE WHEN v.voucher_date >= ?2 AND v.voucher_date < ?1 THEN vi.debit - vi.credit ELSE 0 END), "
              "SUM(CASE WHEN v.voucher_date >= ?3 AND v.voucher_date < ?2 THEN vi.debit - vi.credit ELSE 0 END), "
              "SUM(CASE WHEN v.voucher_date >= ?4 AND v.voucher_date < ?3 THEN vi.debit - vi.credit ELSE 0 END), "
              "SUM(CASE WHEN v.voucher_date < ?4 THEN vi.debit - vi.credit ELSE 0 END), SUM(vi.debit - vi.credit) "
              "FROM voucher_items vi JOIN vouchers v ON v.id = vi.voucher_id JOIN contacts c ON c.id = v.contact_id "
              "WHERE v.status = 'approved' AND vi.account_id = 'ar' AND c.is_customer = 1 GROUP BY c.id",
              [today](Statement &s) {
                  s.integer(1, today).integer(2, today - 30 * kDay).integer(3, today - 60 * kDay).integer(4, today - 90 * kDay);
              });
}

// The last twelve months, one row per day.
void dailySales(benchmark::State &state)
{
    auto repository = shop().scope->read(dailySalesRepositoryProvider);
    const QDateTime now = QDateTime::currentDateTime();
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(repository->getDailySales(now.addYears(-1), now)).days.size();
    state.counters["rows"] = double(rows);
}

// The same figures per day and payment method.
void bareDailySales(benchmark::State &state)
{
    const qint64 now = nowSeconds();
    bareQuery(state,
              "SELECT date(created_at, 'unixepoch', 'localtime') AS day, payment_method, COUNT(*), SUM(order_amount), "
              "SUM(total_tax), SUM(total_discount + coupon_discount) FROM orders WHERE created_at >= ? AND created_at <= ? "
              "AND order_status <> 'cancelled' AND pending_deletion = 0 GROUP BY day, payment_method",
              [now](Statement &s) { s.integer(1, now - 366 * kDay).integer(2, now); });
}

void drain()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

AdaptiveItemGridBase *reportRowsOf(ReportScreenBase *screen)
{
    QWidget *content = screen->frame()->content();
    return content ? content->findChild<AdaptiveItemGridBase *>(QStringLiteral("reportRows")) : nullptr;
}

void percentilesOf(benchmark::State &state, const char *name, std::vector<double> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters[std::string(name) + "_p50_ms"] = ms[ms.size() / 2];
    state.counters[std::string(name) + "_max_ms"] = ms.back();
}

// From building the screen to its first painted rows, then 300 ms of idling.
template <typename Screen, typename P> void openGoodsScreen(benchmark::State &state, const P &report)
{
    Shop &s = shop();
    // What the rows hold as data alone: the report computed and kept, with no screen.
    double dataMb = 0;
    {
        s.scope->invalidate(report);
        drain();
        const double before = bench::heapMb();
        auto future = s.scope->read(report);
        bench::waitUntil([&] { return future.isFinished(); });
        const auto data = future.result();
        dataMb = bench::heapMb() - before;
        benchmark::DoNotOptimize(data.items.size());
    }
    std::vector<double> firstRows, stalls;
    double heap = 0;
    int rows = 0;
    for (auto _ : state) {
        // The report is computed afresh, as after a change of range or a refresh.
        s.scope->invalidate(report);
        drain();
        const double heapBefore = bench::heapMb();
        bench::StallMeter meter;
        QElapsedTimer clock;
        meter.start();
        clock.start();
        auto *screen = new Screen(&s.window);
        screen->resize(s.window.size());
        screen->show();
        // The screen may build its content again (its texts and look arrive): the rows are looked
        // for afresh each time.
        std::unique_ptr<bench::PaintCounter> paints;
        QPointer<AdaptiveItemGridBase> list;
        const bool shown = bench::waitUntil([&] {
            if (AdaptiveItemGridBase *now = reportRowsOf(screen); now != list) {
                list = now;
                paints = std::make_unique<bench::PaintCounter>(now ? now->viewport() : nullptr);
            }
            return list && !list->builtIndexes().empty() && paints->paints > 0;
        });
        firstRows.push_back(clock.nsecsElapsed() / 1e6);
        bench::idleFor(300);
        meter.stop();
        stalls.push_back(meter.longestMs());
        heap = std::max(heap, bench::heapMb() - heapBefore);
        list = reportRowsOf(screen);
        rows = list ? list->itemCount() : 0;
        if (!shown)
            state.SkipWithError("the rows never showed");
        paints.reset();
        delete screen;
        drain();
    }
    percentilesOf(state, "first_rows", std::move(firstRows));
    percentilesOf(state, "stall", std::move(stalls));
    state.counters["rows"] = rows;
    state.counters["heap_mb"] = heap;
    state.counters["data_mb"] = dataMb;
    bench::reportLoad(state);
}

// A page down a frame through the whole list, each frame painted.
template <typename Screen, typename P> void pageDownGoodsScreen(benchmark::State &state, const P &)
{
    Shop &s = shop();
    auto *screen = new Screen(&s.window);
    screen->resize(s.window.size());
    screen->show();
    AdaptiveItemGridBase *list = nullptr;
    bench::waitUntil([&] { return (list = reportRowsOf(screen)) && !list->builtIndexes().empty(); });
    bench::idleFor(300);
    list = reportRowsOf(screen);
    QScrollBar *bar = list->verticalScrollBar();
    QPixmap canvas(list->viewport()->size());
    std::vector<double> ms;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        value += list->viewport()->height();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        drain();
        list->viewport()->render(&canvas);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.counters["built"] = double(list->builtIndexes().size());
    bench::percentiles(state, std::move(ms));
    bench::reportLoad(state);
    delete screen;
    drain();
}

void soldGoodsOpen(benchmark::State &state)
{
    openGoodsScreen<SoldGoodsScreen>(state, soldGoodsProvider);
}
void soldGoodsPageDown(benchmark::State &state)
{
    pageDownGoodsScreen<SoldGoodsScreen>(state, soldGoodsProvider);
}
void purchasedGoodsOpen(benchmark::State &state)
{
    openGoodsScreen<PurchasedGoodsScreen>(state, purchasedGoodsProvider);
}
void purchasedGoodsPageDown(benchmark::State &state)
{
    pageDownGoodsScreen<PurchasedGoodsScreen>(state, purchasedGoodsProvider);
}
void inventoryOpen(benchmark::State &state)
{
    openGoodsScreen<InventoryReportScreen>(state, inventoryReportProvider);
}
void inventoryPageDown(benchmark::State &state)
{
    pageDownGoodsScreen<InventoryReportScreen>(state, inventoryReportProvider);
}

// The rows each local computation reads, every column of every row stepped through.
void bareGoods(benchmark::State &state, const char *sql, const std::function<void(Statement &)> &bind)
{
    Statement query(shop().bare, sql);
    std::vector<double> ms;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bind(query);
        rows = 0;
        while (query.step()) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(query.s); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(query.s, c));
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = double(rows);
    bench::percentiles(state, std::move(ms));
}

void bareSoldGoods(benchmark::State &state)
{
    bareGoods(state,
              "SELECT oi.id, oi.product_id, oi.product_name, oi.quantity, oi.price, oi.discount, "
              "COALESCE(NULLIF(o.server_id, ''), o.id), o.order_status, o.source, o.created_at, c.name "
              "FROM orders o LEFT JOIN contacts c ON c.id = o.customer_id CROSS JOIN order_items oi ON oi.order_id = o.id "
              "WHERE COALESCE(o.order_status, '') <> 'cancelled' AND COALESCE(o.pending_deletion, 0) = 0 "
              "AND +o.created_at >= ? AND +o.created_at <= ? ORDER BY o.rowid, oi.rowid",
              [](Statement &st) { st.integer(1, monthStart()).integer(2, nowSeconds() + kDay); });
}

void barePurchasedGoods(benchmark::State &state)
{
    bareGoods(state,
              "SELECT it.id, it.product_id, it.quantity, it.unit_price, it.total, COALESCE(NULLIF(pi.server_id, ''), pi.id), "
              "pi.invoice_number, pi.status, pi.invoice_date, c.name, p.name FROM purchase_invoices pi "
              "LEFT JOIN contacts c ON c.id = pi.supplier_id CROSS JOIN purchase_invoice_items it ON it.purchase_invoice_id = pi.id "
              "LEFT JOIN products p ON p.id = it.product_id WHERE pi.deleted_at IS NULL AND +pi.invoice_date >= ? "
              "AND +pi.invoice_date <= ? ORDER BY pi.rowid, it.rowid",
              [](Statement &st) { st.integer(1, monthStart()).integer(2, nowSeconds() + kDay); });
}

void bareInventory(benchmark::State &state)
{
    bareGoods(state,
              "SELECT p.id, p.name, p.code, p.quantity, p.reorder_level, p.has_variants, u.name, v.id, v.name, v.code, "
              "v.quantity, v.reorder_level FROM products p LEFT JOIN units u ON u.id = p.unit_id "
              "LEFT JOIN product_variants v ON v.product_id = p.id AND v.active = 1 AND p.has_variants = 1 WHERE p.active = 1",
              [](Statement &) {});
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A report beside the bare query reading its rows.
    const std::pair<const char *, void (*)(benchmark::State &)> pairs[] = {
        {"trialBalance", trialBalance},       {"bare/trialBalance", bareTrialBalance},
        {"balanceSheet", balanceSheet}, // beside the same ledger query
        {"profitLoss/12 months", profitLoss}, {"bare/profitLoss 12 months", bareProfitLoss},
        {"aging/receivables", agingReceivables}, {"bare/aging receivables", bareAgingReceivables},
        {"dailySales/12 months", dailySales}, {"bare/dailySales 12 months", bareDailySales},
    };
    for (const auto &[name, fn] : pairs)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(10);
    // A goods screen beside the bare query of its rows.
    const std::pair<const char *, void (*)(benchmark::State &)> screens[] = {
        {"bare/soldGoods 15027 lines", bareSoldGoods},         {"screen/soldGoods open", soldGoodsOpen},
        {"bare/purchasedGoods 15000 lines", barePurchasedGoods}, {"screen/purchasedGoods open", purchasedGoodsOpen},
        {"bare/inventory 9651 products", bareInventory},       {"screen/inventory open", inventoryOpen},
    };
    for (const auto &[name, fn] : screens)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
    const std::pair<const char *, void (*)(benchmark::State &)> scrolls[] = {
        {"screen/soldGoods pageDown", soldGoodsPageDown},
        {"screen/purchasedGoods pageDown", purchasedGoodsPageDown},
        {"screen/inventory pageDown", inventoryPageDown},
    };
    for (const auto &[name, fn] : scrolls)
        benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    theShop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theShop.reset();
    return 0;
}
