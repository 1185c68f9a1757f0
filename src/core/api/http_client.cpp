#include "core/api/http_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

namespace velmora {

// ---- request and response ----

namespace {

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void setHeader(HttpHeaders &headers, const QByteArray &name, const QByteArray &value)
{
    for (auto &h : headers) {
        if (sameName(h.first, name)) {
            h.second = value;
            return;
        }
    }
    headers.append(qMakePair(name, value));
}

QByteArray headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

HttpRequest makeRequest(QByteArray method, QString path, std::optional<Json> body)
{
    HttpRequest r;
    r.method = std::move(method);
    r.path = std::move(path);
    r.body = std::move(body);
    return r;
}

HttpRequest withHeaders(HttpRequest r, HttpHeaders headers)
{
    r.headers = std::move(headers);
    return r;
}

} // namespace

HttpRequest HttpRequest::get(QString path, HttpQuery query)
{
    HttpRequest r = makeRequest("GET", std::move(path), std::nullopt);
    r.query = std::move(query);
    return r;
}
HttpRequest HttpRequest::post(QString path, std::optional<Json> body) { return makeRequest("POST", std::move(path), std::move(body)); }
HttpRequest HttpRequest::put(QString path, std::optional<Json> body) { return makeRequest("PUT", std::move(path), std::move(body)); }
HttpRequest HttpRequest::patch(QString path, std::optional<Json> body) { return makeRequest("PATCH", std::move(path), std::move(body)); }
HttpRequest HttpRequest::del(QString path, std::optional<Json> body) { return makeRequest("DELETE", std::move(path), std::move(body)); }

HttpRequest &HttpRequest::withQuery(const QString &key, const QString &value)
{
    query.append(qMakePair(key, value));
    return *this;
}

HttpRequest &HttpRequest::withQuery(const QString &key, qint64 value)
{
    return withQuery(key, QString::number(value));
}

HttpRequest &HttpRequest::withHeader(const QByteArray &name, const QByteArray &value)
{
    setHeader(headers, name, value);
    return *this;
}

HttpRequest &HttpRequest::withReceiveTimeout(std::chrono::milliseconds t)
{
    receiveTimeout = t;
    return *this;
}

HttpRequest &HttpRequest::withSendTimeout(std::chrono::milliseconds t)
{
    sendTimeout = t;
    return *this;
}

HttpRequest &HttpRequest::withCancelToken(std::shared_ptr<CancelToken> token)
{
    cancelToken = std::move(token);
    return *this;
}

HttpRequest &HttpRequest::withAnswersBelow(int status)
{
    answersBelow = status;
    return *this;
}

QByteArray HttpRequest::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

QByteArray HttpResponse::header(const QByteArray &name) const
{
    return headerValue(headers, name);
}

bool HttpResponse::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

QString httpFailureKindName(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::ConnectionError: return QStringLiteral("connection error");
    case HttpFailureKind::ConnectionTimeout: return QStringLiteral("connection timeout");
    case HttpFailureKind::SendTimeout: return QStringLiteral("send timeout");
    case HttpFailureKind::ReceiveTimeout: return QStringLiteral("receive timeout");
    case HttpFailureKind::BadResponse: return QStringLiteral("bad response");
    case HttpFailureKind::Cancelled: return QStringLiteral("cancelled");
    case HttpFailureKind::BadCertificate: return QStringLiteral("bad certificate");
    case HttpFailureKind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

HttpException::HttpException(HttpFailureKind kind, QString message, std::optional<HttpResponse> response)
    : _kind(kind), _message(std::move(message)), _response(std::move(response))
{
    QString text = QStringLiteral("HttpException [") + httpFailureKindName(kind) + QStringLiteral("]");
    if (_response)
        text += QStringLiteral(" status ") + QString::number(_response->statusCode);
    if (!_message.isEmpty())
        text += QStringLiteral(": ") + _message;
    _what = text.toStdString();
}

// ---- transfer ----

namespace {

// What undoing the compression gave: the body, or why there is none.
struct Decoded {
    std::optional<QByteArray> body;
    bool tooLarge = false;
};

// Undoes one Content-Encoding step (gzip, or deflate with or without its zlib wrapper), stopping
// as soon as the output would pass `limit`: a small answer may unpack to gigabytes.
Decoded inflateBody(const QByteArray &data, bool gzip, qint64 limit)
{
    // 15 + 32 reads a gzip or zlib header; raw deflate (no header) needs -15.
    const int attempts[2] = {15 + 32, -15};
    for (int i = 0; i < (gzip ? 1 : 2); ++i) {
        z_stream zs{};
        if (inflateInit2(&zs, attempts[i]) != Z_OK)
            return {};
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
        zs.avail_in = static_cast<uInt>(data.size());
        QByteArray out;
        char chunk[16384];
        int rc = Z_OK;
        bool tooLarge = false;
        while (rc == Z_OK) {
            zs.next_out = reinterpret_cast<Bytef *>(chunk);
            zs.avail_out = sizeof chunk;
            rc = inflate(&zs, Z_NO_FLUSH);
            if (rc == Z_OK || rc == Z_STREAM_END) {
                const auto produced = static_cast<qsizetype>(sizeof chunk - zs.avail_out);
                if (out.size() + produced > limit) {
                    tooLarge = true;
                    break;
                }
                out.append(chunk, produced);
            }
            if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
                rc = Z_DATA_ERROR; // truncated stream
        }
        inflateEnd(&zs);
        if (tooLarge)
            return {std::nullopt, true};
        if (rc == Z_STREAM_END)
            return {out, false};
    }
    return {};
}

// Applies the answer's Content-Encoding when this client asked for compression itself (Qt decodes
// only when it set Accept-Encoding on its own).
Decoded decodeContent(const QByteArray &body, const QByteArray &contentEncoding, qint64 limit)
{
    if (body.isEmpty())
        return {body, false};
    QByteArray out = body;
    const QList<QByteArray> steps = contentEncoding.split(',');
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        const QByteArray step = it->trimmed().toLower();
        if (step.isEmpty() || step == "identity")
            continue;
        Decoded decoded;
        if (step == "gzip" || step == "x-gzip")
            decoded = inflateBody(out, true, limit);
        else if (step == "deflate")
            decoded = inflateBody(out, false, limit);
        if (!decoded.body)
            return decoded;
        out = *decoded.body;
    }
    return {out, false};
}

// Whether JSON text nests arrays and objects deeper than `limit`. Parsing and copying a document
// both go as deep as it nests, so a deep one is refused before it is parsed.
bool nestsDeeperThan(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Json decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return nullptr;
    if (contentType.toLower().contains("json")) {
        // Moved out: a page of a large list is megabytes of values, and copying it cost a tenth of
        // its decoding.
        if (auto parsed = parseJson(body))
            return std::move(*parsed);
    }
    return QString::fromUtf8(body).toStdString();
}

// Watches one reply: ends it when a phase lasts too long or its token is cancelled, and remembers
// which of these ended it. Connecting lasts until the connection carries the first request bytes,
// sending until the request is out, receiving until the answer ends; every answer byte restarts
// the receive time-out.
class TransferWatch : public QObject {
public:
    enum class Phase { Connecting, Sending, Receiving };

    TransferWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                  std::optional<std::chrono::milliseconds> sendTimeout, std::chrono::milliseconds receiveTimeout,
                  const std::shared_ptr<CancelToken> &token, std::shared_ptr<Clock> clock,
                  std::chrono::milliseconds totalTimeout, qint64 maxBodyBytes, std::weak_ptr<void> owner)
        : QObject(reply), _reply(reply), _sendTimeout(sendTimeout), _receiveTimeout(receiveTimeout),
          _deadline(std::move(clock)), _maxBodyBytes(maxBodyBytes), _owner(std::move(owner))
    {
        _timer.setSingleShot(true);
        connect(&_timer, &QTimer::timeout, this, &TransferWatch::_expired);
        // The per-phase time-outs restart with every byte; this one does not.
        _deadline.setSingleShot(true);
        connect(&_deadline, &ClockTimer::timeout, this, [this] {
            _reason = QStringLiteral("deadline passed");
            _expired();
        });
        _deadline.start(totalTimeout);
        // Nothing of a finished transfer stays waiting on the clock.
        connect(reply, &QNetworkReply::finished, this, [this] {
            _timer.stop();
            _deadline.stop();
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (received > _maxBodyBytes || total > _maxBodyBytes) {
                _reason = QStringLiteral("answer too large");
                _end(HttpFailureKind::Other);
            }
        });
        connect(reply, &QNetworkReply::encrypted, this, &TransferWatch::_connected);
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0)
                _connected();
        });
        connect(reply, &QNetworkReply::requestSent, this, &TransferWatch::_receiving);
        connect(reply, &QNetworkReply::metaDataChanged, this, &TransferWatch::_receiving);
        connect(reply, &QNetworkReply::downloadProgress, this, &TransferWatch::_receiving);
        if (token)
            connect(token.get(), &CancelToken::cancelled, this, [this] { _end(HttpFailureKind::Cancelled); });
        _timer.start(connectTimeout);
    }

    std::optional<HttpFailureKind> endedBy() const { return _endedBy; }
    // What ended it besides its kind ("deadline passed", "answer too large"); empty otherwise.
    QString reason() const { return _reason; }
    bool requestSent() const { return _phase == Phase::Receiving; }

private:
    void _connected()
    {
        if (_phase != Phase::Connecting)
            return;
        _phase = Phase::Sending;
        if (_sendTimeout)
            _timer.start(*_sendTimeout);
        else
            _timer.stop();
    }
    void _receiving()
    {
        _phase = Phase::Receiving;
        _timer.start(_receiveTimeout);
    }
    void _expired()
    {
        switch (_phase) {
        case Phase::Connecting: _end(HttpFailureKind::ConnectionTimeout); break;
        case Phase::Sending: _end(HttpFailureKind::SendTimeout); break;
        case Phase::Receiving: _end(HttpFailureKind::ReceiveTimeout); break;
        }
    }
    void _end(HttpFailureKind kind)
    {
        if (_endedBy || !_reply || _reply->isFinished())
            return;
        _endedBy = kind;
        _timer.stop();
        _deadline.stop();
        // abort() tells the reply's waiter before it returns; a waiter holding the last reference
        // to the client would take its access manager, and with it this reply, down inside abort().
        // The client lives on here until abort() is done.
        const std::shared_ptr<void> keep = _owner.lock();
        _reply->abort();
    }

    QPointer<QNetworkReply> _reply;
    std::optional<std::chrono::milliseconds> _sendTimeout;
    std::chrono::milliseconds _receiveTimeout;
    QTimer _timer;
    ClockTimer _deadline;
    qint64 _maxBodyBytes;
    QString _reason;
    Phase _phase = Phase::Connecting;
    std::optional<HttpFailureKind> _endedBy;
    std::weak_ptr<void> _owner;
};

HttpFailureKind kindOfNetworkError(QNetworkReply::NetworkError error, bool requestSent)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return HttpFailureKind::ConnectionError;
    case QNetworkReply::RemoteHostClosedError:
        // Closed after the request went out: the server may have acted on it.
        return requestSent ? HttpFailureKind::Other : HttpFailureKind::ConnectionError;
    case QNetworkReply::TimeoutError:
        return requestSent ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::ConnectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpFailureKind::BadCertificate;
    case QNetworkReply::OperationCanceledError:
        return HttpFailureKind::Cancelled;
    default:
        return HttpFailureKind::Other;
    }
}

QString describe(const HttpRequest &request)
{
    // Method and path only: a query or body may carry personal data, headers carry the token.
    return QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
}

QString encodeQuery(const HttpQuery &query)
{
    QString out;
    for (const auto &item : query) {
        if (!out.isEmpty())
            out += QLatin1Char('&');
        // Everything but the unreserved characters is escaped, "+" and "&" included, so a value
        // reaches the server exactly as given.
        out += QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=') +
               QString::fromLatin1(QUrl::toPercentEncoding(item.second));
    }
    return out;
}

struct DeleteLater {
    void operator()(QObject *o) const
    {
        if (o)
            o->deleteLater();
    }
};

} // namespace

std::shared_ptr<HttpClient> HttpClient::create(HttpClientOptions options)
{
    return std::make_shared<HttpClient>(ConstructionKey{}, std::move(options));
}

HttpClient::HttpClient(ConstructionKey, HttpClientOptions options)
    : _options(std::move(options)), _nam(std::make_unique<QNetworkAccessManager>())
{
    // Certificate errors are never ignored: nothing here connects to sslErrors. Redirects are
    // followed only within the same origin, so the token never travels to another host.
    _nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    if (!_options.clock)
        _options.clock = std::make_shared<SystemClock>();
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::get(QString path, HttpQuery query)
{
    auto task = send(HttpRequest::get(std::move(path), std::move(query)));
    co_return co_await task;
}

QCoro::Task<HttpResponse> HttpClient::post(QString path, std::optional<Json> body, HttpHeaders headers)
{
    return send(withHeaders(HttpRequest::post(std::move(path), std::move(body)), std::move(headers)));
}

QCoro::Task<HttpResponse> HttpClient::put(QString path, std::optional<Json> body, HttpHeaders headers)
{
    return send(withHeaders(HttpRequest::put(std::move(path), std::move(body)), std::move(headers)));
}

QCoro::Task<HttpResponse> HttpClient::del(QString path, std::optional<Json> body, HttpHeaders headers)
{
    return send(withHeaders(HttpRequest::del(std::move(path), std::move(body)), std::move(headers)));
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request)
{
    // Keeps this client alive until the request has ended, even when its provider replaces it.
    auto self = shared_from_this();
    std::optional<HttpException> failure;
    try {
        auto task = perform(request);
        co_return co_await task;
    } catch (const HttpException &e) {
        failure = e;
    }
    auto handled = onFailure(std::move(request), std::move(*failure));
    co_return co_await handled;
}

QCoro::Task<HttpResponse> HttpClient::onFailure(HttpRequest, HttpException failure)
{
    throw failure;
    co_return HttpResponse{}; // unreachable; makes this a coroutine
}

QCoro::Task<HttpResponse> HttpClient::perform(HttpRequest request)
{
    auto self = shared_from_this();
    if (request.cancelToken && request.cancelToken->isCancelled())
        throw HttpException(HttpFailureKind::Cancelled, request.cancelToken->reason());

    QString address;
    const bool absolute = request.path.startsWith(QLatin1String("https://")) ||
                          request.path.startsWith(QLatin1String("http://"));
    if (_options.baseUrl.isEmpty()) {
        if (!absolute)
            throw HttpException(HttpFailureKind::Other, QStringLiteral("no address for ") + describe(request));
        address = request.path;
    } else {
        // A client with a base address never sends its headers (the token) elsewhere.
        if (absolute)
            throw HttpException(HttpFailureKind::Other, QStringLiteral("absolute address on a client with a base address"));
        address = _options.baseUrl + request.path;
    }
    QUrl url(address, QUrl::TolerantMode);
    if (!request.query.isEmpty())
        url.setQuery(encodeQuery(request.query), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        throw HttpException(HttpFailureKind::Other, QStringLiteral("invalid address for ") + describe(request));

    QNetworkRequest qreq(url);
    // HTTP/1.1 keeps the connect, send and receive phases observable for the time-outs.
    qreq.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The servers authenticate by token alone; cookies are neither kept nor sent.
    qreq.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    qreq.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    HttpHeaders merged = _options.headers;
    for (const auto &h : request.headers)
        setHeader(merged, h.first, h.second);
    bool hasContentType = false;
    bool decodeOurselves = false;
    for (const auto &h : merged) {
        qreq.setRawHeader(h.first, h.second);
        if (sameName(h.first, "Accept-Encoding"))
            decodeOurselves = true;
        if (sameName(h.first, "Content-Type"))
            hasContentType = true;
    }
    if (request.body && !hasContentType)
        qreq.setRawHeader("Content-Type", "application/json");

    const QByteArray payload = request.body ? toJsonBytes(*request.body) : QByteArray();
    QNetworkReply *raw = nullptr;
    if (request.method == "GET" && !request.body)
        raw = _nam->get(qreq);
    else if (request.method == "POST")
        raw = _nam->post(qreq, payload);
    else if (request.method == "PUT")
        raw = _nam->put(qreq, payload);
    else if (request.method == "DELETE" && !request.body)
        raw = _nam->deleteResource(qreq);
    else
        raw = _nam->sendCustomRequest(qreq, request.method, payload);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(raw);

    auto *watch = new TransferWatch(raw, request.connectTimeout.value_or(_options.connectTimeout),
                                    request.sendTimeout ? request.sendTimeout : _options.sendTimeout,
                                    request.receiveTimeout.value_or(_options.receiveTimeout), request.cancelToken,
                                    _options.clock,
                                    request.totalTimeout.value_or(_options.totalTimeout), _options.maxBodyBytes,
                                    std::weak_ptr<void>(self));
    co_await reply.get();

    const std::optional<HttpFailureKind> endedBy = watch->endedBy();
    const bool requestSent = watch->requestSent();
    const QVariant statusAttr = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // Qt numbers network-level errors below 200; above are answers with an error status.
    const bool transportFailed = error != QNetworkReply::NoError && static_cast<int>(error) < 200;

    if (endedBy) {
        QString message = httpFailureKindName(*endedBy) + QStringLiteral(" on ") + describe(request);
        if (*endedBy == HttpFailureKind::Cancelled && !request.cancelToken->reason().isEmpty())
            message = request.cancelToken->reason();
        else if (!watch->reason().isEmpty())
            message = watch->reason() + QStringLiteral(" on ") + describe(request);
        throw HttpException(*endedBy, message);
    }
    if (!statusAttr.isValid() || transportFailed) {
        const HttpFailureKind kind = kindOfNetworkError(error, requestSent || statusAttr.isValid());
        throw HttpException(kind, httpFailureKindName(kind) + QStringLiteral(" on ") + describe(request));
    }

    HttpResponse response;
    response.statusCode = statusAttr.toInt();
    for (const auto &h : raw->rawHeaderPairs())
        response.headers.append(h);
    QByteArray body = raw->readAll();
    if (body.size() > _options.maxBodyBytes)
        throw HttpException(HttpFailureKind::Other, QStringLiteral("answer too large on ") + describe(request));
    // A server that closes the connection before the length it announced does not always end the
    // reply with an error (it depends on when the close is read); taken as an answer, a stored
    // record would look accepted with nothing to learn from it. The length counts the bytes as
    // sent, so it is compared only where Qt did not unpack them.
    bool hasLength = false;
    const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    // 204 and 304 answers carry no body whatever length they name.
    const bool bodyless = response.statusCode == 204 || response.statusCode == 304 || request.method == "HEAD";
    if (hasLength && !bodyless && body.size() < announced
        && (decodeOurselves || response.header("Content-Encoding").isEmpty()))
        throw HttpException(HttpFailureKind::Other, QStringLiteral("answer cut off on ") + describe(request));
    if (decodeOurselves) {
        const Decoded decoded = decodeContent(body, response.header("Content-Encoding"), _options.maxBodyBytes);
        if (decoded.tooLarge)
            throw HttpException(HttpFailureKind::Other,
                                QStringLiteral("answer too large once unpacked on ") + describe(request));
        if (!decoded.body)
            throw HttpException(HttpFailureKind::Other,
                                QStringLiteral("undecodable compressed answer on ") + describe(request));
        body = *decoded.body;
    }
    if (response.header("Content-Type").toLower().contains("json") && nestsDeeperThan(body, _options.maxJsonDepth))
        throw HttpException(HttpFailureKind::Other, QStringLiteral("answer nested too deeply on ") + describe(request));
    response.data = decodeBody(body, response.header("Content-Type"));
    response.rawBody = body;
    const int answerLimit = request.answersBelow.value_or(300);
    if (response.statusCode < 200 || response.statusCode >= answerLimit) {
        const int status = response.statusCode;
        throw HttpException(HttpFailureKind::BadResponse,
                            QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(" on ") + describe(request),
                            std::move(response));
    }
    co_return response;
}

} // namespace velmora
