#pragma once

// A new product as it is stored and as it is sent, whoever makes it (the product form, the quick
// sheets and grids, or an import): one row and one payload, so a product reaches the server alike
// from every one of them.

#include "core/db/queued_entity.h"
#include "core/db/tables/products_table.h"
#include "core/platform/json.h"
#include "core/sync/fields/wire_fields.h"
#include "features/products/data/product_repository.h"
#include "features/warehouses/data/stock_movement.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velmora {

// The values and the local id and time the new row is stored under.
struct NewProduct : ProductCreateRequest {
    QString id;
    QDateTime now;
    // This device's warehouse as it was set when the product was made; its stock goes where a
    // sale takes it from (stockWarehouseFor).
    std::optional<QString> deviceWarehouse;
};

// The stock a new product is made with, into the warehouse a sale of it takes from, as one write
// with the product: the warehouses then add up to its quantity from the start. Nothing on a device
// without an active warehouse, nor for a product without stock.
QCoro::Task<void> placeOpeningStock(QueryExecutor executor, std::vector<StockMove> moves,
                                    std::optional<QString> deviceWarehouse, QDateTime now);

ProductsCompanion newProductRow(const NewProduct &p);
// The row the new product is stored as, in full.
Product newProductValues(const NewProduct &p);
// The create as its fields' description makes it, with the word of the product's unit.
Json newProductPayload(const NewProduct &p, const WireLinks &links, const QString &unitType);
// The same create made from a product row (with the server ids of its links read here), and the
// warehouse its opening stock went into when it was placed in one (the push sends that
// warehouse's server id).
QCoro::Task<Json> productCreatePayload(QueryExecutor executor, Product row, std::optional<QString> openingWarehouse);
// A product's create made again from its stored row, its entry lost: as the create made it, the
// one warehouse the product's own stock is held in standing for the one its opening stock went
// into (none when it holds no stock, or holds it in several).
QCoro::Task<Json> storedProductCreatePayload(QueryExecutor executor, Product stored);
// The English name of the unit, which the server takes as the unit word; "piece" without one.
QCoro::Task<QString> productUnitWord(QueryExecutor executor, std::optional<QString> unitId);

// A product as the outbound queue carries it: its entity type and the server's route for each
// change (a delete is a GET).
inline const QueuedEntity kProductRecord{QStringLiteral("product"),
                                         {QStringLiteral("/product/store")},
                                         {QStringLiteral("/product/update")},
                                         {QStringLiteral("/product/delete"), kQueuedGet}};

// The queue options of a new product's create: its key is made of the product's local id, the same
// whichever path made the product.
SyncEnqueueOptions newProductQueueOptions(const QString &id);

} // namespace velmora
