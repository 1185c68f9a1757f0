/*
 * Turns the cashier's search, category and subcategory into one product query and opens a watched
 * window of rows on it. Building the list watches these three choices, so a change to one of them
 * leads to a new query. When a top category is chosen alone, its tree is flattened into a list of
 * ids on the way.
 */
#include "features/pos/providers/pos_catalogue_provider.h"

#include <QSet>

namespace velmora {

namespace {

void walk(const QString &parentId, const std::vector<Category> &categories, QSet<QString> &seen, QStringList &out)
{
    for (const auto &category : categories) {
        if (category.parentId != parentId || seen.contains(category.id))
            continue;
        seen.insert(category.id);
        out << category.id;
        walk(category.id, categories, seen, out);
    }
}

} // namespace

QStringList collectDescendants(const QString &parentId, const std::vector<Category> &categories)
{
    // The parent counts as seen from the start: if B lies under A and A under B, the result for A
    // is only B, and the caller can put A in front without a duplicate.
    QSet<QString> seen{parentId};
    QStringList out;
    walk(parentId, categories, seen, out);
    return out;
}

PosProductQuery posProductQuery(const QString &search, const std::optional<QString> &category,
                                const std::optional<QString> &subcategory, const std::vector<Category> &categories)
{
    if (!search.isEmpty())
        return {search, {}};
    if (subcategory)
        return {QString(), {*subcategory}};
    if (!category)
        return {};
    QStringList ids{*category};
    ids << collectDescendants(*category, categories);
    return {QString(), ids};
}

std::shared_ptr<PosProductsNotifier> makePosProducts(Ref &ref)
{
    auto repository = ref.read(posRepositoryProvider);
    const QString search = ref.watch(posSearchQueryProvider);
    const auto category = ref.watch(selectedCategoryProvider);
    const auto subcategory = ref.watch(selectedSubcategoryProvider);
    // Until the categories arrive a chosen category stands alone; their arrival widens the list.
    std::vector<Category> categories;
    // The categories are watched only when the query needs them, so a change to them does not
    // rebuild the list of a search or a subcategory.
    if (search.isEmpty() && !subcategory && category)
        categories = ref.watch(allPosCategoriesProvider).data.value_or(std::vector<Category>{});
    PosProductQuery query = posProductQuery(search, category, subcategory, categories);
    using Handler = std::function<void(PosProductWindow)>;
    return PosProductsNotifier::create([repository, query = std::move(query)](Handler onData, WatchErrorHandler onError) {
        return repository->watchProductWindow(query, kPosProductPageRows, std::move(onData), std::move(onError));
    });
}

} // namespace velmora
