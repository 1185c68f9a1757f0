/*
 * Stores purchase orders on the device and gets their changes to the server. Each change runs in
 * one transaction that checks the order's status, writes the rows and queues the matching request,
 * so rows and queue agree. A create or a status step may also claim its queue entry and send it
 * right after the commit under the entry's own key; a failed send hands the entry back to the
 * queue. Edits and deletions go through the queue alone. The helpers ending in "In" are the
 * transaction bodies, and the public methods gather their input and deal with what they return.
 */
#include "features/purchase/data/purchase_order_repository.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/contains_any_case.h"
#include "core/db/document_with_lines.h"
#include "core/db/equals_chosen.h"
#include "core/db/queued_entity.h"
#include "core/db/repository_sources.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/online_now.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/push/direct_create.h"
#include "core/sync/push/direct_send.h"
#include "core/sync/push/edited_fields.h"
#include "core/sync/push/keyed_send.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/purchase/data/purchase_order_reads.h"
#include "features/purchase/data/purchase_records.h"
#include "features/purchase/data/purchase_sources.h"
#include "features/purchase/data/purchase_references.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <utility>

namespace velmora {

namespace {

namespace records = purchase_records;

const QString kComponent = QStringLiteral("PurchaseOrderRepo");

// Shared by update, the status steps and removal, so a missing order is refused with the same text
// in each.
const QString kNotFound = QStringLiteral("Purchase order not found");
const QString kOrdersTable = QStringLiteral("purchase_orders");

// One line as the wire forms read it, from an input line or a stored one.
struct WireLine {
    // These are the fields compared to decide whether an edit changed the lines. Row ids, line
    // totals and received quantities are left out, because replacing the lines gives every row a
    // new id even when the user changed nothing.
    QString productId;
    std::optional<QString> variantId;
    double quantity = 0.0;
    double unitPrice = 0.0;
    double tax = 0.0;
    double discount = 0.0;
    std::optional<QString> unitId;
    std::optional<double> conversionFactor;

    bool operator==(const WireLine &) const = default;
};

std::optional<QString> present(const std::optional<QString> &id)
{
    // An empty id and a missing one mean the same here. Without this an empty text would go out as
    // a variant or unit reference, and would compare as different from a line that has none.
    return id && !id->isEmpty() ? id : std::nullopt;
}

// Input lines and stored ones name the same fields.
template <typename Line> std::vector<WireLine> wireLinesOf(const std::vector<Line> &items)
{
    // Keeps the order of the lines, which counts in the later comparison: the same two lines
    // swapped are a changed list.
    std::vector<WireLine> out;
    out.reserve(items.size());
    for (const auto &i : items)
        out.push_back({i.productId, present(i.variantId), i.quantity, i.unitPrice, i.tax, i.discount, present(i.unitId),
                       i.conversionFactor});
    return out;
}

// Refuses before anything is written; the first refused line ends the check. NaN passes no test.
void checkLines(const std::vector<PurchaseOrderItemInput> &items)
{
    // The quantity limit is 1, not just above 0, so 0.5 is refused, while a price of 0 passes. The
    // tests are written as a negated "at least" so that NaN, for which each comparison is false,
    // is refused too.
    if (items.empty())
        throw PurchaseOrderValidationException(QStringLiteral("Purchase order must have at least one item"));
    for (const auto &item : items) {
        if (!(item.quantity >= 1))
            throw PurchaseOrderValidationException(QStringLiteral("Quantity must be at least 1"));
        if (!(item.unitPrice >= 0))
            throw PurchaseOrderValidationException(QStringLiteral("Unit price cannot be negative"));
    }
}

// quantity × price + tax − discount, rounded once to the base currency's places: the amount the
// line stores and sends, and the order's total is the sum of them.
double lineTotalAt(const PurchaseOrderItemInput &item, int scale)
{
    // The steps before the end keep Money::kMaxScale places, so only the result is rounded to the
    // currency. With scale 2, 3 × 1.111 + 0.50 − 0.20 is 3.633 and becomes 3.63. An amount that
    // Money cannot hold raises MoneyRangeError, and the line then takes its own lineTotal() in
    // place of this sum.
    try {
        return (Money::fromDouble(item.unitPrice, Money::kMaxScale).times(item.quantity, Money::kMaxScale)
                + Money::fromDouble(item.tax, Money::kMaxScale) - Money::fromDouble(item.discount, Money::kMaxScale))
            .rounded(scale)
            .toDouble();
    } catch (const MoneyRangeError &) {
        return item.lineTotal();
    }
}

double totalOf(const std::vector<PurchaseOrderItemInput> &items, int scale)
{
    // Adds line totals that are already rounded, so the header agrees with the lines as stored.
    // Three lines of 1 × 3.333 at scale 2 give 3.33 each and 9.99 together, not the 10.00 that
    // rounding the full sum would give.
    std::vector<double> totals;
    totals.reserve(items.size());
    for (const auto &item : items)
        totals.push_back(lineTotalAt(item, scale));
    return purchaseSum(totals);
}

struct OrderPayload {
    Json payload;
    bool direct = true; // the supplier and every product have whole-number server ids
};

// What an order goes out with beside its lines: its date and the delivery expected, as days, and
// the total the device made of its lines, for the server to weigh against its own.
struct OrderDates {
    QDateTime date;
    std::optional<QDateTime> expected;
    double total = 0.0;
};

// The create form ("supplier_id", "date", "expected_date", "items", "notes"), or with `updateOf`
// the update form, which names the order first. A line's variant, unit or product the server does
// not know yet goes by its local id, for the push to exchange once that record has reached the
// server; such an order is never sent directly.
QCoro::Task<OrderPayload> buildOrderPayload(QueryExecutor ex, QString supplierId, OrderDates dates, std::vector<WireLine> lines,
                                            std::optional<QString> notes, std::optional<QString> updateOf)
{
    // Reads the server ids through the given executor. Inside a transaction it therefore sees rows
    // that the same write has just changed, which updateIn relies on; create() calls it on the
    // database before its transaction starts.
    OrderPayload out;
    Json &p = out.payload;
    p = Json::object();
    // Present in the update form only. A create has no server id to name, and leaving the member
    // out is what tells the two forms apart.
    if (updateOf)
        p["id"] = purchaseServerReference(*updateOf);
    auto supplierLookup = purchaseServerIdOf(ex, PurchaseRefTable::contacts, supplierId);
    const std::optional<QString> supplier = co_await supplierLookup;
    p["supplier_id"] = supplier ? purchaseServerReference(*supplier) : toJson(supplierId);
    // Set from the supplier here and only narrowed by && in the loop below, so a single reference
    // without a whole-number server id keeps the create from being sent directly. The payload is
    // still complete and can be queued.
    out.direct = purchaseIntegerId(supplier).has_value();
    // A date that is not valid is left out of the payload instead of being sent as an empty text.
    // The expected date is treated alike.
    if (dates.date.isValid())
        p["date"] = toJson(purchaseYmd(dates.date));
    if (dates.expected && dates.expected->isValid())
        p["expected_date"] = toJson(purchaseYmd(*dates.expected));

    Json items = Json::array();
    // Each line is looked up by itself, and the items keep the order of the lines they were built
    // from.
    for (const WireLine &line : lines) {
        Json item = Json::object();
        auto productLookup = purchaseServerIdOf(ex, PurchaseRefTable::products, line.productId);
        const std::optional<QString> product = co_await productLookup;
        item["product_id"] = product ? purchaseServerReference(*product) : toJson(line.productId);
        out.direct = out.direct && purchaseIntegerId(product).has_value();
        item["quantity"] = line.quantity;
        item["unit_price"] = line.unitPrice;
        item["tax"] = line.tax;
        item["discount"] = line.discount;
        // A line without a variant sends no variant_id member at all, and leaves the direct flag
        // as the product left it.
        if (line.variantId) {
            auto variantLookup = purchaseServerIdOf(ex, PurchaseRefTable::productVariants, *line.variantId);
            const std::optional<QString> variant = co_await variantLookup;
            item["variant_id"] = variant ? purchaseServerReference(*variant) : toJson(*line.variantId);
            out.direct = out.direct && purchaseIntegerId(variant).has_value();
        }
        // The conversion factor goes out only beside a unit: a line that has a factor but no unit
        // sends neither member.
        if (line.unitId) {
            auto unitLookup = purchaseServerIdOf(ex, PurchaseRefTable::units, *line.unitId);
            const std::optional<QString> unit = co_await unitLookup;
            item["unit_id"] = unit ? purchaseServerReference(*unit) : toJson(*line.unitId);
            out.direct = out.direct && purchaseIntegerId(unit).has_value();
            if (line.conversionFactor)
                item["conversion_factor"] = *line.conversionFactor;
        }
        items.push_back(std::move(item));
    }
    p["items"] = std::move(items);
    p["total_amount"] = dates.total;
    // Notes that are absent add no member, while notes that are present but empty are sent as an
    // empty text.
    if (notes)
        p["notes"] = toJson(*notes);
    co_return out;
}

std::vector<PurchaseOrderItemsCompanion> lineRows(const QString &orderId, const std::vector<PurchaseOrderItemInput> &items, int scale)
{
    // Makes rows in the order of the input, which must hold through the insert because the lines
    // are read back by rowid. Every call gives the rows new ids and a received quantity of 0, so
    // rows replaced by an edit do not keep their old ids.
    std::vector<PurchaseOrderItemsCompanion> rows;
    rows.reserve(items.size());
    for (const auto &item : items) {
        // Stays absent when the line has no conversion factor; with a factor of 12 and a quantity
        // of 3 it is 36.
        std::optional<double> unitQuantity;
        if (item.conversionFactor)
            unitQuantity = *item.conversionFactor * item.quantity;
        rows.push_back(PurchaseOrderItemsCompanion::insert(newUuidV4(), orderId, item.productId, item.quantity, item.unitPrice,
                                                           lineTotalAt(item, scale),
                                                           {.variantId = present(item.variantId),
                                                            .tax = item.tax,
                                                            .discount = item.discount,
                                                            .receivedQuantity = 0.0,
                                                            .unitId = present(item.unitId),
                                                            .unitQuantity = unitQuantity,
                                                            .conversionFactor = item.conversionFactor,
                                                            .synced = false}));
    }
    return rows;
}

QCoro::Task<void> enqueueCreate(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, QString id, QString payload,
                                std::optional<QString> key = std::nullopt)
{
    // Priority 0: the order goes before the entries that name it.
    auto enqueue = records::enqueueText(ex, queue, records::order(), id, QString(SyncOperation::create), records::order().create, payload,
                                        {.idempotencyKey = key, .priority = kSyncPriorityFirst});
    co_await enqueue;
}

struct NewOrder {
    // Everything the create transaction needs, prepared beforehand: the number, the server ids and
    // the currency scale are read before it opens, so its body only writes.
    QString id;
    QString key;
    QDateTime now;
    PurchaseOrdersCompanion header;
    std::vector<PurchaseOrderItemsCompanion> lines;
    Json payload;
    std::shared_ptr<SyncQueueDao> queue;
    bool sendDirectly = false; // the create's entry is claimed for a send right after the commit
};

QCoro::Task<std::optional<SyncQueueData>> createIn(Transaction tx, NewOrder n)
{
    // The key the create goes under is the row's too: a pull that lists the server's copy before
    // the answer came finds this order by it instead of storing a second one.
    const auto &orders = tableOf<PurchaseOrdersTable>();
    // Header, lines and queue entry are written in the same transaction, so an order is not stored
    // without the request that sends it. The result is the claimed queue entry, which create()
    // must then send or release; when it is none, the order is left to the queue.
    auto header = tx.into(orders).insert(n.header, {orders.idempotencyKey.set(n.key)});
    co_await header;
    auto lines = tx.into(tableOf<PurchaseOrderItemsTable>()).insertAll(n.lines);
    co_await lines;
    // Queued with the rows even when it is sent at once: a process stopped while the request is on
    // the wire still has it to send. First in the queue, as the entries that name the order follow it.
    auto queuing = queueDirectCreate(tx, n.queue,
                                     {.entityType = records::order().type, .id = n.id, .endpoint = records::order().create.endpoint,
                                      .payload = n.payload, .key = n.key, .now = n.now, .priority = kSyncPriorityFirst,
                                      .sendDirectly = n.sendDirectly});
    co_return co_await queuing;
}

QCoro::Task<void> markCreatedIn(Transaction tx, QString id, std::optional<QString> serverId)
{
    // COALESCE keeps the stored server id when the answer named none, so a missing id does not
    // wipe one that is already known. The header and its lines are marked synced in the same
    // transaction.
    auto header = tx.customUpdate(QStringLiteral("UPDATE purchase_orders SET server_id = COALESCE(?, server_id), synced = 1 WHERE id = ?"),
                                  {serverId, id}, TableSet{QStringLiteral("purchase_orders")});
    co_await header;
    auto lines = tx.customUpdate(QStringLiteral("UPDATE purchase_order_items SET synced = 1 WHERE purchase_order_id = ?"), {id},
                                 TableSet{QStringLiteral("purchase_order_items")});
    co_await lines;
}

// The id a create's answer names: under "purchase_order", else at the top as "id" or
// "purchase_order_id"; a member that is neither text nor a number names none.
std::optional<QString> createdServerId(const Json &body)
{
    // Tries the places in turn, and a place without a usable id passes on to the next. For
    // {"purchase_order": {"id": 42}, "id": 7} the nested 42 is taken and the 7 is not looked at.
    if (!body.is_object())
        return std::nullopt;
    const auto idAt = [](const Json &object, const char *key) -> std::optional<QString> {
        const auto it = object.find(key);
        if (it == object.end() || !(it->is_string() || it->is_number()))
            return std::nullopt;
        // A number is turned into its JSON text, so 42 and "42" reach the same check, which can
        // still decide that the text names no server id.
        const QString text = it->is_string() ? jsonString(*it) : toJsonText(*it);
        return knownPurchaseServerId(text);
    };
    const auto nested = body.find("purchase_order");
    if (nested != body.end() && nested->is_object()) {
        if (auto id = idAt(*nested, "id"))
            return id;
    }
    if (auto id = idAt(body, "id"))
        return id;
    return idAt(body, "purchase_order_id");
}

QString failureText(const HttpException &e)
{
    // The raw body is preferred because it holds the server's own words. The exception's message
    // stands in when there is no response or its body is empty; the status code comes first in
    // both cases.
    const bool body = e.hasResponse() && !e.response()->rawBody.isEmpty();
    return QString::number(e.statusCode()) + QStringLiteral(": ")
           + (body ? QString::fromUtf8(e.response()->rawBody) : e.message());
}

// The payload of the order's update still waiting to go (the one an edit is folded into), if any.
QCoro::Task<std::optional<Json>> pendingUpdateOf(QueryExecutor ex, QString id)
{
    // Takes the newest entry, by highest id, among those that are pending or failed. An entry in
    // another state is not taken, because the edit could not be folded into it.
    auto query = ex.customSelect(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND operation = ? "
                                                "AND status IN ('pending', 'failed') ORDER BY id DESC LIMIT 1"),
                                 {records::order().type, id, QString(SyncOperation::update)});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    // A missing payload is read as an empty text, which is no JSON object and so counts as no
    // waiting update. The caller then has no earlier changes to join with the new ones.
    std::optional<Json> payload = parseJson(row->readNullable<QString>(QStringLiteral("payload")).value_or(QString()));
    if (!payload || !payload->is_object())
        co_return std::nullopt;
    co_return payload;
}

struct OrderEdit {
    QString id;
    // An empty supplier, and an expected date or notes that are absent, leave the stored value
    // alone. The date and the items are replaced each time.
    QString supplierId;
    QDateTime date;
    std::optional<QDateTime> expectedDate;
    std::vector<PurchaseOrderItemInput> items;
    std::optional<QString> notes;
    QDateTime now;
    std::shared_ptr<SyncQueueDao> queue;
};

QCoro::Task<void> updateIn(Transaction tx, OrderEdit e)
{
    // Read and tested inside the write: an order approved meanwhile is not edited.
    auto reading = purchaseOrderOn(tx, e.id);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseOrderValidationException(kNotFound);
    // Tested before anything is written, so a refusal here or by checkLines() leaves the rows
    // untouched.
    if (order->status != PurchaseOrderStatus::draft)
        throw PurchaseOrderValidationException(QStringLiteral("Only draft purchase orders can be updated"));
    checkLines(e.items);
    // What the order held before the edit: its update names the fields the user changed, so a copy
    // another device changed meanwhile is merged with it rather than overwritten.
    auto heldRead = EditedFields::storedRow(tx, kOrdersTable, e.id);
    Json before = co_await heldRead;
    auto heldLinesRead = purchaseOrderLinesOn(tx, e.id);
    const std::vector<WireLine> linesBefore = wireLinesOf(co_await heldLinesRead);

    // The lines are replaced as a whole, not matched one by one. This is possible because only
    // drafts get here, and the new rows take their order from the input list.
    auto dropLines = tx.customUpdate(QStringLiteral("DELETE FROM purchase_order_items WHERE purchase_order_id = ?"), {e.id},
                                     TableSet{QStringLiteral("purchase_order_items")});
    co_await dropLines;
    auto scaleRead = readBaseCurrencyScale(tx);
    const int scale = co_await scaleRead;
    auto lines = tx.into(tableOf<PurchaseOrderItemsTable>()).insertAll(lineRows(e.id, e.items, scale));
    co_await lines;

    // synced goes back to false with the edit, and the total is worked out with the same scale as
    // the new lines, so the two agree.
    PurchaseOrdersCompanion change{.date = e.date, .totalAmount = totalOf(e.items, scale), .synced = false, .updatedAt = e.now};
    if (!e.supplierId.isEmpty())
        change.supplierId = e.supplierId;
    if (e.expectedDate)
        change.expectedDate = e.expectedDate;
    if (e.notes)
        change.notes = e.notes;
    const auto &o = tableOf<PurchaseOrdersTable>();
    auto update = tx.update(o);
    // The status is tested again in the write itself, so the row changes only while it is a draft.
    // When no row matches, the exception abandons the transaction, in which the lines have already
    // been replaced.
    update.where(o.id.equals(e.id) && o.status.equals(QString(PurchaseOrderStatus::draft)));
    auto write = update.write(change);
    if (co_await write == 0)
        throw PurchaseOrderValidationException(QStringLiteral("Only draft purchase orders can be updated"));

    // Read back because the edit may have left the supplier, expected date or notes out. The
    // payload needs their stored values, not the gaps in the input.
    auto rereading = purchaseOrderOn(tx, e.id);
    const std::optional<PurchaseOrder> stored = co_await rereading;
    auto storedLines = purchaseOrderLinesOn(tx, e.id);
    const std::vector<PurchaseOrderItem> rows = co_await storedLines;
    const std::optional<QString> serverId = knownPurchaseServerId(order->serverId);
    // The server id is taken from the row as first read, which the edit does not change. Its
    // absence decides that the whole order goes out in the create form, and the work on changed
    // fields below is skipped.
    if (!serverId) {
        // The server has not got the order: its queued create carries the change.
        auto building = buildOrderPayload(tx, stored->supplierId, {stored->date, stored->expectedDate, stored->totalAmount}, wireLinesOf(rows), stored->notes,
                                          std::nullopt);
        const OrderPayload built = co_await building;
        const QString payload = toJsonText(built.payload);
        auto folding = e.queue->updatePendingPayload(tx, e.id, records::order().type, payload, QString(SyncOperation::create));
        // A result of 0 means that there was no waiting create to fold the payload into, so a new
        // entry is queued. Without it the edit would stay on the device.
        if (co_await folding == 0) {
            auto enqueue = enqueueCreate(tx, e.queue, e.id, payload);
            co_await enqueue;
        }
        co_return;
    }
    // Without lines there is no update to send. checkLines() has refused an empty list before
    // this, so it is only a guard.
    if (rows.empty())
        co_return;
    // Carries the full order, with the server id as its "id". The names of the changed fields are
    // added to it afterwards.
    auto building = buildOrderPayload(tx, stored->supplierId, {stored->date, stored->expectedDate, stored->totalAmount}, wireLinesOf(rows), stored->notes, serverId);
    OrderPayload built = co_await building;
    // `before` and the payload are moved in, so neither may be read after this call; the code
    // below works on `named`.
    auto naming = EditedFields::namingTheEdit(tx, records::order().type, kOrdersTable, e.id, std::move(before), std::move(built.payload));
    Json named = co_await naming;
    Json changed = EditedFields::changedOf(named);
    // The lines are one member: changed when any line is.
    if (wireLinesOf(rows) != linesBefore)
        changed["items"] = Json();
    auto pendingRead = pendingUpdateOf(tx, e.id);
    const std::optional<Json> pending = co_await pendingRead;
    if (pending) {
        // The edit joins one still waiting to go: that one's changes are the user's too, made on the
        // version it names, and a merge it went through is still to be read back.
        const Json earlier = EditedFields::changedOf(*pending);
        // Adds the earlier edit's members to this one's, and for a member that both name, the
        // earlier value wins. If the waiting edit changed the notes and this one changes the date,
        // the joined update names both.
        for (auto member = earlier.begin(); member != earlier.end(); ++member)
            changed[member.key()] = member.value();
        // The version must come from the waiting update too, since its changes were made on that
        // version. One that is absent or not an integer leaves the version already in `named`.
        if (const auto version = pending->find("version"); version != pending->end() && version->is_number_integer())
            named["version"] = *version;
        if (EditedFields::wasMerged(*pending))
            named[EditedFields::kMergedMember] = true;
    }
    // The set that names this edit alone is taken out first, and the joined set is put in through
    // withChanged().
    named.erase(EditedFields::kMember);
    const QString payload = toJsonText(EditedFields::withChanged(std::move(named), changed));
    // Folding keeps one waiting update per order where it can. Only when nothing was there to fold
    // into is a new entry added, ahead of the entries that name the order.
    auto folding = e.queue->updatePendingPayload(tx, e.id, records::order().type, payload, QString(SyncOperation::update));
    if (co_await folding == 0) {
        auto enqueue = records::enqueueText(tx, e.queue, records::order(), e.id, QString(SyncOperation::update), records::order().update,
                                            payload, {.priority = kSyncPriorityFirst});
        co_await enqueue;
    }
}

struct StepRule {
    // Holds one or two statuses, as the SQL in stepIn() has a form for each of these sizes. The
    // refusal text is used both when the first read finds another status and when the update
    // matches no row.
    QStringList from;
    QString to;
    QString endpoint;
    QString refusal;
};

struct StepPlan {
    // What _step() needs after the commit to send the same request that was queued: the same body
    // under the same key.
    Json body;
    std::optional<QString> serverId;
    QString key;
    std::optional<SyncQueueData> claimed; // the step's entry, claimed for a send after the commit
};

QCoro::Task<StepPlan> stepIn(Transaction tx, StepRule rule, bool receive, QString id, QDateTime now, bool online,
                             std::shared_ptr<SyncQueueDao> queue)
{
    auto reading = purchaseOrderOn(tx, id);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseOrderValidationException(kNotFound);
    // Refuses early with the rule's own text. The update below repeats the test in its WHERE
    // clause, and a status that no longer fits then matches no row and is refused in the same way.
    if (!rule.from.contains(order->status))
        throw PurchaseOrderValidationException(rule.refusal);

    // The placeholders must match the arguments that follow: the new status, the time and the id,
    // then one status for each entry of rule.from. A rule with three starting statuses would need
    // another form of the statement.
    const QString sql = rule.from.size() == 1
                            ? QStringLiteral("UPDATE purchase_orders SET status = ?, synced = 0, updated_at = ? WHERE id = ? AND status = ?")
                            : QStringLiteral("UPDATE purchase_orders SET status = ?, synced = 0, updated_at = ? WHERE id = ? "
                                             "AND status IN (?, ?)");
    SqlArgs args{rule.to, SqlValue(now), id};
    for (const QString &status : rule.from)
        args.push_back(status);
    auto write = tx.customUpdate(sql, std::move(args), TableSet{QStringLiteral("purchase_orders")});
    if (co_await write == 0)
        throw PurchaseOrderValidationException(rule.refusal);
    // Takes the whole order as received: a line of 10 with 4 received so far becomes 10. The lines
    // are marked unsynced along with the header.
    if (receive) {
        auto lines = tx.customUpdate(QStringLiteral("UPDATE purchase_order_items SET received_quantity = quantity, synced = 0 "
                                                    "WHERE purchase_order_id = ?"),
                                     {id}, TableSet{QStringLiteral("purchase_order_items")});
        co_await lines;
    }

    StepPlan plan;
    plan.serverId = knownPurchaseServerId(order->serverId);
    // Without a server id the order's own local id names it; the push puts the server's in its
    // place once the queued create has been accepted.
    plan.body = Json{{"id", plan.serverId ? purchaseServerReference(*plan.serverId) : toJson(id)}};
    // Queued with the status even when it is sent at once, as a create is.
    plan.key = newUuidV4();
    auto enqueue = enqueueRecord(tx, queue, records::order().type, id, QString(SyncOperation::update), {rule.endpoint}, plan.body,
                                 {.idempotencyKey = plan.key, .priority = kSyncPriorityDefault});
    co_await enqueue;
    // An order that the server does not know yet is not sent directly, because its queued create
    // has to go first. Offline there is no claim either; in both cases the entry simply waits in
    // the queue.
    if (plan.serverId && online) {
        auto claim = DirectSend::claim(tx, records::order().type, id, QString(SyncOperation::update), plan.key, now);
        plan.claimed = co_await claim;
    }
    co_return plan;
}

QCoro::Task<void> removeIn(Transaction tx, QString id, std::shared_ptr<SyncQueueDao> queue)
{
    // The order is read before the deletions because its server id, needed further down, goes with
    // the row.
    auto reading = purchaseOrderOn(tx, id);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseOrderValidationException(kNotFound);
    const QString refusal = QStringLiteral("Only draft purchase orders can be deleted");
    if (order->status != PurchaseOrderStatus::draft)
        throw PurchaseOrderValidationException(refusal);
    auto lines = tx.customUpdate(QStringLiteral("DELETE FROM purchase_order_items WHERE purchase_order_id = ?"), {id},
                                 TableSet{QStringLiteral("purchase_order_items")});
    co_await lines;
    auto header = tx.customUpdate(QStringLiteral("DELETE FROM purchase_orders WHERE id = ? AND status = ?"),
                                  {id, QString(PurchaseOrderStatus::draft)}, TableSet{QStringLiteral("purchase_orders")});
    // No row deleted means that the order is no longer a draft. The exception then abandons the
    // transaction, in which the lines are already deleted.
    if (co_await header == 0)
        throw PurchaseOrderValidationException(refusal);

    const std::optional<QString> serverId = knownPurchaseServerId(order->serverId);
    if (!serverId) {
        // Never on the server: a create left in the queue would bring an order the device no
        // longer has there, with nothing to cancel it by.
        auto purge = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = ? AND entity_id = ?"), {records::order().type, id},
                                     TableSet{QStringLiteral("sync_queue")});
        co_await purge;
        co_return;
    }
    // The server has the order, so its id is sent for removal. The body must carry it, since the
    // local row is gone by the time the entry is sent.
    const Json body{{"id", purchaseServerReference(*serverId)}};
    auto enqueue = records::order().queueRemove(tx, queue, id, body);
    co_await enqueue;
}

} // namespace

PurchaseOrderItemInput PurchaseOrderItemInput::copyWith(std::optional<QString> newWarehouseId,
                                                        std::optional<QString> newBatchNumber,
                                                        std::optional<QDateTime> newExpiryDate,
                                                        std::optional<QDateTime> newManufactureDate) const
{
    // An argument that is absent keeps the current value, so a copy can replace these four fields
    // but cannot clear them.
    PurchaseOrderItemInput copy = *this;
    if (newWarehouseId)
        copy.warehouseId = std::move(newWarehouseId);
    if (newBatchNumber)
        copy.batchNumber = std::move(newBatchNumber);
    if (newExpiryDate)
        copy.expiryDate = std::move(newExpiryDate);
    if (newManufactureDate)
        copy.manufactureDate = std::move(newManufactureDate);
    return copy;
}

// The base class is initialised first and only reads the message, so moving it into _message
// afterwards is sound. what() carries the class name in front, while _message keeps the plain
// text.
PurchaseOrderValidationException::PurchaseOrderValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("PurchaseOrderValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

PurchaseOrderRepository::PurchaseOrderRepository(Sources sources)
    : PurchaseStore(QStringLiteral("PurchaseOrderRepository"), std::move(sources))
{
}

QCoro::Task<std::optional<QString>> PurchaseOrderRepository::_resolveServerId(QueryExecutor executor, QString table,
                                                                             QString localId)
{
    // Only these two table names are known. Another name gives no id and makes no lookup.
    std::optional<PurchaseRefTable> known;
    if (table == u"contacts")
        known = PurchaseRefTable::contacts;
    else if (table == u"products")
        known = PurchaseRefTable::products;
    if (!known)
        co_return std::nullopt;
    auto lookup = purchaseServerIdOf(executor, *known, localId);
    co_return co_await lookup;
}

QCoro::Task<QString> PurchaseOrderRepository::getNextPoNumber()
{
    // The fallback captures the clock's shared pointer and not the repository, so it stays usable
    // by itself. It makes the placeholder number when the pool fails, and gives an empty text if
    // no placeholder can be made.
    std::shared_ptr<Clock> clock = _sources.clock;
    return pooledNumber(
        _sources.numberPool, records::order().type, QStringLiteral("po"),
        [clock] { return numberPoolPlaceholder(records::order().type, clock->now()).value_or(QString()); }, kComponent,
        QStringLiteral("number pool failed, placeholder: "));
}

QCoro::Task<QString> PurchaseOrderRepository::create(QString supplierId, QDateTime date, std::optional<QDateTime> expectedDate,
                                                     std::vector<PurchaseOrderItemInput> items, std::optional<QString> notes)
{
    // Comes before everything else, so a refused order takes no number from the pool and writes
    // nothing.
    checkLines(items);
    auto db = _store.db();
    auto queue = _store.queue();
    auto scaleRead = readBaseCurrencyScale(*db);
    const int scale = co_await scaleRead;
    NewOrder n;
    n.id = newUuidV4();
    auto numbering = getNextPoNumber();
    const QString number = co_await numbering;
    // One moment is used for the created and updated times and for the claim on the queue entry.
    const QDateTime now = _sources.clock->now();
    n.header = PurchaseOrdersCompanion::insert(n.id, number, supplierId, date,
                                               {.status = QString(PurchaseOrderStatus::draft),
                                                .expectedDate = expectedDate,
                                                .notes = notes,
                                                .totalAmount = totalOf(items, scale),
                                                .synced = false,
                                                .createdAt = now,
                                                .updatedAt = now});
    n.lines = lineRows(n.id, items, scale);
    // Built from the same lines, scale and dates as the rows, so the total sent equals the total
    // stored. The create form is asked for by passing no server id.
    auto building = buildOrderPayload(*db, supplierId, {date, expectedDate, totalOf(items, scale)}, wireLinesOf(items), notes, std::nullopt);
    const OrderPayload built = co_await building;
    n.payload = built.payload;
    n.key = newUuidV4();
    n.now = now;
    n.queue = queue;
    // Both conditions must hold: the references are all known to the server by whole-number ids,
    // and the device is online now. Otherwise the order is stored and queued without a claim.
    n.sendDirectly = built.direct && isOnlineNow(_sources.connectivity);
    // The id and key are copied out because `n` is moved into the transaction on the next step and
    // must not be read after it.
    const QString id = n.id;
    const QString key = n.key;
    auto write = db->transaction("PurchaseOrderRepository.create", &createIn, std::move(n));
    const std::optional<SyncQueueData> claimed = co_await write;
    if (!claimed)
        co_return id;

    // From here on the order is stored: whatever becomes of the request, the order reaches the
    // server, at once or through the queue.
    bool accepted = false;
    std::optional<QString> serverId;
    // Nothing thrown by the request leaves this method: the caller gets the id of a stored order
    // either way. A handler cannot contain co_await in C++, so the outcome is kept in `accepted`
    // and acted on after the block.
    try {
        debugLog(kComponent, QStringLiteral("POST ") + records::order().create.endpoint);
        // The queued create carries the same key: a create the server took before the process
        // stopped is answered once, not stored twice.
        auto send = sendKeyed(_sources.client, HttpRequest::post(records::order().create.endpoint, built.payload), key);
        const HttpResponse answer = co_await send;
        // An answer that names no id still counts as accepted. The order is then marked synced and
        // keeps whatever server id it had.
        serverId = createdServerId(answer.data);
        accepted = true;
    } catch (const HttpException &e) {
        debugLog(kComponent, QStringLiteral("API error ") + failureText(e));
    } catch (...) {
        debugLog(kComponent, QStringLiteral("direct create failed, queued: ") + exceptionText(std::current_exception()));
    }
    // Gives the claimed entry back so that the queue can send it, under the key that was already
    // tried.
    if (!accepted) {
        auto release = DirectSend::released(queue, *claimed);
        co_await release;
        co_return id;
    }
    debugLog(kComponent, QStringLiteral("SUCCESS serverId=") + serverId.value_or(QStringLiteral("null")));
    try {
        // The rows are marked before the entry is settled. If marking fails, the entry is not
        // completed, and the create remains there to be sent again.
        auto mark = db->transaction("PurchaseOrderRepository.markCreated", &markCreatedIn, id, serverId);
        co_await mark;
        auto settle = DirectSend::accepted(queue, *claimed);
        co_await settle;
    } catch (...) {
        // The server has the order: the claim runs out and the push sends the create again under
        // its key, which the server answers with the order it made.
        debugLog(kComponent, QStringLiteral("marking the sent order failed: ") + exceptionText(std::current_exception()));
    }
    co_return id;
}

QCoro::Task<void> PurchaseOrderRepository::update(QString id, QString supplierId, QDateTime date,
                                                  std::optional<QDateTime> expectedDate,
                                                  std::vector<PurchaseOrderItemInput> items, std::optional<QString> notes)
{
    auto db = _store.db();
    // The checks, including those on the lines, run inside the transaction, in updateIn(). Nothing
    // is sent from here, so the method returns once the edit is stored and queued.
    OrderEdit e{std::move(id),    std::move(supplierId), date,          expectedDate, std::move(items),
                std::move(notes), _sources.clock->now(), _store.queue()};
    auto write = db->transaction("PurchaseOrderRepository.update", &updateIn, std::move(e));
    co_await write;
}

QCoro::Task<void> PurchaseOrderRepository::approve(QString id)
{
    return _step(StatusStep::approve, std::move(id));
}

QCoro::Task<void> PurchaseOrderRepository::cancel(QString id)
{
    return _step(StatusStep::cancel, std::move(id));
}

double purchaseQuantityLeftToInvoice(const PurchaseOrderItem &line)
{
    // Counts from what was received once anything has been, and from what was ordered before that.
    // Of 10 ordered with 1 invoiced, 3 are left if 4 were received and 9 if none were. An excess
    // of invoices gives 0, not a negative quantity.
    const double base = line.receivedQuantity > 0 ? line.receivedQuantity : line.quantity;
    return std::max(0.0, base - line.qtyInvoiced);
}

bool PurchaseOrderRepository::canInvoice(const PurchaseOrderWithItems &order)
{
    // Both the status and the lines must allow it: an approved order whose lines are all fully
    // invoiced gives false, and so does an order without lines.
    const QString &status = order.order.status;
    if (status != PurchaseOrderStatus::approved && status != PurchaseOrderStatus::sent && status != PurchaseOrderStatus::partial
        && status != PurchaseOrderStatus::received)
        return false;
    return std::any_of(order.items.begin(), order.items.end(),
                       [](const PurchaseOrderItem &line) { return purchaseQuantityLeftToInvoice(line) > 0; });
}

bool PurchaseOrderRepository::canReceiveGoods(const PurchaseOrderWithItems &order)
{
    // Unlike canInvoice(), a received order is refused here even if a line is short. Otherwise one
    // open line is enough: 10 ordered and 4 received leaves 6, while 12 received gives −2 and does
    // not count.
    const QString &status = order.order.status;
    if (status != PurchaseOrderStatus::approved && status != PurchaseOrderStatus::sent && status != PurchaseOrderStatus::partial)
        return false;
    return std::any_of(order.items.begin(), order.items.end(),
                       [](const PurchaseOrderItem &line) { return line.quantity - line.receivedQuantity > 0; });
}

QCoro::Task<void> PurchaseOrderRepository::markReceived(QString id)
{
    return _step(StatusStep::receive, std::move(id));
}

QCoro::Task<void> PurchaseOrderRepository::_step(StatusStep step, QString id)
{
    // Only the rule differs between the three steps; the transaction, the send and the settling
    // are shared. A new step needs a case here with at most two starting statuses.
    StepRule rule;
    switch (step) {
    case StatusStep::approve:
        rule = {{QString(PurchaseOrderStatus::draft)}, QString(PurchaseOrderStatus::approved), records::orderApproval().endpoint,
                QStringLiteral("Only draft purchase orders can be approved")};
        break;
    // Cancelling posts to the endpoint that removal also uses, but the order stays on the device
    // with the status cancelled.
    case StatusStep::cancel:
        rule = {{QString(PurchaseOrderStatus::draft), QString(PurchaseOrderStatus::approved)}, QString(PurchaseOrderStatus::cancelled),
                records::order().remove.endpoint, QStringLiteral("Only draft or approved purchase orders can be cancelled")};
        break;
    case StatusStep::receive:
        // The server takes a receipt as an approval of the order.
        rule = {{QString(PurchaseOrderStatus::approved)}, QString(PurchaseOrderStatus::received), records::orderApproval().endpoint,
                QStringLiteral("Only approved purchase orders can be marked as received")};
        break;
    }
    auto db = _store.db();
    auto queue = _store.queue();
    // Read once before the transaction, as it decides inside it whether the entry is claimed for a
    // direct send.
    const bool online = isOnlineNow(_sources.connectivity);
    auto write = db->transaction("PurchaseOrderRepository.status", &stepIn, rule, step == StatusStep::receive, id,
                                 _sources.clock->now(), online, queue);
    const StepPlan plan = co_await write;
    // Without a claim the step is already stored and queued, and the queue sends it.
    if (!plan.claimed)
        co_return;

    // A failed request is not passed to the caller, because the status is already changed on the
    // device. Only a failed approval is logged, with 0 where there is no HTTP status. The flag
    // carries the outcome past the handlers, where co_await is allowed again.
    bool accepted = false;
    try {
        auto send = sendKeyed(_sources.client, HttpRequest::post(rule.endpoint, plan.body), plan.key);
        co_await send;
        accepted = true;
    } catch (const HttpException &e) {
        if (step == StatusStep::approve)
            debugLog(kComponent, QStringLiteral("PO approve error: ") + QString::number(e.statusCode()));
    } catch (...) {
        if (step == StatusStep::approve)
            debugLog(kComponent, QStringLiteral("PO approve error: 0"));
    }
    // Accepted, the entry completes and the order (with its lines) is marked synced with it.
    auto settle = settleDirectSend(queue, *plan.claimed, accepted);
    co_await settle;
}

QCoro::Task<void> PurchaseOrderRepository::remove(QString id)
{
    auto db = _store.db();
    // As with update(), the work is done in the transaction and a removal for the server goes
    // through the queue.
    auto write = db->transaction("PurchaseOrderRepository.delete", &removeIn, std::move(id), _store.queue());
    co_await write;
}

QCoro::Task<std::optional<PurchaseOrder>> PurchaseOrderRepository::getById(QString id) const
{
    return _store.read(&purchaseOrderOn, std::move(id));
}

QCoro::Task<std::vector<PurchaseOrderItem>> PurchaseOrderRepository::getItems(QString orderId) const
{
    return _store.read(&purchaseOrderLinesOn, std::move(orderId));
}

QCoro::Task<std::optional<PurchaseOrderWithItems>> PurchaseOrderRepository::getWithItems(QString id) const
{
    // The header and the lines come from two separate reads. Each lambda copies the id but holds
    // the repository by pointer, so the repository must live until the read is done.
    return readWithLines<PurchaseOrderWithItems>([this, id] { return getById(id); }, [this, id] { return getItems(id); });
}

WatchSubscription PurchaseOrderRepository::watchAll(std::optional<QString> search, std::optional<QString> status,
                                                    PurchaseOrdersHandler onRows, WatchErrorHandler onError) const
{
    auto db = _store.db();
    const auto &o = tableOf<PurchaseOrdersTable>();
    auto query = db->select(o);
    // The search looks at the order number and the status must match as well, since the two
    // conditions are joined by AND. The latest order date comes first.
    const SqlExpression where = containsAnyCase(o.poNumber, search) && equalsChosen(o.status, status);
    query.where(where).orderBy({o.date.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

WatchSubscription PurchaseOrderRepository::watchById(QString id, std::function<void(std::optional<PurchaseOrder>)> onRow,
                                                     WatchErrorHandler onError) const
{
    return watchRowWithId(*_store.db(), tableOf<PurchaseOrdersTable>(), std::move(id), std::move(onRow), std::move(onError));
}

std::shared_ptr<PurchaseOrderRepository> makePurchaseOrderRepository(Ref &ref)
{
    using S = PurchaseSource;
    // Lists the sources that the methods above use: the queue, the HTTP client, the connectivity,
    // the number pool and the clock.
    return std::make_shared<PurchaseOrderRepository>(
        purchaseSources(ref, {S::queue, S::client, S::connectivity, S::numberPool, S::clock}));
}

} // namespace velmora
