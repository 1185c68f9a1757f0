// The divergence scan of a large tenant, 100,000 products and 100,000 orders, against the fake
// tenant on 127.0.0.1, beside the full pull of the same rows (the product and the order pull from
// scratch) into the same database. The scan reads the 25 lists page by page (500 a page), reads
// the local rows and compares every record; the pull reads the same two lists and writes them.
//
// The fake tenant serves from a thread of its own, as a tenant is another machine: the time it
// takes to make its pages is not the client's, though the two still share this machine's cores.
//
// Counters: rows_per_s; for the scan also max_stall_ms, the longest the UI thread's event loop went
// without turning (a 5 ms timer's longest gap), max_busy_ms, the most CPU time the UI thread spent
// between two turns (the stall's own share, without the waits for a core of a busy machine),
// divergences and partial (1 when the report says its server side may be incomplete: it must not).
#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "features/reconcile/data/divergence_scanner.h"
#include "features/reconcile/providers/divergence_providers.h"
#include "support/fake_reconcile_endpoints.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDebug>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

using namespace velmora;

namespace {

constexpr int kRecords = 100'000; // of each of the two entities

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// The server's products and orders, made once for the whole run on the server's own thread.
struct Tenant {
    test::TestEnvironment env;
    QThread thread;
    QObject *home = nullptr;
    std::unique_ptr<test::FakeTenant> server;
    ApiSettings settings;

    template <typename Fn> void onServer(Fn fn)
    {
        QMetaObject::invokeMethod(home, std::move(fn), Qt::BlockingQueuedConnection);
    }

    Tenant()
    {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        bool listening = false;
        onServer([this, &listening] {
            server = std::make_unique<test::FakeTenant>();
            listening = server->start();
            if (!listening)
                return;
            for (test::EntityEndpoint &endpoint : test::reconcileListEndpoints())
                server->addEntity(std::move(endpoint));
            test::EntityStore &products = server->store(QStringLiteral("products"));
            test::EntityStore &orders = server->store(QStringLiteral("orders"));
            for (int i = 0; i < kRecords; ++i) {
                products.create({{"name", Json{{"en", "Product " + std::to_string(i)}, {"ar", "منتج " + std::to_string(i)}}},
                                 {"code", "C" + std::to_string(100000 + i)},
                                 {"selling_price", 10.5 + i % 100},
                                 {"purchase_price", 4.25},
                                 {"quantity", i % 37},
                                 {"status", 1}});
                orders.create({{"order_amount", 20.0 + i % 50},
                               {"order_tax", 1.5},
                               {"order_status", "delivered"},
                               {"payment_method", "cash"},
                               {"paid_amount", 20.0 + i % 50},
                               {"order_date", "2026-01-01 10:00:00"},
                               {"order_details", Json::array()}});
            }
            const QString base = server->baseUrl().toString() + QStringLiteral("/api/v1");
            settings.tenantBase = [base](const QString &) { return base; };
            settings.centralBase = server->baseUrl().toString() + QStringLiteral("/api/central");
        });
        if (!listening)
            throw std::runtime_error("the fake tenant cannot listen");
    }
    ~Tenant()
    {
        onServer([this] {
            server.reset();
            delete home;
        });
        thread.quit();
        thread.wait();
    }
};

Tenant &tenant()
{
    static Tenant t;
    return t;
}

// A signed-in program on a fresh migrated database, against the loopback tenant.
struct SignedInProgram {
    std::unique_ptr<ProviderScope> scope;
    std::shared_ptr<EntityPullService> service;
    std::shared_ptr<AppDatabase> db;

    explicit SignedInProgram(Tenant &t)
    {
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(t.settings),
        });
        while (scope->read(authStateProvider).isLoading)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        wait(scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
        service = std::dynamic_pointer_cast<EntityPullService>(scope->read(dataSyncServiceProvider));
        db = scope->read(appDatabaseProvider);
    }
    ~SignedInProgram()
    {
        wait(db->close());
        db.reset();
        service.reset();
        scope->disposeAll();
    }

    qint64 count(const char *table)
    {
        return wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + QString::fromLatin1(table)).getSingle())
            .read<qint64>(u"n");
    }

    QCoro::Task<void> pullBoth()
    {
        auto products = service->syncEntityByName(QStringLiteral("products"));
        co_await products;
        auto orders = service->syncEntityByName(QStringLiteral("orders"));
        co_await orders;
    }

    void clearPulled()
    {
        wait(db->customStatement(QStringLiteral("DELETE FROM order_items")));
        wait(db->customStatement(QStringLiteral("DELETE FROM orders")));
        wait(db->customStatement(QStringLiteral("DELETE FROM products")));
        auto cursors = scope->read(syncTimestampsProvider);
        wait(cursors->clear(QStringLiteral("products")));
        wait(cursors->clear(QStringLiteral("orders")));
        service->idCache(IdCacheKind::Product).clear();
    }
};

// The UI thread's CPU time in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The longest gap between two turns of the UI thread's event loop while it runs, and how much of
// that gap the thread spent working: on a busy machine a thread waiting for a core makes gaps of
// its own, which only the second figure tells apart.
class StallWatch {
public:
    StallWatch()
    {
        _timer.setInterval(5);
        QObject::connect(&_timer, &QTimer::timeout, [this] { _turn(); });
    }
    void start()
    {
        _since.start();
        _cpuAt = threadCpuMs();
        _timer.start();
    }
    // Counts the gap from the last turn to now as well: the UI thread's share of the scan's end.
    qint64 stop()
    {
        _timer.stop();
        _turn();
        return _longest;
    }
    double longestBusyMs() const { return _longestBusy; }

private:
    void _turn()
    {
        const qint64 gap = _since.restart();
        const double cpu = threadCpuMs();
        if (gap > _longest)
            _longest = gap;
        _longestBusy = std::max(_longestBusy, cpu - _cpuAt);
        _cpuAt = cpu;
    }

public:

private:
    QTimer _timer;
    QElapsedTimer _since;
    qint64 _longest = 0;
    double _cpuAt = 0;
    double _longestBusy = 0;
};

// The scan, watched from its start to its last step on the UI thread (the report is moved out
// before the watch stops, not copied).
struct Stalls {
    qint64 longestMs = 0;
    double longestBusyMs = 0;
};

QCoro::Task<Stalls> watchedScan(std::shared_ptr<DivergenceScanner> scanner, std::shared_ptr<DivergenceReport> out)
{
    auto watch = std::make_shared<StallWatch>();
    watch->start();
    auto scanning = scanner->scan();
    DivergenceReport report = co_await scanning;
    const qint64 longest = watch->stop();
    *out = std::move(report);
    co_return Stalls{longest, watch->longestBusyMs()};
}

void fullPullOfTheSameRows(benchmark::State &state)
{
    Tenant &t = tenant();
    if (!test::copyMigratedDatabase()) {
        state.SkipWithError("no database file");
        return;
    }
    SignedInProgram program(t);
    for (auto _ : state) {
        state.PauseTiming();
        program.clearPulled();
        state.ResumeTiming();
        wait(program.pullBoth());
    }
    if (program.count("products") != kRecords || program.count("orders") != kRecords)
        state.SkipWithError("the pull did not store every record");
    state.counters["rows_per_s"] = benchmark::Counter(2.0 * kRecords * double(state.iterations()), benchmark::Counter::kIsRate);
}

void divergenceScanOfALargeTenant(benchmark::State &state)
{
    Tenant &t = tenant();
    if (!test::copyMigratedDatabase()) {
        state.SkipWithError("no database file");
        return;
    }
    SignedInProgram program(t);
    // The pull benchmark's cursors live in the same preferences: this pull starts from scratch too.
    program.clearPulled();
    wait(program.pullBoth());
    if (program.count("products") != kRecords || program.count("orders") != kRecords) {
        state.SkipWithError("the pull did not store every record");
        return;
    }
    auto scanner = program.scope->read(divergenceScannerProvider);
    Stalls stalls;
    auto kept = std::make_shared<DivergenceReport>();
    for (auto _ : state) {
        const Stalls run = wait(watchedScan(scanner, kept));
        stalls.longestMs = std::max(stalls.longestMs, run.longestMs);
        stalls.longestBusyMs = std::max(stalls.longestBusyMs, run.longestBusyMs);
    }
    const DivergenceReport &report = *kept;
    // What differs, for a reader of the figures: the first divergence of each entity.
    QStringList seen;
    for (const Divergence &d : report.divergences) {
        if (seen.contains(d.entity))
            continue;
        seen << d.entity;
        QStringList columns;
        for (const auto &[column, values] : d.fieldDiff)
            columns << column + QStringLiteral(": ") + values.local + QStringLiteral(" / ") + values.server;
        qInfo().noquote() << d.entity << divergenceName(d.category) << columns.join(QStringLiteral("; "));
    }
    if (report.summary.totalServerRows != 2 * kRecords)
        state.SkipWithError("the scan did not read every server record");
    state.counters["rows_per_s"] = benchmark::Counter(2.0 * kRecords * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["max_stall_ms"] = double(stalls.longestMs);
    state.counters["max_busy_ms"] = stalls.longestBusyMs;
    state.counters["divergences"] = double(report.summary.divergenceCount);
    state.counters["in_sync"] = double(report.summary.inSyncCount);
    state.counters["partial"] = report.summary.partial ? 1.0 : 0.0;
}

} // namespace

// One iteration each: a pull of 200,000 records takes a minute on a busy machine.
BENCHMARK(fullPullOfTheSameRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(divergenceScanOfALargeTenant)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
