/*
 * The two listening providers are built for their side effect, a subscription through ref.listen;
 * their constant true carries no state. Both callbacks compare the previous value with the next,
 * reacting to a transition.
 */
#include "core/notifications/notification_providers.h"

#include "core/notifications/notification_service.h"
#include "core/sync/engine/sync_providers.h"

namespace velmora {

const Provider<bool> _syncNotifListenerProvider{"_syncNotifListenerProvider", [](Ref &ref) {
    ref.listen(syncStateProvider, [](const std::optional<SyncState> &previous, const SyncState &next) {
        // True only on the step from syncing to not syncing without an error.
        const bool pullEndedWell = previous && previous->isSyncing && !next.isSyncing && !next.error;
        // No system notification exists to tell the user; the shell's sync pill shows the state.
        Q_UNUSED(pullEndedWell);
    });
    return true;
}};

const Provider<bool> _offlineNotifListenerProvider{"_offlineNotifListenerProvider", [](Ref &ref) {
    ref.listen(isOnlineProvider, [](const std::optional<bool> &previous, const bool &online) {
        // No previous value means the first state seen, so starting online announces nothing.
        if (online && previous && !*previous)
            NotificationService::instance().showConnectionRestored();
    });
    return true;
}};

const Provider<bool> fcmListenerProvider{"fcmListenerProvider", [](Ref &) { return true; }};

} // namespace velmora
