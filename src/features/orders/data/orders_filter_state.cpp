#include "features/orders/data/orders_filter_state.h"

namespace velmora {

namespace {

// The widest instants a stored filter may name: 100,000,000 days either side of the epoch.
constexpr qint64 kMaxDateMs = 8'640'000'000'000'000;

Json member(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

std::optional<QString> optionalText(const Json &value, const char *key)
{
    if (value.is_null())
        return std::nullopt;
    if (!value.is_string())
        throw FilterFormatError(std::string("a saved order filter's \"") + key + "\" is not a text");
    return jsonString(value);
}

QStringList textList(const Json &value, const char *key)
{
    if (value.is_null())
        return {};
    if (!value.is_array())
        throw FilterFormatError(std::string("a saved order filter's \"") + key + "\" is not a list");
    QStringList out;
    out.reserve(qsizetype(value.size()));
    for (const Json &item : value)
        out << (item.is_string() ? jsonString(item) : QString::fromStdString(item.dump()));
    return out;
}

std::optional<QDateTime> dateFrom(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    const bool inRange = value.is_number_unsigned() ? value.get<quint64>() <= quint64(kMaxDateMs)
                                                    : value.get<qint64>() >= -kMaxDateMs && value.get<qint64>() <= kMaxDateMs;
    if (!inRange)
        throw FilterFormatError("a saved order filter's date is out of range");
    return QDateTime::fromMSecsSinceEpoch(value.get<qint64>(), Qt::LocalTime);
}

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

Json listJson(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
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
    map["customer_ids"] = listJson(customerIds);
    map["customer_name"] = customerName.toMap();
    map["product_ids"] = listJson(productIds);
    map["product_name"] = productName.toMap();
    map["category_ids"] = listJson(categoryIds);
    map["brand_ids"] = listJson(brandIds);
    map["unit_ids"] = listJson(unitIds);
    map["payment_methods"] = listJson(paymentMethods);
    map["sources"] = listJson(sources);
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
    f.dateRange.from = dateFrom(member(map, "date_from"));
    f.dateRange.to = dateFrom(member(map, "date_to"));
    f.customerIds = textList(member(map, "customer_ids"), "customer_ids");
    f.customerName = TextFilter::fromMap(member(map, "customer_name"));
    f.productIds = textList(member(map, "product_ids"), "product_ids");
    f.productName = TextFilter::fromMap(member(map, "product_name"));
    f.categoryIds = textList(member(map, "category_ids"), "category_ids");
    f.brandIds = textList(member(map, "brand_ids"), "brand_ids");
    f.unitIds = textList(member(map, "unit_ids"), "unit_ids");
    f.paymentMethods = textList(member(map, "payment_methods"), "payment_methods");
    f.sources = textList(member(map, "sources"), "sources");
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
    if (text.isEmpty())
        return {};
    const std::optional<Json> parsed = parseJson(text);
    if (!parsed || !parsed->is_object())
        return {};
    try {
        return fromMap(*parsed);
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace velmora
