#pragma once

// Work that belongs to one signed-in session: a sign-out or a change of tenant ends it (a refreshed
// token is the same session going on), and so does the end of the scope.

#include "core/auth/auth_state.h"
#include "core/platform/provider_scope.h"

#include <QString>

#include <functional>
#include <memory>

namespace velmora {

// Called with the reason ("signed out", "the tenant changed", "the scope ended"); `scopeEnded`
// tells the last apart, after which nothing starts again.
using SessionEndHandler = std::function<void(const QString &reason, bool scopeEnded)>;

inline void whenSessionEnds(Ref &ref, SessionEndHandler ended)
{
    ref.listen(authStateProvider, [ended](const std::optional<AuthState> &previous, const AuthState &next) {
        if (!previous || !previous->isSignedIn())
            return;
        if (next.isSignedIn() && next.tenantDomain == previous->tenantDomain)
            return;
        ended(next.isSignedIn() ? QStringLiteral("the tenant changed") : QStringLiteral("signed out"), false);
    });
    ref.onDispose([ended] { ended(QStringLiteral("the scope ended"), true); });
}

// For work that can be cancelled and then take new work: each end of a session cancels it, and
// all but the scope's end reset it for the next sign-in. Held weakly, so the scope does not keep
// it alive.
template <typename Work> void cancelWithSession(Ref &ref, const std::shared_ptr<Work> &work)
{
    whenSessionEnds(ref, [weak = std::weak_ptr<Work>(work)](const QString &reason, bool scopeEnded) {
        if (auto w = weak.lock()) {
            w->cancel(reason);
            if (!scopeEnded)
                w->reset();
        }
    });
}

} // namespace velmora
