#pragma once

// The unit list's search text and the list it gives. The search lives as long as the scope, so it
// also narrows the product form's unit choice until it is cleared.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/units/data/unit_repository.h"

#include <QString>

#include <vector>

namespace velmora {

using UnitsNotifier = StreamNotifier<std::vector<Unit>>;

inline const StateNotifierProvider<StateController<QString>> unitSearchProvider{
    "unitSearchProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

inline const StateNotifierProvider<UnitsNotifier> unitListProvider{
    "unitListProvider", [](Ref &ref) {
        auto repository = ref.read(unitRepositoryProvider);
        const QString search = ref.watch(unitSearchProvider);
        return UnitsNotifier::create(
            [repository, search](std::function<void(std::vector<Unit>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                            std::move(onData), std::move(onError));
            });
    }};

} // namespace velmora
