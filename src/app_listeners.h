#pragma once

#include "core/platform/provider_scope.h"

namespace velmora {

// Re-initialises the sync trace with the device identifier and the new tenant domain whenever the
// signed-in tenant changes (none after a sign-out); a token refresh that keeps the domain does not.
extern const Provider<bool> _syncTraceAuthListener;

// Creates every listener provider the root keeps alive for the whole run, in their order.
void readRootListeners(ProviderScope &scope);

} // namespace velmora
