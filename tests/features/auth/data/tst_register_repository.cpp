// Registration against a central server and a would-be tenant on 127.0.0.1: every answer shape of
// the sub-domain check, the probe of the would-be tenant when the central check is unknown, and
// the message of every refused registration.
#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/platform/debug_log.h"
#include "features/auth/data/register_repository.h"
#include "support/fake_tenant_server.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QTest>

using namespace velmora;


namespace {

// -1 undecided, 0 taken, 1 available: readable in a data table.
int code(SubdomainAvailability a)
{
    // The optional is tested before its value is read, so an answer of false gives 0 and only a
    // missing answer gives -1.
    return a ? (*a ? 1 : 0) : -1;
}

// Builds an answer from literal body text without parsing it, so a row can script broken JSON, an
// HTML page or an empty body. The content type defaults to JSON, so rows with text or HTML have to
// name theirs.
test::ScriptedResponse raw(int status, const char *body, const char *contentType = "application/json")
{
    return test::ScriptedResponse::text(status, QByteArray(body)).withHeader("Content-Type", contentType);
}

test::ScriptedResponse dropped()
{
    test::ScriptedResponse r;
    r.drop = true;
    return r;
}

// Two servers instead of one let a test tell who was contacted, by looking at the requests each
// has recorded. Members are destroyed in reverse order, so the scope goes first, while both
// servers and the environment still exist.
struct Fixture {
    test::TestEnvironment env;
    test::FakeTenantServer central;
    test::FakeTenantServer tenant;
    std::unique_ptr<ProviderScope> scope;

    // tenantPort / centralPort: send that interface to a port nothing listens on.
    explicit Fixture(bool tenantUnreachable = false, bool centralUnreachable = false)
    {
        // qFatal ends the process, so no test runs on a half-built fixture. The settings below are
        // taken from servers that are already started.
        if (!central.start() || !tenant.start())
            qFatal("fake servers did not start");
        // The tenant server's settings serve as the base and only the central address is replaced,
        // so tenant calls and central calls end up at different servers.
        ApiSettings settings = tenant.apiSettings();
        settings.centralBase = central.apiSettings().centralBase;
        const QString nowhere = QStringLiteral("http://127.0.0.1:") + QString::number(test::unusedLocalPort());
        // tenantBase is a function from sub-domain to address. The replacement ignores its
        // argument and captures the address by value, because it is still called after this
        // constructor has returned.
        if (tenantUnreachable)
            settings.tenantBase = [nowhere](const QString &) -> QString { return nowhere + QStringLiteral("/api/v1"); };
        if (centralUnreachable)
            settings.centralBase = nowhere + QStringLiteral("/api/central");
        // Built last, when the settings are final: the override has to be in place before the
        // repository is first read from the scope.
        scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(settings)});
    }
    std::shared_ptr<RegisterRepository> repository() { return scope->read(registerRepositoryProvider); }
    // waitFor runs an event loop until the coroutine has finished, so the tests can treat the
    // check as an ordinary blocking call.
    SubdomainAvailability check(const QString &subdomain) { return QCoro::waitFor(repository()->checkSubdomain(subdomain)); }
    RegisterResult registerBusiness()
    {
        // These values are repeated literally in registrationSendsTheFiveFields, and the password
        // also in registrationNeverLogsThePassword; change them together.
        return QCoro::waitFor(repository()->registerBusiness(QStringLiteral("My Store"), QStringLiteral("my-store"),
                                                             QStringLiteral("Sara Ali"), QStringLiteral("sara@example.org"),
                                                             QStringLiteral("pw-12345678")));
    }
};

} // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Every run builds its own Fixture, so scripted answers and recorded requests do not carry over.
class RegisterRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkReadsEveryAnswerShape_data()
    {
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<int>("expected");
        auto ok = [](const char *body) { return raw(200, body); };
        QTest::newRow("available true") << ok(R"({"available": true})") << 1;
        QTest::newRow("available false") << ok(R"({"available": false})") << 0;
        QTest::newRow("data available false") << ok(R"({"data": {"available": false}})") << 0;
        QTest::newRow("data available true") << ok(R"({"data": {"available": true}})") << 1;
        // "taken" and "exists" have the opposite sense of "available": true here means the name is
        // gone and gives 0.
        QTest::newRow("taken true") << ok(R"({"taken": true})") << 0;
        QTest::newRow("taken false") << ok(R"({"taken": false})") << 1;
        QTest::newRow("exists false") << ok(R"({"exists": false})") << 1;
        QTest::newRow("exists true") << ok(R"({"exists": true})") << 0;
        QTest::newRow("available before taken") << ok(R"({"available": false, "taken": false})") << 0;
        // "data" stands first in the body, yet the top-level "available" decides. Precedence
        // therefore comes from the reader and not from the order in the answer.
        QTest::newRow("available before data") << ok(R"({"data": {"available": false}, "available": true})") << 1;
        QTest::newRow("available as text only") << ok(R"({"available": "yes"})") << -1;
        // The text "yes" neither decides nor ends the search: the reader goes on to "taken", whose
        // true gives 0.
        QTest::newRow("non-boolean passed over") << ok(R"({"available": "yes", "taken": true})") << 0;
        QTest::newRow("data not an object") << ok(R"({"data": true, "exists": true})") << 0;
        // The nested 1 is passed over in the same way, and the search returns to the top level,
        // where "taken" false gives 1.
        QTest::newRow("data without boolean") << ok(R"({"data": {"available": 1}, "taken": false})") << 1;
        QTest::newRow("null available") << ok(R"({"available": null})") << -1;
        // Only true and false are booleans: 0 and 1 are passed over like any other value.
        QTest::newRow("available as 0") << ok(R"({"available": 0})") << -1;
        QTest::newRow("available as 1 passed over") << ok(R"({"available": 1, "taken": true})") << 0;
        QTest::newRow("exists as 0") << ok(R"({"exists": 0})") << -1;
        QTest::newRow("empty object") << ok(R"({})") << -1;
        QTest::newRow("list") << ok(R"([true])") << -1;
        // Valid JSON, but not an object, so there is no member to read and the answer stays
        // undecided.
        QTest::newRow("bare boolean") << ok("true") << -1;
        QTest::newRow("plain text") << raw(200, "available", "text/plain") << -1;
        QTest::newRow("empty body") << raw(204, "") << -1;
        // A refusal with 422 means taken, whatever its body says.
        QTest::newRow("422") << raw(422, R"({"available": true})") << 0;
        // The body would say available, but a server error is undecided whatever it carries.
        QTest::newRow("500") << raw(500, R"({"available": true})") << -1;
        QTest::newRow("401") << raw(401, R"({"message": "no"})") << -1;
        QTest::newRow("no answer") << dropped() << -1;
    }

    void checkReadsEveryAnswerShape()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(int, expected);
        Fixture f;
        f.central.on("POST", QStringLiteral("/api/central/check-subdomain"), answer);

        QCOMPARE(code(f.check(QStringLiteral("My-Shop"))), expected);

        const auto sent = f.central.requestsTo(QStringLiteral("/api/central/check-subdomain"));
        // Guards the calls to first() below, which must not be made on an empty list.
        QVERIFY(!sent.isEmpty());
        // Sent as given: no lower-casing, nothing else in the body.
        QCOMPARE(sent.first().body, QByteArray(R"({"subdomain":"My-Shop"})"));
        QCOMPARE(sent.first().header("content-type"), QByteArray("application/json"));
        QVERIFY(!sent.first().headers.contains("authorization"));
        // Only an unknown check (404) probes the tenant.
        QVERIFY(f.tenant.requests().isEmpty());
    }

    // Here the status alone decides: 200 means a tenant lives at that address and the name is
    // taken, while 204, 201 and 404 leave it free. 500 and 403 prove neither and stay undecided.
    void unknownCheckProbesTheWouldBeTenant_data()
    {
        QTest::addColumn<test::ScriptedResponse>("probe");
        QTest::addColumn<int>("expected");
        QTest::newRow("200: a tenant is there") << raw(200, R"({"name": "x"})") << 0;
        QTest::newRow("204") << raw(204, "") << 1;
        QTest::newRow("201") << raw(201, "{}") << 1;
        QTest::newRow("404: no such tenant") << raw(404, "not found", "text/html") << 1;
        QTest::newRow("500") << raw(500, "{}") << -1;
        QTest::newRow("403") << raw(403, "{}") << -1;
    }

    void unknownCheckProbesTheWouldBeTenant()
    {
        QFETCH(test::ScriptedResponse, probe);
        QFETCH(int, expected);
        Fixture f;
        // The 404 body claims the name is available. If it were believed, the 200 row would give 1
        // instead of 0 and no probe would be sent.
        f.central.on("POST", QStringLiteral("/api/central/check-subdomain"), raw(404, R"({"available": true})"));
        f.tenant.on("GET", QStringLiteral("/api/v1/config"), probe);

        QCOMPARE(code(f.check(QStringLiteral("shop"))), expected);

        // The probe names the full domain, sub-domain plus base domain, although the server that
        // answers is on 127.0.0.1.
        QCOMPARE(f.tenant.tenantDomainsAsked(), QStringList{QStringLiteral("shop.") + Endpoints::baseDomain()});
        const auto probes = f.tenant.requestsTo(QStringLiteral("/api/v1/config"));
        QCOMPARE(probes.size(), 1);
        QCOMPARE(probes.first().method, QByteArray("GET"));
        // A probe of its own: none of the clients' headers, no token.
        QVERIFY(!probes.first().headers.contains("authorization"));
        QVERIFY(!probes.first().headers.contains("x-device-id"));
        QVERIFY(!probes.first().headers.contains("content-type"));
        QVERIFY(probes.first().header("accept") != QByteArray("application/json"));
    }

    void probeOfAnUnreachableTenantCountsAsAvailable()
    {
        // Only the tenant is out of reach; the central server must still answer 404, or there
        // would be no probe. A refused connection counts as no tenant, unlike the silence tested
        // next, which stays undecided.
        Fixture f(/*tenantUnreachable=*/true);
        f.central.on("POST", QStringLiteral("/api/central/check-subdomain"), raw(404, "{}"));
        QCOMPARE(code(f.check(QStringLiteral("shop"))), 1);
    }

    void probeThatNeverAnswersIsUndecidedAfterFiveSeconds()
    {
        Fixture f;
        f.central.on("POST", QStringLiteral("/api/central/check-subdomain"), raw(404, "{}"));
        test::ScriptedResponse late = raw(200, "{}");
        // Longer than the probe's limit of five seconds. The late 200 would mean taken, so the
        // expected -1 also shows that it was not waited for.
        late.delayMs = 8000;
        f.tenant.on("GET", QStringLiteral("/api/v1/config"), late);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(code(f.check(QStringLiteral("shop"))), -1);
        // The lower bound catches a probe that gives up early. The upper bound lies below the 8000
        // ms delay, so waiting for the answer would fail as well. The margins allow for slow
        // machines.
        QVERIFY2(clock.elapsed() >= 4500 && clock.elapsed() < 7500, qPrintable(QString::number(clock.elapsed())));
    }

    // Each text would change the address if it were simply put before the base domain: a slash
    // ends the host, "#" turns the base domain into a fragment, "@" makes what precedes it a user
    // name, and an empty text leaves a host that begins with a dot.
    void probeNeverLeavesTheWouldBeTenantsHost_data()
    {
        QTest::addColumn<QString>("subdomain");
        QTest::newRow("path") << QStringLiteral("shop/x");
        QTest::newRow("other host") << QStringLiteral("evil.example.org#");
        QTest::newRow("user part") << QStringLiteral("me@evil");
        QTest::newRow("empty") << QString();
    }

    void probeNeverLeavesTheWouldBeTenantsHost()
    {
        QFETCH(QString, subdomain);
        Fixture f;
        f.central.on("POST", QStringLiteral("/api/central/check-subdomain"), raw(404, "{}"));
        // The central 404 would normally lead to a probe. For these texts the result is undecided
        // rather than available, and the tenant server sees no request at all.
        QCOMPARE(code(f.check(subdomain)), -1);
        QVERIFY(f.tenant.requests().isEmpty());
        QVERIFY(f.tenant.tenantDomainsAsked().isEmpty());
    }

    void registrationSendsTheFiveFields()
    {
        Fixture f;
        // The status is enough for success; nothing in the body is needed.
        f.central.on("POST", QStringLiteral("/api/central/register"), raw(201, R"({"ignored": true})"));

        QCOMPARE(f.registerBusiness(), RegisterResult::ok());

        const auto sent = f.central.requestsTo(QStringLiteral("/api/central/register"));
        QCOMPARE(sent.size(), 1);
        // Compared byte for byte, so the order of the fields is checked along with their values.
        // The two raw literals are joined into one text.
        QCOMPARE(sent.first().body, QByteArray(R"({"company_name":"My Store","subdomain":"my-store","name":"Sara Ali",)"
                                               R"("email":"sara@example.org","password":"pw-12345678"})"));
        QCOMPARE(sent.first().header("accept"), QByteArray("application/json"));
        QVERIFY(!sent.first().headers.contains("authorization"));
    }

    // An "errors" object takes precedence over "message", and only the first item of its first
    // field is used. If that item cannot be had, the result is the general text and not "message",
    // which counts only when "errors" is absent or not an object.
    void refusedRegistrationMessages_data()
    {
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<QString>("message");
        // Sorted by name, "email" would come first and give "c". Getting "a" shows that the order
        // of the answer is kept.
        QTest::newRow("first message of the first field")
            << raw(422, R"({"message": "The given data was invalid.",)"
                        R"( "errors": {"subdomain": ["a", "b"], "email": ["c"]}})")
            << QStringLiteral("a");
        QTest::newRow("fields in the answer's order")
            << raw(422, R"({"errors": {"email": ["The email has already been taken."], "subdomain": ["x"]}})")
            << QStringLiteral("The email has already been taken.");
        QTest::newRow("message without errors") << raw(422, R"({"message": "Subdomain taken"})") << QStringLiteral("Subdomain taken");
        // "errors" is an object, though an empty one, so "m" is not used as a fallback.
        QTest::newRow("empty errors") << raw(422, R"({"message": "m", "errors": {}})") << QStringLiteral("Registration failed");
        QTest::newRow("empty list") << raw(422, R"({"message": "m", "errors": {"subdomain": []}})") << QStringLiteral("Registration failed");
        // The search does not move on to "b": a null in first place already leads to the general
        // text.
        QTest::newRow("null first item") << raw(422, R"({"errors": {"subdomain": [null, "b"]}})") << QStringLiteral("Registration failed");
        QTest::newRow("member not a list") << raw(422, R"({"message": "m", "errors": {"subdomain": "a"}})") << QStringLiteral("Registration failed");
        QTest::newRow("number item") << raw(422, R"({"errors": {"code": [5]}})") << QStringLiteral("5");
        // A list is not an object of fields, so it is treated as if "errors" were absent and
        // "message" is shown.
        QTest::newRow("errors not an object") << raw(422, R"({"message": "m", "errors": ["a"]})") << QStringLiteral("m");
        QTest::newRow("message not a text") << raw(400, R"({"message": 5})") << QStringLiteral("Registration failed");
        QTest::newRow("empty message") << raw(400, R"({"message": ""})") << QStringLiteral("Registration failed");
        // Unlike in the sub-domain check, the body of a 500 is read here, and its message reaches
        // the user.
        QTest::newRow("server error message") << raw(500, R"({"message": "Server down"})") << QStringLiteral("Server down");
        QTest::newRow("html page") << raw(500, "<html><body>Bad gateway</body></html>", "text/html") << QStringLiteral("Registration failed");
        QTest::newRow("plain text") << raw(422, "subdomain taken", "text/plain") << QStringLiteral("Registration failed");
        // The server was reached but gave no answer, which yields the general text. A port where
        // nothing listens yields the connection message tested in registrationWithoutConnection.
        QTest::newRow("no answer") << dropped() << QStringLiteral("Registration failed");
    }

    void refusedRegistrationMessages()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(QString, message);
        Fixture f;
        f.central.on("POST", QStringLiteral("/api/central/register"), answer);
        QCOMPARE(f.registerBusiness(), RegisterResult::error(message));
    }

    void registrationWithoutConnection()
    {
        Fixture f(false, /*centralUnreachable=*/true);
        QCOMPARE(f.registerBusiness(), RegisterResult::error(QStringLiteral("No internet connection")));
    }

    void registrationNeverLogsThePassword()
    {
        Fixture f;
        // Has to exist before the request is made, so that the lines logged on the way are
        // captured.
        DebugLogCapture log;
        f.central.on("POST", QStringLiteral("/api/central/register"), raw(422, R"({"message": "no"})"));
        f.registerBusiness();
        // Without this, an empty log would pass the loop below without checking anything.
        QVERIFY(!log.lines().isEmpty());
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("pw-12345678")), qPrintable(line));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc file made from it has to be
// included after the class.
VELMORA_TEST_GUILESS_MAIN(RegisterRepositoryTest)
#include "tst_register_repository.moc"
