/*
 * Two sync entry points that log a line and return, and a notifier whose state follows the online
 * flag of a connectivity monitor.
 */
#include "core/sync/sync_providers.h"

#include "core/platform/debug_log.h"

namespace velmora {

QCoro::Task<void> SyncEngine::fullSync()
{
    debugLog(QStringLiteral("SyncEngine"), QStringLiteral("not built yet: fullSync runs no sync cycle"));
    co_return;
}

void SyncEngine::startPeriodicSync()
{
    debugLog(QStringLiteral("SyncEngine"), QStringLiteral("not built yet: startPeriodicSync polls nothing"));
}

// Without a monitor the state starts as online and no signal is connected.
IsOnlineNotifier::IsOnlineNotifier(std::shared_ptr<ConnectivityMonitor> monitor)
    : StateNotifier<bool>(monitor ? monitor->isOnline() : true), _monitor(std::move(monitor))
{
    if (_monitor)
        _connection = QObject::connect(_monitor.get(), &ConnectivityMonitor::onlineChanged,
                                       [this](bool online) { setState(online); });
}

IsOnlineNotifier::~IsOnlineNotifier()
{
    // The connected lambda captures this, and others may keep the shared monitor alive longer.
    QObject::disconnect(_connection);
}

} // namespace velmora
