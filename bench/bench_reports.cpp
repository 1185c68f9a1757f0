// The local reports at a busy shop's size: 100,000 orders over the last year and 100,000 journal
// vouchers with 300,000 lines over the last two, on 46 accounts and 2,000 customers. Each report
// is computed through its repository (on the database thread, its figures mapped to money), beside
// the bare aggregate query that reads the same rows (SQLite's C interface on the calling thread,
// the sums left as doubles). Times are wall-clock time per report; on a busy machine compare the
// medians of --benchmark_repetitions=3. Run with QT_LOGGING_RULES="velmora.debug=false", as the
// tests do.
#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "features/reports/providers/report_providers.h"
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

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr qint64 kOrders = 100'000;
constexpr qint64 kVouchers = 100'000; // three lines each
constexpr qint64 kCustomers = 2'000;
constexpr qint64 kDay = 86'400;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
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
    run(QStringLiteral("ANALYZE"));
}

// The seeded file, made once for the run: every benchmark reads it.
struct Shop {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    sqlite3 *bare = nullptr;

    Shop()
    {
        seed(db);
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &bare, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open the seeded file");
    }
    ~Shop()
    {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    theShop = std::make_unique<Shop>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theShop.reset();
    return 0;
}
