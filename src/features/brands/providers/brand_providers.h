#pragma once

// The brand list's search text and the list it gives; both live as long as the scope, so a search
// typed in the brand list also narrows the product form's brand choice until it is cleared.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/brands/data/brand_repository.h"
#include "shared/filters/searched_stream.h"

#include <QString>

#include <vector>

namespace velmora {

inline const StateProvider<QString> brandSearchProvider{"brandSearchProvider", QString()};

inline const SearchedStream<std::vector<Brand>> brandListProvider{
    "brandListProvider", brandRepositoryProvider, brandSearchProvider, &BrandRepository::watchAll};

} // namespace velmora
