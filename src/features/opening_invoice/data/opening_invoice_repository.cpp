/*
 * Keeps opening stock documents in the local database and queues the server calls that mirror
 * them. A document starts as a draft; approving it adds its lines to the stock, cancelling it
 * leaves the stock alone, and both steps are refused for anything but a draft. The public methods
 * check their input and open a transaction, in which a free function changes the rows and queues
 * the call together. Payloads are built from the rows as stored, so rows must be written before
 * the call is queued. After the commit the bump callback is run, and resync queues again what
 * still has to be sent.
 */
#include "features/opening_invoice/data/opening_invoice_repository.h"

#include "core/db/document_placeholders.h"
#include "core/db/document_with_lines.h"
#include "core/db/queued_entity.h"
#include "core/db/query_row.h"
#include "core/db/record_payload.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"
#include "core/utils/finest_product.h"
#include "core/utils/iso_day.h"
#include "core/utils/mapped_rows.h"
#include "core/utils/quantity_millionths.h"

#include <cmath>
#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("OpeningInvoiceRepo");
// The tables a write names are what ties it to the watched queries below, which name
// opening_inventories. A write that changes a header must therefore use a set that contains that
// table, as kStockTables does for the approval.
const TableSet kDocumentTables{QStringLiteral("opening_inventories"), QStringLiteral("opening_inventory_items")};
const TableSet kHeaderTable{QStringLiteral("opening_inventories")};
const TableSet kStockTables{QStringLiteral("products"), QStringLiteral("product_variants"),
                            QStringLiteral("opening_inventories")};

const QString kSelectHeader = QStringLiteral("SELECT * FROM opening_inventories WHERE id = ? LIMIT 1");
// The rowid settles the order of lines with the same product name, so repeated reads and the
// payload list them alike.
const QString kSelectItems =
    QStringLiteral("SELECT * FROM opening_inventory_items WHERE opening_inventory_id = ? ORDER BY product_name ASC, rowid ASC");
// SQL text, not a value: it is joined into the UPDATE statements, so SQLite's clock sets
// updated_at there, in whole seconds like the times create stores.
const QString kNowSeconds = QStringLiteral("CAST(strftime('%s','now') AS INTEGER)");

// The server's calls for a document: the store creates it; the approval and the cancel are steps
// that change it, each to a route of its own.
const QueuedRoute kStoreRoute{QStringLiteral("/opening-inventory/store")};
const QueuedRoute kApproveRoute{QStringLiteral("/opening-inventory/approve")};
const QueuedRoute kCancelRoute{QStringLiteral("/opening-inventory/cancel")};

// Where the store call gets the server id of a reference: a fixed table per kind of reference.
enum class Reference { product, variant, warehouse, currency };

// The table name cannot be a bound parameter, hence one fixed statement for each kind. The return
// after the switch is reached only by a value outside the enum.
QString serverIdQuery(Reference kind)
{
    switch (kind) {
    case Reference::product:
        return QStringLiteral("SELECT server_id FROM products WHERE id = ? LIMIT 1");
    case Reference::variant:
        return QStringLiteral("SELECT server_id FROM product_variants WHERE id = ? LIMIT 1");
    case Reference::warehouse:
        return QStringLiteral("SELECT server_id FROM warehouses WHERE id = ? LIMIT 1");
    case Reference::currency:
        return QStringLiteral("SELECT server_id FROM currencies WHERE id = ? LIMIT 1");
    }
    return {};
}

// A server id as the server's payloads carry it: a number when it reads as one.
// The server's id of the record, else its local id, which the push replaces once the record has
// reached the server.
QCoro::Task<Json> referenceIn(QueryExecutor ex, Reference kind, QString localId)
{
    auto read = ex.customSelect(serverIdQuery(kind), {localId});
    auto row = read.getSingleOrNull();
    const std::optional<QueryRow> found = co_await row;
    // A missing row and a row without a usable server id end the same way: the payload carries the
    // local id.
    const std::optional<QString> serverId =
        found ? wire::presentServerId(found->readNullable<QString>(u"server_id")) : std::nullopt;
    co_return serverId ? wire::id(*serverId) : toJson(localId);
}

QCoro::Task<std::optional<OpeningInvoice>> headerIn(QueryExecutor ex, QString id)
{
    return selectRecord<OpeningInvoice>(ex, kSelectHeader, {std::move(id)});
}

QCoro::Task<std::vector<OpeningInvoiceItem>> itemsIn(QueryExecutor ex, QString id)
{
    return selectRecords<OpeningInvoiceItem>(ex, kSelectItems, {std::move(id)});
}

// The documents newest first; every status for none or an empty one.
struct ListQuery {
    QString sql;
    SqlArgs args;
};

// created_at holds whole seconds, so two documents made within the same second tie; the higher
// rowid, the later insert, then comes first.
ListQuery listQuery(const std::optional<QString> &status)
{
    const QString order = QStringLiteral(" ORDER BY created_at DESC, rowid DESC");
    if (status && !status->isEmpty())
        return {QStringLiteral("SELECT * FROM opening_inventories WHERE status = ?") + order, {*status}};
    return {QStringLiteral("SELECT * FROM opening_inventories") + order, {}};
}

// The calendar day in the device's time zone, with month and day padded to two digits, such as
// 2024-03-05. At UTC+3 a moment stored as 22:30 UTC on 4 March is sent as 5 March, the day the
// user saw.
QString payloadDate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QString::number(day.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(day.month(), 2, 10, QLatin1Char('0'))
         + QLatin1Char('-') + QStringLiteral("%1").arg(day.day(), 2, 10, QLatin1Char('0'));
}

// Tests for emptiness only; a text of blanks counts as filled here, unlike in _coerce.
bool filled(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

struct StoreCall {
    Json payload;
    std::optional<QString> idempotencyKey; // the document's own, when it holds one
};

// The store call of the document as the tables hold it; none when the header is missing.
QCoro::Task<std::optional<StoreCall>> storeCallIn(QueryExecutor ex, QString id)
{
    auto readHeader = headerIn(ex, id);
    const std::optional<OpeningInvoice> header = co_await readHeader;
    if (!header)
        co_return std::nullopt;
    // Read by a statement of its own, as OpeningInvoice::fromRow does not carry the key. A blank
    // key counts as none.
    auto readKey = ex.customSelect(QStringLiteral("SELECT idempotency_key FROM opening_inventories WHERE id = ?"), {id});
    auto keyRow = readKey.getSingleOrNull();
    const std::optional<QueryRow> keyFound = co_await keyRow;
    StoreCall call;
    call.idempotencyKey = keyFound ? OpeningInvoiceRepository::_coerce(keyFound->readNullable<QString>(u"idempotency_key"))
                                   : std::nullopt;

    auto readItems = itemsIn(ex, id);
    const std::vector<OpeningInvoiceItem> items = co_await readItems;
    Json lines = Json::array();
    for (const OpeningInvoiceItem &item : items) {
        Json line = Json::object();
        auto product = referenceIn(ex, Reference::product, item.productId);
        line["product_id"] = co_await product;
        // The server counts whole units; the tables keep what was entered.
        line["quantity"] = qint64(std::llround(item.quantity));
        line["unit_cost"] = item.unitCost;
        // Two ways to say "nothing": notes are sent as an explicit null, while the variant,
        // warehouse, batch and dates below leave their key out altogether.
        line["notes"] = item.notes ? toJson(*item.notes) : Json();
        if (item.variantId) {
            auto variant = referenceIn(ex, Reference::variant, *item.variantId);
            line["variant_id"] = co_await variant;
        }
        if (filled(item.warehouseId)) {
            auto warehouse = referenceIn(ex, Reference::warehouse, *item.warehouseId);
            line["warehouse_id"] = co_await warehouse;
        }
        if (filled(item.batchNumber))
            line["batch_number"] = toJson(*item.batchNumber);
        if (filled(item.expiryDate))
            line["expiry_date"] = toJson(*item.expiryDate);
        if (filled(item.manufactureDate))
            line["manufacture_date"] = toJson(*item.manufactureDate);
        lines.push_back(std::move(line));
    }

    Json payload = Json::object();
    // Names the document by its local id, whatever the server id may be.
    payload["local_id"] = toJson(header->id);
    payload["inventory_number"] = toJson(header->inventoryNumber);
    payload["inventory_date"] = toJson(payloadDate(header->inventoryDate));
    payload["description"] = header->description ? toJson(*header->description) : Json();
    payload["items"] = std::move(lines);
    if (header->currencyId) {
        auto currency = referenceIn(ex, Reference::currency, *header->currencyId);
        payload["currency_id"] = co_await currency;
        // A rate goes out only along with a currency and only above zero; a rate of 0 is left out
        // of the payload, not sent as a rate.
        if (header->exchangeRate && *header->exchangeRate > 0)
            payload["exchange_rate"] = *header->exchangeRate;
    }
    if (call.idempotencyKey)
        payload["idempotency_key"] = toJson(*call.idempotencyKey);
    call.payload = std::move(payload);
    co_return call;
}

// Builds the payload from the tables at the moment of the call, so later changes to the rows are
// not in it. A document without a header queues nothing and raises no error.
QCoro::Task<void> enqueueStoreIn(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, QString id)
{
    auto build = storeCallIn(ex, id);
    const std::optional<StoreCall> call = co_await build;
    if (!call)
        co_return;
    SyncEnqueueOptions options;
    // The same key travels twice, in the queue entry's options and inside the payload.
    options.idempotencyKey = call->idempotencyKey;
    auto enqueue = enqueueRecord(ex, std::move(queue), OpeningInvoiceRepository::entityType, id, QString(SyncOperation::create),
                                 kStoreRoute, call->payload, std::move(options));
    co_await enqueue;
}

// The document as the approve and cancel calls name it: the server's id, or the local one until
// the store has brought the server's back.
Json documentReference(const OpeningInvoice &header)
{
    const std::optional<QString> serverId = wire::presentServerId(header.serverId);
    return serverId ? wire::id(*serverId) : toJson(header.id);
}

// Approve and cancel share this form: an update entry whose payload is nothing but the document's
// id. The entry itself is filed under the local id, which is how cancelIn and requeueIn find a
// document's entries again.
QCoro::Task<void> enqueueStepIn(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header, QueuedRoute route,
                                std::optional<QString> key)
{
    const Json payload = {{"id", documentReference(header)}};
    SyncEnqueueOptions options;
    options.idempotencyKey = std::move(key);
    auto enqueue = enqueueRecord(ex, std::move(queue), OpeningInvoiceRepository::entityType, header.id,
                                 QString(SyncOperation::update), std::move(route), payload, std::move(options));
    co_await enqueue;
}

// The key is derived from the document's id, so queuing the approval a second time gives the same
// key as the first.
QCoro::Task<void> enqueueApproveIn(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header)
{
    auto step = enqueueStepIn(ex, std::move(queue), header, kApproveRoute,
                              QStringLiteral("approve-opening-") + header.id);
    co_await step;
}

// The caller decides on the key: cancelIn derives one from the document's id, requeueIn passes
// none.
QCoro::Task<void> enqueueCancelIn(QueryExecutor ex, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header,
                                  std::optional<QString> key)
{
    auto step = enqueueStepIn(ex, std::move(queue), header, kCancelRoute, std::move(key));
    co_await step;
}

} // namespace

// Used both for the cost stored with a line and for the header's total, so the two rest on the
// same multiplication. 3 at 2.50 and 2 at 4.00 give 7.50 and 8.00, and a total of 15.50.
Money openingLineCost(double quantity, double unitCost)
{
    return finestProduct(unitCost, quantity);
}

namespace {

// What create has settled before the transaction opens: the texts are normalised, the number is
// taken and the total is summed, which leaves createIn with little but writing.
struct NewDocument {
    QString id;
    QString number;
    QString idempotencyKey;
    qint64 now = 0;
    qint64 date = 0;
    std::optional<QString> description;
    Money total = Money::zero(0);
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<QString> defaultWarehouseId;
    std::vector<OpeningInvoiceLineInput> lines;
};

// Header, lines and queue entry are written in one transaction, so a failure leaves none of them
// behind. The document begins as an unsynced draft without a server id, and no stock changes until
// approveIn.
QCoro::Task<void> createIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, NewDocument d)
{
    auto header = tx.customUpdate(
        QStringLiteral("INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date, description, total_value, "
                       "status, synced, idempotency_key, currency_id, exchange_rate, created_at, updated_at) "
                       "VALUES (?, NULL, ?, ?, ?, ?, 'draft', 0, ?, ?, ?, ?, ?)"),
        {d.id, d.number, d.date, SqlValue(d.description), d.total.toDouble(), d.idempotencyKey, SqlValue(d.currencyId),
         SqlValue(d.exchangeRate), d.now, d.now},
        kDocumentTables);
    co_await header;
    for (const OpeningInvoiceLineInput &line : d.lines) {
        // A line's own warehouse wins; a missing or blank one takes the document's default. With
        // the default W1, a line naming W2 keeps W2 and a line holding only spaces gets W1.
        // Without a default the column stays NULL.
        const std::optional<QString> warehouse = OpeningInvoiceRepository::_coerce(line.warehouseId) ? line.warehouseId
                                                                                                     : d.defaultWarehouseId;
        const std::optional<QString> batch = line.batchNumber && !line.batchNumber->isEmpty() ? line.batchNumber : std::nullopt;
        auto insert = tx.customUpdate(
            QStringLiteral("INSERT INTO opening_inventory_items (id, opening_inventory_id, server_id, product_id, product_name, "
                           "variant_id, quantity, unit_cost, total_cost, notes, warehouse_id, batch_number, expiry_date, "
                           "manufacture_date) VALUES (?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {newUuidV4(), d.id, line.productId, line.productName, SqlValue(line.variantId), line.quantity, line.unitCost,
             openingLineCost(line.quantity, line.unitCost).toDouble(), SqlValue(line.notes), SqlValue(warehouse), SqlValue(batch),
             SqlValue(OpeningInvoiceLineInput::ymd(line.expiryDate)), SqlValue(OpeningInvoiceLineInput::ymd(line.manufactureDate))},
            kDocumentTables);
        co_await insert;
    }
    // Has to come after the last line is inserted: the payload is read back from the tables, and
    // an earlier call would send a document with missing items.
    auto enqueue = enqueueStoreIn(tx, std::move(queue), d.id);
    co_await enqueue;
}

// (old quantity × old price + added quantity × its cost) ÷ the new quantity; the added cost when
// nothing was held before or none is held after, as a purchase takes it: goods sold short of the
// stock were never bought, and averaging them in would have 10 at 4 onto -5 at 0 cost 8.
double weightedAverage(double oldQuantity, double oldPrice, double addedQuantity, double addedCost)
{
    // With 10 held at 4 and 30 added at 8, the new quantity is 40 and the price (40 + 240) ÷ 40 =
    // 7. The test for a positive quantity also keeps the division away from zero.
    const double quantity = oldQuantity + addedQuantity;
    return quantity > 0 && oldQuantity > 0 ? (oldQuantity * oldPrice + addedQuantity * addedCost) / quantity : addedCost;
}

// Stock is read inside the loop, not once beforehand, so a product that appears on two lines
// builds on the first result: from nothing held, 10 at 4 and then 10 at 6 end as 20 at a price of
// 5.
QCoro::Task<void> approveIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header,
                            std::vector<OpeningInvoiceItem> items)
{
    for (const OpeningInvoiceItem &item : items) {
        // A line with a variant counts twice, for the variant here and for its product below. If
        // the variant's row is gone, this part is skipped and the product still receives the
        // quantity.
        if (item.variantId) {
            auto readVariant = tx.customSelect(
                QStringLiteral("SELECT quantity, purchase_price FROM product_variants WHERE id = ? LIMIT 1"), {*item.variantId});
            auto variantRow = readVariant.getSingleOrNull();
            const std::optional<QueryRow> variant = co_await variantRow;
            if (variant) {
                const double quantity = variant->readNullable<double>(u"quantity").value_or(0.0);
                const double price = variant->readNullable<double>(u"purchase_price").value_or(0.0);
                auto write = tx.customUpdate(
                    QStringLiteral("UPDATE product_variants SET quantity = ?, purchase_price = ?, synced = 0 WHERE id = ?"),
                    {toMillionth(quantity + item.quantity), weightedAverage(quantity, price, item.quantity, item.unitCost), *item.variantId},
                    kStockTables);
                co_await write;
            }
        }
        auto readProduct =
            tx.customSelect(QStringLiteral("SELECT quantity, purchase_price FROM products WHERE id = ? LIMIT 1"), {item.productId});
        auto productRow = readProduct.getSingleOrNull();
        const std::optional<QueryRow> product = co_await productRow;
        // An unknown product does not stop the approval: the loop goes on with the next line, and
        // a change already made to the variant stays.
        if (!product)
            continue;
        const double quantity = product->readNullable<double>(u"quantity").value_or(0.0);
        const double price = product->readNullable<double>(u"purchase_price").value_or(0.0);
        // With a variant the cost belongs to the variant alone, so the product keeps its price and
        // only its quantity grows.
        const double newPrice = item.variantId ? price : weightedAverage(quantity, price, item.quantity, item.unitCost);
        auto write = tx.customUpdate(QStringLiteral("UPDATE products SET quantity = ?, purchase_price = ?, synced = 0 WHERE id = ?"),
                                     {toMillionth(quantity + item.quantity), newPrice, item.productId}, kStockTables);
        co_await write;
    }
    // The mark commits together with the stock changes, so the document is not approved with half
    // of its lines applied.
    auto mark = tx.customUpdate(QStringLiteral("UPDATE opening_inventories SET status = 'approved', synced = 0, updated_at = ")
                                    + kNowSeconds + QStringLiteral(" WHERE id = ?"),
                                {header.id}, kStockTables);
    co_await mark;
    // The header passed on was read before the update and still says draft; that does no harm,
    // since the queued step uses only its ids.
    auto enqueue = enqueueApproveIn(tx, std::move(queue), header);
    co_await enqueue;
}

// Ends in one of three ways: a cancel queued for a document the server knows, a cancel queued
// behind a store that is already on its way, or no call at all when the store could still be
// withdrawn. In the first two the document stays unsynced.
QCoro::Task<void> cancelIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header)
{
    auto mark = tx.customUpdate(QStringLiteral("UPDATE opening_inventories SET status = 'cancelled', synced = 0, updated_at = ")
                                    + kNowSeconds + QStringLiteral(" WHERE id = ?"),
                                {header.id}, kDocumentTables);
    co_await mark;
    const QString key = QStringLiteral("cancel-opening-") + header.id;
    if (wire::presentServerId(header.serverId)) {
        auto enqueue = enqueueCancelIn(tx, std::move(queue), header, key);
        co_await enqueue;
        co_return;
    }
    // The server never had it: its waiting store is taken back, else a draft would reach the server
    // that the device has cancelled.
    auto withdraw = withdrawUnsentEntries(tx, OpeningInvoiceRepository::entityType, header.id);
    const SyncWithdrawal taken = co_await withdraw;
    if (taken.inFlight > 0) {
        // The store is on its way and the server will have the draft: the cancel follows it, naming
        // the document by its local id until the server's id is written back.
        auto enqueue = enqueueCancelIn(tx, std::move(queue), header, key);
        co_await enqueue;
        co_return;
    }
    // Nothing of it is owed to the server any more.
    auto settled = tx.customUpdate(QStringLiteral("UPDATE opening_inventories SET synced = 1 WHERE id = ?"), {header.id},
                                   kDocumentTables);
    co_await settled;
    debugLog(kComponent, QStringLiteral("cancel of unsent ") + header.id + QStringLiteral(" — local only"));
}

// What a resync queues for a document that has no entry left.
QCoro::Task<bool> requeueIn(Transaction tx, std::shared_ptr<SyncQueueDao> queue, OpeningInvoice header)
{
    auto count = tx.customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM sync_queue WHERE entity_id = ? AND entity_type = ?"),
                                 {header.id, OpeningInvoiceRepository::entityType});
    auto counted = count.getSingle();
    const QueryRow entries = co_await counted;
    if (entries.read<qint64>(u"n") > 0) {
        // Asked for by the user: sent at the next push, not after the back-off of earlier failures.
        auto revive = tx.customUpdate(QStringLiteral("UPDATE sync_queue SET status = 'pending', retry_count = 0, error_message = NULL, "
                                                     "next_attempt_at = NULL WHERE entity_id = ? AND entity_type = ?"),
                                      {header.id, OpeningInvoiceRepository::entityType}, TableSet{QStringLiteral("sync_queue")});
        co_await revive;
        co_return true;
    }
    // Without a server id the store is what is missing, so the document is queued from its
    // beginning; with one, only the step that its status stands for is queued.
    const bool known = wire::presentServerId(header.serverId).has_value();
    if (!known) {
        // Cancelled before the server had it: there is nothing to send.
        if (header.status == OpeningInvoiceStatus::cancelled)
            co_return false;
        // The payload is built anew from the tables, with the idempotency key stored at creation,
        // so a repeated store carries the same key as the first.
        auto store = enqueueStoreIn(tx, queue, header.id);
        co_await store;
        // Its approval follows the store, or the server would keep a draft the device has applied.
        if (header.status == OpeningInvoiceStatus::approved) {
            auto approve = enqueueApproveIn(tx, queue, header);
            co_await approve;
        }
        co_return true;
    }
    if (header.status == OpeningInvoiceStatus::approved) {
        auto approve = enqueueApproveIn(tx, queue, header);
        co_await approve;
    } else if (header.status == OpeningInvoiceStatus::cancelled) {
        auto cancel = enqueueCancelIn(tx, queue, header, std::nullopt);
        co_await cancel;
    }
    co_return true;
}

// The header of a document a step may take, refused unless it is still a draft.
QCoro::Task<OpeningInvoice> draftHeaderIn(QueryExecutor ex, QString id, QString verb)
{
    auto readHeader = headerIn(ex, id);
    const std::optional<OpeningInvoice> header = co_await readHeader;
    if (!header)
        throw OpeningInvoiceValidationException(QStringLiteral("Opening invoice not found"));
    if (header->status != OpeningInvoiceStatus::draft)
        throw OpeningInvoiceValidationException(QStringLiteral("Only draft opening invoices can be ") + verb);
    co_return *header;
}

} // namespace

// The base class is initialised before _message, so the text is still whole when it is joined to
// the prefix and is moved away only afterwards. what() has the prefix, _message the bare text.
OpeningInvoiceValidationException::OpeningInvoiceValidationException(QString message)
    : std::runtime_error(QString(QStringLiteral("OpeningInvoiceValidationException: ") + message).toStdString())
    , _message(std::move(message))
{
}

// Only the id is read as a required column; the others may be NULL and then fall back to an empty
// text, zero or none. A missing date becomes the start of 1970.
OpeningInvoice OpeningInvoice::fromRow(const QueryRow &row)
{
    OpeningInvoice out;
    out.id = row.read<QString>(u"id");
    out.serverId = row.readNullable<QString>(u"server_id");
    out.inventoryNumber = row.readNullable<QString>(u"inventory_number").value_or(QString());
    out.inventoryDate = QDateTime::fromSecsSinceEpoch(row.readNullable<qint64>(u"inventory_date").value_or(0)).toLocalTime();
    out.description = row.readNullable<QString>(u"description");
    out.totalValue = row.readNullable<double>(u"total_value").value_or(0.0);
    // A row without a status is read as a draft, which means draftHeaderIn lets it be approved or
    // cancelled.
    out.status = row.readNullable<QString>(u"status").value_or(OpeningInvoiceStatus::draft);
    out.synced = row.readNullable<qint64>(u"synced").value_or(0) == 1;
    out.currencyId = row.readNullable<QString>(u"currency_id");
    out.exchangeRate = row.readNullable<double>(u"exchange_rate");
    return out;
}

// As with the header, only the id is required. The expiry and manufacture dates stay texts, as
// OpeningInvoiceLineInput::ymd wrote them, and go into the payload unchanged.
OpeningInvoiceItem OpeningInvoiceItem::fromRow(const QueryRow &row)
{
    OpeningInvoiceItem out;
    out.id = row.read<QString>(u"id");
    out.productId = row.readNullable<QString>(u"product_id").value_or(QString());
    out.productName = row.readNullable<QString>(u"product_name").value_or(QString());
    out.variantId = row.readNullable<QString>(u"variant_id");
    out.quantity = row.readNullable<double>(u"quantity").value_or(0.0);
    out.unitCost = row.readNullable<double>(u"unit_cost").value_or(0.0);
    out.totalCost = row.readNullable<double>(u"total_cost").value_or(0.0);
    out.notes = row.readNullable<QString>(u"notes");
    out.warehouseId = row.readNullable<QString>(u"warehouse_id");
    out.batchNumber = row.readNullable<QString>(u"batch_number");
    out.expiryDate = row.readNullable<QString>(u"expiry_date");
    out.manufactureDate = row.readNullable<QString>(u"manufacture_date");
    return out;
}

// An invalid QDate is treated like a missing one, so the column gets NULL and not the text of a
// date that does not exist.
std::optional<QString> OpeningInvoiceLineInput::ymd(const std::optional<QDate> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return isoDay(*date);
}

// The readers for _store are made from _services, not from the parameter, which has been moved
// from by then. Members are initialised in the order of their declaration, so _services has to be
// declared before _store.
OpeningInvoiceRepository::OpeningInvoiceRepository(Services services)
    : _services(std::move(services))
    // An empty reader stays empty, so a missing source is refused rather than called.
    , _store(QStringLiteral("OpeningInvoiceRepository"),
             _services.database ? RepositorySources::DatabaseReader(_services.database) : nullptr,
             _services.queue ? RepositorySources::QueueReader(_services.queue) : nullptr)
{
    // A clock can be supplied by the caller; without one the system's is used, so the methods
    // below call it without a check.
    if (!_services.clock)
        _services.clock = std::make_shared<SystemClock>();
}

// Blank text counts as none, but other text comes back untouched: " A1 " keeps its spaces.
std::optional<QString> OpeningInvoiceRepository::_coerce(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// The callback is optional. The writing methods call it after awaiting their transaction, so
// whoever it informs finds the committed rows.
void OpeningInvoiceRepository::_bump() const
{
    if (_services.bump)
        _services.bump();
}

QCoro::Task<QString> OpeningInvoiceRepository::_nextNumber()
{
    // Numbering never fails a document: whatever goes wrong with the pool, the "OI-" number stands in.
    const int year = _services.clock->now().toLocalTime().date().year();
    return pooledNumber(_services.numberPool, QStringLiteral("opening_inventory"), QStringLiteral("opening"),
                        [year] { return openingInventoryPlaceholder(year); }, kComponent,
                        QStringLiteral("number pool failed, using placeholder: "));
}

// Checks the lines before anything is read or written, so a refused document uses up no number.
// The result is the local id; the server's id is not known yet.
QCoro::Task<QString> OpeningInvoiceRepository::create(QDateTime date, std::optional<QString> description,
                                                      std::vector<OpeningInvoiceLineInput> lines,
                                                      std::optional<QString> currencyId, std::optional<double> exchangeRate,
                                                      std::optional<QString> defaultWarehouseId)
{
    if (lines.empty())
        throw OpeningInvoiceValidationException(QStringLiteral("Opening invoice must have at least one line"));
    for (const OpeningInvoiceLineInput &line : lines) {
        // Written as a negation so that NaN is refused too, since a comparison with NaN is false.
        if (!(line.quantity > 0))
            throw OpeningInvoiceValidationException(QStringLiteral("Quantity must be > 0 for ") + line.productName);
        // The server counts an opening line in whole units: a fraction would be sent as another
        // quantity than this device adds to its stock at the approval.
        if (line.quantity != std::trunc(line.quantity))
            throw OpeningInvoiceValidationException(QStringLiteral("Quantity must be a whole number for ") + line.productName);
        if (line.unitCost < 0)
            throw OpeningInvoiceValidationException(QStringLiteral("Unit cost must be ≥ 0 for ") + line.productName);
    }

    // Held in local variables so that the database and the queue stay alive while the coroutine is
    // suspended.
    std::shared_ptr<AppDatabase> db = _store.db();
    std::shared_ptr<SyncQueueDao> queue = _store.queue();
    NewDocument d;
    d.id = newUuidV4();
    // Taken before the transaction (the pool writes through the database object): a failed insert
    // still uses the number up.
    auto numbering = _nextNumber();
    d.number = co_await numbering;
    d.idempotencyKey = newUuidV4();
    d.now = _services.clock->now().toSecsSinceEpoch();
    d.date = date.toSecsSinceEpoch();
    d.description = std::move(description);
    // Has to run before the lines are moved into the document below.
    for (const OpeningInvoiceLineInput &line : lines)
        d.total += openingLineCost(line.quantity, line.unitCost);
    d.currencyId = currencyId && !currencyId->isEmpty() ? currencyId : std::nullopt;
    // A rate means nothing without its currency, so it is dropped when none is given or the
    // currency is an empty text.
    d.exchangeRate = d.currencyId ? exchangeRate : std::nullopt;
    d.defaultWarehouseId = defaultWarehouseId && !defaultWarehouseId->isEmpty() ? defaultWarehouseId : std::nullopt;
    d.lines = std::move(lines);
    // Copied first, because the document is moved into the transaction on the next line and the id
    // is still needed for the result.
    const QString id = d.id;
    auto write = db->transaction("OpeningInvoiceRepository.create", &createIn, queue, std::move(d));
    co_await write;
    _bump();
    co_return id;
}

// Applies the document to the stock by way of approveIn. The header and the items are read first
// and handed over, so approveIn itself reads only the stock rows.
QCoro::Task<void> OpeningInvoiceRepository::approve(QString id)
{
    std::shared_ptr<AppDatabase> db = _store.db();
    std::shared_ptr<SyncQueueDao> queue = _store.queue();
    auto readHeader = draftHeaderIn(*db, id, QStringLiteral("approved"));
    const OpeningInvoice header = co_await readHeader;
    auto readItems = itemsIn(*db, id);
    std::vector<OpeningInvoiceItem> items = co_await readItems;
    // Without items an approval would change no stock and yet close the document, so it is refused
    // and the draft stays.
    if (items.empty())
        throw OpeningInvoiceValidationException(QStringLiteral("Opening invoice has no items"));
    auto write = db->transaction("OpeningInvoiceRepository.approve", &approveIn, queue, header, std::move(items));
    co_await write;
    _bump();
}

// Unlike an approval, this accepts a draft without items, as cancelIn touches only the header and
// the queue.
QCoro::Task<void> OpeningInvoiceRepository::cancel(QString id)
{
    std::shared_ptr<AppDatabase> db = _store.db();
    std::shared_ptr<SyncQueueDao> queue = _store.queue();
    auto readHeader = draftHeaderIn(*db, id, QStringLiteral("cancelled"));
    const OpeningInvoice header = co_await readHeader;
    auto write = db->transaction("OpeningInvoiceRepository.cancel", &cancelIn, queue, header);
    co_await write;
    _bump();
}

// Reports by its result and not by exceptions: the reads, the queue and the transaction all sit
// inside the try, and a failure in them comes back as an outcome with its text. The callback runs
// only if something was queued.
QCoro::Task<OpeningInvoiceResyncResult> OpeningInvoiceRepository::resync(QString id)
{
    std::optional<OpeningInvoice> header;
    try {
        std::shared_ptr<AppDatabase> db = _store.db();
        auto readHeader = headerIn(*db, id);
        header = co_await readHeader;
        if (!header)
            co_return OpeningInvoiceResyncResult{OpeningInvoiceResyncOutcome::notFound, std::nullopt};
        // The flag alone is not enough. A draft cancelled before it was sent is marked synced but
        // has no server id; it goes on to requeueIn, which finds nothing to send and leads to the
        // same outcome below.
        if (header->synced && wire::presentServerId(header->serverId))
            co_return OpeningInvoiceResyncResult{OpeningInvoiceResyncOutcome::alreadySynced, std::nullopt};
        std::shared_ptr<SyncQueueDao> queue = _store.queue();
        auto write = db->transaction("OpeningInvoiceRepository.resync", &requeueIn, queue, *header);
        const bool queued = co_await write;
        if (!queued)
            co_return OpeningInvoiceResyncResult{OpeningInvoiceResyncOutcome::alreadySynced, std::nullopt};
    } catch (...) {
        const QString text = exceptionText(std::current_exception());
        debugLog(kComponent, QStringLiteral("resync of ") + id + QStringLiteral(" failed: ") + text);
        co_return OpeningInvoiceResyncResult{OpeningInvoiceResyncOutcome::failed, text};
    }
    _bump();
    co_return OpeningInvoiceResyncResult{OpeningInvoiceResyncOutcome::requeued, std::nullopt};
}

// No status and an empty one both list the whole table. Awaiting here, instead of returning the
// task, keeps the local database pointer alive until the read is done.
QCoro::Task<std::vector<OpeningInvoice>> OpeningInvoiceRepository::getAll(std::optional<QString> status) const
{
    std::shared_ptr<AppDatabase> db = _store.db();
    ListQuery list = listQuery(status);
    auto read = selectRecords<OpeningInvoice>(*db, std::move(list.sql), std::move(list.args));
    co_return co_await read;
}

// Names the header table alone, since the query reads no other. The same listQuery serves getAll,
// so both give the same rows in the same order.
WatchSubscription OpeningInvoiceRepository::watchAll(std::optional<QString> status,
                                                     std::function<void(std::vector<OpeningInvoice>)> onRows,
                                                     WatchErrorHandler onError) const
{
    std::shared_ptr<AppDatabase> db = _store.db();
    ListQuery list = listQuery(status);
    return db->customSelect(std::move(list.sql), std::move(list.args), kHeaderTable)
        .watch(mappedRows(std::move(onRows), &OpeningInvoice::fromRow), std::move(onError));
}

QCoro::Task<std::optional<OpeningInvoice>> OpeningInvoiceRepository::getById(QString id) const
{
    std::shared_ptr<AppDatabase> db = _store.db();
    auto read = headerIn(*db, std::move(id));
    co_return co_await read;
}

QCoro::Task<std::vector<OpeningInvoiceItem>> OpeningInvoiceRepository::getItems(QString id) const
{
    std::shared_ptr<AppDatabase> db = _store.db();
    auto read = itemsIn(*db, std::move(id));
    co_return co_await read;
}

// The id is copied into both functions because the task can run on after this call has returned.
// They also hold this, so the repository has to outlive the task.
QCoro::Task<std::optional<OpeningInvoiceWithItems>> OpeningInvoiceRepository::getWithItems(QString id) const
{
    return readWithLines<OpeningInvoiceWithItems>([this, id] { return getById(id); }, [this, id] { return getItems(id); });
}

// The query yields one row at most. An id that is not in the table reaches the callback as none,
// so a listener has to expect that as well as a header.
WatchSubscription OpeningInvoiceRepository::watchHeader(QString id, std::function<void(std::optional<OpeningInvoice>)> onHeader,
                                                        WatchErrorHandler onError) const
{
    std::shared_ptr<AppDatabase> db = _store.db();
    return db->customSelect(kSelectHeader, {std::move(id)}, kHeaderTable)
        .watch(
            [onHeader = std::move(onHeader)](std::vector<QueryRow> rows) {
                onHeader(rows.empty() ? std::nullopt : std::optional<OpeningInvoice>(OpeningInvoice::fromRow(rows.front())));
            },
            std::move(onError));
}

} // namespace velmora
