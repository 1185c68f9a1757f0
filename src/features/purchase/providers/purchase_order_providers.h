#pragma once

// What the purchase order screens and the direct invoice screen watch: the lines being entered
// (one holder both screens share, emptied once neither shows), the order list with its search and
// status filter, kept for the life of the scope, one order with its lines read once per id, and
// one order's row followed.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "shared/filters/repository_streams.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// The lines being entered. Every edit sets a new list, so every watcher rebuilds; an index out of
// range changes nothing.
class PoItemsNotifier : public StateNotifier<std::vector<PurchaseOrderItemInput>> {
public:
    PoItemsNotifier() : StateNotifier(std::vector<PurchaseOrderItemInput>{}) {}

    void addItem(PurchaseOrderItemInput item);
    void updateItem(int index, PurchaseOrderItemInput item);
    // The later lines move up by one.
    void removeItem(int index);
    void clear();
    // The whole list at once (an order loaded for editing).
    void setItems(std::vector<PurchaseOrderItemInput> items);

    // The sum of the line totals, unrounded; 0 for no lines.
    double totalAmount() const;
};

inline const StateNotifierProvider<PoItemsNotifier> poItemsProvider{
    "poItemsProvider", [](Ref &) { return std::make_shared<PoItemsNotifier>(); }, ProviderLifetime::AutoDispose};

// A status ("draft", "approved", ...) or none for every status.
inline const StateProvider<std::optional<QString>> poStatusFilterProvider{"poStatusFilterProvider", std::nullopt};

inline const StateProvider<QString> poSearchProvider{"poSearchProvider", QString()};

using PurchaseOrderListNotifier = StreamNotifier<std::vector<PurchaseOrder>>;

// The orders the search and the status filter select, newest order date first; a new search or
// filter replaces the stream.
inline const StateNotifierProvider<PurchaseOrderListNotifier> purchaseOrderListProvider{
    "purchaseOrderListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(purchaseOrderRepositoryProvider);
        const QString search = ref.watch(poSearchProvider);
        const std::optional<QString> status = ref.watch(poStatusFilterProvider);
        return PurchaseOrderListNotifier::create([repository, search, status](auto onData, auto onError) {
            return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search), status,
                                        std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

// An order and its lines, read once per id (it does not follow later changes: a screen that
// changes the order invalidates it, and its detail reads again when the order's row changes);
// none for a missing order.
inline const ProviderFamily<QFuture<std::optional<PurchaseOrderWithItems>>, QString> purchaseOrderDetailProvider{
    "purchaseOrderDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.watch(purchaseOrderRepositoryProvider)->getWithItems(id)); },
    ProviderLifetime::AutoDispose};

// The order's own row, followed while its detail shows it: what the push and the pull write into it
// (the server's number, its status, its sync state) reaches a detail that read the order before.
inline const RepositoryStreamFamily<std::optional<PurchaseOrder>> purchaseOrderRowProvider{
    "purchaseOrderRowProvider", purchaseOrderRepositoryProvider, &PurchaseOrderRepository::watchById, ProviderLifetime::AutoDispose};

} // namespace velmora
