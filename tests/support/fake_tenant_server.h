#pragma once

#include "core/api/api_settings.h"
#include "core/api/http_client.h"
#include "core/platform/json.h"

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QTcpSocket;

namespace velmora::test {

struct RecordedRequest {
    QByteArray method;  // "GET", "POST", ...
    QString path;       // "/api/v1/login"
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QHash<QString, QString> params; // the {name} segments of the route that answered it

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
    // Send the head and the start of the body, then close: the answer is lost in transit (a client
    // cannot resend it as it may a request that met a closed connection before any answer).
    bool cutOff = false;
    // Send the head at once and then the body one byte every this many milliseconds (0: all at
    // once): a server that is never quiet long enough for a read time-out.
    int trickleMs = 0;

    static ScriptedResponse json(int status, const Json &body, int delayMs = 0);
    static ScriptedResponse text(int status, const QByteArray &body);
    ScriptedResponse &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
        return *this;
    }
};

// A failure the server plays instead of (or on top of) its answer to one request.
struct InjectedFailure {
    enum class Kind {
        Status,            // answers the status without handling the request (nothing is stored)
        DropAfterHandling, // handles the request (a create is stored), then the connection breaks mid-answer
        MalformedBody,     // handles the request, then answers 200 (a refusal: its status) with a body that is not JSON
        LateAnswer,        // handles the request, then answers only after delayMs (past a client's time-out)
        TruncatedBody,     // handles the request, then sends the first half of its body as the whole answer
        WrongType,         // handles the request, then the member at `field` of the answer has another type
    };
    Kind kind = Kind::Status;
    int status = 500;
    int delayMs = 0;
    // A JSON pointer ("/data/id") into the answer's body; a missing member is left as it is.
    std::string field;

    static InjectedFailure withStatus(int status) { return {Kind::Status, status}; }
    static InjectedFailure dropAfterHandling() { return {Kind::DropAfterHandling, 0}; }
    static InjectedFailure malformedBody() { return {Kind::MalformedBody, 200}; }
    static InjectedFailure lateAnswer(int delayMs) { return {Kind::LateAnswer, 0, delayMs}; }
    static InjectedFailure truncatedBody() { return {Kind::TruncatedBody, 0}; }
    static InjectedFailure wrongType(std::string field) { return {Kind::WrongType, 0, 0, std::move(field)}; }
};

// A tenant (or central) server on 127.0.0.1 for integration tests. Records every request and
// answers from a per-test script. Route paths (and the patterns of holds, failures and waits) match
// a path exactly, or segment by segment with "{name}" standing for any one segment (its value is
// in RecordedRequest::params), or, ending in "*", every path with that prefix. Scripted responses
// for one route are used in order; the last one repeats. A request a script matches gets the
// script's answer before any handler (onHandler) is asked, however specific the handler's pattern:
// a test scripts over the routes a server computes. A handler set for a route drops its script.
class FakeTenantServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit FakeTenantServer(QObject *parent = nullptr);
    ~FakeTenantServer() override;

    // Listens on 127.0.0.1 on the port (a free one for 0); returns false when it cannot. A server
    // given a certificate through sslSetup() first speaks HTTPS.
    bool start(quint16 port = 0);
    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>"
    QUrl baseUrl() const;
    // Stops listening and cuts the connections a client keeps open between requests, so the next
    // request finds no server at all: an earlier screen's keep-alive connection would carry it.
    // The port stays held (bound, never listening) until comeBack() or the end: a test running
    // beside this one could otherwise take it meanwhile, and this server could not come back.
    void goAway();
    // Listens again on the same port after goAway(); false when it cannot.
    bool comeBack();
    // "127.0.0.1:<port>": what a test passes where a tenant domain goes.
    QString hostAndPort() const;

    void on(const QByteArray &method, const QString &path, ScriptedResponse response);
    // Drops the scripted answers of the route, so that its handler answers again.
    void clearScript(const QByteArray &method, const QString &path);
    void onHandler(const QByteArray &method, const QString &path, Handler handler);
    void setFallback(ScriptedResponse response) { _fallback = std::move(response); }
    // Asked before any route: an answer refuses the request unhandled (a missing sign-in, say).
    using Gate = std::function<std::optional<ScriptedResponse>(const RecordedRequest &)>;
    void setGate(Gate gate) { _gate = std::move(gate); }

    // Client settings that send every tenant domain and the central interface here
    // ("<baseUrl>/api/v1" and "<baseUrl>/api/central"), with a "retry-after" second of 1 ms. Each
    // tenant domain a client was built for is remembered in tenantDomainsAsked().
    ApiSettings apiSettings();
    QStringList tenantDomainsAsked() const { return _domainsAsked; }

    QList<RecordedRequest> requests() const { return _requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    // The requests whose path matches the pattern (see above), in arrival order.
    QList<RecordedRequest> requestsMatching(const QString &pattern) const;
    void clearRequests() { _requests.clear(); }

    // Completes once `count` requests matching the pattern have arrived (counting those already
    // recorded), with the last of them.
    QCoro::Task<RecordedRequest> waitForRequest(QString pattern, int count = 1);
    // The same for a test function: runs the event loop until then or until the time is up.
    bool waitForRequests(const QString &pattern, int count = 1,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The answers to requests matching the pattern ("*" for all) are held once the request has been
    // handled (a create is stored), until released. Held answers are kept in arrival order.
    void holdReplies(const QString &pattern = QStringLiteral("*"));
    // Answers arriving from now on are sent at once again; the held ones stay held.
    void stopHolding() { _holdPatterns.clear(); }
    int heldCount() const { return int(_held.size()); }
    // Sends the oldest held answer (false when none is held), or every held answer.
    bool releaseNext();
    int releaseAll();

    // The next request (matching the pattern, when one is given) meets the failure instead of its
    // answer; failures queued for the same request wait for the following ones.
    void failNext(InjectedFailure failure, const QString &pattern = QStringLiteral("*"));
    // Asked about every request that no failNext() failure is waiting for: the failure it meets, or
    // none for its plain answer. A test that fails requests at random sets one; null clears it.
    using FailurePicker = std::function<std::optional<InjectedFailure>(const RecordedRequest &)>;
    void setFailurePicker(FailurePicker picker) { _picker = std::move(picker); }

    // Whether the path matches the pattern; a match fills params with the pattern's {name} segments.
    static bool pathMatches(const QString &pattern, const QString &path, QHash<QString, QString> *params = nullptr);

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
    Route *_match(const QByteArray &method, const QString &path, QHash<QString, QString> &params);
    void _send(QPointer<QTcpSocket> socket, ScriptedResponse response);

    struct Held {
        QPointer<QTcpSocket> socket;
        ScriptedResponse response;
    };
    struct PendingFailure {
        QString pattern;
        InjectedFailure failure;
    };

    void releasePort();

    quint16 _port = 0;
    int _heldPort = -1; // the socket that keeps the port while the server is away
    std::map<std::pair<QByteArray, QString>, Route> _routes;
    QList<RecordedRequest> _requests;
    ScriptedResponse _fallback;
    Gate _gate;
    QStringList _domainsAsked;
    QStringList _holdPatterns;
    std::deque<Held> _held;
    std::deque<PendingFailure> _failures;
    FailurePicker _picker;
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

// A port on 127.0.0.1 that nothing listens on (connections to it are refused), held for the rest
// of the executable so that no other free port asked for is this one; a server may still be
// started on it. 0 when none could be had.
quint16 unusedLocalPort();

// Gzip-compresses data (the format Content-Encoding: gzip names).
QByteArray gzipCompress(const QByteArray &data);

} // namespace velmora::test

// Declared here, once: several tests take them from their data tables, and two declarations in one
// batch of test files would clash.
Q_DECLARE_METATYPE(velmora::test::ScriptedResponse)
Q_DECLARE_METATYPE(velmora::test::InjectedFailure)
