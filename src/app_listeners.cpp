#include "app_listeners.h"

#include "core/auth/auth_state.h"
#include "core/notifications/notification_providers.h"
#include "core/sync/sync_maintenance.h"
#include "core/utils/device_info.h"

namespace velmora {

const Provider<bool> _syncTraceAuthListener{"_syncTraceAuthListener", [](Ref &ref) {
    ref.listen(
        authStateProvider,
        [](const std::optional<AuthState> &previous, const AuthState &next) {
            const std::optional<QString> before = previous ? previous->tenantDomain : std::nullopt;
            if (before != next.tenantDomain)
                syncTrace.init(DeviceInfo::deviceId(), next.tenantDomain);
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
}

} // namespace velmora
