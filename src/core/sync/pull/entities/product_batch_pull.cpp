// The product batches. There is no list of their own: the unified pull is asked for this one entity
// and one answer is stored per run; what lies beyond it comes with the next run, from the newest
// batch stored. Nothing is removed here: a batch the server deletes comes back with its
// deleted_at.
//
// A batch needs its product (and its variant, when it names one) here; without it the batch is
// passed over, and the cursor stays below it, so that it comes again once its product is here. A
// warehouse that is not here never holds a batch back: it is stored without one. A batch made here is adopted by its idempotency
// key, else by its product, batch number and expiry date among the batches without a server id.
#include "core/sync/pull/service/entity_pull_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/sync/pull/frames/entity_pull_support.h"

#include <stdexcept>

namespace velmora {

namespace {

constexpr int kPageSize = 200;
const QString kEntity = QStringLiteral("product_batches");

void log(const QString &component, const QString &message)
{
    debugLog(component, message);
}

bool isReference(const std::optional<QString> &id)
{
    return id && !id->isEmpty() && *id != QLatin1String("null");
}

struct BatchRun {
    IdCache map; // server id → local id
    WrittenRows written;
};

QCoro::Task<void> storeBatches(Transaction tx, std::shared_ptr<EntityPullService> s, std::shared_ptr<AppDatabase> db,
                               std::vector<Json> rows, std::shared_ptr<BatchRun> run)
{
    ProductBatchesTable &batches = db->productBatches();
    const IdCache &products = s->idCache(IdCacheKind::Product);
    const IdCache &variants = s->idCache(IdCacheKind::Variant);
    const IdCache &warehouses = s->idCache(IdCacheKind::Warehouse);
    const QDateTime now = s->clock()->now().toLocalTime();
    for (const Json &row : rows) {
        if (!row.is_object())
            continue;
        const QString serverId = EntityPullService::_serverIdOf(row);
        const QString productServerId = jsonTextAt(row, "product_id").value_or(QString());
        const auto cached = products.constFind(productServerId);
        if (productServerId.isEmpty() || cached == products.constEnd()) {
            log(QStringLiteral("syncProductBatches"), QStringLiteral("skip — product ") + productServerId + QStringLiteral(" not synced"));
            // A batch that names no product never will be stored: waiting for it would stop the cursor for good.
            if (!productServerId.isEmpty())
                run->written.holdBack(row);
            continue;
        }
        // Copied: the caches may grow while this row's queries run.
        const QString productId = *cached;
        std::optional<QString> variantId;
        const std::optional<QString> variantServerId = jsonTextAt(row, "variant_id");
        if (isReference(variantServerId)) {
            const auto variant = variants.constFind(*variantServerId);
            if (variant == variants.constEnd()) {
                log(QStringLiteral("syncProductBatches"), QStringLiteral("skip — variant ") + *variantServerId + QStringLiteral(" not synced"));
                run->written.holdBack(row);
                continue;
            }
            variantId = *variant;
        }
        std::optional<QString> warehouseId;
        const std::optional<QString> warehouseServerId = jsonTextAt(row, "warehouse_id");
        if (isReference(warehouseServerId)) {
            if (const auto warehouse = warehouses.constFind(*warehouseServerId); warehouse != warehouses.constEnd())
                warehouseId = *warehouse;
        }

        ProductBatchesCompanion c;
        c.serverId = std::optional<QString>(serverId);
        c.uuid = EntityPullService::_str(row, "uuid");
        c.idempotencyKey = EntityPullService::_str(row, "idempotency_key");
        c.version = EntityPullService::_intAt(row, "version").value_or(1);
        c.productId = productId;
        c.variantId = variantId;
        c.warehouseId = warehouseId;
        const std::optional<QString> batchNumber = EntityPullService::_str(row, "batch_number");
        const std::optional<QDateTime> expiry = EntityPullService::_localDateAt(row, "expiry_date");
        c.batchNumber = batchNumber;
        c.expiryDate = expiry;
        c.manufactureDate = EntityPullService::_localDateAt(row, "manufacture_date");
        c.receivedQuantity = EntityPullService::_double(row, "received_quantity").value_or(0.0);
        c.remainingQuantity = EntityPullService::_double(row, "remaining_quantity").value_or(0.0);
        c.unitCost = EntityPullService::_double(row, "unit_cost").value_or(0.0);
        c.sourceType = EntityPullService::_str(row, "source_type");
        c.sourceId = jsonTextAt(row, "source_id");
        c.deletedAt = EntityPullService::_localDateAt(row, "deleted_at");
        c.synced = true;

        std::optional<QString> localId;
        if (const auto known = run->map.constFind(serverId); known != run->map.constEnd())
            localId = *known;
        if (!localId) {
            auto reclaim = s->_reclaimOrphanByIdempotencyKey(tx, kEntity, c.idempotencyKey.value());
            localId = co_await reclaim;
        }
        if (!localId) {
            auto same = EntityPullService::_firstId(tx, QStringLiteral("SELECT id FROM product_batches WHERE server_id IS NULL AND product_id = ? "
                                                                     "AND batch_number IS ? AND expiry_date IS ? LIMIT 1"),
                                                  {productId, SqlValue(batchNumber), SqlValue(expiry)});
            localId = co_await same;
        }
        if (localId)
            c.updatedAt = now;
        try {
            auto write = updateOrInsert(tx, &batches, c, localId);
            const QString id = co_await write;
            run->map.insert(serverId, id);
        } catch (...) {
            if (localId)
                throw;
            log(QStringLiteral("syncProductBatches"), QStringLiteral("insert failed sid=") + serverId + QStringLiteral(": ")
                                                          + exceptionText(std::current_exception()));
            run->written.holdBack(row);
            continue;
        }
        run->written.add(row);
    }
}

// The batches of an answer: "data" → "product_batches" → "items". None when the answer does not
// hold the entity; a list that is not one fails the pull.
std::optional<std::vector<Json>> batchesOf(const Json &body)
{
    const auto data = body.is_object() ? body.find("data") : body.end();
    if (!body.is_object() || data == body.end() || !data->is_object())
        return std::nullopt;
    const auto entity = data->find("product_batches");
    if (entity == data->end() || !entity->is_object())
        return std::nullopt;
    const auto items = entity->find("items");
    if (items == entity->end() || items->is_null())
        return std::vector<Json>{};
    if (!items->is_array())
        throw std::runtime_error("product batches: \"items\" is not a list");
    return std::vector<Json>(items->begin(), items->end());
}

} // namespace

QCoro::Task<void> EntityPullService::syncProductBatchesIn(PullRun call)
{
    auto self = shared_from_this();
    auto read = cursors()->get(kEntity);
    const std::optional<QString> cursor = co_await read;
    auto caches = ensureStockCaches(self);
    co_await caches;
    std::shared_ptr<AppDatabase> database = db();
    auto run = std::make_shared<BatchRun>();
    auto mapRead = _serverIdMap(*database, kEntity);
    run->map = co_await mapRead;

    HttpRequest request = HttpRequest::post(
        QStringLiteral("/sync/unified-pull"),
        Json{{"timestamps", Json{{"product_batches", cursor ? toJson(*cursor) : Json()}}}, {"page_size", kPageSize}});
    HttpResponse answer;
    try {
        auto send = _send(std::move(request), call, {403});
        answer = co_await send;
    } catch (const HttpException &) {
        log(QStringLiteral("DataSync"), QStringLiteral("product batches sync failed: ") + exceptionText(std::current_exception()));
        co_return;
    }
    if (answer.statusCode == 403)
        co_return;
    const std::optional<std::vector<Json>> rows = batchesOf(answer.data);
    if (!rows || rows->empty())
        co_return;

    auto store = database->transaction("DataSyncService.syncProductBatches", &storeBatches, self, database, *rows, run);
    co_await store;
    if (run->written.advances()) {
        auto touch = cursors()->touch(kEntity, run->written.cursor());
        co_await touch;
    }
    log(QStringLiteral("DataSync"), QStringLiteral("synced ") + QString::number(run->written.count) + QLatin1Char('/')
                                        + QString::number(rows->size()) + QStringLiteral(" product batches (delta=")
                                        + (cursor ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
}

} // namespace velmora
