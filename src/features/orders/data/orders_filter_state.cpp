#include "features/orders/data/orders_filter_state.h"

#include "features/purchase/data/supplier_filter_json.h"

namespace velmora {

namespace {

using filterjson::member;

std::optional<QString> optionalText(const Json &value, const char *key)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw FilterFormatError(std::string("a saved order filter's \"") + key + "\" is not a text");
    return jsonString(value);
}

// A bound stored as a number, or as text that reads as one ("15" is 15).
std::optional<double> amountFrom(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    const QString text = value.is_null() ? QString() : value.is_string() ? jsonString(value) : QString::fromStdString(value.dump());
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

Json optionalJson(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

const OrdersFilterState &OrdersFilterState::empty()
{
    static const OrdersFilterState kEmpty;
    return kEmpty;
}

OrdersFilterState OrdersFilterState::copyWith(const Changes &c) const
{
    OrdersFilterState next = *this;
    if (c.orderNumber)
        next.orderNumber = *c.orderNumber;
    if (c.status)
        next.status = c.status;
    if (c.clearStatus)
        next.status.reset();
    if (c.dateRange)
        next.dateRange = *c.dateRange;
    if (c.customerIds)
        next.customerIds = *c.customerIds;
    if (c.customerName)
        next.customerName = *c.customerName;
    if (c.productIds)
        next.productIds = *c.productIds;
    if (c.productName)
        next.productName = *c.productName;
    if (c.categoryIds)
        next.categoryIds = *c.categoryIds;
    if (c.brandIds)
        next.brandIds = *c.brandIds;
    if (c.unitIds)
        next.unitIds = *c.unitIds;
    if (c.paymentMethods)
        next.paymentMethods = *c.paymentMethods;
    if (c.sources)
        next.sources = *c.sources;
    if (c.returnStatus)
        next.returnStatus = c.returnStatus;
    if (c.clearReturnStatus)
        next.returnStatus.reset();
    if (c.syncFlag)
        next.syncFlag = *c.syncFlag;
    if (c.couponFlag)
        next.couponFlag = *c.couponFlag;
    if (c.amountRange)
        next.amountRange = *c.amountRange;
    if (c.sort)
        next.sort = *c.sort;
    return next;
}

bool OrdersFilterState::_productIsEmpty() const
{
    return productIds.isEmpty() && categoryIds.isEmpty() && brandIds.isEmpty() && unitIds.isEmpty() && !productName.isActive();
}

bool OrdersFilterState::isEmpty() const
{
    return activeCount() == 0;
}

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
    Json map = Json::object();
    map["order_number"] = orderNumber.toMap();
    map["status"] = optionalJson(status);
    dateRange.writeTo(map, "date_from", "date_to");
    map["customer_ids"] = filterjson::textList(customerIds);
    map["customer_name"] = customerName.toMap();
    map["product_ids"] = filterjson::textList(productIds);
    map["product_name"] = productName.toMap();
    map["category_ids"] = filterjson::textList(categoryIds);
    map["brand_ids"] = filterjson::textList(brandIds);
    map["unit_ids"] = filterjson::textList(unitIds);
    map["payment_methods"] = filterjson::textList(paymentMethods);
    map["sources"] = filterjson::textList(sources);
    map["return_status"] = optionalJson(returnStatus);
    map["sync_flag"] = ternaryFlagName(syncFlag).toStdString();
    map["coupon_flag"] = ternaryFlagName(couponFlag).toStdString();
    amountRange.writeTo(map, "amount_min", "amount_max");
    map["sort"] = amountSortName(sort).toStdString();
    return map;
}

QString OrdersFilterState::toJson() const
{
    return toJsonText(toMap());
}

OrdersFilterState OrdersFilterState::fromMap(const Json &map)
{
    OrdersFilterState f;
    if (!map.is_object())
        return f;
    f.orderNumber = TextFilter::fromMap(member(map, "order_number"));
    f.status = optionalText(member(map, "status"), "status");
    f.dateRange.from = filterjson::dateAt(member(map, "date_from"));
    f.dateRange.to = filterjson::dateAt(member(map, "date_to"));
    f.customerIds = filterjson::textListAt(member(map, "customer_ids"));
    f.customerName = TextFilter::fromMap(member(map, "customer_name"));
    f.productIds = filterjson::textListAt(member(map, "product_ids"));
    f.productName = TextFilter::fromMap(member(map, "product_name"));
    f.categoryIds = filterjson::textListAt(member(map, "category_ids"));
    f.brandIds = filterjson::textListAt(member(map, "brand_ids"));
    f.unitIds = filterjson::textListAt(member(map, "unit_ids"));
    f.paymentMethods = filterjson::textListAt(member(map, "payment_methods"));
    f.sources = filterjson::textListAt(member(map, "sources"));
    f.returnStatus = optionalText(member(map, "return_status"), "return_status");
    f.syncFlag = ternaryFlagFromName(member(map, "sync_flag"));
    f.couponFlag = ternaryFlagFromName(member(map, "coupon_flag"));
    f.amountRange.min = amountFrom(member(map, "amount_min"));
    f.amountRange.max = amountFrom(member(map, "amount_max"));
    f.sort = amountSortFromName(member(map, "sort"));
    return f;
}

OrdersFilterState OrdersFilterState::fromJson(const QString &text)
{
    return filterjson::readOrEmpty<OrdersFilterState>(text);
}

} // namespace velmora
