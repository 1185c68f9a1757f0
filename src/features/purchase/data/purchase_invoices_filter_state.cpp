#include "features/purchase/data/purchase_invoices_filter_state.h"

#include "features/purchase/data/purchase_filter_support.h"
#include "features/purchase/data/supplier_filter_json.h"

#include <array>

namespace velmora {

namespace pf = purchase_filter;

namespace {

constexpr std::array<const char *, 3> kPickSortNames{"name", "mostUsed", "leastUsed"};

} // namespace

QString productPickSortName(ProductPickSort sort)
{
    return QString::fromLatin1(kPickSortNames[size_t(sort)]);
}

ProductPickSort productPickSortFromName(const Json &value)
{
    if (!value.is_string())
        return ProductPickSort::name;
    const std::string name = value.get<std::string>();
    for (size_t i = 0; i < kPickSortNames.size(); ++i) {
        if (name == kPickSortNames[i])
            return ProductPickSort(i);
    }
    return ProductPickSort::name;
}

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::copyWith(const PurchaseInvoicesFilterChanges &c) const
{
    PurchaseInvoicesFilterState s = *this;
    if (c.clearStatus)
        s.status.reset();
    else if (c.status)
        s.status = c.status;
    if (c.dateRange)
        s.dateRange = *c.dateRange;
    if (c.supplierIds)
        s.supplierIds = *c.supplierIds;
    if (c.supplierName)
        s.supplierName = *c.supplierName;
    if (c.productIds)
        s.productIds = *c.productIds;
    if (c.productName)
        s.productName = *c.productName;
    if (c.productSellingPrice)
        s.productSellingPrice = *c.productSellingPrice;
    if (c.productPurchasePrice)
        s.productPurchasePrice = *c.productPurchasePrice;
    if (c.categoryIds)
        s.categoryIds = *c.categoryIds;
    if (c.brandIds)
        s.brandIds = *c.brandIds;
    if (c.unitIds)
        s.unitIds = *c.unitIds;
    if (c.hasVariantsFlag)
        s.hasVariantsFlag = *c.hasVariantsFlag;
    if (c.hasExpiryFlag)
        s.hasExpiryFlag = *c.hasExpiryFlag;
    if (c.stockFlag)
        s.stockFlag = *c.stockFlag;
    if (c.productQuantityRange)
        s.productQuantityRange = *c.productQuantityRange;
    if (c.productPickSort)
        s.productPickSort = *c.productPickSort;
    if (c.invoiceNumber)
        s.invoiceNumber = *c.invoiceNumber;
    if (c.sort)
        s.sort = *c.sort;
    if (c.amountRange)
        s.amountRange = *c.amountRange;
    return s;
}

bool PurchaseInvoicesFilterState::productNeedsRead() const
{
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
    return !status && !dateRange.isActive() && !supplierIsActive() && _productIsEmpty() && !invoiceNumber.isActive()
           && sort == AmountSort::none && !amountRange.isActive();
}

int PurchaseInvoicesFilterState::activeCount() const
{
    return int(status.has_value()) + int(dateRange.isActive()) + int(supplierIsActive()) + int(!_productIsEmpty())
           + int(invoiceNumber.isActive()) + int(sort != AmountSort::none) + int(amountRange.isActive());
}

Json PurchaseInvoicesFilterState::toMap() const
{
    Json map = Json::object();
    map["status"] = status ? velmora::toJson(*status) : Json(nullptr);
    dateRange.writeTo(map, "date_from", "date_to");
    map["supplier_ids"] = pf::toJsonList(supplierIds);
    map["supplier_name"] = supplierName.toMap();
    map["product_ids"] = pf::toJsonList(productIds);
    map["product_name"] = productName.toMap();
    productSellingPrice.writeTo(map, "product_sell_min", "product_sell_max");
    productPurchasePrice.writeTo(map, "product_buy_min", "product_buy_max");
    map["category_ids"] = pf::toJsonList(categoryIds);
    map["brand_ids"] = pf::toJsonList(brandIds);
    map["unit_ids"] = pf::toJsonList(unitIds);
    map["has_variants"] = ternaryFlagName(hasVariantsFlag).toStdString();
    map["has_expiry"] = ternaryFlagName(hasExpiryFlag).toStdString();
    map["stock_flag"] = stockFlagName(stockFlag).toStdString();
    productQuantityRange.writeTo(map, "qty_min", "qty_max");
    map["product_sort"] = productPickSortName(productPickSort).toStdString();
    map["invoice_number"] = invoiceNumber.toMap();
    map["sort"] = amountSortName(sort).toStdString();
    amountRange.writeTo(map, "amount_min", "amount_max");
    return map;
}

QString PurchaseInvoicesFilterState::toJson() const
{
    return toJsonText(toMap());
}

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::fromMap(const Json &map)
{
    const auto member = [&map](const char *key) { return filterjson::member(map, key); };
    PurchaseInvoicesFilterState s;
    s.status = pf::optionalText(map, "status");
    s.dateRange = pf::dateRange(map, "date_from", "date_to");
    s.supplierIds = pf::textList(map, "supplier_ids");
    if (!pf::hasValue(map, "supplier_ids")) {
        if (const auto one = pf::optionalText(map, "supplier_id"))
            s.supplierIds = QStringList{*one};
    }
    s.supplierName = TextFilter::fromMap(member("supplier_name"));
    s.productIds = pf::textList(map, "product_ids");
    if (!pf::hasValue(map, "product_ids")) {
        if (const auto one = pf::optionalText(map, "product_id"))
            s.productIds = QStringList{*one};
    }
    s.productName = TextFilter::fromMap(member("product_name"));
    s.productSellingPrice = pf::amountRange(map, "product_sell_min", "product_sell_max");
    if (!s.productSellingPrice.min)
        s.productSellingPrice.min = pf::amount(map, "product_price_min");
    if (!s.productSellingPrice.max)
        s.productSellingPrice.max = pf::amount(map, "product_price_max");
    s.productPurchasePrice = pf::amountRange(map, "product_buy_min", "product_buy_max");
    s.categoryIds = pf::textList(map, "category_ids");
    s.brandIds = pf::textList(map, "brand_ids");
    s.unitIds = pf::textList(map, "unit_ids");
    s.hasVariantsFlag = ternaryFlagFromName(member("has_variants"));
    s.hasExpiryFlag = ternaryFlagFromName(member("has_expiry"));
    s.stockFlag = stockFlagFromName(member("stock_flag"));
    s.productQuantityRange = pf::amountRange(map, "qty_min", "qty_max");
    s.productPickSort = productPickSortFromName(member("product_sort"));
    s.invoiceNumber = TextFilter::fromMap(member("invoice_number"));
    s.sort = amountSortFromName(member("sort"));
    s.amountRange = pf::amountRange(map, "amount_min", "amount_max");
    return s;
}

PurchaseInvoicesFilterState PurchaseInvoicesFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<PurchaseInvoicesFilterState>(text);
}

} // namespace velmora
