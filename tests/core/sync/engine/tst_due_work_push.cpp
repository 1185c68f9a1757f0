// Work that is due leaves the device by itself, with no one pressing Sync Now: an entry the server
// answered with a retryable refusal, or whose answer did not come in time, goes again when its
// back-off ends; entries a push could not deliver because the server was away go within ten
// seconds of the server answering again, though the network interface never went down; and a
// change poll that finds nothing new on the server still sends what waits. The device runs on the
// manual clock against the stateful fake tenant; the test only moves the clock.
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/db/database_test_support.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// One queued entry of a kind, and where the tenant receives it.
struct Kind {
    QString entityType;
    QString operation;
    QString endpoint;
    QString method;
    Json payload;
    QString path; // as the tenant records it
};

// The tenant's client as the program builds it, but giving up on an answer after half a second
// where the program waits thirty: a time-out a test can wait for.
class ImpatientTenantClient : public TenantHttpClient {
public:
    static std::shared_ptr<HttpClient> make(Ref &ref)
    {
        const AuthState state = ref.watch(authStateProvider);
        const ApiSettings settings = ref.read(apiSettingsProvider);
        HttpClientOptions o;
        o.baseUrl = settings.tenantBase(state.tenantDomain.value_or(Endpoints::baseDomain()));
        o.headers = standardHeaders(state);
        o.receiveTimeout = 500ms;
        auto client = std::make_shared<TenantHttpClient>(ConstructionKey{}, std::move(o), settings, state,
                                                         ref.readNotifier(authStateProvider));
        client->setClock(ref.read(clockProvider));
        client->setBackgroundTasks(ref.read(backgroundTasksProvider));
        return client;
    }
};

} // namespace

Q_DECLARE_METATYPE(Kind)

class DueWorkPushTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    qint64 enqueue(const Kind &k, const QString &localId)
    {
        finish(_f.scope().read(syncQueueDaoProvider)->enqueue(*_f.db(), k.entityType, localId, k.operation, toJsonText(k.payload),
                                                              k.endpoint, k.method));
        return _f.column(QStringLiteral("SELECT MAX(id) FROM sync_queue")).value(0).toLongLong();
    }
    QString statusOf(qint64 id)
    {
        return _f.column(QStringLiteral("SELECT status FROM sync_queue WHERE id = ?"), {id}).value(0, QStringLiteral("gone"));
    }

    // The device left alone on its clock, a second at a time, until done() holds; the seconds
    // it took, or -1 when it did not within `seconds`.
    int secondsUntil(const std::function<bool()> &done, int seconds)
    {
        for (int i = 0;; ++i) {
            QElapsedTimer spent;
            spent.start();
            do
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            while (spent.elapsed() < 10000 && _f.engine()->isBusy());
            if (done())
                return i;
            if (i == seconds)
                return -1; // and nothing started that is still under way
            _f.clock().advance(1s);
        }
    }

    // A record of the server's that the device holds, for the updates to name.
    QString serverRecord(const QString &store, Json fields)
    {
        return QString::number(_f.tenant().store(store).create(std::move(fields))["id"].get<qint64>());
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.start({.realPull = false})); }
    void cleanup() { _f.stop(); }

    // The first try is refused in a way a later one can get past; the entry goes again when its
    // back-off (or the rate limit) ends, and the second try is the last.
    void retryableAnswerIsSentAgainOnItsBackOff_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("within"); // seconds of the clock after the refusal
        QTest::addColumn<int>("tries");  // requests of the first push (the client repeats a 429 once itself)

        // The server's copy is newer: the update takes its version and is merged, then waits 10 s.
        QTest::newRow("409 after the version was adopted") << QStringLiteral("409") << 12 << 1;
        QTest::newRow("429") << QStringLiteral("429") << 12 << 2;
        QTest::newRow("503") << QStringLiteral("503") << 12 << 1;
    }

    void retryableAnswerIsSentAgainOnItsBackOff()
    {
        QFETCH(QString, refusal);
        QFETCH(int, within);
        QFETCH(int, tries);
        const QString serverId = serverRecord(QStringLiteral("products"), {{"name", "Tea"}, {"selling_price", 10.0}});
        _f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id, version) VALUES ('p-1', 'Tea', 12, ?, 1)"),
                {serverId});
        if (refusal == QLatin1String("409"))
            QVERIFY(_f.tenant().store(QStringLiteral("products")).update(serverId.toLongLong(), {{"name", "Green tea"}}));
        for (int i = 0; refusal != QLatin1String("409") && i < tries; ++i)
            _f.tenant().failNext(InjectedFailure::withStatus(refusal.toInt()), QStringLiteral("/api/v1/product/update"));
        const qint64 id = enqueue({QStringLiteral("product"), QStringLiteral("update"), QStringLiteral("/product/update"),
                                   QStringLiteral("POST"),
                                   Json{{"id", serverId.toLongLong()}, {"selling_price", 12.0}, {"version", 1},
                                        {"_edited", Json{{"selling_price", 10.0}}}}},
                                  QStringLiteral("p-1"));
        _f.push();
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/product/update")).size(), tries);
        QVERIFY(statusOf(id) != QLatin1String("completed"));

        const int took = secondsUntil([&] { return statusOf(id) == QLatin1String("completed"); }, 120);
        QVERIFY2(took >= 0, qPrintable(QStringLiteral("still ") + statusOf(id) + QStringLiteral(" two minutes after the refusal")));
        QVERIFY2(took <= within, qPrintable(QStringLiteral("sent again only after ") + QString::number(took) + QStringLiteral(" s")));
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/product/update")).size(), tries + 1);
        const Json held = *_f.tenant().store(QStringLiteral("products")).find(serverId.toLongLong());
        QCOMPARE(held["selling_price"].get<double>(), 12.0);
        if (refusal == QLatin1String("409"))
            QCOMPARE(jsonString(held["name"]), QStringLiteral("Green tea"));
    }

    // The server took the create but its answer never came in time: the entry goes again when
    // its back-off ends, under the same key, so the server answers it once and holds one brand.
    void timedOutCreateIsSentAgainOnItsBackOff()
    {
        _f.stop();
        QVERIFY(_f.start({.realPull = false,
                          .overrides = {tenantClientProvider.overrideWith(&ImpatientTenantClient::make)}}));
        _f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        finish(_f.scope().read(syncQueueDaoProvider)
                   ->enqueue(*_f.db(), QStringLiteral("brand"), QStringLiteral("b-1"), QStringLiteral("create"),
                             toJsonText(Json{{"name", "Acme"}}), QStringLiteral("/brand/store"), QStringLiteral("POST"),
                             {.idempotencyKey = QStringLiteral("brand-acme")}));
        const qint64 id = _f.column(QStringLiteral("SELECT MAX(id) FROM sync_queue")).value(0).toLongLong();
        const QString path = QStringLiteral("/api/v1/brand/store");
        _f.tenant().failNext(InjectedFailure::lateAnswer(3000), path);
        _f.push();
        QCOMPARE(_f.tenant().requestsTo(path).size(), 1);
        QCOMPARE(statusOf(id), QStringLiteral("failed"));

        const int took = secondsUntil([&] { return statusOf(id) == QLatin1String("completed"); }, 120);
        QVERIFY2(took >= 0, qPrintable(QStringLiteral("still ") + statusOf(id) + QStringLiteral(" two minutes after the time-out")));
        QVERIFY2(took <= 12, qPrintable(QStringLiteral("sent again only after ") + QString::number(took) + QStringLiteral(" s")));
        QCOMPARE(_f.tenant().requestsTo(path).size(), 2);
        QCOMPARE(_f.tenant().store(QStringLiteral("brands")).size(), qsizetype(1));
        QVERIFY(!_f.column(QStringLiteral("SELECT server_id FROM brands WHERE id = 'b-1'")).value(0).isEmpty());
    }

    // The tenant is gone (restarted, say) while entries of every kind wait; the push finds no
    // server. The connectivity monitor never reports a change. Each entry still reaches the
    // tenant within ten seconds of its coming back.
    void dueWorkGoesOutWithinTenSecondsOfTheServerReturning_data()
    {
        QTest::addColumn<Kind>("kind");

        QTest::newRow("contact create") << Kind{QStringLiteral("contact"), QStringLiteral("create"), QStringLiteral("/contacts"),
                                                QStringLiteral("POST"), Json{{"name_en", "Salem"}, {"name_ar", "Salem"}},
                                                QStringLiteral("/api/v1/contacts")};
        QTest::newRow("brand create") << Kind{QStringLiteral("brand"), QStringLiteral("create"), QStringLiteral("/brand/store"),
                                              QStringLiteral("POST"), Json{{"name", "Acme"}}, QStringLiteral("/api/v1/brand/store")};
        QTest::newRow("unit update") << Kind{QStringLiteral("unit"), QStringLiteral("update"), QStringLiteral("/unit/update"),
                                             QStringLiteral("PUT"), Json{{"name", "Box"}}, QStringLiteral("/api/v1/unit/update")};
        QTest::newRow("product update") << Kind{QStringLiteral("product"), QStringLiteral("update"), QStringLiteral("/product/update"),
                                                QStringLiteral("POST"), Json{{"selling_price", 3.5}},
                                                QStringLiteral("/api/v1/product/update")};
    }

    void dueWorkGoesOutWithinTenSecondsOfTheServerReturning()
    {
        QFETCH(Kind, kind);
        if (kind.operation == QLatin1String("update"))
            kind.payload["id"] = serverRecord(kind.entityType == QLatin1String("unit") ? QStringLiteral("units") : QStringLiteral("products"),
                                              {{"name", "Held"}})
                                     .toLongLong();
        _f.exec(QStringLiteral("INSERT INTO contacts (id, name) VALUES ('c-1', 'Salem')"));
        _f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        const qint64 id = enqueue(kind, kind.entityType == QLatin1String("contact") ? QStringLiteral("c-1") : QStringLiteral("b-1"));

        _f.tenant().goAway();
        _f.push();
        QCOMPARE(statusOf(id), QStringLiteral("pending"));
        // Well past any back-off a failed try could have set: nothing waits for time alone.
        QCOMPARE(secondsUntil([] { return false; }, 40), -1);
        QCOMPARE(statusOf(id), QStringLiteral("pending"));
        QVERIFY(_f.tenant().comeBack());

        const int took = secondsUntil([&] { return statusOf(id) == QLatin1String("completed"); }, 60);
        QVERIFY2(took >= 0 && took <= 10, qPrintable(QStringLiteral("reached the tenant ") + QString::number(took)
                                                     + QStringLiteral(" s after it came back (-1: not within a minute)")));
        QCOMPARE(_f.tenant().requestsTo(kind.path).size(), 1);
    }

    // Entries wait (queued while nothing started a push); the change poll finds the server
    // unchanged, yet sends them.
    void aPollThatFindsNoChangeSendsWhatIsDue()
    {
        _f.syncOnce();
        _f.exec(QStringLiteral("INSERT INTO brands (id, name) VALUES ('b-1', 'Acme')"));
        const qint64 first = enqueue({QStringLiteral("brand"), QStringLiteral("create"), QStringLiteral("/brand/store"),
                                      QStringLiteral("POST"), Json{{"name", "Acme"}}, {}},
                                     QStringLiteral("b-1"));
        _f.engine()->startPeriodicSync();
        // The integrity sweep that comes first runs on the database, not on the clock.
        QTRY_VERIFY_WITH_TIMEOUT(_f.scope().read(sessionTasksProvider)->isIdle(), 30000);
        const QString lastChange = QStringLiteral("/api/v1/sync/last-change");
        const qsizetype polled = _f.tenant().requestsTo(lastChange).size();
        _f.clock().advance(std::chrono::seconds(SyncEngine::kMinPollSecs + 1));
        QVERIFY2(_f.tenant().waitForRequests(lastChange, int(polled) + 1, 20s), "no poll came");
        // The poll's answer and the push after it wait on the server and the database alone.
        QTRY_COMPARE_WITH_TIMEOUT(statusOf(first), QStringLiteral("completed"), 20000);
        _f.engine()->stopPeriodicSync();
    }
};

VELMORA_TEST_GUILESS_MAIN(DueWorkPushTest)
#include "tst_due_work_push.moc"
