#pragma once

// The transfer list's status filter and the transfers it shows.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/warehouses/data/stock_transfer_repository.h"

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

} // namespace velmora
