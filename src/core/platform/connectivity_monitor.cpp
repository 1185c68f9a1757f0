/*
 * Takes the first state from the system's network information and then follows its change signal
 * through setOnline(), the one place that emits. A state set by a caller holds until the system
 * reports its next change.
 */
#include "core/platform/connectivity_monitor.h"

#include "core/platform/debug_log.h"

#include <QNetworkInformation>

namespace velmora {

ConnectivityMonitor::ConnectivityMonitor(QObject *parent) : QObject(parent)
{
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        auto *info = QNetworkInformation::instance();
        _hasBackend = true;
        const auto reach = info->reachability();
        // Unknown counts as online; disconnected, or reaching only the local network or site,
        // counts as offline.
        _online = reach == QNetworkInformation::Reachability::Online || reach == QNetworkInformation::Reachability::Unknown;
        connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
            setOnline(r == QNetworkInformation::Reachability::Online || r == QNetworkInformation::Reachability::Unknown);
        });
    } else {
        debugLog(QStringLiteral("Connectivity"), QStringLiteral("no network information backend; reporting online"));
    }
}

void ConnectivityMonitor::setOnline(bool online)
{
    // Different reachabilities can map to the same answer, so repeats are dropped here.
    if (online == _online)
        return;
    _online = online;
    Q_EMIT onlineChanged(online);
}

} // namespace velmora
