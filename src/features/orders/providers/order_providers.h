#pragma once

#include "core/platform/provider_scope.h"

#include <optional>

namespace velmora {

// The number of local orders whose status is "pending", published again whenever the orders
// table changes; none until the first count. The orders table is not built yet, so the count
// stays none.
class PendingOrdersCountNotifier : public StateNotifier<std::optional<int>> {
public:
    PendingOrdersCountNotifier() : StateNotifier<std::optional<int>>(std::nullopt) {}
    void publish(int count) { setState(count); }
};

inline const StateNotifierProvider<PendingOrdersCountNotifier> pendingOrdersCountProvider{
    "pendingOrdersCountProvider", [](Ref &) { return std::make_shared<PendingOrdersCountNotifier>(); }};

} // namespace velmora
