#include "features/products/data/product_variant_repository.h"

#include "features/products/data/new_product_record.h"

#include "core/db/database_error.h"
#include "core/db/queued_entity.h"
#include "core/db/record_payload.h"
#include "core/db/tables/products_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/take_given.h"

namespace velmora {

namespace {

// Variants are made and changed here, never deleted: there is no delete route.
const QueuedEntity kVariantRecord{QStringLiteral("product_variant"),
                                  {QStringLiteral("/product-variant/store")},
                                  {QStringLiteral("/product-variant/update")},
                                  {}};

// The values both the create and the update carry, after the ids the payload opens with; only the
// create names the discount's type (always flat).
Json variantPayload(Json payload, const VariantValues &v, const std::optional<QString> &nameAr,
                    const std::optional<QString> &code, const std::optional<QString> &barcode, bool withDiscountType)
{
    payload["name"] = v.name.toStdString();
    payload["name_ar"] = wire::nullableText(nameAr);
    payload["product_code"] = wire::nullableText(code);
    payload["barcode"] = wire::nullableText(barcode);
    payload["selling_price"] = v.sellingPrice;
    payload["purchase_price"] = v.purchasePrice;
    payload["quantity"] = v.quantity;
    payload["tax"] = v.tax;
    payload["discount"] = v.discount;
    if (withDiscountType)
        payload["discount_type"] = "flat";
    payload["reorder_level"] = v.reorderLevel;
    return payload;
}

QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QString productId,
                           QDateTime now, VariantValues v)
{
    const ProductVariantsCompanion row = ProductVariantsCompanion::insert(
        id, productId, v.name,
        {.nameAr = v.nameAr,
         .code = v.code,
         .barcode = v.barcode,
         .sellingPrice = v.sellingPrice,
         .purchasePrice = v.purchasePrice,
         .quantity = v.quantity,
         .tax = v.tax,
         .discount = v.discount,
         .discountType = QStringLiteral("flat"),
         .reorderLevel = v.reorderLevel,
         .synced = false,
         .createdAt = now,
         .updatedAt = now});
    const auto &p = tableOf<ProductsTable>();
    auto parentTask = rowWithId(tx, p, productId);
    const std::optional<Product> parent = co_await parentTask;
    // The parent's server id as stored; the sync engine swaps a local id left here before sending.
    const QString parentRef = parent && parent->serverId && !parent->serverId->isEmpty() ? *parent->serverId : productId;

    Json payload = variantPayload({{"local_id", id.toStdString()}, {"product_id", parentRef.toStdString()}}, v, v.nameAr,
                                  v.code, v.barcode, true);
    auto stored = insertQueued<ProductVariantsTable>(tx, std::move(queue), kVariantRecord, id, row, std::move(payload));
    co_await stored;

    auto marked = writeById(tx, p, productId, ProductsCompanion{.hasVariants = true, .synced = false});
    co_await marked;
    // The variant's stock lies in the warehouse a sale of it takes from.
    auto stocking = placeOpeningStock(tx, {StockMove{.productId = productId, .variantId = id, .quantity = v.quantity}},
                                      storedDeviceWarehouseId(), now);
    co_await stocking;
}

QCoro::Task<bool> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                           VariantValues v)
{
    const auto &t = tableOf<ProductVariantsTable>();
    auto storedTask = rowWithId(tx, t, id);
    const std::optional<ProductVariant> stored = co_await storedTask;
    if (!stored)
        co_return false;

    ProductVariantsCompanion change{.name = v.name,
                                    .sellingPrice = v.sellingPrice,
                                    .purchasePrice = v.purchasePrice,
                                    .quantity = v.quantity,
                                    .tax = v.tax,
                                    .discount = v.discount,
                                    .reorderLevel = v.reorderLevel,
                                    .synced = false,
                                    .updatedAt = now};
    takeGiven(change.nameAr, v.nameAr);
    takeGiven(change.code, v.code);
    takeGiven(change.barcode, v.barcode);

    const QString ref = stored->serverId && !stored->serverId->isEmpty() ? *stored->serverId : id;
    Json payload = variantPayload({{"id", ref.toStdString()}}, v, v.nameAr ? v.nameAr : stored->nameAr,
                                  v.code ? v.code : stored->code, v.barcode ? v.barcode : stored->barcode, false);
    auto written = updateQueued<ProductVariantsTable>(tx, std::move(queue), kVariantRecord, id, change, std::move(payload));
    co_await written;
    co_return true;
}

// The product's active variants in their order.
SelectStatement<ProductVariantsTable> activeOf(const AppDatabase &db, const QString &productId)
{
    const auto &variants = tableOf<ProductVariantsTable>();
    auto query = db.select(variants);
    query.where(variants.productId.equals(productId) && variants.active.equals(true)).orderBy({variants.sortOrder.asc()});
    return query;
}

} // namespace

ProductVariantRepository::ProductVariantRepository(DatabaseReader database, QueueReader queue,
                                                   std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("ProductVariantRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

QCoro::Task<std::optional<ProductVariant>> ProductVariantRepository::getById(QString id)
{
    auto db = _sources.db();
    auto found = rowWithId(*db, db->productVariants(), std::move(id));
    co_return co_await found;
}

QCoro::Task<std::vector<ProductVariant>> ProductVariantRepository::getByProduct(QString productId)
{
    auto db = _sources.db();
    auto rows = activeOf(*db, productId).get();
    co_return co_await rows;
}

WatchSubscription ProductVariantRepository::watchByProduct(QString productId,
                                                           std::function<void(std::vector<ProductVariant>)> onRows,
                                                           WatchErrorHandler onError) const
{
    auto db = _sources.db();
    return activeOf(*db, productId).watch(std::move(onRows), std::move(onError));
}

QCoro::Task<ProductVariant> ProductVariantRepository::create(QString productId, VariantValues values)
{
    const QString id = newUuidV4();
    auto write =
        _sources.write("ProductVariantRepository.create", &createIn, id, productId, _clock->now(), std::move(values));
    co_await write;
    debugLog(QStringLiteral("ProductVariantRepo"), QStringLiteral("created variant ") + id + QStringLiteral(" for product ")
                                                       + productId + QStringLiteral(", enqueued sync"));
    auto readBack = getById(id);
    std::optional<ProductVariant> stored = co_await readBack;
    if (!stored)
        throw DatabaseException(QStringLiteral("ProductVariantRepository: variant ") + id + QStringLiteral(" not found after its create"));
    co_return std::move(*stored);
}

QCoro::Task<void> ProductVariantRepository::update(QString id, VariantValues values)
{
    auto write = _sources.write("ProductVariantRepository.update", &updateIn, id, _clock->now(), std::move(values));
    const bool changed = co_await write;
    if (changed)
        debugLog(QStringLiteral("ProductVariantRepo"), QStringLiteral("updated variant ") + id + QStringLiteral(", enqueued sync"));
}

std::shared_ptr<ProductVariantRepository> makeProductVariantRepository(Ref &ref)
{
    return std::make_shared<ProductVariantRepository>(scopeReader(ref, appDatabaseProvider),
                                                      scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
