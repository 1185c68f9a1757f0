#pragma once

// One plain value as a provider, described by its name and the value each build starts from:
//
//     inline const StateProvider<bool> busyProvider{"busyProvider", false};
//     scope.notifier(busyProvider)->set(true);
//
// A build after an invalidate, or the next visit of an auto-disposed one, starts from that value
// again. A value that must be taken when the provider is built (the time of day) keeps the
// long form with its own factory.

#include "core/platform/state_controller.h"

#include <memory>
#include <string>
#include <utility>

namespace velmora {

template <typename T> class StateProvider : public StateNotifierProvider<StateController<T>> {
public:
    StateProvider(std::string name, T initial, ProviderLifetime lifetime = ProviderLifetime::KeepAlive)
        : StateNotifierProvider<StateController<T>>(
              std::move(name), [initial = std::move(initial)](Ref &) { return std::make_shared<StateController<T>>(initial); },
              lifetime)
    {
    }
};

} // namespace velmora
