#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"

#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "shared/filters/ui/filter_sheet_frame.h"

#include <QEvent>
#include <QPointer>

namespace velmora {

namespace {
namespace T = PurchaseFilterText;
} // namespace

PurchaseOrdersActiveChips::PurchaseOrdersActiveChips(PurchaseOrdersFilterState filter,
                                                     std::function<void(PurchaseOrdersFilterState)> onChange, QWidget *parent)
    : PurchaseFilterChipRow(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("purchaseOrdersActiveChips"));
    _rebuild();
}

void PurchaseOrdersActiveChips::setFilter(PurchaseOrdersFilterState filter)
{
    _filter = std::move(filter);
    _rebuild();
}

void PurchaseOrdersActiveChips::changeEvent(QEvent *event)
{
    PurchaseFilterChipRow::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _rebuild();
}

void PurchaseOrdersActiveChips::_rebuild()
{
    const PurchaseOrdersFilterState &f = _filter;
    if (f.isEmpty()) {
        setChips({});
        return;
    }
    const bool rtl = sheetIsRtl(this);
    auto tr = [rtl](const char *en, const char *ar) { return T::tr(rtl, en, ar); };
    QPointer<PurchaseOrdersActiveChips> self(this);
    auto remove = [self](PurchaseOrdersFilterChanges changes) {
        return [self, changes] {
            if (self && self->_onChange)
                self->_onChange(self->_filter.copyWith(changes));
        };
    };
    QList<QWidget *> chips;
    auto add = [&](MaterialIcon icon, const QString &label, PurchaseOrdersFilterChanges changes) {
        chips << new PurchaseFilterChip(icon, label, maxLabelWidth, remove(changes), this);
    };
    auto counted = [](const QString &prefix, const QStringList &ids) -> QString {
        return prefix + QString::number(ids.size()) + QLatin1Char(')');
    };
    std::shared_ptr<AppDatabase> db;
    if (auto *scope = ProviderScope::of(this))
        db = scope->read(appDatabaseProvider);

    if (f.poNumber.isActive())
        add(PurchaseFilterIcons::tag, T::textChip(tr("Number", "رقم"), f.poNumber, rtl), {.poNumber = TextFilter::empty()});
    if (f.status)
        add(PurchaseFilterIcons::flag, T::orderStatusLabel(f.status, rtl), {.clearStatus = true});
    if (f.invoiceStatus)
        add(MaterialIcon::receipt, T::orderInvoiceStatusChoice(*f.invoiceStatus, rtl), {.clearInvoiceStatus = true});
    if (f.dateRange.isActive())
        add(MaterialIcon::calendarToday, T::orderChipDate(f.dateRange, rtl), {.dateRange = DateRange{}});
    if (f.expectedDateRange.isActive())
        add(PurchaseFilterIcons::truck, tr("Delivery: ", "توريد: ") + T::orderChipDate(f.expectedDateRange, rtl),
            {.expectedDateRange = DateRange{}});
    if (!f.supplierIds.isEmpty())
        chips << makeLookupChip(PurchaseFilterLookupKind::supplier, db, f.supplierIds, rtl, maxLabelWidth,
                                remove({.supplierIds = QStringList{}}), this);
    if (f.supplierName.isActive())
        add(PurchaseFilterIcons::personSearch, T::textChip(tr("Supplier", "المورّد"), f.supplierName, rtl),
            {.supplierName = TextFilter::empty()});
    if (!f.productIds.isEmpty())
        chips << makeLookupChip(PurchaseFilterLookupKind::product, db, f.productIds, rtl, maxLabelWidth,
                                remove({.productIds = QStringList{}}), this);
    if (f.productName.isActive())
        add(MaterialIcon::search, T::textChip(tr("Product", "المادة"), f.productName, rtl), {.productName = TextFilter::empty()});
    if (!f.categoryIds.isEmpty())
        add(PurchaseFilterIcons::folder, counted(tr("Categories (", "تصنيفات ("), f.categoryIds), {.categoryIds = QStringList{}});
    if (!f.brandIds.isEmpty())
        add(PurchaseFilterIcons::bookmark, counted(tr("Brands (", "علامات ("), f.brandIds), {.brandIds = QStringList{}});
    if (!f.unitIds.isEmpty())
        add(PurchaseFilterIcons::ruler, counted(tr("Units (", "وحدات ("), f.unitIds), {.unitIds = QStringList{}});
    if (f.amountRange.isActive())
        add(MaterialIcon::money, tr("Amount: ", "المبلغ: ") + T::chipRange(f.amountRange), {.amountRange = AmountRange{}});
    if (f.syncFlag != TernaryFlag::any)
        add(PurchaseFilterIcons::cloudSync, T::syncSummary(f.syncFlag, rtl), {.syncFlag = TernaryFlag::any});
    if (f.sort != AmountSort::none)
        add(f.sort == AmountSort::desc ? PurchaseFilterIcons::arrowDown : PurchaseFilterIcons::arrowUp, T::sortChoice(f.sort, rtl),
            {.sort = AmountSort::none});
    chips << new PurchaseFilterClearAllChip([self] {
        if (self && self->_onChange)
            self->_onChange(PurchaseOrdersFilterState{});
    }, this);
    setChips(chips);
}

} // namespace velmora
