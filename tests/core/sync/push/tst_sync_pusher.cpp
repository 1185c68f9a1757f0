// The push of the outbound queue against the stateful fake tenant on 127.0.0.1: references and
// endpoint placeholders turned into server ids, the batch and single sends with their headers, the
// settling of short and missing batch answers, the refusals with their stored texts, the checks
// that refuse a payload before any request, and an answer lost after the server committed.
//
// The test drives every push itself: the engine's own 5-second trigger is switched off, and time
// moves only on the manual clock.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/queued_user_password.h"
#include "core/sync/engine/sync_providers.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString kTenant = QStringLiteral("alpha.velmora.test");
// These ids are fixed so that the expected error texts and request paths, which contain them, can
// be written out in full by the tests.
const QString kVoucherId = QStringLiteral("0b8a7c9e-1f2d-4e3a-9b5c-6d7e8f901234");
const QString kContactId = QStringLiteral("c0a1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
// The sign-out test cuts this 36-character id to 35 and appends a digit, which gives it three
// distinct order ids.
const QString kOrderId = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");

// A snapshot of one sync_queue row as row() read it. It does not follow later changes, so a test
// reads the row again after each push.
struct QueueRow {
    QString status;
    qint64 retryCount = 0;
    QString error; // "" for NULL
    // Empty when the entry has no back-off time, which is what the tests expect of an entry that
    // was given up.
    std::optional<QDateTime> nextAttemptAt;
    QString payload;
};

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each of its data rows, so
// every case starts with its own fixture, an empty queue and freshly registered stores. No test
// may rely on what another one left behind.
class SyncPusherTest : public QObject {
    Q_OBJECT

    SyncFixture _f;
    // The raw pointers here are borrowed from _f: init() fills them once the fixture has started,
    // and they are valid until cleanup() stops it.
    FakeTenant *_tenant = nullptr;
    ManualClock *_clock = nullptr;
    ConnectivityMonitor *_monitor = nullptr;
    // Stands where the real pull would be and counts the pulls asked for, which is how the
    // conflict test sees that one was requested.
    std::shared_ptr<RecordingPull> _pull;
    ProviderScope *_scope = nullptr;

    // The accessors read the provider at each call instead of keeping the result in a field, since
    // a kept shared_ptr would hold the object beyond cleanup().
    std::shared_ptr<SyncEngine> engine() { return _scope->read(syncEngineProvider); }
    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<SyncQueueDao> queue() { return _scope->read(syncQueueDaoProvider); }

    // Runs raw SQL past the queue's own methods. The tests use it for local rows and for queue
    // states that would otherwise take time or a fault to reach, such as an old created_at, a
    // higher retry_count or a broken payload.
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }

    // Queues one change and returns its row id by reading the highest id in sync_queue. That is
    // the id of this change when a new row was inserted. When the change is folded into an
    // existing entry, the result is simply the newest row, so callers that expect folding ignore
    // it.
    qint64 enqueue(const QString &type, const QString &id, const QString &operation, const Json &payload,
                   const QString &endpoint, const QString &method, const QString &key = QString())
    {
        SyncEnqueueOptions options;
        // The default argument is a null QString, which leaves the option unset. An empty but
        // non-null string would be passed on as a key, so the test here is isNull() and not
        // isEmpty().
        if (!key.isNull())
            options.idempotencyKey = key;
        finish(queue()->enqueue(*db(), type, id, operation, toJsonText(payload), endpoint, method, options));
        return result(db()->customSelect(QStringLiteral("SELECT MAX(id) AS id FROM sync_queue")).getSingle()).read<qint64>(u"id");
    }

    // Reads the entry back from the database rather than from the engine, so the tests compare
    // what was really stored.
    QueueRow row(qint64 id)
    {
        const QueryRow r = result(db()->customSelect(QStringLiteral("SELECT * FROM sync_queue WHERE id = ?"), {id}).getSingle());
        QueueRow out;
        out.status = r.read<QString>(u"status");
        out.retryCount = r.read<qint64>(u"retry_count");
        // NULL and an empty text both end up as an empty string, so a comparison with "" does not
        // tell the two apart.
        out.error = r.readNullable<QString>(u"error_message").value_or(QString());
        out.nextAttemptAt = r.readNullable<QDateTime>(u"next_attempt_at");
        out.payload = r.read<QString>(u"payload");
        return out;
    }

    // Reads one cell as a QVariant whose type follows the stored value. The id is bound as text
    // when it holds a QString and as an integer otherwise, so a caller must pass the type the
    // table's id column uses.
    QVariant column(const QString &table, const QString &col, const QVariant &id)
    {
        // Table and column names come from the test itself.
        const auto rows = result(db()->customSelect(QStringLiteral("SELECT ") + col + QStringLiteral(" AS v FROM ") + table
                                                        + QStringLiteral(" WHERE id = ?"),
                                                    {id.typeId() == QMetaType::QString ? SqlValue(id.toString())
                                                                                       : SqlValue(id.toLongLong())})
                                     .get());
        // A missing row gives the same invalid QVariant as a NULL cell. A test that expects
        // isNull() therefore has to have inserted the row itself.
        if (rows.empty())
            return QVariant();
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QVariant();
        // The type is taken from the value SQLite returned, not from the column's declaration:
        // synced arrives as an integer, while server_id arrives as text and is compared as such.
        if (v.isInteger())
            return QVariant(v.integer());
        if (v.isReal())
            return QVariant(rows.front().read<double>(u"v"));
        return QVariant(rows.front().read<QString>(u"v"));
    }

    // Runs one complete push and checks that the push itself did not fail. Entries the server
    // refuses do not make it fail: after a 422 or a 500 the outcome is still good, and the refusal
    // has to be read from the queue row.
    void push()
    {
        // A push the engine started itself when an entry fell due (the clock moved past its
        // back-off) ends first: the one asked for here would otherwise find it running.
        QTRY_VERIFY_WITH_TIMEOUT(!engine()->isPushing, 30000);
        auto o = outcome(engine()->pushPending());
        QVERIFY2(!o.failed(), qPrintable(o.message));
    }

    // Without a serverId the column is bound as NULL, which marks a product the server does not
    // know yet. Tests of a create start from that state and then check that the push filled the
    // column.
    void insertProduct(const QString &id, const QString &name, std::optional<QString> serverId = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES (?, ?, 0, ?)"),
             {id, name, SqlValue(serverId)});
    }
    // The voucher date comes from the manual clock, so the row does not depend on the day the test
    // runs.
    void insertVoucher(const QString &id, std::optional<QString> serverId)
    {
        exec(QStringLiteral("INSERT INTO vouchers (id, voucher_number, type, voucher_date, server_id) VALUES (?, 'JV-1', 'JV', ?, ?)"),
             {id, SqlValue(_clock->now()), SqlValue(serverId)});
    }

private Q_SLOTS:
    void init()
    {
        // The start has to succeed before the accessors below are used. With realPull off, a pull
        // the engine asks for lands in the recording pull fetched below.
        QVERIFY(_f.start({.realPull = false}));
        _tenant = &_f.tenant();
        _clock = &_f.clock();
        _monitor = &_f.monitor();
        _scope = &_f.scope();
        _pull = _f.recordingPull();
        // Each entity joins a REST path to a store in the fake. The entity type is what a batch
        // operation names, so creates sent in a batch and creates sent singly end in the same
        // store. Paths are given here without the /api/v1 prefix under which the requests are
        // recorded. Types not registered here, such as refund or employee, need a route in their
        // own test.
        _tenant->addEntity({.store = QStringLiteral("products"), .path = QStringLiteral("/products"),
                            .listKey = QStringLiteral("products"), .entityTypes = {QStringLiteral("product")}});
        _tenant->addEntity({.store = QStringLiteral("orders"), .path = QStringLiteral("/orders"),
                            .listKey = QStringLiteral("orders"), .entityTypes = {QStringLiteral("order")}});
        _tenant->addEntity({.store = QStringLiteral("vouchers"), .path = QStringLiteral("/vouchers"),
                            .listKey = QStringLiteral("vouchers"), .entityTypes = {QStringLiteral("voucher")}});
    }

    // The fixture is stopped first and the borrowed pointers are cleared afterwards, so none is
    // left pointing into a fixture that has ended.
    void cleanup()
    {
        _f.stop();
        _scope = nullptr;
        _pull.reset();
        _monitor = nullptr;
        _clock = nullptr;
        _tenant = nullptr;
    }

    // A reference to a record the server knows goes out as the server's id, a number when it is one.
    void referencesBecomeServerIds()
    {
        // The blanks around 1045 are deliberate: the id has to be trimmed before it can be
        // recognised as a number.
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id) VALUES (?, 'Mona', ' 1045 ')"), {kContactId});
        exec(QStringLiteral("INSERT INTO orders (id, order_amount) VALUES (?, 12.5)"), {kOrderId});
        // The payload names the contact by its local UUID. Turning it into the server's id is the
        // push's work, so nothing is resolved at the time of queueing.
        const qint64 id = enqueue(QStringLiteral("order"), kOrderId, QStringLiteral("create"),
                                  Json{{"order_amount", 12.5}, {"contact_id", kContactId.toStdString()}},
                                  QStringLiteral("/orders"), QStringLiteral("POST"));
        push();

        QCOMPARE(row(id).status, QStringLiteral("completed"));
        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/orders"));
        QCOMPARE(sent.size(), 1);
        const Json body = *sent.first().json();
        // The type is checked apart from the value, because a float 1045.0 would also convert to
        // 1045 in the next comparison.
        QVERIFY(body["contact_id"].is_number_integer());
        QCOMPARE(body["contact_id"].get<qint64>(), qint64(1045));
        QCOMPARE(_tenant->store(QStringLiteral("orders")).size(), 1);
        // The server picks the new order's id, so the expected value is read from its store
        // instead of being assumed.
        const QString serverId = QString::number(_tenant->store(QStringLiteral("orders")).records().front()["id"].get<qint64>());
        QCOMPARE(column(QStringLiteral("orders"), QStringLiteral("server_id"), kOrderId).toString(), serverId);
        // Writing the server id back also has to mark the row as synced. Both belong to the
        // settling of an accepted create.
        QCOMPARE(column(QStringLiteral("orders"), QStringLiteral("synced"), kOrderId).toLongLong(), 1);
    }

    // A record whose parent the server does not know yet is held back, not sent with a local id.
    void unresolvedReferenceWaitsThenGivesUp_data()
    {
        QTest::addColumn<int>("ageMinutes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("retryCount");
        QTest::addColumn<QString>("error");

        // Both cases carry the same reason. The entry that is given up has it behind a prefix, so
        // the log still names the field and the record that blocked it.
        const QString reason = QStringLiteral("contact_id contact UUID ") + kContactId + QStringLiteral(" not yet synced");
        // The two ages lie just on either side of the two-hour limit: 119 minutes is 7140 seconds
        // and still waits, 121 minutes is 7260 seconds and is given up. Waiting costs no try, so
        // the count stays 0.
        QTest::newRow("119 minutes old") << 119 << "pending" << qint64(0) << reason;
        // The count jumps from 0 to 10, the same value a permanent refusal stores, although no
        // request was made.
        QTest::newRow("121 minutes old") << 121 << "failed" << qint64(10) << QString(QStringLiteral("FK unresolved >2h: ") + reason);
    }

    void unresolvedReferenceWaitsThenGivesUp()
    {
        QFETCH(int, ageMinutes);
        QFETCH(QString, status);
        QFETCH(qint64, retryCount);
        QFETCH(QString, error);

        // The contact exists locally but has no server_id, so the reference is known and merely
        // not resolvable yet.
        exec(QStringLiteral("INSERT INTO contacts (id, name) VALUES (?, 'Mona')"), {kContactId});
        const qint64 id = enqueue(QStringLiteral("order"), kOrderId, QStringLiteral("create"),
                                  Json{{"contact_id", kContactId.toStdString()}}, QStringLiteral("/orders"), QStringLiteral("POST"));
        // The entry is made older in the table and the clock stays where it is. Advancing the
        // clock instead could let other timed work of the engine fall due.
        exec(QStringLiteral("UPDATE sync_queue SET created_at = ? WHERE id = ?"),
             {SqlValue(_clock->now().addSecs(-60 * ageMinutes)), id});
        push();

        const QueueRow r = row(id);
        QCOMPARE(r.status, status);
        QCOMPARE(r.retryCount, retryCount);
        QCOMPARE(r.error, error);
        // This holds for both ages: giving an entry up does not mean trying it once with the local
        // id.
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/orders")).isEmpty());
    }

    // The placeholder of a record's own server id in the path is replaced, and the id is encoded
    // as one path segment whatever text the server gave it.
    void placeholderInPathIsReplaced_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("expectedPath");

        QTest::newRow("number") << "77" << "/api/v1/vouchers/77/approve";
        // The expected path holds # and ? as plain characters, because the fake reports the path
        // decoded. Sent without encoding, the # would end the path and the server would see
        // /api/v1/vouchers/V-7.
        QTest::newRow("text with path characters") << "V-7#2?x" << "/api/v1/vouchers/V-7#2?x/approve";
    }

    void placeholderInPathIsReplaced()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, expectedPath);

        insertVoucher(kVoucherId, serverId);
        // The answer carries no record id. An approval creates nothing, so success alone has to be
        // enough to complete the entry.
        _tenant->route("POST", QStringLiteral("/vouchers/{id}/approve"), [](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{"success", true}});
        });
        // The marker is %LOCAL_, the record's local id and a closing %. Here it sits between two
        // fixed parts of the path, and both must survive the replacement.
        const qint64 id = enqueue(QStringLiteral("voucher"), kVoucherId, QStringLiteral("approve"), Json::object(),
                                  QStringLiteral("/vouchers/%LOCAL_") + kVoucherId + QStringLiteral("%/approve"),
                                  QStringLiteral("POST"));
        push();

        QCOMPARE(row(id).status, QStringLiteral("completed"));
        // The wildcard also catches a request to a wrongly built voucher path, so such a mistake
        // shows up in the path comparison and not just as a missing request.
        const auto sent = _tenant->requestsMatching(QStringLiteral("/api/v1/vouchers/*"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path, expectedPath);
        // If the # were encoded but the ? were not, the path would end after V-7#2 and x/approve
        // would arrive as the query.
        QVERIFY(sent.first().query.isEmpty());
    }

    // The counterpart of the test above: the voucher has no server id, so the marker has nothing
    // to become. The entry must stay pending, and the marker must not reach the server as part of
    // a path.
    void placeholderOfUnsyncedRecordWaits()
    {
        insertVoucher(kVoucherId, std::nullopt);
        const qint64 id = enqueue(QStringLiteral("voucher"), kVoucherId, QStringLiteral("approve"), Json::object(),
                                  QStringLiteral("/vouchers/%LOCAL_") + kVoucherId + QStringLiteral("%/approve"),
                                  QStringLiteral("POST"));
        push();

        const QueueRow r = row(id);
        QCOMPARE(r.status, QStringLiteral("pending"));
        // The text differs from that of an unresolved reference in the payload, so the stored
        // error tells which of the two holds the entry back.
        QCOMPARE(r.error, QStringLiteral("LOCAL placeholder unresolved (parent create pending)"));
        QVERIFY(_tenant->requestsMatching(QStringLiteral("/api/v1/vouchers/*")).isEmpty());
    }

    // Two catalogue creates share one batch request (no Idempotency-Key on it); the order update
    // goes singly with its own key.
    void batchAndSinglePush()
    {
        insertProduct(QStringLiteral("p-1-local-000000000000000000000000000"), QStringLiteral("Tea"));
        insertProduct(QStringLiteral("p-2-local-000000000000000000000000000"), QStringLiteral("Rice"));
        // The order is put straight into the fake's store, which gives the update a real target
        // without adding a request to those counted below.
        const Json order = _tenant->store(QStringLiteral("orders")).create(Json{{"order_amount", 5}});
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, server_id) VALUES (?, 5, ?)"),
             {kOrderId, QString::number(order["id"].get<qint64>())});

        // The key is given twice, inside the payload and as the entry's own key. In a batch it can
        // travel only with the operation's data, as the shared request has no key header.
        const qint64 first = enqueue(QStringLiteral("product"), QStringLiteral("p-1-local-000000000000000000000000000"),
                                     QStringLiteral("create"), Json{{"name", "Tea"}, {"idempotency_key", "k-p1"}},
                                     QStringLiteral("/products"), QStringLiteral("POST"), QStringLiteral("k-p1"));
        const qint64 second = enqueue(QStringLiteral("product"), QStringLiteral("p-2-local-000000000000000000000000000"),
                                      QStringLiteral("create"), Json{{"name", "Rice"}, {"idempotency_key", "k-p2"}},
                                      QStringLiteral("/products"), QStringLiteral("POST"), QStringLiteral("k-p2"));
        // The endpoint already holds the server's id, so this entry needs no replacement. It is an
        // update of another type and must stay out of the batch.
        const qint64 update = enqueue(QStringLiteral("order"), kOrderId, QStringLiteral("update"), Json{{"order_amount", 7}},
                                      QStringLiteral("/orders/") + QString::number(order["id"].get<qint64>()),
                                      QStringLiteral("PUT"), QStringLiteral("k-o1"));
        push();

        const auto batches = _tenant->requestsTo(QStringLiteral("/api/v1/sync/batch"));
        QCOMPARE(batches.size(), 1);
        QVERIFY(batches.first().header("Idempotency-Key").isEmpty());
        QCOMPARE(batches.first().header("X-Sync-Push"), QByteArray("true"));
        // The operations keep the order of the queue, so Tea is at index 0 and Rice at index 1.
        // The order matters because results may be matched to operations by position.
        const Json ops = (*batches.first().json())["operations"];
        QCOMPARE(ops.size(), size_t(2));
        QVERIFY(ops[0]["local_id"] == Json("p-1-local-000000000000000000000000000"));
        QVERIFY(ops[0]["entity_type"] == Json("product"));
        QVERIFY(ops[1]["data"]["name"] == Json("Rice"));

        const auto singles = _tenant->requestsMatching(QStringLiteral("/api/v1/orders/*"));
        QCOMPARE(singles.size(), 1);
        QCOMPARE(singles.first().method, QByteArray("PUT"));
        QCOMPARE(singles.first().header("Idempotency-Key"), QByteArray("k-o1"));
        QCOMPARE(singles.first().header("X-Sync-Push"), QByteArray("true"));
        // The creates must not go out a second time on their own endpoint after the batch has
        // carried them.
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/products")).isEmpty());

        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 2);
        for (qint64 id : {first, second, update})
            QCOMPARE(row(id).status, QStringLiteral("completed"));
        for (const QString &local : {QStringLiteral("p-1-local-000000000000000000000000000"),
                                     QStringLiteral("p-2-local-000000000000000000000000000")}) {
            // Each result has to reach its own row. A batch that settled the queue entries but
            // skipped the write-back would pass the status check above and fail here.
            QVERIFY(!column(QStringLiteral("products"), QStringLiteral("server_id"), local).isNull());
            QCOMPARE(column(QStringLiteral("products"), QStringLiteral("synced"), local).toLongLong(), 1);
        }
        // The store began with an amount of 5, so 7 shows that the update was applied and not
        // merely answered.
        QVERIFY(_tenant->store(QStringLiteral("orders")).find(order["id"].get<qint64>()).value()["order_amount"] == Json(7));
        // The results reach the server's sync log.
        QTRY_COMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/sync/log")).size(), 1);
        // One log request covers the whole push: two batched creates and one single update make
        // three entries.
        QCOMPARE((*_tenant->requestsTo(QStringLiteral("/api/v1/sync/log")).first().json())["entries"].size(), size_t(3));
    }

    // One batchable create whose stored payload is not JSON fails alone, as a single push fails it;
    // the other creates still go out in the batch.
    void aBatchEntryThatIsNotJsonFailsAlone()
    {
        // The ids stay in the order of the names, so ids[1] is the Rice entry that is damaged
        // below.
        QList<qint64> ids;
        for (const char *name : {"Tea", "Rice", "Salt"}) {
            const QString local = QStringLiteral("p-") + QString::fromUtf8(name).toLower()
                                + QStringLiteral("-local-0000000000000000000000000000");
            insertProduct(local, QString::fromUtf8(name));
            ids << enqueue(QStringLiteral("product"), local, QStringLiteral("create"), Json{{"name", name}},
                           QStringLiteral("/products"), QStringLiteral("POST"));
        }
        // The text is cut off inside a string. It is written by SQL because enqueue() serialises a
        // Json value and so cannot produce broken text. The damaged entry is the middle one, so a
        // shift between operations and results would show in the entry after it.
        exec(QStringLiteral("UPDATE sync_queue SET payload = '{\"name\": \"Rice' WHERE id = ?"), {ids[1]});
        push();

        const auto batches = _tenant->requestsTo(QStringLiteral("/api/v1/sync/batch"));
        QCOMPARE(batches.size(), 1);
        QCOMPARE((*batches.first().json())["operations"].size(), size_t(2));
        QCOMPARE(row(ids[0]).status, QStringLiteral("completed"));
        QCOMPARE(row(ids[2]).status, QStringLiteral("completed"));
        const QueueRow bad = row(ids[1]);
        QCOMPARE(bad.status, QStringLiteral("failed"));
        // One try is counted and a next attempt is set, so this is handled as an ordinary failure
        // and not as a permanent refusal, which would store 10 and no time.
        QCOMPARE(bad.retryCount, qint64(1));
        QCOMPARE(bad.error, QStringLiteral("payload is not valid JSON"));
        QVERIFY(bad.nextAttemptAt.has_value());
        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 2);
    }

    // A newer change folded into the entry while it was sent: the entry goes out again, and the
    // push does not report the superseded send as a success.
    void aSendSupersededMeanwhileIsNoSuccess()
    {
        const QString local = QStringLiteral("p-1-local-000000000000000000000000000");
        insertProduct(local, QStringLiteral("Tea"));
        const qint64 id = enqueue(QStringLiteral("product"), local, QStringLiteral("create"), Json{{"name", "Tea"}},
                                  QStringLiteral("/products"), QStringLiteral("POST"));
        // The hold is set before the push starts, so the answer cannot slip through. It is set on
        // /products because a lone create goes out singly and not through the batch endpoint.
        _tenant->holdReplies(QStringLiteral("/api/v1/products"));
        // The push is started without waiting for its end, so the test can act while the request
        // is open. The result is collected further down, after the reply has been released.
        auto pushing = settle(engine()->pushPending());
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/products"), 1));
        // The arrival of the request does not yet mean that its reply is parked. Ending the hold
        // before the reply counts as held could let it through before the newer change is queued.
        QVERIFY(QTest::qWaitFor([this] { return _tenant->heldCount() == 1; }));
        _tenant->stopHolding();
        // Same record, same operation, new payload: the change folds into the entry already being
        // sent and does not add a row, which is why row(id) shows the new name below.
        enqueue(QStringLiteral("product"), local, QStringLiteral("create"), Json{{"name", "Green tea"}},
                QStringLiteral("/products"), QStringLiteral("POST"));
        _tenant->releaseAll();
        const auto pushed = QCoro::waitFor(std::move(pushing));
        QVERIFY2(!pushed.failed(), qPrintable(pushed.message));
        // The server accepted the first send, yet the entry must not be completed, because the
        // newer name would then never go out.
        QCOMPARE(row(id).status, QStringLiteral("pending"));
        QVERIFY(row(id).payload.contains(QStringLiteral("Green tea")));
        // There is no event to wait for when something must not happen, so the test leaves a short
        // time in which a wrongly sent log request would arrive.
        QTest::qWait(100);
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/sync/log")).isEmpty());
    }

    // A sign-out while a push is under way: nothing more is sent, not even under the session's
    // next token, and the entry cut off and those not reached go back to pending, no try counted.
    void signOutEndsThePushBetweenEntries()
    {
        // Three updates of three different orders: they are not batched and go out one after
        // another, which gives the push gaps between entries at which it can stop.
        QList<qint64> ids;
        for (int i = 0; i < 3; ++i) {
            const Json order = _tenant->store(QStringLiteral("orders")).create(Json{{"order_amount", 5}});
            const QString serverId = QString::number(order["id"].get<qint64>());
            const QString local = kOrderId.left(35) + QString::number(i);
            exec(QStringLiteral("INSERT INTO orders (id, order_amount, server_id) VALUES (?, 5, ?)"), {local, serverId});
            // Each entry has its own amount and key, and none of them can be folded into another
            // since the records differ.
            ids << enqueue(QStringLiteral("order"), local, QStringLiteral("update"), Json{{"order_amount", 7 + i}},
                           QStringLiteral("/orders/") + serverId, QStringLiteral("PUT"),
                           QStringLiteral("k-o") + QString::number(i));
        }
        _tenant->holdReplies(QStringLiteral("/api/v1/orders/*"));
        auto pushing = settle(engine()->pushPending());
        QVERIFY(_tenant->waitForRequests(QStringLiteral("/api/v1/orders/*"), 1));
        _tenant->stopHolding();
        // The sign-out must come while the first reply is still held. After releaseAll() the push
        // could already have moved on to the second entry.
        finish(_scope->notifier(authStateProvider)->logout());
        _tenant->releaseAll();
        const auto pushed = QCoro::waitFor(std::move(pushing));
        QVERIFY2(!pushed.failed(), qPrintable(pushed.message));
        QTest::qWait(100); // a request sent after the push would have arrived by now
        // The one request is the first update, sent before the sign-out. The other two entries had
        // been part of the push but did not reach the server.
        QCOMPARE(_tenant->requestsMatching(QStringLiteral("/api/v1/orders/*")).size(), 1);
        for (qint64 id : ids) {
            // The first entry was cut off while its answer was open and the other two were not
            // sent. All three must look alike afterwards, with no try counted against them.
            QCOMPARE(row(id).status, QStringLiteral("pending"));
            QCOMPARE(row(id).retryCount, qint64(0));
        }
    }

    // A batch answer that settles only some operations leaves the rest pending for the next push;
    // an endpoint that does not exist switches batching off for good.
    void batchWithoutFullAnswer_data()
    {
        QTest::addColumn<bool>("missingEndpoint");
        QTest::addColumn<QString>("secondError");
        QTest::addColumn<bool>("batchingAfter");

        // Both cases leave the same text on the second entry. What tells them apart is whether
        // batching stays on afterwards.
        QTest::newRow("fewer results than operations") << false << "batch cleanup: HTTP or response failure" << true;
        QTest::newRow("404 from the batch endpoint") << true << "batch cleanup: HTTP or response failure" << false;
    }

    void batchWithoutFullAnswer()
    {
        QFETCH(bool, missingEndpoint);
        QFETCH(QString, secondError);
        QFETCH(bool, batchingAfter);

        insertProduct(QStringLiteral("p-1-local-000000000000000000000000000"), QStringLiteral("Tea"));
        insertProduct(QStringLiteral("p-2-local-000000000000000000000000000"), QStringLiteral("Rice"));
        if (missingEndpoint) {
            // The failure applies to the next matching request alone. A second batch request would
            // get a normal answer, so the count of batch requests further down shows that the
            // engine itself stopped using the endpoint.
            _tenant->failNext(InjectedFailure::withStatus(404), QStringLiteral("/api/v1/sync/batch"));
        } else {
            _tenant->route("POST", QStringLiteral("/sync/batch"), [](const RecordedRequest &) {
                // One result answers two operations and names no local id, so it can only be
                // matched by position. It belongs to the first operation, Tea, which gets the id
                // 501.
                return ScriptedResponse::json(200, Json{{"results", Json::array({Json{{"success", true}, {"id", 501}}})}});
            });
        }
        const qint64 first = enqueue(QStringLiteral("product"), QStringLiteral("p-1-local-000000000000000000000000000"),
                                     QStringLiteral("create"), Json{{"name", "Tea"}}, QStringLiteral("/products"),
                                     QStringLiteral("POST"));
        const qint64 second = enqueue(QStringLiteral("product"), QStringLiteral("p-2-local-000000000000000000000000000"),
                                      QStringLiteral("create"), Json{{"name", "Rice"}}, QStringLiteral("/products"),
                                      QStringLiteral("POST"));
        push();

        QCOMPARE(engine()->batchEnabled, batchingAfter);
        QCOMPARE(row(second).status, QStringLiteral("pending"));
        QCOMPARE(row(second).error, secondError);
        // An operation without a result was not refused, so it costs no try and is free to go out
        // with the next push.
        QCOMPARE(row(second).retryCount, qint64(0));
        if (missingEndpoint) {
            // With a 404 no operation was carried out at all, so the first create is back to
            // pending as well.
            QCOMPARE(row(first).status, QStringLiteral("pending"));
            // From the next push on, each create goes singly.
            push();
            // Still the one request from the first push. The two creates now arrive on their own
            // endpoint instead.
            QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/sync/batch")).size(), 1);
            QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/products")).size(), 2);
            QCOMPARE(row(first).status, QStringLiteral("completed"));
            QCOMPARE(row(second).status, QStringLiteral("completed"));
            QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 2);
        } else {
            QCOMPARE(row(first).status, QStringLiteral("completed"));
            QCOMPARE(column(QStringLiteral("products"), QStringLiteral("server_id"),
                            QStringLiteral("p-1-local-000000000000000000000000000"))
                         .toString(),
                     QStringLiteral("501"));
        }
    }

    // Every kind of refusal leaves the entry in the state (and with the text) the sync log and the
    // queue's clean-up rely on.
    void refusals_data()
    {
        // Each row gives the server's answer and the number of earlier tries, then the state
        // expected of the queue entry and of the voucher.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("retriesBefore");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("retryCount");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("backoffSecs"); // -1: no next attempt time
        QTest::addColumn<QString>("rejection"); // the voucher's rejection reason; "" none

        // A 422 is final: the count goes from 0 straight to 10 and no next attempt is set. The
        // queue entry keeps a general text, while the server's own message goes to the voucher as
        // its rejection reason.
        QTest::newRow("422 voucher") << "voucher" << 422 << QByteArray(R"({"message":"Amount is required"})") << qint64(0)
                                     << "failed" << qint64(10) << "HTTP 422 (permanent)" << -1
                                     << "HTTP 422: Amount is required";
        // With an empty message the reason comes from the errors list, and just its first text is
        // used: "Too large" is kept and "x" is dropped.
        QTest::newRow("422 from the errors list") << "voucher" << 422
                                                  << QByteArray(R"({"message":"","errors":{"amount":["Too large","x"]}})")
                                                  << qint64(0) << "failed" << qint64(10) << "HTTP 422 (permanent)" << -1
                                                  << "HTTP 422: Too large";
        // A 403 is as final as a 422, except for the one about draft vouchers in the last row.
        QTest::newRow("403 without Only draft") << "voucher" << 403 << QByteArray(R"({"message":"Forbidden"})") << qint64(0)
                                                << "failed" << qint64(10) << "HTTP 403 (permanent)" << -1
                                                << "HTTP 403: Forbidden";
        // A server error can pass, so it counts one try, waits 10 seconds and leaves the voucher
        // without a rejection.
        QTest::newRow("500 first time") << "voucher" << 500 << QByteArray(R"({"message":"boom"})") << qint64(0) << "failed"
                                        << qint64(1) << "HTTP 500" << 10 << "";
        // The wait fits 10 seconds doubled for each earlier try: none gives 10, and three give 10
        // x 2 x 2 x 2 = 80.
        QTest::newRow("500 after 3 attempts") << "voucher" << 500 << QByteArray("{}") << qint64(3) << "failed" << qint64(4)
                                              << "HTTP 500" << 80 << "";
        // On an update a 404 is a failure to be retried. On a delete the same status counts as
        // success, as the sync log test below shows.
        QTest::newRow("404 on an update") << "voucher" << 404 << QByteArray("{}") << qint64(0) << "failed" << qint64(1)
                                          << "HTTP 404" << 10 << "";
        // This refusal ends the entry as completed, with its count left at 2, no error text and no
        // mark on the voucher. The -2 matches neither branch in refusals(), so the next attempt
        // time is not compared here.
        QTest::newRow("403 Only draft") << "voucher" << 403
                                        << QByteArray(R"({"message":"Only draft vouchers can be edited"})") << qint64(2)
                                        << "completed" << qint64(2) << "" << -2 << "";
    }

    void refusals()
    {
        QFETCH(QString, type);
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(qint64, retriesBefore);
        QFETCH(QString, status);
        QFETCH(qint64, retryCount);
        QFETCH(QString, error);
        QFETCH(int, backoffSecs);
        QFETCH(QString, rejection);

        // The server id 300 agrees with the endpoint used below, so the entry goes out without any
        // replacement.
        insertVoucher(kVoucherId, QStringLiteral("300"));
        // Unlike route(), on() is given the full path with its prefix. The parsed body is used
        // without a check, so each row needs valid JSON, which is why an answer without content is
        // written as {}.
        _tenant->on("PUT", QStringLiteral("/api/v1/vouchers/300"), ScriptedResponse::json(httpStatus, *parseJson(body)));
        const qint64 id = enqueue(type, kVoucherId, QStringLiteral("update"), Json{{"amount", 5}},
                                  QStringLiteral("/vouchers/300"), QStringLiteral("PUT"));
        // The count is set in the table to stand for tries made earlier, which avoids running
        // those pushes and their waits.
        exec(QStringLiteral("UPDATE sync_queue SET retry_count = ? WHERE id = ?"), {retriesBefore, id});
        push();

        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers/300")).size(), 1);
        const QueueRow r = row(id);
        QCOMPARE(r.status, status);
        QCOMPARE(r.retryCount, retryCount);
        QCOMPARE(r.error, error);
        // -1 demands that no time is set, and 0 or more is compared with the clock. The comparison
        // can be exact to the second because the manual clock does not move during the push.
        if (backoffSecs == -1)
            QVERIFY(!r.nextAttemptAt);
        else if (backoffSecs >= 0)
            QCOMPARE(r.nextAttemptAt.value().toSecsSinceEpoch(), _clock->now().addSecs(backoffSecs).toSecsSinceEpoch());
        const QVariant reason = column(QStringLiteral("vouchers"), QStringLiteral("rejection_reason"), kVoucherId);
        const QVariant rejectedAt = column(QStringLiteral("vouchers"), QStringLiteral("rejected_at"), kVoucherId);
        // A failure that will be retried, or an entry that ended as completed, must not leave the
        // voucher marked as rejected.
        if (rejection.isEmpty()) {
            QVERIFY(reason.isNull());
            QVERIFY(rejectedAt.isNull());
        } else {
            QCOMPARE(reason.toString(), rejection);
            // The column holds milliseconds, and the clock has stood still since the push, so the
            // times must be equal and not just close.
            QCOMPARE(rejectedAt.toLongLong(), _clock->nowMs());
        }
    }

    // What the sync log shows for a pushed entry: done when the server has it as asked (a delete it
    // no longer knew included), failed when it refused it.
    void theLogShowsWhatTheServerSettled_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("queueStatus");
        QTest::addColumn<QString>("logStatus");

        QTest::newRow("update accepted") << "update" << "PUT" << 200 << "completed" << "completed";
        QTest::newRow("delete accepted") << "delete" << "DELETE" << 200 << "completed" << "completed";
        // The record is gone, which is what the delete asked for, so 404 and 410 both count as
        // done.
        QTest::newRow("delete of one the server no longer knows") << "delete" << "DELETE" << 404 << "completed"
                                                                  << "completed";
        QTest::newRow("delete of one the server removed") << "delete" << "DELETE" << 410 << "completed" << "completed";
        QTest::newRow("update refused") << "update" << "PUT" << 422 << "failed" << "failed";
    }

    void theLogShowsWhatTheServerSettled()
    {
        QFETCH(QString, operation);
        QFETCH(QString, method);
        QFETCH(int, httpStatus);
        QFETCH(QString, queueStatus);
        QFETCH(QString, logStatus);

        insertVoucher(kVoucherId, QStringLiteral("300"));
        // One body serves every row: an accepted change finds an id in it, and a refused one finds
        // a message.
        _tenant->on(method.toLatin1(), QStringLiteral("/api/v1/vouchers/300"),
                    ScriptedResponse::json(httpStatus, Json{{"id", 300}, {"message", "refused"}}));
        const qint64 id = enqueue(QStringLiteral("voucher"), kVoucherId, operation, Json{{"amount", 5}},
                                  QStringLiteral("/vouchers/300"), method);
        push();

        QCOMPARE(row(id).status, queueStatus);
        // The log is read from the activity notifier in the app and not from the server, so it is
        // checked independently of the queue row. The two could disagree if an entry were settled
        // in one place alone.
        const std::vector<SyncLogEntry> log = _scope->notifier(syncActivityProvider)->state();
        QCOMPARE(log.size(), size_t(1));
        QCOMPARE(log.front().direction, QStringLiteral("push"));
        QCOMPARE(log.front().operation, operation);
        QCOMPARE(log.front().status, logStatus);
    }

    // A conflict adopts the server's version in the row and in the queued payload, and asks for a pull.
    void conflictAdoptsServerVersion()
    {
        insertProduct(QStringLiteral("p-1-local-000000000000000000000000000"), QStringLiteral("Tea"), QStringLiteral("610"));
        // Three different numbers are in play: the payload has version 2, and the answer has
        // version 3 and server_version 7. Finding 7 afterwards shows that server_version was
        // adopted and not the plain version field.
        _tenant->on("PUT", QStringLiteral("/api/v1/products/610"),
                    ScriptedResponse::json(409, Json{{"message", "stale"}, {"version", 3}, {"server_version", 7}}));
        const qint64 id = enqueue(QStringLiteral("product"), QStringLiteral("p-1-local-000000000000000000000000000"),
                                  QStringLiteral("update"), Json{{"name", "Green tea"}, {"version", 2}},
                                  QStringLiteral("/products/610"), QStringLiteral("PUT"));
        push();

        const QueueRow r = row(id);
        QCOMPARE(r.status, QStringLiteral("pending"));
        // The conflict counts as one try although the entry stays pending, unlike a held-back
        // reference or a rate limit, which cost none.
        QCOMPARE(r.retryCount, qint64(1));
        QCOMPARE(r.error, QStringLiteral("Version conflict (409) — retrying with adopted version"));
        // Only the version in the payload changes, from 2 to 7. The user's new name must survive,
        // or the repeat would send nothing of the change.
        QVERIFY((*parseJson(r.payload))["version"] == Json(7));
        QVERIFY((*parseJson(r.payload))["name"] == Json("Green tea"));
        // The local row takes the same version as the payload, so a change queued later does not
        // start from the stale number.
        QCOMPARE(column(QStringLiteral("products"), QStringLiteral("version"), QStringLiteral("p-1-local-000000000000000000000000000"))
                     .toLongLong(),
                 7);
        // The pull may be asked for after the push has returned, so the test waits for it instead
        // of comparing at once.
        QTRY_COMPARE(_pull->fullPulls(), 1);
    }

    // A rate limit stops the single pushes; what was not reached is pending again, untouched.
    void rateLimitStopsThePush()
    {
        insertVoucher(kVoucherId, QStringLiteral("300"));
        _tenant->on("PUT", QStringLiteral("/api/v1/vouchers/300"), ScriptedResponse::json(429, Json{{"message", "slow down"}}));
        // Queued first, so it is the entry that meets the limit. The approval queued after it is
        // the one that must not be reached.
        const qint64 limited = enqueue(QStringLiteral("voucher"), kVoucherId, QStringLiteral("update"), Json{{"amount", 5}},
                                       QStringLiteral("/vouchers/300"), QStringLiteral("PUT"));
        const qint64 later = enqueue(QStringLiteral("voucher"), kVoucherId, QStringLiteral("approve"), Json::object(),
                                     QStringLiteral("/vouchers/300/approve"), QStringLiteral("POST"));
        // The client repeats a 429 once after the server's wait (5 s when it names none), on the
        // manual clock; the pusher sees the answer only when the repeat is refused too.
        auto pushing = engine()->pushPending();
        const QString path = QStringLiteral("/api/v1/vouchers/300");
        // Each step moves the clock one second and gives the event loop 5 ms to act on it. A wait
        // of 5 seconds is over after about five steps. The limit of 200 steps makes a missing
        // repeat fail at the count below instead of hanging the test.
        for (int step = 0; step < 200 && _tenant->requestsTo(path).size() < 2; ++step) {
            _clock->advance(1s);
            QTest::qWait(5);
        }
        QCOMPARE(_tenant->requestsTo(path).size(), 2);
        auto o = outcome(std::move(pushing));
        QVERIFY2(!o.failed(), qPrintable(o.message));

        QCOMPARE(row(limited).status, QStringLiteral("pending"));
        QCOMPARE(row(limited).error, QStringLiteral("Rate limited, will retry"));
        // Being rate limited says nothing about the entry itself, so no try is counted, even after
        // two refused requests.
        QCOMPARE(row(limited).retryCount, qint64(0));
        QCOMPARE(row(later).status, QStringLiteral("pending"));
        // This entry went back without an error text, as if the push had not picked it up.
        QCOMPARE(row(later).error, QString());
        QVERIFY(_tenant->requestsTo(QStringLiteral("/api/v1/vouchers/300/approve")).isEmpty());
        // The limit outlasts the push: the engine still remembers it after both entries have gone
        // back to pending.
        QVERIFY(engine()->_isRateLimited());
    }

    // A document without lines is refused before any request: sending it would replace the
    // server's lines with none.
    void emptyDocumentIsRefusedWithoutRequest()
    {
        const QString id = QStringLiteral("5e1f2a3b-4c5d-4e6f-8a9b-0c1d2e3f4a5b");
        // The items array is present but empty. The error text below covers a missing array in the
        // same words.
        const qint64 entry = enqueue(QStringLiteral("sales_return"), id, QStringLiteral("create"),
                                     Json{{"order_id", 12}, {"items", Json::array()}}, QStringLiteral("/sales-returns"),
                                     QStringLiteral("POST"));
        push();

        const QueueRow r = row(entry);
        QCOMPARE(r.status, QStringLiteral("failed"));
        // The entry is given up at once, with count 10 and no next attempt. The stored payload
        // would be just as empty at the next try.
        QCOMPARE(r.retryCount, qint64(10));
        QCOMPARE(r.error, QStringLiteral("Corrupt payload: items array missing or empty"));
        QVERIFY(!r.nextAttemptAt);
        QVERIFY(_tenant->requestsMatching(QStringLiteral("/api/v1/sales-returns*")).isEmpty());
    }

    // An accepted create of a type that has no local row to give a server id to is done: it is
    // not kept pending for an id nobody needs, and so not sent again.
    void createWithNothingToWriteBackCompletes()
    {
        // The answer reports success but names no id. For a type with a local row to update, the
        // id would matter; for a refund it must not hold the entry back.
        _tenant->route("POST", QStringLiteral("/refunds"), [](const RecordedRequest &) {
            return ScriptedResponse::json(201, Json{{"success", true}, {"message", "Refund recorded"}});
        });
        const qint64 id = enqueue(QStringLiteral("refund"), QStringLiteral("r-1"), QStringLiteral("create"),
                                  Json{{"amount", 4}}, QStringLiteral("/refunds"), QStringLiteral("POST"));
        push();

        QCOMPARE(row(id).status, QStringLiteral("completed"));
        QCOMPARE(row(id).retryCount, qint64(0));
        // An hour is far beyond the 10 seconds of a first back-off, so an entry wrongly kept for a
        // retry would be due by now and would show up as a second request.
        _clock->advance(std::chrono::hours(1));
        push();
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/refunds")).size(), 1);
    }

    // A user created offline has its password only in secure storage: the push puts it back into
    // the body where the direct create had it, and it stays kept while a newer change of the user
    // still has to go out, so the re-send carries it too. Only the finished entry lets it go.
    void queuedUserCreateCarriesItsKeptPassword()
    {
        // This key links three things: the queue entry, its payload and the password in secure
        // storage.
        const QString key = QStringLiteral("key-user-1");
        QVERIFY(result(QueuedUserPassword::keep(key, QStringLiteral("s3cret-pass"))));
        // The new id sits inside a data object here, and not at the top level as in other answers
        // of these tests.
        _tenant->route("POST", QStringLiteral("/employee/store"), [](const RecordedRequest &) {
            return ScriptedResponse::json(201, Json{{"success", true}, {"data", Json{{"id", 88}}}});
        });
        // The payload that is queued has no password. The order of its fields matters for the
        // comparison of the sent body below.
        const Json payload{{"f_name", "Sara"}, {"email", "sara@shop.test"}, {"idempotency_key", key.toStdString()}};
        const qint64 id = enqueue(QStringLiteral("employee"), QStringLiteral("u-local-1"), QStringLiteral("create"),
                                  payload, QStringLiteral("/employee/store"), QStringLiteral("POST"), key);

        // A newer change of the user arrives while the create is on its way.
        const auto claimed = result(queue()->claimPending());
        // Claiming the entry by hand puts it in the state of being sent without a request, so the
        // test controls exactly when the newer change arrives.
        QCOMPARE(claimed.size(), size_t(1));
        Json newer = payload;
        newer["f_name"] = "Sarah";
        // No key option is given this time. The change still folds into the claimed entry, and its
        // payload carries the key that leads to the password.
        finish(queue()->enqueue(*db(), QStringLiteral("employee"), QStringLiteral("u-local-1"), QStringLiteral("create"),
                                toJsonText(newer), QStringLiteral("/employee/store"), QStringLiteral("POST")));
        // completeSent() is told which payload was sent. The stored one now has the name Sarah, so
        // the two differ and the answer is Resend instead of a completed entry.
        QCOMPARE(result(queue()->completeSent(claimed.front().id, claimed.front().payload)), SyncSendOutcome::Resend);
        // A password dropped at this point would be missing from the send that follows.
        QCOMPARE(result(QueuedUserPassword::queuedPasswordFor(key)), std::optional<QString>(QStringLiteral("s3cret-pass")));

        push();

        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/employee/store"));
        QCOMPARE(sent.size(), 1);
        const Json body = *sent.first().json();
        QStringList keys;
        for (auto it = body.begin(); it != body.end(); ++it)
            keys << QString::fromStdString(it.key());
        // The order is compared as well as the presence: the password goes in between email and
        // idempotency_key, and not at the end.
        QCOMPARE(keys, (QStringList{"f_name", "email", "password", "idempotency_key"}));
        QCOMPARE(jsonString(body["password"]), QStringLiteral("s3cret-pass"));
        QCOMPARE(jsonString(body["f_name"]), QStringLiteral("Sarah"));
        QCOMPARE(row(id).status, QStringLiteral("completed"));
        // The password is added to the outgoing body alone. Writing that body back to the queue
        // would leave the password in the database as plain text.
        QVERIFY2(!row(id).payload.contains(QStringLiteral("s3cret")), qPrintable(row(id).payload));
        // The finished entry has to remove the password, and the list of kept keys must be empty
        // too, so that no trace of the key remains.
        QCOMPARE(result(QueuedUserPassword::queuedPasswordFor(key)), std::nullopt);
        QVERIFY(result(QueuedUserPassword::keptKeys()).isEmpty());
    }

    // The server stores the create and the answer is lost on the way back: the retry carries the
    // same key, so the server (which answers a key once) ends with one record, and the local row
    // gets its id.
    void lostAnswerIsRetriedUnderTheSameKey()
    {
        const QString local = QStringLiteral("p-1-local-000000000000000000000000000");
        insertProduct(local, QStringLiteral("Tea"));
        // The fake carries out the request and then drops the connection, for the next matching
        // request alone. The retry therefore gets a normal answer.
        _tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/products"));
        const qint64 id = enqueue(QStringLiteral("product"), local, QStringLiteral("create"), Json{{"name", "Tea"}},
                                  QStringLiteral("/products"), QStringLiteral("POST"), QStringLiteral("key-lost-1"));
        push();

        // Server and client disagree at this point: the product is stored there, while the local
        // row has no server id and the entry is not completed.
        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 1);
        QVERIFY(column(QStringLiteral("products"), QStringLiteral("server_id"), local).isNull());
        QVERIFY(row(id).status != QLatin1String("completed"));

        // Twenty minutes is well past the first back-off, so the failed entry is due again.
        _clock->advance(std::chrono::minutes(20));
        push();

        const auto sent = _tenant->requestsTo(QStringLiteral("/api/v1/products"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].header("Idempotency-Key"), QByteArray("key-lost-1"));
        QCOMPARE(sent[1].header("Idempotency-Key"), QByteArray("key-lost-1"));
        // Two requests and still one record: the fake recognises the key from the first request
        // and does not create a second product.
        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 1);
        QCOMPARE(row(id).status, QStringLiteral("completed"));
        const Json record = _tenant->store(QStringLiteral("products")).records().front();
        // The id must be that of the record made by the first request, whose answer was lost.
        QCOMPARE(column(QStringLiteral("products"), QStringLiteral("server_id"), local).toString(),
                 QString::number(record["id"].get<qint64>()));
    }

    // The same in a batch, whose request has no key of its own: each create goes with its entry's
    // key, even where its payload names none (as a product's does), so the retried batch makes
    // nothing twice.
    void lostBatchAnswerIsRetriedUnderEachEntrysKey()
    {
        const QStringList locals{QStringLiteral("p-1-local-000000000000000000000000000"),
                                 QStringLiteral("p-2-local-000000000000000000000000000")};
        for (const QString &local : locals) {
            insertProduct(local, local.left(3));
            // The payload holds just a name, while the key is given to the queue entry. A key
            // found in the sent operation has therefore been added by the push.
            enqueue(QStringLiteral("product"), local, QStringLiteral("create"), Json{{"name", local.left(3).toStdString()}},
                    QStringLiteral("/products"), QStringLiteral("POST"), QStringLiteral("create-product-") + local);
        }
        _tenant->failNext(InjectedFailure::dropAfterHandling(), QStringLiteral("/api/v1/sync/batch"));
        push();
        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 2);

        _clock->advance(std::chrono::minutes(20));
        // Clearing the back-off makes both entries due at the same moment, so they go out together
        // again as one batch and not one by one.
        exec(QStringLiteral("UPDATE sync_queue SET next_attempt_at = NULL"));
        push();

        QCOMPARE(_tenant->store(QStringLiteral("products")).size(), 2);
        const auto batches = _tenant->requestsTo(QStringLiteral("/api/v1/sync/batch"));
        QCOMPARE(batches.size(), 2);
        // Both requests are checked, the lost one and the repeat. Each operation must carry the
        // key built from its own local id, which rules out keys that are swapped or made anew for
        // the retry.
        for (const RecordedRequest &batch : batches) {
            const Json ops = (*batch.json())["operations"];
            QCOMPARE(ops.size(), size_t(2));
            for (const Json &op : ops)
                QCOMPARE(jsonString(op["data"]["idempotency_key"]), QString(QStringLiteral("create-product-") + jsonString(op["local_id"])));
        }
        // The ids lost with the first answer have to arrive with the second, for both rows.
        for (const QString &local : locals)
            QVERIFY(!column(QStringLiteral("products"), QStringLiteral("server_id"), local).isNull());
    }
};

VELMORA_TEST_GUILESS_MAIN(SyncPusherTest)
#include "tst_sync_pusher.moc"
