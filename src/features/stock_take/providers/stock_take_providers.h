#pragma once

// What the stock take screens watch: the list under its status filter (the filter outlives the
// list screen), one stock take's lines as they are counted, one stock take with its lines read
// once for its report, and the products a stock take by product can be made of.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/task_future.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "shared/filters/notifier_family.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// A status text, or none for every status.
inline const StateNotifierProvider<StateController<std::optional<QString>>> stockTakeStatusFilterProvider{
    "stockTakeStatusFilterProvider",
    [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};

using StockTakeListNotifier = StreamNotifier<std::vector<StockTake>>;
using StockTakeListSnapshot = StreamSnapshot<std::vector<StockTake>>;

inline const StateNotifierProvider<StockTakeListNotifier> stockTakeListProvider{
    "stockTakeListProvider",
    [](Ref &ref) {
        auto repository = ref.watch(stockTakeRepositoryProvider);
        const std::optional<QString> status = ref.watch(stockTakeStatusFilterProvider);
        return StockTakeListNotifier::create([repository, status](auto onData, auto onError) {
            return repository->watchAll(status, std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

using StockTakeItemsNotifier = StreamNotifier<std::vector<StockTakeItem>>;
using StockTakeItemsSnapshot = StreamSnapshot<std::vector<StockTakeItem>>;

inline const NotifierProviderFamily<StockTakeItemsNotifier> stockTakeItemsProvider{
    "stockTakeItemsProvider",
    [](Ref &ref, QString id) {
        auto repository = ref.watch(stockTakeRepositoryProvider);
        return StockTakeItemsNotifier::create([repository, id](auto onData, auto onError) {
            return repository->watchItems(id, std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

// Read once per id while a screen watches it; none for a stock take the device does not have.
inline const ProviderFamily<QFuture<std::optional<StockTakeWithItems>>, QString> stockTakeDetailProvider{
    "stockTakeDetailProvider",
    [](Ref &ref, QString id) { return toFuture(ref.watch(stockTakeRepositoryProvider)->getWithItems(id)); },
    ProviderLifetime::AutoDispose};

using CountableProductsNotifier = StreamNotifier<std::vector<Product>>;
using CountableProductsSnapshot = StreamSnapshot<std::vector<Product>>;

// The active products by name, for the create screen's choice of products.
inline const StateNotifierProvider<CountableProductsNotifier> stockTakeProductChoicesProvider{
    "stockTakeProductChoicesProvider",
    [](Ref &ref) {
        auto repository = ref.watch(stockTakeRepositoryProvider);
        return CountableProductsNotifier::create([repository](auto onData, auto onError) {
            return repository->watchCountableProducts(std::move(onData), std::move(onError));
        });
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
