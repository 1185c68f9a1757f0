#pragma once

// What the fixed-asset screen watches: the search text and status filter it sets (kept for the
// life of the scope, so they survive leaving the screen), the assets they find and the summary of
// the whole register.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/fixed_assets/data/fixed_asset_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velmora {

inline const StateProvider<QString> fixedAssetSearchProvider{"fixedAssetSearchProvider", QString()};

// None: every status.
inline const StateProvider<std::optional<AssetStatus>> fixedAssetStatusFilterProvider{
    "fixedAssetStatusFilterProvider", std::nullopt};

using FixedAssetSummaryNotifier = StreamNotifier<FixedAssetSummary>;
using FixedAssetListNotifier = StreamNotifier<std::vector<FixedAssetModel>>;

inline const RepositoryStream<FixedAssetSummary> fixedAssetSummaryProvider{"fixedAssetSummaryProvider", fixedAssetRepositoryProvider,
                                                                           &FixedAssetRepository::watchSummary};

inline const StateNotifierProvider<FixedAssetListNotifier> fixedAssetListProvider{
    "fixedAssetListProvider", [](Ref &ref) {
        auto repository = ref.watch(fixedAssetRepositoryProvider);
        const QString search = ref.watch(fixedAssetSearchProvider);
        const std::optional<AssetStatus> status = ref.watch(fixedAssetStatusFilterProvider);
        return FixedAssetListNotifier::create(
            [repository, search, status](std::function<void(std::vector<FixedAssetModel>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search), status,
                                            std::move(onData), std::move(onError));
            });
    }};

} // namespace velmora
