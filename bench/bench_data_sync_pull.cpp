// A pull of 100,000 products from scratch from the fake tenant on 127.0.0.1 through the pull
// service's frame (the page loop over "/product/list" with 200 rows a page, the product id cache
// and one upsert job per page), beside a bare SQLite transaction that inserts the same rows with a
// prepared statement on the calling thread into a file of the same schema.
//
// The first pull writes with a small row writer of the bench's own (the server id, name, code,
// prices and quantity) and one bulk upsert per page: the frame's own cost. The second is the
// product pull itself (syncEntityByName("products")): its match cascade, reference mapping and
// one transaction per page, as a shop's first sign-in runs it; and the same beside 1,000 products
// made on the device that the server does not have yet, each a candidate for every server product.
//
// The fake tenant serves from a thread of its own, as a tenant is another machine: the time it
// takes to make its pages is not the client's, though the two still share this machine's cores.
//
// Counters: rows_per_s for both; for the frame's pull also where the benchmark thread's time went:
// building the rows from the JSON, waiting for the upsert on the database thread, and the rest
// (reading the answers, and waiting for those not there yet).
#include "core/api/api_providers.h"
#include "core/db/app_database.h"
#include "core/platform/platform_providers.h"
#include "core/platform/uuid.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/pull/service/sync_timestamps.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"

#include "support/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QThread>

#include <memory>
#include <stdexcept>

using namespace velmora;
using velmora::bench::exec;

namespace {

constexpr int kProducts = 100'000;
constexpr int kPageSize = 200;

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

struct Timings {
    qint64 buildNs = 0;
    qint64 writeNs = 0;
};

// The server's catalogue, made once for the whole run. The server is made, used and destroyed on
// its own thread; the benchmark reaches it only through onServer(), between pulls.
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
            server->addEntity({.store = "products", .path = "/products", .listKey = "products", .entityTypes = {"product"},
                               .listPath = "/product/list"});
            test::EntityStore &products = server->store(QStringLiteral("products"));
            for (int i = 0; i < kProducts; ++i) {
                products.create({{"name", Json{{"en", "Product " + std::to_string(i)}, {"ar", "منتج " + std::to_string(i)}}},
                                 {"code", "C" + std::to_string(100000 + i)},
                                 {"selling_price", 10.5 + i % 100},
                                 {"purchase_price", 4.25},
                                 {"quantity", i % 37},
                                 {"category_id", nullptr},
                                 {"status", 1}});
            }
            // The server's own settings would note every domain asked from this thread.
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

    void clearRequests()
    {
        onServer([this] { server->clearRequests(); });
    }
    qsizetype requestCount()
    {
        qsizetype n = 0;
        onServer([this, &n] { n = server->requests().size(); });
        return n;
    }
    std::vector<Json> products()
    {
        std::vector<Json> rows;
        onServer([this, &rows] { rows = server->store(QStringLiteral("products")).records(); });
        return rows;
    }
};

Tenant &tenant()
{
    static Tenant t;
    return t;
}

QCoro::Task<void> writeProducts(std::shared_ptr<EntityPullService> service, std::shared_ptr<Timings> timings, std::vector<Json> rows)
{
    QElapsedTimer build;
    build.start();
    const QDateTime now = service->clock()->now().toLocalTime();
    std::vector<ProductsCompanion> page;
    page.reserve(rows.size());
    for (const Json &row : rows) {
        const QString serverId = EntityPullService::_serverIdOf(row);
        const auto known = service->idCache(IdCacheKind::Product).constFind(serverId);
        const QString id = known != service->idCache(IdCacheKind::Product).constEnd()
                               ? *known
                               : service->_newLocalId(IdCacheKind::Product, serverId);
        const LocalizedNames names = EntityPullService::_localizedNames(row, "name");
        ProductsCompanion p;
        p.id = id;
        p.serverId = std::optional<QString>(serverId);
        p.name = names.en.value_or(QString());
        p.nameAr = names.ar;
        p.code = EntityPullService::_str(row, "code");
        p.sellingPrice = EntityPullService::_double(row, "selling_price").value_or(0.0);
        p.purchasePrice = EntityPullService::_double(row, "purchase_price").value_or(0.0);
        p.quantity = EntityPullService::_double(row, "quantity").value_or(0.0);
        p.active = true;
        p.version = EntityPullService::_version(row);
        p.synced = true;
        p.createdAt = now;
        p.updatedAt = now;
        page.push_back(std::move(p));
    }
    timings->buildNs += build.nsecsElapsed();
    QElapsedTimer write;
    write.start();
    std::shared_ptr<AppDatabase> db = service->db();
    ProductsTable &products = db->products();
    auto upsert = db->into(products).upsertAll(page, {.matchOn = products.id, .insertOnly = {products.createdAt, products.serverId}});
    co_await upsert;
    timings->writeNs += write.nsecsElapsed();
}

QCoro::Task<int> pullProducts(std::shared_ptr<EntityPullService> service, std::shared_ptr<Timings> timings)
{
    std::shared_ptr<AppDatabase> db = service->db();
    auto load = service->_loadIdCache(*db, IdCacheKind::Product);
    co_await load;
    PageRequest request{.path = QStringLiteral("/product/list"), .listKey = QStringLiteral("products"), .pageSize = kPageSize,
                        .pageCap = std::nullopt, .repeatTest = true};
    auto loop = service->_pageLoop(request, [service, timings](std::vector<Json> rows) {
        return writeProducts(service, timings, std::move(rows));
    });
    const PageLoopResult result = co_await loop;
    co_return result.rowsReceived;
}

// A signed-in program on a fresh migrated database, against the loopback tenant; closed when it
// goes.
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
};

void pullOfProductsFromScratch(benchmark::State &state)
{
    Tenant &t = tenant();
    if (!test::copyMigratedDatabase()) {
        state.SkipWithError("no database file");
        return;
    }
    SignedInProgram program(t);
    std::shared_ptr<EntityPullService> &service = program.service;
    std::shared_ptr<AppDatabase> &db = program.db;
    auto timings = std::make_shared<Timings>();
    qint64 totalNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        wait(db->customStatement(QStringLiteral("DELETE FROM products")));
        service->idCache(IdCacheKind::Product).clear();
        t.clearRequests();
        state.ResumeTiming();
        QElapsedTimer all;
        all.start();
        const int rows = wait(pullProducts(service, timings));
        totalNs += all.nsecsElapsed();
        if (rows != kProducts)
            state.SkipWithError("the pull did not bring every product");
    }
    const qint64 stored = wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM products")).getSingle()).read<qint64>(u"n");
    if (stored != kProducts)
        state.SkipWithError("not every product was stored");
    const double n = double(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(double(kProducts) * n, benchmark::Counter::kIsRate);
    state.counters["build_s"] = double(timings->buildNs) / 1e9 / n;
    state.counters["upsert_s"] = double(timings->writeNs) / 1e9 / n;
    state.counters["answers_s"] = double(totalNs - timings->buildNs - timings->writeNs) / 1e9 / n;
    state.counters["requests"] = double(t.requestCount());
}

// The product pull with `localProducts` products made on the device already in the table, none of
// them the server's: each server product is still looked for among them, by code and by name.
void productPull(benchmark::State &state, int localProducts)
{
    Tenant &t = tenant();
    if (!test::copyMigratedDatabase()) {
        state.SkipWithError("no database file");
        return;
    }
    SignedInProgram program(t);
    std::shared_ptr<EntityPullService> &service = program.service;
    std::shared_ptr<AppDatabase> &db = program.db;
    auto cursors = program.scope->read(syncTimestampsProvider);
    for (auto _ : state) {
        state.PauseTiming();
        wait(db->customStatement(QStringLiteral("DELETE FROM products")));
        if (localProducts > 0) {
            wait(db->customStatement(QStringLiteral("INSERT INTO products (id, name, code, selling_price, quantity) "
                                                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
                                                    "SELECT 'local-' || i, 'Counter product ' || i, 'L' || i, 1.0, 0 FROM n"),
                                     {qint64(localProducts)}));
        }
        wait(cursors->clear(QStringLiteral("products")));
        service->idCache(IdCacheKind::Product).clear();
        t.clearRequests();
        state.ResumeTiming();
        wait(service->syncEntityByName(QStringLiteral("products")));
    }
    const qint64 stored = wait(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM products")).getSingle()).read<qint64>(u"n");
    if (stored != kProducts + localProducts)
        state.SkipWithError("not every product was stored");
    state.counters["rows_per_s"] = benchmark::Counter(double(kProducts) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["requests"] = double(t.requestCount());
}

void productPullFromScratch(benchmark::State &state)
{
    productPull(state, 0);
}

void productPullBesideDeviceProducts(benchmark::State &state)
{
    productPull(state, 1000);
}

struct BareRow {
    QByteArray id, serverId, name, nameAr, code;
    double selling, purchase, quantity;
};

void bareInsertOfTheSameRows(benchmark::State &state)
{
    Tenant &t = tenant();
    const QString file = t.env.root() + QStringLiteral("/bare.db");
    if (!test::copyMigratedDatabase(file)) {
        state.SkipWithError("no database file");
        return;
    }
    std::vector<BareRow> rows;
    rows.reserve(kProducts);
    for (const Json &r : t.products()) {
        const LocalizedNames names = EntityPullService::_localizedNames(r, "name");
        rows.push_back({newUuidV4().toUtf8(), EntityPullService::_serverIdOf(r).toUtf8(), names.en.value_or(QString()).toUtf8(),
                        names.ar.value_or(QString()).toUtf8(), EntityPullService::_str(r, "code").value_or(QString()).toUtf8(),
                        r["selling_price"].get<double>(), r["purchase_price"].get<double>(), r["quantity"].get<double>()});
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the file");
        return;
    }
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v3(db,
                       "INSERT INTO products (id, server_id, name, name_ar, code, selling_price, purchase_price, quantity, "
                       "active, version, synced, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 1, ?, ?)",
                       -1, SQLITE_PREPARE_PERSISTENT, &insert, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        exec(db, "DELETE FROM products");
        state.ResumeTiming();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        exec(db, "BEGIN IMMEDIATE");
        for (const BareRow &r : rows) {
            sqlite3_bind_text(insert, 1, r.id.constData(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, r.serverId.constData(), int(r.serverId.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, r.name.constData(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 4, r.nameAr.constData(), int(r.nameAr.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, r.code.constData(), int(r.code.size()), SQLITE_STATIC);
            sqlite3_bind_double(insert, 6, r.selling);
            sqlite3_bind_double(insert, 7, r.purchase);
            sqlite3_bind_double(insert, 8, r.quantity);
            sqlite3_bind_int64(insert, 9, now);
            sqlite3_bind_int64(insert, 10, now);
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(insert);
        }
        exec(db, "COMMIT");
    }
    state.counters["rows_per_s"] = benchmark::Counter(double(kProducts) * double(state.iterations()), benchmark::Counter::kIsRate);
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

} // namespace

BENCHMARK(pullOfProductsFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(productPullFromScratch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(productPullBesideDeviceProducts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(bareInsertOfTheSameRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
