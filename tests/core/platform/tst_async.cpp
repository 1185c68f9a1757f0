// How program logic waits: a coroutine on the UI thread awaits an HTTP reply and a result computed
// on another thread, without blocking and without a nested event loop in the program code.
#include "core/platform/json.h"
#include "support/fake_tenant_server.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

struct Fetched {
    int status = 0;
    Json body;
    bool workedOffThread = false;
};

QCoro::Task<Fetched> fetchAndCount(QNetworkAccessManager &nam, QUrl url)
{
    Fetched out;
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(co_await nam.get(request));
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = parseJson(reply->readAll()).value_or(Json());
    const auto uiThread = QThread::currentThread();
    // Work that must not run on the UI thread is awaited as a future.
    const auto items = out.body["items"];
    // Named, not a temporary inside co_await: GCC 12 destroys such temporaries twice.
    auto summed = QtConcurrent::run([items, uiThread] {
        int sum = 0;
        for (const auto &v : items)
            sum += v.get<int>();
        return QThread::currentThread() != uiThread ? sum : -1;
    });
    const int total = co_await summed;
    out.workedOffThread = total == 6;
    co_return out;
}

} // namespace

class AsyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coroutineAwaitsAReplyAndAWorkerResult()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        server.on("GET", QStringLiteral("/api/v1/items"),
                  test::ScriptedResponse::json(200, Json{{"z", 1}, {"items", {1, 2, 3}}}, 50));
        QNetworkAccessManager nam;
        QUrl url = server.baseUrl();
        url.setPath(QStringLiteral("/api/v1/items"));
        const Fetched f = QCoro::waitFor(fetchAndCount(nam, url));
        QCOMPARE(f.status, 200);
        QVERIFY(f.workedOffThread);
        QCOMPARE(server.requestsTo(QStringLiteral("/api/v1/items")).size(), 1);
        // Member order of the answer is kept.
        QCOMPARE(f.body.begin().key(), std::string("z"));
    }

    void timersAreAwaitedWithoutBlocking()
    {
        bool ticked = false;
        QTimer other;
        QObject::connect(&other, &QTimer::timeout, [&] { ticked = true; });
        other.start(5);
        auto wait = []() -> QCoro::Task<void> { co_await QCoro::sleepFor(40ms); };
        QCoro::waitFor(wait());
        QVERIFY(ticked); // the event loop kept running while the coroutine waited
    }

    void fakeServerScriptsStatusesInOrderAndGzip()
    {
        test::FakeTenantServer server;
        QVERIFY(server.start());
        auto limited = test::ScriptedResponse::json(429, Json{{"message", "slow down"}});
        limited.withHeader("retry-after", "1");
        server.on("POST", QStringLiteral("/api/v1/sync/*"), limited);
        auto ok = test::ScriptedResponse::json(200, Json{{"ok", true}});
        ok.gzip = true;
        server.on("POST", QStringLiteral("/api/v1/sync/*"), ok);

        QNetworkAccessManager nam;
        auto post = [&](QString path) -> QCoro::Task<std::pair<int, QByteArray>> {
            QUrl url = server.baseUrl();
            url.setPath(path);
            QNetworkRequest req(url);
            req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
            std::unique_ptr<QNetworkReply> reply(co_await nam.post(req, QByteArray("{\"a\":1}")));
            co_return std::pair{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        };
        auto first = QCoro::waitFor(post(QStringLiteral("/api/v1/sync/batch")));
        auto second = QCoro::waitFor(post(QStringLiteral("/api/v1/sync/batch")));
        QCOMPARE(first.first, 429);
        QCOMPARE(second.first, 200);
        // Qt asks for and decodes gzip itself when the request did not set Accept-Encoding.
        QCOMPARE(second.second, QByteArray("{\"ok\":true}"));
        const auto recorded = server.requests();
        QCOMPARE(recorded.size(), 2);
        QCOMPARE(recorded[0].method, QByteArray("POST"));
        QCOMPARE(recorded[0].header("content-type"), QByteArray("application/json"));
        QCOMPARE(recorded[0].body, QByteArray("{\"a\":1}"));
    }
};

VELMORA_TEST_GUILESS_MAIN(AsyncTest)
#include "tst_async.moc"
