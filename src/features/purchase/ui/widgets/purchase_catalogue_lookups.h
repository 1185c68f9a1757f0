#pragma once

// The category, brand and unit lookups of a purchase filter's product row, each under its label,
// and the pick items the product rows show: what the order and the invoice sheets' product rows
// both hold.

#include "core/db/app_database.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "shared/filters/ui/filter_pick_editors.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace velmora {

std::vector<FilterPickItem> purchasePickItems(const PurchaseFilterLookupRows &rows);

struct PurchaseCatalogueLookups {
    FilterLookupMultiSelectBase *categories = nullptr;
    FilterLookupMultiSelectBase *brands = nullptr;
    FilterLookupMultiSelectBase *units = nullptr;

    // Shows the ids the filter holds now.
    template <typename Filter> void setSelected(const Filter &f)
    {
        categories->setSelectedIds(f.categoryIds);
        brands->setSelectedIds(f.brandIds);
        units->setSelectedIds(f.unitIds);
    }
};

// Adds the three lookups to `column`, owned by `parent`; each pick is handed on as a change of its
// own list. Without a database they stay empty.
PurchaseCatalogueLookups addPurchaseCatalogueLookups(QVBoxLayout *column, std::shared_ptr<AppDatabase> db, bool rtl,
                                                     const QStringList &categoryIds, const QStringList &brandIds,
                                                     const QStringList &unitIds, std::function<void(QStringList)> onCategories,
                                                     std::function<void(QStringList)> onBrands,
                                                     std::function<void(QStringList)> onUnits, QWidget *parent);

template <typename Changes, typename Filter>
PurchaseCatalogueLookups addPurchaseCatalogueLookups(QVBoxLayout *column, std::shared_ptr<AppDatabase> db, bool rtl, const Filter &f,
                                                     std::function<void(const Changes &)> patch, QWidget *parent)
{
    return addPurchaseCatalogueLookups(
        column, std::move(db), rtl, f.categoryIds, f.brandIds, f.unitIds, [patch](QStringList ids) { patch({.categoryIds = ids}); },
        [patch](QStringList ids) { patch({.brandIds = ids}); }, [patch](QStringList ids) { patch({.unitIds = ids}); }, parent);
}

} // namespace velmora
