#pragma once

#include "core/auth/current_user_profile.h"
#include "core/platform/serial_lock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora {

// Who is signed in, and to which tenant.
struct AuthState {
    std::optional<QString> token;
    // As stored at sign-in: trimmed, lower case, completed with the base domain.
    std::optional<QString> tenantDomain;
    // True until the saved values have been read at start.
    bool isLoading = true;

    // The one sign-in test: both values are held.
    bool isSignedIn() const { return token.has_value() && tenantDomain.has_value(); }
    AuthState copyWith(std::optional<QString> newToken) const
    {
        AuthState s = *this;
        s.token = std::move(newToken);
        return s;
    }
    static AuthState initial() { return AuthState{}; }
    static AuthState signedOut() { return AuthState{std::nullopt, std::nullopt, false}; }

    bool operator==(const AuthState &) const = default;
};

// Secure storage refused to keep or delete a sign-in value.
class AuthStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Holds the sign-in state and keeps it in secure storage ("auth_token", "tenant_domain"). A state
// is published only after its storage writes have completed. Operations run one after the other in
// the order they were called, so storage and the published state never disagree.
class AuthNotifier : public StateNotifier<AuthState>, public std::enable_shared_from_this<AuthNotifier> {
public:
    // Makes the notifier with the initial state and starts reading the saved values. The profile
    // holder, when given, is cleared at every sign-out.
    static std::shared_ptr<AuthNotifier> create(std::shared_ptr<CurrentUserProfileNotifier> profile = nullptr);
    explicit AuthNotifier(std::shared_ptr<CurrentUserProfileNotifier> profile);

    // Stores both values together: when either cannot be stored, neither is kept, the state becomes
    // signed out and AuthStorageError is thrown.
    QCoro::Task<void> setAuth(QString tenantDomain, QString token);
    // Stores a refreshed token and publishes it, if the sign-in it was refreshed for is still the
    // one held: `replacing` is the token the refresh was asked with. False, with nothing stored,
    // once that sign-in has ended (a sign-out, or another sign-in since).
    QCoro::Task<bool> updateToken(QString token, std::optional<QString> replacing);
    // Clears the cached profile, deletes the kept passwords of users created offline
    // (QueuedUserPassword), deletes both values and publishes the signed-out state.
    QCoro::Task<void> logout();

protected:
    // Every operation publishes a state of its own, even one equal to the last.
    bool updateShouldNotify(const AuthState &, const AuthState &) const override { return true; }

private:
    QCoro::Task<void> _loadSaved();

    std::weak_ptr<CurrentUserProfileNotifier> _profile;
    SerialLock _lock;
};

inline const StateNotifierProvider<AuthNotifier> authStateProvider{
    "authStateProvider",
    [](Ref &ref) { return AuthNotifier::create(ref.readNotifier(currentUserProfileProvider)); }};

} // namespace velmora
