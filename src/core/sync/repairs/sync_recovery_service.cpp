/*
 * Finds the products and variants named by a document's lines and gets those without a server id
 * back into the sync queue. The public document calls differ only in table and owner column; they
 * share one path that collects distinct ids and then requeues products before variants, counting
 * the successes. Each requeue first checks the record's server id, then resets its queue entries,
 * and for a variant without any entry builds a create from the stored row. The database and the
 * queue are fetched through the two source functions when needed, not kept. The methods use the
 * service after awaiting, so it must outlive the tasks it returns.
 */
#include "core/sync/repairs/sync_recovery_service.h"

#include "core/platform/debug_log.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SyncRecovery");

// Keeps the stored type: an integer stays an integer and text stays text. Null, and any kind not
// tested here, becomes JSON null.
Json jsonOf(const SqlValue &v)
{
    if (v.isNull())
        return nullptr;
    if (v.isInteger())
        return v.integer();
    if (v.isReal())
        return v.real();
    if (v.isText())
        return toJson(v.text());
    return nullptr;
}

// The decimal columns as numbers (an integer stored in a real column still reads as a number).
Json decimalOf(const SqlValue &v)
{
    // A price stored as the integer 5 goes out as 5.0, so the field has one number type however
    // the column was filled.
    if (v.isInteger())
        return double(v.integer());
    return jsonOf(v);
}

// Ids may be stored as text or as integers; an integer 42 is returned as "42", so that callers can
// compare and bind ids as text.
std::optional<QString> textOrNone(const QueryRow &row, QStringView column)
{
    const SqlValue &v = row.value(column);
    if (v.isNull())
        return std::nullopt;
    if (v.isInteger())
        return QString::number(v.integer());
    return v.text();
}

// Resets every entry of the record, whatever its operation and status. False when it has none.
QCoro::Task<bool> resetEntries(std::shared_ptr<AppDatabase> db, QString entityType, QString id)
{
    auto find = db->customSelect(QStringLiteral("SELECT id FROM sync_queue WHERE entity_id = ? AND entity_type = ?"),
                                 {id, entityType});
    auto found = find.get();
    // The entries are looked up first because the answer decides the caller's next step: with
    // none, a product is only reported and a variant gets a new create.
    const std::vector<QueryRow> rows = co_await found;
    if (rows.empty())
        co_return false;
    auto reset = db->customUpdate(QStringLiteral("UPDATE sync_queue SET status='pending', retry_count=0, error_message=NULL "
                                                 "WHERE entity_id = ? AND entity_type = ?"),
                                  {id, entityType}, TableSet{"sync_queue"});
    co_await reset;
    co_return true;
}

} // namespace

SyncRecoveryService::SyncRecoveryService(DatabaseSource database, QueueSource queue)
    : _database(std::move(database)), _queue(std::move(queue))
{
}

bool SyncRecoveryService::_hasServerId(const std::optional<QString> &serverId)
{
    return serverId && !serverId->trimmed().isEmpty();
}

// Not a coroutine itself: it moves the id into the shared task and returns that task to the
// caller.
QCoro::Task<int> SyncRecoveryService::requeueOrderDependencies(QString orderId)
{
    return _requeueLinesOf(QStringLiteral("order_items"), QStringLiteral("order_id"), std::move(orderId));
}

QCoro::Task<int> SyncRecoveryService::requeueStockTakeDependencies(QString stockTakeId)
{
    return _requeueLinesOf(QStringLiteral("stock_take_items"), QStringLiteral("stock_take_id"), std::move(stockTakeId));
}

QCoro::Task<int> SyncRecoveryService::_requeueLinesOf(QString table, QString ownerColumn, QString ownerId)
{
    // The table and column names are joined into the SQL because a bound parameter can stand for a
    // value but not for a name. The owner's id is a value and is bound.
    std::shared_ptr<AppDatabase> db = _database();
    // Both names come from the two fixed callers above.
    auto select = db->customSelect(QStringLiteral("SELECT product_id, variant_id FROM ") + table + QStringLiteral(" WHERE ")
                                       + ownerColumn + QStringLiteral(" = ? ORDER BY rowid"),
                                   {ownerId});
    auto read = select.get();
    const std::vector<QueryRow> lines = co_await read;
    QStringList products;
    QStringList variants;
    for (const QueryRow &line : lines) {
        const std::optional<QString> product = textOrNone(line, u"product_id");
        // Several lines can name the same product. Lines with P1, P2, P1 give P1, P2, so each
        // record is requeued and counted once. A line without a variant adds nothing to the
        // variants.
        if (product && !products.contains(*product))
            products << *product;
        const std::optional<QString> variant = textOrNone(line, u"variant_id");
        if (variant && !variants.contains(*variant))
            variants << *variant;
    }
    auto requeue = _requeueItemDeps(products, variants);
    co_return co_await requeue;
}

QCoro::Task<int> SyncRecoveryService::_requeueItemDeps(QStringList productIds, QStringList variantIds)
{
    using Requeue = QCoro::Task<bool> (SyncRecoveryService::*)(QString);
    // Pairs each list with the method that requeues its ids, so one loop serves both. The pointers
    // refer to this coroutine's own parameters, which live as long as its frame.
    const std::pair<const QStringList *, Requeue> lists[] = {{&productIds, &SyncRecoveryService::requeueProduct},
                                                             {&variantIds, &SyncRecoveryService::requeueVariant}};
    int count = 0;
    for (const auto &[ids, requeue] : lists) {
        for (const QString &id : *ids) {
            if (id.isEmpty())
                continue;
            auto one = (this->*requeue)(id);
            // Awaited one at a time, which keeps the order. Records that already have a server id,
            // or that are not found, return false and are not counted: two products reset and one
            // already synced give 2.
            if (co_await one)
                ++count;
        }
    }
    co_return count;
}

QCoro::Task<bool> SyncRecoveryService::requeueProduct(QString productId)
{
    std::shared_ptr<AppDatabase> db = _database();
    auto select = db->customSelect(QStringLiteral("SELECT server_id FROM products WHERE id = ?"), {productId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    // Nothing to do for a product that is not stored here or that the server already knows;
    // neither case touches the queue.
    if (rows.empty() || _hasServerId(textOrNone(rows.front(), u"server_id")))
        co_return false;
    auto reset = resetEntries(db, QStringLiteral("product"), productId);
    if (co_await reset) {
        debugLog(kComponent, QStringLiteral("reset product queue row ") + productId);
        co_return true;
    }
    debugLog(kComponent, QStringLiteral("⚠ product ") + productId
                             + QStringLiteral(" is local-only with no queue row — needs a manual re-save to sync."));
    co_return false;
}

QCoro::Task<bool> SyncRecoveryService::requeueVariant(QString variantId)
{
    std::shared_ptr<AppDatabase> db = _database();
    auto select = db->customSelect(
        QStringLiteral("SELECT id, server_id, product_id, name, name_ar, code, barcode, selling_price, purchase_price, "
                       "quantity, tax, discount, discount_type, reorder_level FROM product_variants WHERE id = ?"),
        {variantId});
    auto read = select.get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return false;
    const QueryRow variant = rows.front();
    // Must come before the reset: a variant with a server id needs no create, and its queue
    // entries are left as they are.
    if (_hasServerId(textOrNone(variant, u"server_id")))
        co_return false;
    // Existing entries are preferred to a new create, so a variant that is already queued does not
    // get a second one.
    auto reset = resetEntries(db, QStringLiteral("product_variant"), variantId);
    if (co_await reset) {
        debugLog(kComponent, QStringLiteral("reset variant queue row ") + variantId);
        co_return true;
    }

    // No entry at all: queue a create. The parent's local id stands in for its server id until it
    // has one; the push holds the variant back until then.
    const QString parentId = textOrNone(variant, u"product_id").value_or(QString());
    auto parentSelect = db->customSelect(QStringLiteral("SELECT server_id FROM products WHERE id = ?"), {parentId});
    auto parentRead = parentSelect.get();
    const std::vector<QueryRow> parents = co_await parentRead;
    Json productRef = toJson(parentId);
    if (!parents.empty()) {
        const std::optional<QString> serverId = textOrNone(parents.front(), u"server_id");
        // A server id that reads as a whole number is sent as a number, so "42" becomes 42; one
        // that does not is sent as text. When the parent is not found or has no server id, the
        // reference stays the local id.
        if (_hasServerId(serverId)) {
            bool isNumber = false;
            const qlonglong number = serverId->trimmed().toLongLong(&isNumber);
            productRef = isNumber ? Json(number) : toJson(*serverId);
        }
    }
    Json payload = Json::object();
    // The local id travels with the create beside the reference to the parent. Most keys match
    // their column, but the column "code" is sent as "product_code".
    payload["local_id"] = toJson(variantId);
    payload["product_id"] = productRef;
    payload["name"] = jsonOf(variant.value(u"name"));
    payload["name_ar"] = jsonOf(variant.value(u"name_ar"));
    payload["product_code"] = jsonOf(variant.value(u"code"));
    payload["barcode"] = jsonOf(variant.value(u"barcode"));
    // These columns hold decimals and go through decimalOf; the reorder level below keeps its
    // stored type.
    for (const char *column : {"selling_price", "purchase_price", "quantity", "tax", "discount"})
        payload[column] = decimalOf(variant.value(QString::fromLatin1(column)));
    payload["discount_type"] = jsonOf(variant.value(u"discount_type"));
    payload["reorder_level"] = jsonOf(variant.value(u"reorder_level"));

    std::shared_ptr<SyncQueueDao> queue = _queue();
    // The entry asks for first priority, and a new UUID serves as the idempotency key of this one
    // create.
    SyncEnqueueOptions options;
    options.priority = kSyncPriorityFirst;
    options.idempotencyKey = newUuidV4();
    auto enqueue = queue->enqueue(*db, QStringLiteral("product_variant"), variantId, QStringLiteral("create"),
                                  toJsonText(payload), QStringLiteral("/product-variant/store"), QStringLiteral("POST"),
                                  options);
    co_await enqueue;
    debugLog(kComponent, QStringLiteral("re-enqueued variant create ") + variantId);
    co_return true;
}

} // namespace velmora
