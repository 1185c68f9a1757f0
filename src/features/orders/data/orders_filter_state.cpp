/*
 * Turns the order filter into its stored form and back, copies it with changes, and counts what it
 * narrows by. One static table ties each state field to its change field and its key or keys, and
 * copyWith, toMap and fromMap all run through it. The JSON text functions build on the map form.
 * The count is written out by hand beside the table, and isEmpty rests on it, so a new criterion
 * needs both a table entry and a place in the count.
 */
#include "features/orders/data/orders_filter_state.h"

#include "shared/filters/filter_fields.h"

namespace velmora {

namespace {

using S = OrdersFilterState;
using C = OrdersFilterChanges;
namespace ff = filterfields;

// The saved form's keys in their stored order.
const FilterFields<S, C> &fields()
{
    // Built once, on the first call. Seventeen entries give nineteen keys, since the date range
    // and the amount range take two each.
    static const FilterFields<S, C> f{
        ff::text(&S::orderNumber, &C::orderNumber, "order_number"),
        ff::choice(&S::status, &C::status, &C::clearStatus, "status"),
        ff::dates(&S::dateRange, &C::dateRange, "date_from", "date_to"),
        ff::list(&S::customerIds, &C::customerIds, "customer_ids"),
        ff::text(&S::customerName, &C::customerName, "customer_name"),
        ff::list(&S::productIds, &C::productIds, "product_ids"),
        ff::text(&S::productName, &C::productName, "product_name"),
        ff::list(&S::categoryIds, &C::categoryIds, "category_ids"),
        ff::list(&S::brandIds, &C::brandIds, "brand_ids"),
        ff::list(&S::unitIds, &C::unitIds, "unit_ids"),
        ff::list(&S::paymentMethods, &C::paymentMethods, "payment_methods"),
        ff::list(&S::sources, &C::sources, "sources"),
        ff::choice(&S::returnStatus, &C::returnStatus, &C::clearReturnStatus, "return_status"),
        ff::named(&S::syncFlag, &C::syncFlag, "sync_flag", ternaryFlagName, ternaryFlagFromName),
        ff::named(&S::couponFlag, &C::couponFlag, "coupon_flag", ternaryFlagName, ternaryFlagFromName),
        ff::amounts(&S::amountRange, &C::amountRange, "amount_min", "amount_max", ff::Amounts::dropText),
        ff::named(&S::sort, &C::sort, "sort", amountSortName, amountSortFromName),
    };
    return f;
}

} // namespace

const OrdersFilterState &OrdersFilterState::empty()
{
    static const OrdersFilterState kEmpty;
    return kEmpty;
}

OrdersFilterState OrdersFilterState::copyWith(const Changes &c) const
{
    return fields().copyWith(*this, c);
}

// Names, categories, brands and units count here as much as picked products: one brand id alone
// makes the group active.
bool OrdersFilterState::_productIsEmpty() const
{
    return productIds.isEmpty() && categoryIds.isEmpty() && brandIds.isEmpty() && unitIds.isEmpty() && !productName.isActive();
}

// A chosen amount sort counts as a criterion, so a filter that only sorts is not empty.
bool OrdersFilterState::isEmpty() const
{
    return activeCount() == 0;
}

// Two picked customers plus a customer name add 1, not 3; a status beside them makes 2.
int OrdersFilterState::activeCount() const
{
    // Every criterion belongs to exactly one group, so no criterion is set exactly when no group is.
    return int(orderNumber.isActive()) + int(status.has_value()) + int(dateRange.isActive()) + int(!customerIsEmpty())
           + int(!_productIsEmpty()) + int(!paymentMethods.isEmpty()) + int(!sources.isEmpty())
           + int(syncFlag != TernaryFlag::any) + int(returnStatus.has_value()) + int(couponFlag != TernaryFlag::any)
           + int(amountRange.isActive()) + int(sort != AmountSort::none);
}

Json OrdersFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString OrdersFilterState::toJson() const
{
    return toJsonText(toMap());
}

OrdersFilterState OrdersFilterState::fromMap(const Json &map)
{
    // A map of another JSON kind, null included, gives the default filter before any field is
    // read.
    if (!map.is_object())
        return OrdersFilterState();
    return fields().fromMap(map);
}

OrdersFilterState OrdersFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<OrdersFilterState>(text);
}

} // namespace velmora
