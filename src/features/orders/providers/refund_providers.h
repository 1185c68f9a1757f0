#pragma once

// The refund screen's choices that outlive it: the reason chosen last is chosen again on the next
// refund, and whether a refund is being submitted.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/orders/data/refund_repository.h"

#include <optional>

namespace velmora {

inline const StateNotifierProvider<StateController<std::optional<RefundReason>>> refundReasonProvider{
    "refundReasonProvider",
    [](Ref &) { return std::make_shared<StateController<std::optional<RefundReason>>>(std::nullopt); }};

inline const StateNotifierProvider<StateController<bool>> refundLoadingProvider{
    "refundLoadingProvider", [](Ref &) { return std::make_shared<StateController<bool>>(false); }};

} // namespace velmora
