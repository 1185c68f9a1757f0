#include "features/products/data/new_product_record.h"

#include "core/db/record_payload.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

ProductsCompanion newProductRow(const NewProduct &p)
{
    const ProductCreateOptions &o = p.options;
    return ProductsCompanion::insert(p.id, p.name, p.sellingPrice,
                                     {.nameAr = p.nameAr,
                                      .code = p.code,
                                      .purchasePrice = o.purchasePrice,
                                      .quantity = o.quantity,
                                      .tax = o.tax,
                                      .discount = o.discount,
                                      .discountType = o.discountType,
                                      .categoryId = o.categoryId,
                                      .brandId = o.brandId,
                                      .unitId = o.unitId,
                                      .supplierId = std::optional<QString>(),
                                      .image = std::optional<QString>(),
                                      .reorderLevel = o.reorderLevel,
                                      .expiryDate = o.expiryDate,
                                      .expiryAlertDays = o.expiryAlertDays,
                                      .multiUnitEnabled = o.multiUnitEnabled,
                                      .pricingCurrencyId = o.pricingCurrencyId,
                                      .priceInPricingCurrency = o.priceInPricingCurrency,
                                      .createdAt = p.now,
                                      .updatedAt = p.now});
}

Json newProductPayload(const NewProduct &p, const NewProductReferences &refs)
{
    const ProductCreateOptions &o = p.options;
    Json payload = Json::object();
    payload["local_id"] = p.id.toStdString();
    payload["name"] = p.name.toStdString();
    payload["name_ar"] = wire::nullableText(p.nameAr);
    payload["product_code"] = p.code ? p.code->toStdString() : std::string();
    payload["code"] = wire::nullableText(p.code);
    payload["selling_price"] = p.sellingPrice;
    payload["purchase_price"] = o.purchasePrice;
    payload["quantity"] = o.quantity;
    payload["tax"] = o.tax;
    payload["discount"] = o.discount;
    payload["discount_type"] = o.discountType.toStdString();
    payload["category_id"] = refs.category;
    payload["brand_id"] = refs.brand;
    payload["unit_id"] = refs.unit;
    payload["unit_type"] = refs.unitType.toStdString();
    payload["unit_value"] = 1;
    payload["supplier_id"] = nullptr;
    payload["reorder_level"] = o.reorderLevel;
    payload["expiry_date"] = o.expiryDate ? Json(o.expiryDate->toString(Qt::ISODate).left(10).toStdString()) : Json();
    payload["expiry_alert_days"] = o.expiryAlertDays ? Json(*o.expiryAlertDays) : Json();
    payload["multi_unit_enabled"] = o.multiUnitEnabled;
    if (o.pricingCurrencyId)
        payload["pricing_currency_id"] = refs.currency;
    if (o.priceInPricingCurrency)
        payload["price_in_pricing_currency"] = *o.priceInPricingCurrency;
    return payload;
}

SyncEnqueueOptions newProductQueueOptions(const QString &id)
{
    SyncEnqueueOptions options;
    options.idempotencyKey = QStringLiteral("create-product-") + id;
    return options;
}

QCoro::Task<void> placeOpeningStock(QueryExecutor executor, std::vector<StockMove> moves,
                                    std::optional<QString> deviceWarehouse, QDateTime now)
{
    std::erase_if(moves, [](const StockMove &m) { return m.quantity == 0.0; });
    if (moves.empty())
        co_return;
    auto where = stockWarehouseFor(executor, std::nullopt, std::move(deviceWarehouse));
    const std::optional<QString> warehouse = co_await where;
    if (!warehouse)
        co_return;
    for (StockMove &m : moves)
        m.warehouseId = warehouse;
    // The product's own figure is the one it was written with.
    auto placing = applyStockMoves(executor, std::move(moves), now, StockFigures::warehousesOnly);
    co_await placing;
}

} // namespace velmora
