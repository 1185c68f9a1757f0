/*
 * Answers true only when the reader yields a monitor that reports online; no reader, no monitor or
 * a std::exception gives false.
 */
#include "core/platform/online_now.h"

#include "core/platform/connectivity_monitor.h"

#include <exception>

namespace velmora {

bool onlineNow(const ConnectivityReader &connectivity)
{
    try {
        const std::shared_ptr<ConnectivityMonitor> monitor = connectivity ? connectivity() : nullptr;
        return monitor && monitor->isOnline();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace velmora
