// What the warehouse, stock and transfer stores' queue entries become on the wire: the stores write
// through the real queue, the real sync engine pushes to the fake tenant on 127.0.0.1, and the test
// reads what the server holds and what came back into the local rows.
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Offline changes go through the repositories of one scope into the queue, a single push sends
// them, and each test then compares the request that arrived, the record the fake tenant holds and
// the local row. The writes come before the push on purpose: entries that depend on each other,
// such as a create and a later step on the same record, are then waiting together. init starts the
// fixture and installs the routes before each test or data row, and cleanup lets go of everything
// the fixture lent out.
class WarehousePushTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    // These pointers are addresses of objects that _f hands out in init. They are not owned here,
    // and cleanup sets them back to null.
    FakeTenant *_tenant = nullptr;
    ManualClock *_clock = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    std::shared_ptr<RecordingPull> _pull;
    ProviderScope *_scope = nullptr;
    // The status the server gives a transfer it creates.
    QString _createdStatus = QStringLiteral("draft");

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // Gives the first column of the first row as text. No row and a NULL both read "<null>", so
    // neither can pass for a count of "0". A real number loses an empty fraction on the way: a
    // stored 5.0 reads "5".
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // One call has to work through the whole queue, entries that wait for an earlier create
    // included; the tests count what is not completed afterwards.
    void push()
    {
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }
    // Takes the path without the /api/v1 prefix, as the routes do. No request at all and a body
    // that is not JSON both give a null value.
    Json lastBody(const QString &path)
    {
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1") + path);
        return sent.isEmpty() ? Json() : sent.last().json().value_or(Json());
    }
    static ScriptedResponse ok(Json body) { return ScriptedResponse::json(200, std::move(body)); }

    // A tenant that keeps warehouses and transfers as records and moves a transfer on by its steps.
    void serveWarehousesAndTransfers()
    {
        // Only name and code are kept from the body. The reply carries the whole record, and its
        // id is what the local row must end up with as server_id.
        _tenant->route("POST", QStringLiteral("/warehouses/store"), [this](const RecordedRequest &r) {
            const Json body = r.json().value_or(Json::object());
            const Json record = _tenant->store("warehouses").create({{"name", body["name"]}, {"code", body["code"]}});
            return ok({{"success", true}, {"warehouse", record}});
        });
        // An id the tenant does not hold is answered with 404, so a call sent with the wrong id
        // shows up as a failure instead of passing unnoticed.
        _tenant->route("POST", QStringLiteral("/warehouses/{id}/set-default"), [this](const RecordedRequest &r) {
            const bool known = bool(_tenant->store("warehouses").update(r.params.value("id").toLongLong(), {{"is_default", true}}));
            return ScriptedResponse::json(known ? 200 : 404, {{"success", known}});
        });
        _tenant->route("POST", QStringLiteral("/stock-transfers/store"), [this](const RecordedRequest &r) {
            const Json body = r.json().value_or(Json::object());
            // _createdStatus is read when the request arrives, not when the route is installed, so
            // a test may still change it after init.
            const Json record = _tenant->store("stock_transfers")
                                    .create({{"uuid", body["uuid"]}, {"status", _createdStatus.toStdString()},
                                             {"transfer_number", "TRF-0900"}, {"items", body["items"]}});
            // The reply names only the id, the status and the number; the uuid and the items stay
            // in the tenant's record.
            return ok({{"success", true},
                       {"stock_transfer",
                        {{"id", record["id"]}, {"status", record["status"]}, {"transfer_number", record["transfer_number"]}}}});
        });
        // Builds the handler for one target status. The inner lambda copies this and the pointer
        // to a string literal, so it stays valid after this function has returned. The present
        // status is not checked: the last call to arrive decides, so confirm and then receive
        // leaves "received".
        const auto step = [this](const char *status) {
            return [this, status](const RecordedRequest &r) {
                const bool known =
                    bool(_tenant->store("stock_transfers").update(r.params.value("id").toLongLong(), {{"status", status}}));
                return ScriptedResponse::json(known ? 200 : 404, {{"success", known}});
            };
        };
        _tenant->route("POST", QStringLiteral("/stock-transfers/{id}/confirm"), step("in_transit"));
        _tenant->route("POST", QStringLiteral("/stock-transfers/{id}/receive"), step("received"));
        _tenant->route("POST", QStringLiteral("/stock-transfers/{id}/cancel"), step("cancelled"));
        // Keeps no record; the adjustment is checked by the body of the request alone.
        _tenant->route("POST", QStringLiteral("/product/stock-adjustment"), [](const RecordedRequest &) {
            return ok({{"success", true}});
        });
    }

    // The rows are written by plain SQL, past the repositories, and already carry server ids. A
    // transfer or an adjustment can therefore be pushed without its warehouses or its product
    // being created first.
    void addWarehouses()
    {
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, synced) VALUES "
                            "('w-src', '3', 'Source', 'S', 1), ('w-dst', '4', 'Target', 'T', 1)"));
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, quantity, synced) VALUES "
                            "('p-1', '42', 'Tea', 5, 5, 1)"));
    }

private Q_SLOTS:
    void init()
    {
        // A fixture that does not start fails init, and Qt Test then skips the test function, so
        // no test runs with the null pointers.
        QVERIFY(_f.start({.realPull = false}));
        _tenant = &_f.tenant();
        _clock = &_f.clock();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
        _pull = _f.recordingPull();
        serveWarehousesAndTransfers();
        // All data rows run on the same test object, so a status set by an earlier row has to be
        // put back.
        _createdStatus = QStringLiteral("draft");
    }

    void cleanup()
    {
        // The fixture stops while the shared pull is still held here; only then are the pull and
        // the pointers dropped.
        _f.stop();
        _scope = nullptr;
        _pull.reset();
        _monitor = nullptr;
        _clock = nullptr;
        _tenant = nullptr;
    }

    void warehouseMadeOfflineReachesTheServerAndBecomesDefault()
    {
        auto warehouses = _scope->read(warehouseRepositoryProvider);
        const QString id = result(warehouses->createWarehouse(QStringLiteral("مستودع"), QStringLiteral("W1")));
        // At this point the warehouse has no server id, so the queued call can only refer to it by
        // its local one.
        finish(warehouses->setDefault(id));
        push();

        const Json body = lastBody(QStringLiteral("/warehouses/store"));
        // No English name was given, so the Arabic one is sent under both keys.
        QCOMPARE(toJsonText(body["name"]), QStringLiteral("{\"ar\":\"مستودع\",\"en\":\"مستودع\"}"));
        QCOMPARE(_tenant->store("warehouses").size(), qsizetype(1));
        const qint64 serverId = _tenant->store("warehouses").records().front()["id"].get<qint64>();
        QCOMPARE(value(QStringLiteral("SELECT server_id FROM warehouses WHERE id = ?"), {id}), QString::number(serverId));
        // The set-default call waited for the create and then named the server's id.
        const auto calls = _tenant->requestsMatching(QStringLiteral("/api/v1/warehouses/*"));
        // One create and one set-default: neither was sent twice.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.last().path, QStringLiteral("/api/v1/warehouses/") + QString::number(serverId) + QStringLiteral("/set-default"));
        // The warehouse is named by the path alone, so the body is an empty object.
        QCOMPARE(calls.last().body.trimmed(), QByteArray("{}"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
        const QStringList differences = result(_tenant->compareWithLocal(db(), QStringLiteral("warehouses"),
                                                                         QStringLiteral("warehouses"),
                                                                         {{QStringLiteral("code"), QStringLiteral("code")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }

    void adjustmentReachesTheServerWithTheProductsId()
    {
        addWarehouses();
        result(_scope->read(stockRepositoryProvider)->adjustStock(QStringLiteral("p-1"), 5, false, StockAdjustmentReason::damage));
        push();
        // The local id p-1 goes out as the product's server id 42, taking 5 away becomes a delta
        // of -5.0, and the reason damage is sent as "loss".
        QCOMPARE(toJsonText(lastBody(QStringLiteral("/product/stock-adjustment"))),
                 QStringLiteral("{\"product_id\":42,\"quantity_delta\":-5.0,\"reason\":\"loss\"}"));
        // 5 minus 5 leaves 0.0, and the 1 after the slash says that the product row counts as
        // synced again after the push.
        QCOMPARE(value(QStringLiteral("SELECT quantity || '/' || synced FROM products")), QStringLiteral("0.0/1"));
    }

    void lateCreateReplyKeepsTheLaterLocalStatus_data()
    {
        QTest::addColumn<int>("steps");         // made on the device before the push: 0 none, 1 confirm, 2 and receive
        QTest::addColumn<QString>("replied");   // the status the server gives the new transfer
        QTest::addColumn<QString>("local");     // the local status after the push
        // The device is already at "received" when the reply to the create says "draft". Taking
        // that reply as it stands would set the transfer back by two steps.
        QTest::newRow("confirmed and received offline") << 2 << "draft" << "received";
        QTest::newRow("confirmed offline") << 1 << "draft" << "in_transit";
        QTest::newRow("nothing after the create: the server's status is taken") << 0 << "pending" << "pending";
    }
    void lateCreateReplyKeepsTheLaterLocalStatus()
    {
        QFETCH(int, steps);
        QFETCH(QString, replied);
        QFETCH(QString, local);
        _createdStatus = replied;
        addWarehouses();
        auto transfers = _scope->read(stockTransferRepositoryProvider);
        const StockTransfer t = result(transfers->createTransfer(QStringLiteral("w-src"), QStringLiteral("w-dst"),
                                                                 {{QStringLiteral("p-1"), std::nullopt, 2}}));
        // The steps build on each other: 2 runs the confirm here and then the receive below, both
        // before anything is pushed.
        if (steps >= 1)
            finish(transfers->confirmTransfer(t.id));
        if (steps >= 2)
            finish(transfers->receiveTransfer(t.id));
        push();

        QCOMPARE(_tenant->store("stock_transfers").size(), qsizetype(1));
        const Json server = _tenant->store("stock_transfers").records().front();
        const StockTransfer row = *result(transfers->getById(t.id));
        QCOMPARE(row.serverId, std::optional<QString>(QString::number(server["id"].get<qint64>())));
        QCOMPARE(row.status, local);
        // The placeholder number gave way to the server's.
        QCOMPARE(row.transferNumber, QStringLiteral("TRF-0900"));
        // One create plus one call for each step: with 2 steps that makes 3 requests.
        QCOMPARE(_tenant->requestsMatching(QStringLiteral("/api/v1/stock-transfers/*")).size(), qsizetype(1 + steps));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
        // The stock moved once, and only in the warehouses' rows.
        if (steps >= 1)
            QCOMPARE(value(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE warehouse_id = 'w-src'")),
                     QStringLiteral("-2"));
        // The source began without a stock row, so moving 2 once leaves it at -2, and a second
        // booking would have made it -4. The product's own quantity keeps its 5, as a transfer
        // only shifts goods between warehouses.
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM products")), QStringLiteral("5"));

        // No second confirm is offered: the step is refused.
        if (steps >= 1)
            QVERIFY(outcome(transfers->confirmTransfer(t.id)).failed());
        // Both sides must also agree in the end: after confirm and receive the tenant's record
        // says "received", as the local row does.
        const QStringList differences = result(_tenant->compareWithLocal(
            db(), QStringLiteral("stock_transfers"), QStringLiteral("stock_transfers"),
            {{QStringLiteral("status"), QStringLiteral("status")},
             {QStringLiteral("transfer_number"), QStringLiteral("transfer_number")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
};

VELMORA_TEST_GUILESS_MAIN(WarehousePushTest)
#include "tst_warehouse_push.moc"
