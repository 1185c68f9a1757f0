#pragma once

// Whether a request may be tried at once, as a store that sends directly and queues otherwise
// asks before each send: the scope's monitor says online. A monitor that is gone, or a scope that
// fails to give one, counts as offline, so the work waits in the queue rather than on a guess.

#include <functional>
#include <memory>

namespace velmora {

class ConnectivityMonitor;

using ConnectivityReader = std::function<std::shared_ptr<ConnectivityMonitor>()>;

bool onlineNow(const ConnectivityReader &connectivity);

} // namespace velmora
