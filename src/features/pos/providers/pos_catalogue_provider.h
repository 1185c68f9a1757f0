#pragma once

// What the cashier has chosen on the sale screen (search text, category, subcategory) and the
// product list that choice gives the grid. None of these is disposed with the screen, so coming
// back to the sale finds the same choice.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "features/pos/data/pos_repository.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

// The category of the top row; none: all.
inline const StateNotifierProvider<StateController<std::optional<QString>>> selectedCategoryProvider{
    "selectedCategoryProvider", [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};
// The category of the second row; none: the top row's choice decides.
inline const StateNotifierProvider<StateController<std::optional<QString>>> selectedSubcategoryProvider{
    "selectedSubcategoryProvider", [](Ref &) { return std::make_shared<StateController<std::optional<QString>>>(std::nullopt); }};
// The search text exactly as typed: a blank is a search.
inline const StateNotifierProvider<StateController<QString>> posSearchQueryProvider{
    "posSearchQueryProvider", [](Ref &) { return std::make_shared<StateController<QString>>(QString()); }};

using PosCategoriesNotifier = StreamNotifier<std::vector<Category>>;
using PosProductsNotifier = StreamNotifier<std::vector<Product>>;

// The active categories by name.
inline const StateNotifierProvider<PosCategoriesNotifier> posCategoriesProvider{
    "posCategoriesProvider", [](Ref &ref) {
        auto repository = ref.watch(posRepositoryProvider);
        return PosCategoriesNotifier::create(
            [repository](std::function<void(std::vector<Category>)> onData, WatchErrorHandler onError) {
                return repository->watchAllCategories(std::move(onData), std::move(onError));
            });
    }};
// The same provider under the name the product list reads it by.
inline const StateNotifierProvider<PosCategoriesNotifier> &allPosCategoriesProvider = posCategoriesProvider;

// Every category below parentId that can be reached through the given (active) categories,
// depth first, each before its own children, in the list's order. A parent link that leads back
// to a category already reached is not followed again, so a broken tree cannot loop.
QStringList collectDescendants(const QString &parentId, const std::vector<Category> &categories);

// The products of the grid: a search (whatever category is chosen), else the subcategory's own
// products, else all, else the chosen category with its descendants. Each choice replaces the
// query of the one before.
std::shared_ptr<PosProductsNotifier> makePosProducts(Ref &ref);

inline const StateNotifierProvider<PosProductsNotifier> posProductsProvider{"posProductsProvider", &makePosProducts};

} // namespace velmora
