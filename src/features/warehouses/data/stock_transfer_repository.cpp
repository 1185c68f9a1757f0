/*
 * Records transfers of stock between two warehouses on the device and queues every change for the
 * server. Creation checks its input and builds all rows and the payload first, then writes header,
 * lines and queue entry in one transaction; it moves no stock. Confirming, receiving and
 * cancelling share one step routine, which reads the transfer inside its own transaction, tests
 * its status, adjusts one warehouse's rows, sets the new status and queues an update. A transfer
 * goes from draft to in transit to received, and can be cancelled from either of the first two.
 */
#include "features/warehouses/data/stock_transfer_repository.h"

#include "core/api/endpoints.h"
#include "core/db/database_error.h"
#include "core/db/document_placeholders.h"
#include "core/db/equals_chosen.h"
#include "core/db/queued_entity.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/warehouses_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/iso_day.h"
#include "core/utils/quantity_millionths.h"
#include "features/warehouses/data/stock_wire.h"
#include "features/warehouses/data/warehouse_repository.h"

#include <map>
#include <utility>

namespace velmora {

namespace {

// A transfer is created, then stepped (confirm, receive, cancel) by updates on routes that name it.
const QueuedEntity kStockTransfer{QStringLiteral("stock_transfer"), {QStringLiteral("/stock-transfers/store")}, {}, {}};
// A reference into kStockTransfer, so it must stay below it: objects of one source file are
// initialised in the order they are defined.
const QString &kEntity = kStockTransfer.type;
const QString kComponent = QStringLiteral("StockTransferRepository");

// Steps of a transfer after its create.
enum Step { Confirm = 0, Receive = 1, Cancel = 2 };

// Takes whichever executor it is given, so the same read serves getById and, with a transaction,
// the status test of a step.
QCoro::Task<std::optional<StockTransfer>> transferOn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<StockTransfersTable>(), std::move(id));
}

QCoro::Task<std::vector<StockTransferItem>> itemsOn(QueryExecutor ex, QString transferId)
{
    const auto &i = tableOf<StockTransferItemsTable>();
    return rowsWhere(ex, i, i.stockTransferId, std::move(transferId));
}

QCoro::Task<std::optional<Warehouse>> warehouseOn(QueryExecutor ex, QString id)
{
    return rowWithId(ex, tableOf<WarehousesTable>(), std::move(id));
}

// Folds an empty variant id into none, so that both mean the product's own stock. Without it a new
// stock row could be stored with an empty text where NULL is expected.
std::optional<QString> presentVariant(const std::optional<QString> &variantId)
{
    return variantId && !variantId->isEmpty() ? variantId : std::nullopt;
}

// One warehouse's stock rows of a transfer's products, read once per step: a step of 500 lines in
// a warehouse of 50,000 rows would otherwise look each line up among all of them.
struct StockRowCache {
    // The row's id and its quantity as this step has left it so far, not just as it was first
    // read.
    struct Entry {
        QString id;
        double quantity = 0.0;
    };
    // The one warehouse the rows belong to; a row made during the step is inserted under it.
    QString warehouseId;
    std::map<std::pair<QString, QString>, Entry> rows; // (product, variant or "") → the first row

    // A null variant and an empty one give the same key, so (P, null) and (P, "") find the same
    // row.
    static std::pair<QString, QString> key(const QString &productId, const std::optional<QString> &variantId)
    {
        return {productId, variantId.value_or(QString())};
    }
};

// Selects by product alone, so rows of variants the transfer does not name are loaded too; the key
// keeps them apart and they stay unchanged. Must run in the step's transaction, so that the
// quantities are still true when the new ones are written.
QCoro::Task<StockRowCache> loadStockRows(Transaction tx, QString warehouseId, QString transferId)
{
    StockRowCache cache;
    cache.warehouseId = warehouseId;
    auto read = tx.customSelect(QStringLiteral("SELECT id, product_id, variant_id, quantity FROM warehouse_stocks "
                                               "WHERE warehouse_id = ? AND product_id IN "
                                               "(SELECT product_id FROM stock_transfer_items WHERE stock_transfer_id = ?) "
                                               "ORDER BY rowid"),
                                {warehouseId, transferId});
    auto rows = read.get();
    for (const QueryRow &row : co_await rows) {
        // An empty variant text, as older files may hold, is the product's own row too.
        const auto key = StockRowCache::key(row.read<QString>(u"product_id"), row.readNullable<QString>(u"variant_id"));
        // Rows come in rowid order and try_emplace keeps the first of a key, so when a warehouse
        // holds two rows of one product the older rowid is the one adjusted and the other is left
        // as it is. A NULL quantity counts as 0.
        cache.rows.try_emplace(key, StockRowCache::Entry{row.read<QString>(u"id"),
                                                         row.readNullable<double>(u"quantity").value_or(0.0)});
    }
    co_return cache;
}

// Adds a signed quantity to the warehouse's row of the product (its own stock: variant NULL) or
// variant, making the row when there is none. The device lets a warehouse go below zero; the
// server decides when the step reaches it.
QCoro::Task<void> _adjustLocalQuant(Transaction tx, std::shared_ptr<StockRowCache> cache, QString productId,
                                    std::optional<QString> variantId, double quantity, QDateTime now)
{
    // A zero change writes nothing: it makes no empty row and does not mark an existing one as
    // unsynced.
    if (quantity == 0.0)
        co_return;
    variantId = presentVariant(variantId);
    const auto key = StockRowCache::key(productId, variantId);
    const auto found = cache->rows.find(key);
    if (found == cache->rows.end()) {
        // No row yet, so the signed quantity becomes the whole stock: confirming 5 of a product
        // the source has no row for leaves a row at -5.
        const QString id = newUuidV4();
        const auto &ws = tableOf<WarehouseStocksTable>();
        auto insert = tx.into(ws).insert(WarehouseStocksCompanion::insert(
            id, cache->warehouseId, productId,
            {.variantId = variantId, .quantity = quantity, .synced = false, .updatedAt = now}));
        co_await insert;
        // Remembered so that a second line of the same product and variant updates this row
        // instead of inserting another.
        cache->rows.emplace(key, StockRowCache::Entry{id, quantity});
        co_return;
    }
    // Kept to a millionth: binary fractions would otherwise leave 1.1 - 0.1 - 0.3 + 0.1 + 0.3 at
    // 1.0999999999999999, so a cancelled transfer would not give back exactly what it took, and a
    // leftover of 1e-17 would keep an emptied warehouse from being deleted.
    const double next = toMillionth(found->second.quantity + quantity);
    // The negative result is logged and still written; the step goes on.
    if (next < 0)
        debugLog(kComponent, QStringLiteral("quant went negative (") + cache->warehouseId + QLatin1Char('/') + productId
                                 + QLatin1Char('/') + variantId.value_or(QStringLiteral("null")) + QStringLiteral(" → ")
                                 + QString::number(next) + QStringLiteral(") — allowed locally, server policy decides on push"));
    // Writes the finished quantity rather than a difference, so it relies on the cache matching
    // the row. The time is stored in whole seconds since the epoch.
    auto write = tx.customUpdate(QStringLiteral("UPDATE warehouse_stocks SET quantity = ?, synced = 0, updated_at = ? "
                                                "WHERE id = ?"),
                                 {next, SqlValue(now.toSecsSinceEpoch()), found->second.id},
                                 TableSet{QStringLiteral("warehouse_stocks")});
    co_await write;
    // Keeps the cache equal to the row just written. With 10 held and two lines of 3, the first
    // writes 7 and the second 4; without this the second would start from 10 again and write 7.
    cache->rows.at(key).quantity = next;
}

// All that creation writes, prepared before the transaction opens so that the transaction itself
// only inserts. The key is the idempotency key, the same one in the header, the payload and the
// queue entry.
struct NewTransfer {
    StockTransfersCompanion header;
    std::vector<StockTransferItemsCompanion> items;
    QString id;
    QString key;
    Json payload;
};

// Runs as one transaction, so a transfer is never stored without its lines or its queue entry. The
// transfer is taken by value because its lines must outlive each suspension of the coroutine.
QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewTransfer n)
{
    const auto &t = tableOf<StockTransfersTable>();
    auto header = tx.into(t).insert(n.header);
    co_await header;
    const auto &i = tableOf<StockTransferItemsTable>();
    for (const auto &item : n.items) {
        auto line = tx.into(i).insert(item);
        co_await line;
    }
    // Priority 0: a transfer's create and steps go before the catalogue's entries, in the order made.
    auto enqueue = kStockTransfer.queueCreate(tx, queue, n.id, n.payload, {.idempotencyKey = n.key, .priority = 0});
    co_await enqueue;
}

// Carries out one step. Every refusal is thrown before the first write, and stock, status and
// queue entry then succeed or fail together.
QCoro::Task<void> stepIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QString id, int step, QDateTime now)
{
    // Read inside the step's transaction: two quick taps of Confirm cannot both pass the status test
    // and take the stock twice.
    auto load = transferOn(tx, id);
    const std::optional<StockTransfer> transfer = co_await load;
    if (!transfer)
        throw WarehouseException(QStringLiteral("التحويل غير موجود"));
    // Refers to the row as read, so it still holds the old status below, where a cancellation has
    // to know whether the goods had already left.
    const QString &status = transfer->status;
    EndpointBuilder path = nullptr;
    QString next;
    switch (step) {
    case Confirm:
        if (status != StockTransferStatus::draft)
            throw WarehouseException(QStringLiteral("التحويل ليس في حالة مسودة"));
        path = &Endpoints::stockTransferConfirm;
        next = StockTransferStatus::inTransit;
        break;
    case Receive:
        if (status != StockTransferStatus::inTransit)
            throw WarehouseException(QStringLiteral("التحويل ليس قيد النقل"));
        path = &Endpoints::stockTransferReceive;
        next = StockTransferStatus::received;
        break;
    // The step is a plain int, so whatever is neither Confirm nor Receive is handled as a
    // cancellation. A new step needs its own case above.
    default:
        if (status != StockTransferStatus::draft && status != StockTransferStatus::inTransit)
            throw WarehouseException(QStringLiteral("لا يمكن إلغاء تحويل مكتمل أو ملغى"));
        path = &Endpoints::stockTransferCancel;
        next = StockTransferStatus::cancelled;
        break;
    }
    const QString endpoint = path(pathId(transfer->serverId, id));

    // Confirming and cancelling in transit move the source's stock, receiving the destination's; a
    // draft's cancellation moves none.
    const bool moves = step != Cancel || status == StockTransferStatus::inTransit;
    // Confirming takes away, the other two add. With 4 units going from a warehouse of 10 to one
    // of 2, confirming leaves the source at 6; receiving then brings the destination to 6, while
    // cancelling instead brings the source back to 10.
    const double sign = step == Confirm ? -1.0 : 1.0;
    if (moves) {
        auto read = itemsOn(tx, id);
        const std::vector<StockTransferItem> items = co_await read;
        // A step touches a single warehouse, the destination when receiving and the source
        // otherwise, so one cache is enough.
        auto load = loadStockRows(tx, step == Receive ? transfer->toWarehouseId : transfer->fromWarehouseId, id);
        // Shared rather than copied, so that each line sees what the lines before it did to the
        // same row.
        auto cache = std::make_shared<StockRowCache>(co_await load);
        for (const StockTransferItem &item : items) {
            auto adjust = _adjustLocalQuant(tx, cache, item.productId, item.variantId, sign * item.quantity, now);
            co_await adjust;
        }
    }

    // Marked unsynced along with the new status; the received time is set by receiving alone.
    StockTransfersCompanion change{.status = next, .synced = false};
    if (step == Receive)
        change.receivedAt = std::optional<QDateTime>(now);
    auto written = writeById(tx, tableOf<StockTransfersTable>(), id, change);
    co_await written;

    // The body is empty: the route names the transfer and the step, and no quantities are sent.
    // Queued in this same transaction, so a step that fails leaves nothing to push.
    auto enqueue = enqueueRecord(tx, queue, kEntity, id, QString(SyncOperation::update), {endpoint}, Json::object(),
                                 {.priority = 0});
    co_await enqueue;
}

} // namespace

// A null clock falls back to the system clock, so _clock can be used without a test.
StockTransferRepository::StockTransferRepository(DatabaseReader database, QueueReader queue, PoolReader numberPool,
                                                 std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("StockTransferRepository"), std::move(database), std::move(queue))
    , _pool(std::move(numberPool))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

// Asks the number pool under the transfer's local id and hands it a maker of placeholder numbers
// for when the pool fails. createTransfer recognises such a placeholder by the text DRAFT in it.
QCoro::Task<QString> StockTransferRepository::_nextTransferNumber(QString localId) const
{
    return pooledNumber(_pool, kEntity, std::move(localId), [] { return draftDocumentNumber(DocumentPrefix::stockTransfer); },
                        kComponent, QStringLiteral("pool failed, placeholder: "));
}

// Checks run from cheapest to dearest: the arguments, then the warehouses, then each line's
// product. The source's stock is not compared with the quantities, and an inactive source is
// accepted while an inactive destination is refused.
QCoro::Task<StockTransfer> StockTransferRepository::createTransfer(QString fromWarehouseId, QString toWarehouseId,
                                                                   std::vector<TransferLine> lines,
                                                                   std::optional<QString> notes)
{
    if (fromWarehouseId == toWarehouseId)
        throw WarehouseException(QStringLiteral("لا يمكن التحويل لنفس المستودع"));
    if (lines.empty())
        throw WarehouseException(QStringLiteral("أضف صنفاً واحداً على الأقل"));
    for (const TransferLine &line : lines) {
        // NaN is no quantity either.
        if (!(line.quantity > 0))
            throw WarehouseException(QStringLiteral("الكمية يجب أن تكون أكبر من صفر"));
    }
    auto db = _sources.db();
    auto queue = _sources.queue();
    auto loadFrom = warehouseOn(*db, fromWarehouseId);
    const std::optional<Warehouse> from = co_await loadFrom;
    auto loadTo = warehouseOn(*db, toWarehouseId);
    const std::optional<Warehouse> to = co_await loadTo;
    if (!from || !to)
        throw WarehouseException(QStringLiteral("المستودع غير موجود"));
    if (!to->isActive)
        throw WarehouseException(QStringLiteral("لا يمكن التحويل إلى مستودع معطّل"));

    // The id is made first because the number is requested under it and every line refers to it.
    NewTransfer n;
    n.id = newUuidV4();
    n.key = newUuidV4();
    auto numbering = _nextTransferNumber(n.id);
    const QString number = co_await numbering;
    const QDateTime now = _clock->now();

    Json items = Json::array();
    const auto &p = db->products();
    const auto &v = db->productVariants();
    // Each line is built twice in the same pass, as a local row with local ids and as a payload
    // item for the server, so the two lists agree in content and order.
    for (const TransferLine &line : lines) {
        auto productQuery = db->select(p);
        productQuery.where(p.id.equals(line.productId)).limit(1);
        auto loadProduct = productQuery.getSingleOrNull();
        const std::optional<Product> product = co_await loadProduct;
        if (!product)
            throw WarehouseException(QStringLiteral("الصنف غير موجود محلياً"));
        const std::optional<QString> variantId = presentVariant(line.variantId);
        // Unlike a missing product, a variant not found on the device does not stop the transfer:
        // the line then carries the product's name alone and the variant id is sent as it was
        // given.
        std::optional<ProductVariant> variant;
        if (variantId) {
            auto variantQuery = db->select(v);
            variantQuery.where(v.id.equals(*variantId)).limit(1);
            auto loadVariant = variantQuery.getSingleOrNull();
            variant = co_await loadVariant;
        }
        QString name = product->name;
        if (variant)
            name += QStringLiteral(" - ") + variant->name;
        // Name and purchase price are copied into the line, so a later change of the product does
        // not alter the transfer. The cost is the product's, also for a variant.
        n.items.push_back(StockTransferItemsCompanion::insert(
            newUuidV4(), n.id, line.productId, line.quantity,
            {.variantId = variantId, .productName = name, .unitCost = product->purchasePrice, .synced = false}));

        Json item = Json::object();
        item["product_id"] = wireReference(product->serverId, line.productId);
        if (variantId)
            item["variant_id"] = variant ? wireReference(variant->serverId, *variantId) : toJson(*variantId);
        item["quantity"] = line.quantity;
        items.push_back(std::move(item));
    }

    n.header = StockTransfersCompanion::insert(
        n.id, number, fromWarehouseId, toWarehouseId, now,
        {.status = QString(StockTransferStatus::draft), .notes = notes, .synced = false,
         .idempotencyKey = std::optional<QString>(n.key), .createdAt = now});

    Json payload = Json::object();
    payload["uuid"] = n.id.toStdString();
    payload["from_warehouse_id"] = wireReference(from->serverId, fromWarehouseId);
    payload["to_warehouse_id"] = wireReference(to->serverId, toWarehouseId);
    payload["items"] = std::move(items);
    payload["status"] = "draft";
    // The day by the device's local time: at 22:30 UTC on the 5th, a device at UTC+3 sends the
    // 6th.
    payload["transfer_date"] = isoDay(now.toLocalTime().date()).toStdString();
    // A placeholder number is the device's own; the server numbers the transfer instead.
    if (!number.contains(QLatin1String("DRAFT")))
        payload["transfer_number"] = number.toStdString();
    // Empty notes are left out of the payload, though the header row keeps them as given.
    if (notes && !notes->isEmpty())
        payload["notes"] = notes->toStdString();
    payload["idempotency_key"] = n.key.toStdString();
    n.payload = std::move(payload);

    // Copied before the transfer is moved into the transaction, as the read-back below still needs
    // it.
    const QString id = n.id;
    auto write = db->transaction("StockTransferRepository.create", &createIn, queue, std::move(n));
    co_await write;
    // Returns the row as the database holds it rather than one assembled from the values above.
    auto readBack = getById(id);
    const std::optional<StockTransfer> stored = co_await readBack;
    if (!stored)
        throw DatabaseException(QStringLiteral("StockTransferRepository: the new transfer could not be read back"));
    co_return *stored;
}

// Runs stepIn as one write, with the time taken once here, so the stock rows and the received time
// of a step carry the same moment. The status is tested inside that write, not before it.
QCoro::Task<void> StockTransferRepository::_step(const char *owner, QString id, int step) const
{
    auto write = _sources.write(owner, &stepIn, std::move(id), step, _clock->now());
    co_await write;
}

// Accepts a draft only and takes every line's quantity from the source; the destination gains
// nothing until the transfer is received.
QCoro::Task<void> StockTransferRepository::confirmTransfer(QString id)
{
    return _step("StockTransferRepository.confirm", std::move(id), Confirm);
}

// Accepts a transfer in transit only and adds each line's full quantity to the destination; there
// is no partial receipt.
QCoro::Task<void> StockTransferRepository::receiveTransfer(QString id)
{
    return _step("StockTransferRepository.receive", std::move(id), Receive);
}

// A draft just changes status, while one in transit also returns its quantities to the source. A
// received or already cancelled transfer is refused, so stock is not given back twice.
QCoro::Task<void> StockTransferRepository::cancelTransfer(QString id)
{
    return _step("StockTransferRepository.cancel", std::move(id), Cancel);
}

// Yields nullopt for an unknown id, where a step would throw.
QCoro::Task<std::optional<StockTransfer>> StockTransferRepository::getById(QString id) const
{
    return _sources.read(&transferOn, std::move(id));
}

QCoro::Task<std::vector<StockTransferItem>> StockTransferRepository::getItems(QString transferId) const
{
    return _sources.read(&itemsOn, std::move(transferId));
}

// Transfers marked as deleted are kept out, and the most recently created come first.
WatchSubscription StockTransferRepository::watchTransfers(std::optional<QString> status,
                                                          std::function<void(std::vector<StockTransfer>)> onRows,
                                                          WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &t = db->stockTransfers();
    auto query = db->select(t);
    const SqlExpression where = t.deletedAt.isNull() && equalsChosen(t.status, status);
    query.where(where).orderBy({t.createdAt.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

// Sets no order on the lines, so a caller that needs one must sort them itself.
WatchSubscription StockTransferRepository::watchItems(QString transferId,
                                                      std::function<void(std::vector<StockTransferItem>)> onRows,
                                                      WatchErrorHandler onError) const
{
    auto db = _sources.db();
    const auto &i = db->stockTransferItems();
    auto query = db->select(i);
    query.where(i.stockTransferId.equals(transferId));
    return query.watch(std::move(onRows), std::move(onError));
}

// Database, queue and number pool are passed as readers that the repository calls when it needs
// them; the clock is read once, here.
std::shared_ptr<StockTransferRepository> makeStockTransferRepository(Ref &ref)
{
    return std::make_shared<StockTransferRepository>(scopeReader(ref, appDatabaseProvider),
                                                     scopeReader(ref, syncQueueDaoProvider),
                                                     scopeReader(ref, numberPoolServiceProvider), ref.read(clockProvider));
}

} // namespace velmora
