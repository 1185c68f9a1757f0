/*
 * Starts from the monitor's present reading, or true without a monitor, and then follows its
 * signal.
 */
#include "core/sync/engine/sync_providers.h"

namespace velmora {

IsOnlineNotifier::IsOnlineNotifier(std::shared_ptr<ConnectivityMonitor> monitor)
    : StateNotifier<bool>(monitor ? monitor->isOnline() : true), _monitor(std::move(monitor))
{
    if (_monitor)
        _connection = QObject::connect(_monitor.get(), &ConnectivityMonitor::onlineChanged,
                                       [this](bool online) { setState(online); });
}

IsOnlineNotifier::~IsOnlineNotifier()
{
    // The lambda holds a bare this, and the shared monitor may outlive the notifier.
    QObject::disconnect(_connection);
}

} // namespace velmora
