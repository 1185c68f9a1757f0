/*
 * Ties the sync trace to the signed-in tenant and brings the root's listener providers to life.
 * Reading the auth listener runs its body, which subscribes to the sign-in state; a change of
 * domain then starts the trace set-up in the background task group.
 */
#include "app_listeners.h"

#include "core/auth/auth_state.h"
#include "core/l10n/toolkit_translations.h"
#include "core/notifications/notification_providers.h"
#include "core/platform/task_group.h"
#include "core/sync/repairs/sync_maintenance.h"
#include "core/utils/device_info.h"

namespace velmora {

const Provider<bool> _syncTraceAuthListener{"_syncTraceAuthListener", [](Ref &ref) {
    std::weak_ptr<TaskGroup> tasks = ref.read(backgroundTasksProvider);
    ref.listen(
        authStateProvider,
        [tasks](const std::optional<AuthState> &previous, const AuthState &next) {
            // With no previous state this is empty, so a first state without a tenant starts
            // nothing.
            const std::optional<QString> before = previous ? previous->tenantDomain : std::nullopt;
            if (before == next.tenantDomain)
                return;
            // Held weakly: once the group is gone, a change is dropped.
            if (auto group = tasks.lock()) {
                const std::optional<QString> domain = next.tenantDomain;
                group->start(QStringLiteral("sync trace set-up"),
                             [domain] { return syncTrace.init(DeviceInfo::deviceId(), domain); });
            }
        },
        true);
    return true;
}};

void readRootListeners(ProviderScope &scope)
{
    scope.read(_syncNotifListenerProvider);
    scope.read(_offlineNotifListenerProvider);
    scope.read(fcmListenerProvider);
    scope.read(_syncTraceAuthListener);
    // The toolkit's own buttons and menus follow the language for the whole run.
    scope.read(toolkitTranslationsProvider);
}

} // namespace velmora
