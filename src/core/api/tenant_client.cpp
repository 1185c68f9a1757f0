/*
 * Builds the HTTP clients for the central and the tenant address and recovers from two tenant
 * failures, rate limiting (429) and a refused token (401). send() hands a failure to onFailure,
 * which picks one of two recoveries, and both repeat the request through send(), so a failing
 * repeat comes back to the same hook. The marker in the request's extra map and the _refreshing
 * flag keep that loop finite. The sign-in state a client was built with does not change here, so a
 * refreshed token travels as a header of the repeated request.
 */
#include "core/api/tenant_client.h"

#include "core/api/api_providers.h"
#include "core/platform/debug_log.h"
#include "core/utils/device_info.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("TenantClient");
const QString kRetriedMarker = QStringLiteral("_429_retried");
constexpr std::chrono::milliseconds kRefreshTimeout{10000};

HttpHeaders jsonHeaders()
{
    return {qMakePair(QByteArray("Accept"), QByteArray("application/json")),
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
}

QByteArray bearer(const QString &token)
{
    return QByteArray("Bearer ") + token.toUtf8();
}

QString statusText(const HttpException &e)
{
    return e.hasResponse() ? QString::number(e.statusCode()) : QStringLiteral("none");
}

// Never waited for; a failing sign-out has already said so in its own error.
QCoro::Task<void> signOutQuietly(std::shared_ptr<AuthNotifier> auth)
{
    try {
        auto task = auth->logout();
        co_await task;
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("sign-out after failed refresh did not complete: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

// A plain HttpClient, whose default hook passes failures on: a 429 or 401 from the central address
// is neither repeated nor refreshed.
std::shared_ptr<HttpClient> makeCentralClient(const ApiSettings &settings)
{
    HttpClientOptions o;
    o.baseUrl = settings.centralBase;
    o.headers = jsonHeaders();
    o.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
    o.connectTimeout = std::chrono::seconds(15);
    o.receiveTimeout = std::chrono::seconds(15);
    return HttpClient::create(std::move(o));
}

HttpHeaders TenantHttpClient::standardHeaders(const AuthState &state)
{
    HttpHeaders h = jsonHeaders();
    h.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("gzip, deflate")));
    // Never an empty bearer: without a token the header is absent.
    if (state.token)
        h.append(qMakePair(QByteArray("Authorization"), bearer(*state.token)));
    h.append(qMakePair(QByteArray("X-Platform"), QByteArray("mobile")));
    h.append(qMakePair(QByteArray("X-App-Version"), QByteArray("1.0.0")));
    h.append(qMakePair(QByteArray("X-Client-Version"), QByteArray("1.0.0")));
    h.append(qMakePair(QByteArray("X-Device-Id"), DeviceInfo::deviceId().toUtf8()));
    return h;
}

// "12" gives 12, "0" gives 5 and "120" gives 30; "1.5" fails the pattern and gives 5.
int TenantHttpClient::retryAfterSeconds(const QByteArray &value)
{
    // A whole number of seconds only; an HTTP date, a fraction or garbage waits the least.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    const QString text = QString::fromLatin1(value).trimmed();
    if (!wholeNumber.match(text).hasMatch())
        return 5;
    // Tested before the conversion, so that a negative number too long for 64 bits also gives 5
    // and not the 30 of the overflow branch.
    if (text.startsWith(QLatin1Char('-')))
        return 5;
    bool ok = false;
    const qlonglong parsed = text.toLongLong(&ok);
    if (!ok) // more digits than a number holds
        return 30;
    // Clamped while still 64 bits wide, so the cast to int cannot cut anything off.
    return static_cast<int>(std::clamp<qlonglong>(parsed, 5, 30));
}

std::shared_ptr<TenantHttpClient> TenantHttpClient::create(const ApiSettings &settings, const AuthState &state,
                                                           std::shared_ptr<AuthNotifier> auth)
{
    HttpClientOptions o;
    // Without a tenant the service's own domain stands in, so a request fails at a known address.
    o.baseUrl = settings.tenantBase(state.tenantDomain.value_or(Endpoints::baseDomain()));
    o.headers = standardHeaders(state);
    o.connectTimeout = std::chrono::seconds(15);
    o.receiveTimeout = std::chrono::seconds(30);
    return std::make_shared<TenantHttpClient>(ConstructionKey{}, std::move(o), settings, state, auth);
}

// The notifier is held weakly, so a client does not keep it alive; each use has to lock it and
// cope with its being gone.
TenantHttpClient::TenantHttpClient(ConstructionKey key, HttpClientOptions options, ApiSettings settings,
                                   AuthState state, std::weak_ptr<AuthNotifier> auth)
    : HttpClient(key, std::move(options)), _settings(std::move(settings)), _state(std::move(state)), _auth(std::move(auth))
{
}

QCoro::Task<HttpResponse> TenantHttpClient::onFailure(HttpRequest request, HttpException failure)
{
    auto self = shared_from_this();
    // Tested without regard to _refreshing, so a request repeated after a refresh may still wait
    // out a 429.
    if (failure.hasResponse() && failure.statusCode() == 429) {
        auto task = _retryAfterRateLimit(std::move(request), std::move(failure));
        co_return co_await task;
    }
    // While a refresh is under way a further 401 falls through to the throw: this ends the loop
    // for the refresh's own repeat, and other requests of this client get their 401 at once
    // instead of queueing for the new token.
    if (failure.hasResponse() && failure.statusCode() == 401 && !_refreshing) {
        auto task = _refreshAndRepeat(std::move(request), std::move(failure));
        co_return co_await task;
    }
    throw failure;
}

QCoro::Task<HttpResponse> TenantHttpClient::_retryAfterRateLimit(HttpRequest request, HttpException failure)
{
    auto self = shared_from_this();
    // A second 429 arrives here with the marker set by the first round and is thrown, which send()
    // of that first round then sees as a failed repeat.
    if (request.extra.value(kRetriedMarker).toBool())
        throw failure;
    // Reading the response unchecked relies on onFailure having found one with status 429.
    const int seconds = retryAfterSeconds(failure.response()->header("retry-after"));
    debugLog(kComponent, QStringLiteral("rate limited (429), retrying in %1 s").arg(seconds));
    try {
        auto wait = _clock->sleep(std::chrono::seconds(seconds), request.cancelToken);
        co_await wait;
    } catch (const CancelledError &e) {
        // Translated so that callers see a cancelled wait as the same exception type as a
        // cancelled transfer.
        throw HttpException(HttpFailureKind::Cancelled, e.reason());
    }
    // Has to be set before the request is moved into send(), or each further 429 would start
    // another wait.
    request.extra.insert(kRetriedMarker, true);
    std::optional<HttpResponse> repeated;
    try {
        auto task = send(std::move(request));
        repeated = co_await task;
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("repeat after 429 failed: ") + QString::fromUtf8(e.what()));
    }
    if (repeated)
        co_return std::move(*repeated);
    throw failure;
}

QCoro::Task<HttpResponse> TenantHttpClient::_refreshAndRepeat(HttpRequest request, HttpException failure)
{
    auto self = shared_from_this();
    // Set before the first wait, so a second 401 that comes in during the refresh cannot start
    // another one.
    _refreshing = true;
    std::optional<HttpResponse> repeated;
    bool dropped = false;
    std::optional<QString> kept; // the token this refresh stored
    try {
        HttpClientOptions o;
        o.baseUrl = baseUrl();
        o.headers = jsonHeaders();
        if (_state.token)
            o.headers.append(qMakePair(QByteArray("Authorization"), bearer(*_state.token)));
        o.connectTimeout = kRefreshTimeout;
        o.receiveTimeout = kRefreshTimeout;
        // 30 seconds for the whole refresh, which also bounds an answer that keeps arriving in
        // small pieces within the receive time-out.
        o.totalTimeout = 3 * kRefreshTimeout;
        // A plain HttpClient, not a tenant one, so a 401 to the refresh itself is thrown straight
        // to the handlers below and does not ask for another refresh.
        auto refreshClient = HttpClient::create(std::move(o));
        auto refresh = refreshClient->post(QStringLiteral("/refresh-token"));
        const HttpResponse answer = co_await refresh;
        // An answer without a token becomes an empty string and shares the sign-out path with an
        // empty token.
        const QString token = jsonStringAt(answer.data, "token").value_or(QString());
        if (token.isEmpty()) {
            debugLog(kComponent, QStringLiteral("refresh answer holds no token, signing out"));
        } else {
            // The notifier may have gone during the wait. The throw then lands in the general
            // handler below, where locking fails again, so there is no sign-out and the caller
            // gets the first 401.
            auto auth = _auth.lock();
            if (!auth)
                throw std::runtime_error("no sign-in state to keep the refreshed token");
            // The token this client was built with goes along with the new one; a false result is
            // taken to mean that another sign-in state is now in force.
            auto stored = auth->updateToken(token, _state.token);
            if (!co_await stored) {
                // This client's sign-in is over: its caller gets the 401, and the sign-in that
                // replaced it is neither given the token nor signed out.
                debugLog(kComponent, QStringLiteral("refreshed token dropped: the sign-in changed meanwhile"));
                dropped = true;
            } else {
                // Noted before the repeat: if that fails, the stored token no longer equals
                // _state.token, and only this copy lets the check below recognise the sign-in as
                // still its own.
                kept = token;
                // Replaces the client's Authorization header for this request only; the client
                // itself keeps sending the old token.
                request.withHeader("Authorization", bearer(token));
                auto task = send(std::move(request));
                repeated = co_await task;
            }
        }
    } catch (const HttpException &e) {
        debugLog(kComponent, QStringLiteral("token refresh failed (status ") + statusText(e) +
                                 QStringLiteral("), signing out"));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("token refresh failed: ") + QString::fromUtf8(e.what()) +
                                 QStringLiteral(", signing out"));
    }
    // Reached on success and failure alike because the handlers above catch std::exception; left
    // set, it would switch off refreshing for the rest of this client's life. It is cleared only
    // after the repeat has ended.
    _refreshing = false;
    if (repeated)
        co_return std::move(*repeated);
    if (dropped)
        throw failure;
    // Not waited for: the caller gets its 401 now. A sign-in that has replaced this client's since
    // is not the one whose refresh failed, and stays.
    if (auto auth = _auth.lock(); auth && (auth->state().token == _state.token || (kept && auth->state().token == kept)))
        _tasks->start(QStringLiteral("sign-out after failed refresh"), [auth] { return signOutQuietly(auth); });
    throw failure;
}

} // namespace velmora
