#pragma once

// The brand list's search text and the list it gives; both live as long as the scope, so a search
// typed in the brand list also narrows the product form's brand choice until it is cleared.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/brands/data/brand_repository.h"

#include <QString>

#include <vector>

namespace velmora {

using BrandsNotifier = StreamNotifier<std::vector<Brand>>;

inline const StateNotifierProvider<StateController<QString>> brandSearchProvider{
    "brandSearchProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

inline const StateNotifierProvider<BrandsNotifier> brandListProvider{
    "brandListProvider", [](Ref &ref) {
        auto repository = ref.read(brandRepositoryProvider);
        const QString search = ref.watch(brandSearchProvider);
        return BrandsNotifier::create(
            [repository, search](std::function<void(std::vector<Brand>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                            std::move(onData), std::move(onError));
            });
    }};

} // namespace velmora
