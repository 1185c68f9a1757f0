// The voucher store at a year's size: 10,000 two-line vouchers entered and approved on a device
// that is offline, among 100,000 stored ones, beside bare SQLite transactions (one for the create,
// one for the approval, as the store commits them) writing the same rows with prepared statements
// on the calling thread, the two taking turns in one run (the benchmark says how); and the voucher
// list searched by number among them, beside the same query read once through the database without
// the list's row mapping. Times are wall-clock time per voucher (or per search), since the store
// works on the database thread. Run with QT_LOGGING_RULES="velmora.debug=false", as the tests do:
// the store's diagnostic lines otherwise cost more than its statements. The pair runs twice:
// without a stored number pool (a device that never synced, numbering with a placeholder) and with
// one (the device's usual state, each number taken from the pool with its audit row).
#include "core/api/api_settings.h"
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "features/vouchers/data/voucher_repository.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"
#include "support/turns.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace velmora;
using velmora::bench::bareCopyOf;
using velmora::bench::exec;
using velmora::bench::Statement;
using velmora::bench::takeTurns;

namespace {

constexpr int kStored = 100'000;
constexpr int kEntered = 10'000;
const QString kSearch = QStringLiteral("jv-0012");

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Every client of the scope points at a closed port on this machine: nothing a benchmark runs (the
// number pool asking for a range while no tenant is signed in, say) reaches another address, and
// what asks all the same is refused at once, as an unreachable server would leave it.
ApiSettings closedLoopback()
{
    ApiSettings api;
    api.tenantBase = [](const QString &) -> QString { return QStringLiteral("http://127.0.0.1:1/api/v1"); };
    api.centralBase = QStringLiteral("http://127.0.0.1:1/api/central");
    return api;
}

// The schema, two accounts, and 100,000 approved journal vouchers with two lines each.
void seed(const std::shared_ptr<AppDatabase> &db, bool withPool)
{
    if (withPool) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        wait(db->customStatement(
            QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, reservation_id, "
                           "reserved_at, expires_at, exhausted) VALUES (?, 'voucher', 1, 100000000, 1, 'N-{n:08d}', NULL, ?, ?, 0)"),
            {newUuidV4(), now, now + NumberPoolService::kDefaultLifetimeMs}));
    }
    wait(db->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, server_id) VALUES "
                                            "('a-cash', '1111', 'Cash', 'asset', 'debit', NULL), "
                                            "('a-rent', '5100', 'Rent', 'expense', 'debit', NULL)")));
    wait(db->customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                       "INSERT INTO vouchers (id, voucher_number, type, status, total_amount, voucher_date, created_at, synced) "
                       "SELECT 'v-' || i, printf('JV-%06d', i), 'JV', 'approved', 10, 1700000000 + i, 1700000000 + i, 1 FROM n"),
        {qint64(kStored)}));
    wait(db->customStatement(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                                            "SELECT id || '-d', id, 'a-rent', 'Rent', 10, 0 FROM vouchers UNION ALL "
                                            "SELECT id || '-c', id, 'a-cash', 'Cash', 0, 10 FROM vouchers")));
}

std::vector<VoucherItemInput> linesFor(int n)
{
    const Money amount = Money::fromMinor(100 * (1 + n % 100));
    return {{QStringLiteral("a-rent"), QStringLiteral("Rent"), amount, Money::zero()},
            {QStringLiteral("a-cash"), QStringLiteral("Cash"), Money::zero(), amount}};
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
        apiSettingsProvider.overrideWithValue(closedLoopback()),
    });
    std::shared_ptr<AppDatabase> db = scope->read(appDatabaseProvider);
    std::shared_ptr<VoucherRepository> vouchers;

    explicit OfflineStore(bool withPool = false)
    {
        seed(db, withPool);
        vouchers = scope->read(voucherRepositoryProvider);
    }
    ~OfflineStore()
    {
        wait(db->close());
        vouchers.reset();
        db.reset();
        scope->disposeAll();
    }
};

// The rows the store writes for one voucher, as bare SQLite writes them: the draft with its two lines,
// its key and its queued create; then the approval, the two balances and the create's payload with
// "auto_approve". Prepared once, on the calling thread, as the store keeps its own statements.
class BareVoucherWriter {
public:
    BareVoucherWriter(sqlite3 *db, bool withPool) : _db(db), _withPool(withPool) {}

    void write(int n)
    {
        const auto lines = linesFor(n);
        const QString id = newUuidV4();
        const QString key = newUuidV4();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const QString payload = QStringLiteral(R"({"type":"JV","idempotency_key":")") + key + QStringLiteral(R"(","items":[]})");
        exec(_db, "BEGIN IMMEDIATE");
        QString number = QStringLiteral("PV-DRAFT-") + id.left(8);
        if (_withPool) {
            _pool.run();
            number = QStringLiteral("N-%1").arg(_issued, 8, 10, QLatin1Char('0'));
            _audit.text(1, newUuidV4()).integer(2, _issued).text(3, number).integer(4, now * 1000).text(5, QStringLiteral("PV")).run();
            ++_issued;
        }
        _voucher.text(1, id).text(2, number).real(3, lines[0].debit.toDouble()).integer(4, now).integer(5, now).text(6, key).run();
        for (const auto &l : lines)
            _line.text(1, newUuidV4()).text(2, id).text(3, l.accountId).text(4, l.accountName).real(5, l.debit.toDouble())
                .real(6, l.credit.toDouble()).run();
        _queue.text(1, id).text(2, payload).text(3, key).integer(4, now).run();
        exec(_db, "COMMIT");
        exec(_db, "BEGIN IMMEDIATE");
        _approve.text(1, id).run();
        for (const auto &l : lines)
            _balance.real(1, (l.debit - l.credit).toDouble()).text(2, l.accountId).run();
        _fold.text(1, payload + QStringLiteral(R"(,"auto_approve":true)")).text(2, id).run();
        exec(_db, "COMMIT");
    }

private:
    sqlite3 *_db;
    bool _withPool;
    qint64 _issued = 1;
    Statement _voucher{_db, "INSERT INTO vouchers (id, voucher_number, type, status, description, total_amount, voucher_date, "
                            "created_at, synced, idempotency_key) VALUES (?, ?, 'PV', 'draft', 'Rent', ?, ?, ?, 0, ?)"};
    Statement _line{_db, "INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) VALUES (?, ?, ?, ?, ?, ?)"};
    Statement _queue{_db, "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, priority, "
                          "idempotency_key, created_at) VALUES ('voucher', ?, 'create', ?, '/vouchers', 'POST', 1, ?, ?)"};
    Statement _approve{_db, "UPDATE vouchers SET status = 'approved', synced = 0 WHERE id = ?"};
    Statement _balance{_db, "UPDATE accounts SET current_balance = current_balance + ?, synced = 0 WHERE id = ?"};
    Statement _fold{_db, "UPDATE sync_queue SET payload = ? WHERE entity_type = 'voucher' AND entity_id = ? AND operation = 'create' "
                         "AND status IN ('pending','in_progress','failed') AND status = 'pending'"};
    Statement _pool{_db, "UPDATE number_pools SET next_unused = next_unused + 1 WHERE entity = 'voucher'"};
    Statement _audit{_db, "INSERT INTO number_pool_audit (id, entity, number, formatted, issued_at, used_by) "
                          "VALUES (?, 'voucher', ?, ?, ?, ?)"};
};

constexpr int kWarmUp = 200;
constexpr int kRound = 100;

// The store and the bare writer take turns as bench/support/turns.h says, kRound vouchers at a
// time, until each has entered kEntered. Repetitions (--benchmark_repetitions) give the median of
// each figure across runs.
void voucherCreateAndApproveBesideBare(benchmark::State &state)
{
    const bool withPool = state.range(0) != 0;
    OfflineStore store(withPool);
    sqlite3 *bareDb = nullptr;
    try {
        bareDb = bareCopyOf(appDatabaseFilePath());
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    {
        BareVoucherWriter bare(bareDb, withPool);
        int n = 0;
        const auto storeVoucher = [&store](int i) {
            const QString id = wait(store.vouchers->create(std::nullopt, QStringLiteral("Rent"), std::nullopt, std::nullopt,
                                                           linesFor(i), QStringLiteral("PV"), QDateTime::currentDateTime()));
            wait(store.vouchers->approveVoucher(id));
        };
        for (int i = 0; i < kWarmUp; ++i) {
            storeVoucher(n);
            bare.write(n++);
        }
        n = takeTurns(state, kRound, n, storeVoucher, [&bare](int i) { bare.write(i); });
        const qint64 queued = wait(store.db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue "
                                                                         "WHERE payload LIKE '%auto_approve%'"))
                                       .getSingle())
                                  .read<qint64>(u"n");
        if (queued != n)
            state.SkipWithError("not every voucher left one approving create in the queue");
    }
    sqlite3_close(bareDb);
}

void voucherListSearch(benchmark::State &state)
{
    OfflineStore store;
    size_t found = 0;
    for (auto _ : state) {
        QEventLoop loop;
        auto subscription = store.vouchers->watchAll(kSearch, std::nullopt, std::nullopt, [&](std::vector<Voucher> rows) {
            found = rows.size();
            loop.quit();
        });
        loop.exec();
    }
    state.counters["rows"] = double(found);
}

void bareSearchQuery(benchmark::State &state)
{
    OfflineStore store;
    const QString pattern = QLatin1Char('%') + kSearch + QLatin1Char('%');
    size_t found = 0;
    for (auto _ : state) {
        const auto rows = wait(store.db->customSelect(QStringLiteral("SELECT * FROM vouchers WHERE lower(voucher_number) LIKE ? "
                                                                     "ORDER BY created_at DESC"),
                                                      {pattern})
                                   .get());
        found = rows.size();
    }
    state.counters["rows"] = double(found);
}

} // namespace

BENCHMARK(voucherCreateAndApproveBesideBare)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(kEntered / kRound)
    ->ArgName("pool")
    ->Arg(0)
    ->Arg(1);
BENCHMARK(voucherListSearch)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareSearchQuery)->Unit(benchmark::kMillisecond)->Iterations(20);
