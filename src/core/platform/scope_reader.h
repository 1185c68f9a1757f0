#pragma once

#include "core/platform/provider_scope.h"

#include <functional>
#include <memory>

namespace velmora {

// For a service that must read another provider at each call rather than once when it is built
// (the database, the queue and the clients are replaced on a tenant change): a function that reads
// the provider's current value through the scope of `ref`, and gives an empty value once the
// service's own provider is disposed, when the scope may be going away.
template <typename P> std::function<typename P::Value()> scopeReader(Ref &ref, const P &provider)
{
    auto alive = std::make_shared<bool>(true);
    ref.onDispose([alive] { *alive = false; });
    return [read = ref.reader(provider), alive]() -> typename P::Value {
        return *alive ? read() : typename P::Value{};
    };
}

} // namespace velmora
