#pragma once

// A state holder for one plain value that any reader may replace: a choice a screen makes and
// other code reads later (the payment method of the sale being made, a search text).
//
//     inline const StateNotifierProvider<StateController<bool>> busyProvider{
//         "busyProvider", [](Ref &) { return std::make_shared<StateController<bool>>(false); }};
//     scope.notifier(busyProvider)->set(true);

#include "core/platform/provider_scope.h"

#include <utility>

namespace velmora {

template <typename T> class StateController : public StateNotifier<T> {
public:
    explicit StateController(T initial) : StateNotifier<T>(std::move(initial)) {}
    // Watchers hear of it only when the value differs from the one held.
    void set(T value) { this->setState(std::move(value)); }
};

} // namespace velmora
