#pragma once

// What the application shell uses of the sync engine, the outbound queue and the pull. The engine,
// the queue table and the pull are not built yet: these are their interfaces with stand-ins that
// do nothing and say so, so that the shell can be wired to them now and keep working unchanged
// when the real ones replace them.

#include "core/db/query_executor.h"
#include "core/platform/platform_providers.h"
#include "core/platform/provider_scope.h"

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

class SyncQueueDao {
public:
    virtual ~SyncQueueDao() = default;
    // Calls back with the number of entries waiting to be pushed ("pending", or "failed" with
    // fewer than 10 retries), and again whenever the queue changes, until the subscription is
    // closed. The stand-in has no queue table and never calls back.
    virtual WatchSubscription watchPendingCount(std::function<void(int count)> onCount);
};

inline const Provider<std::shared_ptr<SyncQueueDao>> syncQueueDaoProvider{
    "syncQueueDaoProvider", [](Ref &) { return std::make_shared<SyncQueueDao>(); }};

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
