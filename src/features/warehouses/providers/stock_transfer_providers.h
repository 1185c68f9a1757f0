#pragma once

// The transfer list's status filter and the transfers it shows, one transfer with its items for
// the detail screen, and the products the transfer form offers.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "shared/filters/notifier_family.h"

#include <QString>

#include <optional>
#include <vector>

namespace velmora {

// None: every status.
inline const StateNotifierProvider<StateController<std::optional<QString>>> transferStatusFilterProvider{
    "transferStatusFilterProvider",
    [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};

using StockTransfersNotifier = StreamNotifier<std::vector<StockTransfer>>;

inline const StateNotifierProvider<StockTransfersNotifier> filteredTransfersStreamProvider{
    "filteredTransfersStreamProvider",
    [](Ref &ref) {
        auto repository = ref.read(stockTransferRepositoryProvider);
        const std::optional<QString> status = ref.watch(transferStatusFilterProvider);
        return StockTransfersNotifier::create(
            [repository, status](std::function<void(std::vector<StockTransfer>)> onData, WatchErrorHandler onError) {
                return repository->watchTransfers(status, std::move(onData), std::move(onError));
            });
    },
    ProviderLifetime::AutoDispose};

using StockTransferNotifier = StreamNotifier<std::optional<StockTransfer>>;

// One transfer by local id, followed through the same list as the transfer list: none for an id
// no transfer has, and for a deleted one.
inline const NotifierProviderFamily<StockTransferNotifier> transferProvider{
    "transferProvider",
    [](Ref &ref, QString id) {
        auto repository = ref.read(stockTransferRepositoryProvider);
        return StockTransferNotifier::create(
            [repository, id](std::function<void(std::optional<StockTransfer>)> onData, WatchErrorHandler onError) {
                return repository->watchTransfers(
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
            });
    },
    ProviderLifetime::AutoDispose};

using StockTransferItemsNotifier = StreamNotifier<std::vector<StockTransferItem>>;

inline const NotifierProviderFamily<StockTransferItemsNotifier> transferItemsProvider{
    "transferItemsProvider",
    [](Ref &ref, QString id) {
        auto repository = ref.read(stockTransferRepositoryProvider);
        return StockTransferItemsNotifier::create(
            [repository, id](std::function<void(std::vector<StockTransferItem>)> onData, WatchErrorHandler onError) {
                return repository->watchItems(id, std::move(onData), std::move(onError));
            });
    },
    ProviderLifetime::AutoDispose};

using TransferProductsNotifier = StreamNotifier<std::vector<Product>>;

// The active products by name, for the transfer form's picker.
inline const StateNotifierProvider<TransferProductsNotifier> transferProductListProvider{
    "transferProductListProvider",
    [](Ref &ref) {
        auto repository = ref.read(stockRepositoryProvider);
        return TransferProductsNotifier::create(
            [repository](std::function<void(std::vector<Product>)> onData, WatchErrorHandler onError) {
                return repository->watchStock(QString(), StockSort::name, std::move(onData), std::move(onError));
            });
    },
    ProviderLifetime::AutoDispose};

} // namespace velmora
