#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "shared/filters/ui/filter_sheet_frame.h"

#include <QEvent>
#include <QPointer>

namespace velmora {

namespace {
namespace T = PurchaseFilterText;
} // namespace

PurchaseInvoicesActiveChips::PurchaseInvoicesActiveChips(PurchaseInvoicesFilterState filter,
                                                         std::function<void(PurchaseInvoicesFilterState)> onChange, QWidget *parent)
    : PurchaseFilterChipRow(parent), _filter(std::move(filter)), _onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("purchaseInvoicesActiveChips"));
    _rebuild();
}

void PurchaseInvoicesActiveChips::setFilter(PurchaseInvoicesFilterState filter)
{
    _filter = std::move(filter);
    _rebuild();
}

void PurchaseInvoicesActiveChips::changeEvent(QEvent *event)
{
    PurchaseFilterChipRow::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _rebuild();
}

void PurchaseInvoicesActiveChips::_rebuild()
{
    const PurchaseInvoicesFilterState &f = _filter;
    // The pick order alone leaves the filter empty: no row.
    if (f.isEmpty()) {
        setChips({});
        return;
    }
    const bool rtl = sheetIsRtl(this);
    auto tr = [rtl](const char *en, const char *ar) { return T::tr(rtl, en, ar); };
    QPointer<PurchaseInvoicesActiveChips> self(this);
    auto remove = [self](PurchaseInvoicesFilterChanges changes) {
        return [self, changes] {
            if (self && self->_onChange)
                self->_onChange(self->_filter.copyWith(changes));
        };
    };
    QList<QWidget *> chips;
    auto add = [&](MaterialIcon icon, const QString &label, PurchaseInvoicesFilterChanges changes) {
        chips << new PurchaseFilterChip(icon, label, maxLabelWidth, remove(changes), this);
    };
    auto counted = [](const QString &prefix, const QStringList &ids) -> QString {
        return prefix + QString::number(ids.size()) + QLatin1Char(')');
    };
    std::shared_ptr<AppDatabase> db;
    QDate today = QDate::currentDate();
    if (auto *scope = ProviderScope::of(this)) {
        db = scope->read(appDatabaseProvider);
        today = scope->read(clockProvider)->now().toLocalTime().date();
    }

    if (f.status)
        add(PurchaseFilterIcons::flag, T::invoiceStatusChipLabel(*f.status, rtl), {.clearStatus = true});
    if (f.dateRange.isActive())
        add(MaterialIcon::calendarToday, T::invoiceChipDate(f.dateRange, today, rtl), {.dateRange = DateRange{}});
    if (f.invoiceNumber.isActive())
        add(PurchaseFilterIcons::tag, T::textChip(tr("Number", "رقم"), f.invoiceNumber, rtl), {.invoiceNumber = TextFilter::empty()});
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
    if (f.productSellingPrice.isActive())
        add(PurchaseFilterIcons::priceTag, tr("Selling: ", "سعر البيع: ") + T::chipRange(f.productSellingPrice),
            {.productSellingPrice = AmountRange{}});
    if (f.productPurchasePrice.isActive())
        add(MaterialIcon::shoppingCart, tr("Purchase: ", "سعر الشراء: ") + T::chipRange(f.productPurchasePrice),
            {.productPurchasePrice = AmountRange{}});
    if (!f.categoryIds.isEmpty())
        add(PurchaseFilterIcons::folder, counted(tr("Categories (", "تصنيفات ("), f.categoryIds), {.categoryIds = QStringList{}});
    if (!f.brandIds.isEmpty())
        add(PurchaseFilterIcons::bookmark, counted(tr("Brands (", "علامات ("), f.brandIds), {.brandIds = QStringList{}});
    if (!f.unitIds.isEmpty())
        add(PurchaseFilterIcons::ruler, counted(tr("Units (", "وحدات ("), f.unitIds), {.unitIds = QStringList{}});
    if (f.hasVariantsFlag != TernaryFlag::any)
        add(PurchaseFilterIcons::sliders,
            f.hasVariantsFlag == TernaryFlag::yes ? tr("Has variants", "لها متغيرات") : tr("No variants", "بدون متغيرات"),
            {.hasVariantsFlag = TernaryFlag::any});
    if (f.hasExpiryFlag != TernaryFlag::any)
        add(PurchaseFilterIcons::event, f.hasExpiryFlag == TernaryFlag::yes ? tr("Has expiry", "لها صلاحية") : tr("No expiry", "بدون صلاحية"),
            {.hasExpiryFlag = TernaryFlag::any});
    if (f.stockFlag != StockFlag::any)
        add(f.stockFlag == StockFlag::low ? PurchaseFilterIcons::arrowDown : PurchaseFilterIcons::arrowUp,
            f.stockFlag == StockFlag::low ? tr("Low stock", "مخزون منخفض") : tr("High stock", "مخزون عالي"),
            {.stockFlag = StockFlag::any});
    if (f.productQuantityRange.isActive())
        add(PurchaseFilterIcons::inventory, tr("Qty: ", "الكمية: ") + T::chipRange(f.productQuantityRange),
            {.productQuantityRange = AmountRange{}});
    if (f.amountRange.isActive())
        add(MaterialIcon::money, tr("Amount: ", "المبلغ: ") + T::chipRange(f.amountRange), {.amountRange = AmountRange{}});
    if (f.sort != AmountSort::none)
        add(f.sort == AmountSort::desc ? PurchaseFilterIcons::arrowDown : PurchaseFilterIcons::arrowUp, T::sortChoice(f.sort, rtl),
            {.sort = AmountSort::none});
    chips << new PurchaseFilterClearAllChip([self] {
        if (self && self->_onChange)
            self->_onChange(PurchaseInvoicesFilterState{});
    }, this);
    setChips(chips);
}

} // namespace velmora
