/*
 * Builds three labelled multi-select lists and appends them to a column, label first, then its
 * chips. Each list gets a source: a function that takes a callback, starts one database watch and
 * turns the rows it delivers into pick items for that callback. Selections travel the other way,
 * through the change callback handed to each list. The returned struct holds plain pointers, so
 * the caller can later push new selected ids into the lists.
 */
#include "features/purchase/ui/widgets/purchase_catalogue_lookups.h"

#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "shared/filters/ui/filter_sheet_frame.h"

#include <QVBoxLayout>

namespace velmora {

namespace {

using LookupWatch = WatchSubscription (*)(std::shared_ptr<AppDatabase>, PurchaseFilterLookupHandler, WatchErrorHandler);

FilterLookupMultiSelectBase::Source lookupSource(std::shared_ptr<AppDatabase> db, LookupWatch watch)
{
    // Captures by value because the source is handed to the widget and can run after this function
    // has returned; the copied pointer also keeps the database alive as long as the source exists.
    // With a null database, onItems is not called.
    return [db, watch](std::function<void(std::vector<FilterPickItem>)> onItems) {
        if (!db)
            return WatchSubscription();
        return watch(db, [onItems](PurchaseFilterLookupRows rows) { onItems(purchasePickItems(rows)); }, {});
    };
}

} // namespace

// Keeps the order of the rows and drops none, so duplicates or an empty result pass straight
// through.
std::vector<FilterPickItem> purchasePickItems(const PurchaseFilterLookupRows &rows)
{
    std::vector<FilterPickItem> out;
    out.reserve(rows.size());
    for (const auto &r : rows)
        out.push_back({r.id, r.name});
    return out;
}

PurchaseCatalogueLookups addPurchaseCatalogueLookups(QVBoxLayout *column, std::shared_ptr<AppDatabase> db, bool rtl,
                                                     const QStringList &categoryIds, const QStringList &brandIds,
                                                     const QStringList &unitIds, std::function<void(QStringList)> onCategories,
                                                     std::function<void(QStringList)> onBrands,
                                                     std::function<void(QStringList)> onUnits, QWidget *parent)
{
    const auto tr = [rtl](const char *en, const char *ar) { return PurchaseFilterText::tr(rtl, en, ar); };
    // Capturing by reference is sound only because this helper is called before the function
    // returns; db is copied per call, since all three sources need it.
    const auto lookup = [&](const char *en, const char *ar, LookupWatch watch, const QStringList &selected, const char *emptyEn,
                            const char *emptyAr, std::function<void(QStringList)> onChange, const char *name) {
        column->addWidget(new FilterSectionLabel(tr(en, ar), parent));
        auto *chips = new FilterLookupMultiSelectBase(lookupSource(db, watch), selected, std::move(onChange), tr(emptyEn, emptyAr), parent);
        chips->setObjectName(QString::fromLatin1(name));
        column->addWidget(chips);
        return chips;
    };
    PurchaseCatalogueLookups out;
    // The order of these three calls is the order on screen.
    out.categories = lookup("Category", "التصنيف", &PurchaseFilterLookups::watchCategories, categoryIds, "No categories", "لا تصنيفات",
                            std::move(onCategories), "categoryLookup");
    out.brands = lookup("Brand", "العلامة التجارية", &PurchaseFilterLookups::watchBrands, brandIds, "No brands", "لا علامات",
                        std::move(onBrands), "brandLookup");
    out.units = lookup("Unit", "الوحدة", &PurchaseFilterLookups::watchUnits, unitIds, "No units", "لا وحدات", std::move(onUnits),
                       "unitLookup");
    return out;
}

} // namespace velmora
