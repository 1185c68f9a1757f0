#pragma once

// What the application shell uses of the sync engine, the outbound queue and the pull. The engine
// and the pull are not built yet: their interfaces here have stand-ins that do nothing and say so,
// so that the shell can be wired to them now and keep working unchanged when the real ones replace
// them. The outbound queue is core/sync/sync_queue_dao.h.

#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"
#include "core/sync/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SyncEngine {
public:
    virtual ~SyncEngine() = default;
    // One sync cycle; returns when it has ended. Callers may start it without waiting for it.
    // The stand-in runs no cycle and says so.
    virtual QCoro::Task<void> fullSync();
    // Starts the adaptive polling for the server's last change. The stand-in polls nothing.
    virtual void startPeriodicSync();
};

inline const Provider<std::shared_ptr<SyncEngine>> syncEngineProvider{
    "syncEngineProvider", [](Ref &) { return std::make_shared<SyncEngine>(); }};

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

// Progress of the pull.
struct SyncState {
    bool isSyncing = false;
    QString phase;
    int progress = 0; // 0 to 100
    std::optional<QString> error;
    std::optional<QDateTime> lastSyncTime;

    bool operator==(const SyncState &) const = default;
};

// The stand-in never pulls, so its state stays the idle one.
class SyncStateNotifier : public StateNotifier<SyncState> {
public:
    SyncStateNotifier() : StateNotifier<SyncState>(SyncState{}) {}
};

inline const StateNotifierProvider<SyncStateNotifier> syncStateProvider{
    "syncStateProvider", [](Ref &) { return std::make_shared<SyncStateNotifier>(); }};

} // namespace velmora
