/*
 * Writes a product's variants on the device with the sync entry each write needs, and reads them
 * back singly, as a list or as a live list. The public create and update pass createIn and
 * updateIn to _sources.write, which runs them with a transaction and the queue in front of the
 * given arguments, so row and entry stand or fall together. Both list reads share the query built
 * by activeOf. create reads the new row again once its write has finished, while update learns
 * from updateIn only whether the row existed.
 */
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
#include "core/sync/fields/described_payload.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/take_given.h"

namespace velmora {

namespace {

// Variants are made and changed here, never deleted: there is no delete route.
const QueuedEntity kVariantRecord{QStringLiteral("product_variant"),
                                  {QStringLiteral("/product-variant/store")},
                                  {QStringLiteral("/product-variant/update")},
                                  {}};

// Parameters are taken by value because the coroutine suspends at every co_await, and a reference
// to something the caller owned could dangle when it resumes. The insert must come before the
// read-back, since the payload is described from the stored row. An exception in a step leaves the
// coroutine before the later steps run.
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
    auto insert = tx.into(tableOf<ProductVariantsTable>()).insert(row);
    co_await insert;
    // Describing the stored row rather than v lets the payload also carry columns the insert above
    // did not name.
    auto readBack = rowWithId(tx, tableOf<ProductVariantsTable>(), id);
    const std::optional<ProductVariant> made = co_await readBack;
    // The parent as the server knows it; the sync engine swaps a local id left here before sending.
    Json payload{{"local_id", id.toStdString()}};
    if (made) {
        // The empty optional stands for the earlier state of the row: a new variant has none to be
        // compared with.
        auto described = describedPayload(tx, *made, std::optional<ProductVariant>(), RecordUse::Create);
        addFields(payload, co_await described);
    }
    auto enqueue = kVariantRecord.queueCreate(tx, std::move(queue), id, std::move(payload));
    co_await enqueue;

    // The companion names two columns only, so the parent's price, quantity and other values are
    // not part of this write.
    auto marked = writeById(tx, p, productId, ProductsCompanion{.hasVariants = true, .synced = false});
    co_await marked;
    // The variant's stock lies in the warehouse a sale of it takes from.
    auto stocking = placeOpeningStock(tx, {StockMove{.productId = productId, .variantId = id, .quantity = v.quantity}},
                                      storedDeviceWarehouseId(), now);
    // Awaited inside the same transaction, so a failure here also undoes the variant, its queue
    // entry and the parent's mark.
    co_await stocking;
}

QCoro::Task<bool> updateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, QDateTime now,
                           VariantValues v)
{
    const auto &t = tableOf<ProductVariantsTable>();
    auto storedTask = rowWithId(tx, t, id);
    // The stored row serves two ends: it shows that the id exists, and it supplies the server id
    // for the payload.
    const std::optional<ProductVariant> stored = co_await storedTask;
    // Leaves before anything is written or queued, so an unknown id produces no sync entry.
    if (!stored)
        co_return false;

    // These values are written whatever they are, so the caller must fill in the ones it does not
    // mean to change: VariantValues with only a name set would store a selling price and a
    // quantity of 0.
    ProductVariantsCompanion change{.name = v.name,
                                    .sellingPrice = v.sellingPrice,
                                    .purchasePrice = v.purchasePrice,
                                    .quantity = v.quantity,
                                    .tax = v.tax,
                                    .discount = v.discount,
                                    .reorderLevel = v.reorderLevel,
                                    .synced = false,
                                    .updatedAt = now};
    // Only these three can be left out. With no code and a barcode of "123", the barcode changes
    // and the code stays as stored.
    takeGiven(change.nameAr, v.nameAr);
    takeGiven(change.code, v.code);
    takeGiven(change.barcode, v.barcode);

    // An empty server id counts as none. A row with server id "42" is sent as "42"; one with "" or
    // no server id is sent under its local id.
    const QString ref = stored->serverId && !stored->serverId->isEmpty() ? *stored->serverId : id;
    // Every field as the device now holds it: what the sheet did not change goes as stored, and
    // the entry names what it did change, for a merge with another device's edit.
    auto written = updateDescribed<ProductVariantsTable>(tx, std::move(queue), kVariantRecord, id, change,
                                                         Json{{"id", ref.toStdString()}});
    co_await written;
    co_return true;
}

// The product's active variants in their order.
SelectStatement<ProductVariantsTable> activeOf(const AppDatabase &db, const QString &productId)
{
    const auto &variants = tableOf<ProductVariantsTable>();
    auto query = db.select(variants);
    // Variants with the same sortOrder come in no order this query fixes.
    query.where(variants.productId.equals(productId) && variants.active.equals(true)).orderBy({variants.sortOrder.asc()});
    return query;
}

} // namespace

ProductVariantRepository::ProductVariantRepository(DatabaseReader database, QueueReader queue,
                                                   std::shared_ptr<Clock> clock)
    : SourcedRepository(QStringLiteral("ProductVariantRepository"), std::move(database), std::move(queue), std::move(clock))
{
}

// Inactive variants are found too, because the lookup goes by id alone and does not pass through
// activeOf.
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

// Not a coroutine: the query is built and the watch started within the call, and rows or errors
// then arrive through the handlers.
WatchSubscription ProductVariantRepository::watchByProduct(QString productId,
                                                           std::function<void(std::vector<ProductVariant>)> onRows,
                                                           WatchErrorHandler onError) const
{
    auto db = _sources.db();
    return activeOf(*db, productId).watch(std::move(onRows), std::move(onError));
}

QCoro::Task<ProductVariant> ProductVariantRepository::create(QString productId, VariantValues values)
{
    // Made before the transaction starts, so the same id can name the row, the queue entry, the
    // log line and the read-back.
    const QString id = newUuidV4();
    // The trailing arguments must keep the order of createIn's parameters after the queue. The
    // clock is read once, so createdAt, updatedAt and the opening stock share one time.
    auto write =
        _sources.write("ProductVariantRepository.create", &createIn, id, productId, _clock->now(), std::move(values));
    co_await write;
    debugLog(QStringLiteral("ProductVariantRepo"), QStringLiteral("created variant ") + id + QStringLiteral(" for product ")
                                                       + productId + QStringLiteral(", enqueued sync"));
    auto readBack = getById(id);
    std::optional<ProductVariant> stored = co_await readBack;
    // The write has already finished here, so throwing does not take the variant back.
    if (!stored)
        throw DatabaseException(QStringLiteral("ProductVariantRepository: variant ") + id + QStringLiteral(" not found after its create"));
    co_return std::move(*stored);
}

QCoro::Task<void> ProductVariantRepository::update(QString id, VariantValues values)
{
    auto write = _sources.write("ProductVariantRepository.update", &updateIn, id, _clock->now(), std::move(values));
    // False means no row had the id; the caller is not told, and only the log line is left out.
    const bool changed = co_await write;
    if (changed)
        debugLog(QStringLiteral("ProductVariantRepo"), QStringLiteral("updated variant ") + id + QStringLiteral(", enqueued sync"));
}

std::shared_ptr<ProductVariantRepository> makeProductVariantRepository(Ref &ref)
{
    // The database and queue are passed as readers that the repository uses when it needs them,
    // whereas the clock is fetched once, here.
    return std::make_shared<ProductVariantRepository>(scopeReader(ref, appDatabaseProvider),
                                                      scopeReader(ref, syncQueueDaoProvider), ref.read(clockProvider));
}

} // namespace velmora
