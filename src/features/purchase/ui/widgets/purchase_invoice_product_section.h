#pragma once

// The product row of the purchase invoice filter sheet: a name condition, the order of the pick
// list (by name or by how many invoice lines name a product), the product pick list, selling and
// purchase price and quantity ranges, the stock level, the category, brand and unit lookups, and the
// variant and expiry conditions. It exists while the row is open; opening it reads the usage counts
// once. Every change is handed to the sheet, which shows the section the new filter.

#include "core/db/app_database.h"
#include "core/db/query_executor.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/data/purchase_invoices_filter_state.h"
#include "features/purchase/ui/widgets/purchase_catalogue_lookups.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;

namespace velmora {

class FilterLookupMultiSelectBase;
class FilterMultiPickListBase;
class FilterTernaryToggle;
class FilterTextConditionInput;
class PurchaseFilterChoiceRow;

class PurchaseInvoiceProductSection : public QWidget {
    Q_OBJECT
public:
    PurchaseInvoiceProductSection(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState filter,
                                  std::function<void(PurchaseInvoicesFilterState)> onChange, bool rtl, QWidget *parent = nullptr);

    // A new pending filter: the name field takes its query when it differs, the number fields keep
    // what was typed.
    void setFilter(const PurchaseInvoicesFilterState &filter);
    // Reset in the sheet: the six number fields are emptied.
    void clearNumberFields();

    // A sorted copy: by name in character order, or by usage (missing products count 0).
    static PurchaseFilterLookupRows _sortProducts(PurchaseFilterLookupRows products, ProductPickSort sort,
                                                  const QHash<QString, int> &usage);

    QLineEdit *nameField() const { return _nameCtrl; }
    QLineEdit *sellMinField() const { return _sellMinCtrl; }
    QLineEdit *sellMaxField() const { return _sellMaxCtrl; }
    QLineEdit *buyMinField() const { return _buyMinCtrl; }
    QLineEdit *buyMaxField() const { return _buyMaxCtrl; }
    QLineEdit *qtyMinField() const { return _qtyMinCtrl; }
    QLineEdit *qtyMaxField() const { return _qtyMaxCtrl; }
    PurchaseFilterChoiceRow *pickSortChips() const { return _pickSort; }
    PurchaseFilterChoiceRow *stockChips() const { return _stock; }
    FilterMultiPickListBase *pickList() const { return _list; }
    FilterLookupMultiSelectBase *categoryLookup() const { return _lookups.categories; }
    FilterLookupMultiSelectBase *brandLookup() const { return _lookups.brands; }
    FilterLookupMultiSelectBase *unitLookup() const { return _lookups.units; }
    FilterTernaryToggle *variantToggle() const { return _variants; }
    FilterTernaryToggle *expiryToggle() const { return _expiry; }
    bool usageLoaded() const { return _usageLoaded; }

private:
    void _patch(const PurchaseInvoicesFilterChanges &changes);
    void _commitSellPrice();
    void _commitBuyPrice();
    void _commitQty();
    void _showProducts();
    QCoro::Task<void> _loadUsage(std::shared_ptr<AppDatabase> db);

    PurchaseInvoicesFilterState _filter;
    std::function<void(PurchaseInvoicesFilterState)> _onChange;
    QLineEdit *_nameCtrl;
    QLineEdit *_sellMinCtrl;
    QLineEdit *_sellMaxCtrl;
    QLineEdit *_buyMinCtrl;
    QLineEdit *_buyMaxCtrl;
    QLineEdit *_qtyMinCtrl;
    QLineEdit *_qtyMaxCtrl;
    FilterTextConditionInput *_name;
    PurchaseFilterChoiceRow *_pickSort;
    FilterMultiPickListBase *_list;
    PurchaseFilterChoiceRow *_stock;
    PurchaseCatalogueLookups _lookups;
    FilterTernaryToggle *_variants;
    FilterTernaryToggle *_expiry;
    PurchaseFilterLookupRows _products;
    QHash<QString, int> _usage;
    bool _usageLoaded = false;
    WatchSubscription _productWatch;
};

} // namespace velmora
