// The tenant client built by its provider, against a real server on 127.0.0.1: the standard
// headers, the one repeat after a rate limit, the one token refresh after a 401 and the sign-out
// when that refresh brings no token.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/platform/debug_log.h"
#include "core/platform/task_group.h"
#include "core/utils/device_info.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;


namespace {

// The prefix keeps this domain different from the bare base domain, which is what the signed-out
// header test expects the client to ask for.
const QString kDomain = QStringLiteral("shop.") + Endpoints::baseDomain();
// Role 1 with no permissions: failedRefreshSignsOut reads that role back before the 401 to prove
// the profile was loaded.
const QString kProfileJson = QStringLiteral("{\"server_id\":7,\"name\":\"Old\",\"email\":\"\",\"phone\":null,"
                                            "\"image\":null,\"role_id\":1,\"permissions\":[]}");

// A signed-in (or signed-out) provider scope whose tenant client talks to the fake server.
struct Fixture {
    // The scope uses the storage, the server and the clock, so it has to be built after the first
    // two and released before any of them.
    test::TestEnvironment env;
    test::FakeTenantServer server;
    std::unique_ptr<ProviderScope> scope;

    // The scope gets this same object through clockProvider, so a rate-limit wait ends only when a
    // test calls advance(). A 30 s wait costs no real time, and the test can look at the state in
    // the middle of it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    // The order matters: the server must run before its settings are read, and the sign-in must be
    // in storage before the scope exists, because the auth state loads itself from there.
    explicit Fixture(bool signedIn = true)
    {
        // qFatal ends the process, so no test body can run against a server that is not listening.
        if (!server.start())
            qFatal("fake server did not start");
        if (signedIn) {
            QCoro::waitFor(env.secureStorage().write(QStringLiteral("auth_token"), QStringLiteral("tok-OLD")));
            QCoro::waitFor(env.secureStorage().write(QStringLiteral("tenant_domain"), kDomain));
            QCoro::waitFor(env.secureStorage().write(QStringLiteral("current_user_profile"), kProfileJson));
        }
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(server.apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))});
        // The auth state loads asynchronously. QTRY keeps the event loop running until that is
        // done, so that client() is not built from a state that is still loading.
        QTRY_VERIFY_WITH_TIMEOUT(!scope->read(authStateProvider).isLoading, 2000);
    }
    // Reset by hand because members are destroyed in reverse order, which would release the
    // fixture's hold on the clock before the scope. This way the scope ends while everything it
    // uses is still there.
    ~Fixture() { scope.reset(); }

    // Reads the provider on each call, so after a token change it can return another client than
    // one kept from before. Tests that need the old client must hold on to its pointer.
    std::shared_ptr<HttpClient> client() { return scope->read(tenantClientProvider); }
    AuthState auth() { return scope->read(authStateProvider); }
    std::optional<QString> stored(const QString &key) { return QCoro::waitFor(env.secureStorage().read(key)); }

    // Waits (on the network) until the client sleeps out a rate limit, and tells for how long.
    std::chrono::milliseconds rateLimitWait()
    {
        // The 5000 ms are real time for the 429 to arrive over the socket; the manual clock does
        // not move meanwhile. With no single pending wait the result is -1 ms, which no expected
        // wait equals, so the caller's QCOMPARE fails and prints it.
        if (!QTest::qWaitFor([this] { return clock->pendingCount() == 1; }, 5000))
            return -1ms;
        return clock->nextDueIn().value_or(-1ms);
    }
};

// Takes the message from the response on success and from the failure's body otherwise. An outcome
// with neither, or a body without the field, gives an empty array, so comparing with "first" or
// "second" also proves that a body came through.
QByteArray bodyMessage(const test::HttpOutcome &o)
{
    const Json data = o.response ? o.response->data : (o.failure ? o.failure->responseData() : Json());
    return jsonStringAt(data, "message").value_or(QString()).toUtf8();
}

// The tokens used in these tests all start with "tok-", so one search covers old, new and rejected
// ones. A QVERIFY2 in a helper returns only from the helper, but the failure still counts for the
// running test.
void verifyNoTokenInLines(const DebugLogCapture &log)
{
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("tok-")), qPrintable(line));
}

} // namespace

// Qt Test runs the private slots as tests, after initTestCase. A slot ending in _data supplies the
// rows for the test of the same name, which then runs once for each row with a fresh Fixture.
class TenantClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The id has to be in the preferences before init() runs. Later tests look for dev-0001 in the
    // X-Device-Id header.
    void initTestCase()
    {
        test::TestEnvironment env;
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("velmora_device_id"), QStringLiteral("dev-0001"))));
        QCoro::waitFor(DeviceInfo::init());
    }

    void sendsTheStandardHeaders_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }

    void sendsTheStandardHeaders()
    {
        QFETCH(bool, signedIn);
        Fixture f(signedIn);
        // The script names the full path while the request below says only /sync/last-change: the
        // client's base address supplies /api/v1.
        f.server.on("GET", QStringLiteral("/api/v1/sync/last-change"), test::ScriptedResponse::json(200, Json::object()));
        const auto outcome = test::sendAndWait(f.client(), HttpRequest::get(QStringLiteral("/sync/last-change")));
        QVERIFY(outcome.response);

        const auto r = f.server.requests().first();
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(r.header("x-platform"), QByteArray("mobile"));
        QCOMPARE(r.header("x-app-version"), QByteArray("1.0.0"));
        QCOMPARE(r.header("x-client-version"), QByteArray("1.0.0"));
        QCOMPARE(r.header("x-device-id"), QByteArray("dev-0001"));
        // Never an empty bearer: signed out means no Authorization header at all.
        QCOMPARE(r.headers.contains("authorization"), signedIn);
        if (signedIn)
            QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-OLD"));
        QCOMPARE(f.server.tenantDomainsAsked().last(), signedIn ? kDomain : Endpoints::baseDomain());

        // Comparing the lists of names checks order and spelling as well as presence, and an extra
        // header would fail too. The lookups above would not notice any of that.
        const auto names = [](const HttpHeaders &h) {
            QList<QByteArray> out;
            for (const auto &p : h)
                out.append(p.first);
            return out;
        };
        QList<QByteArray> expected{"Accept", "Content-Type", "Accept-Encoding", "Authorization",
                                   "X-Platform", "X-App-Version", "X-Client-Version", "X-Device-Id"};
        if (!signedIn)
            expected.removeAll("Authorization");
        QCOMPARE(names(TenantHttpClient::standardHeaders(f.auth())), expected);
    }

    void productionAddressesAreHttps()
    {
        test::TestEnvironment env;
        {
            // No overrides here, so the default settings apply. The test only reads base addresses
            // and sends no request.
            ProviderScope scope;
            QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
            QCOMPARE(scope.read(tenantClientProvider)->baseUrl(),
                     QStringLiteral("https://") + Endpoints::baseDomain() + QStringLiteral("/api/v1"));
            QCOMPARE(scope.read(centralClientProvider)->baseUrl(),
                     QStringLiteral("https://") + Endpoints::baseDomain() + QStringLiteral("/api/central"));
            QCoro::waitFor(scope.notifier(authStateProvider)->setAuth(kDomain, QStringLiteral("tok-1")));
            // Rebuilt for the new sign-in state.
            QCOMPARE(scope.read(tenantClientProvider)->baseUrl(), QStringLiteral("https://") + kDomain + QStringLiteral("/api/v1"));
        }
    }

    // The wait is kept between 5 and 30 seconds: 0 is raised to 5, 10 stays, 120 is cut to 30. A
    // value that is not a whole number, such as a date, 7.5 or nothing, gives 5.
    void retryAfterIsBounded_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("seconds");
        QTest::newRow("0") << QByteArray("0") << 5;
        QTest::newRow("10") << QByteArray("10") << 10;
        QTest::newRow("120") << QByteArray("120") << 30;
        QTest::newRow("negative") << QByteArray("-3") << 5;
        QTest::newRow("date") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 5;
        QTest::newRow("fraction") << QByteArray("7.5") << 5;
        QTest::newRow("empty") << QByteArray("") << 5;
        QTest::newRow("spaces") << QByteArray(" 12 ") << 12;
        // These 23 digits do not fit a 64-bit integer. The result must still be the upper bound of
        // 30, not the 5 used for unreadable values.
        QTest::newRow("huge") << QByteArray("99999999999999999999999") << 30;
    }

    void retryAfterIsBounded()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, seconds);
        QCOMPARE(TenantHttpClient::retryAfterSeconds(value), seconds);
    }

    void rateLimitedRequestIsRepeatedOnceAfterTheWait_data()
    {
        QTest::addColumn<QByteArray>("retryAfter"); // empty: no header
        QTest::addColumn<int>("waitSeconds");
        // The answer to the repeat. With 200 the caller gets the second response; with 429 or 500
        // it gets the first failure.
        QTest::addColumn<int>("secondStatus");
        QTest::newRow("retry-after 10, then accepted") << QByteArray("10") << 10 << 200;
        QTest::newRow("retry-after 120 waits 30") << QByteArray("120") << 30 << 200;
        QTest::newRow("no retry-after waits 5") << QByteArray() << 5 << 200;
        QTest::newRow("limited again: caller gets the first 429") << QByteArray("0") << 5 << 429;
        QTest::newRow("repeat fails otherwise: caller gets the first 429") << QByteArray("1") << 5 << 500;
    }

    // Traced for the row with 120: the first POST gets 429, the client starts a wait cut to 30 s,
    // the test advances the clock by 30 s, the repeat gets 200 and the caller sees "second".
    void rateLimitedRequestIsRepeatedOnceAfterTheWait()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, waitSeconds);
        QFETCH(int, secondStatus);
        Fixture f;
        auto first = test::ScriptedResponse::json(429, Json{{"message", "first"}});
        // An empty column leaves the header out altogether. A header that is present but empty is
        // covered by retryAfterIsBounded.
        if (!retryAfter.isEmpty())
            first.withHeader("Retry-After", retryAfter);
        f.server.on("POST", QStringLiteral("/api/v1/pos/place/order"), first);
        // Answers for one path are served in the order they were added. This one also carries
        // Retry-After, so a client that waited again after a second 429 would leave a wait of 5 s
        // pending in the clock.
        f.server.on("POST", QStringLiteral("/api/v1/pos/place/order"),
                    test::ScriptedResponse::json(secondStatus, Json{{"message", "second"}}).withHeader("Retry-After", "0"));
        DebugLogCapture log;

        HttpRequest request = HttpRequest::post(QStringLiteral("/pos/place/order"), Json{{"total", 12.5}});
        // The repeat of an order must carry the same key and body as the first try, so that both
        // can be recognised as one order. The checks on sent[1] rely on this key.
        request.withHeader("Idempotency-Key", "idem-1").withHeader("X-Sync-Push", "true");
        auto pending = f.client()->send(request);
        // Must come before advance(): the clock can only end a wait that has already started, and
        // this call runs the event loop until it has.
        QCOMPARE(f.rateLimitWait(), std::chrono::milliseconds(std::chrono::seconds(waitSeconds)));
        f.clock->advance(std::chrono::seconds(waitSeconds));
        const auto outcome = test::waitForOutcome(std::move(pending));
        // A repeat limited again is not waited for a second time.
        QCOMPARE(f.clock->pendingCount(), 0);

        const auto sent = f.server.requestsTo(QStringLiteral("/api/v1/pos/place/order"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].body, sent[0].body);
        QCOMPARE(sent[1].header("idempotency-key"), QByteArray("idem-1"));
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer tok-OLD"));
        // The log names the wait really used, not the header's value: for "120" it says 30.
        QVERIFY(log.contains(QStringLiteral("TenantClient: rate limited (429), retrying in %1 s").arg(waitSeconds)));
        if (secondStatus == 200) {
            QVERIFY(outcome.response);
            QCOMPARE(bodyMessage(outcome), QByteArray("second"));
        } else {
            // Both answers can have status 429, so only the body tells which of them reached the
            // caller.
            QVERIFY(outcome.failure);
            QCOMPARE(outcome.failure->statusCode(), 429);
            QCOMPARE(bodyMessage(outcome), QByteArray("first"));
        }
        QVERIFY(f.auth().isSignedIn());
    }

    void rateLimitWaitIsReallyWaited()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("/api/v1/thing"),
                    test::ScriptedResponse::json(429, Json::object()).withHeader("retry-after", "10"));
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json::object()));
        auto pending = f.client()->send(HttpRequest::get(QStringLiteral("/thing")));
        QCOMPARE(f.rateLimitWait(), std::chrono::milliseconds(10s));
        // One millisecond short of the 10 s: the wait must still be pending and the server must
        // have seen one request only. The next advance supplies the last millisecond and releases
        // the repeat.
        f.clock->advance(10s - 1ms);
        QCOMPARE(f.clock->pendingCount(), 1); // still waiting: nothing was repeated early
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).size(), 1);
        f.clock->advance(1ms);
        const auto outcome = test::waitForOutcome(std::move(pending));
        QVERIFY(outcome.response);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).size(), 2);
    }

    void cancellingEndsTheRateLimitWait()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("/api/v1/thing"),
                    test::ScriptedResponse::json(429, Json::object()).withHeader("retry-after", "30"));
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json::object()));
        auto token = CancelToken::create();
        auto pending = f.client()->send(HttpRequest::get(QStringLiteral("/thing")).withCancelToken(token));
        // Makes sure the cancel below hits the wait and not the request still on the network.
        QCOMPARE(f.rateLimitWait(), std::chrono::milliseconds(30s));
        token->cancel(QStringLiteral("signed out"));
        const auto outcome = test::waitForOutcome(std::move(pending));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), HttpFailureKind::Cancelled);
        QCOMPARE(f.clock->pendingCount(), 0);
        // Moves past the moment the repeat would have been due. The count must stay at 1, although
        // a 200 is scripted and would have been served.
        f.clock->advance(30s);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).size(), 1);
    }

    // The path under test: 401, a refresh with the old token, the new token put into storage and
    // auth state, then one repeat with the new token. The caller sees only the 200.
    void unauthorizedRefreshesTheTokenAndRepeats()
    {
        Fixture f;
        DebugLogCapture log;
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(401, Json{{"message", "expired"}}));
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json{{"message", "fresh"}}));
        f.server.on("POST", QStringLiteral("/api/v1/refresh-token"), test::ScriptedResponse::json(200, Json{{"token", "tok-NEW"}}));
        // Kept for the comparison further down. Because this pointer holds the old client alive, a
        // new one cannot be given the same address, so the inequality check is sound.
        auto before = f.client();

        const auto outcome = test::sendAndWait(before, HttpRequest::get(QStringLiteral("/thing")));
        QVERIFY(outcome.response);
        QCOMPARE(bodyMessage(outcome), QByteArray("fresh"));

        const auto refresh = f.server.requestsTo(QStringLiteral("/api/v1/refresh-token"));
        QCOMPARE(refresh.size(), 1);
        QCOMPARE(refresh[0].method, QByteArray("POST"));
        // The refresh identifies itself by the old token in the header alone; its body is empty.
        QCOMPARE(refresh[0].header("authorization"), QByteArray("Bearer tok-OLD"));
        QVERIFY(refresh[0].body.isEmpty());
        const auto sent = f.server.requestsTo(QStringLiteral("/api/v1/thing"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].header("authorization"), QByteArray("Bearer tok-NEW"));
        QCOMPARE(sent[1].header("x-device-id"), QByteArray("dev-0001"));

        // Storage and auth state must both hold the new token, and the tenant must stay as it was.
        // A token updated only in memory would be lost at the next start.
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-NEW")));
        QCOMPARE(f.auth().token, std::optional<QString>(QStringLiteral("tok-NEW")));
        QCOMPARE(f.auth().tenantDomain, std::optional<QString>(kDomain));
        // Later requests go out on a client built for the new token.
        auto after = f.client();
        QVERIFY(after != before);
        // This is the third request to a path with two scripted answers, so it relies on the last
        // one, the 200, being served again.
        QVERIFY(test::sendAndWait(after, HttpRequest::get(QStringLiteral("/thing"))).response);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).last().header("authorization"), QByteArray("Bearer tok-NEW"));
        verifyNoTokenInLines(log);
    }

    // Status 200 alone does not make a refresh successful: an empty, absent or null token counts
    // as a failure just like a 401 or 500.
    void failedRefreshSignsOut_data()
    {
        QTest::addColumn<test::ScriptedResponse>("refreshAnswer");
        QTest::addColumn<bool>("repeatRefusedToo");
        QTest::newRow("empty token") << test::ScriptedResponse::json(200, Json{{"token", ""}}) << false;
        QTest::newRow("no token") << test::ScriptedResponse::json(200, Json{{"status", "ok"}}) << false;
        QTest::newRow("null token") << test::ScriptedResponse::json(200, Json{{"token", nullptr}}) << false;
        // A plain text body is not taken as a token. Its prefix also lets the log check at the end
        // notice if it were written out.
        QTest::newRow("text answer") << test::ScriptedResponse::text(200, "tok-TEXT") << false;
        QTest::newRow("refresh refused") << test::ScriptedResponse::json(401, Json{{"message", "no"}}) << false;
        QTest::newRow("refresh server error") << test::ScriptedResponse::json(500, Json::object()) << false;
        // Here the refresh itself works, but the repeat is refused. The user is signed out all the
        // same, and tok-NEW must not remain in storage.
        QTest::newRow("repeat answered 401 again") << test::ScriptedResponse::json(200, Json{{"token", "tok-NEW"}}) << true;
    }

    void failedRefreshSignsOut()
    {
        QFETCH(test::ScriptedResponse, refreshAnswer);
        QFETCH(bool, repeatRefusedToo);
        Fixture f;
        DebugLogCapture log;
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(401, Json{{"message", "first"}}));
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(401, Json{{"message", "second"}}));
        f.server.on("POST", QStringLiteral("/api/v1/refresh-token"), refreshAnswer);
        // Proves that the profile was loaded. Without this, the checks at the end would also pass
        // for a profile that was never there.
        QCOMPARE(f.scope->read(currentUserProfileProvider).roleId, std::optional<qint64>(1));

        const auto outcome = test::sendAndWait(f.client(), HttpRequest::get(QStringLiteral("/thing")));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->statusCode(), 401);
        // Even when the repeat was refused too, the caller gets the original 401 and not the one
        // with "second".
        QCOMPARE(bodyMessage(outcome), QByteArray("first"));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/refresh-token")).size(), 1);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).size(), repeatRefusedToo ? 2 : 1);

        // The caller may have its failure before the sign-out is complete, so this polls. The
        // storage checks below depend on it being finished.
        QTRY_VERIFY(!f.auth().isSignedIn());
        QCOMPARE(f.auth(), AuthState::signedOut());
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::nullopt);
        QCOMPARE(f.stored(QStringLiteral("tenant_domain")), std::nullopt);
        // The signed-out user's rights go with them.
        QCOMPARE(f.stored(QStringLiteral("current_user_profile")), std::nullopt);
        QVERIFY(!f.scope->read(currentUserProfileProvider).hasPermission(ModulePermission::pos));
        verifyNoTokenInLines(log);
    }

    // The user signs out of one tenant and into another while the first one's refresh is under
    // way: its late token is not stored for the new sign-in, and the new user is not signed out.
    void aRefreshForAnEndedSignInLeavesTheNextOneAlone()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(401, Json{{"message", "expired"}}));
        f.server.on("POST", QStringLiteral("/api/v1/refresh-token"), test::ScriptedResponse::json(200, Json{{"token", "tok-A2"}}));
        // Holding the reply keeps the refresh under way for as long as the test needs to change
        // the sign-in.
        f.server.holdReplies(QStringLiteral("/api/v1/refresh-token"));
        // Shared with the coroutine, which may still be running if a check below fails and this
        // function returns early.
        auto outcome = std::make_shared<std::optional<test::HttpOutcome>>();
        // The lambda has no captures on purpose: it is a temporary that is gone after this
        // statement, while the coroutine lives on. Parameters are copied into the coroutine's own
        // frame and stay valid. The task starts at once and runs up to its first suspension, so
        // the request is sent without anyone waiting for it.
        [](std::shared_ptr<HttpClient> client, std::shared_ptr<std::optional<test::HttpOutcome>> into) -> QCoro::Task<void> {
            auto request = client->send(HttpRequest::get(QStringLiteral("/thing")));
            test::HttpOutcome o;
            try {
                o.response = co_await request;
            } catch (const HttpException &e) {
                o.failure = e;
            }
            *into = std::move(o);
        }(f.client(), outcome);
        // The refresh must have reached the server before the logout, otherwise the test would not
        // cover a sign-in that ends during a refresh.
        QVERIFY(f.server.waitForRequests(QStringLiteral("/api/v1/refresh-token")));

        auto auth = f.scope->notifier(authStateProvider);
        QCoro::waitFor(auth->logout());
        const QString other = QStringLiteral("other.") + Endpoints::baseDomain();
        QCoro::waitFor(auth->setAuth(other, QStringLiteral("tok-B")));
        // Only now does the first tenant's tok-A2 arrive, with the second sign-in already in
        // place.
        QVERIFY(f.server.releaseNext());

        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 5000);
        QVERIFY((*outcome)->failure);
        QCOMPARE((*outcome)->failure->statusCode(), 401);
        // The old request ends with its own 401. It is not repeated, neither with tok-A2 nor with
        // the new user's tok-B.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/thing")).size(), 1);
        // Nothing signs B out afterwards either.
        QTRY_VERIFY(f.scope->read(backgroundTasksProvider)->isIdle());
        QCOMPARE(f.auth(), (AuthState{QStringLiteral("tok-B"), other, false}));
        // Storage is checked as well as the state, since a late write of tok-A2 would otherwise
        // show up only at the next start.
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-B")));
        QCOMPARE(f.stored(QStringLiteral("tenant_domain")), std::optional<QString>(other));
    }

    // The delays set the order: /a gets its 401 at once and starts the refresh, which is answered
    // after 400, while the 401 for /b comes after 100 and so falls into the running refresh. That
    // second request starts no refresh of its own and is not repeated; its caller gets the 401.
    void concurrentUnauthorizedRequestsShareOneRefresh()
    {
        Fixture f;
        f.server.on("GET", QStringLiteral("/api/v1/a"), test::ScriptedResponse::json(401, Json{{"message", "a1"}}));
        f.server.on("GET", QStringLiteral("/api/v1/a"), test::ScriptedResponse::json(200, Json{{"message", "a2"}}));
        f.server.on("GET", QStringLiteral("/api/v1/b"), test::ScriptedResponse::json(401, Json{{"message", "b1"}}, 100));
        // Should never be served. It is scripted so that a wrong repeat would succeed and be
        // caught by the checks on b.
        f.server.on("GET", QStringLiteral("/api/v1/b"), test::ScriptedResponse::json(200, Json{{"message", "b2"}}));
        f.server.on("POST", QStringLiteral("/api/v1/refresh-token"),
                    test::ScriptedResponse::json(200, Json{{"token", "tok-NEW"}}, 400));
        auto client = f.client();
        auto a = client->get(QStringLiteral("/a"));
        auto b = client->get(QStringLiteral("/b"));

        const auto first = test::waitForOutcome(std::move(a));
        QVERIFY(first.response);
        QCOMPARE(bodyMessage(first), QByteArray("a2"));
        const auto second = test::waitForOutcome(std::move(b));
        QVERIFY2(second.failure, "the second 401 was repeated instead of passed on");
        QCOMPARE(second.failure->statusCode(), 401);
        QCOMPARE(bodyMessage(second), QByteArray("b1"));
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/refresh-token")).size(), 1);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/b")).size(), 1);
        // A 401 passed on during someone else's refresh must not sign the user out.
        QVERIFY(f.auth().isSignedIn());
    }

    void otherFailuresPassUnchanged_data()
    {
        QTest::addColumn<int>("status"); // 0: nothing listens
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
        QTest::newRow("connection refused") << 0;
    }

    void otherFailuresPassUnchanged()
    {
        QFETCH(int, status);
        Fixture f;
        ApiSettings settings = f.server.apiSettings();
        if (status == 0) {
            const QString dead = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(test::unusedLocalPort());
            // Replaces only the tenant address, in a copy of the settings, so the connection is
            // refused on a port where nothing listens.
            settings.tenantBase = [dead](const QString &) { return dead; };
        }
        // A second scope beside the fixture's, because the settings have to be overridden before
        // the client is built. It loads the sign-in the fixture stored, as the last check
        // confirms.
        ProviderScope scope({apiSettingsProvider.overrideWithValue(settings)});
        QTRY_VERIFY(!scope.read(authStateProvider).isLoading);
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(status, Json::object()));

        const auto outcome = test::sendAndWait(scope.read(tenantClientProvider), HttpRequest::get(QStringLiteral("/thing")));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->statusCode(), status);
        QCOMPARE(outcome.failure->kind(), status ? HttpFailureKind::BadResponse : HttpFailureKind::ConnectionError);
        // Counts requests to every path, so 1 rules out both a repeat and a call to the refresh
        // address. With nothing listening the fake server sees none.
        QCOMPARE(f.server.requests().size(), status ? 1 : 0);
        QVERIFY(scope.read(authStateProvider).isSignedIn());
    }

    void refreshWithoutStoredTokenCarriesNoBearer()
    {
        Fixture f(false);
        f.server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(401, Json::object()));
        // The server hands out a token although no bearer was sent, so the checks below show that
        // the client itself refuses to use it.
        f.server.on("POST", QStringLiteral("/api/v1/refresh-token"), test::ScriptedResponse::json(200, Json{{"token", "tok-X"}}));
        const auto outcome = test::sendAndWait(f.client(), HttpRequest::get(QStringLiteral("/thing")));
        const auto refresh = f.server.requestsTo(QStringLiteral("/api/v1/refresh-token"));
        QCOMPARE(refresh.size(), 1);
        QVERIFY(!refresh[0].headers.contains("authorization"));
        // Nobody was signed in, so a token alone signs nobody in.
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->statusCode(), 401);
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::nullopt);
        QVERIFY(!f.auth().isSignedIn());
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included here, after
// the complete class.
VELMORA_TEST_GUILESS_MAIN(TenantClientTest)
#include "tst_tenant_client.moc"
