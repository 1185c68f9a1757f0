#pragma once

// The service item list's search text and the list it gives.

#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/service_items/data/service_item_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>

#include <vector>

namespace velmora {

inline const StateProvider<QString> serviceItemSearchProvider{"serviceItemSearchProvider", QString()};

// Every active service item, newest first; a search text that is not empty (blanks count) narrows
// it.
inline const RepositoryStream<std::vector<Product>> serviceItemListProvider{
    "serviceItemListProvider", serviceItemRepositoryProvider, serviceItemSearchProvider,
    [](const ServiceItemRepository &repository, const QString &search, std::function<void(std::vector<Product>)> onData,
       WatchErrorHandler onError) {
        if (search.isEmpty())
            return repository.watchAll(std::move(onData), std::move(onError));
        return repository.watchFiltered(search, std::move(onData), std::move(onError));
    }};

} // namespace velmora
