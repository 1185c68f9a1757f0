/*
 * Lists the criteria of an order filter that are in force, pairing a chip's icon and text with the
 * change that takes its criterion off again. The criteria that are not special to orders are left
 * to helpers of the chip collector.
 */
#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"
#include "features/purchase/ui/widgets/purchase_glyphs.h"
#include "shared/widgets/glyphs.h"

namespace velmora {

namespace {
namespace T = PurchaseFilterText;
} // namespace

PurchaseOrdersActiveChips::PurchaseOrdersActiveChips(PurchaseOrdersFilterState filter,
                                                     std::function<void(PurchaseOrdersFilterState)> onChange, QWidget *parent)
    : PurchaseActiveChips(std::move(filter), std::move(onChange), parent)
{
    setObjectName(QStringLiteral("purchaseOrdersActiveChips"));
    // Started here and not in the base constructor, where a virtual call would not yet reach this
    // class's _addChips.
    _start();
}

void PurchaseOrdersActiveChips::_addChips(Chips &c, const PurchaseOrdersFilterState &f)
{
    const bool rtl = c.rtl;
    // Text and date criteria are taken off by putting an empty value in their place, optional ones
    // such as the status by a clear flag.
    if (f.poNumber.isActive())
        c.add(PurchaseGlyphs::sell, T::textChip(c.tr("Number", "رقم"), f.poNumber, rtl), {.poNumber = TextFilter::empty()});
    if (f.status)
        c.add(Glyphs::flag, T::orderStatusLabel(f.status, rtl), {.clearStatus = true});
    if (f.invoiceStatus)
        c.add(MaterialIcon::receipt, T::orderInvoiceStatusChoice(*f.invoiceStatus, rtl), {.clearInvoiceStatus = true});
    if (f.dateRange.isActive())
        c.add(MaterialIcon::calendarToday, T::orderChipDate(f.dateRange, rtl), {.dateRange = DateRange{}});
    if (f.expectedDateRange.isActive())
        c.add(Glyphs::truck, c.tr("Delivery: ", "توريد: ") + T::orderChipDate(f.expectedDateRange, rtl),
              {.expectedDateRange = DateRange{}});
    c.addSupplierAndProduct(f);
    c.addCatalogue(f);
    c.addAmount(f);
    if (f.syncFlag != TernaryFlag::any)
        c.add(Glyphs::cloudSync, T::syncSummary(f.syncFlag, rtl), {.syncFlag = TernaryFlag::any});
    c.addSort(f);
}

} // namespace velmora
