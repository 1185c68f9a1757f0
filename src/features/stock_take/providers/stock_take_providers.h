#pragma once

// What the stock take screens watch: the list under its status filter (the filter outlives the
// list screen), one stock take's lines as they are counted, one stock take with its lines read
// once for its report, and the products a stock take by product can be made of.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// A status text, or none for every status.
inline const StateProvider<std::optional<QString>> stockTakeStatusFilterProvider{"stockTakeStatusFilterProvider",
                                                                                 std::nullopt};

using StockTakeListNotifier = StreamNotifier<std::vector<StockTake>>;
using StockTakeListSnapshot = StreamSnapshot<std::vector<StockTake>>;

inline const RepositoryStream<std::vector<StockTake>> stockTakeListProvider{
    "stockTakeListProvider", stockTakeRepositoryProvider, stockTakeStatusFilterProvider, &StockTakeRepository::watchAll,
    ProviderLifetime::AutoDispose};

using StockTakeItemsNotifier = StreamNotifier<std::vector<StockTakeItem>>;
using StockTakeItemsSnapshot = StreamSnapshot<std::vector<StockTakeItem>>;

inline const RepositoryStreamFamily<std::vector<StockTakeItem>> stockTakeItemsProvider{
    "stockTakeItemsProvider", stockTakeRepositoryProvider, &StockTakeRepository::watchItems,
    ProviderLifetime::AutoDispose};

// Read once per id while a screen watches it; none for a stock take the device does not have.
inline const RepositoryReadFamily<std::optional<StockTakeWithItems>> stockTakeDetailProvider{
    "stockTakeDetailProvider", stockTakeRepositoryProvider, &StockTakeRepository::getWithItems,
    ProviderLifetime::AutoDispose};

using CountableProductsNotifier = StreamNotifier<std::vector<Product>>;
using CountableProductsSnapshot = StreamSnapshot<std::vector<Product>>;

// The active products by name, for the create screen's choice of products.
inline const RepositoryStream<std::vector<Product>> stockTakeProductChoicesProvider{
    "stockTakeProductChoicesProvider", stockTakeRepositoryProvider, &StockTakeRepository::watchCountableProducts,
    ProviderLifetime::AutoDispose};

} // namespace velmora
