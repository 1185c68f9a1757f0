#pragma once

// The brand list's search text and the list it gives; both live as long as the scope, so a search
// typed in the brand list also narrows the product form's brand choice until it is cleared.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/brands/data/brand_repository.h"
#include "shared/filters/searched_stream.h"

#include <QString>

#include <vector>

namespace velmora {

using BrandsNotifier = StreamNotifier<std::vector<Brand>>;

inline const StateNotifierProvider<StateController<QString>> brandSearchProvider{
    "brandSearchProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

inline const SearchedStream<std::vector<Brand>> brandListProvider{
    "brandListProvider", brandRepositoryProvider, brandSearchProvider, &BrandRepository::watchAll};

} // namespace velmora
