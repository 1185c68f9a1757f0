// The contact store at a busy shop's size. A customer's statement over 20,000 approved vouchers
// (60,000 lines, among 20,000 vouchers of other contacts), built with its running balance, beside
// the same joined SELECT read once through the database without the statement's grouping and
// measuring; and the contact list searched among 100,000 contacts, from the watch to its first
// delivery, beside the same LIKE query read once through the database without the row mapping.
// Times are wall-clock time per statement (or per search), since the reads run on the database
// thread. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do.
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "features/contacts/data/contact_repository.h"
#include "features/contacts/data/contact_statement_repository.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <memory>

using namespace velmora;

namespace {

constexpr int kContacts = 100'000;
constexpr int kVouchers = 20'000;
const QString kCustomer = QStringLiteral("c-1");
const QString kSearch = QStringLiteral("ali");

// The statement's own query: every line of the contact's approved vouchers, in date order.
const QString kStatementSql = QStringLiteral(
    "SELECT v.id, v.voucher_number, v.type, v.description, v.total_amount, v.voucher_date, "
    "i.id, i.account_id, i.debit, i.credit, i.description "
    "FROM vouchers v LEFT JOIN voucher_items i ON i.voucher_id = v.id "
    "WHERE v.contact_id = ? AND v.status IN ('approved', 'posted') AND v.reverse_of_id IS NULL "
    "ORDER BY v.voucher_date, v.rowid, i.rowid");

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// 100,000 contacts (every hundredth an "Ali", every fiftieth with an e-mail at "ali.example"); the
// chart's control accounts; 20,000 vouchers of c-1, three lines each (receivable, revenue, tax), a
// quarter of them receipts; and as many vouchers of other contacts.
void seed(const std::shared_ptr<AppDatabase> &db)
{
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO contacts (id, name, phone, email, is_customer, is_supplier, synced) "
                       "SELECT 'c-' || i, CASE WHEN i % 100 = 0 THEN 'Ali ' || i ELSE 'Contact ' || i END, "
                       "printf('05%08d', i), CASE WHEN i % 50 = 0 THEN 'c' || i || '@ali.example' END, "
                       "i % 3 <> 0, i % 3 = 0, 1 FROM n"),
        {qint64(kContacts)}));
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for) VALUES "
                                            "('a-ar', '1130', 'Receivable', 'asset', 'debit', 'accounts_receivable'), "
                                            "('a-ap', '2110', 'Payable', 'liability', 'credit', 'accounts_payable'), "
                                            "('a-rev', '4100', 'Revenue', 'revenue', 'credit', NULL), "
                                            "('a-tax', '2200', 'VAT', 'liability', 'credit', NULL)")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, contact_id, description, total_amount, voucher_date, "
                       "created_at, synced) "
                       "SELECT 'v-' || i, printf('JV-%06d', i), CASE WHEN i % 8 = 0 THEN 'RV' ELSE 'JV' END, 'approved', "
                       "CASE WHEN i % 2 = 0 THEN 'c-1' ELSE 'c-' || (2 + i % 5000) END, "
                       "CASE WHEN i % 8 = 0 THEN 'Customer payment via cash' ELSE 'POS Sale #' || i END, 115, "
                       "1700000000 + i * 60, 1700000000 + i * 60, 1 FROM n"),
        {qint64(2 * kVouchers)}));
    wait(db->customStatement(QStringLiteral(
        "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit, description) "
        "SELECT id || '-1', id, 'a-ar', 'Receivable', CASE WHEN type = 'RV' THEN 0 ELSE 115 END, "
        "CASE WHEN type = 'RV' THEN 115 ELSE 0 END, 'Sales - Accounts Receivable' FROM vouchers UNION ALL "
        "SELECT id || '-2', id, 'a-rev', 'Revenue', 0, 100, 'POS Sale Revenue' FROM vouchers UNION ALL "
        "SELECT id || '-3', id, 'a-tax', 'VAT', 0, 15, 'VAT Output' FROM vouchers")));
}

struct OfflineStore {
    test::TestEnvironment folder;
    std::shared_ptr<ConnectivityMonitor> offline = [] {
        auto m = std::make_shared<ConnectivityMonitor>();
        m->setOnline(false);
        return m;
    }();
    // Nothing leaves the machine: the device is offline and no tenant is signed in.
    std::unique_ptr<ProviderScope> scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
        connectivityMonitorProvider.overrideWithValue(offline),
    });
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<ContactRepository> contacts;
    std::shared_ptr<ContactStatementRepository> statements;

    OfflineStore()
    {
        seed(db);
        contacts = scope->read(contactRepositoryProvider);
        statements = scope->read(contactStatementRepositoryProvider);
    }
    ~OfflineStore()
    {
        wait(db->close());
        contacts.reset();
        statements.reset();
        db.reset();
        scope->disposeAll();
    }
};

void contactStatement(benchmark::State &state)
{
    OfflineStore s;
    size_t lines = 0;
    double balance = 0;
    for (auto _ : state) {
        const std::vector<StatementEntry> entries = wait(s.statements->getStatement(kCustomer));
        lines = entries.size();
        balance = entries.empty() ? 0 : entries.back().balance;
    }
    if (lines != size_t(kVouchers))
        state.SkipWithError("the statement does not hold one line per voucher");
    state.counters["lines"] = double(lines);
    state.counters["balance"] = balance;
}

void bareStatementSelect(benchmark::State &state)
{
    OfflineStore s;
    size_t rows = 0;
    for (auto _ : state)
        rows = wait(s.db->customSelect(kStatementSql, {kCustomer}).get()).size();
    state.counters["rows"] = double(rows);
}

void contactListSearch(benchmark::State &state)
{
    OfflineStore s;
    size_t found = 0;
    for (auto _ : state) {
        QEventLoop loop;
        auto subscription = s.contacts->watchAll(kSearch, std::nullopt, [&](std::vector<Contact> rows) {
            found = rows.size();
            loop.quit();
        });
        loop.exec();
    }
    state.counters["rows"] = double(found);
}

void bareSearchQuery(benchmark::State &state)
{
    OfflineStore s;
    const QString pattern = QLatin1Char('%') + kSearch + QLatin1Char('%');
    size_t found = 0;
    for (auto _ : state) {
        found = wait(s.db->customSelect(QStringLiteral("SELECT * FROM contacts WHERE name LIKE ? OR phone LIKE ? OR email LIKE ? "
                                                       "ORDER BY name"),
                                        {pattern, pattern, pattern})
                         .get())
                    .size();
    }
    state.counters["rows"] = double(found);
}

} // namespace

BENCHMARK(contactStatement)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareStatementSelect)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(contactListSearch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareSearchQuery)->Unit(benchmark::kMillisecond)->Iterations(20);
