#pragma once

// What the category list, its tree and the category pickers watch.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/categories/data/category_repository.h"
#include "shared/filters/repository_streams.h"
#include "shared/filters/searched_stream.h"

#include <QString>

#include <vector>

namespace velmora {

// The category list's search text; kept for the life of the scope.
inline const StateProvider<QString> categorySearchProvider{"categorySearchProvider", QString()};

// The active categories the search text finds (all when it is empty), by sort order and name.
inline const SearchedStream<std::vector<Category>> categoryListProvider{
    "categoryListProvider", categoryRepositoryProvider, categorySearchProvider, &CategoryRepository::watchAll};

// The active root categories, by sort order and name.
inline const RepositoryStream<std::vector<Category>> categoryRootsProvider{
    "categoryRootsProvider", categoryRepositoryProvider, &CategoryRepository::watchRoots};

// The active children of one category, by sort order and name.
inline const RepositoryStreamFamily<std::vector<Category>> categoryChildrenProvider{
    "categoryChildrenProvider", categoryRepositoryProvider, &CategoryRepository::watchChildren};

} // namespace velmora
