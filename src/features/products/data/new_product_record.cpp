#include "features/products/data/new_product_record.h"

#include "core/sync/entities/record_fields.h"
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

Product newProductValues(const NewProduct &p)
{
    const ProductCreateOptions &o = p.options;
    Product r;
    r.id = p.id;
    r.name = p.name;
    r.nameAr = p.nameAr;
    r.code = p.code;
    r.sellingPrice = p.sellingPrice;
    r.purchasePrice = o.purchasePrice;
    r.quantity = o.quantity;
    r.tax = o.tax;
    r.discount = o.discount;
    r.discountType = o.discountType;
    r.categoryId = o.categoryId;
    r.brandId = o.brandId;
    r.unitId = o.unitId;
    r.reorderLevel = o.reorderLevel;
    r.expiryDate = o.expiryDate;
    r.expiryAlertDays = o.expiryAlertDays;
    r.multiUnitEnabled = o.multiUnitEnabled;
    r.pricingCurrencyId = o.pricingCurrencyId;
    r.priceInPricingCurrency = o.priceInPricingCurrency;
    r.productType = QStringLiteral("physical");
    r.active = true;
    r.version = 1;
    r.createdAt = p.now;
    r.updatedAt = p.now;
    return r;
}

void addNewProductLinks(const NewProduct &p, WireLinks &links)
{
    recordFields::links(newProductValues(p), links);
}

Json newProductPayload(const NewProduct &p, const WireLinks &links, const QString &unitType)
{
    Json payload = Json::object();
    payload["local_id"] = p.id.toStdString();
    recordFields::write(newProductValues(p), nullptr, RecordUse::Create, links, payload);
    payload["unit_type"] = unitType.toStdString();
    payload["unit_value"] = 1;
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
