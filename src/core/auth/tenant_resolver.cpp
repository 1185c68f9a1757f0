/*
 * Sends the two requests of a sign-in: the login, which yields a token, and the profile fetch,
 * which needs one. The caller carries the token from the first to the second, as nothing is kept
 * here between calls but the settings and the clock. They fail differently: the login throws to
 * its caller, while the profile fetch logs the failure and answers nothing.
 */
#include "core/auth/tenant_resolver.h"

#include "core/api/http_client.h"
#include "core/platform/debug_log.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("TenantResolver");

// Without a token the Authorization header is left out altogether, which is how the login goes
// out.
std::shared_ptr<HttpClient> signInClient(const ApiSettings &settings, const std::shared_ptr<Clock> &clock,
                                         const QString &domain, std::optional<QString> token)
{
    HttpClientOptions o;
    o.baseUrl = settings.tenantBase(domain);
    o.headers = {qMakePair(QByteArray("Accept"), QByteArray("application/json")),
                 qMakePair(QByteArray("Content-Type"), QByteArray("application/json"))};
    if (token)
        o.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer " + token->toUtf8())));
    o.connectTimeout = std::chrono::seconds(15);
    o.receiveTimeout = std::chrono::seconds(15);
    // A server that keeps sending a byte now and then never trips the receive time-out; without
    // this the sign-in would wait for it for ever.
    o.totalTimeout = TenantResolver::kRequestDeadline;
    o.clock = clock;
    return HttpClient::create(std::move(o));
}

} // namespace

TenantResolver::TenantResolver(ApiSettings settings, std::shared_ptr<Clock> clock)
    : _settings(std::move(settings)), _clock(std::move(clock))
{
}

// The texts are taken by value because the coroutine may still need them after its caller has
// moved on. The members are read only before the co_await.
QCoro::Task<QString> TenantResolver::tenantLogin(QString tenantDomain, QString emailOrUsername, QString password)
{
    auto client = signInClient(_settings, _clock, tenantDomain, std::nullopt);
    // Only the address is logged; the body built next holds the password.
    debugLog(kComponent, QStringLiteral("login at ") + client->baseUrl() + QStringLiteral("/login"));
    const Json body{{"email", emailOrUsername.toStdString()}, {"password", password.toStdString()}};
    auto request = client->post(QStringLiteral("/login"), body);
    const HttpResponse answer = co_await request;
    const std::optional<QString> token = jsonStringAt(answer.data, "token");
    // An empty token would sign in with an empty bearer: no better than none.
    if (!token || token->isEmpty())
        throw LoginAnswerError("the login answer holds no token");
    co_return *token;
}

QCoro::Task<std::optional<Json>> TenantResolver::fetchProfile(QString tenantDomain, QString token)
{
    // Building the client is inside the try too, so a failure there also ends as an empty answer.
    try {
        auto client = signInClient(_settings, _clock, tenantDomain, token);
        auto request = client->get(QStringLiteral("/profile"));
        const HttpResponse answer = co_await request;
        // An array or a bare text is thrown into the handler below, so it is logged and answered
        // like a failed request.
        if (!answer.data.is_object())
            throw std::runtime_error("the profile answer is not a JSON object");
        co_return answer.data;
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("profile fetch failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

} // namespace velmora
