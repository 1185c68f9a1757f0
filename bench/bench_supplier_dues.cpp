// The supplier dues list over 300,000 voucher lines (150,000 vouchers of two lines each, one on
// the payables account and one on the cash account, for 2,000 suppliers; one voucher in seven a
// draft), beside the bare aggregate the list rests on: SQLite's own interface on the calling
// thread summing credit and debit per contact over the approved vouchers' payables lines. The
// program's figure holds the default account lookup, the exact sums, the names and the sorting;
// it is wall-clock time per list, since the store works on the database thread. The aim is within
// 1.5 times the bare aggregate. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "features/purchase/data/supplier_dues_repository.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoroTask>

#include <memory>

using namespace velmora;
using velmora::bench::Statement;

namespace {

constexpr int kSuppliers = 2'000;
constexpr int kVouchers = 150'000;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void seed(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                                            "('a-cash', '1110', 'Cash', 'asset', 'debit', 'main_cash'), "
                                            "('a-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable')")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO contacts (id, name, server_id, is_supplier) SELECT 's-' || i, 'Supplier ' || i, CAST(i AS TEXT), 1 FROM n"),
        {qint64(kSuppliers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, contact_id, voucher_date) "
                       "SELECT 'v-' || i, 'JV-' || i, 'JV', CASE WHEN i % 7 = 0 THEN 'draft' ELSE 'approved' END, "
                       "'s-' || (i % ? + 1), 1700000000 + i FROM n"),
        {qint64(kVouchers), qint64(kSuppliers)}));
    // A purchase credits the payables, a payment debits them; amounts with fils.
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT 'vi-' || i || '-ap', 'v-' || i, 'a-ap', 'Payables', "
                       "CASE WHEN i % 3 = 0 THEN (i % 997) + 0.25 ELSE 0 END, CASE WHEN i % 3 = 0 THEN 0 ELSE (i % 1009) + 0.5 END FROM n"),
        {qint64(kVouchers)}));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                       "SELECT 'vi-' || i || '-cash', 'v-' || i, 'a-cash', 'Cash', "
                       "CASE WHEN i % 3 = 0 THEN 0 ELSE (i % 1009) + 0.5 END, CASE WHEN i % 3 = 0 THEN (i % 997) + 0.25 ELSE 0 END FROM n"),
        {qint64(kVouchers)}));
}

struct SeededStore {
    test::TestEnvironment folder;
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>();
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<SupplierDuesRepository> dues;

    SeededStore()
    {
        seed(db);
        dues = scope->read(supplierDuesRepositoryProvider);
    }
    ~SeededStore()
    {
        wait(db->close());
        dues.reset();
        db.reset();
        scope->disposeAll();
    }
};

void supplierDuesOver300000Lines(benchmark::State &state)
{
    SeededStore store;
    size_t listed = 0;
    for (auto _ : state) {
        const std::vector<SupplierDueSummary> dues = wait(store.dues->getSupplierDues());
        listed = dues.size();
        benchmark::DoNotOptimize(listed);
    }
    if (listed != size_t(kSuppliers))
        state.SkipWithError("not every supplier was listed");
    state.SetItemsProcessed(state.iterations() * kVouchers * 2);
}

// The seeded file, opened with SQLite's own interface.
struct BareFile {
    test::TestEnvironment folder;
    sqlite3 *db = nullptr;

    BareFile()
    {
        {
            ProviderScope scope;
            std::shared_ptr<AppDatabase> program = scope.read(appDatabaseProvider);
            seed(program);
            wait(program->close());
            program.reset();
            scope.disposeAll();
        }
        if (sqlite3_open_v2(appDatabaseFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            db = nullptr;
    }
    ~BareFile() { sqlite3_close(db); }
};

void bareDuesAggregate(benchmark::State &state)
{
    BareFile file;
    if (!file.db) {
        state.SkipWithError("cannot open the seeded file");
        return;
    }
    size_t listed = 0;
    {
        Statement sums(file.db, "SELECT v.contact_id, SUM(vi.credit), SUM(vi.debit) FROM voucher_items vi "
                                "INNER JOIN vouchers v ON v.id = vi.voucher_id "
                                "WHERE v.status = 'approved' AND v.contact_id IS NOT NULL AND vi.account_id = ? GROUP BY v.contact_id");
        for (auto _ : state) {
            sums.text(1, QStringLiteral("a-ap"));
            listed = 0;
            double total = 0;
            while (sums.step()) {
                const QString contact = sums.column(0);
                total += sqlite3_column_double(sums.s, 1) - sqlite3_column_double(sums.s, 2);
                benchmark::DoNotOptimize(contact);
                ++listed;
            }
            benchmark::DoNotOptimize(total);
        }
    }
    if (listed != size_t(kSuppliers))
        state.SkipWithError("not every supplier was summed");
    state.SetItemsProcessed(state.iterations() * kVouchers * 2);
}

} // namespace

BENCHMARK(supplierDuesOver300000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bareDuesAggregate)->Unit(benchmark::kMillisecond)->UseRealTime();
