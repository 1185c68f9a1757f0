/*
 * Converts the purchase invoice filter to and from its saved form and answers which parts of it
 * are active. One table, built by fields(), pairs each state member with its change member and its
 * JSON key or keys, and copying, writing and reading run through it. Reading then fills gaps from
 * the older keys. The activity tests name the members by hand, so a new criterion needs both an
 * entry in the table and a term in those tests.
 */
#include "features/purchase/data/purchase_invoices_filter_state.h"

#include "features/purchase/data/filter_fields.h"
#include "shared/filters/filter_readers.h"

#include <array>

namespace velmora {

namespace {

// Indexed by the enum's value, so the order here must follow ProductPickSort: leastUsed is 2 and
// takes the third name. The texts are saved in presets.
constexpr std::array<const char *, 3> kPickSortNames{"name", "mostUsed", "leastUsed"};

} // namespace

QString productPickSortName(ProductPickSort sort)
{
    return QString::fromLatin1(kPickSortNames[size_t(sort)]);
}

ProductPickSort productPickSortFromName(const Json &value)
{
    return filterjson::valueAtName<ProductPickSort>(kPickSortNames, value).value_or(ProductPickSort::name);
}

namespace {

using S = PurchaseInvoicesFilterState;
using C = PurchaseInvoicesFilterChanges;
namespace ff = filterfields;

const FilterFields<S, C> &fields()
{
    constexpr auto refuse = ff::Amounts::refuseText;
    // Built at the first call and shared by later ones. The keys and their order must stay,
    // because presets are recognised by their exact text. A range takes two keys, one for each
    // bound.
    static const FilterFields<S, C> f{
        ff::choice(&S::status, &C::status, &C::clearStatus, "status"),
        ff::dates(&S::dateRange, &C::dateRange, "date_from", "date_to"),
        ff::list(&S::supplierIds, &C::supplierIds, "supplier_ids"),
        ff::text(&S::supplierName, &C::supplierName, "supplier_name"),
        ff::list(&S::productIds, &C::productIds, "product_ids"),
        ff::text(&S::productName, &C::productName, "product_name"),
        ff::amounts(&S::productSellingPrice, &C::productSellingPrice, "product_sell_min", "product_sell_max", refuse),
        ff::amounts(&S::productPurchasePrice, &C::productPurchasePrice, "product_buy_min", "product_buy_max", refuse),
        ff::list(&S::categoryIds, &C::categoryIds, "category_ids"),
        ff::list(&S::brandIds, &C::brandIds, "brand_ids"),
        ff::list(&S::unitIds, &C::unitIds, "unit_ids"),
        ff::named(&S::hasVariantsFlag, &C::hasVariantsFlag, "has_variants", ternaryFlagName, ternaryFlagFromName),
        ff::named(&S::hasExpiryFlag, &C::hasExpiryFlag, "has_expiry", ternaryFlagName, ternaryFlagFromName),
        ff::named(&S::stockFlag, &C::stockFlag, "stock_flag", stockFlagName, stockFlagFromName),
        ff::amounts(&S::productQuantityRange, &C::productQuantityRange, "qty_min", "qty_max", refuse),
        ff::named(&S::productPickSort, &C::productPickSort, "product_sort", productPickSortName, productPickSortFromName),
        ff::text(&S::invoiceNumber, &C::invoiceNumber, "invoice_number"),
        ff::named(&S::sort, &C::sort, "sort", amountSortName, amountSortFromName),
        ff::amounts(&S::amountRange, &C::amountRange, "amount_min", "amount_max", refuse),
    };
    return f;
}

} // namespace

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::copyWith(const PurchaseInvoicesFilterChanges &c) const
{
    return fields().copyWith(*this, c);
}

bool PurchaseInvoicesFilterState::productNeedsRead() const
{
    // productIds is not tested: chosen ids alone give false here, ids together with a brand give
    // true.
    return productName.isActive() || productSellingPrice.isActive() || productPurchasePrice.isActive()
           || !categoryIds.isEmpty() || !brandIds.isEmpty() || !unitIds.isEmpty() || hasVariantsFlag != TernaryFlag::any
           || hasExpiryFlag != TernaryFlag::any || stockFlag != StockFlag::any || productQuantityRange.isActive();
}

bool PurchaseInvoicesFilterState::_productIsEmpty() const
{
    return productIds.isEmpty() && !productNeedsRead();
}

bool PurchaseInvoicesFilterState::isEmpty() const
{
    // productPickSort takes no part, so a state that differs from the default only in its pick
    // order is empty and yet not equal to a default one.
    return !status && !dateRange.isActive() && !supplierIsActive() && _productIsEmpty() && !invoiceNumber.isActive()
           && sort == AmountSort::none && !amountRange.isActive();
}

int PurchaseInvoicesFilterState::activeCount() const
{
    // Counts the seven groups that isEmpty() tests, so it is 0 exactly when that is true. A
    // status, two supplier ids with a supplier name, and a brand with a stock flag make 1 + 1 + 1
    // = 3.
    return int(status.has_value()) + int(dateRange.isActive()) + int(supplierIsActive()) + int(!_productIsEmpty())
           + int(invoiceNumber.isActive()) + int(sort != AmountSort::none) + int(amountRange.isActive());
}

Json PurchaseInvoicesFilterState::toMap() const
{
    return fields().toMap(*this);
}

QString PurchaseInvoicesFilterState::toJson() const
{
    return toJsonText(toMap());
}

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::fromMap(const Json &map)
{
    // The current keys are read first, so an older key below can fill a gap but not replace a
    // value.
    PurchaseInvoicesFilterState s = fields().fromMap(map);
    // Older presets named one supplier, one product and a selling-price range under other keys.
    if (!filterjson::hasValue(map, "supplier_ids")) {
        if (const auto one = filterjson::optionalText(map, "supplier_id"))
            s.supplierIds = QStringList{*one};
    }
    if (!filterjson::hasValue(map, "product_ids")) {
        if (const auto one = filterjson::optionalText(map, "product_id"))
            s.productIds = QStringList{*one};
    }
    // Each bound falls back by itself: a product_sell_min of 5 beside a product_price_min of 3 and
    // a product_price_max of 9 gives 5 to 9.
    if (!s.productSellingPrice.min)
        s.productSellingPrice.min = filterjson::amountRefusingText(map, "product_price_min");
    if (!s.productSellingPrice.max)
        s.productSellingPrice.max = filterjson::amountRefusingText(map, "product_price_max");
    return s;
}

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<PurchaseInvoicesFilterState>(text);
}

} // namespace velmora
