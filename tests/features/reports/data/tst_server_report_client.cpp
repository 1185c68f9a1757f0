// The server's reports read from the fake tenant on 127.0.0.1: the paths and date parameters each
// report sends, what of an answer is the report and when it was computed, and how failures come
// back.
#include "core/api/api_providers.h"
#include "core/auth/auth_state.h"
#include "core/db/database_test_support.h"
#include "features/reports/data/server_report_client.h"
#include "features/reports/report_test_support.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QUrlQuery>

using namespace velmora;
using namespace velmora::test;

namespace {

using Call = std::function<QCoro::Task<ServerReportResult>(ServerReportClient &)>;

} // namespace

// Lets the test tables hold a Call in a column; the macro must stand outside any namespace. A Call
// takes the client as an argument because Qt Test fills a table before init runs, when there is no
// client yet.
Q_DECLARE_METATYPE(Call)

class ServerReportClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Must outlast _reports and _scope, which are both made from it.
    std::unique_ptr<FakeTenant> _tenant;
    std::unique_ptr<FakeReportEndpoints> _reports;
    std::shared_ptr<ManualClock> _clock;
    // No local rows and no online state are set up for these tests: the client is asked directly,
    // without the repositories and their fall back.
    std::unique_ptr<ProviderScope> _scope;

    // Always the same host, so two sign-ins differ by their token alone. It returns only when the
    // sign-in is complete, so the next client() already belongs to it.
    void signIn(const QString &token)
    {
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), token));
    }
    // Reads the provider on each call instead of keeping a client, so a test that signs in again
    // gets the current one.
    std::shared_ptr<ServerReportClient> client() { return _scope->read(serverReportClientProvider); }

private Q_SLOTS:
    // Runs before the first table is filled, which matters because the tables call local()
    // themselves.
    void initTestCase() { pinReportTimeZone(); }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        _reports = std::make_unique<FakeReportEndpoints>(*_tenant);
        // Stands still at 09:00 local time on 20 March; this is the receipt time the answers
        // without a usable computed_at must show.
        _clock = std::make_shared<ManualClock>(local(2025, 3, 20, 9).toUTC());
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        signIn(QStringLiteral("tok"));
    }

    // The scope goes first, while the tenant and the clock it was given still exist.
    void cleanup()
    {
        if (_scope)
            _scope->disposeAll();
        _scope.reset();
        _reports.reset();
        _tenant.reset();
        _clock.reset();
        _env.reset();
    }

    // Each row holds a call, the last part of the path it must use and the exact query. A bound
    // that is not given must leave its parameter out altogether, not send it empty.
    void eachReportSendsItsPathAndLocalDays_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("query");
        // 00:30 on the 1st is still the last day of February in UTC, 23:59 on the 31st already
        // the 31st there: the server is sent the local day either way.
        const QDateTime from = local(2025, 3, 1, 0, 30);
        const QDateTime to = local(2025, 3, 31, 23, 59);
        // The bounds are captured by value, since the calls run after this function has returned.
        QTest::newRow("trial balance, both bounds")
            << Call([=](ServerReportClient &c) { return c.trialBalance(from, to); }) << "trial-balance" << "from=2025-03-01&to=2025-03-31";
        QTest::newRow("trial balance, only an end")
            << Call([=](ServerReportClient &c) { return c.trialBalance(std::nullopt, to); }) << "trial-balance" << "to=2025-03-31";
        QTest::newRow("profit and loss, only a start")
            << Call([=](ServerReportClient &c) { return c.profitLoss(from, std::nullopt); }) << "profit-loss-v2" << "from=2025-03-01";
        QTest::newRow("daily sales, no bounds")
            << Call([](ServerReportClient &c) { return c.dailySales(std::nullopt, std::nullopt); }) << "daily-sales" << "";
        // A balance sheet has one date instead of a range, sent as as_of.
        QTest::newRow("balance sheet as of a day")
            << Call([=](ServerReportClient &c) { return c.balanceSheet(from); }) << "balance-sheet" << "as_of=2025-03-01";
        QTest::newRow("balance sheet of every date")
            << Call([](ServerReportClient &c) { return c.balanceSheet(std::nullopt); }) << "balance-sheet" << "";
        QTest::newRow("receivables") << Call([](ServerReportClient &c) { return c.agingReceivables(); }) << "aging-receivables" << "";
        QTest::newRow("payables") << Call([](ServerReportClient &c) { return c.agingPayables(); }) << "aging-payables" << "";
    }
    void eachReportSendsItsPathAndLocalDays()
    {
        QFETCH(Call, call);
        QFETCH(QString, report);
        QFETCH(QString, query);
        // The answer carries the report's own name, so an answer served for another path would not
        // match.
        _reports->setReport(report, Json{{"marker", report.toStdString()}});
        // The pointer from client() lives until the end of this statement, and result() waits
        // within it, so the client outlasts its task.
        const ServerReportResult got = result(call(*client()));
        QCOMPARE(jsonString(got.data.at("marker")), report);
        const QList<RecordedRequest> sent = _reports->requests(report);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.front().method, QByteArray("GET"));
        // Comparing the whole query also catches a parameter that should not be there.
        QCOMPARE(sent.front().query.toString(), query);
        QCOMPARE(sent.front().header("authorization"), QByteArray("Bearer tok"));
    }

    // Gives the body sent, the report expected from it as compact JSON, and the time it must be
    // dated with.
    void theReportAndItsTimeComeFromTheAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QDateTime>("computedAt");
        // Must equal the time init sets on the clock, which stands for the moment of receipt.
        const QDateTime received = local(2025, 3, 20, 9);
        QTest::newRow("data object, UTC time")
            << QByteArray("{\"data\":{\"a\":1},\"computed_at\":\"2025-03-19T21:15:00Z\"}") << "{\"a\":1}"
            << QDateTime(QDate(2025, 3, 19), QTime(21, 15), Qt::UTC);
        QTest::newRow("a time without a zone is local")
            << QByteArray("{\"data\":{\"a\":1},\"computed_at\":\"2025-03-19 21:15:00\"}") << "{\"a\":1}" << local(2025, 3, 19, 21, 15);
        // The offset of three hours is that of the pinned zone in March, so the same clock time in
        // local terms is expected. The empty data object still counts as the report.
        QTest::newRow("a time with an offset")
            << QByteArray("{\"data\":{},\"computed_at\":\"2025-03-19T21:15:00+03:00\"}") << "{}" << local(2025, 3, 19, 21, 15);
        QTest::newRow("a time that does not parse: the receipt")
            << QByteArray("{\"data\":{\"a\":1},\"computed_at\":\"yesterday\"}") << "{\"a\":1}" << received;
        QTest::newRow("no time: the receipt") << QByteArray("{\"data\":{\"a\":1}}") << "{\"a\":1}" << received;
        // Only an object under data is taken as the report. For a list the body is kept as it is,
        // so the total beside it is not lost.
        QTest::newRow("data that is a list: the whole body")
            << QByteArray("{\"data\":[1,2],\"total\":3}") << "{\"data\":[1,2],\"total\":3}" << received;
        QTest::newRow("no data member: the whole body") << QByteArray("{\"entries\":[]}") << "{\"entries\":[]}" << received;
    }
    void theReportAndItsTimeComeFromTheAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, data);
        QFETCH(QDateTime, computedAt);
        ScriptedResponse answer = ScriptedResponse::text(200, body);
        answer.withHeader("Content-Type", "application/json");
        _reports->setAnswer(QStringLiteral("trial-balance"), answer);
        const ServerReportResult got = result(client()->trialBalance(std::nullopt, std::nullopt));
        QCOMPARE(toJsonText(got.data), data);
        // QDateTime compares moments, so a UTC time and a local one are equal when they mean the
        // same instant.
        QCOMPARE(got.computedAt, computedAt);
    }

    // All of these come with status 200, so the failure must come from the body: valid JSON of the
    // wrong kind, a page of markup, and nothing at all.
    void anAnswerThatIsNoObjectFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("a list") << QByteArray("[{\"a\":1}]") << QByteArray("application/json");
        QTest::newRow("a text") << QByteArray("<html>maintenance</html>") << QByteArray("text/html");
        QTest::newRow("nothing") << QByteArray() << QByteArray("application/json");
    }
    void anAnswerThatIsNoObjectFails()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        ScriptedResponse answer = ScriptedResponse::text(200, body);
        answer.withHeader("Content-Type", type);
        _reports->setAnswer(QStringLiteral("daily-sales"), answer);
        const auto o = outcome(client()->dailySales(std::nullopt, std::nullopt));
        QVERIFY(o.failed());
        // The outcome keeps the exception itself, and rethrowing it is how its type is checked.
        // Any other type fails the test.
        try {
            std::rethrow_exception(o.error);
        } catch (const ServerReportShapeError &) {
        } catch (...) {
            QFAIL("not a shape error");
        }
    }

    // Tells a server that refuses from one that cannot be reached: both end in an HttpException,
    // but only the first has a response and with it a status.
    void aRefusalKeepsItsStatusAndNoAnswerHasNone()
    {
        _reports->setAnswer(QStringLiteral("aging-payables"), ScriptedResponse::json(403, Json{{"message", "Forbidden"}}));
        ScriptedResponse dropped = ScriptedResponse::json(200, Json::object());
        // The connection is dropped, so the 200 given above never arrives as a response.
        dropped.drop = true;
        _reports->setAnswer(QStringLiteral("aging-receivables"), dropped);
        const auto refused = outcome(client()->agingPayables());
        const auto lost = outcome(client()->agingReceivables());
        // Must come before the rethrows below: a call that succeeded would have no exception to
        // rethrow.
        QVERIFY(refused.failed() && lost.failed());
        try {
            std::rethrow_exception(refused.error);
        } catch (const HttpException &e) {
            QCOMPARE(e.statusCode(), 403);
        }
        try {
            std::rethrow_exception(lost.error);
        } catch (const HttpException &e) {
            QVERIFY(!e.hasResponse());
        }
    }

    void aNewSignInGetsANewClient()
    {
        // Both pointers are held until the comparison, so the second client cannot be given the
        // address of a freed first one.
        const std::shared_ptr<ServerReportClient> first = client();
        signIn(QStringLiteral("other"));
        const std::shared_ptr<ServerReportClient> second = client();
        QVERIFY(first != second);
        // An empty object is enough of an answer, since only the token of the request matters
        // here.
        _reports->setReport(QStringLiteral("aging-payables"), Json::object());
        result(second->agingPayables());
        QCOMPARE(_reports->requests(QStringLiteral("aging-payables")).front().header("authorization"), QByteArray("Bearer other"));
    }
};

VELMORA_TEST_MAIN(ServerReportClientTest)
#include "tst_server_report_client.moc"
