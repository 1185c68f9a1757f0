/*
 * Turns the active parts of a purchase invoice filter into chips, each added here together with
 * the change that removes just that part. _addChips tests the criteria one after another, and the
 * order of its calls is the order of the chips. Supplier, product, catalogue, amount and sort
 * chips are left to the Chips helper.
 */
#include "features/purchase/ui/widgets/purchase_invoices_active_chips.h"

#include "core/platform/clock.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "shared/widgets/glyphs.h"

namespace velmora {

namespace {
namespace T = PurchaseFilterText;
} // namespace

PurchaseInvoicesActiveChips::PurchaseInvoicesActiveChips(PurchaseInvoicesFilterState filter,
                                                         std::function<void(PurchaseInvoicesFilterState)> onChange, QWidget *parent)
    : PurchaseActiveChips(std::move(filter), std::move(onChange), parent)
{
    setObjectName(QStringLiteral("purchaseInvoicesActiveChips"));
    // Called from this constructor because a virtual call made while the base is still being
    // constructed would not reach the _addChips override below.
    _start();
}

void PurchaseInvoicesActiveChips::_addChips(Chips &c, const PurchaseInvoicesFilterState &f)
{
    const bool rtl = c.rtl;
    QDate today = QDate::currentDate();
    // The clock provider wins over the system date when a scope is found. The time is made local
    // before the date is taken: 23:30 UTC is already the next day at UTC+3.
    if (auto *scope = ProviderScope::of(this))
        today = scope->read(clockProvider)->now().toLocalTime().date();
    // Status is optional, so an empty value in a change could not be told from "unchanged";
    // clearing it needs a flag of its own. The criteria below are cleared by assigning their
    // inactive value.
    if (f.status)
        c.add(Glyphs::flag, T::invoiceStatusChipLabel(*f.status, rtl), {.clearStatus = true});
    if (f.dateRange.isActive())
        c.add(MaterialIcon::calendarToday, T::invoiceChipDate(f.dateRange, today, rtl), {.dateRange = DateRange{}});
    if (f.invoiceNumber.isActive())
        c.add(PurchaseGlyphs::sell, T::textChip(c.tr("Number", "رقم"), f.invoiceNumber, rtl), {.invoiceNumber = TextFilter::empty()});
    c.addSupplierAndProduct(f);
    if (f.productSellingPrice.isActive())
        c.add(Glyphs::tag, c.tr("Selling: ", "سعر البيع: ") + T::chipRange(f.productSellingPrice),
              {.productSellingPrice = AmountRange{}});
    if (f.productPurchasePrice.isActive())
        c.add(MaterialIcon::shoppingCart, c.tr("Purchase: ", "سعر الشراء: ") + T::chipRange(f.productPurchasePrice),
              {.productPurchasePrice = AmountRange{}});
    c.addCatalogue(f);
    // Compared with `any`, not with `yes`, because "no variants" is an active condition too and
    // needs its chip.
    if (f.hasVariantsFlag != TernaryFlag::any)
        c.add(MaterialIcon::tune,
              f.hasVariantsFlag == TernaryFlag::yes ? c.tr("Has variants", "لها متغيرات") : c.tr("No variants", "بدون متغيرات"),
              {.hasVariantsFlag = TernaryFlag::any});
    if (f.hasExpiryFlag != TernaryFlag::any)
        c.add(Glyphs::event,
              f.hasExpiryFlag == TernaryFlag::yes ? c.tr("Has expiry", "لها صلاحية") : c.tr("No expiry", "بدون صلاحية"),
              {.hasExpiryFlag = TernaryFlag::any});
    // `any` is ruled out here, so whatever is not low is shown as high.
    if (f.stockFlag != StockFlag::any)
        c.add(f.stockFlag == StockFlag::low ? Glyphs::arrowDown : Glyphs::arrowUp,
              f.stockFlag == StockFlag::low ? c.tr("Low stock", "مخزون منخفض") : c.tr("High stock", "مخزون عالي"),
              {.stockFlag = StockFlag::any});
    if (f.productQuantityRange.isActive())
        c.add(Glyphs::inventory, c.tr("Qty: ", "الكمية: ") + T::chipRange(f.productQuantityRange),
              {.productQuantityRange = AmountRange{}});
    c.addAmount(f);
    c.addSort(f);
}

} // namespace velmora
