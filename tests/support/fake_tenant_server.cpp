#include "support/fake_tenant_server.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

namespace velmora::test {

namespace {
// A status outside the table still goes out, with the phrase "Status": clients act on the number,
// and the phrase is only informative.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The result is the first half of a route's key and is compared exactly, so on() and onHandler()
// need the same upper-case spelling: a route set for "get" is not found.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}
// The body with the member at the pointer given a value of another type: a scalar becomes an
// object holding it, an object or array a string. A body that is not JSON, or lacks the member,
// is sent as it is.
QByteArray withWrongType(const QByteArray &body, const std::string &field)
{
    std::optional<Json> parsed = parseJson(body);
    // An empty pointer would name the whole document, so it is turned away here together with
    // bodies that do not parse.
    if (!parsed || field.empty())
        return body;
    try {
        // A malformed pointer, such as one without its leading slash, throws here; the catch below
        // then leaves the body as it was.
        const Json::json_pointer at(field);
        if (!parsed->contains(at))
            return body;
        Json &member = (*parsed)[at];
        // With {"data":{"id":7}}, "/data/id" gives {"data":{"id":{"value":7}}} and "/data" gives
        // {"data":"not-an-object"}. A null counts as a scalar and is wrapped too.
        if (member.is_structured())
            member = "not-" + std::string(member.is_object() ? "an-object" : "a-list");
        else
            member = Json{{"value", member}};
    } catch (const std::exception &) {
        return body;
    }
    return toJsonBytes(*parsed);
}

} // namespace

QByteArray gzipCompress(const QByteArray &data)
{
    z_stream zs{};
    // The 15 is the largest window and the added 16 makes zlib write a gzip header and trailer;
    // without it the stream would not be what Content-Encoding: gzip announces.
    deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    // deflateBound gives the most the compressed data can take, so the single Z_FINISH call below
    // needs no loop. It depends on the settings made by deflateInit2 and must come after it.
    out.resize(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size())) + 32));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

ScriptedResponse ScriptedResponse::json(int status, const Json &body, int delayMs)
{
    ScriptedResponse r;
    r.status = status;
    r.body = toJsonBytes(body);
    r.delayMs = delayMs;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return r;
}

ScriptedResponse ScriptedResponse::text(int status, const QByteArray &body)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("text/plain")));
    return r;
}

FakeTenantServer::FakeTenantServer(QObject *parent) : QAbstractHttpServer(parent)
{
    // Sent when no route with a script or a handler fits, which includes a route whose script was
    // cleared and that has no handler.
    _fallback = ScriptedResponse::json(404, Json{{"message", "Not found"}});
}

namespace {

// A socket bound to the port on 127.0.0.1 (a free one for 0) and never listening, or -1. While it
// is open the kernel refuses connections to the port, as to a port nobody holds, and hands the
// port to no other socket that asks for a free one or binds without sharing. It allows reuse, so
// a server may still listen on the port while it is held.
int holdLoopbackPort(quint16 port)
{
    // Close-on-exec keeps the descriptor out of programs the test starts; one that inherited it
    // would keep the port bound after it is closed here.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

} // namespace

FakeTenantServer::~FakeTenantServer()
{
    // The held descriptor is a plain number that no Qt object owns, so it has to be closed here.
    releasePort();
}

bool FakeTenantServer::start(quint16 port)
{
    // listen() gives the port really bound, or 0 on failure. For a request of port 0 this is the
    // number the system chose, and baseUrl() and comeBack() rely on it.
    _port = listen(QHostAddress::LocalHost, port);
    return _port != 0;
}

QUrl FakeTenantServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

void FakeTenantServer::goAway()
{
    for (QTcpServer *server : servers()) {
        // Closing stops new connections but leaves accepted ones open, so those are cut one by one
        // afterwards.
        server->close();
        // An accepted connection is the listening server's child until it closes.
        for (QTcpSocket *socket : server->findChildren<QTcpSocket *>())
            socket->abort();
    }
    // A second call must not overwrite the descriptor already held, and a server that never
    // started has no port to keep: holding port 0 would take an arbitrary one.
    if (_heldPort >= 0 || _port == 0)
        return;
    // This has to follow the closing above, since the port cannot be bound while a socket still
    // listens on it.
    _heldPort = holdLoopbackPort(_port);
}

bool FakeTenantServer::comeBack()
{
    bool listening = true;
    // The earlier result stands last in the condition so that each server tries to listen even
    // after another one failed.
    for (QTcpServer *server : servers())
        listening = (server->isListening() || server->listen(QHostAddress::LocalHost, _port)) && listening;
    // Released only after listening was tried, so the port is not free for another process in
    // between.
    releasePort();
    return listening;
}

void FakeTenantServer::releasePort()
{
    if (_heldPort >= 0)
        ::close(_heldPort);
    _heldPort = -1;
}

QString FakeTenantServer::hostAndPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(_port);
}

ApiSettings FakeTenantServer::apiSettings()
{
    ApiSettings s;
    // The address is fixed at this call, so start() must have succeeded first. It stays valid over
    // goAway() and comeBack(), which keep the port.
    const QString base = baseUrl().toString();
    // The settings may outlive the server; the function then still returns the address but records
    // no domain.
    QPointer<FakeTenantServer> self(this);
    s.tenantBase = [self, base](const QString &domain) -> QString {
        if (self)
            self->_domainsAsked.append(domain);
        return base + QStringLiteral("/api/v1");
    };
    s.centralBase = base + QStringLiteral("/api/central");
    return s;
}

namespace {
// Taking the task by value keeps it alive in this coroutine while it is awaited. Only an
// HttpException becomes a value; an exception of another type still leaves the task.
QCoro::Task<HttpOutcome> settle(QCoro::Task<HttpResponse> request)
{
    HttpOutcome out;
    try {
        out.response = co_await request;
    } catch (const HttpException &e) {
        out.failure = e;
    }
    co_return out;
}
} // namespace

HttpOutcome sendAndWait(std::shared_ptr<HttpClient> client, HttpRequest request)
{
    // The client is taken as a shared pointer by value, so it lives at least until the wait is
    // over.
    return waitForOutcome(client->send(std::move(request)));
}

HttpOutcome waitForOutcome(QCoro::Task<HttpResponse> request)
{
    return QCoro::waitFor(settle(std::move(request)));
}

quint16 unusedLocalPort()
{
    // The port stays held until the executable ends: a port given up at once could be handed to
    // a server of a test running beside this one, which would then answer.
    const int held = holdLoopbackPort(0);
    if (held < 0)
        return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Binding to port 0 left the choice to the kernel, so the number is read back from the socket.
    if (::getsockname(held, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(held);
        return 0;
    }
    return ntohs(address.sin_port);
}

void FakeTenantServer::on(const QByteArray &method, const QString &path, ScriptedResponse response)
{
    // The route is created on first use. A handler already set stays underneath and is asked again
    // once clearScript() empties the queue.
    _routes[{method, path}].queue.push_back(std::move(response));
}

void FakeTenantServer::clearScript(const QByteArray &method, const QString &path)
{
    // Looked up with find, so clearing an unknown route does not create an empty one.
    const auto route = _routes.find({method, path});
    if (route != _routes.end())
        route->second.queue.clear();
}

void FakeTenantServer::onHandler(const QByteArray &method, const QString &path, Handler handler)
{
    Route &route = _routes[{method, path}];
    // The order of calls matters: on() before this loses its script, while on() after it lays a
    // script over the handler.
    route.queue.clear();
    route.handler = std::move(handler);
}

// Compares the path literally: "*" and "{name}" have no special meaning here, unlike in
// requestsMatching().
QList<RecordedRequest> FakeTenantServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> out;
    for (const auto &r : _requests)
        if (r.path == path)
            out.append(r);
    return out;
}

bool FakeTenantServer::pathMatches(const QString &pattern, const QString &path, QHash<QString, QString> *params)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return path.startsWith(pattern.chopped(1));
    if (!pattern.contains(QLatin1Char('{')))
        return pattern == path;
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    // "/orders/{id}" splits into three pieces, the first one empty. "/orders/7" has three as well
    // and gives id = 7; "/orders/7/refunds" has four and is refused.
    if (want.size() != have.size())
        return false;
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString &w = want[i];
        if (w.startsWith(QLatin1Char('{')) && w.endsWith(QLatin1Char('}'))) {
            // "/orders/" also splits into three pieces, the last one empty, and must not pass as
            // an order without an id.
            if (have[i].isEmpty())
                return false;
            found.insert(w.mid(1, w.size() - 2), have[i]);
        } else if (w != have[i]) {
            return false;
        }
    }
    // Filled only once every segment has matched, so a failed attempt leaves the caller's hash
    // untouched.
    if (params)
        *params = std::move(found);
    return true;
}

QList<RecordedRequest> FakeTenantServer::requestsMatching(const QString &pattern) const
{
    QList<RecordedRequest> out;
    for (const auto &r : _requests)
        if (pathMatches(pattern, r.path))
            out.append(r);
    return out;
}

// The pattern is taken by value because the coroutine outlives the caller's expression. The count
// must be at least 1, as it indexes the matches.
QCoro::Task<RecordedRequest> FakeTenantServer::waitForRequest(QString pattern, int count)
{
    for (;;) {
        // Counted anew after each signal, since the signal comes for every request, matching or
        // not. If more than `count` have arrived, the result is still the one at that position,
        // not the latest.
        const auto matching = requestsMatching(pattern);
        if (matching.size() >= count)
            co_return matching.at(count - 1);
        auto arrived = qCoro(this, &FakeTenantServer::requestReceived);
        co_await arrived;
    }
}

bool FakeTenantServer::waitForRequests(const QString &pattern, int count, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor([&] { return requestsMatching(pattern).size() >= count; }, int(timeout.count()));
}

void FakeTenantServer::holdReplies(const QString &pattern)
{
    // Patterns add up over several calls; stopHolding() drops them all together.
    _holdPatterns.append(pattern);
}

bool FakeTenantServer::releaseNext()
{
    if (_held.empty())
        return false;
    Held held = std::move(_held.front());
    _held.pop_front();
    // Goes straight to _send, so a delay set on a held answer is not applied. An answer whose
    // client has gone is dropped there but still counts as released.
    _send(held.socket, std::move(held.response));
    return true;
}

int FakeTenantServer::releaseAll()
{
    int released = 0;
    while (releaseNext())
        ++released;
    return released;
}

void FakeTenantServer::failNext(InjectedFailure failure, const QString &pattern)
{
    _failures.push_back({pattern, failure});
}

FakeTenantServer::Route *FakeTenantServer::_match(const QByteArray &method, const QString &path,
                                                  QHash<QString, QString> &params)
{
    // A test's scripted answers come before the routes that compute one, whatever their pattern:
    // a script laid over the tenant's own route for the same request is what the test wants sent.
    for (const bool scripted : {true, false}) {
        const auto eligible = [scripted](const Route &route) { return scripted ? !route.queue.empty() : bool(route.handler); };
        auto exact = _routes.find({method, path});
        if (exact != _routes.end() && eligible(exact->second))
            return &exact->second;
        // Then a route with {name} segments (the one with the fewest of them), then the longest prefix.
        Route *best = nullptr;
        qsizetype bestHoles = -1;
        for (auto &[key, route] : _routes) {
            if (key.first != method || key.second.endsWith(QLatin1Char('*')) || !key.second.contains(QLatin1Char('{'))
                || !eligible(route))
                continue;
            QHash<QString, QString> found;
            if (!pathMatches(key.second, path, &found))
                continue;
            // For "/orders/7/refunds", "/orders/{id}/refunds" with one hole beats
            // "/{kind}/{id}/refunds" with two. On a tie the first in the map's order stays.
            if (!best || found.size() < bestHoles) {
                best = &route;
                // Read before the next line moves the hash away.
                bestHoles = found.size();
                params = std::move(found);
            }
        }
        if (best)
            return best;
        // Starting below zero lets a bare "*", whose prefix has length 0, win when nothing longer
        // fits.
        qsizetype bestLen = -1;
        for (auto &[key, route] : _routes) {
            if (key.first != method || !key.second.endsWith(QLatin1Char('*')) || !eligible(route))
                continue;
            const QString prefix = key.second.chopped(1);
            if (path.startsWith(prefix) && prefix.size() > bestLen) {
                best = &route;
                bestLen = prefix.size();
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

bool FakeTenantServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    RecordedRequest rec;
    rec.method = methodName(request.method());
    rec.path = request.url().path();
    rec.query = request.query();
    for (const auto &h : request.headers())
        rec.headers.insert(h.first.toLower(), h.second);
    rec.body = request.body();
    // Matched before the request is recorded, so that the stored copy and the signal both carry
    // the {name} values.
    Route *route = _match(rec.method, rec.path, rec.params);
    _requests.append(rec);
    // Emitted after recording, because waitForRequest() looks through the recorded requests when
    // it wakes. A slot may add routes here: the map does not move its entries, so the route
    // pointer stays valid.
    Q_EMIT requestReceived(rec);

    std::optional<InjectedFailure> failure;
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        // The oldest failure whose pattern fits is used up, even if others stand before it in the
        // queue. The loop must end after the erase, which invalidates the iterator.
        if (pathMatches(it->pattern, rec.path)) {
            failure = it->failure;
            _failures.erase(it);
            break;
        }
    }
    if (!failure && _picker)
        failure = _picker(rec);

    ScriptedResponse response = _fallback;
    std::optional<ScriptedResponse> refused = _gate ? _gate(rec) : std::nullopt;
    // A status failure outranks the gate, and the gate outranks the route. In both cases the route
    // is not consulted, so its script does not advance and its handler stores nothing.
    if (failure && failure->kind == InjectedFailure::Kind::Status) {
        response = ScriptedResponse::json(failure->status, Json{{"message", "Injected failure"}});
        if (failure->status == 429)
            response.withHeader("Retry-After", "1");
    } else if (refused) {
        response = std::move(*refused);
    } else if (route) {
        if (!route->queue.empty()) {
            response = route->queue.front();
            // The answer is copied and the last one stays queued: a script of A, B answers A, B, B
            // and so on.
            if (route->queue.size() > 1)
                route->queue.pop_front();
        } else if (route->handler) {
            // A handler that fails is a server error, not the end of the test executable.
            try {
                response = route->handler(rec);
            } catch (const std::exception &e) {
                qWarning("FakeTenantServer: %s %s failed: %s", rec.method.constData(), qPrintable(rec.path), e.what());
                response = ScriptedResponse::json(500, Json{{"message", std::string("Server error: ") + e.what()}});
            }
        }
    }
    // The failures from here on spoil whatever answer was settled above, be it a route's, the
    // gate's refusal or the fallback.
    if (failure && failure->kind == InjectedFailure::Kind::DropAfterHandling)
        response.cutOff = true;
    if (failure && failure->kind == InjectedFailure::Kind::MalformedBody) {
        // A refusal stays a refusal: only the body is spoiled.
        if (response.status >= 200 && response.status <= 299)
            response.status = 200;
        response.body = "{\"data\": [{\"id\": 1, \"name\": ";
    }
    // The longer delay wins, so a scripted delay is never shortened.
    if (failure && failure->kind == InjectedFailure::Kind::LateAnswer)
        response.delayMs = std::max(response.delayMs, failure->delayMs);
    // _send works out Content-Length from the shortened body, so the client receives a complete
    // reply, and the damage shows only when it is parsed. A body of 101 bytes becomes 50.
    if (failure && failure->kind == InjectedFailure::Kind::TruncatedBody)
        response.body = response.body.left(response.body.size() / 2);
    if (failure && failure->kind == InjectedFailure::Kind::WrongType)
        response.body = withWrongType(response.body, failure->field);

    // Becomes null if the socket is destroyed while the answer waits in the queue or on the timer.
    QPointer<QTcpSocket> guard(socket);
    const bool hold = std::any_of(_holdPatterns.begin(), _holdPatterns.end(),
                                  [&](const QString &p) { return pathMatches(p, rec.path); });
    // Holding is decided before the delay, so a held answer starts no timer.
    if (hold)
        _held.push_back({guard, std::move(response)});
    else if (response.delayMs > 0)
        QTimer::singleShot(response.delayMs, this, [this, guard, response] { _send(guard, response); });
    else
        _send(guard, response);
    // Tells the base class that the request was taken, even when its answer is still waiting.
    return true;
}

// The base class requires this override; it has nothing to do because handleRequest() accepts
// every request.
void FakeTenantServer::missingHandler(const QHttpServerRequest &, QTcpSocket *) {}

void FakeTenantServer::_send(QPointer<QTcpSocket> socket, ScriptedResponse response)
{
    // The client may have given up (a cancelled or timed-out request) before a delayed answer.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Not a byte is written, so the client sees a closed connection instead of a partial answer.
    if (response.drop) {
        socket->abort();
        return;
    }
    QByteArray body = response.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        head += h.first + ": " + h.second + "\r\n";
    if (response.gzip) {
        // Compressed before any length is worked out, since Content-Length counts the bytes as
        // sent.
        body = gzipCompress(body);
        head += "Content-Encoding: gzip\r\n";
    }
    if (response.cutOff) {
        // The extra 64 bytes make the reply fall short even for an empty body. A body of 200 bytes
        // announces 264 and sends 100.
        head += "Content-Length: " + QByteArray::number(body.size() + 64) + "\r\n\r\n";
        socket->write(head + body.left(body.size() / 2));
        // Unlike abort(), this lets the bytes already written go out before the connection closes.
        socket->disconnectFromHost();
        return;
    }
    // The connection stays open afterwards, so this length is what tells the client where the body
    // ends.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    if (response.trickleMs > 0) {
        socket->write(head);
        // Owned by the socket, so the timer goes away with the connection.
        auto *drip = new QTimer(socket);
        // Shared because the lambda holds its captures as constants, while the count must grow
        // from one tick to the next.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(drip, &QTimer::timeout, socket, [drip, socket, body, sent] {
            // With a body of 3 bytes and a step of 10 ms, the bytes leave at about 10, 20 and 30
            // ms, and the tick at 40 ms stops the timer.
            if (!socket || *sent >= body.size()) {
                drip->stop();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        drip->start(response.trickleMs);
        return;
    }
    socket->write(head + body);
}

} // namespace velmora::test
