#pragma once

// The lines of the return being entered. Both return forms fill this one list; it lives while a
// screen watches it and goes with the last one, so a return left unfinished is not kept.
//
// The return lists: each kind's status filter, kept while the scope lives so a list reopens on the
// filter chosen last, and the live list it selects; and one return with its lines, read once per
// id: a screen that changes a return invalidates its detail and its kind's list.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/task_future.h"
#include "features/returns/data/return_item_input.h"
#include "features/returns/data/return_repository.h"

#include <QFuture>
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
inline const StateNotifierProvider<StateController<std::optional<QString>>> salesReturnStatusFilterProvider{
    "salesReturnStatusFilterProvider",
    [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};

inline const StateNotifierProvider<StateController<std::optional<QString>>> purchaseReturnStatusFilterProvider{
    "purchaseReturnStatusFilterProvider",
    [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};

using SalesReturnListNotifier = StreamNotifier<std::vector<SalesReturn>>;
using PurchaseReturnListNotifier = StreamNotifier<std::vector<PurchaseReturn>>;

inline const StateNotifierProvider<SalesReturnListNotifier> salesReturnListProvider{
    "salesReturnListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(returnRepositoryProvider);
        const std::optional<QString> status = ref.watch(salesReturnStatusFilterProvider);
        return SalesReturnListNotifier::create([repository, status](auto onData, auto onError) {
            return repository->watchSalesReturns(status, std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

inline const StateNotifierProvider<PurchaseReturnListNotifier> purchaseReturnListProvider{
    "purchaseReturnListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(returnRepositoryProvider);
        const std::optional<QString> status = ref.watch(purchaseReturnStatusFilterProvider);
        return PurchaseReturnListNotifier::create([repository, status](auto onData, auto onError) {
            return repository->watchPurchaseReturns(status, std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

// None for an id no return of that kind has.
inline const ProviderFamily<QFuture<std::optional<SalesReturnWithItems>>, QString> salesReturnDetailProvider{
    "salesReturnDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(returnRepositoryProvider)->getSalesReturnWithItems(id)); },
    ProviderLifetime::AutoDispose};

inline const ProviderFamily<QFuture<std::optional<PurchaseReturnWithItems>>, QString> purchaseReturnDetailProvider{
    "purchaseReturnDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.read(returnRepositoryProvider)->getPurchaseReturnWithItems(id)); },
    ProviderLifetime::AutoDispose};

} // namespace velmora
