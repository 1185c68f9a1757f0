// The shared HTTP stack against a real server on 127.0.0.1: what goes out, how answers come back,
// and which kind of failure each way of failing is.
#include "core/api/http_client.h"
#include "support/fake_tenant_server.h"
#include "support/test_main.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <zlib.h>

using namespace velmora;
using namespace std::chrono_literals;

// QTest keeps table cells in QVariant, so the enum needs a metatype before addColumn and QFETCH
// can carry it. The macro must stand at global scope, outside any namespace, and ahead of its
// first use as a column type.
Q_DECLARE_METATYPE(velmora::HttpFailureKind)

namespace {

// The base address ends in /api/v1, so a request for "/thing" arrives as "/api/v1/thing", the path
// the tests script on the server. The headers given here become the client's own and go out with
// each request unless the request names the same one.
std::shared_ptr<HttpClient> clientFor(const test::FakeTenantServer &server, HttpHeaders headers = {})
{
    HttpClientOptions o;
    o.baseUrl = server.baseUrl().toString() + QStringLiteral("/api/v1");
    o.headers = std::move(headers);
    return HttpClient::create(std::move(o));
}

// Takes the bytes as they are, where ScriptedResponse::json starts from a Json value, so a body
// can be broken, empty, oversized or already compressed. An empty content type adds no header at
// all.
test::ScriptedResponse raw(int status, QByteArray contentType, QByteArray body)
{
    test::ScriptedResponse r;
    r.status = status;
    r.body = std::move(body);
    if (!contentType.isEmpty())
        r.headers.append(qMakePair(QByteArray("Content-Type"), contentType));
    return r;
}

// A gzip stream that unpacks to zeros and is `size` bytes long: once the window is all zeros each
// further megabyte of zeros compresses to the same bytes, so the stream is a head and one block
// repeated (about ten gigabytes of zeros for ten megabytes). It has no end: nothing reads that far.
QByteArray gzipOfZeros(qsizetype size)
{
    // Zeroing the struct leaves zalloc, zfree and opaque null, which tells zlib to use its own
    // allocator; deflateInit2 reads them.
    z_stream zs{};
    // 15 is the largest window, 32 KB, and the added 16 asks for a gzip header instead of a zlib
    // one, to match the Content-Encoding the test announces.
    deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1 << 20, '\0');
    // Each call packs one more megabyte through the same stream state, so what it returns depends
    // on the calls before it. Deflate shrinks zeros about a thousandfold, to roughly 1 KB a
    // megabyte, so the 64 KB output takes a whole call's result at once.
    const auto chunk = [&] {
        QByteArray out(1 << 16, Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        zs.avail_in = uInt(zeros.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        // A sync flush pushes out everything taken in so far and ends on a byte boundary, which is
        // what lets a block be glued behind another. It also keeps the window, so later blocks may
        // still refer back to earlier zeros.
        deflate(&zs, Z_SYNC_FLUSH);
        // avail_out is the room left over, so the difference is what was written; without the cut
        // the uninitialised tail would end up in the stream.
        out.resize(out.size() - qsizetype(zs.avail_out));
        return out;
    };
    QByteArray stream = chunk();
    // The second call writes no gzip header and starts from a window already full of zeros, so its
    // bytes are valid after the head and after each copy of themselves.
    const QByteArray block = chunk();
    deflateEnd(&zs);
    // Only whole blocks are added: the result stops at the first length not below the size asked
    // for and may exceed it by less than one block.
    while (stream.size() < size)
        stream += block;
    return stream;
}

// Starts the request and keeps its outcome once it has one, without waiting for it.
QCoro::Task<void> keepOutcome(std::shared_ptr<HttpClient> client, HttpRequest request,
                              std::shared_ptr<std::optional<test::HttpOutcome>> into)
{
    // The parameters are taken by value because they live in the coroutine's frame, which outlasts
    // the calling statement: QCoro starts a task at once and lets it run on after the Task object
    // is dropped. The frame also holds its reference to the client until the coroutine ends, which
    // the release test below relies on.
    test::HttpOutcome o;
    try {
        auto task = client->send(std::move(request));
        o.response = co_await task;
    } catch (const HttpException &e) {
        // Nobody awaits this task, so the failure is stored as a value instead of being thrown on.
        // The shared slot is filled only after either branch, so has_value() there means the
        // request has ended.
        o.failure = e;
    }
    *into = std::move(o);
}

} // namespace

// Each test starts its own server and builds its own client, so no state passes from one test or
// data row to the next. A test scripts the answer for a path, sends, then checks both the outcome
// the client gives and the requests the server recorded.
class HttpClientTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Gives client and request a header of the same name in different case, and query values that
    // would break apart if sent unescaped, then reads everything back from what the server
    // recorded.
    void sendsMethodPathQueryBodyAndHeaders()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("POST", QStringLiteral("/api/v1/sync/batch"), test::ScriptedResponse::json(200, Json{{"ok", true}}));
        auto client = clientFor(server, {qMakePair(QByteArray("Accept"), QByteArray("application/json")),
                                         qMakePair(QByteArray("X-Sync-Push"), QByteArray("false"))});

        HttpRequest request = HttpRequest::post(QStringLiteral("/sync/batch"), Json{{"z", 1}, {"a", "ب"}});
        // The "+" in the time zone, and the "&", "=" and space in the second value, all have a
        // meaning of their own in a query, so each must be escaped to arrive as part of its value.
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
        // Decoding the one value gives the whole text back; a bare "&" would have ended it after
        // "a".
        QCOMPARE(r.query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("a&b=c d"));
        QCOMPARE(r.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
        // The request's header replaces the client's of the same name instead of doubling it.
        QCOMPARE(r.header("x-sync-push"), QByteArray("true"));
        QCOMPARE(r.header("idempotency-key"), QByteArray("key-1"));
        QCOMPARE(r.header("accept"), QByteArray("application/json"));
    }

    // The expected column is the decoded data written out again as JSON. Data that stayed text
    // therefore shows as a quoted string with its inner quotes escaped, while parsed data shows as
    // an object or array.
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
        // Qt unpacks gzip by itself only when the caller has not set Accept-Encoding. Once the
        // client names that header the packed bytes come through, and unpacking falls to the
        // client. The two rows send the same answer down both ways.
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
        // Comparing text instead of values makes member order count too: {"b":1,"a":2} must not
        // come back sorted.
        QCOMPARE(toJsonBytes(outcome.response->data), expected);
        if (askForCompression)
            QCOMPARE(server.requests().first().header("accept-encoding"), QByteArray("gzip, deflate"));
    }

    // 299 and 300 stand on either side of the border, so a test of "below 400" or of "exactly 200"
    // would fail here.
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
        // The status is read the same way whether the outcome holds an answer or a failure.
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

    // The "how" text picks the set-up in failureKinds. The last column says whether the server
    // must have recorded a request, which separates a request that never left from one that may
    // have been acted on.
    void failureKinds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::addColumn<bool>("reachedServer");
        QTest::newRow("connection refused") << QStringLiteral("refused") << HttpFailureKind::ConnectionError << false;
        QTest::newRow("server gone away") << QStringLiteral("away") << HttpFailureKind::ConnectionError << false;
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
        // The answer comes after 3000 ms, far beyond the 200 ms read time-out and the 2500 ms
        // bound checked at the end, so a failure that waited for it would be noticed.
        auto slow = test::ScriptedResponse::json(200, Json{{"late", true}}, 3000);
        auto dropped = test::ScriptedResponse::json(200, Json::object());
        dropped.drop = true;
        server.on("GET", QStringLiteral("/api/v1/thing"), how == QLatin1String("drop") ? dropped : slow);

        HttpClientOptions o;
        // For "refused" the address points at a port with no listener, while the real server still
        // runs so that its empty record can be checked.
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
        // Goes away only after its address was put into the client, so the client aims at a server
        // that was there a moment ago.
        if (how == QLatin1String("away"))
            server.goAway();
        // 100 ms falls after the request has gone out but before the 200 ms read time-out, so the
        // cancel is what ends it. The lambda's own reference keeps the token alive until the timer
        // fires.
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

    // Tests run side by side: while a server is away the port must stay bound, or a port the
    // kernel hands another test (which never shares a bound port) could be this one's, and the
    // server could not come back.
    void aServerAwayKeepsItsPort()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json{{"back", true}}));
        server.goAway();
        QTcpSocket other;
        // An exclusive bind on the same port has to fail, which shows that the port is still held
        // while the server does not answer.
        QVERIFY(!other.bind(QHostAddress::LocalHost, server.port(), QAbstractSocket::DontShareAddress));
        QVERIFY(server.comeBack());
        // The route was scripted before the server went away and is not set again, so this answer
        // also shows that routes survive the absence.
        const auto outcome = test::sendAndWait(clientFor(server), HttpRequest::get(QStringLiteral("/thing")));
        QVERIFY(outcome.response);
        QCOMPARE(outcome.status(), 200);
    }

    // Whatever the server sends, the program keeps its memory and its stack: the answer fails with
    // a failure that says why.
    void hostileAnswersFailClearly_data()
    {
        // The limit becomes the client's maxBodyBytes: 64 << 20 is 67,108,864 bytes, well above
        // the bodies in the nesting rows, so size cannot be what refuses those.
        QTest::addColumn<test::ScriptedResponse>("answer");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("reason"); // empty: the answer is taken

        const QByteArray deep = QByteArray(200000, '[') + QByteArray(200000, ']');
        QTest::newRow("200,000 nested brackets") << raw(200, "application/json", deep) << qint64(64 << 20)
                                                 << QStringLiteral("nested too deeply");
        // Builds 300 objects, one inside the other, around a single 1. It is well-formed JSON of
        // about 2 KB, so only its depth can be refused.
        QByteArray objects;
        for (int i = 0; i < 300; ++i)
            objects += "{\"a\":";
        objects += "1" + QByteArray(300, '}');
        QTest::newRow("300 nested objects") << raw(200, "application/json", objects) << qint64(64 << 20)
                                            << QStringLiteral("nested too deeply");
        // 1000 brackets are more than the 300 levels refused above, so a depth count that ignored
        // quotes would turn this answer away.
        QTest::newRow("brackets inside a text do not count")
            << raw(200, "application/json", "{\"a\":\"" + QByteArray(1000, '[') + "\"}") << qint64(64 << 20) << QString();
        // An unreadable refusal counts as kind Other without a response, not as BadResponse,
        // although its status is 422.
        QTest::newRow("a refusal nested too deeply") << raw(422, "application/json", deep) << qint64(64 << 20)
                                                     << QStringLiteral("nested too deeply");
        // The 10 MB that travel are within the 64 MB limit; only the unpacked size passes it. The
        // bytes are already packed, so the encoding header is added by hand.
        auto bomb = raw(200, "application/json", gzipOfZeros(10 << 20));
        bomb.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        QTest::newRow("10 MB gzip of zeros") << bomb << qint64(64 << 20) << QStringLiteral("too large once unpacked");
        auto cut = raw(201, "application/json", "{\"data\":{\"id\":7,\"name\":\"Tea\"}}");
        cut.cutOff = true;
        // Closed before the length it announced: a lost answer, never a short one taken as accepted.
        // Whether Qt itself reports the close depends on timing, hence the message common to both.
        QTest::newRow("an answer cut off before its length") << cut << qint64(64 << 20) << QStringLiteral("on GET /thing");
        // 3,145,728 spaces and two brackets make 3,145,730 bytes against a limit of 1,048,576. The
        // text is a valid empty array, so its size is the only ground for refusing it.
        QTest::newRow("a body over the limit") << raw(200, "application/json", "[" + QByteArray(3 << 20, ' ') + "]")
                                               << qint64(1 << 20) << QStringLiteral("too large");
    }

    void hostileAnswersFailClearly()
    {
        QFETCH(test::ScriptedResponse, answer);
        QFETCH(qint64, limit);
        QFETCH(QString, reason);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), answer);
        HttpClientOptions o;
        o.baseUrl = server.baseUrl().toString() + QStringLiteral("/api/v1");
        // Named here so that the client does the unpacking and its own limit on unpacked size is
        // what the gzip row meets.
        o.headers = {qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate"))};
        o.maxBodyBytes = limit;
        const auto outcome = test::sendAndWait(HttpClient::create(o), HttpRequest::get(QStringLiteral("/thing")));
        if (reason.isEmpty()) {
            QVERIFY2(outcome.response, outcome.failure ? outcome.failure->what() : "no answer");
            return;
        }
        QVERIFY(!outcome.response);
        QVERIFY(outcome.failure);
        // One kind covers all these refusals, so the message is what tells them apart.
        QCOMPARE(outcome.failure->kind(), HttpFailureKind::Other);
        QVERIFY2(outcome.failure->message().contains(reason), qPrintable(outcome.failure->message()));
    }

    // Every byte restarts the read time-out; the whole request still ends at its deadline.
    void aTricklingAnswerEndsAtTheDeadline()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        auto trickle = raw(200, "application/json", "[" + QByteArray(100000, ' ') + "]");
        // Pauses of 20 ms are far below the 5 s read time-out, which leaves the 60 s deadline as
        // the limit under test.
        trickle.trickleMs = 20;
        server.on("GET", QStringLiteral("/api/v1/thing"), trickle);
        // This clock moves only when advanced, so a 60 s deadline passes without a minute of
        // waiting.
        auto clock = std::make_shared<ManualClock>();
        HttpClientOptions o;
        o.baseUrl = server.baseUrl().toString() + QStringLiteral("/api/v1");
        o.receiveTimeout = 5s;
        o.totalTimeout = 60s;
        o.clock = clock;
        auto outcome = std::make_shared<std::optional<test::HttpOutcome>>();
        // Started without waiting, because the test has to move the clock while the request runs.
        keepOutcome(HttpClient::create(o), HttpRequest::get(QStringLiteral("/thing")), outcome);
        // The clock must not move before the server has the request, or the deadline could pass
        // while still connecting.
        QVERIFY(server.waitForRequests(QStringLiteral("/api/v1/thing")));
        clock->advance(59s);
        // Lets pending events run, so that a request ended too early at 59 s would show in the
        // next check.
        QCoreApplication::processEvents();
        QVERIFY(!outcome->has_value());
        // 59 s and 1 s make exactly the 60 s allowed, so the deadline counts as passed when it is
        // reached, not after.
        clock->advance(1s);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 5000);
        QVERIFY((*outcome)->failure);
        QVERIFY2((*outcome)->failure->message().contains(QStringLiteral("deadline passed")),
                 qPrintable((*outcome)->failure->message()));
        QVERIFY((*outcome)->failure->kind() == HttpFailureKind::ReceiveTimeout
                || (*outcome)->failure->kind() == HttpFailureKind::ConnectionTimeout);
        // The finished request must leave no timer behind on the clock.
        QCOMPARE(clock->pendingCount(), 0);
    }

    void requestFinishesAfterItsClientIsReleased()
    {
        // A provider may replace its client while a request runs; the request still ends normally.
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json{{"ok", true}}, 100));
        auto client = clientFor(server);
        // A weak reference watches the client without prolonging its life.
        std::weak_ptr<HttpClient> watch = client;
        auto task = client->get(QStringLiteral("/thing"));
        client.reset();
        // The caller's reference is gone, so the client is alive only because the running request
        // holds it.
        QVERIFY(!watch.expired());
        const HttpResponse response = QCoro::waitFor(task);
        QCOMPARE(response.statusCode, 200);
        // The last reference may go a little after the response is handed over, hence the retry
        // instead of a single check.
        QTRY_VERIFY(watch.expired());
    }

    // The waiter of a request that is cut short may hold the last reference to its client (a
    // scope being disposed cancels its work that way): the client goes only once the cut is done.
    void aRequestCutShortAfterItsClientIsReleased_data()
    {
        QTest::addColumn<bool>("byCancel");
        QTest::addColumn<HttpFailureKind>("kind");
        QTest::newRow("cancelled") << true << HttpFailureKind::Cancelled;
        QTest::newRow("past its deadline") << false << HttpFailureKind::ReceiveTimeout;
    }

    void aRequestCutShortAfterItsClientIsReleased()
    {
        QFETCH(bool, byCancel);
        QFETCH(HttpFailureKind, kind);
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/thing"), test::ScriptedResponse::json(200, Json{{"late", true}}, 3000));
        // Both rows use the manual clock. The cancel row never advances it, so its deadline cannot
        // be what ends the request.
        auto clock = std::make_shared<ManualClock>();
        HttpClientOptions o;
        o.baseUrl = server.baseUrl().toString() + QStringLiteral("/api/v1");
        o.totalTimeout = 60s;
        o.clock = clock;
        auto client = HttpClient::create(o);
        std::weak_ptr<HttpClient> watch = client;
        auto token = CancelToken::create();
        HttpRequest request = HttpRequest::get(QStringLiteral("/thing"));
        request.withCancelToken(token);
        auto outcome = std::make_shared<std::optional<test::HttpOutcome>>();
        // Moving the client in leaves the test with only the weak reference, so the coroutine
        // frame holds the waiter's last one and gives it up as the failure is delivered.
        keepOutcome(std::move(client), std::move(request), outcome);
        QVERIFY(server.waitForRequests(QStringLiteral("/api/v1/thing")));
        if (byCancel)
            token->cancel(QStringLiteral("the scope ended"));
        else
            clock->advance(60s);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->has_value(), 5000);
        QVERIFY((*outcome)->failure);
        const HttpFailureKind got = (*outcome)->failure->kind();
        // The deadline may be reported as either time-out kind; a cancel must be reported as
        // Cancelled and nothing else.
        QVERIFY2(got == kind || (!byCancel && got == HttpFailureKind::ConnectionTimeout),
                 qPrintable((*outcome)->failure->message()));
        // Checks the other direction too: a request cut short must not keep its client alive for
        // good.
        QTRY_VERIFY(watch.expired());
    }

    // The request carries a full address on a second server. It must fail before anything is sent,
    // so that neither server records a request and the Authorization header goes nowhere.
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

    // The header value and the body each contain the word SECRET, so one search over both failure
    // texts finds a leak of either.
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
        // The status has to be in the text, which also rules out passing the search above with an
        // empty message.
        QVERIFY(text.contains(QStringLiteral("401")));
    }
};

VELMORA_TEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
