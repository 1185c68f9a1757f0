#pragma once

// Listeners the root object keeps alive for the whole run. On this platform they announce nothing;
// they exist so that a platform with system notifications has one place to hook them.

#include "core/platform/provider_scope.h"

namespace velmora {

// Follows the pull: a pull that ends without an error would be announced here.
extern const Provider<bool> _syncNotifListenerProvider;
// Follows connectivity: going online after a known offline state asks the notification service to
// announce it (which shows nothing here).
extern const Provider<bool> _offlineNotifListenerProvider;
// Push messages: nothing on this platform.
extern const Provider<bool> fcmListenerProvider;

} // namespace velmora
