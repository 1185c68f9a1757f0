#include "features/purchase/ui/widgets/purchase_orders_filter_sheet.h"

#include "core/platform/provider_scope.h"
#include "core/utils/while_alive.h"
#include "features/purchase/data/purchase_filter_lookups.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_bottom_sheet.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

namespace T = PurchaseFilterText;
using Section = PurchaseOrdersFilterSheet::Section;

const QStringList kStatuses{PurchaseOrderStatus::draft, PurchaseOrderStatus::approved, PurchaseOrderStatus::received,
                            PurchaseOrderStatus::cancelled};
const QStringList kInvoiceStatuses{PurchaseOrderInvoiceStatus::no, PurchaseOrderInvoiceStatus::toInvoice,
                                   PurchaseOrderInvoiceStatus::invoiced};

// The chip of a value, after "All" at 0; -1 for a value none of them has.
int choiceIndex(const std::optional<QString> &value, const QStringList &values)
{
    if (!value)
        return 0;
    const int i = int(values.indexOf(*value));
    return i < 0 ? -1 : i + 1;
}

std::vector<FilterPickItem> pickItems(PurchaseFilterLookupRows rows)
{
    std::vector<FilterPickItem> out;
    out.reserve(rows.size());
    for (auto &r : rows)
        out.push_back({std::move(r.id), std::move(r.name)});
    return out;
}

using LookupWatch = WatchSubscription (*)(std::shared_ptr<AppDatabase>, PurchaseFilterLookupHandler, WatchErrorHandler);

FilterLookupMultiSelectBase::Source lookupSource(std::shared_ptr<AppDatabase> db, LookupWatch watch)
{
    return [db, watch](std::function<void(std::vector<FilterPickItem>)> onItems) {
        if (!db)
            return WatchSubscription();
        return watch(db, [onItems](PurchaseFilterLookupRows rows) { onItems(pickItems(std::move(rows))); }, {});
    };
}

// The product row: a name condition over the pick list of every product by name, and the
// category, brand and unit lookups. It owns its name field.
class OrderProductBody : public QWidget {
public:
    OrderProductBody(std::shared_ptr<AppDatabase> db, PurchaseOrdersFilterState state,
                     std::function<void(PurchaseOrdersFilterState)> onPatch, bool rtl, QWidget *parent)
        : QWidget(parent), _state(std::move(state)), _onPatch(std::move(onPatch))
    {
        auto tr = [rtl](const char *en, const char *ar) { return T::tr(rtl, en, ar); };
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        _nameCtrl = new QLineEdit(_state.productName.query);
        _nameCtrl->setObjectName(QStringLiteral("productName"));
        _name = new FilterTextConditionInput(_nameCtrl, _state.productName, [this](TextFilter f) { _patch({.productName = f}); },
                                             tr("Product name…", "اسم المادة…"), this);
        column->addWidget(_name);
        _list = new FilterMultiPickListBase({}, _state.productName, _state.productIds,
                                            [this](QString id) { _patch({.productIds = toggledId(_state.productIds, id)}); },
                                            tr("No products", "لا مواد"), this);
        _list->setObjectName(QStringLiteral("productPickList"));
        column->addWidget(_list);
        if (db) {
            _products = PurchaseFilterLookups::watchProducts(db, whileAlive(this, [this](PurchaseFilterLookupRows rows) {
                std::sort(rows.begin(), rows.end(),
                          [](const PurchaseFilterLookupRow &a, const PurchaseFilterLookupRow &b) { return a.name < b.name; });
                _list->setItems(pickItems(std::move(rows)));
            }));
        }
        auto lookup = [&](const char *en, const char *ar, LookupWatch watch, const QStringList &selected, const char *emptyEn,
                          const char *emptyAr, std::function<void(QStringList)> onChange, const char *name) {
            column->addWidget(new FilterSectionLabel(tr(en, ar), this));
            auto *chips = new FilterLookupMultiSelectBase(lookupSource(db, watch), selected, std::move(onChange),
                                                          tr(emptyEn, emptyAr), this);
            chips->setObjectName(QString::fromLatin1(name));
            column->addWidget(chips);
            return chips;
        };
        _categories = lookup("Category", "التصنيف", &PurchaseFilterLookups::watchCategories, _state.categoryIds, "No categories",
                             "لا تصنيفات", [this](QStringList ids) { _patch({.categoryIds = ids}); }, "categoryLookup");
        _brands = lookup("Brand", "العلامة التجارية", &PurchaseFilterLookups::watchBrands, _state.brandIds, "No brands", "لا علامات",
                         [this](QStringList ids) { _patch({.brandIds = ids}); }, "brandLookup");
        _units = lookup("Unit", "الوحدة", &PurchaseFilterLookups::watchUnits, _state.unitIds, "No units", "لا وحدات",
                        [this](QStringList ids) { _patch({.unitIds = ids}); }, "unitLookup");
    }

    void setState(const PurchaseOrdersFilterState &state)
    {
        _state = state;
        _name->setValue(state.productName);
        syncFieldText(_nameCtrl, state.productName.query);
        _list->setSearch(state.productName);
        _list->setSelectedIds(state.productIds);
        _categories->setSelectedIds(state.categoryIds);
        _brands->setSelectedIds(state.brandIds);
        _units->setSelectedIds(state.unitIds);
    }

private:
    void _patch(const PurchaseOrdersFilterChanges &changes)
    {
        if (_onPatch)
            _onPatch(_state.copyWith(changes));
    }

    PurchaseOrdersFilterState _state;
    std::function<void(PurchaseOrdersFilterState)> _onPatch;
    QLineEdit *_nameCtrl;
    FilterTextConditionInput *_name;
    FilterMultiPickListBase *_list;
    FilterLookupMultiSelectBase *_categories;
    FilterLookupMultiSelectBase *_brands;
    FilterLookupMultiSelectBase *_units;
    WatchSubscription _products;
};

} // namespace

PurchaseOrdersFilterSheet::PurchaseOrdersFilterSheet(PurchaseOrdersFilterState initial, std::shared_ptr<AppDatabase> db, bool rtl,
                                                     QWidget *parent)
    : PurchaseDocumentFilterSheet(std::move(initial), std::move(db), rtl, parent)
{
    setObjectName(QStringLiteral("purchaseOrdersFilterSheet"));
    build("Filter orders", "تصفية الأوامر",
          {
              {PurchaseFilterIcons::tag, "PO number", "رقم الأمر"},
              {PurchaseFilterIcons::flag, "Status", "الحالة"},
              {MaterialIcon::receipt, "Invoice status", "حالة الفاتورة"},
              {MaterialIcon::calendarToday, "Order date", "تاريخ الأمر"},
              {PurchaseFilterIcons::truck, "Expected delivery", "تاريخ التوريد المتوقع"},
              {MaterialIcon::person, "Supplier", "المورّد"},
              {PurchaseFilterIcons::box, "Product", "المادة"},
              {MaterialIcon::money, "Order amount", "مبلغ الأمر", true},
              {PurchaseFilterIcons::cloudSync, "Sync status", "حالة المزامنة"},
              {PurchaseFilterIcons::swapVert, "Sort", "الترتيب"},
          });
}

QWidget *PurchaseOrdersFilterSheet::makeBody(int section)
{
    const bool r = rtl();
    const auto patch = _patcher();
    switch (Section(section)) {
    case poNumber:
        return new FilterTextCondition(_pending.poNumber, [patch](TextFilter f) { patch({.poNumber = f}); },
                                       text("e.g. PO-001", "مثال: PO-001"));
    case status: {
        std::vector<PurchaseFilterChoice> choices{{T::all(r)}};
        for (const QString &s : kStatuses)
            choices.push_back({.label = T::orderStatusLabel(s, r), .dot = T::orderStatusColor(s)});
        return new PurchaseFilterChoiceRow(choices, choiceIndex(_pending.status, kStatuses), [patch](int i) {
            if (i == 0)
                patch({.clearStatus = true});
            else
                patch({.status = kStatuses.at(i - 1)});
        });
    }
    case invoiceStatus: {
        std::vector<PurchaseFilterChoice> choices{{T::all(r)}};
        for (const QString &s : kInvoiceStatuses)
            choices.push_back({.label = T::orderInvoiceStatusChoice(s, r)});
        return new PurchaseFilterChoiceRow(choices, choiceIndex(_pending.invoiceStatus, kInvoiceStatuses), [patch](int i) {
            if (i == 0)
                patch({.clearInvoiceStatus = true});
            else
                patch({.invoiceStatus = kInvoiceStatuses.at(i - 1)});
        });
    }
    case date:
        return new PurchaseFilterDateBody(_pending.dateRange, [patch](DateRange d) { patch({.dateRange = d}); }, this);
    case expectedDate:
        return new PurchaseFilterDateBody(_pending.expectedDateRange, [patch](DateRange d) { patch({.expectedDateRange = d}); }, this);
    case supplier:
        return new PurchaseFilterSupplierBody(
            database(), _pending.supplierIds, _pending.supplierName, [patch](QStringList ids) { patch({.supplierIds = ids}); },
            [patch](TextFilter f) { patch({.supplierName = f}); }, this);
    case product:
        return new OrderProductBody(database(), _pending,
                                    whileAlive(this, [this](PurchaseOrdersFilterState next) { update(std::move(next)); }), r, this);
    case amount:
        return new FilterRangeBody(amountFrom(), amountTo(), whileAlive(this, [this] { _commitAmount(); }), this);
    case sync:
        return new FilterTernaryToggle(_pending.syncFlag, [patch](TernaryFlag f) { patch({.syncFlag = f}); },
                                       text("Synced", "متزامن"), text("Pending", "قيد الانتظار"), this);
    case sort:
        return new PurchaseFilterChoiceRow(
            {{.label = text("Date", "تاريخ"), .icon = PurchaseFilterIcons::clock},
             {.label = T::sortChoice(AmountSort::desc, r), .icon = PurchaseFilterIcons::arrowDown},
             {.label = T::sortChoice(AmountSort::asc, r), .icon = PurchaseFilterIcons::arrowUp}},
            purchaseSortIndex(_pending.sort), [patch](int i) { patch({.sort = purchaseSortAt(i)}); });
    }
    return new QWidget;
}

void PurchaseOrdersFilterSheet::showInBody(int section, QWidget *body)
{
    switch (Section(section)) {
    case poNumber:
        static_cast<FilterTextCondition *>(body)->setValue(_pending.poNumber);
        break;
    case status:
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(choiceIndex(_pending.status, kStatuses));
        break;
    case invoiceStatus:
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(choiceIndex(_pending.invoiceStatus, kInvoiceStatuses));
        break;
    case date:
        static_cast<PurchaseFilterDateBody *>(body)->setValue(_pending.dateRange);
        break;
    case expectedDate:
        static_cast<PurchaseFilterDateBody *>(body)->setValue(_pending.expectedDateRange);
        break;
    case supplier:
        static_cast<PurchaseFilterSupplierBody *>(body)->setValue(_pending.supplierIds, _pending.supplierName);
        break;
    case product:
        static_cast<OrderProductBody *>(body)->setState(_pending);
        break;
    case amount:
        break;
    case sync:
        static_cast<FilterTernaryToggle *>(body)->setValue(_pending.syncFlag);
        break;
    case sort:
        static_cast<PurchaseFilterChoiceRow *>(body)->setSelected(purchaseSortIndex(_pending.sort));
        break;
    }
}

QString PurchaseOrdersFilterSheet::summaryOf(int section) const
{
    const bool r = rtl();
    const QDate today = this->today();
    switch (Section(section)) {
    case poNumber:
        return T::textSummary(_pending.poNumber, r);
    case status:
        return T::orderStatusLabel(_pending.status, r);
    case invoiceStatus:
        return T::orderInvoiceStatusSummary(_pending.invoiceStatus, r);
    case date:
        return T::dateSummary(_pending.dateRange, today, r);
    case expectedDate:
        return T::dateSummary(_pending.expectedDateRange, today, r);
    case supplier:
        return T::supplierSummary(_pending.supplierIds, _pending.supplierName, r);
    case product:
        return T::orderProductSummary(_pending, r);
    case amount:
        return T::rangeSummary(_pending.amountRange, r);
    case sync:
        return T::syncSummary(_pending.syncFlag, r);
    case sort:
        return T::orderSortSummary(_pending.sort, r);
    }
    return {};
}

std::optional<QColor> PurchaseOrdersFilterSheet::iconColorOf(int section) const
{
    return section == status ? T::orderStatusColor(_pending.status) : std::nullopt;
}

QCoro::Task<std::optional<PurchaseOrdersFilterState>> showPurchaseOrdersFilterPage(QWidget *context, PurchaseOrdersFilterState current)
{
    return showPurchaseDocumentFilterSheet(context, std::move(current),
                                           [](PurchaseOrdersFilterState filter, std::shared_ptr<AppDatabase> db, bool rtl) {
                                               return new PurchaseOrdersFilterSheet(std::move(filter), std::move(db), rtl);
                                           });
}

} // namespace velmora
