// The product batches' own rules (core/sync/entities/product_batches.sync gives the rest): a batch
// waits for its product and variant; a batch that names no product never will be stored, so it
// does not hold the cursor. A batch made here is adopted by its idempotency key, else by its
// product, batch number and expiry date among the batches without a server id.
#include "core/sync/pull/frames/master_data_pull_frame.h"

namespace velmora {

namespace {

bool isReference(const std::optional<QString> &id)
{
    return id && !id->isEmpty() && *id != QLatin1String("null");
}

std::optional<QString> batchProduct(const MasterDataRow &r)
{
    const IdCache &products = r.service.idCache(IdCacheKind::Product);
    const auto cached = products.constFind(jsonTextAt(r.row, "product_id").value_or(QString()));
    return cached == products.constEnd() ? std::nullopt : std::optional<QString>(*cached);
}

QCoro::Task<std::optional<QString>> matchBatch(Transaction tx, MasterDataRow *r)
{
    const std::optional<QString> productId = batchProduct(*r);
    if (!productId)
        co_return std::nullopt; // it waits for its product: nothing is adopted for it yet
    auto reclaim = r->service._reclaimOrphanByIdempotencyKey(tx, QStringLiteral("product_batches"),
                                                              EntityPullService::_str(r->row, "idempotency_key"));
    if (std::optional<QString> hit = co_await reclaim)
        co_return hit;
    auto same = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM product_batches WHERE server_id IS NULL AND product_id = ? "
                                                             "AND batch_number IS ? AND expiry_date IS ? LIMIT 1"),
                                          {*productId, SqlValue(EntityPullService::_str(r->row, "batch_number")),
                                           SqlValue(EntityPullService::_localDateAt(r->row, "expiry_date"))});
    co_return co_await same;
}

QCoro::Task<MasterDataAdmit> admitBatch(Transaction, MasterDataRow *r)
{
    const QString productServerId = jsonTextAt(r->row, "product_id").value_or(QString());
    if (productServerId.isEmpty() || !batchProduct(*r)) {
        debugLog(QStringLiteral("syncProductBatches"), QStringLiteral("skip — product ") + productServerId + QStringLiteral(" not synced"));
        co_return productServerId.isEmpty() ? MasterDataAdmit::Skip : MasterDataAdmit::HoldBack;
    }
    const std::optional<QString> variantServerId = jsonTextAt(r->row, "variant_id");
    if (isReference(variantServerId) && !r->service.idCache(IdCacheKind::Variant).contains(*variantServerId)) {
        debugLog(QStringLiteral("syncProductBatches"), QStringLiteral("skip — variant ") + *variantServerId + QStringLiteral(" not synced"));
        co_return MasterDataAdmit::HoldBack;
    }
    co_return MasterDataAdmit::Write;
}

std::optional<QString> batchRef(const IdCache &cache, const Json &row, const char *key)
{
    const std::optional<QString> serverId = jsonTextAt(row, key);
    if (!isReference(serverId))
        return std::nullopt;
    const auto local = cache.constFind(*serverId);
    return local == cache.constEnd() ? std::nullopt : std::optional<QString>(*local);
}

void batchColumns(const MasterDataRow &r, ProductBatchesCompanion &c)
{
    c.productId = batchProduct(r).value_or(QString());
    c.variantId = batchRef(r.service.idCache(IdCacheKind::Variant), r.row, "variant_id");
    c.warehouseId = batchRef(r.service.idCache(IdCacheKind::Warehouse), r.row, "warehouse_id");
    c.sourceId = jsonTextAt(r.row, "source_id");
}

const MasterDataHookRegistration<ProductBatchesTable> kBatchHooks{
    "syncProductBatches", {.match = &matchBatch, .admit = &admitBatch, .columns = &batchColumns}};

} // namespace

} // namespace velmora
