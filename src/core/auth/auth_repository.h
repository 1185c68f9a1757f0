#pragma once

#include "core/api/http_client.h"
#include "core/auth/auth_state.h"
#include "core/auth/current_user_profile.h"
#include "core/auth/tenant_resolver.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

struct LoginResult {
    bool success = false;
    std::optional<QString> errorMessage;

    static LoginResult ok() { return LoginResult{true, std::nullopt}; }
    static LoginResult error(QString message) { return LoginResult{false, std::move(message)}; }
    bool operator==(const LoginResult &) const = default;
};

// The sign-in use case: checks and completes the domain the user typed, signs in, stores the
// sign-in, reads the user's profile, and turns every failure into one message for the screen.
class AuthRepository {
public:
    AuthRepository(Reader<std::shared_ptr<TenantResolver>> resolver, Reader<std::shared_ptr<AuthNotifier>> auth,
                   Reader<std::shared_ptr<CurrentUserProfileNotifier>> profile)
        : _resolver(std::move(resolver)), _auth(std::move(auth)), _profile(std::move(profile))
    {
    }

    // Never throws. A sign-in started while another runs replaces it: the earlier one then stores
    // nothing more and ends without success and without a message, however late its answers come.
    QCoro::Task<LoginResult> login(QString emailOrUsername, QString password, QString tenantDomain);

    // Trimmed and lower-cased; a name without a dot gets "." + the base domain.
    static QString normalizeDomain(const QString &typed);
    // A host name (labels of letters, digits and hyphens, separated by dots) with an optional port.
    static bool isAcceptableDomain(const QString &normalized);
    // The message for a failed sign-in request.
    static QString messageForFailure(const HttpException &failure);
    // The server's own message when it has one: a non-empty "message" text of a JSON object, or a
    // plain text body of 1 to 99 characters; else the fall-back.
    static QString extractErrorMessage(const HttpException &failure, const QString &fallback);

    static QString invalidDomainMessage();

private:
    Reader<std::shared_ptr<TenantResolver>> _resolver;
    Reader<std::shared_ptr<AuthNotifier>> _auth;
    Reader<std::shared_ptr<CurrentUserProfileNotifier>> _profile;
    // Counts the sign-ins started; the one holding the latest number is the one that counts.
    std::shared_ptr<quint64> _attempts = std::make_shared<quint64>(0);
};

inline const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider{
    "authRepositoryProvider", [](Ref &ref) {
        return std::make_shared<AuthRepository>(ref.reader(tenantResolverProvider), ref.notifierReader(authStateProvider),
                                                ref.notifierReader(currentUserProfileProvider));
    }};

// What the sign-in screen shows: the last error message and whether a sign-in is running.
class LoginErrorNotifier : public StateNotifier<std::optional<QString>> {
public:
    LoginErrorNotifier() : StateNotifier<std::optional<QString>>(std::nullopt) {}
    void set(std::optional<QString> message) { setState(std::move(message)); }
};

class LoginLoadingNotifier : public StateNotifier<bool> {
public:
    LoginLoadingNotifier() : StateNotifier<bool>(false) {}
    void set(bool loading) { setState(loading); }
};

inline const StateNotifierProvider<LoginErrorNotifier> loginErrorProvider{
    "loginErrorProvider", [](Ref &) { return std::make_shared<LoginErrorNotifier>(); }};
inline const StateNotifierProvider<LoginLoadingNotifier> loginLoadingProvider{
    "loginLoadingProvider", [](Ref &) { return std::make_shared<LoginLoadingNotifier>(); }};

} // namespace velmora
