#pragma once

// What the cashier has chosen on the sale screen (search text, category, subcategory) and the
// product list that choice gives the grid. None of these is disposed with the screen, so coming
// back to the sale finds the same choice.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "features/pos/data/pos_repository.h"
#include "shared/filters/repository_streams.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velmora {

// The category of the top row; none: all.
inline const StateProvider<std::optional<QString>> selectedCategoryProvider{"selectedCategoryProvider", std::nullopt};
// The category of the second row; none: the top row's choice decides.
inline const StateProvider<std::optional<QString>> selectedSubcategoryProvider{
    "selectedSubcategoryProvider", std::nullopt};
// The search text exactly as typed: a blank is a search.
inline const StateProvider<QString> posSearchQueryProvider{"posSearchQueryProvider", QString()};

using PosCategoriesNotifier = StreamNotifier<std::vector<Category>>;
using PosProductsNotifier = StreamNotifier<PosProductWindow>;

// The active categories by name.
inline const RepositoryStream<std::vector<Category>> posCategoriesProvider{
    "posCategoriesProvider", posRepositoryProvider, &PosRepository::watchAllCategories};
// The same provider under the name the product list reads it by.
inline const StateNotifierProvider<PosCategoriesNotifier> &allPosCategoriesProvider = posCategoriesProvider;

// Every category below parentId that can be reached through the given (active) categories,
// depth first, each before its own children, in the list's order. A parent link that leads back
// to a category already reached is not followed again, so a broken tree cannot loop.
QStringList collectDescendants(const QString &parentId, const std::vector<Category> &categories);

// The rows a delivery of the grid's list brings at once: a screen of cards on any display, so the
// first cards need no second read. The rest come a page of the same size at a time.
inline constexpr int kPosProductPageRows = 120;

// The query of the grid's products: a search (whatever category is chosen), else the
// subcategory's own products, else all, else the chosen category with its descendants.
PosProductQuery posProductQuery(const QString &search, const std::optional<QString> &category,
                                const std::optional<QString> &subcategory, const std::vector<Category> &categories);
// The grid's list for the cashier's choice: its count and first rows (the rest are read a page at
// a time). Each choice replaces the query of the one before.
std::shared_ptr<PosProductsNotifier> makePosProducts(Ref &ref);

inline const StateNotifierProvider<PosProductsNotifier> posProductsProvider{"posProductsProvider", &makePosProducts};

} // namespace velmora
