#pragma once

// The lines of the return being entered. Both return forms fill this one list; it lives while a
// screen watches it and goes with the last one, so a return left unfinished is not kept.

#include "core/platform/provider_scope.h"
#include "features/returns/data/return_item_input.h"

#include <vector>

namespace velmora {

class ReturnItemsNotifier : public StateNotifier<std::vector<ReturnItemInput>> {
public:
    ReturnItemsNotifier() : StateNotifier<std::vector<ReturnItemInput>>({}) {}

    void addItem(ReturnItemInput item)
    {
        std::vector<ReturnItemInput> next = state();
        next.push_back(std::move(item));
        setState(std::move(next));
    }
    // A position outside the list changes nothing.
    void removeItem(int index)
    {
        if (index < 0 || index >= int(state().size()))
            return;
        std::vector<ReturnItemInput> next = state();
        next.erase(next.begin() + index);
        setState(std::move(next));
    }
    void clear() { setState({}); }
    void replaceAll(std::vector<ReturnItemInput> items) { setState(std::move(items)); }
};

inline const StateNotifierProvider<ReturnItemsNotifier> returnItemsProvider{
    "returnItemsProvider", [](Ref &) { return std::make_shared<ReturnItemsNotifier>(); }, ProviderLifetime::AutoDispose};

} // namespace velmora
