#pragma once

// A change that names only what it changes: each value it gives replaces its target, and one it
// leaves empty keeps what the target holds.

#include <optional>

namespace velmora {

template <typename Target, typename Value> void takeGiven(Target &target, const std::optional<Value> &given)
{
    if (given)
        target = *given;
}

} // namespace velmora
