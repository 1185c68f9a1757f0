#pragma once

// The refund screen's choices that outlive it: the reason chosen last is chosen again on the next
// refund, and whether a refund is being submitted.

#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/orders/data/refund_repository.h"

#include <optional>

namespace velmora {

inline const StateProvider<std::optional<RefundReason>> refundReasonProvider{"refundReasonProvider", std::nullopt};

inline const StateProvider<bool> refundLoadingProvider{"refundLoadingProvider", false};

} // namespace velmora
