#include "core/auth/auth_state.h"

#include "core/platform/debug_log.h"
#include "core/platform/preference_store.h"
#include "core/platform/secure_storage.h"
#include "core/sync/queue/queued_user_password.h"

namespace velmora {

namespace {
const QString kTokenKey = QStringLiteral("auth_token");
const QString kDomainKey = QStringLiteral("tenant_domain");
const QString kComponent = QStringLiteral("AuthNotifier");
// Set while a sign-out has not yet deleted both values from secure storage. Until the deletion
// succeeds, values found there at a start belong to a sign-in the user ended.
const QString kSignOutPendingKey = QStringLiteral("auth_sign_out_pending");

// Deletes both values; true when both are gone.
QCoro::Task<bool> removeSignIn()
{
    auto removeToken = SecureStorage::instance().remove(kTokenKey);
    const bool tokenRemoved = co_await removeToken;
    auto removeDomain = SecureStorage::instance().remove(kDomainKey);
    const bool domainRemoved = co_await removeDomain;
    co_return tokenRemoved && domainRemoved;
}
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
    if (PreferenceStore::instance().boolean(kSignOutPendingKey).value_or(false)) {
        // The last sign-out could not delete the stored sign-in; it is not brought back.
        debugLog(kComponent, QStringLiteral("a sign-out did not finish; deleting the stored sign-in again"));
        auto removing = removeSignIn();
        if (co_await removing) {
            auto unmark = PreferenceStore::instance().remove(kSignOutPendingKey);
            co_await unmark;
        }
        setState(AuthState::signedOut());
        co_return;
    }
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
    // This sign-in replaces whatever an unfinished sign-out left.
    if (PreferenceStore::instance().contains(kSignOutPendingKey)) {
        auto unmark = PreferenceStore::instance().remove(kSignOutPendingKey);
        co_await unmark;
    }
    setState(AuthState{token, tenantDomain, false});
}

QCoro::Task<bool> AuthNotifier::updateToken(QString token, std::optional<QString> replacing)
{
    auto self = shared_from_this();
    auto guard = co_await _lock.lock();
    if (!state().isSignedIn() || state().token != replacing) {
        // A sign-out, or another sign-in, came first; the token belongs to a session that is over
        // and storing it now would hand it to whoever is signed in.
        debugLog(kComponent, QStringLiteral("refreshed token dropped: the sign-in it was for has ended"));
        co_return false;
    }
    auto write = SecureStorage::instance().write(kTokenKey, token);
    if (!co_await write)
        throw AuthStorageError("secure storage did not keep the refreshed token");
    setState(state().copyWith(token));
    co_return true;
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
    // Marked first: should the deletion fail, the next start still knows the user signed out.
    auto mark = PreferenceStore::instance().setBool(kSignOutPendingKey, true);
    co_await mark;
    auto removing = removeSignIn();
    const bool removed = co_await removing;
    // The user ended the sign-in: nothing more is sent under it, whatever became of the storage.
    setState(AuthState::signedOut());
    if (!removed)
        throw AuthStorageError("secure storage did not delete the sign-in");
    auto unmark = PreferenceStore::instance().remove(kSignOutPendingKey);
    co_await unmark;
}

} // namespace velmora
