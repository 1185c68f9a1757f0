// An order's status moved on by hand, on a temporary database: the row left unsynced with its new
// status, the queued request with its target (the server id, or the local placeholder while there
// is none), one entry per change, nothing written for an order that is gone, the status kept when
// the queue cannot take the entry, the changes each status allows, and the request the real sync
// engine pushes to the fake tenant on 127.0.0.1.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/orders/data/order_repository.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"
#include "core/platform/json.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Changes one order's status through the repository and checks both halves of the write, the row
// in orders and the row in sync_queue. For each test init builds a fresh database, tenant and
// provider scope, and the helpers read through that scope, so they work only between init and
// cleanup. Entries stay in the queue because the enqueue hook is cleared once the engine exists;
// the one test that needs delivery calls push itself. The last test compares the list of changes
// allowed from a given status and needs no order.
const QString kChangedOrder = QStringLiteral("0a7d0000-0000-4000-8000-00000000c0de");

} // namespace

// QTest runs the private slots and calls init and cleanup around each data row, so neither the
// order nor its entries carry over from one row to the next. The helpers above the slots are plain
// members and are not run as tests.
class OrderStatusChangeTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _pull;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<OrderRepository> orders() { return _scope->read(orderRepositoryProvider); }
    // The tests rely on the statement being finished when this returns, since the next line often
    // reads what it wrote.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // The id is fixed, so a test has one order. It starts with synced = 1 and an amount of 30,
    // which makes a drop to 0 or a touched amount visible afterwards. A missing server id is bound
    // apart from an empty one, and the target rows below use both.
    void addOrder(std::optional<QString> serverId, const QString &status = QStringLiteral("pending"))
    {
        exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, order_status, synced) VALUES (?, ?, 30, ?, 1)"),
             {kChangedOrder, SqlValue(serverId), status});
    }

private Q_SLOTS:
    // A QVERIFY that fails here ends init early and QTest skips the test function, but cleanup may
    // then meet members that were not set yet.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _tenant->route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        // The tenant holds the handler that writes to its store, so a plain pointer is enough and
        // the handler owns nothing.
        FakeTenant *t = _tenant.get();
        _tenant->route("POST", QStringLiteral("/order/status/{id}"), [t](const RecordedRequest &r) {
            // Text that is not a number converts to 0. A placeholder sent by mistake, such as
            // %LOCAL_0a7d…%, would thus look for order 0 and end in the 404 below instead of
            // passing as a success.
            const qint64 id = r.params.value(QStringLiteral("id")).toLongLong();
            // A body that cannot be read becomes an empty object, so it takes the same 422 path as
            // a body without a status.
            const Json body = r.json().value_or(Json::object());
            if (!body.is_object() || !body.contains("status"))
                return ScriptedResponse::json(422, Json{{"message", "status is required"}});
            // The update reports whether the order exists. Answering 200 regardless would let the
            // engine complete an entry that changed nothing on the server.
            if (!t->store(QStringLiteral("orders")).update(id, Json{{"order_status", body["status"]}}))
                return ScriptedResponse::json(404, Json{{"message", "Order not found"}});
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        _monitor = std::make_shared<ConnectivityMonitor>();
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        // The scope gets the tenant's address, a monitor that is already online and a recording
        // pull in place of the real one, so the engine under test is real while its surroundings
        // are controlled.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
        // The stored sign-in loads asynchronously. Waiting for it keeps setAuth from racing with
        // that load.
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // The engine is built before the hook is cleared. In the other order, a hook attached
        // while building it would stay in place and could push entries while a test still reads
        // them.
        _scope->read(syncEngineProvider);
        // No push is scheduled: the entries stay where the change put them until a test pushes.
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
    }
    void cleanup()
    {
        // The scope may be null after a failed init, and the exists check avoids opening a
        // database just to close it. Closing comes before the scope is reset because db() reads
        // through the scope.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        // The scope goes first, as it was built from the pull and the tenant's settings. The
        // environment goes last, when nothing set up on top of it is left.
        _scope.reset();
        _pull.reset();
        _tenant.reset();
        _env.reset();
    }
    void push()
    {
        // The failure is kept as a value so its message can be shown. QVERIFY2 leaves only this
        // helper, so a calling test is marked failed but still runs its next lines.
        auto o = outcome(_scope->read(syncEngineProvider)->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

    void changeIsQueuedForItsTarget_data()
    {
        QTest::addColumn<std::optional<QString>>("serverId");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("endpoint");
        // The placeholder carries the local order id between %LOCAL_ and %, which lets the engine
        // find the order later and put its server id there.
        const QString placeholder = QStringLiteral("/order/status/%LOCAL_") + kChangedOrder + QLatin1Char('%');
        QTest::newRow("server id") << std::optional<QString>(QStringLiteral("1234")) << "confirmed" << "/order/status/1234";
        // Blanks around the id must not reach the path: " 77 " becomes /order/status/77.
        QTest::newRow("server id in blanks") << std::optional<QString>(QStringLiteral(" 77 ")) << "cancelled" << "/order/status/77";
        QTest::newRow("no server id") << std::optional<QString>() << "confirmed" << placeholder;
        // An id of blanks, like the empty one below, counts as no id at all. Using it as it stands
        // would give a path that names no order.
        QTest::newRow("a server id of blanks") << std::optional<QString>(QStringLiteral("   ")) << "confirmed" << placeholder;
        QTest::newRow("an empty server id") << std::optional<QString>(QString()) << "cancelled" << placeholder;
    }
    void changeIsQueuedForItsTarget()
    {
        QFETCH(std::optional<QString>, serverId);
        QFETCH(QString, status);
        QFETCH(QString, endpoint);
        addOrder(serverId);
        // The capture must exist before the change, or the line logged by updateStatus would be
        // missed.
        DebugLogCapture log;
        QVERIFY(result(orders()->updateStatus(kChangedOrder, status)));

        const auto order = rows(QStringLiteral("SELECT order_status, synced, order_amount FROM orders WHERE id = ?"), {kChangedOrder});
        QCOMPARE(order.at(0).read<QString>(u"order_status"), status);
        QCOMPARE(order.at(0).read<qint64>(u"synced"), qint64(0));
        QCOMPARE(order.at(0).read<double>(u"order_amount"), 30.0);

        // The whole queue is read without a filter, so a size of 1 also rules out stray entries
        // for anything else.
        const auto queued = rows(QStringLiteral("SELECT * FROM sync_queue"));
        QCOMPARE(queued.size(), size_t(1));
        const QueryRow &entry = queued.at(0);
        QCOMPARE(entry.read<QString>(u"endpoint"), endpoint);
        QCOMPARE(entry.read<QString>(u"entity_type"), QStringLiteral("order"));
        QCOMPARE(entry.read<QString>(u"entity_id"), kChangedOrder);
        QCOMPARE(entry.read<QString>(u"method"), QStringLiteral("POST"));
        QCOMPARE(entry.read<QString>(u"operation"), QStringLiteral("update"));
        QCOMPARE(entry.read<qint64>(u"priority"), qint64(1));
        QCOMPARE(entry.read<QString>(u"status"), QStringLiteral("pending"));
        // The payload is compared as exact text, for example {"status":"confirmed"}, so an extra
        // field would fail here too.
        QCOMPARE(entry.read<QString>(u"payload"), QString(QStringLiteral("{\"status\":\"") + status + QStringLiteral("\"}")));
        QVERIFY(!entry.read<QString>(u"idempotency_key").isEmpty());
        QVERIFY2(log.contains(QStringLiteral("OrderRepository.updateStatus: ") + status + QStringLiteral(" enqueued → ") + endpoint),
                 qPrintable(log.lines().join(u'\n')));
    }

    // Each change is its own entry: the server sees confirm, then deliver.
    void twoChangesLeaveTwoEntries()
    {
        addOrder(std::optional<QString>(QStringLiteral("1234")));
        QVERIFY(result(orders()->updateStatus(kChangedOrder, QStringLiteral("confirmed"))));
        QVERIFY(result(orders()->updateStatus(kChangedOrder, QStringLiteral("delivered"))));
        // Sorting by id gives the order in which the entries were queued, which the two payload
        // checks depend on.
        const auto queued = rows(QStringLiteral("SELECT payload, idempotency_key FROM sync_queue WHERE entity_id = ? ORDER BY id"), {kChangedOrder});
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].read<QString>(u"payload"), QStringLiteral("{\"status\":\"confirmed\"}"));
        QCOMPARE(queued[1].read<QString>(u"payload"), QStringLiteral("{\"status\":\"delivered\"}"));
        // Each change needs a key of its own. With a shared key the server could take the delivery
        // for a repeat of the confirmation and drop it.
        QVERIFY(queued[0].read<QString>(u"idempotency_key") != queued[1].read<QString>(u"idempotency_key"));
        QCOMPARE(rows(QStringLiteral("SELECT order_status FROM orders")).at(0).read<QString>(u"order_status"), QStringLiteral("delivered"));
    }

    // The status and its entry are one write: a queue that refuses the entry takes the status back.
    void failingEnqueueLeavesTheStatus()
    {
        addOrder(std::optional<QString>(QStringLiteral("1234")));
        // ABORT undoes just the failing insert and leaves an open transaction open. The status
        // therefore goes back to pending only if its update shares a transaction with the insert
        // and that transaction is rolled back.
        exec(QStringLiteral("CREATE TRIGGER no_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue is full'); END"));
        const auto o = outcome(orders()->updateStatus(kChangedOrder, QStringLiteral("confirmed")));
        QVERIFY(o.failed());
        QVERIFY2(o.message.contains(QStringLiteral("queue is full")), qPrintable(o.message));
        const auto order = rows(QStringLiteral("SELECT order_status, synced FROM orders"));
        QCOMPARE(order.at(0).read<QString>(u"order_status"), QStringLiteral("pending"));
        QCOMPARE(order.at(0).read<qint64>(u"synced"), qint64(1));
    }

    // A real order stays in the table, so an update that ignored the id would show up as a changed
    // status. The missing order gives false, not an error.
    void missingOrderQueuesNothing()
    {
        addOrder(std::optional<QString>(QStringLiteral("1234")));
        QVERIFY(!result(orders()->updateStatus(QStringLiteral("gone"), QStringLiteral("confirmed"))));
        QVERIFY(rows(QStringLiteral("SELECT id FROM sync_queue")).empty());
        QCOMPARE(rows(QStringLiteral("SELECT order_status FROM orders")).at(0).read<QString>(u"order_status"), QStringLiteral("pending"));
    }

    // Cancelling only sets the status: the stock the sale took and its lines stay as they are.
    void cancelTouchesNothingElse()
    {
        addOrder(std::optional<QString>(QStringLiteral("1234")), QStringLiteral("confirmed"));
        // Stock is 4 and the line below sold 3, so a cancel that returned goods would leave 7
        // instead of 4.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p-tea', 'Tea', 10, 4)"));
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES ('l-1', ?, 'p-tea', 'Tea', 3, 10)"),
             {kChangedOrder});
        QVERIFY(result(orders()->updateStatus(kChangedOrder, QStringLiteral("cancelled"))));
        QCOMPARE(rows(QStringLiteral("SELECT quantity FROM products")).at(0).read<double>(u"quantity"), 4.0);
        QCOMPARE(rows(QStringLiteral("SELECT quantity FROM order_items")).at(0).read<double>(u"quantity"), 3.0);
        QVERIFY(rows(QStringLiteral("SELECT id FROM vouchers")).empty());
        QCOMPARE(rows(QStringLiteral("SELECT id FROM sync_queue")).size(), size_t(1));
    }

    // Sent once the order has a server id, with the placeholder replaced by it; the server then
    // holds the new status and the order is synced again.
    void pushedChangeReachesTheServer()
    {
        addOrder(std::nullopt);
        QVERIFY(result(orders()->updateStatus(kChangedOrder, QStringLiteral("confirmed"))));
        // The order has no server id yet, so this push must succeed as a whole while holding the
        // entry back as pending.
        push();
        for (const RecordedRequest &r : _tenant->requests())
            QVERIFY2(!r.path.contains(QStringLiteral("/order/status")), qPrintable(r.path));
        QCOMPARE(rows(QStringLiteral("SELECT status FROM sync_queue")).at(0).read<QString>(u"status"), QStringLiteral("pending"));

        // The server's order gets the same amount of 30 as the local row, so the comparison at the
        // end can differ only if the status did not arrive.
        const qint64 serverId =
            _tenant->store(QStringLiteral("orders")).create(Json{{"order_amount", 30.0}, {"order_status", "pending"}})["id"].get<qint64>();
        exec(QStringLiteral("UPDATE orders SET server_id = ? WHERE id = ?"), {QString::number(serverId), kChangedOrder});
        // The first push may have put the entry off to a later time. Clearing that time makes it
        // due for the second push.
        exec(QStringLiteral("UPDATE sync_queue SET next_attempt_at = NULL"));
        push();
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/order/status/") + QString::number(serverId));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().method, QByteArray("POST"));
        QCOMPARE(toJsonText(*sent.front().json()), QStringLiteral("{\"status\":\"confirmed\"}"));
        QCOMPARE(rows(QStringLiteral("SELECT status FROM sync_queue")).at(0).read<QString>(u"status"), QStringLiteral("completed"));
        QCOMPARE(rows(QStringLiteral("SELECT synced FROM orders")).at(0).read<qint64>(u"synced"), qint64(1));
        const QStringList differences = result(_tenant->compareWithLocal(db(), QStringLiteral("orders"), QStringLiteral("orders"),
                                                                         {{QStringLiteral("order_status"), QStringLiteral("order_status")},
                                                                          {QStringLiteral("order_amount"), QStringLiteral("order_amount")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
    }

    void allowedChanges_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("allowed");
        // QStringList equality depends on order, so the sequence counts as well: confirmed comes
        // before cancelled.
        QTest::newRow("pending") << "pending" << QStringList{"confirmed", "cancelled"};
        QTest::newRow("confirmed") << "confirmed" << QStringList{"delivered", "cancelled"};
        // From here on the list is empty: neither finished orders nor statuses such as processing
        // can be moved on by hand.
        QTest::newRow("delivered") << "delivered" << QStringList{};
        QTest::newRow("cancelled") << "cancelled" << QStringList{};
        QTest::newRow("refunded") << "refunded" << QStringList{};
        QTest::newRow("completed at the counter") << "completed" << QStringList{};
        QTest::newRow("processing") << "processing" << QStringList{};
    }
    void allowedChanges()
    {
        QFETCH(QString, status);
        QFETCH(QStringList, allowed);
        QCOMPARE(allowedStatusChanges(status), allowed);
    }
};

// The class is declared in a .cpp file, so the moc include has to follow it here for Q_OBJECT to
// link.
VELMORA_TEST_MAIN(OrderStatusChangeTest)
#include "tst_order_status_change.moc"
