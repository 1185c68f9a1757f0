#pragma once

// Whether the device is online now, by the connectivity monitor a store reads at each call (the
// monitor of the current scope). No monitor, or one that cannot be read because its scope has
// gone, counts as offline: the change is then queued for the push instead of sent at once.
//
//     if (isOnlineNow(_sources.connectivity)) { ...send directly... }

#include "core/platform/connectivity_monitor.h"

#include <exception>
#include <functional>
#include <memory>

namespace velmora {

using ConnectivityReader = std::function<std::shared_ptr<ConnectivityMonitor>()>;

inline bool isOnlineNow(const ConnectivityReader &connectivity)
{
    try {
        const std::shared_ptr<ConnectivityMonitor> monitor = connectivity ? connectivity() : nullptr;
        return monitor && monitor->isOnline();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace velmora
