#include "features/purchase/data/purchase_orders_filter_state.h"

#include "features/purchase/data/purchase_filter_support.h"
#include "features/purchase/data/supplier_filter_json.h"

namespace velmora {

namespace pf = purchase_filter;

PurchaseOrdersFilterState PurchaseOrdersFilterState::copyWith(const PurchaseOrdersFilterChanges &c) const
{
    PurchaseOrdersFilterState s = *this;
    if (c.poNumber)
        s.poNumber = *c.poNumber;
    if (c.clearStatus)
        s.status.reset();
    else if (c.status)
        s.status = c.status;
    if (c.clearInvoiceStatus)
        s.invoiceStatus.reset();
    else if (c.invoiceStatus)
        s.invoiceStatus = c.invoiceStatus;
    if (c.dateRange)
        s.dateRange = *c.dateRange;
    if (c.expectedDateRange)
        s.expectedDateRange = *c.expectedDateRange;
    if (c.supplierIds)
        s.supplierIds = *c.supplierIds;
    if (c.supplierName)
        s.supplierName = *c.supplierName;
    if (c.productIds)
        s.productIds = *c.productIds;
    if (c.productName)
        s.productName = *c.productName;
    if (c.categoryIds)
        s.categoryIds = *c.categoryIds;
    if (c.brandIds)
        s.brandIds = *c.brandIds;
    if (c.unitIds)
        s.unitIds = *c.unitIds;
    if (c.amountRange)
        s.amountRange = *c.amountRange;
    if (c.syncFlag)
        s.syncFlag = *c.syncFlag;
    if (c.sort)
        s.sort = *c.sort;
    return s;
}

bool PurchaseOrdersFilterState::_productIsEmpty() const
{
    return productIds.isEmpty() && !productName.isActive() && categoryIds.isEmpty() && brandIds.isEmpty()
           && unitIds.isEmpty();
}

bool PurchaseOrdersFilterState::isEmpty() const
{
    return !poNumber.isActive() && !status && !invoiceStatus && !dateRange.isActive() && !expectedDateRange.isActive()
           && !supplierIsActive() && _productIsEmpty() && !amountRange.isActive() && syncFlag == TernaryFlag::any
           && sort == AmountSort::none;
}

int PurchaseOrdersFilterState::activeCount() const
{
    return int(poNumber.isActive()) + int(status.has_value()) + int(invoiceStatus.has_value())
           + int(dateRange.isActive()) + int(expectedDateRange.isActive()) + int(supplierIsActive())
           + int(!_productIsEmpty()) + int(amountRange.isActive()) + int(syncFlag != TernaryFlag::any)
           + int(sort != AmountSort::none);
}

Json PurchaseOrdersFilterState::toMap() const
{
    Json map = Json::object();
    map["po_number"] = poNumber.toMap();
    map["status"] = status ? velmora::toJson(*status) : Json(nullptr);
    map["invoice_status"] = invoiceStatus ? velmora::toJson(*invoiceStatus) : Json(nullptr);
    dateRange.writeTo(map, "date_from", "date_to");
    expectedDateRange.writeTo(map, "exp_date_from", "exp_date_to");
    map["supplier_ids"] = pf::toJsonList(supplierIds);
    map["supplier_name"] = supplierName.toMap();
    map["product_ids"] = pf::toJsonList(productIds);
    map["product_name"] = productName.toMap();
    map["category_ids"] = pf::toJsonList(categoryIds);
    map["brand_ids"] = pf::toJsonList(brandIds);
    map["unit_ids"] = pf::toJsonList(unitIds);
    amountRange.writeTo(map, "amount_min", "amount_max");
    map["sync_flag"] = ternaryFlagName(syncFlag).toStdString();
    map["sort"] = amountSortName(sort).toStdString();
    return map;
}

QString PurchaseOrdersFilterState::toJson() const
{
    return toJsonText(toMap());
}

PurchaseOrdersFilterState PurchaseOrdersFilterState::fromMap(const Json &map)
{
    const auto member = [&map](const char *key) { return filterjson::member(map, key); };
    PurchaseOrdersFilterState s;
    s.poNumber = TextFilter::fromMap(member("po_number"));
    s.status = pf::optionalText(map, "status");
    s.invoiceStatus = pf::optionalText(map, "invoice_status");
    s.dateRange = pf::dateRange(map, "date_from", "date_to");
    s.expectedDateRange = pf::dateRange(map, "exp_date_from", "exp_date_to");
    s.supplierIds = pf::textList(map, "supplier_ids");
    s.supplierName = TextFilter::fromMap(member("supplier_name"));
    s.productIds = pf::textList(map, "product_ids");
    s.productName = TextFilter::fromMap(member("product_name"));
    s.categoryIds = pf::textList(map, "category_ids");
    s.brandIds = pf::textList(map, "brand_ids");
    s.unitIds = pf::textList(map, "unit_ids");
    s.amountRange = pf::amountRange(map, "amount_min", "amount_max");
    s.syncFlag = ternaryFlagFromName(member("sync_flag"));
    s.sort = amountSortFromName(member("sort"));
    return s;
}

PurchaseOrdersFilterState PurchaseOrdersFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<PurchaseOrdersFilterState>(text);
}

} // namespace velmora
