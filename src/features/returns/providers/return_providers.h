#pragma once

// The lines of the return being entered. Both return forms fill this one list; it lives while a
// screen watches it and goes with the last one, so a return left unfinished is not kept.
//
// The return lists: each kind's status filter, kept while the scope lives so a list reopens on the
// filter chosen last, and the live list it selects; and one return with its lines, read once per
// id: a screen that changes a return invalidates its detail and its kind's list.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/returns/data/return_item_input.h"
#include "features/returns/data/return_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <optional>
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

// None (or empty): every status.
inline const StateProvider<std::optional<QString>> salesReturnStatusFilterProvider{"salesReturnStatusFilterProvider",
                                                                                   std::nullopt};
inline const StateProvider<std::optional<QString>> purchaseReturnStatusFilterProvider{
    "purchaseReturnStatusFilterProvider", std::nullopt};

using SalesReturnListNotifier = StreamNotifier<std::vector<SalesReturn>>;
using PurchaseReturnListNotifier = StreamNotifier<std::vector<PurchaseReturn>>;

inline const RepositoryStream<std::vector<SalesReturn>> salesReturnListProvider{
    "salesReturnListProvider", returnRepositoryProvider, salesReturnStatusFilterProvider,
    &ReturnRepository::watchSalesReturns, ProviderLifetime::AutoDispose};
inline const RepositoryStream<std::vector<PurchaseReturn>> purchaseReturnListProvider{
    "purchaseReturnListProvider", returnRepositoryProvider, purchaseReturnStatusFilterProvider,
    &ReturnRepository::watchPurchaseReturns, ProviderLifetime::AutoDispose};

// None for an id no return of that kind has.
inline const RepositoryReadFamily<std::optional<SalesReturnWithItems>> salesReturnDetailProvider{
    "salesReturnDetailProvider", returnRepositoryProvider, &ReturnRepository::getSalesReturnWithItems,
    ProviderLifetime::AutoDispose};
inline const RepositoryReadFamily<std::optional<PurchaseReturnWithItems>> purchaseReturnDetailProvider{
    "purchaseReturnDetailProvider", returnRepositoryProvider, &ReturnRepository::getPurchaseReturnWithItems,
    ProviderLifetime::AutoDispose};

} // namespace velmora
