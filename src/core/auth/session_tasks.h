#pragma once

#include "core/auth/session_end.h"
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
        cancelWithSession(ref, group);
        return group;
    }};

} // namespace velmora
