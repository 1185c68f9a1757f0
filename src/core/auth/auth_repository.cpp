/*
 * Signs a user in to a tenant: the typed domain is completed and checked, the credentials are
 * exchanged for a token, the token is stored and the profile is fetched. Failures along the way
 * become a LoginResult with a text for the user. Attempts share a counter, and each one compares
 * its number after a wait so that an older sign-in stops before it overwrites a later one.
 */
#include "core/auth/auth_repository.h"

#include "core/api/endpoints.h"
#include "core/platform/debug_log.h"

#include <QRegularExpression>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("AuthRepository");

QString unexpectedErrorMessage()
{
    return QStringLiteral("An unexpected error occurred");
}

} // namespace

QString AuthRepository::invalidDomainMessage()
{
    return QStringLiteral("Invalid tenant domain. Use only letters, digits, hyphens and dots.");
}

// " Acme " becomes "acme." plus the base domain, while "acme.example.com" stays as it is. Empty
// text becomes a name with a leading dot, which isAcceptableDomain refuses.
QString AuthRepository::normalizeDomain(const QString &typed)
{
    const QString domain = typed.trimmed().toLower();
    if (domain.contains(QLatin1Char('.')))
        return domain;
    return domain + QLatin1Char('.') + Endpoints::baseDomain();
}

// Expects the output of normalizeDomain: the pattern knows no capitals, so an unnormalized "Acme"
// would be refused.
bool AuthRepository::isAcceptableDomain(const QString &normalized)
{
    // The domain becomes the host of the address the password is posted to: a user part, a path,
    // a query or a fragment would send it somewhere else.
    static const QRegularExpression pattern(
        QStringLiteral("^([a-z0-9-]{1,63})(\\.[a-z0-9-]{1,63})*(:([0-9]{1,5}))?$"));
    const auto match = pattern.match(normalized);
    if (!match.hasMatch())
        return false;
    // Group 4 is the digits alone, group 3 the same with the colon. Five digits at most cannot
    // overflow the int, so "0" and "70000" are left for the range check.
    const QString port = match.captured(4);
    if (!port.isEmpty()) {
        const int value = port.toInt();
        if (value < 1 || value > 65535)
            return false;
    }
    // The port does not count towards the 253 characters: in "acme.example.com:8443" group 3
    // starts at 16, which is the host's length. Without a port its start is -1 and the whole text
    // counts.
    const qsizetype hostLength = match.capturedStart(3) >= 0 ? match.capturedStart(3) : normalized.size();
    return hostLength <= 253;
}

// An object's "message" comes first, then a plain text answer of at most 99 characters; a longer
// one, such as an HTML error page, gives the fallback. So does a failure without an answer, whose
// data is null.
QString AuthRepository::extractErrorMessage(const HttpException &failure, const QString &fallback)
{
    const Json body = failure.responseData();
    if (body.is_object()) {
        if (auto message = jsonStringAt(body, "message"); message && !message->isEmpty())
            return *message;
    } else if (body.is_string()) {
        const QString text = QString::fromStdString(body.get<std::string>());
        if (!text.isEmpty() && text.size() < 100)
            return text;
    }
    return fallback;
}

QString AuthRepository::messageForFailure(const HttpException &failure)
{
    if (failure.isConnectionFailure())
        return QStringLiteral("No internet connection");
    // A receive time-out, for one, has no answer and counts as status 0, which ends at "Login
    // failed".
    const int status = failure.hasResponse() ? failure.statusCode() : 0;
    if (status == 401 || status == 422)
        return extractErrorMessage(failure, QStringLiteral("Invalid credentials"));
    if (status == 404)
        return QStringLiteral("Server not found. Check your tenant domain.");
    return extractErrorMessage(failure, QStringLiteral("Login failed"));
}

QCoro::Task<LoginResult> AuthRepository::login(QString emailOrUsername, QString password, QString tenantDomain)
{
    std::shared_ptr<TenantResolver> resolver;
    std::shared_ptr<AuthNotifier> auth;
    std::shared_ptr<CurrentUserProfileNotifier> profile;
    try {
        resolver = _resolver();
        auth = _auth();
        profile = _profile();
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("login failed: ") + QString::fromUtf8(e.what()));
        co_return LoginResult::error(unexpectedErrorMessage());
    }

    const QString domain = normalizeDomain(tenantDomain);
    if (!isAcceptableDomain(domain)) {
        debugLog(kComponent, QStringLiteral("login refused: the tenant domain is not a host name"));
        co_return LoginResult::error(invalidDomainMessage());
    }
    debugLog(kComponent, QStringLiteral("login to ") + domain + QStringLiteral(" as ") + emailOrUsername);

    // The shared pointer is copied into the check, so the counter stays valid across the waits. If
    // attempt 1 is waiting when a second login raises the counter to 2, attempt 1 finds 2 != 1 and
    // gives up. A domain refused above takes no number and leaves a running attempt alone.
    std::shared_ptr<quint64> attempts = _attempts;
    const quint64 attempt = ++*attempts;
    const auto superseded = [attempts, attempt] { return *attempts != attempt; };
    // Neither a success nor an error text, so a replaced attempt has no message to show.
    const LoginResult replaced{false, std::nullopt};

    std::optional<LoginResult> failed;
    QString token;
    try {
        auto signIn = resolver->tenantLogin(domain, emailOrUsername, password);
        token = co_await signIn;
        if (superseded()) {
            debugLog(kComponent, QStringLiteral("login answer dropped: a later sign-in replaced it"));
            co_return replaced;
        }
        // The new user starts with no rights until their own profile arrives.
        auto cleared = profile->clear();
        co_await cleared;
        // Clearing was another wait, so the number is checked again before setAuth, where an
        // outdated attempt would replace the later sign-in's token.
        if (superseded())
            co_return replaced;
        auto stored = auth->setAuth(domain, token);
        co_await stored;
    } catch (const HttpException &e) {
        debugLog(kComponent, QStringLiteral("login failed (") + httpFailureKindName(e.kind()) + QStringLiteral(", status ") +
                                 (e.hasResponse() ? QString::number(e.statusCode()) : QStringLiteral("none")) +
                                 QStringLiteral(")"));
        failed = LoginResult::error(messageForFailure(e));
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("login failed: ") + QString::fromUtf8(e.what()));
        failed = LoginResult::error(unexpectedErrorMessage());
    }
    // The failure of a replaced attempt is not reported either, as the user is already waiting for
    // a later one.
    if (failed)
        co_return superseded() ? replaced : *failed;
    if (superseded())
        co_return replaced;

    // The token is stored by now, so a failing profile fetch is only logged and the login still
    // succeeds, with the profile left cleared.
    try {
        auto fetch = resolver->fetchProfile(domain, token);
        const std::optional<Json> answer = co_await fetch;
        // A later sign-in's user must not be given this one's rights.
        if (superseded())
            co_return replaced;
        if (answer) {
            auto set = profile->setFromApiResponse(*answer);
            co_await set;
        }
    } catch (const std::exception &e) {
        debugLog(kComponent, QStringLiteral("profile after login failed: ") + QString::fromUtf8(e.what()));
    }
    co_return LoginResult::ok();
}

} // namespace velmora
