#pragma once

// What the purchase store tests share: a signed-in scope over a temporary database and the fake
// tenant on 127.0.0.1 with its purchase endpoints, a connectivity switch, a small catalogue
// (suppliers, products, a variant, a box unit, the default accounts), readers of the queue and of
// single values, and the real sync engine's push.

#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"

#include <QTest>

#include <memory>
#include <vector>

namespace velmora::test {

struct PurchaseQueued {
    QString endpoint;
    QString entityId;
    QString entityType;
    QString operation;
    QString status;
    qint64 priority = 0;
    QString idempotencyKey;
    Json payload;
};

class PurchaseStoreFixture {
public:
    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<FakeTenant> tenant;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<ConnectivityMonitor> monitor;
    std::shared_ptr<RecordingPull> pull;
    std::unique_ptr<ProviderScope> scope;

    // False when the environment could not be set up; QVERIFY it.
    bool start()
    {
        env = std::make_unique<TestEnvironment>();
        if (!copyMigratedDatabase())
            return false;
        tenant = std::make_unique<FakeTenant>();
        if (!tenant->start())
            return false;
        tenant->reserveNoNumbers();
        tenant->route("POST", QStringLiteral("/sync/log"),
                      [](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"success", true}}); });
        clock = std::make_shared<ManualClock>();
        monitor = std::make_shared<ConnectivityMonitor>();
        monitor->setOnline(true);
        pull = std::make_shared<RecordingPull>();
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            connectivityMonitorProvider.overrideWithValue(monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(pull)),
        });
        if (!QTest::qWaitFor([this] { return !scope->read(authStateProvider).isLoading; }))
            return false;
        finish(scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        scope->read(syncEngineProvider);
        // Every push here is started by the test.
        scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
        addCatalogue();
        return true;
    }

    void stop()
    {
        if (scope && scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        scope.reset();
        pull.reset();
        tenant.reset();
        env.reset();
    }

    std::shared_ptr<AppDatabase> db() { return scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    QueryRow row(const QString &sql, SqlArgs args = {}) { return rows(sql, std::move(args)).at(0); }

    // The first column of the first row in text form ("<null>" for NULL, "<none>" without a row).
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto found = rows(sql, std::move(args));
        if (found.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = found.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        if (v.isInteger())
            return QString::number(v.integer());
        if (v.isReal())
            return QString::number(v.real());
        return v.text();
    }
    double number(const QString &sql, SqlArgs args = {}) { return row(sql, std::move(args)).at(0).real(); }

    // Every entry, oldest first; waiting(): those that still owe the server a call (a create sent
    // at once is queued with its rows and completed by the answer).
    std::vector<PurchaseQueued> queue() { return entries(QStringLiteral("SELECT * FROM sync_queue ORDER BY id")); }
    std::vector<PurchaseQueued> waiting() { return entries(QStringLiteral("SELECT * FROM sync_queue WHERE status <> 'completed' ORDER BY id")); }
    std::vector<PurchaseQueued> entries(const QString &sql)
    {
        std::vector<PurchaseQueued> out;
        for (const QueryRow &r : rows(sql)) {
            PurchaseQueued e;
            e.endpoint = r.read<QString>(u"endpoint");
            e.entityId = r.read<QString>(u"entity_id");
            e.entityType = r.read<QString>(u"entity_type");
            e.operation = r.read<QString>(u"operation");
            e.status = r.read<QString>(u"status");
            e.priority = r.read<qint64>(u"priority");
            e.idempotencyKey = r.readNullable<QString>(u"idempotency_key").value_or(QString());
            e.payload = parseJson(r.read<QString>(u"payload")).value_or(Json());
            out.push_back(std::move(e));
        }
        return out;
    }

    QList<RecordedRequest> sent(const QString &path) { return tenant->requestsTo(QStringLiteral("/api/v1") + path); }

    void push()
    {
        auto o = outcome(scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

    // Answers "/number-pool/reserve" with a range of numbers formatted "<prefix>{n:05d}".
    void reserveNumbers(const QString &prefix)
    {
        tenant->route("POST", QStringLiteral("/number-pool/reserve"), [prefix](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"reserved_range", {{"start", 1}, {"end", 50}}},
                                                    {"format", QString(prefix + QStringLiteral("{n:05d}")).toStdString()},
                                                    {"reservation_id", "r-1"}});
        });
    }

    // Suppliers "sup-1" (server 7) and "sup-text" (server "S-9"); products "p-1" (server 101,
    // stock 10 at cost 4), "p-2" (server 102, no stock) and "p-new" (no server id); variants "v-1"
    // of p-1 (server 201, stock 0) and "v-new" (none); the unit "u-box" (server 31); the default
    // inventory and accounts-payable accounts.
    void addCatalogue()
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id, is_supplier) VALUES "
                            "('sup-1', 'Acme Supplies', '7', 1), ('sup-text', 'Text Id', 'S-9', 1)"));
        exec(QStringLiteral("INSERT INTO products (id, name, server_id, selling_price, purchase_price, quantity) VALUES "
                            "('p-1', 'Rice', '101', 9, 4, 10), ('p-2', 'Oil', '102', 9, 0, 0), ('p-new', 'Tea', NULL, 9, 0, 0)"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, server_id, purchase_price, quantity) VALUES "
                            "('v-1', 'p-1', 'Large', '201', 0, 0), ('v-new', 'p-1', 'Small', NULL, 0, 0)"));
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-box', 'Box', '31')"));
        exec(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, default_for, server_id) VALUES "
                            "('acc-inv', '1400', 'Inventory', 'asset', 'debit', 'inventory', '14'), "
                            "('acc-ap', '2100', 'Payables', 'liability', 'credit', 'accounts_payable', '21')"));
    }
};

} // namespace velmora::test
