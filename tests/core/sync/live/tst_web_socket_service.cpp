// The live-update channel against the fake tenant (HTTP and its Pusher endpoint on 127.0.0.1),
// the real sync engine, a recording pull and a manual clock: the feature answer that gates the
// channel, the handshake with its authorisation and subscription, the keep-alive pings, the drop
// that resumes polling and the reconnect schedule, each event pulling what it names, the missed
// events caught up once, and the channel closed when the user leaves the tenant.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/live/web_socket_service.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/recording_pull.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

// Runs the live-update channel through whole scenarios in one process. init() builds a provider
// scope in which the API settings, clock, connectivity, pull service and socket address are
// replaced, so the channel talks to a local fake tenant and its timers move when a test advances
// the manual clock. connectChannel() signs in, runs a cycle and waits for the subscription; the
// tests then push events or drop the connection and compare what the recording pull noted. Socket
// and HTTP traffic still takes real time, hence the long waits, whose limit is this constant.
// cleanup() closes the channel before the scope and the tenant go.
constexpr int kSlowMs = 30000;

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

const QString kDomain = QStringLiteral("shop.velmora.test");
// A second tenant, for the tests that change tenant while the first is cached or connected.
const QString kOtherDomain = QStringLiteral("other.velmora.test");
// The end of the channel name and of the sequence key below is the tenant's slug, "shop", the same
// text the tests hand to connect(). The three must change together.
const QString kChannel = QStringLiteral("private-tenant.shop");
const QString kSequenceKey = QStringLiteral("ws_last_sequence_shop");
// pushAndWait() counts the debug lines that contain this text, so no other debug line may contain
// it.
const QString kMarker = QStringLiteral("marker");

// Text that does not parse becomes an empty Json value instead of stopping the test, so a typing
// error in a data row shows up as a wrong result further on.
Json parsed(const QString &text)
{
    return parseJson(text).value_or(Json());
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function and each of its data rows, so
// the members below are built anew for each row and no channel, sequence or recorded pull carries
// over.
class WebSocketServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    // Shared with the scope. The pings, reconnect delays and pull delays wait on it, so they come
    // due when a test calls advance() and not with the passing of real time.
    std::shared_ptr<ManualClock> _clock;
    std::shared_ptr<ConnectivityMonitor> _monitor;
    // Notes each pull as a text, such as "entity:products", "delete:products/1000" or
    // "all:shop.velmora.test", which the tests compare as a list and clear before the step they
    // look at.
    std::shared_ptr<RecordingPull> _pull;
    // Declared after the objects it is given, so it is destroyed before them even when cleanup()
    // has not reset it.
    std::unique_ptr<ProviderScope> _scope;
    // Read by the address builder at the moment a connection is opened. A test can therefore point
    // the channel at another port after init(), as the refusing-server test does.
    quint16 _livePort = 0;
    QStringList _addresses; // what the channel would open in production

    // These accessors read from the scope on each call instead of keeping a pointer. Nothing is
    // created before a test asks for it, and cleanup() can tell by exists() what there is to
    // close.
    std::shared_ptr<SyncEngine> engine() { return _scope->read(syncEngineProvider); }
    std::shared_ptr<WebSocketService> ws() { return _scope->read(webSocketServiceProvider); }
    std::shared_ptr<TaskGroup> sessionTasks() { return _scope->read(sessionTasksProvider); }

    // The auth state first loads what is stored, and setAuth() has to wait for that to end so that
    // the loaded state cannot meet the new one. Also used to move from one tenant straight to
    // another.
    void signIn(const QString &domain)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!_scope->read(authStateProvider).isLoading, kSlowMs);
        finish(_scope->notifier(authStateProvider)->setAuth(domain, QStringLiteral("tok-1")));
    }
    void waitIdle() { QTRY_VERIFY_WITH_TIMEOUT(sessionTasks()->isIdle(), kSlowMs); }
    // Counts over everything the fake channel has received since init(), so a test compares
    // running totals: 0, then 1, then 2.
    int pings() const
    {
        int n = 0;
        for (const Json &m : _tenant->live().received())
            n += m.value("event", "") == "pusher:ping" ? 1 : 0;
        return n;
    }
    // A cycle opens the channel; returns once it is subscribed and its catch-up has run.
    void connectChannel()
    {
        signIn(kDomain);
        auto cycle = outcome(engine()->fullSync());
        QVERIFY2(!cycle.failed(), qPrintable(cycle.message));
        // The server's view comes first, the client's view after it: the two sides learn of the
        // subscription at different moments, and the tests go on to use both.
        QVERIFY(_tenant->live().waitForSubscribed(kChannel));
        QTRY_VERIFY_WITH_TIMEOUT(ws()->isConnected(), kSlowMs);
        // Without this wait a catch-up pull could be recorded after a test has cleared the list,
        // and be taken for the result of its event.
        waitIdle();
    }
    // Sends an event and waits until the channel has handled it: the marker sent after it comes
    // back in the debug output once everything before it was read.
    void pushAndWait(const QString &event, const Json &data, DebugLogCapture &capture)
    {
        // Earlier markers stay in the capture, so the wait is for one more than before. On a
        // second call with the same capture one marker is there already, and the wait ends at two.
        const qsizetype seen = capture.lines().filter(kMarker).size();
        _tenant->live().push(kChannel, event, data);
        // An error message is used as the marker because the channel writes its text to the debug
        // output and pulls nothing for it. Messages on one socket arrive in order, so the event
        // before it has been read by then.
        _tenant->live().push(kChannel, QStringLiteral("pusher:error"), Json{{"message", kMarker.toStdString()}});
        QTRY_VERIFY_WITH_TIMEOUT(capture.lines().filter(kMarker).size() > seen, kSlowMs);
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        // The port is known once start() has succeeded, so it is taken after that check and before
        // any address is built.
        _livePort = _tenant->live().port();
        _addresses.clear();
        _clock = std::make_shared<ManualClock>();
        _monitor = std::make_shared<ConnectivityMonitor>();
        _monitor->setOnline(true);
        _pull = std::make_shared<RecordingPull>();
        // Keeps the address as production would open it for later comparison, then swaps scheme,
        // host and port for the local server. Path and query stay as they were, so the fake
        // endpoint is asked for the same resource.
        WebSocketService::AddressBuilder address = [this](const QString &domain, const QString &key) {
            const QString production = Endpoints::liveUpdates(domain, key);
            _addresses << production;
            QUrl local(production);
            local.setScheme(QStringLiteral("ws"));
            local.setHost(QStringLiteral("127.0.0.1"));
            local.setPort(_livePort);
            return local;
        };
        // The sync engine, the channel and the auth state are not replaced, so their real
        // interplay is what runs. The clock and the pull are handed over as their base types,
        // which is what the providers hold.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
            connectivityMonitorProvider.overrideWithValue(_monitor),
            dataSyncServiceProvider.overrideWithValue(std::shared_ptr<PullService>(_pull)),
            liveUpdateAddressProvider.overrideWithValue(address),
        });
    }

    void cleanup()
    {
        // The exists() checks keep a read from creating a provider just to shut it down. The order
        // matters: with the channel closed no event starts new work, then the running tasks are
        // drained, and the database is closed last because those tasks may still use it.
        if (_scope && _scope->exists(webSocketServiceProvider))
            ws()->close(QStringLiteral("test ended"));
        if (_scope && _scope->exists(sessionTasksProvider))
            QCoro::waitFor(_scope->read(sessionTasksProvider)->cancelAndDrain(QStringLiteral("test ended")));
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _scope.reset();
        _pull.reset();
        _tenant.reset();
        _env.reset();
    }

    void featureAnswerGatesTheConnection_data()
    {
        QTest::addColumn<QString>("features");
        QTest::addColumn<bool>("connects");

        QTest::newRow("on, with key and host")
            << R"({"websocket_enabled":true,"reverb_key":"fake-key","reverb_host":"live.velmora.test"})" << true;
        // The flag has to be the JSON value true; the text "true" leaves the channel off.
        QTest::newRow("on as a text") << R"({"websocket_enabled":"true","reverb_key":"fake-key","reverb_host":"h"})" << false;
        // The host has to be present although the address is built from the tenant's domain and
        // the key alone.
        QTest::newRow("on without a host") << R"({"websocket_enabled":true,"reverb_key":"fake-key"})" << false;
        QTest::newRow("on without a key") << R"({"websocket_enabled":true,"reverb_host":"h"})" << false;
        QTest::newRow("off") << R"({"websocket_enabled":false,"reverb_key":"fake-key","reverb_host":"h"})" << false;
        QTest::newRow("not an object") << R"([true])" << false;
    }

    void featureAnswerGatesTheConnection()
    {
        QFETCH(QString, features);
        QFETCH(bool, connects);
        const Json answer = parsed(features);
        // The answer is scripted before the sign-in, because the first cycle asks for it. The
        // route is given without the /api/v1 prefix that the recorded request path carries.
        _tenant->route("GET", QStringLiteral("/tenant/features"),
                       [answer](const RecordedRequest &) { return ScriptedResponse::json(200, answer); });

        signIn(kDomain);
        finish(engine()->fullSync());
        waitIdle();
        if (connects) {
            QVERIFY(_tenant->live().waitForSubscribed(kChannel));
            QTRY_VERIFY_WITH_TIMEOUT(ws()->isConnected(), kSlowMs);
        } else {
            // Checked after waitIdle(), when a late connection attempt can no longer be pending in
            // a session task: no channel object, no address built and no socket opened.
            QVERIFY(!ws()->hasChannel());
            QVERIFY(_addresses.isEmpty());
            QCOMPARE(_tenant->live().connectionCount(), 0);
        }
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/tenant/features")).size(), 1);
    }

    void featureAnswerIsCachedPerDomainButAFailureIsNot()
    {
        signIn(kDomain);
        const QString path = QStringLiteral("/api/v1/tenant/features");
        // The first check meets the injected 500 and answers false without caching it. The second
        // asks again and is cached, and the third is served from the cache, which makes two
        // requests for three calls.
        _tenant->failNext(InjectedFailure::withStatus(500), path);
        QCOMPARE(result(ws()->checkFeatureFlag(kDomain)), false);
        QVERIFY(!ws()->featureCached());
        QCOMPARE(result(ws()->checkFeatureFlag(kDomain)), true);
        QCOMPARE(result(ws()->checkFeatureFlag(kDomain)), true);
        QCOMPARE(_tenant->requestsTo(path).size(), 2);

        DebugLogCapture capture;
        // One answer is kept at a time. Asking for another domain drops the cached one, which
        // costs the third request.
        QCOMPARE(result(ws()->checkFeatureFlag(kOtherDomain)), true);
        QCOMPARE(_tenant->requestsTo(path).size(), 3);
        QVERIFY(capture.contains(QStringLiteral("WebSocket: tenant changed (") + kDomain + QStringLiteral(" → ") + kOtherDomain
                                 + QStringLiteral("), invalidating feature cache")));
    }

    void handshakeAuthorisesSubscribesStopsPollingAndPings()
    {
        signIn(kDomain);
        // Polling is started first, so that the later check for its end shows that the channel
        // stopped it and not that it never ran.
        engine()->startPeriodicSync();
        waitIdle();
        QVERIFY(engine()->isPolling());
        connectChannel();

        // A single entry also shows that signing in again to the same tenant, as connectChannel()
        // does, opened no second channel.
        QCOMPARE(_addresses, QStringList{"wss://shop.velmora.test/app/fake-key?protocol=7&client=velmora&version=1.0"});
        const auto auths = _tenant->requestsTo(QStringLiteral("/api/v1/broadcasting/auth"));
        QCOMPARE(auths.size(), 1);
        const Json authBody = auths.first().json().value_or(Json());
        // The socket id is given out by the server during the handshake. It is taken from the
        // authorisation request and then used to work out the signature that the subscription must
        // carry.
        const QString socketId = jsonString(authBody.value("socket_id", Json()));
        QVERIFY(!socketId.isEmpty());
        QVERIFY2(authBody == (Json{{"socket_id", socketId.toStdString()}, {"channel_name", kChannel.toStdString()}}),
                 authBody.dump().c_str());
        const Json subscribe{{"event", "pusher:subscribe"},
                             {"data", Json{{"auth", _tenant->live().authFor(socketId, kChannel).toStdString()},
                                           {"channel", kChannel.toStdString()}}}};
        QVERIFY2(_tenant->live().received().front() == subscribe, _tenant->live().received().front().dump().c_str());
        QVERIFY(!engine()->isPolling());

        QCOMPARE(pings(), 0);
        // Each step waits for its ping before the clock moves on, so the pings are counted one
        // interval at a time: none at the start, one after 25 seconds, two after 50.
        _clock->advance(25s);
        QTRY_COMPARE_WITH_TIMEOUT(pings(), 1, kSlowMs);
        _clock->advance(25s);
        QTRY_COMPARE_WITH_TIMEOUT(pings(), 2, kSlowMs);
        QVERIFY2(_tenant->live().received().back() == (Json{{"event", "pusher:ping"}, {"data", Json::object()}}),
                 _tenant->live().received().back().dump().c_str());
    }

    void aDropResumesPollingAndAReconnectReplacesTheChannel()
    {
        connectChannel();
        QVERIFY(!engine()->isPolling());

        _tenant->live().disconnectAll();
        QTRY_VERIFY_WITH_TIMEOUT(!ws()->isConnected(), kSlowMs);
        // Checked without waiting: polling must be back by the time the channel reports itself
        // disconnected, or there would be a gap with neither source of changes.
        QVERIFY(engine()->isPolling());
        QCOMPARE(ws()->reconnectAttempts(), 1);
        QVERIFY(!ws()->isPinging());
        waitIdle();
        // With the other work settled and the pings stopped, the nearest wait on the clock is the
        // first reconnect delay.
        QCOMPARE(_clock->nextDueIn(), std::optional<std::chrono::milliseconds>(2s));

        // Made after the first subscription, so it counts the later ones: 1 after the reconnect
        // and 2 after the direct call below.
        QSignalSpy subscribed(&_tenant->live(), &FakeLiveChannel::subscribed);
        _clock->advance(2s);
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 1, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(ws()->isConnected(), kSlowMs);
        QVERIFY(!engine()->isPolling());
        // A subscription that succeeds sets the count back, so a later drop begins the schedule
        // again at two seconds.
        QCOMPARE(ws()->reconnectAttempts(), 0);

        // Opening again while connected first closes the channel it replaces.
        ws()->_doConnect(kDomain);
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 2, kSlowMs);
        QTRY_COMPARE_WITH_TIMEOUT(_tenant->live().connectionCount(), 1, kSlowMs);
    }

    // A connect while a reconnect is armed (the next cycle after a drop) disarms it: the old timer
    // must not open a second channel over the new one later.
    void aConnectDisarmsTheReconnectOfADrop()
    {
        connectChannel();
        _tenant->live().disconnectAll();
        QTRY_VERIFY_WITH_TIMEOUT(!ws()->isConnected(), kSlowMs);
        waitIdle();
        QVERIFY(ws()->isReconnectPending());

        QSignalSpy subscribed(&_tenant->live(), &FakeLiveChannel::subscribed);
        auto connecting = outcome(ws()->connect(kDomain, QStringLiteral("shop")));
        QVERIFY2(!connecting.failed(), qPrintable(connecting.message));
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 1, kSlowMs);
        QTRY_VERIFY_WITH_TIMEOUT(ws()->isConnected(), kSlowMs);
        QVERIFY(!ws()->isReconnectPending());
        // Sixty seconds is far beyond the two-second delay of the drop, so a timer left armed
        // would fire here. Opening a socket takes real time, and the short real wait lets such a
        // second subscription show up.
        _clock->advance(60s);
        waitIdle();
        QTest::qWait(100);
        QCOMPARE(subscribed.size(), 1);
    }

    void aRefusingServerGetsTenReconnectsThenPollingStays()
    {
        _livePort = unusedLocalPort();
        signIn(kDomain);
        // connect() is given no key, so the feature answer that holds it is fetched first.
        QVERIFY(result(ws()->checkFeatureFlag(kDomain)));
        DebugLogCapture capture;
        finish(ws()->connect(kDomain, QStringLiteral("shop")));

        // The delay is two to the power of the attempt, in seconds, up to a limit of 30: attempt 4
        // waits 16, and attempt 5 would wait 32 and waits 30.
        const QList<int> delays{2, 4, 8, 16, 30, 30, 30, 30, 30, 30};
        for (int i = 0; i < delays.size(); ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(ws()->isReconnectPending(), kSlowMs);
            QCOMPARE(ws()->reconnectAttempts(), i + 1);
            QCOMPARE(_clock->nextDueIn(), std::optional<std::chrono::milliseconds>(std::chrono::seconds(delays[i])));
            _clock->advance(std::chrono::seconds(delays[i]));
        }
        const QString gaveUp = QStringLiteral("WebSocket: max reconnect attempts reached — staying on polling");
        // The first connect and ten reconnects have been refused by now; the eleventh refusal arms
        // no further timer.
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains(gaveUp), kSlowMs);
        QVERIFY(!ws()->isReconnectPending());
        // An error and the end of the stream that follows it are one disconnect.
        QCOMPARE(capture.lines().filter(QStringLiteral("WebSocket: reconnecting in ")).size(), 10);
        QCOMPARE(capture.lines().filter(QStringLiteral("WebSocket: reconnecting in ")).first(),
                 QStringLiteral("WebSocket: reconnecting in 2s (attempt 1)"));
    }

    void liveEventsPullWhatTheyName_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("pulls");

        QTest::newRow("a change pulls the entity")
            << "entity.changed" << R"({"entityType":"products","action":"updated","entityId":1000,"sequence":1})"
            << QStringList{"entity:products"};
        QTest::newRow("a deletion is applied at once")
            << "entity.changed" << R"({"entityType":"products","action":"deleted","entityId":1000,"sequence":1})"
            << QStringList{"delete:products/1000"};
        // Without an id there is no row to delete, so the channel falls back to pulling the whole
        // entity.
        QTest::newRow("a deletion without an id pulls")
            << "entity.changed" << R"({"entityType":"orders","action":"deleted","sequence":1})" << QStringList{"entity:orders"};
        QTest::newRow("a change without a type") << "entity.changed" << R"({"action":"updated","sequence":1})" << QStringList{};
        QTest::newRow("a type that is no text") << "entity.changed" << R"({"entityType":5,"sequence":1})" << QStringList{};
        QTest::newRow("a bulk refresh pulls the entity") << "entities.refreshed" << R"({"entityType":"contacts"})"
                                                         << QStringList{"entity:contacts"};
        // The event names no entity type, so the channel runs a full cycle for the tenant,
        // recorded as "all:" and the domain.
        QTest::newRow("a balance change runs a cycle")
            << "contact.balance_changed" << R"({"contact_id":7,"ap_balance":"12.50","reason":"payment"})"
            << QStringList{"all:" + kDomain};
        // An empty contact id counts as a missing one.
        QTest::newRow("a balance change without a contact") << "contact.balance_changed" << R"({"contact_id":""})" << QStringList{};
        QTest::newRow("any other event") << "client-typing" << R"({"entityType":"products"})" << QStringList{};
    }

    void liveEventsPullWhatTheyName()
    {
        QFETCH(QString, event);
        QFETCH(QString, data);
        QFETCH(QStringList, pulls);

        connectChannel();
        // The balance row needs this: connectChannel() has just run a cycle, and another one asked
        // for within the cool-down would not run.
        _clock->advance(31s); // past the cycle's cool-down
        waitIdle();
        _pull->calls.clear();
        DebugLogCapture capture;
        pushAndWait(event, parsed(data), capture);
        _clock->advance(500ms); // an entity pull waits up to half a second
        waitIdle();
        QCOMPARE(_pull->calls, pulls);
    }

    void theSequenceIsKeptPerTenantAndOnlyGrows()
    {
        // A value stored for another slug. It must neither be taken over by this tenant nor be
        // changed when this tenant's sequence is saved.
        QVERIFY(QCoro::waitFor(_env->preferences().setInt(QStringLiteral("ws_last_sequence_other"), 99)));
        connectChannel();
        const auto change = [](qint64 sequence) {
            return Json{{"entityType", "products"}, {"action", "updated"}, {"entityId", 1}, {"sequence", sequence}};
        };
        DebugLogCapture capture;
        pushAndWait(QStringLiteral("entity.changed"), change(40), capture);
        pushAndWait(QStringLiteral("entity.changed"), change(42), capture);
        _clock->advance(500ms);
        waitIdle();
        QCOMPARE(ws()->lastSequence(), 42);
        // The sequence in memory changes first and the stored one follows a little later, so the
        // preference is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(_env->preferences().integer(kSequenceKey), std::optional<qint64>(42), kSlowMs);

        _pull->calls.clear();
        // An event with an older number still causes its pull; it just does not move the sequence
        // back from 42 to 41.
        pushAndWait(QStringLiteral("entity.changed"), change(41), capture);
        _clock->advance(500ms);
        waitIdle();
        QCOMPARE(_pull->calls, QStringList{"entity:products"});
        QCOMPARE(ws()->lastSequence(), 42);
        QCOMPARE(_env->preferences().integer(kSequenceKey), std::optional<qint64>(42));
        QCOMPARE(_env->preferences().integer(QStringLiteral("ws_last_sequence_other")), std::optional<qint64>(99));
    }

    void missedEventsArePulledOnceEachInOrder()
    {
        QVERIFY(QCoro::waitFor(_env->preferences().setInt(kSequenceKey, 2)));
        // Pushed before anyone is subscribed, so these events can come in by the catch-up alone.
        // They count from 1 to 5; those after the stored 2 are orders, products and orders, which
        // makes one pull for each type, in the order of first appearance.
        for (const char *type : {"products", "products", "orders", "products", "orders"})
            _tenant->live().pushEntityChanged(kChannel, QString::fromLatin1(type), QStringLiteral("updated"), Json(1));
        connectChannel();
        QCOMPARE(_tenant->requestsTo(QStringLiteral("/api/v1/sync/events-since/2")).size(), 1);
        QCOMPARE(_pull->calls, (QStringList{"all:" + kDomain, "entity:orders", "entity:products"}));
        QCOMPARE(ws()->lastSequence(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(_env->preferences().integer(kSequenceKey), std::optional<qint64>(5), kSlowMs);
    }

    // Nothing the left tenant still sends, or had asked for, reaches the local rows.
    void leavingTheTenantClosesTheChannel_data()
    {
        QTest::addColumn<bool>("signOut"); // else: signed in to another tenant

        QTest::newRow("sign-out") << true;
        QTest::newRow("another tenant") << false;
    }

    void leavingTheTenantClosesTheChannel()
    {
        QFETCH(bool, signOut);

        connectChannel();
        DebugLogCapture capture;
        // A pull waits out its random delay when the user leaves. The delay can come out as none
        // at all, and then the pull has gone before the user left: push again until one waits.
        for (int sequence = 3;; ++sequence) {
            waitIdle();
            _pull->calls.clear();
            // A line beginning so is written when a pull starts. If the count has not grown once
            // the event was handled, the pull is still waiting out its delay, and the clock stands
            // still in this loop, so it goes on waiting. Sequences 3 to 10 give eight tries.
            const qsizetype started = capture.lines().filter(QStringLiteral("WebSocket: sync ")).size();
            pushAndWait(QStringLiteral("entity.changed"),
                        Json{{"entityType", "products"}, {"action", "updated"}, {"entityId", 1}, {"sequence", sequence}}, capture);
            if (capture.lines().filter(QStringLiteral("WebSocket: sync ")).size() == started)
                break;
            QVERIFY2(sequence < 10, "every pull went without a delay");
        }
        // Counts connections opened from here on. It must stay at zero for the other tenant too,
        // since signing in without a cycle opens no channel.
        QSignalSpy connected(&_tenant->live(), &FakeLiveChannel::clientConnected);

        if (signOut)
            finish(_scope->notifier(authStateProvider)->logout());
        else
            signIn(kOtherDomain);
        QTRY_COMPARE_WITH_TIMEOUT(_tenant->live().connectionCount(), 0, kSlowMs);
        QVERIFY(!ws()->hasChannel());
        QVERIFY(!ws()->isConnected());
        QVERIFY(!ws()->isPinging());
        QVERIFY(!ws()->isReconnectPending());
        QCOMPARE(ws()->lastSequence(), 0);
        QCOMPARE(ws()->tenantSlug(), std::nullopt);

        // Long enough for the waiting pull, for several ping intervals and for any reconnect
        // delay, so whatever was left armed would act now.
        _clock->advance(120s);
        waitIdle();
        QVERIFY2(_pull->calls.isEmpty(), qPrintable(_pull->calls.join(u',')));
        QCOMPARE(connected.size(), 0);
        // The channel had switched polling off. Leaving must not be handled like a drop, which
        // would switch it on again for a tenant the user has left.
        QVERIFY(!engine()->isPolling());
    }
};

VELMORA_TEST_GUILESS_MAIN(WebSocketServiceTest)
#include "tst_web_socket_service.moc"
