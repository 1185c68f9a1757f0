#include "features/returns/data/return_repository.h"

#include "core/api/api_providers.h"
#include "core/api/endpoints.h"
#include "core/api/http_client.h"
#include "core/db/database_error.h"
#include "core/db/document_with_lines.h"
#include "core/db/equals_chosen.h"
#include "core/db/ledger_values.h"
#include "core/db/record_payload.h"
#include "core/db/sync_queue_status.h"
#include "core/platform/cancel_token.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/number_pool/pooled_number.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/direct_send.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/push/keyed_send.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/providers/base_scale_reader.h"
#include "features/orders/data/sale_give_back.h"
#include "features/vouchers/data/voucher_repository.h"
#include "features/warehouses/data/stock_movement.h"
#include "features/warehouses/quantity_text.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

namespace velmora {

namespace {

const DebugChannel note{QStringLiteral("ReturnRepo")};
const QString kPurchaseEntity = QStringLiteral("purchase_return");
const QString kSalesEntity = QStringLiteral("sales_return");

// A line of one step of the repository's, told apart by its tag ("ReturnRepo[SR-create]").
void noteOf(const QString &tag, const QString &message)
{
    debugLog(note.component() + QStringLiteral("[") + tag + QStringLiteral("]"), message);
}

// Table key → table. Only these names ever reach the SQL.
const std::map<QString, QString> &referenceTables()
{
    static const std::map<QString, QString> kTables = {
        {QStringLiteral("contacts"), QStringLiteral("contacts")},
        {QStringLiteral("products"), QStringLiteral("products")},
        {QStringLiteral("orders"), QStringLiteral("orders")},
        {QStringLiteral("purchaseInvoices"), QStringLiteral("purchase_invoices")},
        {QStringLiteral("productVariants"), QStringLiteral("product_variants")},
        {QStringLiteral("warehouses"), QStringLiteral("warehouses")},
    };
    return kTables;
}

// A record a return names, as the device holds it.
struct Reference {
    bool exists = false;
    std::optional<QString> serverId; // non-blank, as stored
};

QCoro::Task<Reference> lookupReference(QueryExecutor executor, QString tableKey, QString localId)
{
    const auto table = referenceTables().find(tableKey);
    if (table == referenceTables().end())
        co_return Reference{};
    // The table name comes from the fixed map above.
    auto query = executor.customSelect(QStringLiteral("SELECT server_id FROM ") + table->second + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                       {localId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return Reference{};
    const std::optional<QString> stored = row->readNullable<QString>(u"server_id");
    Reference out{true, std::nullopt};
    if (stored && !stored->trimmed().isEmpty())
        out.serverId = *stored;
    co_return out;
}

QString valueText(const Json &value)
{
    return value.is_string() ? jsonString(value) : toJsonText(value);
}

QString typeName(const Json &value)
{
    return value.is_number_integer() ? QStringLiteral("int") : QStringLiteral("String");
}

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString dateText(const QDateTime &date)
{
    return date.toLocalTime().date().toString(Qt::ISODate);
}

// The document's total and tax: the plain sums of the lines, exact at the finest money scale.
struct Totals {
    Money total = Money::zero(Money::kMaxScale);
    Money tax = Money::zero(Money::kMaxScale);
};

// Each line's total is money at the currency's places, rounded once where it is worked out; the
// return's total and tax are the sums of what its lines store.
Totals totalsOf(const std::vector<ReturnItemInput> &items, int scale)
{
    Totals t{Money::zero(scale), Money::zero(scale)};
    for (const auto &item : items) {
        t.total += item.total().rounded(scale);
        t.tax += Money::fromDouble(item.tax, scale);
    }
    return t;
}

void validateLines(const std::vector<ReturnItemInput> &items, const QString &emptyMessage)
{
    if (items.empty())
        throw ReturnValidationException(emptyMessage);
    for (const auto &item : items) {
        if (item.productId.trimmed().isEmpty())
            throw ReturnValidationException(
                QStringLiteral("One of the items has no product reference. Please refresh the invoice and retry."));
        // A line of nothing or less would move stock and money the wrong way round.
        if (!(item.quantity > 0))
            throw ReturnValidationException(item.productName + QStringLiteral(": the quantity must be more than 0"));
    }
}

// What a new return sends, and whether every record it names already has a server id.
struct CreateBody {
    Json body;
    bool allResolved = true;
};

// A reference of the header: its server id when it has one; otherwise its local id, for the push
// to exchange once the record has reached the server, which rules the direct send out. A record
// the device does not hold can never be exchanged: it is left out (and rules the send out too).
QCoro::Task<void> addHeaderReference(QueryExecutor executor, Json *body, bool *allResolved, const char *key, QString tableKey,
                                     std::optional<QString> localId)
{
    if (!localId)
        co_return;
    auto lookup = lookupReference(executor, tableKey, *localId);
    const Reference ref = co_await lookup;
    if (ref.serverId) {
        (*body)[key] = wire::id(*ref.serverId);
        co_return;
    }
    *allResolved = false;
    if (ref.exists)
        (*body)[key] = toJson(*localId);
}

QCoro::Task<Json> requestLines(QueryExecutor executor, std::vector<ReturnItemInput> items, bool *allResolved, bool withCost,
                               QString logTag)
{
    Json lines = Json::array();
    for (const auto &item : items) {
        auto lookup = lookupReference(executor, QStringLiteral("products"), item.productId);
        const Reference product = co_await lookup;
        Json line = Json::object();
        line["product_id"] = product.serverId ? wire::id(*product.serverId) : toJson(item.productId);
        if (!product.serverId)
            *allResolved = false;
        // The variant's stock is what comes back (or goes out): without it the server moves the
        // product's own and the tills' variant stocks drift from the server's. A variant the
        // server does not know yet goes by its local id, which the push exchanges.
        if (item.variantId && !item.variantId->isEmpty()) {
            auto variantLookup = lookupReference(executor, QStringLiteral("productVariants"), *item.variantId);
            const Reference variant = co_await variantLookup;
            if (variant.serverId) {
                line["variant_id"] = wire::id(*variant.serverId);
            } else if (variant.exists) {
                line["variant_id"] = toJson(*item.variantId);
                *allResolved = false;
            }
        }
        line["quantity"] = item.quantity;
        line["unit_price"] = item.unitPrice;
        if (withCost)
            line["purchase_price"] = item.purchasePrice;
        line["tax"] = item.tax;
        line["discount"] = item.discount;
        const Json &sent = line["product_id"];
        noteOf(logTag, QStringLiteral("item productId=") + item.productId + QStringLiteral(" productSid=")
                           + product.serverId.value_or(QStringLiteral("null")) + QStringLiteral(" resolved=") + valueText(sent)
                           + QStringLiteral(" (type=") + typeName(sent) + QStringLiteral(", empty=")
                           + flagText(sent.is_string() && jsonString(sent).isEmpty()) + QStringLiteral(")"));
        lines.push_back(std::move(line));
    }
    co_return lines;
}

// The body of a new return: what both kinds send, around the references each names.
template <class Side>
QCoro::Task<CreateBody> createBody(QueryExecutor executor, typename Side::Draft d, std::optional<QString> warehouse, QString key)
{
    CreateBody out;
    Json &body = out.body;
    body = Json::object();
    auto references = Side::addReferences(executor, &body, &out.allResolved, d);
    co_await references;
    // The warehouse the goods come back to (or leave) when the source document's line names none:
    // the server moves the same warehouse's stock as this device.
    auto where = addHeaderReference(executor, &body, &out.allResolved, "warehouse_id", QStringLiteral("warehouses"), warehouse);
    co_await where;
    body["return_date"] = dateText(d.returnDate).toStdString();
    Side::addFields(&body, d);
    if (d.reason)
        body["reason"] = toJson(*d.reason);
    if (d.notes)
        body["notes"] = toJson(*d.notes);
    auto lines = requestLines(executor, d.items, &out.allResolved, Side::sendsCost, Side::names.createTag());
    body["items"] = co_await lines;
    body["idempotency_key"] = key.toStdString();
    QString logged = QStringLiteral("allIdsResolved=") + flagText(out.allResolved) + QStringLiteral(" items=")
                     + QString::number(qint64(d.items.size())) + QStringLiteral(" contactResolved=")
                     + (body.contains("contact_id") ? valueText(body["contact_id"]) : QStringLiteral("null"));
    if (Side::logsSource)
        logged += QStringLiteral(" ") + Side::names.sourceKey + QStringLiteral("Resolved=")
                  + (body.contains(Side::names.sourceField) ? valueText(body[Side::names.sourceField]) : QStringLiteral("null"));
    noteOf(Side::names.createTag(), logged);
    co_return out;
}

// A statement whose failure must not cost the return: the key column comes from an upgrade step
// that a damaged file may lack.
QCoro::Task<void> storeKey(Transaction tx, QString table, QString id, QString key)
{
    try {
        // The table name is one of the two fixed return tables.
        auto run = tx.customStatement(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET idempotency_key = ? WHERE id = ?"), {key, id});
        co_await run;
    } catch (const DatabaseException &) {
        note((table == QLatin1String("sales_returns") ? QStringLiteral("sales") : QStringLiteral("purchase"))
             + QStringLiteral(" return idempotency_key persist failed: ") + exceptionText(std::current_exception()));
    }
}

// A return of a sale gives back at most what the sale has left: of each product (and variant)
// the sale sold, in base units, and in money the line's share of what was paid for it. A product
// the sale did not sell is refused too. Past it: ReturnValidationException naming the line and
// what is left.
QCoro::Task<void> checkAgainstSale(QueryExecutor executor, QString orderId, std::vector<ReturnItemInput> items, int scale,
                                   SaleBalanceCount count)
{
    auto reading = readSaleBalance(executor, orderId, scale, count);
    std::optional<SaleBalance> balance = co_await reading;
    if (!balance)
        co_return; // a sale the device does not hold: nothing to weigh against
    // Half a minor unit: a price typed per unit of the share rounds back to the share.
    const Money slack = Money::fromMinor(5, std::min(scale + 1, Money::kMaxScale));
    const Money stored = balance->givenBackMoney;
    Money total = Money::zero(scale);
    for (const ReturnItemInput &item : items) {
        const std::optional<size_t> line = balance->lineOf(item.productId, item.variantId);
        if (!line)
            throw ReturnLimitException(item.productName, std::nullopt, item.productName + QStringLiteral(": not on this sale"));
        std::vector<GiveBackPart> parts;
        try {
            parts = balance->take(*line, item.quantity);
        } catch (const GiveBackLimitException &e) {
            throw ReturnLimitException(e.lineName(), e.left(), e.message());
        }
        Money share = Money::zero(scale);
        for (const GiveBackPart &part : parts)
            share += part.amount;
        if (item.total() > share + slack)
            throw ReturnValidationException(balance->lines[*line].productName + QStringLiteral(": only ") + share.toString()
                                            + QStringLiteral(" of its price left to give back"));
        total += item.total().rounded(scale);
    }
    const Money left = Money::fromDouble(balance->sale.orderAmount, scale) - stored;
    if (total > left + slack)
        throw ReturnValidationException(QStringLiteral("Only ") + (left.isNegative() ? Money::zero(scale) : left).toString()
                                        + QStringLiteral(" of the sale's total left to give back"));
}

// Quantities to the millionth, keyed by product and variant (an empty variant text, as older files
// may hold, is the product itself).
using QuantityByProduct = std::map<QString, qint64>;

QString productKey(const QString &productId, const std::optional<QString> &variantId)
{
    return productId + QLatin1Char('\x1f') + variantId.value_or(QString());
}

qint64 millionths(double quantity)
{
    return std::llround(quantity * 1'000'000.0);
}

QCoro::Task<QuantityByProduct> quantitiesByProduct(QueryExecutor executor, QString sql, SqlArgs args)
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto read = query.get();
    QuantityByProduct out;
    for (const QueryRow &row : co_await read)
        out[productKey(row.readNullable<QString>(u"product_id").value_or(QString()), row.readNullable<QString>(u"variant_id"))] +=
            millionths(row.readNullable<double>(u"q").value_or(0.0));
    co_return out;
}

// A return of a purchase invoice sends back at most what the invoice holds of each product (and
// variant), less what its other returns (approved, sent or not, and drafts while `count` says so)
// already send back. A product the invoice lacks is refused too. Past it: ReturnLimitException
// naming the line and what is left, in the words a sale's refusal uses.
QCoro::Task<void> checkAgainstInvoice(QueryExecutor executor, QString invoiceId, std::vector<ReturnItemInput> items,
                                      SaleBalanceCount count)
{
    auto heldRead = quantitiesByProduct(executor,
                                        QStringLiteral("SELECT product_id, variant_id, SUM(quantity) AS q FROM purchase_invoice_items "
                                                       "WHERE purchase_invoice_id = ? AND quantity > 0 GROUP BY product_id, variant_id"),
                                        {invoiceId});
    const QuantityByProduct held = co_await heldRead;
    if (held.empty())
        co_return; // an invoice (or its lines) the device does not hold: nothing to weigh against
    const QString statuses = count.draftReturns ? QStringLiteral("('approved', 'draft')") : QStringLiteral("('approved')");
    // The return left out is the one being approved, already marked so inside the approval.
    auto returnedRead = quantitiesByProduct(executor,
                                            QStringLiteral("SELECT i.product_id, i.variant_id, SUM(i.quantity) AS q FROM purchase_return_items i "
                                                           "JOIN purchase_returns r ON r.id = i.purchase_return_id "
                                                           "WHERE r.purchase_invoice_id = ? AND r.status IN ")
                                                + statuses + QStringLiteral(" AND r.id <> ? GROUP BY i.product_id, i.variant_id"),
                                            {invoiceId, count.exceptReturn.value_or(QString())});
    QuantityByProduct given = co_await returnedRead;
    for (const ReturnItemInput &item : items) {
        const QString key = productKey(item.productId, item.variantId);
        const auto line = held.find(key);
        if (line == held.end())
            throw ReturnLimitException(item.productName, std::nullopt, item.productName + QStringLiteral(": not on this invoice"));
        qint64 &taken = given[key];
        const qint64 left = std::max<qint64>(0, line->second - taken);
        if (millionths(item.quantity) > left)
        {
            const GiveBackLimitException limit(item.productName, double(left) / 1'000'000.0, item.quantity);
            throw ReturnLimitException(limit.lineName(), limit.left(), limit.message());
        }
        taken += millionths(item.quantity);
    }
}

// What a return's checks read beside its lines: the currency's places, this device's warehouse.
struct CheckContext {
    int scale = Money::kDefaultScale;
    std::optional<QString> deviceWarehouse;
};

template <class Side>
struct DraftRows {
    QString id;
    QString number;
    typename Side::Draft draft;
    Totals totals;
    QDateTime now;
    QString key;
    int scale = Money::kDefaultScale;
    std::optional<QString> deviceWarehouse;
    std::optional<QString> warehouse; // the return's own, sent with its create
    std::shared_ptr<SyncQueueDao> queue;
    Json payload; // the create's body, queued with the rows in their transaction
    bool sendDirectly = false; // the create's entry is claimed for a send right after the commit
};

template <class Side>
QCoro::Task<std::optional<SyncQueueData>> writeDraftIn(Transaction tx, DraftRows<Side> r)
{
    auto check = Side::checkInWrite(tx, r.draft, CheckContext{r.scale, r.deviceWarehouse});
    co_await check;
    typename Side::HeaderRow header;
    header.id = r.id;
    header.returnNumber = r.number;
    header.contactId = r.draft.contactId;
    header.returnDate = r.draft.returnDate;
    header.status = ReturnStatus::draft;
    header.totalAmount = r.totals.total.toDouble();
    header.taxAmount = r.totals.tax.toDouble();
    header.reason = r.draft.reason;
    header.notes = r.draft.notes;
    Side::fillHeader(header, r.draft);
    header.synced = false;
    header.createdAt = r.now;
    auto insert = tx.into(tableOf<typename Side::HeaderTable>()).insert(header);
    co_await insert;

    std::vector<typename Side::LineRow> lines;
    lines.reserve(r.draft.items.size());
    for (const auto &item : r.draft.items) {
        typename Side::LineRow line;
        line.id = newUuidV4();
        Side::fillLine(line, r.id, item);
        line.productId = item.productId;
        line.variantId = item.variantId;
        line.productName = item.productName;
        line.quantity = item.quantity;
        line.unitPrice = item.unitPrice;
        line.tax = item.tax;
        line.discount = 0.0;
        line.total = item.total().rounded(r.scale).toDouble();
        lines.push_back(std::move(line));
    }
    auto insertLines = tx.into(tableOf<typename Side::LinesTable>()).insertAll(lines);
    co_await insertLines;

    if (r.warehouse) {
        // The table name is one of the two fixed return tables.
        auto stamp = tx.customUpdate(QStringLiteral("UPDATE ") + Side::names.table() + QStringLiteral(" SET warehouse_id = ? WHERE id = ?"),
                                     {*r.warehouse, r.id}, TableSet{Side::names.table()});
        co_await stamp;
    }
    auto key = storeKey(tx, Side::names.table(), r.id, r.key);
    co_await key;
    // Queued with the rows even when it is sent at once: a process stopped while the request is on
    // the wire still has it to send.
    auto queuing = queueDirectCreate(tx, r.queue,
                                     {.entityType = Side::names.entity,
                                      .id = r.id,
                                      .endpoint = Side::names.path(),
                                      .payload = r.payload,
                                      .key = r.key,
                                      .now = r.now,
                                      .priority = kSyncPriorityFirst,
                                      .sendDirectly = r.sendDirectly});
    co_return co_await queuing;
}

// Quantities compared to the millionth, so 0.1 + 0.2 returned covers 0.3 sold.
qint64 quantityUnits(double quantity)
{
    return std::llround(quantity * 1'000'000.0);
}

QString returnStatusFor(double sourceQuantity, double returnedQuantity)
{
    const qint64 source = quantityUnits(sourceQuantity);
    const qint64 returned = quantityUnits(returnedQuantity);
    if (source > 0 && returned >= source)
        return DocumentReturnStatus::full;
    if (returned > 0)
        return DocumentReturnStatus::partial;
    return DocumentReturnStatus::none;
}

QCoro::Task<double> sumOf(Transaction tx, QString sql, QString id)
{
    auto query = tx.customSelect(sql, {id});
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return row.readNullable<double>(u"n").value_or(0.0);
}

// One line's effect on stock, in base units.
struct StockLine {
    QString productId;
    std::optional<QString> variantId;
    double quantity = 0.0;
};

// The fixed texts that tell one step (an approval or a reversal) of one kind of return from the
// others. A reversal moves the stock back: the goods a sales return took back leave again, the
// supplier's come back.
struct StepKind {
    const char *owner;
    QString entityType;
    QString table;
    QString refusal;  // a return not in the state the step starts from is refused with it
    double stockSign; // -1: the goods leave the shop; +1: they come back
    QLatin1String operation; // the queued follow-up's
    QString from;            // the status the step starts from
    QString to;              // and the one it leaves
    QString (*path)(const QString &);

    bool approves() const { return operation == SyncOperation::approve; }
};

const StepKind kPurchaseApproval{"ReturnRepository.approvePurchaseReturn", kPurchaseEntity, QStringLiteral("purchase_returns"),
                                 QStringLiteral("Only draft purchase returns can be approved"), -1.0, SyncOperation::approve,
                                 ReturnStatus::draft, ReturnStatus::approved, &Endpoints::purchaseReturnApprove};
const StepKind kSalesApproval{"ReturnRepository.approveSalesReturn", kSalesEntity, QStringLiteral("sales_returns"),
                              QStringLiteral("Only draft sales returns can be approved"), 1.0, SyncOperation::approve,
                              ReturnStatus::draft, ReturnStatus::approved, &Endpoints::salesReturnApprove};
const StepKind kPurchaseReversal{"ReturnRepository.reversePurchaseReturn", kPurchaseEntity, QStringLiteral("purchase_returns"),
                                 QStringLiteral("Only approved purchase returns can be reversed"), 1.0, SyncOperation::reverse,
                                 ReturnStatus::approved, ReturnStatus::reversed, &Endpoints::purchaseReturnReverse};
const StepKind kSalesReversal{"ReturnRepository.reverseSalesReturn", kSalesEntity, QStringLiteral("sales_returns"),
                              QStringLiteral("Only approved sales returns can be reversed"), -1.0, SyncOperation::reverse,
                              ReturnStatus::approved, ReturnStatus::reversed, &Endpoints::salesReturnReverse};

struct StepWrite {
    StepKind kind;
    QString id;
    std::vector<StockLine> lines;
    std::optional<QString> sourceId; // the invoice or the sale
    QDateTime now;
    std::shared_ptr<SyncQueueDao> queue;
    QString endpoint;
    QString key;
    int scale = Money::kDefaultScale;
    std::optional<QString> deviceWarehouse;
    std::vector<ReturnItemInput> sourceLines; // an approved return's lines, weighed against its sale or invoice
};

// The document a return gives goods back against, and how much of it has come back.
struct ReturnSource {
    QString table;
    QString lineTable;
    QString parentColumn; // of the line table
    QString heldSql;      // what the document holds, in base units
    QString returnedSql;  // what its approved returns gave back
};

const ReturnSource kInvoiceSource{
    QStringLiteral("purchase_invoices"), QStringLiteral("purchase_invoice_items"), QStringLiteral("purchase_invoice_id"),
    QStringLiteral("SELECT SUM(quantity) AS n FROM purchase_invoice_items WHERE purchase_invoice_id = ?"),
    QStringLiteral("SELECT SUM(i.quantity) AS n FROM purchase_return_items i JOIN purchase_returns r "
                   "ON r.id = i.purchase_return_id WHERE r.purchase_invoice_id = ? AND r.status = 'approved'")};
// Returns count base units: a box of twelve sold is twelve to bring back.
const ReturnSource kSaleSource{
    QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("order_id"),
    QStringLiteral("SELECT SUM(quantity * COALESCE(NULLIF(conversion_factor, 0), 1)) AS n FROM order_items "
                   "WHERE order_id = ? AND quantity > 0"),
    // What came back counts its refunds beside its approved returns (a sale given back whole by a
    // refund and a return is returned in full), once a return takes part: a sale only refunded
    // says so by its own status.
    QStringLiteral("WITH s(id) AS (SELECT ?) SELECT CASE WHEN EXISTS (SELECT 1 FROM sales_returns r, s WHERE r.order_id = s.id "
                   "AND r.status = 'approved') THEN COALESCE((SELECT SUM(i.quantity) FROM sales_return_items i JOIN sales_returns r "
                   "ON r.id = i.sales_return_id, s WHERE r.order_id = s.id AND r.status = 'approved'), 0) "
                   "+ COALESCE((SELECT SUM(ABS(i.quantity) * COALESCE(NULLIF(i.conversion_factor, 0), 1)) FROM order_items i "
                   "JOIN orders o ON o.id = i.order_id, s WHERE o.customer_id = 'refund:' || s.id), 0) ELSE 0 END AS n")};

// Where a return's line moves its stock: the warehouse its source document's line of the product
// (and variant) names (the sale took it from there, the invoice put it there), else the return's
// own: this device's warehouse when the return was made, sent with its create (the approval
// stamps it on a return that has none).
QCoro::Task<std::optional<QString>> sourceLineWarehouse(QueryExecutor tx, ReturnSource source, std::optional<QString> sourceId,
                                                        StockLine line)
{
    if (!sourceId || sourceId->isEmpty())
        co_return std::nullopt;
    SqlArgs args{*sourceId, line.productId};
    QString variant = QStringLiteral(" AND (variant_id IS NULL OR variant_id = '')");
    if (line.variantId && !line.variantId->isEmpty()) {
        variant = QStringLiteral(" AND variant_id = ?");
        args.push_back(*line.variantId);
    }
    // The table and column names come from the two fixed sources.
    auto query = tx.customSelect(QStringLiteral("SELECT warehouse_id FROM ") + source.lineTable + QStringLiteral(" WHERE ") + source.parentColumn
                                     + QStringLiteral(" = ? AND product_id = ?") + variant
                                     + QStringLiteral(" AND warehouse_id IS NOT NULL AND warehouse_id <> '' ORDER BY rowid LIMIT 1"),
                                 args);
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    co_return row ? row->readNullable<QString>(u"warehouse_id") : std::nullopt;
}

QCoro::Task<std::optional<QString>> returnWarehouseIn(Transaction tx, QString table, QString id, std::optional<QString> deviceWarehouse)
{
    // The table name is one of the two fixed return tables.
    auto query = tx.customSelect(QStringLiteral("SELECT warehouse_id FROM ") + table + QStringLiteral(" WHERE id = ?"), {id});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    const std::optional<QString> stamped = row ? row->readNullable<QString>(u"warehouse_id") : std::nullopt;
    auto resolve = stockWarehouseFor(tx, stamped, deviceWarehouse);
    const std::optional<QString> warehouse = co_await resolve;
    if (warehouse && warehouse != stamped) {
        auto stamp = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET warehouse_id = ? WHERE id = ?"),
                                     {*warehouse, id}, TableSet{table});
        co_await stamp;
    }
    co_return warehouse;
}

QCoro::Task<void> moveReturnStock(Transaction tx, ReturnSource source, QString table, QString id, std::optional<QString> sourceId,
                                  std::vector<StockLine> lines, double sign, std::optional<QString> deviceWarehouse, QDateTime now)
{
    auto own = returnWarehouseIn(tx, table, id, deviceWarehouse);
    const std::optional<QString> fallback = co_await own;
    for (const StockLine &line : lines) {
        if (line.productId.isEmpty())
            continue;
        auto fromSource = sourceLineWarehouse(tx, source, sourceId, line);
        std::optional<QString> warehouse = co_await fromSource;
        if (!warehouse)
            warehouse = fallback;
        auto move = applyStockMove(tx, {.productId = line.productId, .variantId = line.variantId, .warehouseId = warehouse,
                                        .quantity = sign * line.quantity},
                                   now);
        co_await move;
    }
}

// Goods sent back to a supplier leave a warehouse: a return sends back at most what that warehouse
// holds of each product (or variant), the lines of one summed, so no return takes stock below
// zero. The warehouse is the one the invoice's line put the goods in, else the return's own, else
// this device's; a device without warehouses weighs the product's own stock. Past it:
// ReturnLimitException naming the line, with "Only 151 in stock".
QCoro::Task<void> checkAgainstStock(QueryExecutor executor, std::optional<QString> invoiceId, std::optional<QString> returnWarehouse,
                                    std::optional<QString> deviceWarehouse, std::vector<ReturnItemInput> items)
{
    auto fallbackRead = stockWarehouseFor(executor, returnWarehouse, deviceWarehouse);
    const std::optional<QString> fallback = co_await fallbackRead;
    std::map<QString, qint64> asked;
    for (const ReturnItemInput &item : items) {
        if (item.productId.isEmpty())
            continue;
        const std::optional<QString> variant = item.variantId && !item.variantId->isEmpty() ? item.variantId : std::nullopt;
        auto fromSource = sourceLineWarehouse(executor, kInvoiceSource, invoiceId, StockLine{item.productId, variant, item.quantity});
        std::optional<QString> warehouse = co_await fromSource;
        if (!warehouse)
            warehouse = fallback;
        double held = 0.0;
        if (warehouse) {
            auto heldRead = warehouseQuantity(executor, *warehouse, item.productId, variant);
            held = co_await heldRead;
        } else {
            auto own = executor.customSelect(variant ? QStringLiteral("SELECT quantity FROM product_variants WHERE id = ?")
                                                     : QStringLiteral("SELECT quantity FROM products WHERE id = ?"),
                                             {variant.value_or(item.productId)});
            auto ownRead = own.getSingleOrNull();
            const std::optional<QueryRow> row = co_await ownRead;
            if (!row)
                continue; // goods the device does not hold: nothing to weigh against
            held = row->readNullable<double>(u"quantity").value_or(0.0);
        }
        qint64 &taken = asked[productKey(item.productId, variant) + QLatin1Char('\x1e') + warehouse.value_or(QString())];
        taken += millionths(item.quantity);
        if (taken > millionths(held)) {
            const double left = std::max(0.0, held);
            throw ReturnLimitException(item.productName, left, QStringLiteral("Only ") + fmtQty(left) + QStringLiteral(" in stock"));
        }
    }
}

// An approval stamps the document's returned_at with its time (`now`); a reversal (no `now`) keeps
// the stamp of the returns still approved, and clears it once none is left.
QString returnedAtSql(const std::optional<QDateTime> &now)
{
    return now ? QStringLiteral("?") : QStringLiteral("CASE WHEN ? = 'none' THEN NULL ELSE returned_at END");
}

SqlArgs returnStatusArgs(const QString &status, const std::optional<QDateTime> &now, const QString &id)
{
    return {status, now ? SqlValue(*now) : SqlValue(status), id};
}

QCoro::Task<void> recomputeReturnStatus(Transaction tx, ReturnSource source, QString id, std::optional<QDateTime> now)
{
    // The table names come from the two fixed sources above.
    auto exists = tx.customSelect(QStringLiteral("SELECT id FROM ") + source.table + QStringLiteral(" WHERE id = ? LIMIT 1"), {id});
    auto found = exists.getSingleOrNull();
    if (!(co_await found))
        co_return;
    auto heldSum = sumOf(tx, source.heldSql, id);
    const double held = co_await heldSum;
    auto returnedSum = sumOf(tx, source.returnedSql, id);
    const double returned = co_await returnedSum;
    auto update = tx.customUpdate(QStringLiteral("UPDATE ") + source.table + QStringLiteral(" SET return_status = ?, returned_at = ")
                                      + returnedAtSql(now) + QStringLiteral(" WHERE id = ?"),
                                  returnStatusArgs(returnStatusFor(held, returned), now, id), TableSet{source.table});
    co_await update;
}

QCoro::Task<void> stepIn(Transaction tx, StepWrite w)
{
    // The status moves only from the step's own, inside the transaction: of two approvals (or
    // reversals) started together, one moves the stock and the other is refused.
    auto mark = tx.customUpdate(QStringLiteral("UPDATE ") + w.kind.table
                                    + QStringLiteral(" SET status = ?, synced = 0 WHERE id = ? AND status = ?"),
                                {w.kind.to, w.id, w.kind.from}, TableSet{w.kind.table});
    if (co_await mark == 0)
        throw ReturnValidationException(w.kind.refusal);

    const bool purchase = w.kind.entityType == kPurchaseEntity;
    const bool hasSource = w.sourceId && !w.sourceId->isEmpty();
    // The approval weighs itself against what is settled: the refunds and the approved returns.
    // Two drafts that fit the document one at a time, or one stored before its document was
    // weighed at all, cannot be approved past it.
    if (w.kind.approves() && hasSource) {
        const SaleBalanceCount settled{.draftReturns = false, .exceptReturn = w.id};
        auto check = purchase ? checkAgainstInvoice(tx, *w.sourceId, w.sourceLines, settled)
                              : checkAgainstSale(tx, *w.sourceId, w.sourceLines, w.scale, settled);
        co_await check;
    }

    // The goods a purchase return sends back must still be there: stock sold since the draft was
    // made is not sent back a second time.
    if (w.kind.approves() && purchase) {
        auto own = returnWarehouseIn(tx, w.kind.table, w.id, w.deviceWarehouse);
        const std::optional<QString> warehouse = co_await own;
        auto stockCheck = checkAgainstStock(tx, w.sourceId, warehouse, w.deviceWarehouse, w.sourceLines);
        co_await stockCheck;
    }

    // A reversal moves back out of (or into) the warehouse the approval moved, a line whose
    // product is gone skipped.
    const ReturnSource &source = purchase ? kInvoiceSource : kSaleSource;
    auto stock = moveReturnStock(tx, source, w.kind.table, w.id, w.sourceId, w.lines, w.kind.stockSign, w.deviceWarehouse, w.now);
    co_await stock;

    // What a reversed return gave back no longer counts: left "full", the document would refuse
    // every new return.
    if (hasSource) {
        const std::optional<QDateTime> stamp = w.kind.approves() ? std::optional<QDateTime>(w.now) : std::nullopt;
        auto recompute = recomputeReturnStatus(tx, source, *w.sourceId, stamp);
        co_await recompute;
    }

    // Queued with the step itself: a process stopped after this commit still tells the server.
    Json payload = Json::object();
    payload["local_id"] = w.id.toStdString();
    auto enqueue = w.queue->enqueue(tx, w.kind.entityType, w.id, QString(w.kind.operation), toJsonText(payload), w.endpoint,
                                    QStringLiteral("POST"), {.idempotencyKey = w.key, .priority = kSyncPriorityDefault});
    co_await enqueue;
}

// The server has taken the approval (or the reversal): the entry that would have told it is taken
// back (unless a push is sending it right now, which the server answers once under the same key).
QCoro::Task<void> acceptFollowUpIn(Transaction tx, QString table, QString entityType, QString operation, QString id, QString key)
{
    auto withdraw = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND operation = ? "
                                                   "AND idempotency_key = ? AND status IN ('pending', 'failed')"),
                                    {entityType, id, operation, key}, TableSet{QStringLiteral("sync_queue")});
    co_await withdraw;
    auto mark = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET synced = 1 WHERE id = ?"), {id}, TableSet{table});
    co_await mark;
}

// Whether the queued approval has already reached the server: the push may send it while the
// direct request is still waiting for an answer that then fails (a slow server past the time-out).
QCoro::Task<bool> approvalDelivered(QueryExecutor on, QString entityType, QString id, QString key)
{
    auto query = on.customSelect(QStringLiteral("SELECT 1 FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND operation = ? "
                                                "AND idempotency_key = ? AND status = ? LIMIT 1"),
                                 {entityType, id, QString(SyncOperation::approve), key, syncQueueStatusText(SyncQueueStatus::Completed)});
    auto read = query.getSingleOrNull();
    co_return (co_await read).has_value();
}

// The placeholder stands in for the server's voucher only while the server may lack the approval.
// Once it has it, its own voucher books the return, and a pull may already have read that return
// and found no placeholder to tie, so one booked now would stay beside the server's for good. The
// check shares the booking's transaction: an approval delivered later leaves the return held back
// by its pull until then, and the pull that reads it afterwards ties the placeholder.
QCoro::Task<bool> bookPlaceholderIn(Transaction tx, QString entityType, QString id, QString key, PreparedVoucher voucher)
{
    auto delivered = approvalDelivered(tx, entityType, id, key);
    if (co_await delivered)
        co_return false;
    auto book = VoucherRepository::writeApproved(tx, std::move(voucher));
    co_await book;
    co_return true;
}

// Prepares a return's placeholder voucher and books it unless the approval queued under `key`
// reached the server meanwhile (false then, and said so under `tag`).
template <typename Row>
QCoro::Task<bool> bookPlaceholder(std::shared_ptr<VoucherRepository> vouchers, std::shared_ptr<AppDatabase> db, QString entityType,
                                  ReturnKind kind, QString tag, QString title, const Row &row, QString key,
                                  std::vector<VoucherItemInput> lines, Money total)
{
    auto prepare = vouchers->prepareApproved(row.contactId, title + row.returnNumber, std::move(lines), VoucherType::journal,
                                             row.returnDate, total, VoucherLinks{.returnRef = returnVoucherRef(kind, row.id)});
    PreparedVoucher voucher = co_await prepare;
    auto booking = db->transaction("ReturnRepository.bookPlaceholder", &bookPlaceholderIn, entityType, row.id, key, std::move(voucher));
    if (co_await booking)
        co_return true;
    note(tag + QStringLiteral(" ") + row.id + QStringLiteral(": the queued approval reached the server, no local placeholder"));
    co_return false;
}

QString amountText(const Money &m)
{
    return m.toString();
}

VoucherItemInput voucherLine(const Account &account, const Money &debit, const Money &credit, const QString &description)
{
    VoucherItemInput line;
    line.accountId = account.id;
    line.accountName = account.name;
    line.debit = debit;
    line.credit = credit;
    line.description = description;
    return line;
}

// The account of each list of roles, in their order: that of the list's first role that has one;
// none for an empty list.
QCoro::Task<std::vector<std::optional<Account>>> accountsFor(std::shared_ptr<AccountRepository> accounts,
                                                             std::vector<QStringList> roles)
{
    std::vector<std::optional<Account>> found;
    found.reserve(roles.size());
    for (const QStringList &keys : roles) {
        std::optional<Account> account;
        for (const QString &key : keys) {
            auto lookup = accounts->getDefaultAccount(key);
            account = co_await lookup;
            if (account)
                break;
        }
        found.push_back(std::move(account));
    }
    co_return found;
}

// "bank" tries bank, main_bank, main_cash; "receivable" accounts_receivable, receivable, main_cash;
// any other main_cash.
QStringList refundRoles(const QString &refundMethod)
{
    if (refundMethod == RefundMethod::bank)
        return {AccountRole::bank, AccountRole::mainBank, AccountRole::mainCash};
    if (refundMethod == RefundMethod::receivable)
        return {AccountRole::accountsReceivable, AccountRole::receivable, AccountRole::mainCash};
    return {AccountRole::mainCash};
}

// The tax account is looked for only when there is tax to book on it.
QStringList taxRoles(const Money &tax, const QString &role)
{
    return tax.isPositive() ? QStringList{role} : QStringList{};
}

std::optional<QString> knownServerId(const std::optional<QString> &stored)
{
    if (!stored || stored->trimmed().isEmpty())
        return std::nullopt;
    return stored;
}

QString followUpPath(QString (*builder)(const QString &), const std::optional<QString> &serverId, const QString &localId)
{
    return builder(serverId ? *serverId : Endpoints::localPlaceholder(localId));
}

// A source document returned in full refuses every new return before anything is written.
QCoro::Task<void> refuseFullyReturned(QueryExecutor executor, QString table, std::optional<QString> sourceId, QString message)
{
    if (!sourceId)
        co_return;
    // The table name is one of the two fixed source tables.
    auto query = executor.customSelect(QStringLiteral("SELECT return_status FROM ") + table + QStringLiteral(" WHERE id = ? LIMIT 1"),
                                       {*sourceId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (row && row->readNullable<QString>(u"return_status") == DocumentReturnStatus::full)
        throw InvoiceFullyReturnedException(message);
}

// What a kind's placeholder voucher books, and what its debug line adds to the total and tax; none
// when an account it needs is missing (said so already).
struct PlaceholderLines {
    std::vector<VoucherItemInput> lines;
    QString noted;
};

// The types one kind of return is stored and read as.
template <class R, class I, class D, class W, class HT, class LT, class HR, class LR>
struct ReturnTypes {
    using Row = R;
    using Item = I;
    using Draft = D;
    using WithItems = W;
    using HeaderTable = HT;
    using LinesTable = LT;
    using HeaderRow = HR;
    using LineRow = LR;
};

// What tells one kind of return from the other in the queue, on the wire and in its refusals. Its
// table, its endpoints and its request tags follow from its entity type and number tag.
struct ReturnNames {
    const char *createOwner;
    QString entity;
    QString numberTag;
    const char *sourceField; // the source document's key in a create
    QString sourceKey;       // and its name in the create's log line
    QString emptyMessage;
    QString notFound;
    QString voucherTitle; // the placeholder voucher's description, before the return's number
    const StepKind &approval;
    const StepKind &reversal;

    QString table() const { return entity + QLatin1Char('s'); }
    QString path() const { return QLatin1Char('/') + QString(entity).replace(QLatin1Char('_'), QLatin1Char('-')) + QLatin1Char('s'); }
    QString createTag() const { return numberTag.toUpper() + QStringLiteral("-create"); }
    QString approveKeyPrefix() const { return QStringLiteral("approve-") + numberTag + QLatin1Char('-'); }
};

const ReturnNames kPurchaseNames{"ReturnRepository.createPurchaseReturn", kPurchaseEntity, QStringLiteral("pr"),
                                 "purchase_invoice_id", QStringLiteral("invoice"),
                                 QStringLiteral("Purchase return must have at least one item"),
                                 QStringLiteral("Purchase return not found"), QStringLiteral("Purchase Return #"),
                                 kPurchaseApproval, kPurchaseReversal};
const ReturnNames kSalesNames{"ReturnRepository.createSalesReturn", kSalesEntity, QStringLiteral("sr"), "order_id",
                              QStringLiteral("order"), QStringLiteral("Sales return must have at least one item"),
                              QStringLiteral("Sales return not found"), QStringLiteral("Sales Return #"), kSalesApproval,
                              kSalesReversal};

// A stored return's lines as its approval weighs them against its sale or invoice.
template <class Item>
std::vector<ReturnItemInput> linesToWeigh(const std::vector<Item> &items)
{
    std::vector<ReturnItemInput> lines;
    lines.reserve(items.size());
    for (const auto &item : items)
        lines.push_back(ReturnItemInput{.productId = item.productId,
                                        .productName = item.productName,
                                        .quantity = item.quantity,
                                        .unitPrice = item.unitPrice,
                                        .tax = item.tax,
                                        .variantId = item.variantId});
    return lines;
}

// Goods sent back to a supplier, against a purchase invoice or none.
struct PurchaseSide : ReturnTypes<PurchaseReturn, PurchaseReturnItem, NewPurchaseReturn, PurchaseReturnWithItems,
                                  PurchaseReturnsTable, PurchaseReturnItemsTable, PurchaseReturnsCompanion,
                                  PurchaseReturnItemsCompanion> {
    static constexpr bool sendsCost = false;
    static constexpr bool logsSource = false;
    static constexpr ReturnKind kind = ReturnKind::Purchase;
    static inline const ReturnNames &names = kPurchaseNames;

    static std::optional<QString> sourceOf(const Row &row) { return row.purchaseInvoiceId; }
    static const auto &parentOf(const LinesTable &t) { return t.purchaseReturnId; }

    static QCoro::Task<void> refuseBeforeWrite(QueryExecutor executor, Draft d, CheckContext c)
    {
        auto refuse = refuseFullyReturned(executor, QStringLiteral("purchase_invoices"), d.purchaseInvoiceId,
                                          QStringLiteral("This purchase invoice has already been fully returned."));
        co_await refuse;
        // Refused before a number is taken; weighed again inside the write.
        if (d.purchaseInvoiceId) {
            auto check = checkAgainstInvoice(executor, *d.purchaseInvoiceId, d.items, {});
            co_await check;
        }
        auto stock = checkAgainstStock(executor, d.purchaseInvoiceId, std::nullopt, c.deviceWarehouse, d.items);
        co_await stock;
    }
    // Weighed again inside the write: another return of the invoice stored meanwhile counts.
    static QCoro::Task<void> checkInWrite(Transaction tx, Draft d, CheckContext c)
    {
        if (d.purchaseInvoiceId) {
            auto check = checkAgainstInvoice(tx, *d.purchaseInvoiceId, d.items, {});
            co_await check;
        }
        auto stock = checkAgainstStock(tx, d.purchaseInvoiceId, std::nullopt, c.deviceWarehouse, d.items);
        co_await stock;
    }
    static QCoro::Task<void> addReferences(QueryExecutor executor, Json *body, bool *allResolved, Draft d)
    {
        auto supplier = addHeaderReference(executor, body, allResolved, "contact_id", QStringLiteral("contacts"), d.contactId);
        co_await supplier;
        auto invoice = addHeaderReference(executor, body, allResolved, names.sourceField, QStringLiteral("purchaseInvoices"), d.purchaseInvoiceId);
        co_await invoice;
    }
    static void addFields(Json *, const Draft &) {}
    static void fillHeader(HeaderRow &header, const Draft &d) { header.purchaseInvoiceId = d.purchaseInvoiceId; }
    static void fillLine(LineRow &line, const QString &returnId, const ReturnItemInput &) { line.purchaseReturnId = returnId; }

    // The payable goes down by the whole; the stock and, when booked, the input tax go out.
    static QCoro::Task<std::optional<PlaceholderLines>> placeholderLines(std::shared_ptr<AccountRepository> accounts, Row,
                                                                         std::vector<Item>, Money total, Money tax)
    {
        auto lookup = accountsFor(accounts, {{AccountRole::accountsPayable, AccountRole::payable}, {AccountRole::inventory},
                                             taxRoles(tax, AccountRole::vatInput)});
        const std::vector<std::optional<Account>> found = co_await lookup;
        const std::optional<Account> &payable = found[0], &stock = found[1], &inputTax = found[2];
        if (!payable || !stock) {
            note(QStringLiteral("PR reversal voucher skipped — missing accounts_payable/inventory account (offline books unaffected)"));
            co_return std::nullopt;
        }

        const Money zero = Money::zero(total.scale());
        PlaceholderLines out;
        out.lines.push_back(voucherLine(*payable, total, zero, QStringLiteral("Purchase Return - Payable reduced")));
        const Money stockCredit = inputTax ? total - tax : total;
        if (stockCredit.isPositive())
            out.lines.push_back(voucherLine(*stock, zero, stockCredit, QStringLiteral("Purchase Return - Inventory returned")));
        if (inputTax && tax.isPositive())
            out.lines.push_back(voucherLine(*inputTax, zero, tax, QStringLiteral("Purchase Return - VAT Input reversed")));
        co_return out;
    }
};

// Goods a customer brings back, against a sale or none.
struct SalesSide : ReturnTypes<SalesReturn, SalesReturnItem, NewSalesReturn, SalesReturnWithItems, SalesReturnsTable,
                               SalesReturnItemsTable, SalesReturnsCompanion, SalesReturnItemsCompanion> {
    static constexpr bool sendsCost = true;
    static constexpr bool logsSource = true;
    static constexpr ReturnKind kind = ReturnKind::Sales;
    static inline const ReturnNames &names = kSalesNames;

    static std::optional<QString> sourceOf(const Row &row) { return row.orderId; }
    static const auto &parentOf(const LinesTable &t) { return t.salesReturnId; }

    static QCoro::Task<void> refuseBeforeWrite(QueryExecutor executor, Draft d, CheckContext c)
    {
        const int scale = c.scale;
        if (!d.orderId)
            co_return;
        auto refuse = refuseFullyReturned(executor, QStringLiteral("orders"), d.orderId,
                                          QStringLiteral("This invoice has already been fully returned."));
        co_await refuse;
        // Refused before a number is taken; weighed again inside the write.
        auto check = checkAgainstSale(executor, *d.orderId, d.items, scale, {});
        co_await check;
    }
    // Weighed again inside the write: a refund or another return of the sale stored meanwhile
    // counts.
    static QCoro::Task<void> checkInWrite(Transaction tx, Draft d, CheckContext c)
    {
        const int scale = c.scale;
        if (!d.orderId)
            co_return;
        auto check = checkAgainstSale(tx, *d.orderId, d.items, scale, {});
        co_await check;
    }
    static QCoro::Task<void> addReferences(QueryExecutor executor, Json *body, bool *allResolved, Draft d)
    {
        auto order = addHeaderReference(executor, body, allResolved, names.sourceField, QStringLiteral("orders"), d.orderId);
        co_await order;
        // The server does not take a customer it has not seen: one without a server id is left out.
        if (!d.contactId)
            co_return;
        auto lookup = lookupReference(executor, QStringLiteral("contacts"), *d.contactId);
        const Reference customer = co_await lookup;
        if (customer.serverId)
            (*body)["contact_id"] = wire::id(*customer.serverId);
        else
            *allResolved = false;
    }
    static void addFields(Json *body, const Draft &d) { (*body)["refund_method"] = d.refundMethod.toStdString(); }
    static void fillHeader(HeaderRow &header, const Draft &d)
    {
        header.orderId = d.orderId;
        header.refundMethod = d.refundMethod;
    }
    static void fillLine(LineRow &line, const QString &returnId, const ReturnItemInput &item)
    {
        line.salesReturnId = returnId;
        line.purchasePrice = item.purchasePrice;
    }

    // The revenue (less the output tax, booked apart) comes back and the refund account pays out;
    // the goods' cost goes back into stock when the accounts for it are there.
    static QCoro::Task<std::optional<PlaceholderLines>> placeholderLines(std::shared_ptr<AccountRepository> accounts, Row row,
                                                                         std::vector<Item> items, Money total, Money tax)
    {
        auto lookup = accountsFor(accounts, {{AccountRole::salesRevenue}, refundRoles(row.refundMethod),
                                             taxRoles(tax, AccountRole::vatOutput), {AccountRole::cogs}, {AccountRole::inventory}});
        const std::vector<std::optional<Account>> found = co_await lookup;
        const std::optional<Account> &revenue = found[0], &refund = found[1], &outputTax = found[2], &cogs = found[3],
                                     &stock = found[4];
        if (!revenue || !refund) {
            note(QStringLiteral("SR reversal voucher skipped — missing sales_revenue/refund account (offline books unaffected)"));
            co_return std::nullopt;
        }

        const int scale = total.scale();
        Money cost = Money::zero(Money::kMaxScale);
        for (const auto &item : items)
            cost += Money::fromDouble(item.purchasePrice, Money::kMaxScale).times(item.quantity, Money::kMaxScale);
        cost = cost.rounded(scale);

        const Money zero = Money::zero(scale);
        PlaceholderLines out;
        const Money revenueDebit = outputTax ? total - tax : total;
        if (revenueDebit.isPositive())
            out.lines.push_back(voucherLine(*revenue, revenueDebit, zero, QStringLiteral("Sales Return - Revenue reversed")));
        if (outputTax && tax.isPositive())
            out.lines.push_back(voucherLine(*outputTax, tax, zero, QStringLiteral("Sales Return - VAT Output reversed")));
        out.lines.push_back(voucherLine(*refund, zero, total, QStringLiteral("Sales Return - Refund issued")));
        if (cost.isPositive() && cogs && stock) {
            out.lines.push_back(voucherLine(*stock, cost, zero, QStringLiteral("Sales Return - Inventory restored")));
            out.lines.push_back(voucherLine(*cogs, zero, cost, QStringLiteral("Sales Return - COGS reversed")));
        }
        out.noted = QStringLiteral(", cogs=") + amountText(cost);
        co_return out;
    }
};

template <class Side>
QCoro::Task<std::optional<typename Side::Row>> rowById(QueryExecutor on, QString id)
{
    return rowWithId(std::move(on), tableOf<typename Side::HeaderTable>(), std::move(id));
}

template <class Side>
QCoro::Task<std::vector<typename Side::Item>> itemsOf(QueryExecutor on, QString returnId)
{
    const auto &t = tableOf<typename Side::LinesTable>();
    auto query = on.select(t);
    // Table order is the order the lines were written in.
    query.where(Side::parentOf(t).equals(returnId)).orderBy({TypedExpression<qint64>(SqlExpression(QStringLiteral("rowid"))).asc()});
    auto read = query.get();
    co_return co_await read;
}

// The stored return a step (an approval, a reversal) starts from, with its lines.
template <class Side>
struct StepSource {
    typename Side::Row row;
    std::vector<typename Side::Item> items;

    std::vector<StockLine> stockLines() const
    {
        std::vector<StockLine> lines;
        lines.reserve(items.size());
        for (const auto &item : items)
            lines.push_back({item.productId, item.variantId, item.quantity});
        return lines;
    }
};

// Refused unless the return is stored and in `status`.
template <class Side>
QCoro::Task<StepSource<Side>> stepSource(std::shared_ptr<AppDatabase> db, QString id, QString status, StepKind kind)
{
    auto reading = rowById<Side>(*db, id);
    std::optional<typename Side::Row> row = co_await reading;
    if (!row)
        throw ReturnValidationException(Side::names.notFound);
    if (row->status != status)
        throw ReturnValidationException(kind.refusal);
    auto lines = itemsOf<Side>(*db, id);
    std::vector<typename Side::Item> items = co_await lines;
    co_return StepSource<Side>{std::move(*row), std::move(items)};
}

template <class Side>
QCoro::Task<std::optional<typename Side::WithItems>> withItems(QueryExecutor on, QString id)
{
    return readWithLines<typename Side::WithItems>([on, id] { return rowById<Side>(on, id); },
                                                   [on, id] { return itemsOf<Side>(on, id); });
}

template <class Side>
WatchSubscription watchReturns(std::shared_ptr<AppDatabase> db, std::optional<QString> status,
                               std::function<void(std::vector<typename Side::Row>)> onRows, WatchErrorHandler onError)
{
    const auto &t = tableOf<typename Side::HeaderTable>();
    auto query = db->select(t);
    query.where(equalsChosen(t.status, status));
    query.orderBy({t.returnDate.desc()});
    return query.watch(std::move(onRows), std::move(onError));
}

} // namespace

ReturnRepository::ReturnRepository(Sources sources)
    : _sources(std::move(sources))
    , _store(QStringLiteral("ReturnRepository"), _sources.database, _sources.queue)
{
}

QDateTime ReturnRepository::_now() const
{
    return _sources.clock ? _sources.clock->now() : QDateTime::currentDateTime();
}

QCoro::Task<std::optional<QString>> ReturnRepository::_resolveServerId(QueryExecutor executor, QString tableKey, QString localId)
{
    auto lookup = lookupReference(executor, tableKey, localId);
    const Reference ref = co_await lookup;
    co_return ref.serverId;
}

QCoro::Task<QString> ReturnRepository::_nextNumber(QString entity, QString tag)
{
    return pooledNumber(
        _sources.numberPool, entity, tag, [this, entity] { return *numberPoolPlaceholder(entity, _now()); }, note.component(),
        tag.toUpper() + QStringLiteral(" number pool failed, placeholder: "));
}

namespace {

QCoro::Task<void> undoRefusedCreateIn(Transaction tx, QString table, QString parentColumn, QString id)
{
    // The names come from the two fixed return kinds.
    const QString lines = table.chopped(1) + QStringLiteral("_items");
    auto dropLines = tx.customUpdate(QStringLiteral("DELETE FROM ") + lines + QStringLiteral(" WHERE ") + parentColumn + QStringLiteral(" = ?"),
                                     {id}, TableSet{lines});
    co_await dropLines;
    auto drop = tx.customUpdate(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?"), {id}, TableSet{table});
    co_await drop;
    auto entries = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_id = ?"), {id}, TableSet{"sync_queue"});
    co_await entries;
}

// The budget of a direct request, a sale's: a server out of reach keeps the cashier waiting no
// longer than a sale does; the change then waits in the queue, which it is already in.
constexpr std::chrono::milliseconds kDirectBudget{5000};

QCoro::Task<HttpResponse> sendWithinBudget(TenantClientReader client, std::shared_ptr<Clock> clock, HttpRequest request, QString key)
{
    if (!clock)
        clock = std::make_shared<SystemClock>();
    auto token = CancelToken::create();
    const Clock::CallId timer = clock->callAfter(kDirectBudget, [token] {
        if (!token->isCancelled())
            token->cancel(QStringLiteral("return timeout"));
    });
    request.withCancelToken(token);
    std::exception_ptr failure;
    std::optional<HttpResponse> answer;
    try {
        auto send = sendKeyed(std::move(client), std::move(request), std::move(key));
        answer = co_await send;
    } catch (...) {
        failure = std::current_exception();
    }
    clock->cancelCall(timer);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*answer);
}

} // namespace

QCoro::Task<bool> ReturnRepository::_sendCreate(QString table, QString path, QString answerKey, QString id, QString key, Json body,
                                                std::shared_ptr<std::optional<QString>> refusal)
{
    try {
        auto send = sendWithinBudget(_sources.client, _sources.clock, HttpRequest::post(path, body), key);
        const HttpResponse answer = co_await send;
        const Json &data = answer.data;
        std::optional<QString> serverId;
        if (data.is_object()) {
            const std::string own = answerKey.toStdString();
            const Json *holder = nullptr;
            if (data.contains(own) && data[own].is_object())
                holder = &data[own];
            else if (data.contains("data") && data["data"].is_object())
                holder = &data["data"];
            serverId = PushLocalWrites::idAt(holder ? *holder : data, "id");
        }
        note(answerKey.left(answerKey.indexOf(QLatin1Char('_'))) + QStringLiteral(" return created, serverId=")
             + serverId.value_or(QStringLiteral("null")));
        auto db = _store.db();
        // The table name is one of the two fixed return tables.
        if (serverId) {
            auto mark = db->customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET server_id = ?, synced = 1 WHERE id = ?"),
                                         {*serverId, id}, TableSet{table});
            co_await mark;
        } else {
            auto mark = db->customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET synced = 1 WHERE id = ?"), {id},
                                         TableSet{table});
            co_await mark;
        }
        co_return true;
    } catch (const HttpException &e) {
        note(QStringLiteral("API error ") + QString::number(e.statusCode()) + QStringLiteral(": ")
             + (e.hasResponse() ? QString::fromUtf8(e.response()->rawBody) : e.message()));
        if (e.statusCode() == 400 || e.statusCode() == 422) {
            const Json data = e.responseData();
            const Json message = data.is_object() ? data.value("message", Json()) : Json();
            *refusal = message.is_string() && !jsonString(message).isEmpty() ? jsonString(message)
                                                                            : QStringLiteral("HTTP ") + QString::number(e.statusCode());
        }
    } catch (...) {
        // The return is stored: whatever went wrong, it is queued under its key, which the
        // server answers once, so it reaches the server and never twice.
        note(QStringLiteral("direct create failed, queued: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> ReturnRepository::_settleDirect(std::shared_ptr<SyncQueueDao> queue, SyncQueueData claimed, bool accepted)
{
    if (accepted) {
        auto settle = DirectSend::accepted(queue, claimed);
        co_await settle;
        co_return;
    }
    auto release = DirectSend::released(queue, claimed);
    co_await release;
}

QCoro::Task<bool> ReturnRepository::_sendFollowUp(QString table, QString path, QString entityType, QString operation, QString id,
                                                  QString key)
{
    try {
        auto send = sendWithinBudget(_sources.client, _sources.clock, HttpRequest::post(path), key);
        co_await send;
        auto db = _store.db();
        auto accept = db->transaction("ReturnRepository.acceptFollowUp", &acceptFollowUpIn, table, entityType, operation, id, key);
        co_await accept;
        co_return true;
    } catch (const HttpException &e) {
        note(operation + QStringLiteral(" error: ") + QString::number(e.statusCode()));
    } catch (...) {
        note(operation + QStringLiteral(" error: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

template <class Side>
QCoro::Task<QString> ReturnRepository::_create(typename Side::Draft draft)
{
    validateLines(draft.items, Side::names.emptyMessage);
    auto db = _store.db();
    auto refuse = Side::refuseBeforeWrite(*db, draft, CheckContext{_scale(), _deviceWarehouse()});
    co_await refuse;

    auto queue = _store.queue();
    DraftRows<Side> rows;
    rows.id = newUuidV4();
    auto numbering = _nextNumber(Side::names.entity, Side::names.numberTag);
    rows.number = co_await numbering;
    rows.now = _now();
    rows.scale = _scale();
    rows.deviceWarehouse = _deviceWarehouse();
    rows.totals = totalsOf(draft.items, rows.scale);
    rows.key = newUuidV4();
    auto where = stockWarehouseFor(*db, std::nullopt, rows.deviceWarehouse);
    rows.warehouse = co_await where;
    auto building = createBody<Side>(*db, draft, rows.warehouse, rows.key);
    const CreateBody built = co_await building;
    rows.draft = std::move(draft);

    // The return and its entry commit together.
    rows.queue = queue;
    rows.payload = built.body;
    rows.sendDirectly = built.allResolved && _isOnline();
    auto write = db->transaction(Side::names.createOwner, &writeDraftIn<Side>, rows);
    const std::optional<SyncQueueData> claimed = co_await write;
    if (!claimed)
        co_return rows.id;

    auto refusal = std::make_shared<std::optional<QString>>();
    auto send = _sendCreate(Side::names.table(), Side::names.path(), Side::names.entity, rows.id, rows.key, built.body, refusal);
    const bool accepted = co_await send;
    if (*refusal && Side::kind == ReturnKind::Sales) {
        // The server will not have it (it gives back more than its sale has left, as another till
        // gave it back first): the draft and its entry go together, and the cashier is told why.
        // A draft moved no stock and booked nothing.
        auto undo = db->transaction("ReturnRepository.undoRefusedCreate", &undoRefusedCreateIn, Side::names.table(),
                                    QString(Side::names.entity + QStringLiteral("_id")), rows.id);
        co_await undo;
        throw ReturnValidationException(**refusal);
    }
    auto settle = _settleDirect(queue, *claimed, accepted);
    co_await settle;
    co_return rows.id;
}

QCoro::Task<QString> ReturnRepository::createPurchaseReturn(NewPurchaseReturn draft)
{
    return _create<PurchaseSide>(std::move(draft));
}

QCoro::Task<QString> ReturnRepository::createSalesReturn(NewSalesReturn draft)
{
    return _create<SalesSide>(std::move(draft));
}

template <class Side>
QCoro::Task<void> ReturnRepository::_step(QString id, StepOf step)
{
    const StepKind &kind = step == StepOf::approval ? Side::names.approval : Side::names.reversal;
    auto db = _store.db();
    auto queue = _store.queue();
    auto reading = stepSource<Side>(db, id, kind.from, kind);
    const StepSource<Side> source = co_await reading;
    const typename Side::Row &row = source.row;

    const std::optional<QString> serverId = knownServerId(row.serverId);
    // An approval is keyed by its return, so however often it is queued the server takes it once.
    StepWrite w{kind, id, source.stockLines(), Side::sourceOf(row), _now(), queue, followUpPath(kind.path, serverId, id),
                kind.approves() ? Side::names.approveKeyPrefix() + id : newUuidV4()};
    w.scale = _scale();
    w.deviceWarehouse = _deviceWarehouse();
    if (kind.approves())
        w.sourceLines = linesToWeigh(source.items);
    auto write = db->transaction(kind.owner, &stepIn, w);
    co_await write;

    if (serverId && _isOnline()) {
        auto send = _sendFollowUp(Side::names.table(), w.endpoint, Side::names.entity, QString(kind.operation), id, w.key);
        if (co_await send)
            co_return;
    }
    if (!kind.approves())
        co_return;
    // Not even a number is taken for a placeholder the server's voucher already makes needless.
    auto delivered = approvalDelivered(*db, Side::names.entity, id, w.key);
    if (co_await delivered) {
        note(Side::names.entity + QStringLiteral(" ") + id + QStringLiteral(": the queued approval reached the server, no local placeholder"));
        co_return;
    }
    auto booking = _bookPlaceholder<Side>(row, source.items, w.key);
    co_await booking;
}

QCoro::Task<void> ReturnRepository::approvePurchaseReturn(QString id)
{
    return _step<PurchaseSide>(std::move(id), StepOf::approval);
}

QCoro::Task<void> ReturnRepository::approveSalesReturn(QString id)
{
    return _step<SalesSide>(std::move(id), StepOf::approval);
}

QCoro::Task<void> ReturnRepository::reversePurchaseReturn(QString id)
{
    return _step<PurchaseSide>(std::move(id), StepOf::reversal);
}

QCoro::Task<void> ReturnRepository::reverseSalesReturn(QString id)
{
    return _step<SalesSide>(std::move(id), StepOf::reversal);
}

WatchSubscription ReturnRepository::watchSalesReturns(std::optional<QString> status, std::function<void(std::vector<SalesReturn>)> onRows,
                                                      WatchErrorHandler onError) const
{
    return watchReturns<SalesSide>(_store.db(), std::move(status), std::move(onRows), std::move(onError));
}

WatchSubscription ReturnRepository::watchPurchaseReturns(std::optional<QString> status,
                                                         std::function<void(std::vector<PurchaseReturn>)> onRows,
                                                         WatchErrorHandler onError) const
{
    return watchReturns<PurchaseSide>(_store.db(), std::move(status), std::move(onRows), std::move(onError));
}

QCoro::Task<std::optional<SalesReturnWithItems>> ReturnRepository::getSalesReturnWithItems(QString id) const
{
    return _store.read(&withItems<SalesSide>, std::move(id));
}

QCoro::Task<std::optional<PurchaseReturnWithItems>> ReturnRepository::getPurchaseReturnWithItems(QString id) const
{
    return _store.read(&withItems<PurchaseSide>, std::move(id));
}

QCoro::Task<std::optional<Account>> ReturnRepository::_resolveRefundAccount(std::shared_ptr<AccountRepository> accounts,
                                                                            QString refundMethod)
{
    auto lookup = accountsFor(std::move(accounts), {refundRoles(refundMethod)});
    const std::vector<std::optional<Account>> found = co_await lookup;
    co_return found.front();
}

template <class Side>
QCoro::Task<void> ReturnRepository::_bookPlaceholder(typename Side::Row row, std::vector<typename Side::Item> items, QString approvalKey)
{
    const QString tag = Side::names.numberTag.toUpper();
    try {
        const int scale = _scale();
        const Money total = Money::fromDouble(row.totalAmount, scale);
        if (!total.isPositive())
            co_return;
        const Money tax = std::clamp(Money::fromDouble(row.taxAmount, scale), Money::zero(scale), total);
        std::shared_ptr<AccountRepository> accounts = _sources.accounts ? _sources.accounts() : nullptr;
        std::shared_ptr<VoucherRepository> vouchers = _sources.vouchers ? _sources.vouchers() : nullptr;
        if (!accounts || !vouchers)
            throw std::runtime_error("the account or voucher store is gone");

        auto building = Side::placeholderLines(accounts, row, std::move(items), total, tax);
        std::optional<PlaceholderLines> built = co_await building;
        if (!built)
            co_return;
        auto booking = bookPlaceholder(vouchers, _store.db(), Side::names.entity, Side::kind, tag, Side::names.voucherTitle, row,
                                       approvalKey, std::move(built->lines), total);
        if (!co_await booking)
            co_return;
        note(QStringLiteral("local ") + tag + QStringLiteral(" reversal placeholder for ") + row.id + QStringLiteral(" (total=")
             + amountText(total) + QStringLiteral(", tax=") + amountText(tax) + built->noted + QStringLiteral(")"));
    } catch (...) {
        note(tag + QStringLiteral(" reversal placeholder failed (non-fatal): ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<std::optional<PurchaseReturn>> ReturnRepository::getPurchaseReturnById(QString id) const
{
    return _store.read(&rowById<PurchaseSide>, std::move(id));
}

QCoro::Task<std::vector<PurchaseReturnItem>> ReturnRepository::getPurchaseReturnItems(QString returnId) const
{
    return _store.read(&itemsOf<PurchaseSide>, std::move(returnId));
}

QCoro::Task<std::optional<SalesReturn>> ReturnRepository::getSalesReturnById(QString id) const
{
    return _store.read(&rowById<SalesSide>, std::move(id));
}

QCoro::Task<std::vector<SalesReturnItem>> ReturnRepository::getSalesReturnItems(QString returnId) const
{
    return _store.read(&itemsOf<SalesSide>, std::move(returnId));
}

QCoro::Task<std::optional<QString>> ReturnRepository::_takeBackApprovalStock(Transaction tx, QString entityType, QString id,
                                                                             QDateTime now)
{
    const bool purchase = entityType == kPurchaseEntity;
    const QString table = purchase ? QStringLiteral("purchase_returns") : QStringLiteral("sales_returns");
    const QString sourceColumn = purchase ? QStringLiteral("purchase_invoice_id") : QStringLiteral("order_id");
    // The names come from the two fixed return kinds above.
    auto header = tx.customSelect(QStringLiteral("SELECT status, ") + sourceColumn + QStringLiteral(" AS source FROM ") + table
                                      + QStringLiteral(" WHERE id = ?"),
                                  {id});
    auto readHeader = header.getSingleOrNull();
    const std::optional<QueryRow> row = co_await readHeader;
    if (!row)
        co_return std::nullopt;
    std::optional<QString> sourceId = row->readNullable<QString>(u"source");
    if (sourceId && sourceId->isEmpty())
        sourceId.reset();
    if (row->readNullable<QString>(u"status") != ReturnStatus::approved)
        co_return sourceId;
    const QString lineTable = purchase ? QStringLiteral("purchase_return_items") : QStringLiteral("sales_return_items");
    const QString parent = purchase ? QStringLiteral("purchase_return_id") : QStringLiteral("sales_return_id");
    auto items = tx.customSelect(QStringLiteral("SELECT product_id, variant_id, quantity FROM ") + lineTable + QStringLiteral(" WHERE ")
                                     + parent + QStringLiteral(" = ? ORDER BY rowid"),
                                 {id});
    auto readItems = items.get();
    std::vector<StockLine> lines;
    for (const QueryRow &item : co_await readItems)
        lines.push_back({item.readNullable<QString>(u"product_id").value_or(QString()), item.readNullable<QString>(u"variant_id"),
                         item.readNullable<double>(u"quantity").value_or(0.0)});
    // The approval's own move the other way round: a sales return's goods leave again, a
    // purchase return's come back.
    const StepKind &approval = purchase ? kPurchaseApproval : kSalesApproval;
    auto move = moveReturnStock(tx, purchase ? kInvoiceSource : kSaleSource, table, id, sourceId, std::move(lines), -approval.stockSign,
                                storedDeviceWarehouseId(), now);
    co_await move;
    co_return sourceId;
}

QCoro::Task<void> ReturnRepository::_recomputeSourceStatus(Transaction tx, QString entityType, QString sourceId)
{
    auto recompute = recomputeReturnStatus(tx, entityType == kPurchaseEntity ? kInvoiceSource : kSaleSource, sourceId, std::nullopt);
    co_await recompute;
}

std::shared_ptr<ReturnRepository> makeReturnRepository(Ref &ref)
{
    ReturnRepository::Sources sources{directSendSources(ref)};
    sources.numberPool = scopeReader(ref, numberPoolServiceProvider);
    sources.accounts = scopeReader(ref, accountRepositoryProvider);
    sources.vouchers = scopeReader(ref, voucherRepositoryProvider);
    sources.baseScale = baseScaleReader(ref);
    sources.clock = ref.read(clockProvider);
    sources.deviceWarehouse = [] { return storedDeviceWarehouseId(); };
    return std::make_shared<ReturnRepository>(std::move(sources));
}

} // namespace velmora
