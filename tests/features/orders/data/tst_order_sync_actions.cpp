// The repair of a sale the server lacks, on a temporary database and the fake tenant on 127.0.0.1:
// a retry resets the sale's newest queue entry or rebuilds its create from the stored rows, and a
// recreate moves the sale and everything that names it to a new id in one transaction.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/engine/sync_providers.h"
#include "features/orders/data/order_sync_actions.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/recording_pull.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Writes a sale, its lines and its queue entries straight into the database with SQL, runs one
// OrderSyncActions call on them and reads the tables back. The sale has three lines picked so that
// each takes another path through the payload builder, and queued entries start with a used-up
// look that a reset has to clear. A retry starts a push without being asked, so tests that inspect
// the queue afterwards go offline first. One test stays online and follows the rebuilt sale all
// the way to the tenant.
const QString kRepairedSale = QStringLiteral("5a1e0000-0000-4000-8000-000000000001");
const QString kRepairRefund = QStringLiteral("4ef00000-0000-4000-8000-000000000001");

} // namespace

// State lives in one provider scope per data row, rebuilt by init. The helpers bind the same fixed
// sale id throughout, so a test deals with one sale plus, where it adds one, a refund of that
// sale.
class OrderSyncActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    std::shared_ptr<RecordingPull> _pull;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<OrderSyncActions> actions() { return _scope->read(orderSyncActionsProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // The sale's entries (a retry also puts back the variants the server lacks, in entries of their own).
    std::vector<QueryRow> queue() { return rows(QStringLiteral("SELECT * FROM sync_queue WHERE entity_type = 'order' ORDER BY id")); }
    // Pushes run on the event loop, so this polls until the engine is idle. On a timeout it
    // returns to its caller with the test marked as failed.
    void waitForPushes()
    {
        auto engine = _scope->read(syncEngineProvider);
        QTRY_VERIFY(!engine->isPushing);
    }

    // Tea (server 501) and a box of twelve cups (server 502, unit 77) from the main warehouse
    // (server 9), and a line of a variant the server does not have; created 2024-05-01 09:30 UTC.
    void addSale(std::optional<QString> serverId = std::nullopt, bool synced = false, const QString &customer = QString())
    {
        // The mug has no server id and appears on no line of the sale, so it must not show up in
        // any cart.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id, synced) VALUES "
                            "('p-tea', 'Tea', 10, '501', 1), ('p-cups', 'Cups', 2, '502', 1), ('p-mug', 'Mug', 7, NULL, 0)"));
        // The variant has no server id. The builder leaves it out of the line, and a retry may
        // queue it as an entry of its own.
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, server_id) VALUES ('v-red', 'p-tea', 'Red', NULL)"));
        // The blanks around 77 are deliberate test data: the payload must carry the number 77, not
        // the text as stored.
        exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-box', 'Box', ' 77 ')"));
        // One warehouse has a server id and the other has none, which covers both ways a line can
        // name its warehouse.
        exec(QStringLiteral("INSERT INTO warehouses (id, name, code, server_id) VALUES ('w-main', 'Main', 'W1', '9'), ('w-back', 'Back', 'W2', NULL)"));
        // The totals agree with the lines below: 2 × 10 + 1 × 24 + 1 × 10 = 54, and tax 3 + 1 + 0
        // = 4. The creation time is bound in seconds since the epoch, and an empty customer is
        // stored as NULL.
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, total_tax, order_status, payment_method, customer_id, paid_amount, "
                            "coupon_code, coupon_discount, source, server_id, synced, created_at, idempotency_key) "
                            "VALUES (?, 54, 4, 'completed', 'card', ?, 54, 'SPRING', 2, 'pos', ?, ?, ?, 'key-1')"),
             {kRepairedSale, customer.isEmpty() ? SqlValue() : SqlValue(customer), SqlValue(serverId), qint64(synced ? 1 : 0),
              QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC).toSecsSinceEpoch()});
        // The first line has a unit at factor 1, the second a box at factor 12 priced 24, which is
        // twelve cups at 2, and the third has neither unit nor warehouse. These differences are
        // what the payload test checks.
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, variant_id, product_name, quantity, price, purchase_price, "
                            "tax, discount, unit_id, unit_quantity, conversion_factor, warehouse_id) VALUES "
                            "('l-1', ?, 'p-tea', 'v-red', 'Tea - Red', 2, 10, 4, 3, 1, 'u-box', 2, 1, 'w-main'), "
                            "('l-2', ?, 'p-cups', NULL, 'Cups', 1, 24, 12, 1, 0, 'u-box', 1, 12, 'w-back'), "
                            "('l-3', ?, 'p-tea', NULL, 'Tea', 1, 10, 4, 0, 0, NULL, NULL, NULL, NULL)"),
             {kRepairedSale, kRepairedSale, kRepairedSale});
    }
    // Entries start with four retries and the error 'boom', so a reset is visible as 0 and NULL.
    // The returned id tells the new entry apart from older ones.
    qint64 enqueue(const QString &operation, const QString &status, const QString &payload = QStringLiteral("{}"))
    {
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, "
                            "retry_count, error_message, idempotency_key) VALUES ('order', ?, ?, ?, '/pos/place/order', 'POST', ?, 4, 'boom', 'q-key')"),
             {kRepairedSale, operation, payload, status});
        // Ids grow with each insert, so the highest one belongs to the row just added.
        return rows(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).at(0).read<qint64>(u"id");
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // Only the log endpoint is scripted here. The request that places a sale is left to the
        // tenant's own handling, which the online retry test depends on.
        _tenant->route("POST", QStringLiteral("/sync/log"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        _clock = std::make_shared<ManualClock>();
        _monitor = std::make_shared<ConnectivityMonitor>();
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
        });
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));
        // The engine has to exist before its enqueue hook is cleared on the next line. Pushes in
        // these tests then come from the actions themselves and not from an insert into the queue.
        _scope->read(syncEngineProvider);
        _scope->read(syncQueueDaoProvider)->onEnqueued = nullptr;
    }

    void cleanup()
    {
        if (_scope) {
            // A push still running would use the database while it is being closed, so the wait
            // comes first.
            waitForPushes();
            if (_scope->exists(appDatabaseProvider))
                QCoro::waitFor(db()->close());
        }
        // The scope is released before the pull and the tenant it was built on, and the
        // environment after everything else.
        _scope.reset();
        _pull.reset();
        _tenant.reset();
        _env.reset();
    }

    // The rebuilt create as the counter would send it: server ids where the rows have them, no unit
    // at factor 1, no variant the server lacks, the line's own warehouse.
    void payloadOfTheStoredSale()
    {
        // No customer row is added for k-1, so the payload's user_id is the local id as it stands.
        addSale(std::nullopt, false, QStringLiteral("k-1"));
        const auto sale = result(db()->select(db()->orders()).getSingle());
        // The builder is called directly, without a retry, so the queue and the network play no
        // part in the result.
        const Json payload = result(OrderSyncActions::_buildMinimalRetryPayload(*db(), sale));
        // The text is compared as a whole, so field order and number form count. Line one drops
        // its unit (factor 1) and its variant, and its warehouse becomes 9. Line two keeps unit 77
        // and, for want of a server id, names its warehouse by the local id w-back. Line three has
        // neither field. The order's own key is not part of this payload.
        QCOMPARE(toJsonText(payload),
                 QString(QStringLiteral(R"({"user_id":"k-1","type":"general","paid_amount":54.0,"collected_cash":54.0,)"
                                        R"("payment_method":"card","coupon_code":"SPRING","coupon_discount":2.0,"source":"pos","cart":[)"
                                        R"({"id":501,"quantity":2.0,"price":10.0,"purchase_price":4.0,"tax":3.0,"discount":1.0,"warehouse_id":9},)"
                                        R"({"id":502,"quantity":1.0,"price":24.0,"purchase_price":12.0,"tax":1.0,"discount":0.0,"unit_id":77,"warehouse_id":"w-back"},)"
                                        R"({"id":501,"quantity":1.0,"price":10.0,"purchase_price":4.0,"tax":0.0,"discount":0.0}],)"
                                        R"("created_at":"2024-05-01T09:30:00.000Z","local_id":")")
                         + kRepairedSale + QStringLiteral(R"("})")));
        // The id given here replaces the sale's id both in local_id and in the search for lines. A
        // caller that builds a payload for a copy must therefore store the copied lines first, or
        // the cart comes out empty.
        const Json keyed = result(OrderSyncActions::_buildMinimalRetryPayload(*db(), sale, QStringLiteral("new-id"), QStringLiteral("k2")));
        QCOMPARE(toJsonText(keyed["local_id"]), toJsonText(Json("new-id")));
        QCOMPARE(toJsonText(keyed["idempotency_key"]), toJsonText(Json("k2")));
        QVERIFY(keyed["cart"].empty()); // the lines are read under the new id
    }

    // With nothing left in the queue the create is rebuilt under the order's own key and reaches
    // the server, which then holds the sale the device has.
    void retryWithoutQueueRowsSendsTheSaleAgain()
    {
        addSale();
        // The back warehouse and the red variant are unknown to the server, so they are taken out.
        // The cart then names nothing but records with server ids.
        exec(QStringLiteral("UPDATE order_items SET warehouse_id = 'w-main', variant_id = NULL"));
        // The rejection is set beforehand so that the retry has something to clear. The time is
        // the sale's creation time, 1714555800 seconds, written in milliseconds.
        exec(QStringLiteral("UPDATE orders SET rejected_at = 1714555800000, rejection_reason = 'Duplicate'"));
        const OrderSyncActionResult r = result(actions()->retrySync(kRepairedSale));
        QCOMPARE(r.outcome, OrderSyncActionOutcome::requeued);
        const auto rejection = rows(QStringLiteral("SELECT rejected_at, rejection_reason FROM orders WHERE id = ?"), {kRepairedSale}).at(0);
        QVERIFY(!rejection.readNullable<qint64>(u"rejected_at"));
        QVERIFY(!rejection.readNullable<QString>(u"rejection_reason"));
        // The retry returns once the entry is queued, and the push follows on the event loop. Both
        // checks therefore poll, and the request is examined only after the entry is completed.
        QTRY_COMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/pos/place/order")).size(), 1);
        QTRY_COMPARE(queue().at(0).read<QString>(u"status"), QStringLiteral("completed"));
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/pos/place/order"));
        const Json body = *sent.front().json();
        QCOMPARE(toJsonText(body["created_at"]), toJsonText(Json("2024-05-01T09:30:00.000Z")));
        // The first line's box has factor 1, so no unit is sent, while the second line's factor of
        // 12 needs it.
        QVERIFY(!body["cart"][0].contains("unit_id"));
        QCOMPARE(toJsonText(body["cart"][1]["unit_id"]), toJsonText(Json(77)));
        // The rebuilt create goes out under the key stored with the order. If the server had taken
        // the sale before and the answer was lost, the same key lets it recognise the repeat.
        QCOMPARE(sent.front().header("Idempotency-Key"), QByteArray("key-1"));
        const auto entries = queue();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<qint64>(u"priority"), qint64(0));
        QCOMPARE(entries[0].read<QString>(u"idempotency_key"), QStringLiteral("key-1"));
        // The amount is compared between the tenant's own record and the local row, which shows
        // that the sale was stored and not just received.
        const QStringList differences = result(_tenant->compareWithLocal(db(), QStringLiteral("orders"), QStringLiteral("orders"),
                                                                         {{QStringLiteral("paid_amount"), QStringLiteral("paid_amount")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
    }

    void retryResetsTheNewestEntry_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("status");
        QTest::newRow("failed create") << "create" << "failed";
        // A create that is still pending is reset as well, which takes its retry count from 4 back
        // to 0.
        QTest::newRow("pending create") << "create" << "pending";
        QTest::newRow("status change") << "update" << "failed";
    }
    void retryResetsTheNewestEntry()
    {
        QFETCH(QString, operation);
        QFETCH(QString, status);
        addSale();
        // Offline, the push that follows a retry cannot move the entry on from pending before it
        // is read.
        _monitor->setOnline(false);
        // An older, completed entry makes the retry choose: it has to pick the one with the
        // highest id.
        enqueue(QStringLiteral("create"), QStringLiteral("completed"));
        // The marker payload shows which path was taken. A rebuilt create would replace it with
        // the sale's data, while a reset keeps it.
        const qint64 newest = enqueue(operation, status, QStringLiteral(R"({"kept":true})"));
        QCOMPARE(result(actions()->retrySync(kRepairedSale)).outcome, OrderSyncActionOutcome::requeued);
        const auto entries = queue();
        // The count stays at 2 because the entry is reused and no third one is added.
        QCOMPARE(entries.size(), size_t(2));
        const QueryRow &reset = entries[1];
        QCOMPARE(reset.read<qint64>(u"id"), newest);
        QCOMPARE(reset.read<QString>(u"status"), QStringLiteral("pending"));
        QCOMPARE(reset.read<qint64>(u"retry_count"), qint64(0));
        QVERIFY(!reset.readNullable<QString>(u"error_message"));
        QCOMPARE(reset.read<QString>(u"payload"), QStringLiteral(R"({"kept":true})"));
    }

    void retryLeavesAloneWhatItMust_data()
    {
        QTest::addColumn<QString>("serverId"); // empty: none
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("customer");
        // The expected outcome travels as an int, so the enum needs no registration as a test data
        // type.
        QTest::addColumn<int>("outcome");
        // Both the flag and the server id are there, so nothing is queued.
        QTest::newRow("synced with a server id") << "900" << true << "" << int(OrderSyncActionOutcome::alreadySynced);
        // The synced flag alone does not count as proof that the server has the sale. Without a
        // server id the create is queued again.
        QTest::newRow("synced without a server id") << "" << true << "" << int(OrderSyncActionOutcome::requeued);
        // A customer id starting with refund: marks the row as a refund. It cannot be sent as a
        // sale, so the retry fails and queues nothing.
        QTest::newRow("a refund travels with its sale") << "" << false << "refund:x" << int(OrderSyncActionOutcome::failed);
    }
    void retryLeavesAloneWhatItMust()
    {
        QFETCH(QString, serverId);
        QFETCH(bool, synced);
        QFETCH(QString, customer);
        QFETCH(int, outcome);
        _monitor->setOnline(false);
        addSale(serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId), synced, customer);
        QCOMPARE(int(result(actions()->retrySync(kRepairedSale)).outcome), outcome);
        // One entry is expected for a requeued sale and none for the other outcomes, so a refusal
        // must leave the queue untouched.
        QCOMPARE(queue().size(), size_t(outcome == int(OrderSyncActionOutcome::requeued) ? 1 : 0));
        QCOMPARE(result(actions()->retrySync(QStringLiteral("missing"))).outcome, OrderSyncActionOutcome::notFound);
    }

    // A sale the server holds (a refund left it unsynced) is never created again: the retry puts
    // back only what still waits for the server, the refund's request among it, and the accepted
    // create stays as it was; with nothing waiting there is nothing to send.
    void retryOfASaleTheServerHoldsNeverCreatesItAgain_data()
    {
        QTest::addColumn<QString>("refundStatus"); // empty: no refund
        QTest::addColumn<int>("outcome");
        QTest::newRow("its refund failed") << "failed" << int(OrderSyncActionOutcome::requeued);
        QTest::newRow("its refund is on its way") << "pending" << int(OrderSyncActionOutcome::requeued);
        QTest::newRow("its refund went through") << "completed" << int(OrderSyncActionOutcome::alreadySynced);
        QTest::newRow("nothing waits") << "" << int(OrderSyncActionOutcome::alreadySynced);
    }
    void retryOfASaleTheServerHoldsNeverCreatesItAgain()
    {
        QFETCH(QString, refundStatus);
        QFETCH(int, outcome);
        _monitor->setOnline(false);
        // The server id is set while synced is false, so a retry that looked at the flag alone
        // would send the sale a second time.
        addSale(QStringLiteral("900"), false);
        const qint64 create = enqueue(QStringLiteral("create"), QStringLiteral("completed"));
        if (!refundStatus.isEmpty()) {
            // A refund is an order row of its own with a negative amount, tied to its sale through
            // the text refund: plus the sale's id in customer_id.
            exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES (?, -10, 'refunded', ?)"),
                 {kRepairRefund, QString(QStringLiteral("refund:") + kRepairedSale)});
            // The refund's request is queued under its own entity type and id, so the retry has to
            // follow the link from the sale to find it.
            exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status, retry_count, "
                                "error_message) VALUES ('refund', ?, 'create', '{}', '/order/refund/900', 'POST', ?, 3, 'boom')"),
                 {kRepairRefund, refundStatus});
        }
        QCOMPARE(int(result(actions()->retrySync(kRepairedSale)).outcome), outcome);

        // The queue helper reads entries of type order only, so this shows that no second create
        // was added and the accepted one was not reopened.
        const auto entries = queue();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].read<qint64>(u"id"), create);
        QCOMPARE(entries[0].read<QString>(u"status"), QStringLiteral("completed"));
        QCOMPARE(rows(QStringLiteral("SELECT server_id FROM orders WHERE id = ?"), {kRepairedSale}).at(0).read<QString>(u"server_id"),
                 QStringLiteral("900"));
        // Without a refund there is no entry to read, and at(0) on the empty result would throw.
        if (refundStatus.isEmpty())
            return;
        const QueryRow refund = rows(QStringLiteral("SELECT status, retry_count FROM sync_queue WHERE entity_type = 'refund'")).at(0);
        // A failed or pending refund ends as pending with its retries reset from 3 to 0. A
        // completed one keeps both its status and its 3 retries, because sending it again could
        // refund twice.
        QCOMPARE(refund.read<QString>(u"status"), refundStatus == u"completed" ? QStringLiteral("completed") : QStringLiteral("pending"));
        QCOMPARE(refund.read<qint64>(u"retry_count"), refundStatus == u"completed" ? qint64(3) : qint64(0));
    }

    // A new id for the sale and for everything that names it: its lines with their warehouses,
    // its local voucher, its refunds and their queued request, its returns; the old rows and their
    // queue entries gone; one create of the copy.
    void recreateMovesTheSaleAndItsLinks()
    {
        addSale();
        // Staying offline leaves the new create and the refund's request in the queue for the
        // checks below.
        _monitor->setOnline(false);
        enqueue(QStringLiteral("create"), QStringLiteral("failed"));
        // Two old entries in different states are queued so that the final count of 1 shows both
        // were removed, not just the failed one.
        enqueue(QStringLiteral("update"), QStringLiteral("pending"));
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, status, total_amount, voucher_date, order_id) "
                            "VALUES ('v-1', 'RV-1', 'RV', 'approved', 54, 0, ?)"),
             {kRepairedSale});
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES (?, -10, 'refunded', ?)"),
             {kRepairRefund, QString(QStringLiteral("refund:") + kRepairedSale)});
        // The refund's request names the sale twice, in the payload's original_order_id and in the
        // endpoint's placeholder. If either kept the old id, it would point at a row that no
        // longer exists.
        exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method) VALUES "
                            "('refund', ?, 'create', ?, ?, 'POST')"),
             {kRepairRefund, QString(QStringLiteral(R"({"original_order_id":")") + kRepairedSale + QStringLiteral(R"(","refund_order_id":")") + kRepairRefund
                               + QStringLiteral(R"("})")),
              QString(QStringLiteral("/order/refund/%LOCAL_") + kRepairedSale + QLatin1Char('%'))});
        exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date) VALUES ('sr-1', 'SR-1', ?, 0)"), {kRepairedSale});

        const OrderSyncActionResult r = result(actions()->recreateOrder(kRepairedSale));
        QCOMPARE(r.outcome, OrderSyncActionOutcome::requeued);
        QVERIFY(r.newOrderId);
        const QString id = *r.newOrderId;
        QVERIFY(rows(QStringLiteral("SELECT id FROM orders WHERE id = ?"), {kRepairedSale}).empty());
        QVERIFY(rows(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {kRepairedSale}).empty());
        // Sorting by rowid returns the copied lines in the order they were inserted, which has to
        // match the order of the original lines for the checks by index.
        const auto lines = rows(QStringLiteral("SELECT product_id, warehouse_id, conversion_factor FROM order_items WHERE order_id = ? "
                                               "ORDER BY rowid"),
                                {id});
        QCOMPARE(lines.size(), size_t(3));
        // The copies keep the local warehouse ids, including w-back which has no server id, and a
        // missing warehouse stays NULL instead of getting a default.
        QCOMPARE(lines[0].readNullable<QString>(u"warehouse_id"), std::optional<QString>(QStringLiteral("w-main")));
        QCOMPARE(lines[1].readNullable<QString>(u"warehouse_id"), std::optional<QString>(QStringLiteral("w-back")));
        QCOMPARE(lines[1].readNullable<double>(u"conversion_factor"), std::optional<double>(12));
        QVERIFY(!lines[2].readNullable<QString>(u"warehouse_id"));
        const QueryRow copy = rows(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {id}).at(0);
        QCOMPARE(copy.read<double>(u"order_amount"), 54.0);
        // The copy starts unsynced, since the server has not seen it under its new id.
        QCOMPARE(copy.read<qint64>(u"synced"), qint64(0));

        QCOMPARE(rows(QStringLiteral("SELECT order_id FROM vouchers")).at(0).read<QString>(u"order_id"), id);
        // The refund's link is text with a prefix, so it has to be rebuilt around the new id and
        // cannot be matched as a plain id.
        QCOMPARE(rows(QStringLiteral("SELECT customer_id FROM orders WHERE id = ?"), {kRepairRefund}).at(0).read<QString>(u"customer_id"),
                 QString(QStringLiteral("refund:") + id));
        QCOMPARE(rows(QStringLiteral("SELECT order_id FROM sales_returns")).at(0).read<QString>(u"order_id"), id);

        const auto orderEntries = queue();
        // The single entry left is the create of the copy; the failed create and the pending
        // update of the old sale are gone.
        QCOMPARE(orderEntries.size(), size_t(1));
        QCOMPARE(orderEntries[0].read<QString>(u"entity_id"), id);
        // One key must appear in three places: the queue entry, its payload and the order row. A
        // later retry that rebuilds the create takes the key from the order row, so a different
        // one there would make the same sale look new.
        const QString key = orderEntries[0].read<QString>(u"idempotency_key");
        const Json payload = *parseJson(orderEntries[0].read<QString>(u"payload"));
        QCOMPARE(toJsonText(payload["local_id"]), toJsonText(toJson(id)));
        QCOMPARE(toJsonText(payload["idempotency_key"]), toJsonText(toJson(key)));
        // Three lines in the cart show that the payload was built after the lines had been copied,
        // as the builder reads them under the new id.
        QCOMPARE(payload["cart"].size(), size_t(3));
        QCOMPARE(rows(QStringLiteral("SELECT idempotency_key FROM orders WHERE id = ?"), {id}).at(0).read<QString>(u"idempotency_key"), key);
        const QueryRow refundEntry = rows(QStringLiteral("SELECT * FROM sync_queue WHERE entity_type = 'refund'")).at(0);
        QCOMPARE(refundEntry.read<QString>(u"endpoint"), QString(QStringLiteral("/order/refund/%LOCAL_") + id + QLatin1Char('%')));
        QCOMPARE(toJsonText((*parseJson(refundEntry.read<QString>(u"payload")))["original_order_id"]), toJsonText(toJson(id)));
    }

    void recreateRefuses_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("customer");
        // The server already holds this sale, so a copy under a new id would become a second sale
        // there.
        QTest::newRow("a sale the server has") << "900" << "";
        // A refund depends on the sale it names and cannot be recreated as a sale of its own.
        QTest::newRow("a refund") << "" << "refund:x";
    }
    void recreateRefuses()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, customer);
        _monitor->setOnline(false);
        addSale(serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId), false, customer);
        const OrderSyncActionResult r = result(actions()->recreateOrder(kRepairedSale));
        QCOMPARE(r.outcome, OrderSyncActionOutcome::failed);
        // A refusal has to carry a text that can be shown, so an empty message counts as a failure
        // too.
        QVERIFY(r.message && !r.message->isEmpty());
        // The old rows are counted to show that the refusal came before anything was written: one
        // order, three lines under the old id and an empty queue.
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders")).size(), size_t(1));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {kRepairedSale}).size(), size_t(3));
        QVERIFY(queue().empty());
        QCOMPARE(result(actions()->recreateOrder(QStringLiteral("missing"))).outcome, OrderSyncActionOutcome::notFound);
    }

    // A failure inside the transaction leaves the old sale, its lines and its entries as they were.
    void failedRecreateChangesNothing()
    {
        addSale();
        _monitor->setOnline(false);
        enqueue(QStringLiteral("create"), QStringLiteral("failed"));
        // The condition lets lines of the old sale through and stops those of any other id, so the
        // failure hits when the first copied line is inserted, after the action has begun its
        // work.
        exec(QStringLiteral("CREATE TRIGGER no_copy BEFORE INSERT ON order_items WHEN NEW.order_id <> '") + kRepairedSale
             + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        // The action catches the database error and returns it as a failed outcome with the
        // message, so the result is read directly and no exception is expected.
        const OrderSyncActionResult r = result(actions()->recreateOrder(kRepairedSale));
        QCOMPARE(r.outcome, OrderSyncActionOutcome::failed);
        QVERIFY2(r.message.value_or(QString()).contains(QStringLiteral("disk full")), qPrintable(r.message.value_or(QString())));
        // ABORT cancels just the refused insert, so a count of 1 means the transaction as a whole
        // was rolled back, along with a copy of the order row if one had been written.
        QCOMPARE(rows(QStringLiteral("SELECT id FROM orders")).size(), size_t(1));
        QCOMPARE(rows(QStringLiteral("SELECT id FROM order_items WHERE order_id = ?"), {kRepairedSale}).size(), size_t(3));
        QCOMPARE(queue().size(), size_t(1));
    }

    void rejectionIsReadAsText()
    {
        addSale();
        // Any time that is not NULL marks the sale as rejected, even one as small as 5. The reason
        // is given as a bare number and must still be read as the text 42.
        exec(QStringLiteral("UPDATE orders SET rejected_at = 5, rejection_reason = 42"));
        QCOMPARE(result(actions()->readRejection(kRepairedSale)), std::optional<OrderRejection>(OrderRejection{true, QStringLiteral("42")}));
        // An unknown sale gives an empty optional, which keeps it apart from a sale that exists
        // and was not rejected.
        QVERIFY(!result(actions()->readRejection(QStringLiteral("missing"))));
    }
};

VELMORA_TEST_GUILESS_MAIN(OrderSyncActionsTest)
#include "tst_order_sync_actions.moc"
