// Sign-in against a real server on 127.0.0.1: the typed domain is checked and completed, the
// token and domain are stored together, the profile is read, and every failure has its one text.
#include "core/api/api_providers.h"
#include "core/auth/auth_repository.h"
#include "core/platform/debug_log.h"
#include "core/utils/device_info.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(velmora::HttpFailureKind)

namespace {

// The password and the token both contain "SECRET", the text verifyNoSecretInLines() searches the
// log for. A replacement value without that word would let the log checks pass without testing
// anything.
const QString kEmail = QStringLiteral("sara@example.org");
const QString kPassword = QStringLiteral("pw-SECRET-1");
const QString kToken = QStringLiteral("tok-SECRET-2");

// Expected form of a bare tenant name. The base comes from Endpoints, so the tests follow a change
// of it; an empty name gives a dot followed by the base domain.
QString completed(const QString &name)
{
    return name + QLatin1Char('.') + Endpoints::baseDomain();
}

// Refuses to store one key.
class RefusingStorage : public MemorySecureStorage {
public:
    // Compared with the key of each write. While unset it equals only an empty key, so ordinary
    // writes go through.
    QString refuseKey;
    QCoro::Task<bool> write(QString key, QString value) override
    {
        // Refuses before the base class is reached, so a value already stored under the key stays
        // as it was.
        if (key == refuseKey)
            co_return false;
        // The qualified call reaches the in-memory store; an unqualified write() would call this
        // override again without end.
        auto inner = MemorySecureStorage::write(key, value);
        co_return co_await inner;
    }
};

// Environment, server and provider scope of one test. Members are destroyed in reverse order, so
// the scope and what it holds go first, while the server and the environment still exist.
struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer server;
    std::unique_ptr<ProviderScope> scope;

    // Without an argument the scope talks to the fake server. Passing settings redirects it
    // elsewhere, as the connection-refused case does, while the server still runs and can be asked
    // what it received.
    explicit Fixture(std::optional<ApiSettings> settings = std::nullopt)
    {
        // Comes before the scope because the server's settings are requested below, even when
        // others were passed: the argument of value_or() is evaluated in both cases. qFatal() ends
        // the whole run, since no test here means anything without a server.
        if (!server.start())
            qFatal("fake server did not start");
        scope = std::make_unique<ProviderScope>(
            std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(settings.value_or(server.apiSettings()))});
    }
    // The saved sign-in is loaded asynchronously. Polling with QTRY keeps the event loop running
    // so that the load can finish, for at most two seconds.
    void startScope()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!scope->read(authStateProvider).isLoading, 2000);
    }
    // Runs one complete sign-in with the fixed email and password. The load of the saved state is
    // finished first, so that it cannot overlap the sign-in; waitFor() then spins an event loop
    // until the result is there.
    LoginResult login(const QString &domain)
    {
        startScope();
        return QCoro::waitFor(scope->read(authRepositoryProvider)->login(kEmail, kPassword, domain));
    }
    // Asks the current SecureStorage instance rather than the environment's, so it also sees a
    // storage that a test installed later.
    std::optional<QString> stored(const QString &key) { return QCoro::waitFor(SecureStorage::instance().read(key)); }
};

// Fails on the first captured line that contains "SECRET" and prints that line. QVERIFY2 returns
// only from this helper, so callers use it as their last step.
void verifyNoSecretInLines(const DebugLogCapture &log)
{
    for (const QString &line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("SECRET")), qPrintable(line));
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, which runs once per
// row. Tests that sign in build their own server, environment and scope, so no sign-in carries
// over from one row to the next.
class AuthRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests and gives the device a known id. The environment used here ends
    // with this slot, yet signInCompletesTheDomainAndReadsTheProfile() expects "dev-0002" in a
    // header under an environment of its own.
    void initTestCase()
    {
        test::TestEnvironment env;
        // The id has to be in the preferences before DeviceInfo::init() runs.
        QVERIFY(QCoro::waitFor(env.preferences().setString(QStringLiteral("velmora_device_id"), QStringLiteral("dev-0002"))));
        QCoro::waitFor(DeviceInfo::init());
    }

    // The successful path from start to end: what goes over the wire, what is stored, what the
    // providers publish, and what a later request of the signed-in user carries.
    void signInCompletesTheDomainAndReadsTheProfile()
    {
        Fixture f;
        // Capturing starts before the sign-in, so the check at the end covers its lines and those
        // of the request sent afterwards.
        DebugLogCapture log;
        f.server.on("POST", QStringLiteral("/api/v1/login"), test::ScriptedResponse::json(200, Json{{"token", kToken.toStdString()}}));
        // Role 2 gets its rights from the module list: "pos_section" and "order_section" must
        // become the permissions pos and order and nothing more. Role 1 would not do here, as it
        // has rights without any list.
        f.server.on("GET", QStringLiteral("/api/v1/profile"),
                    test::ScriptedResponse::json(200, Json{{"id", 5}, {"f_name", "Sara"}, {"role_id", 2},
                                                           {"role", {{"modules", {"pos_section", "order_section"}}}}}));

        // Typed with blanks and capitals on purpose: " MyShop " must reach the server as "myshop"
        // plus the base domain.
        const LoginResult result = f.login(QStringLiteral(" MyShop "));
        QCOMPARE(result, LoginResult::ok());

        const QString domain = completed(QStringLiteral("myshop"));
        // Checked before at(0) and at(1), which must not be called on a shorter list.
        QVERIFY(f.server.tenantDomainsAsked().size() >= 2);
        QCOMPARE(f.server.tenantDomainsAsked().at(0), domain); // the login
        QCOMPARE(f.server.tenantDomainsAsked().at(1), domain); // the profile
        const auto loginRequests = f.server.requestsTo(QStringLiteral("/api/v1/login"));
        QCOMPARE(loginRequests.size(), 1);
        const auto &login = loginRequests.first();
        QCOMPARE(login.method, QByteArray("POST"));
        // Compares the exact bytes, so the order of the keys and the absence of blanks count as
        // well as the values.
        QCOMPARE(login.body, QByteArray("{\"email\":\"sara@example.org\",\"password\":\"pw-SECRET-1\"}"));
        QCOMPARE(login.header("accept"), QByteArray("application/json"));
        QCOMPARE(login.header("content-type"), QByteArray("application/json"));
        // The sign-in request goes out without a bearer header; the profile request that follows
        // must already carry the new token.
        QVERIFY(!login.headers.contains("authorization"));
        const auto profileRequests = f.server.requestsTo(QStringLiteral("/api/v1/profile"));
        QCOMPARE(profileRequests.size(), 1);
        QCOMPARE(profileRequests.first().method, QByteArray("GET"));
        QCOMPARE(profileRequests.first().header("authorization"), QByteArray("Bearer tok-SECRET-2"));
        QCOMPARE(profileRequests.first().header("accept"), QByteArray("application/json"));

        // The last field is isLoading. The extra parentheses keep the commas inside the braces
        // from splitting the macro's arguments.
        QCOMPARE(f.scope->read(authStateProvider), (AuthState{kToken, domain, false}));
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::optional<QString>(kToken));
        QCOMPARE(f.stored(QStringLiteral("tenant_domain")), std::optional<QString>(domain));
        const CurrentUserProfile profile = f.scope->read(currentUserProfileProvider);
        QCOMPARE(profile.serverId, std::optional<qint64>(5));
        QVERIFY(profile.hasPermission(ModulePermission::pos));
        QVERIFY(profile.hasPermission(ModulePermission::order));
        // A module missing from the server's list must not be granted.
        QVERIFY(!profile.hasPermission(ModulePermission::voucher));
        // The profile is also kept on the device, under the key from which the next start loads
        // it.
        QVERIFY(f.stored(QStringLiteral("current_user_profile")).has_value());

        // From here on the tenant client of the new sign-in carries every standard header.
        const auto after = test::sendAndWait(f.scope->read(tenantClientProvider), HttpRequest::get(QStringLiteral("/profile")));
        // An answer must have arrived before the lists below are read with last().
        QVERIFY(after.response);
        QCOMPARE(f.server.tenantDomainsAsked().last(), domain);
        // Two profile requests have arrived by now; last() is the one just sent, first() the one
        // made by the sign-in.
        const auto r = f.server.requestsTo(QStringLiteral("/api/v1/profile")).last();
        QCOMPARE(r.header("authorization"), QByteArray("Bearer tok-SECRET-2"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("accept-encoding"), QByteArray("gzip, deflate"));
        QCOMPARE(r.header("x-platform"), QByteArray("mobile"));
        QCOMPARE(r.header("x-app-version"), QByteArray("1.0.0"));
        QCOMPARE(r.header("x-client-version"), QByteArray("1.0.0"));
        QCOMPARE(r.header("x-device-id"), QByteArray("dev-0002"));
        verifyNoSecretInLines(log);
    }

    // Each row gives the typed text, its normalized form and the verdict on that form. Normalizing
    // refuses nothing: a bad input is still trimmed, lowered and perhaps completed, and only
    // isAcceptableDomain() turns it down.
    void domainIsTrimmedLoweredAndCompleted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("normalized");
        QTest::addColumn<bool>("acceptable");
        // Text without a dot is taken for a bare name and gets the base domain; text with a dot is
        // left as typed apart from trimming and case.
        QTest::newRow("bare name") << QStringLiteral(" MyShop ") << completed(QStringLiteral("myshop")) << true;
        QTest::newRow("full domain") << QStringLiteral("\tShop.Example.ORG\n") << QStringLiteral("shop.example.org") << true;
        // The dots of the address prevent completion, and the port stays part of the domain.
        QTest::newRow("with port") << QStringLiteral("127.0.0.1:8443") << QStringLiteral("127.0.0.1:8443") << true;
        QTest::newRow("hyphens") << QStringLiteral("my-shop-2") << completed(QStringLiteral("my-shop-2")) << true;
        // Completing nothing gives a name that starts with a dot, which is refused like the empty
        // label below.
        QTest::newRow("empty") << QString() << completed(QString()) << false;
        QTest::newRow("user part") << QStringLiteral("me@shop.example.org") << QStringLiteral("me@shop.example.org") << false;
        QTest::newRow("path") << QStringLiteral("shop.example.org/x") << QStringLiteral("shop.example.org/x") << false;
        QTest::newRow("query") << QStringLiteral("shop.example.org?a=1") << QStringLiteral("shop.example.org?a=1") << false;
        QTest::newRow("fragment") << QStringLiteral("shop.example.org#a") << QStringLiteral("shop.example.org#a") << false;
        QTest::newRow("scheme") << QStringLiteral("https://shop.example.org") << QStringLiteral("https://shop.example.org") << false;
        QTest::newRow("inner space") << QStringLiteral("my shop") << completed(QStringLiteral("my shop")) << false;
        QTest::newRow("empty label") << QStringLiteral("shop..example.org") << QStringLiteral("shop..example.org") << false;
        // The dot at the end is enough to prevent completion, so this stays "shop." and is
        // refused.
        QTest::newRow("trailing dot") << QStringLiteral("shop.") << QStringLiteral("shop.") << false;
        QTest::newRow("underscore") << QStringLiteral("my_shop") << completed(QStringLiteral("my_shop")) << false;
        // Ports 0 and 70000 lie on either side of the valid range 1 to 65535.
        QTest::newRow("port 0") << QStringLiteral("shop.example.org:0") << QStringLiteral("shop.example.org:0") << false;
        QTest::newRow("port too big") << QStringLiteral("shop.example.org:70000") << QStringLiteral("shop.example.org:70000") << false;
        QTest::newRow("not latin") << QStringLiteral("متجر") << completed(QStringLiteral("متجر")) << false;
    }

    void domainIsTrimmedLoweredAndCompleted()
    {
        QFETCH(QString, typed);
        QFETCH(QString, normalized);
        QFETCH(bool, acceptable);
        // Once this comparison holds, the check on the next line judges exactly what
        // normalizeDomain() returned.
        QCOMPARE(AuthRepository::normalizeDomain(typed), normalized);
        QCOMPARE(AuthRepository::isAcceptableDomain(normalized), acceptable);
    }

    // Inputs that could send the password to another host or path if they were pasted into a URL
    // unchecked. The blank row trims to nothing and is completed to a name with an empty first
    // label.
    void refusedDomainSendsNothing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("user part") << QStringLiteral("evil.example.org@shop");
        QTest::newRow("path") << QStringLiteral("shop.example.org/steal");
        QTest::newRow("query") << QStringLiteral("shop.example.org?next=x");
        QTest::newRow("scheme") << QStringLiteral("http://shop.example.org");
        QTest::newRow("empty") << QStringLiteral("   ");
    }

    // The refusal has to come before any network use, because the request would carry the
    // password.
    void refusedDomainSendsNothing()
    {
        QFETCH(QString, typed);
        Fixture f;
        const LoginResult result = f.login(typed);
        QCOMPARE(result, LoginResult::error(AuthRepository::invalidDomainMessage()));
        // Two separate checks: no request arrived, and no address was even asked for on behalf of
        // the typed domain.
        QCOMPARE(f.server.requests().size(), 0);
        QVERIFY(f.server.tenantDomainsAsked().isEmpty());
        QVERIFY(!f.scope->read(authStateProvider).isSignedIn());
    }

    // Every row is a sign-in that must fail, with the text the user is to see. The rows cover a
    // useless token, error statuses with and without a usable message, a broken connection and a
    // storage that refuses.
    void loginOutcomes_data()
    {
        QTest::addColumn<QString>("how"); // "script", "refused" (nothing listens), "storage" (domain not kept)
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<QString>("message");
        // The two sides of the limit for plain-text answers: 99 characters are shown to the user,
        // 100 are replaced by "Login failed".
        const QByteArray text99(99, 'x');
        const QByteArray text100(100, 'x');
        auto script = QStringLiteral("script");
        // The status and body do not matter here; with drop set, the connection is closed without
        // an answer.
        auto dropped = test::ScriptedResponse::json(200, Json::object());
        dropped.drop = true;
        // A 200 alone is no success. A token that is missing, empty or not a string gives the same
        // general text in all three rows.
        QTest::newRow("200 without token") << script << test::ScriptedResponse::json(200, Json{{"user", 1}})
                                           << QStringLiteral("An unexpected error occurred");
        QTest::newRow("200 with empty token") << script << test::ScriptedResponse::json(200, Json{{"token", ""}})
                                              << QStringLiteral("An unexpected error occurred");
        QTest::newRow("200 with numeric token") << script << test::ScriptedResponse::json(200, Json{{"token", 12}})
                                                << QStringLiteral("An unexpected error occurred");
        QTest::newRow("401 with message") << script << test::ScriptedResponse::json(401, Json{{"message", "Wrong password"}})
                                          << QStringLiteral("Wrong password");
        QTest::newRow("401 without message") << script << test::ScriptedResponse::json(401, Json::object())
                                             << QStringLiteral("Invalid credentials");
        QTest::newRow("401 short text") << script << test::ScriptedResponse::text(401, "Unauthenticated.")
                                        << QStringLiteral("Unauthenticated.");
        QTest::newRow("422 with message") << script
                                          << test::ScriptedResponse::json(422, Json{{"message", "The email field is required."}})
                                          << QStringLiteral("The email field is required.");
        // An empty message counts as none, so the fallback for the status applies: "Invalid
        // credentials" for 401 and 422, "Login failed" for 500 and 503.
        QTest::newRow("422 with empty message") << script << test::ScriptedResponse::json(422, Json{{"message", ""}})
                                                << QStringLiteral("Invalid credentials");
        // A 404 points to a wrong tenant rather than wrong credentials, so the fixed hint wins
        // over the server's message.
        QTest::newRow("404 ignores the server's text") << script << test::ScriptedResponse::json(404, Json{{"message", "No route"}})
                                                       << QStringLiteral("Server not found. Check your tenant domain.");
        QTest::newRow("500 text of 99") << script << test::ScriptedResponse::text(500, text99) << QString::fromLatin1(text99);
        QTest::newRow("500 text of 100") << script << test::ScriptedResponse::text(500, text100) << QStringLiteral("Login failed");
        // The length limit holds only for plain text: a JSON message of 300 characters is shown in
        // full.
        QTest::newRow("500 long message") << script
                                          << test::ScriptedResponse::json(500, Json{{"message", std::string(300, 'm')}})
                                          << QString(300, QLatin1Char('m'));
        QTest::newRow("503 empty") << script << test::ScriptedResponse::text(503, "") << QStringLiteral("Login failed");
        QTest::newRow("connection closed unanswered") << script << dropped << QStringLiteral("Login failed");
        // Only a connection that could not be made is reported as missing internet; the one closed
        // after connecting, in the row above, is a failed login.
        QTest::newRow("connection refused") << QStringLiteral("refused") << test::ScriptedResponse()
                                            << QStringLiteral("No internet connection");
        // The server accepts the sign-in here, but its domain cannot be stored. The sign-in must
        // then fail as a whole and the token must not stay behind.
        QTest::newRow("storage refuses the domain") << QStringLiteral("storage")
                                                    << test::ScriptedResponse::json(200, Json{{"token", "tok-SECRET-3"}})
                                                    << QStringLiteral("An unexpected error occurred");
    }

    void loginOutcomes()
    {
        QFETCH(QString, how);
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(QString, message);
        std::optional<ApiSettings> settings;
        if (how == QLatin1String("refused")) {
            ApiSettings s;
            const QString dead = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(test::unusedLocalPort());
            // Ignores the domain, so every tenant leads to the port where nothing listens. The
            // address is captured by value because the function outlives this block.
            s.tenantBase = [dead](const QString &) { return dead; };
            settings = s;
        }
        Fixture f(settings);
        // The replacement has to come after the fixture, whose environment brings its own storage,
        // and before login() writes anything.
        if (how == QLatin1String("storage")) {
            auto storage = std::make_unique<RefusingStorage>();
            storage->refuseKey = QStringLiteral("tenant_domain");
            SecureStorage::setInstance(std::move(storage));
        }
        f.server.on("POST", QStringLiteral("/api/v1/login"), answer);
        // A good profile answer is ready in every row, so a profile request made after a failed
        // sign-in would succeed and show up in the count below.
        f.server.on("GET", QStringLiteral("/api/v1/profile"), test::ScriptedResponse::json(200, Json{{"role_id", 1}}));
        DebugLogCapture log;

        const LoginResult result = f.login(QStringLiteral("myshop"));
        QCOMPARE(result, LoginResult::error(message));
        QVERIFY(!f.scope->read(authStateProvider).isSignedIn());
        // Both keys must be empty whatever the failure. In the storage row this shows that the
        // token does not remain when only the domain was refused.
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::nullopt);
        QCOMPARE(f.stored(QStringLiteral("tenant_domain")), std::nullopt);
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/profile")).size(), 0);
        verifyNoSecretInLines(log);
    }

    // Failure kinds given straight to the mapping, without a server. Of these only the connection
    // time-out means that the server was not reached.
    void failureKindsHaveTheirTexts_data()
    {
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection timeout") << HttpFailureKind::ConnectionTimeout << QStringLiteral("No internet connection");
        QTest::newRow("receive timeout") << HttpFailureKind::ReceiveTimeout << QStringLiteral("Login failed");
        QTest::newRow("send timeout") << HttpFailureKind::SendTimeout << QStringLiteral("Login failed");
        QTest::newRow("cancelled") << HttpFailureKind::Cancelled << QStringLiteral("Login failed");
        QTest::newRow("bad certificate") << HttpFailureKind::BadCertificate << QStringLiteral("Login failed");
    }

    void failureKindsHaveTheirTexts()
    {
        QFETCH(HttpFailureKind, kind);
        QFETCH(QString, message);
        // The exception's own text, "x", must not appear in what the user sees.
        QCOMPARE(AuthRepository::messageForFailure(HttpException(kind, QStringLiteral("x"))), message);
    }

    // A server that sends a byte now and then never trips the read time-out; the sign-in still
    // ends, with the message of a failed sign-in, and stores nothing.
    void aTricklingServerCannotKeepTheSignInBusy()
    {
        // Built by hand instead of with Fixture, because this scope also needs its clock replaced.
        test::TestEnvironment env;
        test::FakeTenantServer server;
        QVERIFY(server.start());
        // Shared with the scope, so the test can move the very time the request deadline is
        // measured by.
        auto clock = std::make_shared<ManualClock>();
        ProviderScope scope({apiSettingsProvider.overrideWithValue(server.apiSettings()),
                             clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))});
        QTRY_VERIFY_WITH_TIMEOUT(!scope.read(authStateProvider).isLoading, 2000);
        // The long token keeps the answer unfinished while the test runs, so that the sign-in can
        // only end through the deadline.
        auto trickle = test::ScriptedResponse::json(200, Json{{"token", std::string(5000, 't')}});
        trickle.trickleMs = 20;
        server.on("POST", QStringLiteral("/api/v1/login"), trickle);

        // Shared ownership lets the coroutine write its result even if the test has already
        // returned after a failed check.
        auto result = std::make_shared<std::optional<LoginResult>>();
        // Starts the sign-in without waiting for it; the coroutine runs on after the returned task
        // is dropped. Everything comes in as parameters, which are copied into the coroutine,
        // because captures would die with this temporary lambda.
        [](std::shared_ptr<AuthRepository> repo, std::shared_ptr<std::optional<LoginResult>> into) -> QCoro::Task<void> {
            auto login = repo->login(kEmail, kPassword, QStringLiteral("shop"));
            *into = co_await login;
        }(scope.read(authRepositoryProvider), result);
        // The request must have reached the server before the clock moves; otherwise the time
        // would pass before there is a request to end.
        QVERIFY(server.waitForRequests(QStringLiteral("/api/v1/login")));
        QCoreApplication::processEvents();
        // Proves that the sign-in is still waiting, so the result below comes from the deadline
        // and not from an earlier failure.
        QVERIFY(!result->has_value());
        // Jumps the whole deadline at once. The five seconds below are real time, allowed only for
        // the result to be delivered.
        clock->advance(TenantResolver::kRequestDeadline);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 5000);
        QCOMPARE(**result, LoginResult::error(QStringLiteral("Login failed")));
        QVERIFY(!scope.read(authStateProvider).isSignedIn());
        QCOMPARE(QCoro::waitFor(SecureStorage::instance().read(QStringLiteral("auth_token"))), std::nullopt);
    }

    // A second sign-in started while the first still waits for its answer replaces it: the first
    // one's late answer stores nothing, and the second user stays signed in with their own token.
    void aLaterSignInReplacesOneStillRunning()
    {
        Fixture f;
        // Needed here because this test calls the repository directly and not through
        // Fixture::login().
        f.startScope();
        // Answers for the same path are used up in order: the first request gets "tok-A", the
        // second "tok-B".
        f.server.on("POST", QStringLiteral("/api/v1/login"), test::ScriptedResponse::json(200, Json{{"token", "tok-A"}}));
        f.server.on("POST", QStringLiteral("/api/v1/login"), test::ScriptedResponse::json(200, Json{{"token", "tok-B"}}));
        f.server.on("GET", QStringLiteral("/api/v1/profile"),
                    test::ScriptedResponse::json(200, Json{{"id", 9}, {"f_name", "Bea"}, {"role_id", 2}}));
        auto repo = f.scope->read(authRepositoryProvider);
        // Unlike the temporary lambda in the test above, this one may capture, because it stays in
        // a local variable while its coroutines run.
        const auto start = [repo](QString domain, std::shared_ptr<std::optional<LoginResult>> into) -> QCoro::Task<void> {
            auto login = repo->login(kEmail, kPassword, domain);
            *into = co_await login;
        };

        // Set before the first sign-in, so that its answer is held back on the server.
        f.server.holdReplies(QStringLiteral("/api/v1/login"));
        auto first = std::make_shared<std::optional<LoginResult>>();
        start(QStringLiteral("shop-a"), first);
        // The first request must be in before holding stops, otherwise its answer would not be
        // held and the two sign-ins would not overlap.
        QVERIFY(f.server.waitForRequests(QStringLiteral("/api/v1/login")));
        // Affects later requests only: the second sign-in is answered at once while the first
        // answer waits for releaseNext().
        f.server.stopHolding();
        auto second = std::make_shared<std::optional<LoginResult>>();
        start(QStringLiteral("shop-b"), second);
        QTRY_VERIFY_WITH_TIMEOUT(second->has_value(), 5000);
        QCOMPARE(**second, LoginResult::ok());

        // Now the old answer with "tok-A" arrives, after the second sign-in has completed.
        QVERIFY(f.server.releaseNext());
        QTRY_VERIFY_WITH_TIMEOUT(first->has_value(), 5000);
        // Neither a success nor an error: without a message there is nothing to show for a sign-in
        // that was replaced.
        QCOMPARE(**first, (LoginResult{false, std::nullopt}));
        QCOMPARE(f.scope->read(authStateProvider), (AuthState{QStringLiteral("tok-B"), completed(QStringLiteral("shop-b")), false}));
        QCOMPARE(f.stored(QStringLiteral("auth_token")), std::optional<QString>(QStringLiteral("tok-B")));
        QCOMPARE(f.stored(QStringLiteral("tenant_domain")), std::optional<QString>(completed(QStringLiteral("shop-b"))));
        QCOMPARE(f.scope->read(currentUserProfileProvider).serverId, std::optional<qint64>(9));
        // The single profile request belongs to the second sign-in; the replaced one must stop
        // before reading a profile.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/api/v1/profile")).size(), 1);
    }

    // A failed status, a body that is no JSON object, and an object whose id is a string. The last
    // one names role 1, which would grant rights if the readable half of a bad profile were used.
    void failedProfileLeavesTheNewUserWithoutRights_data()
    {
        QTest::addColumn<test::ScriptedResponse>("profileAnswer");
        QTest::newRow("server error") << test::ScriptedResponse::json(500, Json::object());
        QTest::newRow("not an object") << test::ScriptedResponse::text(200, "hello");
        QTest::newRow("wrong types") << test::ScriptedResponse::json(200, Json{{"id", "5"}, {"role_id", 1}});
    }

    void failedProfileLeavesTheNewUserWithoutRights()
    {
        QFETCH(test::ScriptedResponse, profileAnswer);
        Fixture f;
        // The previous user of this device was all-powerful.
        QVERIFY(QCoro::waitFor(f.env.secureStorage().write(QStringLiteral("current_user_profile"),
                                                            QStringLiteral("{\"server_id\":1,\"role_id\":1,\"permissions\":[]}"))));
        // Must come after the old profile is written, because the scope loads it from storage.
        f.startScope();
        // Waits until the old rights are really in force; otherwise their absence at the end would
        // prove nothing.
        QTRY_VERIFY(f.scope->read(currentUserProfileProvider).hasPermission(ModulePermission::setting));
        f.server.on("POST", QStringLiteral("/api/v1/login"), test::ScriptedResponse::json(200, Json{{"token", "tok-SECRET-4"}}));
        f.server.on("GET", QStringLiteral("/api/v1/profile"), profileAnswer);

        const LoginResult result = f.login(QStringLiteral("othershop"));
        // A profile that cannot be read does not undo the sign-in; it only leaves the user without
        // rights.
        QCOMPARE(result, LoginResult::ok());
        QVERIFY(f.scope->read(authStateProvider).isSignedIn());
        const CurrentUserProfile profile = f.scope->read(currentUserProfileProvider);
        // Checks each module, so that no single right of the previous user survives.
        for (auto p : allModulePermissions())
            QVERIFY2(!profile.hasPermission(p), qPrintable(modulePermissionText(p)));
        // The stored copy has to go too, or the next start would give the new user the old rights.
        QCOMPARE(f.stored(QStringLiteral("current_user_profile")), std::nullopt);
    }
};

VELMORA_TEST_GUILESS_MAIN(AuthRepositoryTest)
#include "tst_auth_repository.moc"
