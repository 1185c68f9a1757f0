#pragma once

#include "core/platform/connectivity_monitor.h"
#include "core/platform/provider_scope.h"

#include <memory>

namespace velmora {

// One connectivity monitor per scope; tests override it with one they drive by setOnline.
inline const Provider<std::shared_ptr<ConnectivityMonitor>> connectivityMonitorProvider{
    "connectivityMonitorProvider", [](Ref &) { return std::make_shared<ConnectivityMonitor>(); }};

} // namespace velmora
