#pragma once

#include "core/api/api_settings.h"
#include "core/api/http_client.h"
#include "core/platform/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>

class QTcpSocket;

namespace velmora::test {

struct RecordedRequest {
    QByteArray method;  // "GET", "POST", ...
    QString path;       // "/api/v1/login"
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    std::optional<Json> json() const { return parseJson(body); }
};

struct ScriptedResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;   // answer only after this long
    bool gzip = false; // send the body gzip-compressed with Content-Encoding: gzip
    bool drop = false; // close the connection without answering

    static ScriptedResponse json(int status, const Json &body, int delayMs = 0);
    static ScriptedResponse text(int status, const QByteArray &body);
    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

// A tenant (or central) server on 127.0.0.1 for integration tests. Records every request and
// answers from a per-test script. A path ending in "*" matches every path with that prefix.
// Scripted responses for one route are used in order; the last one repeats.
class FakeTenantServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit FakeTenantServer(QObject *parent = nullptr);

    // Listens on 127.0.0.1 on a free port; returns false when it cannot.
    bool start();
    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // "127.0.0.1:<port>": what a test passes where a tenant domain goes.
    QString hostAndPort() const;

    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    void onHandler(const QByteArray &method, const QString &path, Handler handler);
    void setFallback(ScriptedResponse response) { _fallback = std::move(response); }

    // Client settings that send every tenant domain and the central interface here
    // ("<baseUrl>/api/v1" and "<baseUrl>/api/central"), with a "retry-after" second of 1 ms. Each
    // tenant domain a client was built for is remembered in tenantDomainsAsked().
    ApiSettings apiSettings();
    QStringList tenantDomainsAsked() const { return _domainsAsked; }

    QList<RecordedRequest> requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { _requests.clear(); }

Q_SIGNALS:
    void requestReceived(const velmora::test::RecordedRequest &request);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        std::deque<ScriptedResponse> queue;
        Handler handler;
    };
    Route *_match(const QByteArray &method, const QString &path);
    void _send(QPointer<QTcpSocket> socket, ScriptedResponse response);

    quint16 _port = 0;
    std::map<std::pair<QByteArray, QString>, Route> _routes;
    QList<RecordedRequest> _requests;
    ScriptedResponse _fallback;
    QStringList _domainsAsked;
};

// What one request through a client came to: an answer, or the failure it threw.
struct HttpOutcome {
    std::optional<HttpResponse> response;
    std::optional<HttpException> failure;

    int status() const { return response ? response->statusCode : (failure ? failure->statusCode() : 0); }
};

// Sends the request and runs the event loop until it has ended.
HttpOutcome sendAndWait(std::shared_ptr<HttpClient> client, HttpRequest request);
// Runs the event loop until a request already started has ended. (QCoro::waitFor never returns
// from a task that throws, so a request that may fail is awaited through this.)
HttpOutcome waitForOutcome(QCoro::Task<HttpResponse> request);

// A port on 127.0.0.1 that nothing listens on (connections to it are refused).
quint16 unusedLocalPort();

// Gzip-compresses data (the format Content-Encoding: gzip names).
QByteArray gzipCompress(const QByteArray &data);

} // namespace velmora::test
