/*
 * Asks the central service whether a sub-domain is free and sends it the registration of a new
 * business. A check is settled by the answer's body or by status 422; only a 404 leads on to a
 * probe of the address the tenant would have. An outcome of none means that nothing was settled,
 * and must not be read as taken. Failed requests are logged by kind and status, and for a
 * registration they are also turned into a message for the user.
 */
#include "features/auth/data/register_repository.h"

#include "core/api/api_providers.h"
#include "core/api/api_settings.h"
#include "core/api/endpoints.h"
#include "core/platform/debug_log.h"

#include <QRegularExpression>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("RegisterRepository");

QString registrationFailed()
{
    return QStringLiteral("Registration failed");
}

QString describeFailure(const HttpException &e)
{
    // The status is read only when there was a response; otherwise the text ends in "status none".
    // The answer's body is kept out of the log, as it could repeat what the user typed.
    return httpFailureKindName(e.kind()) + QStringLiteral(", status ") +
           (e.hasResponse() ? QString::number(e.statusCode()) : QStringLiteral("none"));
}

// A JSON value as the user should read it: a text as it is, anything else in its JSON form.
QString textForm(const Json &value)
{
    // The JSON form of a text would carry quotation marks, so texts are taken out directly.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return toJsonText(value);
}

// A member that holds true or false. Only JSON's own booleans count: 0 and 1, or "true", are
// passed over like any other value.
std::optional<bool> booleanAt(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

} // namespace

SubdomainAvailability RegisterRepository::availabilityFromBody(const Json &body)
{
    if (!body.is_object())
        return std::nullopt;
    // The condition asks whether a value was found, not whether it is true: {"available": false}
    // enters the branch and returns false. The first boolean found wins, so a later "taken" is not
    // looked at.
    if (auto available = booleanAt(body, "available"))
        return *available;
    if (const auto data = body.find("data"); data != body.end() && data->is_object()) {
        if (auto available = booleanAt(*data, "available"))
            return *available;
    }
    // These two keys say the opposite of availability and are turned round: {"taken": false} gives
    // true.
    if (auto taken = booleanAt(body, "taken"))
        return !*taken;
    if (auto exists = booleanAt(body, "exists"))
        return !*exists;
    return std::nullopt;
}

QCoro::Task<SubdomainAvailability> RegisterRepository::checkSubdomain(QString subdomain)
{
    // Carries the decision out of the handler below, since co_await is not allowed inside a catch
    // block.
    bool probe = false;
    // Read before the first wait: nothing is read once the request is under way.
    ApiSettings settings;
    try {
        // Both readers are called inside the try, so a standard exception from either also ends as
        // none.
        settings = _settings();
        std::shared_ptr<HttpClient> central = _central();
        Json body = Json::object();
        body["subdomain"] = subdomain.toStdString();
        auto request = central->post(QStringLiteral("/check-subdomain"), std::move(body));
        const HttpResponse response = co_await request;
        co_return availabilityFromBody(response.data);
    } catch (const HttpException &e) {
        // A refusal of the value counts as not available, whatever the reason given in the body.
        if (e.hasResponse() && e.statusCode() == 422)
            co_return false;
        if (e.hasResponse() && e.statusCode() == 404) {
            probe = true;
        } else {
            debugLog(kComponent, QStringLiteral("sub-domain check failed (") + describeFailure(e) + QStringLiteral(")"));
            co_return std::nullopt;
        }
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("sub-domain check failed: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    if (!probe)
        co_return std::nullopt;
    // The sub-domain is still whole here, as the request took only a converted copy of it.
    auto fallback = _checkSubdomainFallback(subdomain, std::move(settings));
    co_return co_await fallback;
}

QCoro::Task<SubdomainAvailability> RegisterRepository::_checkSubdomainFallback(QString subdomain, ApiSettings settings)
{
    // The sub-domain becomes the host of the probed address; anything but one host label could
    // point the probe at another host or path.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9-]{1,63}$"));
    // An empty text, "my.shop" or "shop/x" fails the pattern, and the check ends as none with no
    // request sent.
    if (!label.match(subdomain).hasMatch()) {
        debugLog(kComponent, QStringLiteral("probe skipped: the sub-domain is not a host label"));
        co_return std::nullopt;
    }
    try {
        // For "shop" the host is "shop." followed by the base domain; tenantBase() makes the base
        // address from it and "/config" is added at the end.
        const QString address =
            settings.tenantBase(subdomain + QLatin1Char('.') + Endpoints::baseDomain()) + QStringLiteral("/config");
        // The probe has a client of its own, so its 5000 ms limits do not touch the central
        // client.
        HttpClientOptions options;
        options.connectTimeout = probeTimeout;
        options.receiveTimeout = probeTimeout;
        std::shared_ptr<HttpClient> client = HttpClient::create(std::move(options));
        auto request = client->get(address);
        const HttpResponse response = co_await request;
        // Only a tenant that is there answers its configuration.
        co_return response.statusCode != 200;
    } catch (const HttpException &e) {
        // No configuration at that address, or no connection to the host, is taken as a free name.
        // Other failures, such as a status 500, settle nothing and fall through to none.
        if (e.hasResponse() && e.statusCode() == 404)
            co_return true;
        if (e.kind() == HttpFailureKind::ConnectionError)
            co_return true;
        debugLog(kComponent, QStringLiteral("probe failed (") + describeFailure(e) + QStringLiteral(")"));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("probe failed: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QString RegisterRepository::messageForFailure(const HttpException &failure)
{
    // Tested first, because without a connection there is no answer to read a message from.
    if (failure.kind() == HttpFailureKind::ConnectionError)
        return QStringLiteral("No internet connection");
    const Json body = failure.responseData();
    if (!body.is_object())
        return registrationFailed();
    // An "errors" object settles the message by itself: if it is empty or malformed the general
    // text is used, and "message" is not tried. {"errors": {"email": ["Taken"]}, "message":
    // "Invalid"} gives "Taken".
    if (const auto errors = body.find("errors"); errors != body.end() && errors->is_object()) {
        if (errors->empty())
            return registrationFailed();
        const Json &first = errors->begin().value();
        // The empty test has to come before front(), which is undefined on an empty array.
        if (!first.is_array() || first.empty() || first.front().is_null())
            return registrationFailed();
        const QString text = textForm(first.front());
        // Trimming serves only to detect a blank text; the message itself is returned untrimmed.
        return text.trimmed().isEmpty() ? registrationFailed() : text;
    }
    if (auto message = jsonStringAt(body, "message"); message && !message->trimmed().isEmpty())
        return *message;
    return registrationFailed();
}

QCoro::Task<RegisterResult> RegisterRepository::registerBusiness(QString companyName, QString subdomain, QString name,
                                                                 QString email, QString password)
{
    try {
        std::shared_ptr<HttpClient> central = _central();
        Json body = Json::object();
        body["company_name"] = companyName.toStdString();
        body["subdomain"] = subdomain.toStdString();
        body["name"] = name.toStdString();
        body["email"] = email.toStdString();
        body["password"] = password.toStdString();
        // Of the values sent, only the sub-domain is logged; the email and the password must stay
        // out of the log.
        debugLog(kComponent, QStringLiteral("registering ") + subdomain);
        auto request = central->post(QStringLiteral("/register"), std::move(body));
        // A request that ends without an exception is the success; its answer is not read.
        co_await request;
        co_return RegisterResult::ok();
    } catch (const HttpException &e) {
        debugLog(kComponent, QStringLiteral("registration failed (") + describeFailure(e) + QStringLiteral(")"));
        co_return RegisterResult::error(messageForFailure(e));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("registration failed: ") + QString::fromUtf8(e.what()));
        // The exception's own text goes to the log only, and the user gets a fixed sentence.
        co_return RegisterResult::error(QStringLiteral("An unexpected error occurred"));
    }
}

} // namespace velmora
