#pragma once

// The transfer list's status filter and the transfers it shows, one transfer with its items for
// the detail screen, and the products the transfer form offers.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// None: every status.
inline const StateProvider<std::optional<QString>> transferStatusFilterProvider{"transferStatusFilterProvider",
                                                                                std::nullopt};

using StockTransfersNotifier = StreamNotifier<std::vector<StockTransfer>>;

inline const RepositoryStream<std::vector<StockTransfer>> filteredTransfersStreamProvider{
    "filteredTransfersStreamProvider", stockTransferRepositoryProvider, transferStatusFilterProvider,
    &StockTransferRepository::watchTransfers, ProviderLifetime::AutoDispose};

using StockTransferNotifier = StreamNotifier<std::optional<StockTransfer>>;

// One transfer by local id, followed through the same list as the transfer list: none for an id
// no transfer has, and for a deleted one.
inline const RepositoryStreamFamily<std::optional<StockTransfer>> transferProvider{
    "transferProvider", stockTransferRepositoryProvider,
    [](StockTransferRepository &repository, const QString &id, std::function<void(std::optional<StockTransfer>)> onData,
       WatchErrorHandler onError) {
        return repository.watchTransfers(
            std::nullopt,
            [id, onData = std::move(onData)](std::vector<StockTransfer> rows) {
                for (StockTransfer &row : rows) {
                    if (row.id == id) {
                        onData(std::move(row));
                        return;
                    }
                }
                onData(std::nullopt);
            },
            std::move(onError));
    },
    ProviderLifetime::AutoDispose};

using StockTransferItemsNotifier = StreamNotifier<std::vector<StockTransferItem>>;

inline const RepositoryStreamFamily<std::vector<StockTransferItem>> transferItemsProvider{
    "transferItemsProvider", stockTransferRepositoryProvider, &StockTransferRepository::watchItems,
    ProviderLifetime::AutoDispose};

using TransferProductsNotifier = StreamNotifier<std::vector<Product>>;

// The active products by name, for the transfer form's picker.
inline const RepositoryStream<std::vector<Product>> transferProductListProvider{
    "transferProductListProvider", stockRepositoryProvider,
    [](StockRepository &repository, StockRepository::ProductsHandler onData, WatchErrorHandler onError) {
        return repository.watchStock(QString(), StockSort::name, std::move(onData), std::move(onError));
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
