/*
 * Repairs sales that did not reach the server, either by putting them back in the sync queue or by
 * replacing them with a copy under a new id. Both repairs first load the order and turn away
 * missing orders and refunds. A retry resets what is queued, or builds a new create request from
 * the stored rows when nothing is; a recreation does its whole change in one transaction. Once the
 * queue is written, both start a push. Errors raised while repairing become a failed result with
 * their text, while the first read of the order lies outside that handling.
 */
#include "features/orders/data/order_sync_actions.h"

#include "core/db/record_payload.h"
#include "core/db/repository_sources.h"
#include "core/db/row_support.h"
#include "core/db/sync_queue_status.h"
#include "core/db/table_info.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/repairs/sync_recovery_service.h"
#include "features/orders/data/order_reads.h"

#include <exception>
#include <map>

namespace velmora {

namespace {

const DebugChannel note{QStringLiteral("OrderSyncActions")};
const QString kEndpoint = QStringLiteral("/pos/place/order");

// Shown in the repair sheet, which speaks Arabic only.
const QString kRefundRefused = QStringLiteral("هذا مرتجع يُرفع مع فاتورته الأصلية ولا يُرسل وحده");
// Returned by recreateOrder: it tells the user that the sale is already on the server and that
// recreating it would produce a second one.
const QString kServerHasIt = QStringLiteral("الفاتورة موجودة على السيرفر — إعادة إنشائها تُنتج بيعاً ثانياً");

// Gives a line's stored warehouse id, used both to copy the line and to build its cart item. NULL,
// an empty text and an unknown line all come back as none, so callers have a single case to
// handle.
QCoro::Task<std::optional<QString>> lineWarehouse(QueryExecutor db, QString lineId)
{
    auto read = db.customSelect(QStringLiteral("SELECT warehouse_id FROM order_items WHERE id = ?"), {lineId}).get();
    const std::vector<QueryRow> rows = co_await read;
    if (rows.empty())
        co_return std::nullopt;
    const std::optional<QString> value = rows.front().readNullable<QString>(u"warehouse_id");
    if (!value || value->isEmpty())
        co_return std::nullopt;
    co_return value;
}

// What ends a repair before anything is touched: no such order, or a refund, which travels with
// its sale.
std::optional<OrderSyncActionResult> refusedRepair(const std::optional<Order> &order)
{
    if (!order)
        return OrderSyncActionResult{OrderSyncActionOutcome::notFound, std::nullopt, std::nullopt};
    if (isRefundOrder(*order))
        return OrderSyncActionResult{OrderSyncActionOutcome::failed, kRefundRefused, std::nullopt};
    return std::nullopt;
}

// Meant to be called from a catch block with the current exception: the text goes to the debug log
// under the operation's name and to the caller in the result.
OrderSyncActionResult failedWith(const char *operation, std::exception_ptr error)
{
    const QString text = exceptionText(error);
    note(QStringLiteral("OrderSyncActions.") + QString::fromLatin1(operation) + QStringLiteral(" failed: ") + text);
    return OrderSyncActionResult{OrderSyncActionOutcome::failed, text, std::nullopt};
}

// A repaired sale goes first, as the sale it stands for did: its refunds and returns refer to it.
DirectCreate orderCreate(const QString &id, Json payload, const QString &key)
{
    return {.entityType = QStringLiteral("order"),
            .id = id,
            .endpoint = kEndpoint,
            .payload = std::move(payload),
            .key = key,
            .priority = kSyncPriorityFirst};
}

// What the recreating transaction needs. The new id and key are chosen before it starts, so that
// the caller can report the id and the same key goes into the order row, the payload and the queue
// entry.
struct Recreation {
    Order old;
    QString newId;
    QString newKey;
};

// Copies the sale under its new id, moves what refers to it, deletes the old rows and queues a new
// create request. The order of the steps matters: lines are copied before they are deleted,
// refunds are looked up before their customer is rewritten, and the payload is built once the new
// lines exist. It works on the passed transaction throughout, so an exception must be left to
// escape for the steps to be undone together.
QCoro::Task<void> recreateIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, Recreation r)
{
    const QString oldId = r.old.id;
    const auto &orders = tableOf<OrdersTable>();
    // The amounts, status, customer and creation time are carried over, so the copy keeps its
    // place in the day's figures and in the list. No server id is set and synced is false, which
    // marks it as still to be sent.
    const OrdersCompanion copy = OrdersCompanion::insert(r.newId, r.old.orderAmount,
                                                         {.totalTax = r.old.totalTax,
                                                          .totalDiscount = r.old.totalDiscount,
                                                          .orderStatus = r.old.orderStatus,
                                                          .paymentMethod = r.old.paymentMethod,
                                                          .customerId = r.old.customerId,
                                                          .couponCode = r.old.couponCode,
                                                          .couponDiscount = r.old.couponDiscount,
                                                          .paidAmount = r.old.paidAmount,
                                                          .source = r.old.source,
                                                          .synced = false,
                                                          .createdAt = r.old.createdAt});
    // The idempotency key is not among the companion's fields here, so it is passed as an extra
    // column value in the same insert.
    auto insertOrder = tx.into(orders).insert(copy, {orders.idempotencyKey.set(r.newKey)});
    co_await insertOrder;

    const auto &items = tableOf<OrderItemsTable>();
    auto reading = orderLines(tx, oldId);
    const std::vector<OrderItem> lines = co_await reading;
    for (const OrderItem &line : lines) {
        // The copy gets a line id of its own, because the old line is still in the table at this
        // point.
        const OrderItemsCompanion row = OrderItemsCompanion::insert(newUuidV4(), r.newId, line.productId, line.productName,
                                                                    line.quantity, line.price,
                                                                    {.variantId = line.variantId,
                                                                     .purchasePrice = line.purchasePrice,
                                                                     .tax = line.tax,
                                                                     .discount = line.discount,
                                                                     .unitId = line.unitId,
                                                                     .unitQuantity = line.unitQuantity,
                                                                     .conversionFactor = line.conversionFactor});
        // Looked up by the old line's id, since the new line is not inserted yet. When there is no
        // warehouse, the column is left out of the insert.
        auto warehouseRead = lineWarehouse(tx, line.id);
        const std::optional<QString> warehouse = co_await warehouseRead;
        SqlOnlyValues extra;
        if (warehouse)
            extra.push_back(items.warehouseId.set(*warehouse));
        auto insertLine = tx.into(items).insert(row, extra);
        co_await insertLine;
    }

    // Whatever names the sale by its local id follows it to the new one: its local voucher (which
    // the pull adopts by that id), its refunds with their queued requests, and its returns.
    auto voucher = tx.customUpdate(QStringLiteral("UPDATE vouchers SET order_id = ? WHERE order_id = ?"), {r.newId, oldId},
                                   TableSet{QStringLiteral("vouchers")});
    co_await voucher;
    // Refunds are found through their customer, which still carries the sale's old id. This must
    // therefore run before the update of orders below, after which the subquery would match
    // nothing.
    auto refundEntries = tx.customSelect(QStringLiteral("SELECT id, payload, endpoint FROM sync_queue WHERE entity_type = 'refund' "
                                                        "AND entity_id IN (SELECT id FROM orders WHERE customer_id = ?)"),
                                         {refundCustomerOf(oldId)})
                             .get();
    const std::vector<QueryRow> entries = co_await refundEntries;
    for (const QueryRow &entry : entries) {
        QString endpoint = entry.read<QString>(u"endpoint");
        // A refund queued before its sale was sent may name the sale by a placeholder in its
        // endpoint. With old id a1 and new id b2, "%LOCAL_a1%" becomes "%LOCAL_b2%"; the closing
        // percent sign keeps an id that merely begins with a1 from matching.
        endpoint.replace(QStringLiteral("%LOCAL_") + oldId + QLatin1Char('%'), QStringLiteral("%LOCAL_") + r.newId + QLatin1Char('%'));
        std::optional<Json> payload = parseJson(entry.read<QString>(u"payload"));
        QString payloadText = entry.read<QString>(u"payload");
        // The payload is rewritten only if it parses as an object that names the old sale.
        // Otherwise its stored text is written back unchanged, so an unreadable payload does not
        // stop the repair.
        if (payload && payload->is_object() && payload->value("original_order_id", Json()) == toJson(oldId)) {
            (*payload)["original_order_id"] = toJson(r.newId);
            payloadText = toJsonText(*payload);
        }
        auto rewrite = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET payload = ?, endpoint = ? WHERE id = ?"),
                                       {payloadText, endpoint, entry.read<qint64>(u"id")}, TableSet{QStringLiteral("sync_queue")});
        co_await rewrite;
    }
    // Moves the refunds themselves to the new sale by rewriting the customer marker that ties them
    // to it.
    auto refunds = tx.customUpdate(QStringLiteral("UPDATE orders SET customer_id = ? WHERE customer_id = ?"),
                                   {refundCustomerOf(r.newId), refundCustomerOf(oldId)}, TableSet{QStringLiteral("orders")});
    co_await refunds;
    auto returns = tx.customUpdate(QStringLiteral("UPDATE sales_returns SET order_id = ? WHERE order_id = ?"), {r.newId, oldId},
                                   TableSet{QStringLiteral("sales_returns")});
    co_await returns;

    // The old rows go last, once their lines have been copied and the references moved. The old
    // sale's own queue entries are dropped whatever their status, so that none of them can still
    // send the sale under its old id.
    auto dropLines = tx.customUpdate(QStringLiteral("DELETE FROM order_items WHERE order_id = ?"), {oldId},
                                     TableSet{QStringLiteral("order_items")});
    co_await dropLines;
    auto dropOrder = tx.customUpdate(QStringLiteral("DELETE FROM orders WHERE id = ?"), {oldId}, TableSet{QStringLiteral("orders")});
    co_await dropOrder;
    auto dropQueue = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ? AND entity_type = ?"),
                                     {oldId, QStringLiteral("order")}, TableSet{QStringLiteral("sync_queue")});
    co_await dropQueue;

    // Reads the lines by the new id through the same transaction, where the rows inserted above
    // are already visible. The sale's header values come from the old order, which the copy
    // repeats.
    auto building = OrderSyncActions::_buildMinimalRetryPayload(tx, r.old, r.newId, r.newKey);
    const Json payload = co_await building;
    auto queuing = queueDirectCreate(tx, queue, orderCreate(r.newId, payload, r.newKey));
    co_await queuing;
}

} // namespace

QString orderSyncActionOutcomeText(OrderSyncActionOutcome outcome)
{
    // The switch has no default; failed breaks out to the return below it, which also answers for
    // a value outside the enumerators.
    switch (outcome) {
    case OrderSyncActionOutcome::requeued:
        return QStringLiteral("OrderSyncActionOutcome.requeued");
    case OrderSyncActionOutcome::alreadySynced:
        return QStringLiteral("OrderSyncActionOutcome.alreadySynced");
    case OrderSyncActionOutcome::notFound:
        return QStringLiteral("OrderSyncActionOutcome.notFound");
    case OrderSyncActionOutcome::failed:
        break;
    }
    return QStringLiteral("OrderSyncActionOutcome.failed");
}

OrderSyncActions::OrderSyncActions(Sources sources) : SaleStore(std::move(sources), QStringLiteral("OrderSyncActions")) {}

void OrderSyncActions::_startPush() const
{
    // Without an engine nothing is started, and the entries stay in the queue as they were
    // written. The task's lambda holds the shared pointer, which keeps the engine alive until the
    // push is done.
    std::shared_ptr<SyncEngine> engine = _sources.engine ? _sources.engine() : nullptr;
    if (!engine)
        return;
    engine->startSessionTask(QStringLiteral("order repair push"), [engine] { return engine->pushPending(); });
}

// An unknown order, a NULL key and a failed read all give none. The caller, retrySync, takes none
// or an empty key as the sign to make a new one, so an error here does not end the repair.
QCoro::Task<std::optional<QString>> OrderSyncActions::_readIdempotencyKey(QueryExecutor db, QString orderId)
{
    try {
        auto read = db.customSelect(QStringLiteral("SELECT idempotency_key FROM orders WHERE id = ?"), {orderId}).get();
        const std::vector<QueryRow> rows = co_await read;
        if (rows.empty())
            co_return std::nullopt;
        co_return rows.front().readNullable<QString>(u"idempotency_key");
    } catch (...) {
        co_return std::nullopt;
    }
}

// Rebuilds the create request from the stored order and its lines, replacing local ids by server
// ids where the server has given them. The lines are read under the override id if there is one,
// so a recreated sale must have its new lines stored first. It writes nothing, and works on the
// database or inside a transaction.
QCoro::Task<Json> OrderSyncActions::_buildMinimalRetryPayload(QueryExecutor db, Order order,
                                                               std::optional<QString> overrideLocalId,
                                                               std::optional<QString> overrideIdempotencyKey)
{
    const QString localId = overrideLocalId.value_or(order.id);
    auto reading = orderLines(db, localId);
    const std::vector<OrderItem> lines = co_await reading;
    Json cart = Json::array();
    for (const OrderItem &line : lines) {
        Json item = Json::object();
        auto productRead = serverIdOf(db, QStringLiteral("products"), line.productId);
        const std::optional<QString> product = co_await productRead;
        // A product without a server id is sent under its local id, unlike a variant or unit,
        // which is left out.
        item["id"] = product ? wire::id(*product) : toJson(line.productId);
        if (line.variantId && !line.variantId->isEmpty()) {
            auto variantRead = serverIdOf(db, QStringLiteral("product_variants"), *line.variantId);
            const std::optional<QString> variant = co_await variantRead;
            // A variant the server lacks is left out: its local id would name nothing there.
            if (variant)
                item["variant_id"] = wire::id(*variant);
        }
        item["quantity"] = line.quantity;
        item["price"] = line.price;
        item["purchase_price"] = line.purchasePrice;
        item["tax"] = line.tax;
        item["discount"] = line.discount;
        // The unit is sent only when it converts to something other than one: a factor of 12 is
        // looked up, while a factor of 1 or a missing one leaves the unit out. Quantity and price
        // are sent as stored in either case.
        if (line.unitId && line.conversionFactor && *line.conversionFactor != 1.0) {
            auto unitRead = serverIdOf(db, QStringLiteral("units"), *line.unitId);
            const std::optional<QString> unit = co_await unitRead;
            if (unit)
                item["unit_id"] = wire::id(*unit);
        }
        auto warehouseRead = lineWarehouse(db, line.id);
        const std::optional<QString> warehouse = co_await warehouseRead;
        if (warehouse) {
            auto serverRead = serverIdOf(db, QStringLiteral("warehouses"), *warehouse);
            const std::optional<QString> server = co_await serverRead;
            // As with the product, the local id stands in while the warehouse has no server id.
            item["warehouse_id"] = server ? wire::id(*server) : toJson(*warehouse);
        }
        cart.push_back(std::move(item));
    }

    Json payload = Json::object();
    // A sale without a customer sends an explicit null, so the field is present either way; the
    // coupon code below is treated the same.
    payload["user_id"] = order.customerId ? toJson(*order.customerId) : Json();
    payload["type"] = "general";
    payload["paid_amount"] = order.paidAmount;
    payload["collected_cash"] = order.paidAmount;
    payload["payment_method"] = toJson(order.paymentMethod);
    payload["coupon_code"] = order.couponCode ? toJson(*order.couponCode) : Json();
    payload["coupon_discount"] = order.couponDiscount;
    payload["source"] = toJson(order.source);
    payload["cart"] = std::move(cart);
    // The sale's own creation time is sent in UTC, not the time of the repair, so a late upload
    // still tells when the sale was made.
    payload["created_at"] = toJson(order.createdAt.toUTC().toString(Qt::ISODateWithMs));
    payload["local_id"] = toJson(localId);
    // Present only when the caller passes a key. recreateOrder's transaction does, while retrySync
    // gives its key to the queue entry alone.
    if (overrideIdempotencyKey)
        payload["idempotency_key"] = toJson(*overrideIdempotencyKey);
    co_return payload;
}

QCoro::Task<std::optional<OrderRejection>> OrderSyncActions::readRejection(QString orderId) const
{
    auto db = _db();
    // The test on rejected_at comes back as 0 or 1, so the timestamp itself need not be read. The
    // cast leaves a NULL reason NULL, which becomes an empty text below.
    auto read = db->customSelect(QStringLiteral("SELECT rejected_at IS NOT NULL AS rejected, CAST(rejection_reason AS TEXT) AS rejection_reason "
                                                "FROM orders WHERE id = ?"),
                                 {orderId})
                    .get();
    const std::vector<QueryRow> rows = co_await read;
    // None means that no order has the id; an order that was not rejected gives a value with
    // rejected set to false.
    if (rows.empty())
        co_return std::nullopt;
    OrderRejection out;
    out.rejected = rows.front().read<qint64>(u"rejected") != 0;
    out.reason = rows.front().readNullable<QString>(u"rejection_reason").value_or(QString());
    co_return out;
}

// Takes one of three ways. A sale the server already has gets its waiting entries reset, a sale
// with a queue entry gets the newest one reset, and a sale without any gets a new create request
// under its old id. Unlike recreateOrder, it leaves the local id as it is, so nothing that refers
// to the sale has to move.
QCoro::Task<OrderSyncActionResult> OrderSyncActions::retrySync(QString orderId)
{
    auto db = _db();
    auto reading = rowWithId(*db, tableOf<OrdersTable>(), orderId);
    const std::optional<Order> order = co_await reading;
    // A missing order is answered here, so order holds a value from this point on.
    if (std::optional<OrderSyncActionResult> refused = refusedRepair(order))
        co_return *refused;
    // Both marks are needed: a sale with a server id but a cleared synced flag may still have a
    // change waiting, such as a new status, and goes on to the next branch.
    if (order->synced && wire::presentServerId(order->serverId))
        co_return OrderSyncActionResult{OrderSyncActionOutcome::alreadySynced, std::nullopt, std::nullopt};

    if (wire::presentServerId(order->serverId)) {
        // The server holds the sale: creating it again would book a second one there. What is
        // retried is what still waits for it: the sale's own entries and its refunds'.
        try {
            // AND binds tighter than OR in SQL, so this covers two groups: active entries under
            // the sale's id that are not creates, and active refund entries of this sale, creates
            // included. Clearing the retry count, error and next attempt time makes them due again
            // at once.
            auto reset = db->customUpdate(
                QStringLiteral("UPDATE sync_queue SET status = 'pending', retry_count = 0, error_message = NULL, next_attempt_at = NULL "
                               "WHERE status IN ")
                    + activeSyncStatusesSql()
                    + QStringLiteral(" AND operation <> 'create' AND entity_id = ? OR (status IN ") + activeSyncStatusesSql()
                    + QStringLiteral(" AND entity_type = 'refund' AND entity_id IN (SELECT id FROM orders WHERE customer_id = ?))"),
                {orderId, refundCustomerOf(orderId)}, TableSet{QStringLiteral("sync_queue")});
            // No changed row means that nothing was waiting for this sale, so there is nothing to
            // push.
            if (co_await reset == 0)
                co_return OrderSyncActionResult{OrderSyncActionOutcome::alreadySynced, std::nullopt, std::nullopt};
            _startPush();
            co_return OrderSyncActionResult{OrderSyncActionOutcome::requeued, std::nullopt, std::nullopt};
        } catch (...) {
            co_return failedWith("retrySync", std::current_exception());
        }
    }

    try {
        // This step has its own handler because it is a help, not a condition: if requeueing what
        // the order depends on fails, the failure is logged and the sale is still retried.
        try {
            std::shared_ptr<SyncRecoveryService> recovery = _sources.recovery ? _sources.recovery() : nullptr;
            if (recovery) {
                auto requeue = recovery->requeueOrderDependencies(orderId);
                co_await requeue;
            }
        } catch (...) {
            note(QStringLiteral("dependency requeue failed: ") + exceptionText(std::current_exception()));
        }

        // The earlier rejection is cleared before the sale is queued again, so readRejection no
        // longer reports it while the new attempt is waiting.
        auto clear = db->customUpdate(QStringLiteral("UPDATE orders SET rejected_at = NULL, rejection_reason = NULL WHERE id = ?"),
                                      {orderId}, TableSet{QStringLiteral("orders")});
        co_await clear;

        // The highest id is the entry queued last. It is reset with its stored payload and key
        // untouched, so the retry repeats the same request; older entries of the sale are left as
        // they are.
        auto newest = db->customSelect(QStringLiteral("SELECT id, payload, idempotency_key FROM sync_queue WHERE entity_id = ? "
                                                      "AND entity_type = ? ORDER BY id DESC LIMIT 1"),
                                       {orderId, QStringLiteral("order")})
                          .get();
        const std::vector<QueryRow> entries = co_await newest;
        if (!entries.empty()) {
            auto reset = db->customUpdate(QStringLiteral("UPDATE sync_queue SET status = ?, retry_count = 0, error_message = NULL WHERE id = ?"),
                                          {QStringLiteral("pending"), entries.front().read<qint64>(u"id")},
                                          TableSet{QStringLiteral("sync_queue")});
            co_await reset;
        } else {
            // Nothing is queued for the sale, so the request is rebuilt from its rows. A key
            // already stored on the order is used again, so that the server can tell a repeated
            // create from a new sale; a new one is made only when none is found.
            auto keyRead = _readIdempotencyKey(*db, orderId);
            std::optional<QString> key = co_await keyRead;
            const bool fresh = !key || key->isEmpty();
            if (fresh)
                key = newUuidV4();
            auto building = _buildMinimalRetryPayload(*db, *order);
            const Json payload = co_await building;
            auto queuing = queueDirectCreate(*db, _store.queue(), orderCreate(orderId, payload, *key));
            co_await queuing;
            // A newly made key is saved on the order after the entry is queued, so that a later
            // retry can find it. Failing to save it does not fail the repair.
            if (fresh) {
                try {
                    auto store = db->customUpdate(QStringLiteral("UPDATE orders SET idempotency_key = ? WHERE id = ?"),
                                                  {*key, orderId}, TableSet{QStringLiteral("orders")});
                    co_await store;
                } catch (...) {
                    // The entry carries the key; the order learns it again from the pull.
                }
            }
        }
        _startPush();
        co_return OrderSyncActionResult{OrderSyncActionOutcome::requeued, std::nullopt, std::nullopt};
    } catch (...) {
        co_return failedWith("retrySync", std::current_exception());
    }
}

// Replaces a sale the server does not have by a copy with a new id and key, and returns the new
// id, since the old one no longer exists afterwards. Callers holding the old id must switch to the
// one in the result.
QCoro::Task<OrderSyncActionResult> OrderSyncActions::recreateOrder(QString orderId)
{
    auto db = _db();
    auto reading = rowWithId(*db, tableOf<OrdersTable>(), orderId);
    const std::optional<Order> order = co_await reading;
    if (std::optional<OrderSyncActionResult> refused = refusedRepair(order))
        co_return *refused;
    if (wire::presentServerId(order->serverId))
        co_return OrderSyncActionResult{OrderSyncActionOutcome::failed, kServerHasIt, std::nullopt};

    try {
        Recreation r;
        r.old = *order;
        r.newId = newUuidV4();
        r.newKey = newUuidV4();
        // Copied before the struct is moved into the write, because the result below still needs
        // it.
        const QString newId = r.newId;
        auto write = _store.write("OrderSyncActions.recreateOrder", &recreateIn, std::move(r));
        co_await write;
        // Reached only after the write has finished without an exception, so the push finds the
        // new entry in the queue.
        _startPush();
        co_return OrderSyncActionResult{OrderSyncActionOutcome::requeued, std::nullopt, newId};
    } catch (...) {
        co_return failedWith("recreateOrder", std::current_exception());
    }
}

std::shared_ptr<OrderSyncActions> makeOrderSyncActions(Ref &ref)
{
    // Stores readers instead of the objects, so the engine and the recovery service are looked up
    // when a repair needs them. Either may be null then, which _startPush and retrySync allow for.
    OrderSyncActions::Sources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.queue = scopeReader(ref, syncQueueDaoProvider);
    sources.engine = scopeReader(ref, syncEngineProvider);
    sources.recovery = scopeReader(ref, syncRecoveryServiceProvider);
    return std::make_shared<OrderSyncActions>(std::move(sources));
}

} // namespace velmora
