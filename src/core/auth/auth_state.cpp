#include "core/auth/auth_state.h"

#include "core/platform/debug_log.h"
#include "core/platform/secure_storage.h"
#include "core/sync/queued_user_password.h"

namespace velmora {

namespace {
const QString kTokenKey = QStringLiteral("auth_token");
const QString kDomainKey = QStringLiteral("tenant_domain");
const QString kComponent = QStringLiteral("AuthNotifier");
} // namespace

std::shared_ptr<AuthNotifier> AuthNotifier::create(std::shared_ptr<CurrentUserProfileNotifier> profile)
{
    auto notifier = std::make_shared<AuthNotifier>(std::move(profile));
    notifier->_loadSaved(); // runs on by itself
    return notifier;
}

AuthNotifier::AuthNotifier(std::shared_ptr<CurrentUserProfileNotifier> profile)
    : StateNotifier<AuthState>(AuthState::initial()), _profile(profile)
{
}

QCoro::Task<void> AuthNotifier::_loadSaved()
{
    auto self = shared_from_this();
    auto guard = co_await _lock.lock();
    auto readToken = SecureStorage::instance().read(kTokenKey);
    std::optional<QString> token = co_await readToken;
    auto readDomain = SecureStorage::instance().read(kDomainKey);
    std::optional<QString> domain = co_await readDomain;
    setState(AuthState{token, domain, false});
}

QCoro::Task<void> AuthNotifier::setAuth(QString tenantDomain, QString token)
{
    auto self = shared_from_this();
    auto guard = co_await _lock.lock();
    auto writeToken = SecureStorage::instance().write(kTokenKey, token);
    bool kept = co_await writeToken;
    if (kept) {
        auto writeDomain = SecureStorage::instance().write(kDomainKey, tenantDomain);
        kept = co_await writeDomain;
    }
    if (!kept) {
        // Half a sign-in is no sign-in: drop whatever part was written.
        auto removeToken = SecureStorage::instance().remove(kTokenKey);
        co_await removeToken;
        auto removeDomain = SecureStorage::instance().remove(kDomainKey);
        co_await removeDomain;
        if (!(state() == AuthState::signedOut()))
            setState(AuthState::signedOut());
        throw AuthStorageError("secure storage did not keep the sign-in");
    }
    setState(AuthState{token, tenantDomain, false});
}

QCoro::Task<void> AuthNotifier::updateToken(QString token)
{
    auto self = shared_from_this();
    auto guard = co_await _lock.lock();
    if (!state().isSignedIn()) {
        // A sign-out came first; storing the token now would sign a stranger half in.
        debugLog(kComponent, QStringLiteral("refreshed token dropped: nobody is signed in"));
        co_return;
    }
    auto write = SecureStorage::instance().write(kTokenKey, token);
    if (!co_await write)
        throw AuthStorageError("secure storage did not keep the refreshed token");
    setState(state().copyWith(token));
}

QCoro::Task<void> AuthNotifier::logout()
{
    auto self = shared_from_this();
    auto guard = co_await _lock.lock();
    // No sign-out leaves the previous user's rights behind.
    if (auto profile = _profile.lock()) {
        auto cleared = profile->clear();
        co_await cleared;
    }
    // The password of a user created offline is this user's secret; it does not wait in the
    // keyring for whoever signs in next. (Its queued create then goes without it and is refused.)
    auto forgetPasswords = QueuedUserPassword::forgetAll();
    co_await forgetPasswords;
    auto removeToken = SecureStorage::instance().remove(kTokenKey);
    if (!co_await removeToken)
        throw AuthStorageError("secure storage did not delete the token");
    auto removeDomain = SecureStorage::instance().remove(kDomainKey);
    const bool domainRemoved = co_await removeDomain;
    // Without a stored token nobody is signed in, whatever became of the domain.
    setState(AuthState::signedOut());
    if (!domainRemoved)
        throw AuthStorageError("secure storage did not delete the tenant domain");
}

} // namespace velmora
