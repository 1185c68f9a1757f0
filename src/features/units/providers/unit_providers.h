#pragma once

// The unit list's search text and the list it gives. The search lives as long as the scope, so it
// also narrows the product form's unit choice until it is cleared.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/units/data/unit_repository.h"
#include "shared/filters/searched_stream.h"

#include <QString>

#include <vector>

namespace velmora {

inline const StateProvider<QString> unitSearchProvider{"unitSearchProvider", QString()};

inline const SearchedStream<std::vector<Unit>> unitListProvider{
    "unitListProvider", unitRepositoryProvider, unitSearchProvider, &UnitRepository::watchAll};

} // namespace velmora
