/*
 * Copies a purchase order filter, tells whether and how far it is set, and turns it into JSON and
 * back. One table joins each state member to its change member and its JSON keys, and copying,
 * writing and reading all go through it. The emptiness test and the count name the members by
 * hand, so a new criterion needs a row in the table and a term in both.
 */
#include "features/purchase/data/purchase_orders_filter_state.h"

#include "features/purchase/data/filter_fields.h"

namespace velmora {

namespace {

using S = PurchaseOrdersFilterState;
using C = PurchaseOrdersFilterChanges;
namespace ff = filterfields;

const FilterFields<S, C> &fields()
{
    // Built on the first call and shared from then on. Renaming a key or moving a row can alter
    // the saved text by which presets are matched.
    static const FilterFields<S, C> f{
        ff::text(&S::poNumber, &C::poNumber, "po_number"),
        ff::choice(&S::status, &C::status, &C::clearStatus, "status"),
        ff::choice(&S::invoiceStatus, &C::invoiceStatus, &C::clearInvoiceStatus, "invoice_status"),
        ff::dates(&S::dateRange, &C::dateRange, "date_from", "date_to"),
        ff::dates(&S::expectedDateRange, &C::expectedDateRange, "exp_date_from", "exp_date_to"),
        ff::list(&S::supplierIds, &C::supplierIds, "supplier_ids"),
        ff::text(&S::supplierName, &C::supplierName, "supplier_name"),
        ff::list(&S::productIds, &C::productIds, "product_ids"),
        ff::text(&S::productName, &C::productName, "product_name"),
        ff::list(&S::categoryIds, &C::categoryIds, "category_ids"),
        ff::list(&S::brandIds, &C::brandIds, "brand_ids"),
        ff::list(&S::unitIds, &C::unitIds, "unit_ids"),
        ff::amounts(&S::amountRange, &C::amountRange, "amount_min", "amount_max", ff::Amounts::refuseText),
        ff::named(&S::syncFlag, &C::syncFlag, "sync_flag", ternaryFlagName, ternaryFlagFromName),
        ff::named(&S::sort, &C::sort, "sort", amountSortName, amountSortFromName),
    };
    return f;
}

} // namespace

PurchaseOrdersFilterState PurchaseOrdersFilterState::copyWith(const PurchaseOrdersFilterChanges &c) const
{
    return fields().copyWith(*this, c);
}

bool PurchaseOrdersFilterState::_productIsEmpty() const
{
    return productIds.isEmpty() && !productName.isActive() && categoryIds.isEmpty() && brandIds.isEmpty()
           && unitIds.isEmpty();
}

bool PurchaseOrdersFilterState::isEmpty() const
{
    // Tests the same ten groups as activeCount, so it is true exactly when that count is 0. A
    // state that only sorts is therefore not empty, though it excludes no order.
    return !poNumber.isActive() && !status && !invoiceStatus && !dateRange.isActive() && !expectedDateRange.isActive()
           && !supplierIsActive() && _productIsEmpty() && !amountRange.isActive() && syncFlag == TernaryFlag::any
           && sort == AmountSort::none;
}

int PurchaseOrdersFilterState::activeCount() const
{
    // Each group adds 0 or 1: status "draft", two product ids and one brand id give 1 + 1 = 2.
    return int(poNumber.isActive()) + int(status.has_value()) + int(invoiceStatus.has_value())
           + int(dateRange.isActive()) + int(expectedDateRange.isActive()) + int(supplierIsActive())
           + int(!_productIsEmpty()) + int(amountRange.isActive()) + int(syncFlag != TernaryFlag::any)
           + int(sort != AmountSort::none);
}

Json PurchaseOrdersFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString PurchaseOrdersFilterState::toJson() const
{
    return toJsonText(toMap());
}

PurchaseOrdersFilterState PurchaseOrdersFilterState::fromMap(const Json &map)
{
    return fields().fromMap(map);
}

PurchaseOrdersFilterState PurchaseOrdersFilterState::fromJson(const QString &text)
{
    // A FilterFormatError from fromMap ends here as the default state; direct callers of fromMap
    // must handle it themselves.
    return filterjson::readOrEmpty<PurchaseOrdersFilterState>(text);
}

} // namespace velmora
