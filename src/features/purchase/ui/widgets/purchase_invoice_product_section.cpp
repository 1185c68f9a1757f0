/*
 * Builds the product controls from a copy of the filter and turns each edit into a whole new
 * filter for the owner's callback. An edit leaves the stored copy alone; the controls catch up
 * when the owner answers with setFilter. The product rows come from a database watch and the usage
 * counts from one coroutine. Both end in _showProducts, which sorts whatever has arrived, so they
 * may finish in either order.
 */
#include "features/purchase/ui/widgets/purchase_invoice_product_section.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/theme/purchase_filter_colors.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "features/purchase/ui/widgets/purchase_catalogue_lookups.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/glyphs.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

namespace T = PurchaseFilterText;

int pickSortIndex(ProductPickSort sort)
{
    // The chips stand in the order name, most used, least used, and the chip callback casts the
    // index straight back, so the enum's values have to follow that order from 0.
    return int(sort);
}

int stockIndex(StockFlag flag)
{
    // Same pairing as pickSortIndex: the stock chips are any, low, high, and the enum has to count
    // them in that order.
    return int(flag);
}

QLineEdit *boundField(const std::optional<double> &bound, const char *name)
{
    // The test is on the optional, not on the number: a bound of 0 is written into the field,
    // while an absent bound leaves it empty.
    auto *field = new QLineEdit(bound ? T::plainDecimal(*bound) : QString());
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

} // namespace

PurchaseInvoiceProductSection::PurchaseInvoiceProductSection(std::shared_ptr<AppDatabase> db, PurchaseInvoicesFilterState filter,
                                                             std::function<void(PurchaseInvoicesFilterState)> onChange, bool rtl,
                                                             QWidget *parent)
    : QWidget(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("invoiceProductSection"));
    auto tr = [rtl](const char *en, const char *ar) { return T::tr(rtl, en, ar); };
    auto *column = columnIn(this, {}, 8);

    _nameCtrl = new QLineEdit(_filter.productName.query);
    _nameCtrl->setObjectName(QStringLiteral("productName"));
    // Only the edited criterion is named in the change; copyWith in _patch carries the others over
    // from _filter.
    _name = new FilterTextConditionInput(_nameCtrl, _filter.productName, [this](TextFilter f) { _patch({.productName = f}); },
                                         tr("Product name…", "اسم المادة…"), this);
    column->addWidget(_name);

    _pickSort = new PurchaseFilterChoiceRow({{tr("Name", "الاسم")}, {tr("Most used", "الأكثر استخداماً")},
                                             {tr("Least used", "الأقل استخداماً")}},
                                            pickSortIndex(_filter.productPickSort),
                                            [this](int i) { _patch({.productPickSort = ProductPickSort(i)}); }, this);
    _pickSort->setObjectName(QStringLiteral("pickSortChips"));
    column->addWidget(_pickSort);

    // The list starts without items and is filled by _showProducts. A toggle is worked out from
    // the ids in _filter at the time of the click, so the owner has to return the new filter
    // before the next one; otherwise the second click starts from the old ids and loses the first.
    _list = new FilterMultiPickListBase({}, _filter.productName, _filter.productIds,
                                        [this](QString id) { _patch({.productIds = toggledId(_filter.productIds, id)}); },
                                        tr("No products", "لا مواد"), this);
    _list->setObjectName(QStringLiteral("productPickList"));
    column->addWidget(_list);

    // The lambda itself is used only inside this constructor, so it may capture by reference. The
    // callback it hands to FilterRangeBody lives on, so that one copies `this` and the member
    // function pointer.
    auto range = [&](const char *en, const char *ar, QLineEdit *from, QLineEdit *to, void (PurchaseInvoiceProductSection::*commit)()) {
        column->addWidget(new FilterSectionLabel(tr(en, ar), this));
        column->addWidget(new FilterRangeBody(from, to, [this, commit] { (this->*commit)(); }, this));
    };
    // The six fields have to exist before the range calls below, which pass the pointers on by
    // value.
    _sellMinCtrl = boundField(_filter.productSellingPrice.min, "sellMin");
    _sellMaxCtrl = boundField(_filter.productSellingPrice.max, "sellMax");
    _buyMinCtrl = boundField(_filter.productPurchasePrice.min, "buyMin");
    _buyMaxCtrl = boundField(_filter.productPurchasePrice.max, "buyMax");
    _qtyMinCtrl = boundField(_filter.productQuantityRange.min, "qtyMin");
    _qtyMaxCtrl = boundField(_filter.productQuantityRange.max, "qtyMax");
    range("Selling price range", "نطاق سعر البيع", _sellMinCtrl, _sellMaxCtrl, &PurchaseInvoiceProductSection::_commitSellPrice);
    range("Purchase price range", "نطاق سعر الشراء", _buyMinCtrl, _buyMaxCtrl, &PurchaseInvoiceProductSection::_commitBuyPrice);
    range("Quantity range", "نطاق الكمية", _qtyMinCtrl, _qtyMaxCtrl, &PurchaseInvoiceProductSection::_commitQty);

    column->addWidget(new FilterSectionLabel(tr("Stock status", "حالة المخزون"), this));
    _stock = new PurchaseFilterChoiceRow({{tr("Any", "الكل")},
                                          {.label = tr("Low", "منخفض"), .icon = Glyphs::arrowDown,
                                           .accent = PurchaseFilterColors::lowStock},
                                          {.label = tr("High", "عالي"), .icon = Glyphs::arrowUp,
                                           .accent = PurchaseFilterColors::highStock}},
                                         stockIndex(_filter.stockFlag), [this](int i) { _patch({.stockFlag = StockFlag(i)}); }, this);
    _stock->setObjectName(QStringLiteral("stockChips"));
    column->addWidget(_stock);

    _lookups = addPurchaseCatalogueLookups<PurchaseInvoicesFilterChanges>(
        column, db, rtl, _filter, [this](const PurchaseInvoicesFilterChanges &c) { _patch(c); }, this);

    column->addWidget(new FilterSectionLabel(tr("Variants", "متغيرات"), this));
    _variants = new FilterTernaryToggle(_filter.hasVariantsFlag, [this](TernaryFlag f) { _patch({.hasVariantsFlag = f}); },
                                        tr("Yes", "لها"), tr("No", "بدون"), this);
    column->addWidget(_variants);
    column->addWidget(new FilterSectionLabel(tr("Expiry date", "تاريخ الصلاحية"), this));
    _expiry = new FilterTernaryToggle(_filter.hasExpiryFlag, [this](TernaryFlag f) { _patch({.hasExpiryFlag = f}); },
                                      tr("Yes", "لها"), tr("No", "بدون"), this);
    column->addWidget(_expiry);

    // Without a database neither reading starts: the pick list stays empty and usageLoaded() stays
    // false.
    if (db) {
        // Each delivery replaces the whole product list and sorts it with the counts known by
        // then. The subscription is kept in a member so that the watch lasts beyond this
        // constructor.
        _productWatch = PurchaseFilterLookups::watchProducts(db, whileAlive(this, [this](PurchaseFilterLookupRows rows) {
            _products = std::move(rows);
            _showProducts();
        }));
        // Nobody awaits this task, so an exception leaving it would reach no caller; _loadUsage
        // catches the ones from its reading itself.
        _loadUsage(db);
    }
}

QCoro::Task<void> PurchaseInvoiceProductSection::_loadUsage(std::shared_ptr<AppDatabase> db)
{
    // The widget may be destroyed while the reading is suspended. The guard is taken before that
    // point, because afterwards `this` may no longer be valid.
    QPointer<PurchaseInvoiceProductSection> self(this);
    QHash<QString, int> usage;
    try {
        auto reading = PurchaseInvoicesFilterQuery::fetchProductUsageCounts(db);
        usage = co_await reading;
    } catch (...) {
        // Every count stays 0; the list is still shown.
        debugLog(QStringLiteral("PurchaseInvoiceProductSection"), exceptionText(std::current_exception()));
    }
    // Has to come before any member is touched, on the failed path as well as the successful one.
    if (!self)
        co_return;
    self->_usage = std::move(usage);
    // Also set after a failed reading: it says that the attempt is over, not that there are
    // counts.
    self->_usageLoaded = true;
    self->_showProducts();
}

PurchaseFilterLookupRows PurchaseInvoiceProductSection::_sortProducts(PurchaseFilterLookupRows products, ProductPickSort sort,
                                                                      const QHash<QString, int> &usage)
{
    // The list is taken by value, so the caller's order is untouched. The sorts are stable: rows
    // that compare equal keep the order in which they came in.
    switch (sort) {
    case ProductPickSort::name:
        // QString's operator< compares character codes, so case matters: "Zinc" comes before
        // "apple".
        std::stable_sort(products.begin(), products.end(),
                         [](const PurchaseFilterLookupRow &a, const PurchaseFilterLookupRow &b) { return a.name < b.name; });
        break;
    case ProductPickSort::mostUsed:
        // With counts a = 5 and b = 2 and none for c, the rows c, a, b become a, b, c. While the
        // counts are still empty every row compares equal and the incoming order stays.
        std::stable_sort(products.begin(), products.end(), [&usage](const PurchaseFilterLookupRow &a, const PurchaseFilterLookupRow &b) {
            return usage.value(a.id) > usage.value(b.id);
        });
        break;
    case ProductPickSort::leastUsed:
        // The same rows become c, b, a here: a product without a count is 0 and leads the list.
        std::stable_sort(products.begin(), products.end(), [&usage](const PurchaseFilterLookupRow &a, const PurchaseFilterLookupRow &b) {
            return usage.value(a.id) < usage.value(b.id);
        });
        break;
    }
    return products;
}

void PurchaseInvoiceProductSection::_showProducts()
{
    // Sorting always starts from _products as delivered, so the order among equal rows does not
    // depend on which sort was chosen before.
    _list->setItems(purchasePickItems(_sortProducts(_products, _filter.productPickSort, _usage)));
}

void PurchaseInvoiceProductSection::setFilter(const PurchaseInvoicesFilterState &filter)
{
    // Compared before _filter is overwritten; after the next line the two would always be equal.
    const bool resort = filter.productPickSort != _filter.productPickSort;
    _filter = filter;
    _name->setValue(filter.productName);
    syncFieldText(_nameCtrl, filter.productName.query);
    _pickSort->setSelected(pickSortIndex(filter.productPickSort));
    _stock->setSelected(stockIndex(filter.stockFlag));
    _list->setSearch(filter.productName);
    _list->setSelectedIds(filter.productIds);
    // Search and selection do not change the order, so the items are rebuilt only for a new sort.
    // _showProducts reads the sort from _filter, which is why the assignment comes first.
    if (resort)
        _showProducts();
    _lookups.setSelected(filter);
    _variants->setValue(filter.hasVariantsFlag);
    _expiry->setValue(filter.hasExpiryFlag);
}

void PurchaseInvoiceProductSection::clearNumberFields()
{
    // setFilter does not write these fields. Without this, a reset would leave the old bounds on
    // screen and the next commit would send them again.
    for (QLineEdit *field : {_sellMinCtrl, _sellMaxCtrl, _buyMinCtrl, _buyMaxCtrl, _qtyMinCtrl, _qtyMaxCtrl})
        field->clear();
}

void PurchaseInvoiceProductSection::_patch(const PurchaseInvoicesFilterChanges &changes)
{
    // _filter is not changed here; it changes when the owner calls setFilter. Without a callback
    // the edit is dropped.
    if (_onChange)
        _onChange(_filter.copyWith(changes));
}

void PurchaseInvoiceProductSection::_commitSellPrice()
{
    // Both ends are read from the fields on every commit because the range is replaced as a whole:
    // with 5 in the first field and 20 in the second, editing either one sends both.
    _patch({.productSellingPrice = AmountRange{T::parseBound(_sellMinCtrl->text()), T::parseBound(_sellMaxCtrl->text())}});
}

void PurchaseInvoiceProductSection::_commitBuyPrice()
{
    _patch({.productPurchasePrice = AmountRange{T::parseBound(_buyMinCtrl->text()), T::parseBound(_buyMaxCtrl->text())}});
}

void PurchaseInvoiceProductSection::_commitQty()
{
    // Like the two price commits, this takes what is typed now, not the bounds held in _filter.
    _patch({.productQuantityRange = AmountRange{T::parseBound(_qtyMinCtrl->text()), T::parseBound(_qtyMaxCtrl->text())}});
}

} // namespace velmora
