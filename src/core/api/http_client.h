#pragma once

// The one HTTP stack every server call goes through: JSON in, JSON (or text) out, fixed base
// address and headers per client, time-outs, cancellation and a failure hook that subclasses use
// to retry or refresh before a failure reaches the caller.
//
// An answer from 200 to 299 is an HttpResponse; everything else (no answer, a time-out, any other
// status) is thrown as an HttpException that tells its kind and carries the answer when there was
// one.

#include "core/platform/cancel_token.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace velmora {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;
using HttpQuery = QList<QPair<QString, QString>>;

struct HttpRequest {
    QByteArray method = "GET";
    // Relative to the client's base address ("/sync/batch"). A client without a base address takes
    // a whole "https://" address here.
    QString path;
    HttpQuery query;
    std::optional<Json> body;
    // Added to the client's own headers; a header of the same name (any case) replaces the client's.
    HttpHeaders headers;
    // Per-request time-outs in place of the client's.
    std::optional<std::chrono::milliseconds> connectTimeout;
    std::optional<std::chrono::milliseconds> totalTimeout;
    std::optional<std::chrono::milliseconds> sendTimeout;
    std::optional<std::chrono::milliseconds> receiveTimeout;
    std::shared_ptr<CancelToken> cancelToken;
    // Statuses from 200 up to (not including) this one are delivered as answers instead of being
    // thrown, so the failure hook never acts on them; none: only 200 to 299 are answers.
    std::optional<int> answersBelow;
    // Markers the failure hook keeps on a request it repeats ("_429_retried").
    QVariantMap extra;

    static HttpRequest get(QString path, HttpQuery query = {});
    static HttpRequest post(QString path, std::optional<Json> body = std::nullopt);
    static HttpRequest put(QString path, std::optional<Json> body = std::nullopt);
    static HttpRequest patch(QString path, std::optional<Json> body = std::nullopt);
    static HttpRequest del(QString path, std::optional<Json> body = std::nullopt);

    HttpRequest &withQuery(const QString &key, const QString &value);
    HttpRequest &withQuery(const QString &key, qint64 value);
    // Sets a header, replacing one of the same name (any case) set before.
    HttpRequest &withHeader(const QByteArray &name, const QByteArray &value);
    HttpRequest &withReceiveTimeout(std::chrono::milliseconds t);
    HttpRequest &withSendTimeout(std::chrono::milliseconds t);
    HttpRequest &withCancelToken(std::shared_ptr<CancelToken> token);
    HttpRequest &withAnswersBelow(int status);

    QByteArray header(const QByteArray &name) const;
};

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    // A JSON answer decoded; any other answer as a JSON string of its text; an empty body null.
    Json data;
    QByteArray rawBody;

    // The value of a header (name in any case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

enum class HttpFailureKind {
    ConnectionError,   // the server could not be reached; the request never got there
    ConnectionTimeout, // no connection within the connect time-out
    SendTimeout,       // the request could not be sent within the send time-out
    ReceiveTimeout,    // the request was sent but no answer came within the receive time-out
    BadResponse,       // an answer with a status outside 200 to 299 (see response())
    Cancelled,         // cancelled through its CancelToken
    BadCertificate,    // the server's certificate was refused
    Other,             // anything else (the connection closed mid-answer, an undecodable, too large or
                       // too deeply nested answer, ...)
};

QString httpFailureKindName(HttpFailureKind kind);

// A request failure. Its texts hold the method, the path and the status, never a header value or a
// body, so it can be logged as it is.
class HttpException : public std::exception {
public:
    HttpException(HttpFailureKind kind, QString message, std::optional<HttpResponse> response = std::nullopt);

    HttpFailureKind kind() const { return _kind; }
    bool hasResponse() const { return _response.has_value(); }
    const std::optional<HttpResponse> &response() const { return _response; }
    // The answer's status, 0 when there was no answer.
    int statusCode() const { return _response ? _response->statusCode : 0; }
    // The answer's decoded body, null when there was no answer.
    Json responseData() const { return _response ? _response->data : Json(); }
    QString message() const { return _message; }
    // True for the failures that mean the request never reached the server.
    bool isConnectionFailure() const
    {
        return _kind == HttpFailureKind::ConnectionError || _kind == HttpFailureKind::ConnectionTimeout;
    }
    const char *what() const noexcept override { return _what.c_str(); }

private:
    HttpFailureKind _kind;
    QString _message;
    std::optional<HttpResponse> _response;
    std::string _what;
};

struct HttpClientOptions {
    // "https://host/api/v1"; empty for a client that is given whole addresses.
    QString baseUrl;
    // Sent on every request, in this order.
    HttpHeaders headers;
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds receiveTimeout{30000};
    std::optional<std::chrono::milliseconds> sendTimeout;
    // The longest a whole request may take, however steadily its answer trickles in.
    std::chrono::milliseconds totalTimeout{std::chrono::minutes(3)};
    // The clock of the total time-out (the real one when null).
    std::shared_ptr<Clock> clock;
    // The largest answer body taken, before and after undoing its compression; a larger one fails.
    qint64 maxBodyBytes = 64 * 1024 * 1024;
    // The deepest nesting of arrays and objects taken in a JSON answer; a deeper one fails.
    int maxJsonDepth = 256;
};

// Always held by a shared pointer (create()): a request keeps its client alive until it ends, so a
// client that its provider has replaced still finishes what it started.
class HttpClient : public std::enable_shared_from_this<HttpClient> {
public:
    static std::shared_ptr<HttpClient> create(HttpClientOptions options);
    virtual ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    const HttpClientOptions &options() const { return _options; }
    QString baseUrl() const { return _options.baseUrl; }

    // Sends the request; a failure first passes through onFailure.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    QCoro::Task<HttpResponse> get(QString path, HttpQuery query = {});
    QCoro::Task<HttpResponse> post(QString path, std::optional<Json> body = std::nullopt, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> put(QString path, std::optional<Json> body = std::nullopt, HttpHeaders headers = {});
    QCoro::Task<HttpResponse> del(QString path, std::optional<Json> body = std::nullopt, HttpHeaders headers = {});

protected:
    struct ConstructionKey {};

public:
    HttpClient(ConstructionKey, HttpClientOptions options);

protected:
    // The failure hook: returns a response to deliver in place of the failure, or throws (the
    // failure itself or another). The default passes every failure on.
    virtual QCoro::Task<HttpResponse> onFailure(HttpRequest request, HttpException failure);

    // One transfer, without the failure hook.
    QCoro::Task<HttpResponse> perform(HttpRequest request);

private:
    HttpClientOptions _options;
    std::unique_ptr<QNetworkAccessManager> _nam;
};

} // namespace velmora
