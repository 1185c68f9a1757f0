#pragma once

#include "core/auth/auth_state.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"

#include <memory>

namespace velmora {

// Background work of the signed-in session (sync cycles, polls, pulls): cancelled at every
// sign-out and every change of tenant, so none of it outlives the sign-in it was started for. A
// token refresh keeps it running. After the cancel the group takes new work at once: what the next
// sign-in starts runs under a fresh token.
inline const Provider<std::shared_ptr<TaskGroup>> sessionTasksProvider{
    "sessionTasksProvider", [](Ref &ref) {
        auto group = std::make_shared<TaskGroup>(QStringLiteral("session"));
        std::weak_ptr<TaskGroup> weak = group;
        ref.listen(authStateProvider, [weak](const std::optional<AuthState> &previous, const AuthState &next) {
            auto g = weak.lock();
            if (!g || !previous || !previous->isSignedIn())
                return;
            if (!next.isSignedIn() || next.tenantDomain != previous->tenantDomain) {
                g->cancel(next.isSignedIn() ? QStringLiteral("the tenant changed") : QStringLiteral("signed out"));
                g->reset();
            }
        });
        ref.onDispose([weak] {
            if (auto g = weak.lock())
                g->cancel(QStringLiteral("the scope ended"));
        });
        return group;
    }};

} // namespace velmora
