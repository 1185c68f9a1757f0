// The shared HTTP stack against a real server on 127.0.0.1: what goes out, how answers come back,
// and which kind of failure each way of failing is.
#include "core/api/http_client.h"
#include "support/fake_tenant_server.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(velmora::test::ScriptedResponse)
Q_DECLARE_METATYPE(velmora::HttpFailureKind)

namespace {

std::shared_ptr<HttpClient> clientFor(const test::FakeTenantServer &server, HttpHeaders headers = {})
{
    HttpClientOptions o;
    o.baseUrl = server.baseUrl().toString() + QStringLiteral("/api/v1");
    o.headers = std::move(headers);
    return HttpClient::create(std::move(o));
}

test::ScriptedResponse raw(int status, QByteArray contentType, QByteArray body)
{
    test::ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    if (!contentType.isEmpty())
        r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

} // namespace

class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendsMethodPathQueryBodyAndHeaders()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/v1/sync/batch"), test::ScriptedResponse::json(200, Json{{"ok", true}}));
        auto client = clientFor(server, {qMakePair(QByteArray("Accept"), QByteArray("application/json")),
                                         qMakePair(QByteArray("X-Sync-Push"), QByteArray("false"))});

        HttpRequest request = HttpRequest::post(QStringLiteral("/sync/batch"), Json{{"z", 1}, {"a", "ب"}});
        request.withQuery(QStringLiteral("since"), QStringLiteral("2024-01-01T00:00:00+03:00"))
            .withQuery(QStringLiteral("q"), QStringLiteral("a&b=c d"))
            .withQuery(QStringLiteral("limit"), qint64(500))
            .withHeader("x-sync-push", "true")
            .withHeader("Idempotency-Key", "key-1");
        const auto outcome = test::sendAndWait(client, request);
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");

        const auto recorded = server.requestsTo(QStringLiteral("/api/v1/sync/batch"));
        QCOMPARE(recorded.size(), 1);
        const auto &r = recorded.first();
        QCOMPARE(r.method, QByteArray("POST"));
        // Member order of the body is kept.
        QCOMPARE(r.body, QByteArray("{\"z\":1,\"a\":\"\xd8\xa8\"}"));
        // A "+" sent bare would reach the server as a space.
        QVERIFY2(r.query.query(QUrl::FullyEncoded).contains(QStringLiteral("%2B03%3A00")),
                 qPrintable(r.query.query(QUrl::FullyEncoded)));
        QCOMPARE(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a&b=c d"));
        QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
        // The request's header replaces the client's of the same name instead of doubling it.
        QCOMPARE(r.header("x-sync-push"), QByteArray("true"));
        QCOMPARE(r.header("idempotency-key"), QByteArray("key-1"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
    }

    void decodesAnswers_data()
    {
        QTest::addColumn<bool>("askForCompression");
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<QByteArray>("expected"); // the decoded data as JSON text

        auto gz = test::ScriptedResponse::json(200, Json{{"items", {1, 2}}});
        gz.gzip = true;
        QTest::newRow("json") << false << test::ScriptedResponse::json(200, Json{{"b", 1}, {"a", 2}})
                              << QByteArray("{\"b\":1,\"a\":2}");
        QTest::newRow("json with charset") << false << raw(200, "application/json; charset=utf-8", "[1,2]")
                                           << QByteArray("[1,2]");
        QTest::newRow("plain text stays text") << false << raw(200, "text/plain", "{\"a\":1}")
                                               << QByteArray("\"{\\\"a\\\":1}\"");
        QTest::newRow("broken json stays text") << false << raw(200, "application/json", "{oops")
                                                << QByteArray("\"{oops\"");
        QTest::newRow("empty body is null") << false << raw(200, "application/json", "") << QByteArray("null");
        QTest::newRow("gzip we asked for") << true << gz << QByteArray("{\"items\":[1,2]}");
        QTest::newRow("gzip Qt asked for") << false << gz << QByteArray("{\"items\":[1,2]}");
    }

    void decodesAnswers()
    {
        QFETCH(bool, askForCompression);
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(QByteArray, expected);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), answer);
        HttpHeaders headers;
        if (askForCompression)
            headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
        const auto outcome = test::sendAndWait(clientFor(server, headers), HttpRequest::get(QStringLiteral("/thing")));
        QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");
        QCOMPARE(toJsonBytes(outcome.response->data), expected);
        if (askForCompression)
            QCOMPARE(server.requests().first().header("accept-encoding"), QByteArray("gzip, deflate"));
    }

    void onlyTwoHundredsAreAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("isAnswer");
        QTest::newRow("200") << 200 << true;
        QTest::newRow("204") << 204 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("300") << 300 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("422") << 422 << false;
        QTest::newRow("500") << 500 << false;
    }

    void onlyTwoHundredsAreAnswers()
    {
        QFETCH(int, status);
        QFETCH(bool, isAnswer);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"),
                  test::ScriptedResponse::json(status, Json{{"message", "from server"}}).withHeader("X-Extra", "yes"));
        const auto outcome = test::sendAndWait(clientFor(server), HttpRequest::get(QStringLiteral("/thing")));
        QCOMPARE(outcome.response.has_value(), isAnswer);
        QCOMPARE(outcome.status(), status);
        if (!isAnswer) {
            // A refusal keeps the whole answer for the caller to read.
            QCOMPARE(outcome.failure->kind(), HttpFailureKind::BadResponse);
            QVERIFY(outcome.failure->hasResponse());
            QCOMPARE(outcome.failure->response()->header("x-extra"), QByteArray("yes"));
            QCOMPARE(jsonStringAt(outcome.failure->responseData(), "message"), std::optional<QString>(QStringLiteral("from server")));
            QVERIFY(!outcome.failure->isConnectionFailure());
        }
    }

    void failureKinds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::addColumn<bool>("reachedServer");
        QTest::newRow("connection refused") << QStringLiteral("refused") << HttpFailureKind::ConnectionError << false;
        QTest::newRow("silent server") << QStringLiteral("silent") << HttpFailureKind::ReceiveTimeout << true;
        // The request got there; it may have been acted on, so it is no connection error.
        QTest::newRow("dropped after sending") << QStringLiteral("drop") << HttpFailureKind::Other << true;
        QTest::newRow("cancelled while waiting") << QStringLiteral("cancel") << HttpFailureKind::Cancelled << true;
        QTest::newRow("cancelled before sending") << QStringLiteral("precancelled") << HttpFailureKind::Cancelled << false;
    }

    void failureKinds()
    {
        QFETCH(QString, how);
        QFETCH(HttpFailureKind, kind);
        QFETCH(bool, reachedServer);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        auto slow = test::ScriptedResponse::json(200, Json{{"late", true}}, 3000);
        auto dropped = test::ScriptedResponse::json(200, Json::object());
        dropped.drop = true;
        server.on("GET", QStringLiteral("/api/v1/thing"), how == QLatin1String("drop") ? dropped : slow);

        HttpClientOptions o;
        o.baseUrl = how == QLatin1String("refused")
                        ? QStringLiteral("http://127.0.0.1:%1/api/v1").arg(test::unusedLocalPort())
                        : server.baseUrl().toString() + QStringLiteral("/api/v1");
        o.receiveTimeout = 200ms;
        auto client = HttpClient::create(o);

        HttpRequest request = HttpRequest::get(QStringLiteral("/thing"));
        auto token = CancelToken::create();
        request.withCancelToken(token);
        if (how == QLatin1String("precancelled"))
            token->cancel(QStringLiteral("gave up"));
        if (how == QLatin1String("cancel"))
            QTimer::singleShot(100, token.get(), [token] { token->cancel(QStringLiteral("POS timeout")); });

        QElapsedTimer clock;
        clock.start();
        const auto outcome = test::sendAndWait(client, request);
        QVERIFY(!outcome.response);
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), kind);
        QVERIFY(!outcome.failure->hasResponse());
        QCOMPARE(outcome.failure->statusCode(), 0);
        QCOMPARE(outcome.failure->isConnectionFailure(), kind == HttpFailureKind::ConnectionError);
        // (Qt itself sends a GET once more when the connection drops before any answer byte.)
        QCOMPARE(server.requests().isEmpty(), !reachedServer);
        QVERIFY2(clock.elapsed() < 2500, "the failure waited for the slow answer");
        if (how == QLatin1String("cancel"))
            QCOMPARE(outcome.failure->message(), QStringLiteral("POS timeout"));
    }

    void requestFinishesAfterItsClientIsReleased()
    {
        // A provider may replace its client while a request runs; the request still ends normally.
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json{{"ok", true}}, 100));
        auto client = clientFor(server);
        std::weak_ptr<HttpClient> watch = client;
        auto task = client->get(QStringLiteral("/thing"));
        client.reset();
        QVERIFY(!watch.expired());
        const HttpResponse response = QCoro::waitFor(task);
        QCOMPARE(response.statusCode, 200);
        QTRY_VERIFY(watch.expired());
    }

    void clientWithBaseAddressSendsNothingElsewhere()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        test::FakeTenantServer other;
        QVERIFY(other.start());
        const auto outcome = test::sendAndWait(
            clientFor(server, {qMakePair(QByteArray("Authorization"), QByteArray("Bearer secret"))}),
            HttpRequest::get(other.baseUrl().toString() + QStringLiteral("/steal")));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind(), HttpFailureKind::Other);
        QCOMPARE(other.requests().size(), 0);
        QCOMPARE(server.requests().size(), 0);
    }

    void failureTextsHoldNoHeaderOrBody()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/v1/login"),
                  test::ScriptedResponse::json(401, Json{{"message", "bad"}}));
        auto client = clientFor(server, {qMakePair(QByteArray("Authorization"), QByteArray("Bearer tok-SECRET-1"))});
        const auto outcome = test::sendAndWait(client, HttpRequest::post(QStringLiteral("/login"), Json{{"password", "pw-SECRET-2"}}));
        QVERIFY(outcome.failure);
        const QString text = QString::fromUtf8(outcome.failure->what()) + outcome.failure->message();
        QVERIFY2(!text.contains(QStringLiteral("SECRET")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("401")));
    }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
