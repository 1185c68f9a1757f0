#pragma once

// The unit list's search text and the list it gives. The search lives as long as the scope, so it
// also narrows the product form's unit choice until it is cleared.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/units/data/unit_repository.h"
#include "shared/filters/searched_stream.h"

#include <QString>

#include <vector>

namespace velmora {

using UnitsNotifier = StreamNotifier<std::vector<Unit>>;

inline const StateNotifierProvider<StateController<QString>> unitSearchProvider{
    "unitSearchProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

inline const SearchedStream<std::vector<Unit>> unitListProvider{
    "unitListProvider", unitRepositoryProvider, unitSearchProvider, &UnitRepository::watchAll};

} // namespace velmora
