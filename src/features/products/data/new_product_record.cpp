/*
 * Builds the stored row and the create payload of a new product, and books its opening stock.
 * newProductRow() and newProductValues() spell out the same product twice, as an insert and as a
 * full Product, so a new field has to be added to both. Both payload routes end in createOf():
 * newProductPayload() is given the links and the unit word, while productCreatePayload() reads
 * them from the database. storedProductCreatePayload() first works out the warehouse from the
 * stock rows and then takes the second route.
 */
#include "features/products/data/new_product_record.h"

#include "core/sync/entities/record_fields.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

ProductsCompanion newProductRow(const NewProduct &p)
{
    const ProductCreateOptions &o = p.options;
    // The supplier and the image are passed as empty optionals, and both timestamps are the one
    // moment in p.now, so a new row starts with equal created and updated times.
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
    // The supplier and the image are not assigned and keep the defaults of Product, matching the
    // empty ones in newProductRow().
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
    // This value and the two below do not come from the request: they are the same for each new
    // product, and newProductRow() does not pass them.
    r.productType = QStringLiteral("physical");
    r.active = true;
    r.version = 1;
    r.createdAt = p.now;
    r.updatedAt = p.now;
    return r;
}

namespace {

// A product's create: its local id, its described fields and its unit word.
Json createOf(const Product &row, const WireLinks &links, const QString &unitType)
{
    Json payload = Json::object();
    payload["local_id"] = row.id.toStdString();
    recordFields::write(row, nullptr, RecordUse::Create, links, payload);
    // The unit keys are set after the described fields are written, so they would replace a value
    // stored under the same key.
    payload["unit_type"] = unitType.toStdString();
    payload["unit_value"] = 1;
    return payload;
}

} // namespace

Json newProductPayload(const NewProduct &p, const WireLinks &links, const QString &unitType)
{
    // Nothing is read from the database here, so the import can call this for each row of a batch
    // after reading the references of the whole batch at once.
    return createOf(newProductValues(p), links, unitType);
}

QCoro::Task<QString> productUnitWord(QueryExecutor executor, std::optional<QString> unitId)
{
    // "piece" is the answer in three cases: no unit id, no row with that id, or a row whose name
    // is null. A name that is present but empty is returned as it is.
    if (!unitId)
        co_return QStringLiteral("piece");
    auto query = executor.customSelect(QStringLiteral("SELECT name FROM units WHERE id = ? LIMIT 1"), {*unitId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return QStringLiteral("piece");
    co_return row->readNullable<QString>(u"name").value_or(QStringLiteral("piece"));
}

QCoro::Task<Json> productCreatePayload(QueryExecutor executor, Product row, std::optional<QString> openingWarehouse)
{
    WireLinks links;
    // The order matters: the row's references are collected first, then their server ids are read,
    // and only then can createOf() write them.
    recordFields::links(row, links);
    auto resolving = links.resolve(executor);
    co_await resolving;
    auto word = productUnitWord(executor, row.unitId);
    const QString unitType = co_await word;
    Json payload = createOf(row, links, unitType);
    // Where the opening stock went, which the product's own fields do not say: the server books it
    // into the same warehouse, not into its default one while the till holds it in another.
    if (openingWarehouse)
        payload["warehouse_id"] = openingWarehouse->toStdString();
    co_return payload;
}

QCoro::Task<Json> storedProductCreatePayload(QueryExecutor executor, Product stored)
{
    // Stays empty unless exactly one warehouse is found, and then the payload gets no warehouse_id
    // key.
    std::optional<QString> warehouse;
    if (stored.quantity != 0.0) {
        // Two rows are enough to tell one warehouse from several, hence LIMIT 2. DISTINCT counts a
        // warehouse with two matching rows once, emptied warehouses are skipped, and stock that
        // belongs to a variant is left out. Stock in A alone gives one row and picks A; stock in A
        // and B gives two and picks none.
        auto query = executor.customSelect(QStringLiteral("SELECT DISTINCT warehouse_id FROM warehouse_stocks WHERE product_id = ? "
                                                          "AND (variant_id IS NULL OR variant_id = '') AND quantity <> 0 LIMIT 2"),
                                           {stored.id});
        auto read = query.get();
        const std::vector<QueryRow> rows = co_await read;
        if (rows.size() == 1)
            warehouse = rows.front().readNullable<QString>(u"warehouse_id");
        // An empty id counts as no warehouse, so it is not sent as one.
        if (warehouse && warehouse->isEmpty())
            warehouse.reset();
    }
    // The product is moved away here, so its quantity and id must be read before this line.
    auto building = productCreatePayload(executor, std::move(stored), std::move(warehouse));
    co_return co_await building;
}

SyncEnqueueOptions newProductQueueOptions(const QString &id)
{
    SyncEnqueueOptions options;
    // Built from the local id alone, so a create made again for the same product gets the same
    // key: id "abc" gives "create-product-abc".
    options.idempotencyKey = QStringLiteral("create-product-") + id;
    return options;
}

QCoro::Task<void> placeOpeningStock(QueryExecutor executor, std::vector<StockMove> moves,
                                    std::optional<QString> deviceWarehouse, QDateTime now)
{
    // Moves of zero are dropped first, so a batch without stock ends before a warehouse is looked
    // up. Negative quantities are kept.
    std::erase_if(moves, [](const StockMove &m) { return m.quantity == 0.0; });
    if (moves.empty())
        co_return;
    auto where = stockWarehouseFor(executor, std::nullopt, std::move(deviceWarehouse));
    const std::optional<QString> warehouse = co_await where;
    // Without a warehouse the moves are dropped and no error is raised; the quantity in the
    // product's own row is not touched.
    if (!warehouse)
        co_return;
    // All moves go to the one warehouse found, replacing a warehouse a move may already name.
    for (StockMove &m : moves)
        m.warehouseId = warehouse;
    // The product's own figure is the one it was written with.
    auto placing = applyStockMoves(executor, std::move(moves), now, StockFigures::warehousesOnly);
    co_await placing;
}

} // namespace velmora
