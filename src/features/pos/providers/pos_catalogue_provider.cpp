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
    QSet<QString> seen{parentId};
    QStringList out;
    walk(parentId, categories, seen, out);
    return out;
}

std::shared_ptr<PosProductsNotifier> makePosProducts(Ref &ref)
{
    auto repository = ref.read(posRepositoryProvider);
    const QString search = ref.watch(posSearchQueryProvider);
    const auto category = ref.watch(selectedCategoryProvider);
    const auto subcategory = ref.watch(selectedSubcategoryProvider);
    using Handler = std::function<void(std::vector<Product>)>;

    if (!search.isEmpty())
        return PosProductsNotifier::create([repository, search](Handler onData, WatchErrorHandler onError) {
            return repository->searchProducts(search, std::move(onData), std::move(onError));
        });
    if (subcategory)
        return PosProductsNotifier::create([repository, id = *subcategory](Handler onData, WatchErrorHandler onError) {
            return repository->watchProductsByCategory(id, std::move(onData), std::move(onError));
        });
    if (!category)
        return PosProductsNotifier::create([repository](Handler onData, WatchErrorHandler onError) {
            return repository->watchProducts(std::move(onData), std::move(onError));
        });

    // Until the categories arrive the chosen one stands alone; their arrival widens the list.
    const auto categories = ref.watch(allPosCategoriesProvider);
    QStringList ids{*category};
    ids << collectDescendants(*category, categories.data.value_or(std::vector<Category>{}));
    if (ids.size() == 1)
        return PosProductsNotifier::create([repository, id = *category](Handler onData, WatchErrorHandler onError) {
            return repository->watchProductsByCategory(id, std::move(onData), std::move(onError));
        });
    return PosProductsNotifier::create([repository, ids](Handler onData, WatchErrorHandler onError) {
        return repository->watchProductsByCategories(ids, std::move(onData), std::move(onError));
    });
}

} // namespace velmora
