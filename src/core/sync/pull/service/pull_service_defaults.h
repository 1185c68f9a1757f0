#pragma once

#include "core/platform/clock.h"
#include "core/sync/debug/sync_trace.h"
#include "core/sync/pull/service/sync_timestamps.h"

#include <memory>

namespace velmora {

// What a pull service takes for the parts its caller left out of its services: the system's
// clock, cursors kept on that clock, and the program's trace, which is the one returned.
template <typename Services> SyncTrace *withPullDefaults(Services &services)
{
    if (!services.clock)
        services.clock = std::make_shared<SystemClock>();
    if (!services.cursors)
        services.cursors = std::make_shared<SyncTimestamps>(services.clock);
    return services.trace ? services.trace : &syncTrace;
}

} // namespace velmora
