/*
 * Records goods received against a purchase order and queues them for the server. createGRN reads
 * the order, draws a number and builds both queue payloads, then passes everything in a NewReceipt
 * to createIn, which runs as one transaction. There the header goes in first, then the capped
 * lines together with the order's received quantities, then the order's status, and last the two
 * queue entries. Quantities are checked inside that transaction, after the header's insert, so a
 * refusal depends on the rollback to leave nothing behind.
 */
#include "features/purchase/data/grn_service.h"

#include "core/db/database_error.h"
#include "core/db/query_executor.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/goods_received_notes_table.h"
#include "core/db/tables/purchase_orders_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/purchase/data/purchase_order_reads.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/purchase_records.h"
#include "features/purchase/data/purchase_references.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("GrnService");
namespace records = purchase_records;

// The first order line of the product and variant, a missing variant counting as the empty text
// on both sides.
std::optional<size_t> orderLineFor(const std::vector<PurchaseOrderItem> &lines, const GrnItemInput &item)
{
    const QString variant = item.variantId.value_or(QString());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].productId == item.productId && lines[i].variantId.value_or(QString()) == variant)
            return i;
    }
    return std::nullopt;
}

// What that line has still to receive; 0 without such a line.
double remainderOf(const std::vector<PurchaseOrderItem> &lines, std::optional<size_t> line)
{
    // A line that already has more than was ordered, say 12 of 10, has 0 to receive rather than
    // −2, so it cannot lower the cap below the rejected units.
    return line ? std::max(0.0, lines[*line].quantity - lines[*line].receivedQuantity) : 0.0;
}

// What a line stores as received: unchanged while what it accepts fits the remainder, else the
// remainder plus what it rejects, cut to a whole number toward zero.
qint64 cappedReceived(const GrnItemInput &item, double remainder)
{
    // With 5 still to come, 10 received and 2 rejected, 8 would be accepted, so 5 + 2 = 7 is
    // stored and exactly 5 are accepted. With 2.5 to come and 4 received, none rejected, 2 is
    // stored. With nothing to come, only the rejected units remain. The result is never below the
    // rejected quantity, since the remainder is not negative.
    const qint64 accepted = item.quantityReceived - item.quantityRejected;
    if (double(accepted) <= remainder)
        return item.quantityReceived;
    return std::max<qint64>(0, qint64(std::trunc(remainder + double(item.quantityRejected))));
}

QString isoDate(const QDateTime &date)
{
    return purchaseYmd(date);
}

Json textOrNumber(const QString &id)
{
    // An id that reads as a whole number goes out as a JSON number, "42" as 42; a UUID stays text.
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    return ok ? Json(number) : toJson(id);
}

// All that the transaction needs, held by value, so createIn does not depend on the service or on
// the caller's arguments while it is suspended. The payloads are already text, built from the
// items before any capping.
struct NewReceipt {
    QString id;
    QString number;
    QString orderId;
    QString supplierId;
    QDateTime receivedAt;
    std::optional<QString> notes;
    std::vector<GrnItemInput> items;
    QString key;
    QString createPayload;
    QString confirmPayload;
    std::shared_ptr<SyncQueueDao> queue;
};

// Takes the receipt by value because the coroutine goes on using it after each suspension. An
// exception that leaves it undoes the whole write, the order's quantities included.
QCoro::Task<void> createIn(Transaction tx, NewReceipt r)
{
    const auto header = GoodsReceivedNotesCompanion::insert(r.id, r.number, r.orderId, r.supplierId, r.receivedAt,
                                                            {.status = QStringLiteral("draft"), .notes = r.notes, .synced = false});
    auto insert = tx.into(tableOf<GoodsReceivedNotesTable>()).insert(header);
    co_await insert;

    // Read inside the write: a receipt recorded meanwhile has taken its part of the remainder.
    auto linesRead = purchaseOrderLinesOn(tx, r.orderId);
    std::vector<PurchaseOrderItem> orderLines = co_await linesRead;
    bool anyReceived = false;
    // The order lines in memory are updated along with the table, so two items for the same order
    // line share one remainder: with 10 to come and two items of 6, the first stores 6 and the
    // second 4.
    for (const GrnItemInput &item : r.items) {
        // This must come before the capping, which takes the rejected units to be part of the
        // received ones. A bad item late in the list also undoes the rows already written for the
        // earlier items.
        if (item.quantityReceived < 0 || item.quantityRejected < 0 || item.quantityRejected > item.quantityReceived)
            throw GrnServiceException(QStringLiteral("Invalid quantities for product ") + item.productId);
        const std::optional<size_t> orderLine = orderLineFor(orderLines, item);
        const qint64 received = cappedReceived(item, remainderOf(orderLines, orderLine));
        // Only a line with nothing left is dropped; one whose units were all rejected still gets
        // its row, though it adds nothing to the order.
        if (received <= 0)
            continue;
        // What arrived and was kept counts as received on the order at once, so the next receipt
        // sees what is still to come, before the server's copy of the order comes back.
        const double accepted = double(std::max<qint64>(0, received - item.quantityRejected));
        if (orderLine && accepted > 0) {
            // This has to be a reference: a copy would leave the remainder unchanged for the next
            // item of the same order line.
            PurchaseOrderItem &held = orderLines[*orderLine];
            held.receivedQuantity += accepted;
            auto record = tx.customUpdate(QStringLiteral("UPDATE purchase_order_items SET received_quantity = ?, synced = 0 WHERE id = ?"),
                                          {held.receivedQuantity, held.id}, TableSet{QStringLiteral("purchase_order_items")});
            co_await record;
            anyReceived = true;
        }
        // The rejected quantity is stored as given even when the received one was cut, so received
        // less rejected equals what was added to the order line.
        const auto line = GoodsReceivedNoteItemsCompanion::insert(newUuidV4(), r.id, item.productId, received,
                                                                  {.variantId = item.variantId,
                                                                   .quantityRejected = item.quantityRejected,
                                                                   .batchNumber = item.batchNumber,
                                                                   .expiryDate = item.expiryDate});
        auto insertLine = tx.into(tableOf<GoodsReceivedNoteItemsTable>()).insert(line);
        co_await insertLine;
    }

    if (anyReceived) {
        // The order follows what it has received: "partial" while anything ordered is still to
        // come, "received" once all of it has arrived.
        auto remaining = tx.customSelect(QStringLiteral("SELECT SUM(MAX(quantity - received_quantity, 0)) AS rem FROM purchase_order_items "
                                                        "WHERE purchase_order_id = ?"),
                                         {r.orderId});
        // MAX works row by row, so a surplus on one line cannot hide a shortage on another: 12 of
        // 10 and 3 of 5 leave 0 + 2 = 2, hence "partial", where a plain sum would give 0.
        auto remRead = remaining.getSingle();
        const QueryRow rem = co_await remRead;
        const QString status = rem.readNullable<double>(u"rem").value_or(0.0) > 0 ? QString(PurchaseOrderStatus::partial)
                                                                                  : QString(PurchaseOrderStatus::received);
        // An order in any other status keeps it, although its lines have already taken the
        // received quantities.
        auto move = tx.customUpdate(QStringLiteral("UPDATE purchase_orders SET status = ?, synced = 0, updated_at = ? WHERE id = ? "
                                                   "AND status IN (?, ?, ?)"),
                                    {status, r.receivedAt.toSecsSinceEpoch(), r.orderId, QString(PurchaseOrderStatus::approved),
                                     QString(PurchaseOrderStatus::sent), QString(PurchaseOrderStatus::partial)},
                                    TableSet{QStringLiteral("purchase_orders")});
        co_await move;
    }

    // The key column comes from an upgrade step that a damaged file may lack; the receipt still
    // goes, its queued create carrying the key in its payload.
    try {
        // A statement of its own, because a missing column named in the header's insert would fail
        // the whole receipt. Only database errors are passed over here.
        auto key = tx.customStatement(QStringLiteral("UPDATE goods_received_notes SET idempotency_key = ? WHERE id = ?"), {r.key, r.id});
        co_await key;
    } catch (const DatabaseException &) {
        debugLog(kComponent, QStringLiteral("idempotency_key persist failed: ") + exceptionText(std::current_exception()));
    }

    // Queued through the same transaction, so the receipt and its entries are committed together
    // or not at all.
    auto create = records::enqueueText(tx, r.queue, records::goodsReceipt(), r.id, QString(SyncOperation::create),
                                       records::goodsReceipt().create, r.createPayload,
                                       {.idempotencyKey = r.key, .priority = kSyncPriorityDefault});
    co_await create;
    // Sent after the create (a higher priority number goes later), once the push has put the
    // receipt's server id in place of "id".
    auto confirm = records::enqueueText(tx, r.queue, records::goodsReceipt(), r.id, QString(SyncOperation::update),
                                        records::goodsReceipt().update, r.confirmPayload, {.priority = kSyncPriorityLast});
    co_await confirm;
}

} // namespace

// The base is built first and only reads the message, so moving it into the member afterwards is
// in order.
GrnServiceException::GrnServiceException(QString message)
    : std::runtime_error(QString(QStringLiteral("GrnServiceException: ") + message).toStdString())
    , _message(std::move(message))
{
}

// A null clock falls back to the system clock, so the other methods use _clock without a check.
GrnService::GrnService(DatabaseReader database, QueueReader queue, PoolReader numberPool, std::shared_ptr<Clock> clock)
    : _sources(QStringLiteral("GrnService"), std::move(database), std::move(queue))
    , _pool(std::move(numberPool))
    , _clock(clock ? std::move(clock) : std::make_shared<SystemClock>())
{
}

QCoro::Task<QString> GrnService::_nextGrnNumber()
{
    // The fallback holds its own share of the clock instead of reaching it through the service.
    auto number = pooledNumber(
        _pool, QStringLiteral("goods_received_note"), QStringLiteral("grn"),
        [clock = _clock] { return numberPoolPlaceholder(QStringLiteral("goods_received_note"), clock->now()).value_or(QString()); },
        kComponent, QStringLiteral("number pool failed, placeholder: "));
    co_return co_await number;
}

// The service must outlive the drawing of the number, as its members are used until then; the
// later steps work on locals alone.
QCoro::Task<QString> GrnService::createGRN(QString purchaseOrderId, QString supplierId, std::vector<GrnItemInput> items,
                                           std::optional<QString> notes)
{
    auto db = _sources.db();
    auto queue = _sources.queue();
    auto orderRead = rowWithId(*db, tableOf<PurchaseOrdersTable>(), purchaseOrderId);
    const std::optional<PurchaseOrder> order = co_await orderRead;
    if (!order)
        throw GrnServiceException(QStringLiteral("Purchase Order not found"));
    // Both refusals come before a number is asked for, so neither touches the pool. An unknown
    // order is reported first, even when there are no items.
    if (items.empty())
        throw GrnServiceException(QStringLiteral("No items to receive"));

    NewReceipt r;
    r.id = newUuidV4();
    // One reading of the clock serves the stored receipt, the payload's date and the order's
    // updated_at, so the three cannot disagree.
    r.receivedAt = _clock->now();
    auto numbering = _nextGrnNumber();
    r.number = co_await numbering;
    r.orderId = purchaseOrderId;
    r.supplierId = supplierId;
    r.notes = notes;
    // The same key goes into the receipt's row, the create payload and the queue entry; drawing
    // another for any of them would break the match.
    r.key = newUuidV4();
    r.queue = queue;

    // These quantities are the ones entered, not the capped ones: an item stored locally as 7 may
    // be sent as 10. Optional fields are left out rather than sent as null.
    Json lines = Json::array();
    for (const GrnItemInput &item : items) {
        Json line = Json::object();
        line["product_id"] = toJson(item.productId);
        if (item.variantId)
            line["variant_id"] = toJson(*item.variantId);
        line["quantity_received"] = item.quantityReceived;
        line["quantity_rejected"] = item.quantityRejected;
        if (item.batchNumber)
            line["batch_number"] = toJson(*item.batchNumber);
        if (item.expiryDate)
            line["expiry_date"] = toJson(isoDate(*item.expiryDate));
        lines.push_back(std::move(line));
    }
    Json payload = Json::object();
    // An order with no known server id yet is named by its local id.
    const std::optional<QString> orderServerId = knownPurchaseServerId(order->serverId);
    payload["purchase_order_id"] = orderServerId ? purchaseServerReference(*orderServerId) : toJson(purchaseOrderId);
    payload["supplier_id"] = textOrNumber(supplierId);
    payload["received_date"] = toJson(isoDate(r.receivedAt));
    if (notes)
        payload["notes"] = toJson(*notes);
    payload["items"] = std::move(lines);
    payload["local_grn_id"] = toJson(r.id);
    payload["idempotency_key"] = toJson(r.key);
    r.createPayload = toJsonText(payload);
    // Both fields start out as the local id; "local_grn_id" still names the local receipt once
    // "id" has been replaced.
    r.confirmPayload = toJsonText(Json{{"id", toJson(r.id)}, {"local_grn_id", toJson(r.id)}, {"auto_confirm", true}});
    // Moved only now, since the loop above still had to read the items for the payload.
    r.items = std::move(items);

    // Copied before the receipt is moved into the transaction, after which r.id can no longer be
    // relied on.
    const QString id = r.id;
    auto write = db->transaction("GrnService.createGRN", &createIn, std::move(r));
    co_await write;
    co_return id;
}

std::shared_ptr<GrnService> makeGrnService(Ref &ref)
{
    // The database, queue and pool are passed as readers, while the clock is read once, here.
    return std::make_shared<GrnService>(scopeReader(ref, appDatabaseProvider), scopeReader(ref, syncQueueDaoProvider),
                                        scopeReader(ref, numberPoolServiceProvider), ref.read(clockProvider));
}

} // namespace velmora
