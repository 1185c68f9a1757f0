#pragma once

// What screens read of synchronisation: the engine (core/sync/engine/sync_engine.h), the progress value
// (core/sync/engine/sync_state.h), the activity log and whether the device is online. The outbound queue
// is core/sync/queue/sync_queue_dao.h.

#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/sync/engine/sync_activity.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/engine/sync_state.h"

#include <memory>

namespace velmora {

// True while the device is online; true until connectivity is known to be lost.
class IsOnlineNotifier : public StateNotifier<bool> {
public:
    explicit IsOnlineNotifier(std::shared_ptr<ConnectivityMonitor> monitor);
    ~IsOnlineNotifier() override;

private:
    std::shared_ptr<ConnectivityMonitor> _monitor;
    QMetaObject::Connection _connection;
};

inline const StateNotifierProvider<IsOnlineNotifier> isOnlineProvider{
    "isOnlineProvider",
    [](Ref &ref) { return std::make_shared<IsOnlineNotifier>(ref.read(connectivityMonitorProvider)); }};

} // namespace velmora
