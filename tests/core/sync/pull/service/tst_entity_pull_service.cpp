// The full pull against the fake tenant on 127.0.0.1, on a manual clock: the unified path pulls
// the changed entities in dependency order with its pauses and applies the answer's deletions, and
// reads the chart again at its end for a balance kept back once nothing is left to send; the
// phased path after a 404 runs every entity pull in its groups, 800 ms apart, and backs off at
// 429 answers until the third; the deletions feed removes records with their lines and moves its
// cursor only after a whole run; the targeted pull maps names to pulls.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "support/event_turn.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QTest>

#include <stdexcept>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

constexpr int kSlowMs = 30000;

namespace {

const QString kUnified = QStringLiteral("/api/v1/sync/unified-pull");

// One entity pull as the test saw it: its name and the clock's time when it started.
struct PullSeen {
    QString name;
    qint64 atMs;
};

} // namespace

class EntityPullServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<AppDatabase> _db;
    std::vector<PullSeen> _seen;

    std::shared_ptr<EntityPullService> service()
    {
        return std::dynamic_pointer_cast<EntityPullService>(_scope->read(dataSyncServiceProvider));
    }

    // Runs the task to its end, moving the manual clock on to each pause the pull waits in (never
    // as far as a request's own time-out, which is minutes away).
    template <typename T> auto drive(QCoro::Task<T> task)
    {
        auto settled = settle(std::move(task));
        using Result = typename decltype(settled)::value_type;
        std::optional<Result> out;
        auto runner = [&out](decltype(settled) t) -> QCoro::Task<void> {
            out = co_await t;
        };
        auto running = runner(std::move(settled));
        QElapsedTimer guard;
        guard.start();
        while (!out && guard.elapsed() < kSlowMs)
            runEventsAndClock(_clock.get(), [&out] { return out.has_value(); }, true);
        if (!out)
            qFatal("the pull did not end");
        return std::move(*out);
    }

    // Every entity pull replaced by one that notes its start and asks the fake tenant for
    // "/stub/<pull>", so the requests show the order.
    void replaceAllPulls(const QSet<EntityPull> &keep = {})
    {
        auto s = service();
        for (int i = 0; i < kEntityPullCount; ++i) {
            const auto pull = EntityPull(i);
            if (keep.contains(pull))
                continue;
            replaceWithStub(pull);
        }
    }

    void replaceWithStub(EntityPull pull, QString path = {})
    {
        auto s = service();
        const QString name = EntityPullService::pullName(pull);
        if (path.isEmpty())
            path = QStringLiteral("/stub/") + name;
        std::weak_ptr<EntityPullService> weak = s;
        s->replacePull(pull, [this, weak, name, path]() -> QCoro::Task<void> {
            _seen.push_back({name, _clock->nowMs()});
            auto self = weak.lock();
            auto get = self->_get(path);
            co_await get;
        });
    }

    QStringList seenNames() const
    {
        QStringList names;
        for (const auto &s : _seen)
            names << s.name;
        return names;
    }

    QStringList requestPaths() const
    {
        QStringList paths;
        for (const auto &r : _tenant->requests())
            paths << r.path.mid(int(qstrlen(FakeTenant::kApiPrefix)));
        return paths;
    }

    void exec(const QString &sql, SqlArgs args = {}) { finish(_db->customStatement(sql, std::move(args))); }
    qint64 count(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(_db->customSelect(sql, std::move(args)).get());
        return rows.front().at(0).integer();
    }
    std::optional<QString> cursor(const QString &key) { return _env->preferences().string(QStringLiteral("sync_ts_") + key); }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _tenant->route("GET", QStringLiteral("/stub/{pull}"),
                       [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"data", Json::array()}}); });
        _tenant->route("GET", QStringLiteral("/limited"),
                       [](const RecordedRequest &) {
                           return ScriptedResponse::json(429, Json{{"message", "Too many"}}).withHeader("Retry-After", "1");
                       });
        _clock = std::make_shared<ManualClock>();
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("shop.velmora.test"), QStringLiteral("tok")));
        _db = _scope->read(appDatabaseProvider);
        _seen.clear();
    }

    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    // ---- the unified path ----

    // A targeted pull that runs while a full pull waits carries its own token: the full pull's
    // later requests still carry the full pull's, so cancelling that one stops them.
    void targetedPullLeavesTheFullPullItsOwnToken()
    {
        _tenant->addEntity({.store = "brands", .path = "/brands", .listKey = "brands", .listPath = "/brand/list"});
        _tenant->addEntity({.store = "units", .path = "/units", .listKey = "units", .listPath = "/unit/list"});
        _tenant->store(QStringLiteral("brands")).create({{"name", "Acme"}});
        _tenant->holdReplies(QStringLiteral("/api/v1/profile"));
        auto fullToken = CancelToken::create();
        std::optional<Outcome<bool>> full;
        auto runner = [](QCoro::Task<bool> task, std::optional<Outcome<bool>> *out) -> QCoro::Task<void> {
            *out = co_await settle(std::move(task));
        };
        auto running = runner(service()->syncAll(std::nullopt, nullptr, QString(), fullToken), &full);
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/profile")));

        const auto targeted = drive(service()->syncEntityByName(QStringLiteral("units"), CancelToken::create()));
        QVERIFY2(!targeted.failed(), qPrintable(targeted.message));
        _tenant->holdReplies(QStringLiteral("/api/v1/brand/list"));
        QVERIFY(_tenant->releaseNext());
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/brand/list")));

        fullToken->cancel(QStringLiteral("signed out"));
        QTRY_VERIFY_WITH_TIMEOUT(full.has_value(), kSlowMs);
        QVERIFY(full->failed());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands")), qint64(0));
        _tenant->stopHolding();
        _tenant->releaseAll();
    }

    void unifiedPathPullsChangedEntitiesInDependencyOrder()
    {
        for (const char *name : {"products", "roles", "opening_inventories", "categories", "orders"})
            _tenant->store(QString::fromLatin1(name)).create({{"name", name}});
        replaceAllPulls();
        auto state = std::make_shared<SyncStateNotifier>();
        std::vector<SyncState> states;
        state->addListener([&] { states.push_back(state->state()); });

        DebugLogCapture capture;
        const qint64 started = _clock->nowMs();
        const auto outcome = drive(service()->syncAll(QStringLiteral("cycle-1"), state));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
        QVERIFY(*outcome.value);

        QCOMPARE(seenNames(), (QStringList{"syncRoles", "syncCategories", "syncSubcategories", "syncProducts", "syncOrders",
                                           "syncOpeningInventories"}));
        // 200 ms after each entity, the last one too.
        QCOMPARE(_seen[1].atMs - _seen[0].atMs, 200);
        QCOMPARE(_seen[3].atMs - _seen[1].atMs, 200);
        QCOMPARE(_seen[5].atMs - _seen[4].atMs, 200);
        QCOMPARE(_clock->nowMs() - started, 5 * 200);
        QCOMPARE(requestPaths().mid(0, 2), (QStringList{"/sync/unified-pull", "/profile"}));

        QStringList progress;
        for (const SyncState &s : states)
            progress << s.phase.value_or(QStringLiteral("-")) + QLatin1Char(' ') + QString::number(s.progress)
                            + (s.isSyncing ? QString() : QStringLiteral(" idle"));
        QCOMPARE(progress, (QStringList{"unified_pull 5", "profile 10", "syncing_changes 30", "roles 30", "categories 42",
                                        "products 54", "orders 66", "opening_inventories 78", "complete 100", "- 0 idle"}));
        QVERIFY(states.back().lastSyncAt);
        QVERIFY(!states.back().error);
        QVERIFY(capture.contains(QStringLiteral("DataSyncService: full sync complete (unified — 5 entities synced)")));
    }

    void unifiedFailureOfOneEntityDoesNotStopTheOthers()
    {
        _tenant->store(QStringLiteral("brands")).create({{"name", "Acme"}});
        _tenant->store(QStringLiteral("products")).create({{"name", "Tea"}});
        replaceAllPulls();
        replaceWithStub(EntityPull::Brands, QStringLiteral("/limited")); // a 429 here has no back-off
        DebugLogCapture capture;
        const auto outcome = drive(service()->syncAll(std::nullopt, nullptr));
        QVERIFY(*outcome.value);
        QCOMPARE(seenNames(), (QStringList{"syncBrands", "syncProducts"}));
        bool logged = false;
        for (const QString &line : capture.lines())
            logged = logged || line.startsWith(QStringLiteral("DataSyncService: unified targeted sync brands failed: "));
        QVERIFY(logged);
    }

    void unifiedDeletionsAreApplied()
    {
        const Json kept = _tenant->store(QStringLiteral("products")).create({{"name", "Tea"}});
        const Json gone = _tenant->store(QStringLiteral("products")).create({{"name", "Rice"}});
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES ('p1', 'Tea', 1, ?), ('p2', 'Rice', 1, ?)"),
             {QString::number(kept["id"].get<qint64>()), QString::number(gone["id"].get<qint64>())});
        _tenant->store(QStringLiteral("products")).remove(gone["id"].get<qint64>());
        replaceAllPulls();
        const auto outcome = drive(service()->syncAll(std::nullopt, nullptr));
        QVERIFY(*outcome.value);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'p2'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'p1'")), 1);
    }

    // A balance the chart pull kept for a local voucher that a later pull of the same run settles
    // takes the server's figure at the run's end, once nothing is left to send; while something
    // still waits the device's figure stays, and the chart is read only once.
    void aKeptBalanceTakesTheServersOnceNothingIsLeft_data()
    {
        QTest::addColumn<bool>("settled");   // a later pull takes the return's local voucher back
        QTest::addColumn<bool>("otherWork"); // something else still waits in the queue
        QTest::addColumn<QString>("balance");
        QTest::addColumn<int>("chartReads");

        QTest::newRow("settled, nothing left") << true << false << "250.0 1" << 2;
        QTest::newRow("local voucher still waiting") << false << false << "40.0 0" << 1;
        QTest::newRow("settled, other work queued") << true << true << "30.0 0" << 1;
    }

    void aKeptBalanceTakesTheServersOnceNothingIsLeft()
    {
        QFETCH(bool, settled);
        QFETCH(bool, otherWork);
        QFETCH(QString, balance);
        QFETCH(int, chartReads);

        exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature, current_balance, synced, is_system, created_at) "
                            "VALUES ('a-cash', '1', '1101', 'Cash', 'asset', 'debit', 40, 1, 0, 100)"));
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, voucher_date, return_ref) "
                            "VALUES ('v-1', 'RV-1', 'RV', 'approved', 0, 'sales_return:r-1')"));
        exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit) VALUES ('vi-1', 'v-1', 'a-cash', 'Cash', 10)"));
        if (otherWork)
            exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) "
                                "VALUES ('supplier_payment', 'sp-1', 'create', '{}', '/purchase/payment/store', 'POST', 'pending')"));
        _tenant->store(QStringLiteral("accounts")).create({{"code", "1101"}, {"name", "Cash"}});
        _tenant->store(QStringLiteral("vouchers")).create({{"voucher_no", "RV-9"}});
        _tenant->route("GET", QStringLiteral("/accounts/tree"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"data", Json::array({Json{{"id", 1}, {"code", "1101"}, {"name", "Cash"},
                                                                              {"type", "asset"}, {"current_balance", 250}}})}});
        });
        replaceAllPulls({EntityPull::Accounts});
        auto s = service();
        std::weak_ptr<AppDatabase> weakDb = _db;
        s->replacePull(EntityPull::Vouchers, [weakDb, settled]() -> QCoro::Task<void> {
            std::shared_ptr<AppDatabase> db = weakDb.lock();
            if (!settled || !db)
                co_return;
            auto takeBack = takeBackLocalVoucher(*db, QStringLiteral("v-1"));
            co_await takeBack;
        });

        const auto outcome = drive(s->syncAll(std::nullopt, nullptr));
        QVERIFY(*outcome.value);
        const auto rows = result(_db->customSelect(QStringLiteral("SELECT current_balance || ' ' || synced FROM accounts WHERE id = 'a-cash'")).get());
        QCOMPARE(rows.front().at(0).text(), balance);
        QCOMPARE(int(requestPaths().count(QStringLiteral("/accounts/tree"))), chartReads);
    }

    // ---- the phased path ----

    void phasedPathAfter404RunsEveryGroupInOrder()
    {
        replaceAllPulls({EntityPull::Brands, EntityPull::Units});
        _tenant->failNext(InjectedFailure::withStatus(404), kUnified);
        auto state = std::make_shared<SyncStateNotifier>();
        QStringList phases;
        state->addListener([&] {
            phases << state->state().phase.value_or(QStringLiteral("-")) + QLatin1Char(' ') + QString::number(state->state().progress);
        });

        DebugLogCapture capture;
        const auto outcome = drive(service()->syncAll(std::nullopt, state));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
        QVERIFY(*outcome.value);
        QVERIFY(capture.contains(QStringLiteral("DataSyncService: using legacy per-entity sync")));

        QStringList expected{"/sync/unified-pull", "/profile"};
        for (int i = 0; i < kEntityPullCount; ++i) {
            const auto pull = EntityPull(i);
            expected << (pull == EntityPull::Brands  ? QStringLiteral("/brand/list")
                         : pull == EntityPull::Units ? QStringLiteral("/unit/list")
                                                     : QStringLiteral("/stub/") + EntityPullService::pullName(pull));
        }
        QStringList paths = requestPaths();
        for (QString &p : paths)
            p = p.section(QLatin1Char('?'), 0, 0);
        QCOMPARE(paths, expected);

        // Tasks 800 ms apart; the subcategories go with the categories, in one task.
        const QStringList names = seenNames();
        const int categories = int(names.indexOf(QStringLiteral("syncCategories")));
        QCOMPARE(_seen[size_t(categories) + 1].atMs, _seen[size_t(categories)].atMs);
        QCOMPARE(_seen[size_t(categories) + 2].atMs - _seen[size_t(categories)].atMs, 800);
        QCOMPARE(_seen[1].atMs - _seen[0].atMs, 800);
        // 35 tasks, each followed by its pause.
        QCOMPARE(_clock->nowMs() - _seen[0].atMs, 35 * 800);

        QCOMPARE(phases, (QStringList{"unified_pull 5", "profile 5", "master_data 15", "contacts_accounts 35", "products 55",
                                      "orders 72", "grn 78", "returns 88", "- 100"}));
        QVERIFY(!state->state().isSyncing);
        QVERIFY(state->state().lastSyncAt);

        // Every task reached the activity log once.
        const auto log = _scope->read(syncActivityProvider);
        QCOMPARE(int(log.size()), 35);
        QCOMPARE(log.back().entityType, QStringLiteral("role"));
        QCOMPARE(log.front().entityType, QStringLiteral("supplier_payment"));
    }

    void phasedRateLimits_data()
    {
        QTest::addColumn<QList<int>>("limited");      // EntityPull values answered 429
        QTest::addColumn<QList<int>>("waits");        // ms between the starts of the limited pulls
        QTest::addColumn<QString>("stopText");
        QTest::addColumn<QString>("lastRun");         // the last pull that started

        QTest::newRow("three in master data")
            << QList<int>{int(EntityPull::Roles), int(EntityPull::Employees), int(EntityPull::Currencies)}
            << QList<int>{5000, 10000} << QStringLiteral("Connection lost during master data sync")
            << QStringLiteral("syncCurrencies");
        QTest::newRow("one in master data, two in products")
            << QList<int>{int(EntityPull::Roles), int(EntityPull::Products), int(EntityPull::ProductVariants)}
            << QList<int>{-1, 10000} << QStringLiteral("Connection lost during products sync")
            << QStringLiteral("syncProductVariants");
    }

    void phasedRateLimits()
    {
        QFETCH(QList<int>, limited);
        QFETCH(QList<int>, waits);
        QFETCH(QString, stopText);
        QFETCH(QString, lastRun);

        replaceAllPulls();
        for (int pull : limited)
            replaceWithStub(EntityPull(pull), QStringLiteral("/limited"));
        _tenant->failNext(InjectedFailure::withStatus(404), kUnified);
        auto state = std::make_shared<SyncStateNotifier>();

        DebugLogCapture capture;
        const auto outcome = drive(service()->syncAll(std::nullopt, state));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
        QVERIFY(!*outcome.value);

        std::vector<qint64> starts;
        for (int pull : limited) {
            const QString name = EntityPullService::pullName(EntityPull(pull));
            const auto it = std::find_if(_seen.begin(), _seen.end(), [&](const PullSeen &s) { return s.name == name; });
            QVERIFY2(it != _seen.end(), qPrintable(name));
            QCOMPARE(std::count_if(_seen.begin(), _seen.end(), [&](const PullSeen &s) { return s.name == name; }), 1);
            starts.push_back(it->atMs);
        }
        // The tenant client repeats a 429 once, after at least 5 s, before the failure reaches the pull.
        constexpr qint64 kClientRetryMs = 5000;
        for (int i = 0; i < waits.size(); ++i) {
            if (waits[i] >= 0)
                QCOMPARE(starts[size_t(i) + 1] - starts[size_t(i)], kClientRetryMs + waits[i]);
        }
        QCOMPARE(_clock->nowMs() - starts.back(), kClientRetryMs + 20000);
        QCOMPARE(_seen.back().name, lastRun);

        QCOMPARE(state->state().error, std::optional<QString>(stopText));
        QCOMPARE(state->state().progress, 0);
        QVERIFY(!state->state().isSyncing);
        QVERIFY(state->state().lastSyncAt);
        QVERIFY(capture.contains(QStringLiteral("DataSyncService: rate limited in phase2 (hit #1), waiting 5s...")));
        QCOMPARE(_scope->read(syncEngineProvider)->consecutiveRateLimits, 3);
    }

    void phasedLostConnectionStopsTheGroup()
    {
        replaceAllPulls();
        auto s = service();
        // What the client throws when the request never reached the server.
        s->replacePull(EntityPull::Products, []() -> QCoro::Task<void> {
            throw HttpException(HttpFailureKind::ConnectionError, QStringLiteral("GET /product/list: connection refused"));
            co_return;
        });
        _tenant->failNext(InjectedFailure::withStatus(404), kUnified);
        auto state = std::make_shared<SyncStateNotifier>();
        const auto outcome = drive(s->syncAll(std::nullopt, state));
        QVERIFY(!*outcome.value);
        QCOMPARE(state->state().error, std::optional<QString>(QStringLiteral("Connection lost during products sync")));
        QVERIFY(!seenNames().contains(QStringLiteral("syncProductVariants")));
        QVERIFY(!seenNames().contains(QStringLiteral("syncOrders")));
        QCOMPARE(_scope->read(syncActivityProvider).front().status, QStringLiteral("failed"));
    }

    // ---- the targeted pull ----

    void targetedPullByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("pulls");

        QTest::newRow("order_details") << QStringLiteral("order_details") << QStringList{"syncOrders"};
        QTest::newRow("unit_conversions") << QStringLiteral("unit_conversions") << QStringList{"syncUnits", "syncUnitConversions"};
        QTest::newRow("categories") << QStringLiteral("categories") << QStringList{"syncCategories", "syncSubcategories"};
        QTest::newRow("admins") << QStringLiteral("admins") << QStringList{"syncEmployees"};
        QTest::newRow("capital P") << QStringLiteral("Products") << QStringList{};
        QTest::newRow("singular") << QStringLiteral("product") << QStringList{};
        QTest::newRow("empty") << QString() << QStringList{};
        QTest::newRow("customer subscriptions") << QStringLiteral("customer_subscriptions") << QStringList{};
    }

    void targetedPullByName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, pulls);
        replaceAllPulls();
        DebugLogCapture capture;
        const auto outcome = drive(service()->syncEntityByName(name));
        QVERIFY(!outcome.failed());
        QCOMPARE(seenNames(), pulls);
        QCOMPARE(capture.contains(QStringLiteral("DataSyncService: unknown entity \"") + name + QStringLiteral("\", skipping")),
                 pulls.isEmpty());
    }

    void targetedCategoryFailureLeavesSubcategoriesAndPassesOn()
    {
        replaceAllPulls();
        replaceWithStub(EntityPull::Categories, QStringLiteral("/limited"));
        const auto outcome = drive(service()->syncEntityByName(QStringLiteral("categories")));
        QVERIFY(outcome.failed());
        QVERIFY2(outcome.message.contains(QStringLiteral("429")), qPrintable(outcome.message));
        QCOMPARE(seenNames(), QStringList{"syncCategories"});
    }

    // ---- deletions ----

    void deletionsFeedRemovesRecordsWithTheirLines()
    {
        EntityStore &categories = _tenant->store(QStringLiteral("categories"));
        EntityStore &warehouses = _tenant->store(QStringLiteral("warehouses"));
        const qint64 root = categories.create({{"name", "Drinks"}})["id"].get<qint64>();
        const qint64 store = warehouses.create({{"name", "Main"}})["id"].get<qint64>();
        exec(QStringLiteral("INSERT INTO categories (id, server_id, name, parent_id) VALUES "
                            "('c-root', ?, 'Drinks', NULL), ('c-sub', 'c9', 'Tea', 'c-root'), "
                            "('c-subsub', NULL, 'Green', 'c-sub'), ('c-other', NULL, 'Food', NULL)"),
             {QString::number(root)});
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES ('w1', ?, 'Main', 'M'), ('w2', NULL, 'Back', 'B')"),
             {QString::number(store)});
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES "
                            "('s1', 'w1', 'p', 1), ('s2', 'w1', 'q', 2), ('s3', 'w2', 'p', 3)"));
        categories.remove(root);
        warehouses.remove(store);
        // A deletion of a record this device never had deletes nothing.
        _tenant->store(QStringLiteral("orders")).remove(_tenant->store(QStringLiteral("orders")).create({})["id"].get<qint64>());

        DebugLogCapture capture;
        QVERIFY(!drive(service()->syncDeletions(nullptr)).failed());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE id IN ('c-root', 'c-sub')")), 0);
        // Only the direct subcategories go.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM categories WHERE id IN ('c-subsub', 'c-other')")), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM warehouses")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM warehouse_stocks")), 1);
        QVERIFY(capture.contains(QStringLiteral("DataSyncService: processed 3 server deletions")));

        const QString serverTime = _tenant->serverTime();
        QCOMPARE(cursor(QStringLiteral("deletions")), std::optional<QString>(serverTime));
        _tenant->clearRequests();
        QVERIFY(!drive(service()->syncDeletions(nullptr)).failed());
        const auto asked = _tenant->requestsTo(QStringLiteral("/api/v1/sync/deletions"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().query.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded), serverTime);
    }

    void deletionsFeed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("deleted");        // the product p1 went
        QTest::addColumn<QString>("cursorAfter"); // with the cursor "c0" before
        QTest::addColumn<QString>("line");

        QTest::newRow("an element that is not an object rolls back")
            << QByteArray("{\"deletions\": [{\"entity_type\": \"products\", \"entity_id\": 42}, 5], \"server_time\": \"t1\"}") << false
            << QStringLiteral("c0") << QStringLiteral("DataSyncService: deletion sync failed: ");
        QTest::newRow("a list that is not a list")
            << QByteArray("{\"deletions\": {\"entity_type\": \"products\"}, \"server_time\": \"t1\"}") << false << QStringLiteral("c0")
            << QStringLiteral("DataSyncService: deletion sync failed: ");
        QTest::newRow("no server time keeps the cursor")
            << QByteArray("{\"deletions\": [{\"entity_type\": \"products\", \"entity_id\": 42}]}") << true << QStringLiteral("c0")
            << QStringLiteral("DataSyncService: processed 1 server deletions");
        QTest::newRow("an empty list moves the cursor") << QByteArray("{\"deletions\": [], \"server_time\": \"t1\"}") << false
                                                        << QStringLiteral("t1") << QString();
        QTest::newRow("a numeric id matches its text")
            << QByteArray("{\"deletions\": [{\"entity_type\": \"products\", \"entity_id\": 42}], \"server_time\": 7}") << true
            << QStringLiteral("7") << QString();
        QTest::newRow("types without a local mirror")
            << QByteArray("{\"deletions\": [{\"entity_type\": \"cost_centers\", \"entity_id\": 42}], \"server_time\": \"t1\"}") << false
            << QStringLiteral("t1")
            << QStringLiteral("DataSyncService: deletion event for cost_centers/42 — no local mirror, reconcile on next full pull");
    }

    void deletionsFeed()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, deleted);
        QFETCH(QString, cursorAfter);
        QFETCH(QString, line);
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES ('p1', 'Tea', 1, '42'), ('p0', 'Rice', 1, NULL)"));
        QVERIFY(QCoro::waitFor(_env->preferences().setString(QStringLiteral("sync_ts_deletions"), QStringLiteral("c0"))));
        const Json answer = *parseJson(body);
        _tenant->route("GET", QStringLiteral("/sync/deletions"), [answer](const RecordedRequest &) { return ScriptedResponse::json(200, answer); });

        DebugLogCapture capture;
        QVERIFY(!drive(service()->syncDeletions(nullptr)).failed());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'p1'")), deleted ? 0 : 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = 'p0'")), 1);
        QCOMPARE(cursor(QStringLiteral("deletions")), std::optional<QString>(cursorAfter));
        if (!line.isEmpty()) {
            bool found = false;
            for (const QString &l : capture.lines())
                found = found || l.startsWith(line);
            QVERIFY2(found, qPrintable(capture.lines().join(QLatin1Char('\n'))));
        }
    }

    void liveDeletionOfANumericId()
    {
        exec(QStringLiteral("INSERT INTO brands (id, name, server_id) VALUES ('b1', 'Acme', '42')"));
        QVERIFY(!drive(service()->deleteLocalByServerId(QStringLiteral("brands"), Json(42))).failed());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands")), 0);
    }

    // ---- an entity pull on the frame ----

    void brandsPullFromScratchAcrossPagesAndPurges()
    {
        _tenant->addEntity({.store = "brands", .path = "/brands", .listKey = "brands", .entityTypes = {"brand"}, .listPath = "/brand/list"});
        EntityStore &brands = _tenant->store(QStringLiteral("brands"));
        for (int i = 0; i < 620; ++i)
            brands.create({{"name", Json{{"en", QStringLiteral("Brand %1").arg(i).toStdString()}, {"ar", "ماركة"}}}, {"status", i == 3 ? 0 : 1}});
        exec(QStringLiteral("INSERT INTO brands (id, name, server_id) VALUES ('gone', 'Old', '1'), ('mine', 'Mine', NULL)"));

        const auto pulled = drive(service()->syncBrands());
        QVERIFY2(!pulled.failed(), qPrintable(pulled.message));
        const auto lists = _tenant->requestsTo(QStringLiteral("/api/v1/brand/list"));
        QCOMPARE(lists.size(), 2);
        QCOMPARE(lists[1].query.queryItemValue(QStringLiteral("offset")), QStringLiteral("2"));
        const QStringList differences = QCoro::waitFor(_tenant->compareWithLocal(
            _db, QStringLiteral("brands"), QStringLiteral("brands"),
            {{.field = "status", .column = "active", .toLocal = [](const Json &v) { return SqlValue(v != Json(0)); }}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands WHERE id = 'mine'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands WHERE name_ar = 'ماركة' AND synced = 1")), 620);
        QCOMPARE(cursor(QStringLiteral("brands")), std::optional<QString>(brands.lastChange()));

        // With the cursor, only what changed comes, and nothing is purged.
        const Json first = brands.records().front();
        brands.update(first["id"].get<qint64>(), {{"name", "Renamed"}});
        _tenant->clearRequests();
        QVERIFY(!drive(service()->syncBrands()).failed());
        const auto again = _tenant->requestsTo(QStringLiteral("/api/v1/brand/list"));
        QCOMPARE(again.size(), 1);
        QVERIFY(again[0].query.hasQueryItem(QStringLiteral("updated_since")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands WHERE name = 'Renamed'")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM brands")), 621);
    }

    void pageLoop_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("ignoresPaging");
        QTest::addColumn<bool>("totals"); // the answer tells the total
        QTest::addColumn<int>("cap"); // 0: none
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("written");

        QTest::newRow("450 with a total") << 450 << false << true << 0 << 3 << true << 450;
        QTest::newRow("exactly a page without a total asks once more") << 200 << false << false << 0 << 2 << true << 200;
        QTest::newRow("199 without a total") << 199 << false << false << 0 << 1 << true << 199;
        QTest::newRow("a server ignoring the page number") << 300 << true << true << 0 << 2 << false << 200;
        // The page after the cap is never asked for, not even ahead.
        QTest::newRow("a cap of two pages") << 650 << false << true << 2 << 2 << false << 400;
    }

    void pageLoop()
    {
        QFETCH(int, records);
        QFETCH(bool, ignoresPaging);
        QFETCH(bool, totals);
        QFETCH(int, cap);
        QFETCH(int, requests);
        QFETCH(bool, complete);
        QFETCH(int, written);
        EntityEndpoint products{.store = "products", .path = "/products", .listKey = "products", .listPath = "/product/list",
                                .ignoresPaging = ignoresPaging};
        _tenant->addEntity(products);
        for (int i = 0; i < records; ++i)
            _tenant->store(QStringLiteral("products")).create({{"name", "P"}});
        if (!totals) {
            // The same list without its totals and last page.
            _tenant->route("GET", QStringLiteral("/product/list"), [this](const RecordedRequest &r) {
                const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
                Json rows = Json::array();
                const auto all = _tenant->store(QStringLiteral("products")).records();
                for (size_t i = size_t(page - 1) * 200; i < all.size() && i < size_t(page) * 200; ++i)
                    rows.push_back(all[i]);
                return ScriptedResponse::json(200, Json{{"data", Json{{"products", rows}}}});
            });
        }
        int rowsWritten = 0;
        PageRequest request{.path = QStringLiteral("/product/list"), .listKey = QStringLiteral("products"), .pageSize = 200,
                            .pageCap = cap > 0 ? std::optional<int>(cap) : std::nullopt, .repeatTest = true};
        const auto outcome = drive(service()->_pageLoop(request, [&rowsWritten](std::vector<Json> rows) -> QCoro::Task<void> {
            rowsWritten += int(rows.size());
            co_return;
        }));
        QVERIFY2(!outcome.failed(), qPrintable(outcome.message));
        QCOMPARE(int(_tenant->requestsTo(QStringLiteral("/api/v1/product/list")).size()), requests);
        QCOMPARE(outcome.value->complete, complete);
        QCOMPARE(outcome.value->capped, cap > 0);
        QCOMPARE(rowsWritten, written);
        QCOMPARE(int(outcome.value->seenIds.size()), written);
    }

    // The next page is asked for while the current one is written. A write that fails ends the
    // loop with its own error at once, and the page asked for ahead is dropped, not written.
    void pageLoopAsksAheadAndDropsThatPageWhenAWriteFails()
    {
        _tenant->addEntity({.store = "products", .path = "/products", .listKey = "products", .listPath = "/product/list"});
        for (int i = 0; i < 650; ++i)
            _tenant->store(QStringLiteral("products")).create({{"name", "P"}});
        const QString list = QStringLiteral("/api/v1/product/list");
        int writes = 0;
        bool askedAheadWhileWriting = false;
        PageRequest request{.path = QStringLiteral("/product/list"), .listKey = QStringLiteral("products"), .pageSize = 200};
        const auto outcome = drive(service()->_pageLoop(request, [&](std::vector<Json>) -> QCoro::Task<void> {
            if (++writes == 1) {
                co_await _tenant->waitForRequest(list, 2);
                askedAheadWhileWriting = true;
                co_return;
            }
            _tenant->holdReplies(list);
            co_await _tenant->waitForRequest(list, 3);
            throw std::runtime_error("database or disk is full");
        }));
        QVERIFY(outcome.failed());
        QVERIFY2(outcome.message.contains(QStringLiteral("disk is full")), qPrintable(outcome.message));
        QVERIFY(askedAheadWhileWriting);
        QCOMPARE(writes, 2);
        QCOMPARE(_tenant->heldCount(), 1); // the third page's answer never reached the loop
        _tenant->stopHolding();
        _tenant->releaseAll();
        QTest::qWait(50);
        QCOMPARE(writes, 2);
        QCOMPARE(int(_tenant->requestsTo(list).size()), 3);
    }

    void fullPullKeepsCurrencyAndVariantCaches()
    {
        auto s = service();
        for (int i = 0; i < kIdCacheCount; ++i)
            s->idCache(IdCacheKind(i)).insert(QStringLiteral("1"), QStringLiteral("local"));
        s->_clearMaps();
        for (int i = 0; i < kIdCacheCount; ++i) {
            const auto kind = IdCacheKind(i);
            const bool kept = kind == IdCacheKind::Currency || kind == IdCacheKind::Variant;
            QCOMPARE(s->idCache(kind).size(), kept ? 1 : 0);
        }
    }

    void cursorAdvance_data()
    {
        QTest::addColumn<QString>("previous");  // empty: none
        QTest::addColumn<QString>("candidate"); // empty: none
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("pinnedAt");
        QTest::addColumn<QString>("beforePinned"); // the newest row older than pinnedAt; empty: none
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("next"); // empty: kept as it was

        QTest::newRow("newest row") << "" << "2024-05-02" << 0 << "" << "" << 3 << "2024-05-02";
        QTest::newRow("no rows") << "2024-05-01" << "2024-05-02" << 0 << "" << "" << 0 << "";
        // The server lists what changed after the cursor: a cursor at the skipped row's own time
        // would never bring it back.
        QTest::newRow("below an older skipped row") << "" << "2024-05-02" << 1 << "2024-04-01" << "2024-03-15" << 3 << "2024-03-15";
        QTest::newRow("no row before the skipped one") << "" << "2024-05-02" << 1 << "2024-04-01" << "" << 3 << "";
        QTest::newRow("never below the cursor it started with")
            << "2024-05-01" << "2024-05-02" << 1 << "2024-05-01T12" << "2024-04-01" << 3 << "2024-05-01";
        QTest::newRow("skipped rows without a time") << "" << "2024-05-02" << 2 << "" << "" << 3 << "";
    }

    void cursorAdvance()
    {
        QFETCH(QString, previous);
        QFETCH(QString, candidate);
        QFETCH(int, skipped);
        QFETCH(QString, pinnedAt);
        QFETCH(QString, beforePinned);
        QFETCH(int, rows);
        QFETCH(QString, next);
        const auto opt = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
        CursorAdvance a{.previous = opt(previous), .candidate = opt(candidate), .pinned = true, .skipped = skipped,
                        .pinnedAt = opt(pinnedAt), .beforePinned = opt(beforePinned), .rows = rows};
        QCOMPARE(EntityPullService::_nextCursor(a), opt(next));
    }

    void orphanReclaimByIdempotencyKey()
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id, idempotency_key) VALUES "
                            "('mine', 'A', NULL, 'k-1'), ('linked', 'B', '7', 'k-2')"));
        auto s = service();
        const Json row{{"id", 99}, {"idempotency_key", "k-1"}};
        DebugLogCapture capture;
        const auto hit = drive(s->_matchLocalRow(*_db, IdCacheKind::Contact, row,
                                                 {.reclaimTable = QStringLiteral("contacts"), .pullName = QStringLiteral("syncContacts")}));
        QCOMPARE(*hit.value, std::optional<QString>(QStringLiteral("mine")));
        QCOMPARE(s->idCache(IdCacheKind::Contact).value(QStringLiteral("99")), QStringLiteral("mine"));
        QVERIFY(capture.contains(QStringLiteral("syncContacts: reclaimed orphan by idempotency_key → server_id=99")));
        // A row already linked to a server record is never taken.
        const auto linked = drive(s->_matchLocalRow(*_db, IdCacheKind::Contact, Json{{"id", 100}, {"idempotency_key", "k-2"}},
                                                    {.reclaimTable = QStringLiteral("contacts")}));
        QCOMPARE(*linked.value, std::optional<QString>());
        const auto empty = drive(s->_reclaimOrphanByIdempotencyKey(*_db, QStringLiteral("contacts"), QString()));
        QCOMPARE(*empty.value, std::optional<QString>());
    }
};

VELMORA_TEST_GUILESS_MAIN(EntityPullServiceTest)
#include "tst_entity_pull_service.moc"
