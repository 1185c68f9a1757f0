#pragma once

// What the category list, its tree and the category pickers watch.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/categories/data/category_repository.h"
#include "shared/filters/notifier_family.h"

#include <QString>

#include <vector>

namespace velmora {

using CategoriesNotifier = StreamNotifier<std::vector<Category>>;

// The category list's search text; kept for the life of the scope.
inline const StateProvider<QString> categorySearchProvider{"categorySearchProvider", QString()};

// The active categories the search text finds (all when it is empty), by sort order and name.
inline const StateNotifierProvider<CategoriesNotifier> categoryListProvider{
    "categoryListProvider", [](Ref &ref) {
        auto repository = ref.read(categoryRepositoryProvider);
        const QString search = ref.watch(categorySearchProvider);
        return CategoriesNotifier::create(
            [repository, search](std::function<void(std::vector<Category>)> onData, WatchErrorHandler onError) {
                return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                            std::move(onData), std::move(onError));
            });
    }};

// The active root categories, by sort order and name.
inline const StateNotifierProvider<CategoriesNotifier> categoryRootsProvider{
    "categoryRootsProvider", [](Ref &ref) {
        auto repository = ref.read(categoryRepositoryProvider);
        return CategoriesNotifier::create(
            [repository](std::function<void(std::vector<Category>)> onData, WatchErrorHandler onError) {
                return repository->watchRoots(std::move(onData), std::move(onError));
            });
    }};

// The active children of one category, by sort order and name.
inline const NotifierProviderFamily<CategoriesNotifier> categoryChildrenProvider{
    "categoryChildrenProvider", [](Ref &ref, QString parentId) {
        auto repository = ref.read(categoryRepositoryProvider);
        return CategoriesNotifier::create(
            [repository, parentId](std::function<void(std::vector<Category>)> onData, WatchErrorHandler onError) {
                return repository->watchChildren(parentId, std::move(onData), std::move(onError));
            });
    }};

} // namespace velmora
