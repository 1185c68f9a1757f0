// The sales returns and the purchase returns, twins that differ in their tables, a few columns and
// where the server names the other party. A return made on the device and pushed later is found
// again by its idempotency key or its number while it has no server id. A return whose lines name
// products the device does not hold yet is written with the lines it can resolve and holds the
// cursor at its time, so later pulls ask for it again until every product is local. Each return
// also hands the server's voucher for it to the reconciliation of its local placeholder voucher.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/purchase_returns_table.h"
#include "core/db/tables/sales_returns_table.h"
#include "core/platform/uuid.h"

#include <vector>

namespace velmora {

namespace {

constexpr int kPageSize = 200;

// What tells one kind of return from the other: fixed names only, never the server's.
struct ReturnKind {
    bool sales;
    const char *pullName;        // "syncSalesReturns"
    const char *table;           // also the cursor key and the name of its list (pull_lists.h)
    const char *lineTable;
    const char *lineParentColumn;
    const char *otherLineKey;    // the lines' key when "items" is absent
    const char *placeholderKind; // the voucher's return_ref prefix
    const char *label;           // "sales returns"
};

const ReturnKind kSalesReturns{true,
                               "syncSalesReturns",
                               "sales_returns",
                               "sales_return_items",
                               "sales_return_id",
                               "sales_return_items",
                               "sales_return",
                               "sales returns"};
const ReturnKind kPurchaseReturns{false,
                                  "syncPurchaseReturns",
                                  "purchase_returns",
                                  "purchase_return_items",
                                  "purchase_return_id",
                                  "purchase_return_items",
                                  "purchase_return",
                                  "purchase returns"};

bool present(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it != row.end() && !it->is_null();
}

// The other party's server id. A nested object decides on its own: when it names a contact the
// device lacks, the plain id fields are not tried.
std::optional<QString> contactServerIdOf(const ReturnKind &kind, const Json &row)
{
    const char *objectKey = kind.sales || present(row, "contact") ? "contact" : "supplier";
    const auto object = row.find(objectKey);
    if (object != row.end() && object->is_object() && present(*object, "id"))
        return EntityPullService::_textForm((*object)["id"]);
    return kind.sales ? EntityPullService::_str(row, "contact_id") : DocumentPullRun::firstText(row, {"contact_id", "supplier_id"});
}

QCoro::Task<void> prepareReturns(std::shared_ptr<DocumentPullRun> run)
{
    auto caches = run->fillCaches({IdCacheKind::Product, IdCacheKind::Variant, IdCacheKind::Contact});
    co_await caches;
}

// The columns both kinds share, read once.
struct ReturnHeader {
    QString returnNumber;
    std::optional<QString> contactId;
    bool keepContact = false; // the party is not on the device yet: the held one stays
    QDateTime returnDate;
    QString status;
    double totalAmount = 0.0;
    double taxAmount = 0.0;
    std::optional<QString> reason;
    std::optional<QString> notes;
    std::optional<QString> purchaseInvoiceServerId; // a purchase return's invoice, as the server names it
    std::optional<QString> timestamp;               // the row's, for the cursor
};

template <typename Companion> void fillHeader(Companion &c, const QString &serverId, const ReturnHeader &h)
{
    c.serverId = std::optional<QString>(serverId);
    c.returnNumber = h.returnNumber;
    if (!h.keepContact)
        c.contactId = h.contactId;
    c.returnDate = h.returnDate;
    c.status = h.status;
    c.totalAmount = h.totalAmount;
    c.taxAmount = h.taxAmount;
    c.reason = h.reason;
    c.notes = h.notes;
    c.synced = true;
}

template <typename Companion> void fillLine(Companion &c, const Json &line, const QString &productId)
{
    c.id = newUuidV4();
    c.productId = productId;
    c.productName = DocumentPullRun::firstText(line, {"product_name", "name"}).value_or(QString());
    c.quantity = EntityPullService::_double(line, "quantity").value_or(1.0);
    c.unitPrice = DocumentPullRun::firstNumber(line, {"unit_price", "price"}).value_or(0.0);
    c.tax = EntityPullService::_double(line, "tax").value_or(0.0);
    c.discount = EntityPullService::_double(line, "discount").value_or(0.0);
    c.total = EntityPullService::_double(line, "total").value_or(0.0);
}

// Writes the header: an update leaves the id, the creation time, the voucher link (and on a
// purchase return the invoice link) as they are, and clears what the server no longer names.
QCoro::Task<void> writeHeader(Transaction tx, std::shared_ptr<DocumentPullRun> run, ReturnKind kind, QString id, bool update,
                              QString serverId, ReturnHeader header, std::optional<QString> orderId, bool orderAwaited, QString refundMethod)
{
    const QDateTime now = run->service().clock()->now().toLocalTime();
    if (kind.sales) {
        SalesReturnsCompanion row;
        fillHeader(row, serverId, header);
        // An order not on the device yet leaves the link as it is until the return is read again.
        if (!orderAwaited || !update)
            row.orderId = orderId;
        row.refundMethod = refundMethod;
        auto write = storeDocumentHeader<SalesReturnsTable>(tx, id, update, row, now);
        co_await write;
    } else {
        PurchaseReturnsCompanion row;
        fillHeader(row, serverId, header);
        // The invoice it returns from, which a device that never held the return learns only here.
        // One the device does not hold yet (invoices are pulled after returns) leaves the link as it
        // is and holds the cursor, so the next pull asks for the return again.
        if (header.purchaseInvoiceServerId) {
            auto find = EntityPullService::_localIdByServerId(tx, QStringLiteral("purchase_invoices"), *header.purchaseInvoiceServerId);
            if (const std::optional<QString> invoice = co_await find)
                row.purchaseInvoiceId = invoice;
            else
                run->holdBack(header.timestamp);
        }
        auto write = storeDocumentHeader<PurchaseReturnsTable>(tx, id, update, row, now);
        co_await write;
    }
}

// The server's lines, when it sent a list. A line is resolved when its product is in the product
// cache and the variant it names, if any, is on the device; the others are not stored, and hold
// the cursor when they name something. A return whose every line is missed keeps the lines it has.
QCoro::Task<void> writeReturnLines(Transaction tx, std::shared_ptr<DocumentPullRun> run, ReturnKind kind, QString returnId, Json row)
{
    const Json &list = row.contains("items") ? row["items"] : row[kind.otherLineKey];
    struct Resolved {
        const Json *line;
        QString productId;
        std::optional<QString> variantId;
    };
    std::vector<Resolved> resolved;
    int unresolved = 0;
    bool heldBack = false;
    for (const Json &line : list) {
        if (!line.is_object())
            continue;
        const QString product = EntityPullService::_str(line, "product_id").value_or(QString());
        if (const std::optional<QString> local = run->cached(IdCacheKind::Product, product)) {
            // Which stock the line moves. Stored without the variant it names, the line would have an
            // approval or a reversal on this till move the product's own stock, a row the server
            // never holds and no pull replaces; left out until the variant is here, it moves
            // nothing, and the stock the server moved comes down with its figures.
            const std::optional<QString> variantRef = referenceTextOf(line, "variant_id");
            auto resolveVariant = run->resolve(tx, IdCacheKind::Variant, variantRef.value_or(QString()), true);
            const std::optional<QString> variant = co_await resolveVariant;
            if (!run->awaitLink(row, variantRef, variant)) {
                resolved.push_back({&line, *local, variant});
                continue;
            }
            ++unresolved;
            continue;
        }
        ++unresolved;
        heldBack = heldBack || !product.isEmpty();
    }
    if (heldBack)
        run->holdBack(run->timestampOf(row));

    if (resolved.empty() && unresolved > 0) {
        auto count = run->countLines(tx, returnId);
        const qint64 local = co_await count;
        if (local > 0)
            co_return;
    }
    // What the server's lines do not carry of a line (its name, its tax, its total, a sale's cost)
    // is the device's.
    auto holding = run->holdLines(tx, returnId, kind.sales ? QStringLiteral("sales_return_line") : QStringLiteral("purchase_return_line"));
    HeldLines held = co_await holding;
    auto clear = run->deleteLines(tx, returnId);
    co_await clear;

    std::shared_ptr<AppDatabase> db = run->service().db();
    for (const Resolved &r : resolved) {
        QString lineId;
        if (kind.sales) {
            SalesReturnItemsCompanion item;
            fillLine(item, *r.line, r.productId);
            item.variantId = r.variantId;
            item.salesReturnId = returnId;
            item.purchasePrice = EntityPullService::_double(*r.line, "purchase_price").value_or(0.0);
            lineId = item.id.value();
            auto insert = tx.into(db->salesReturnItems()).insert(item);
            co_await insert;
        } else {
            PurchaseReturnItemsCompanion item;
            fillLine(item, *r.line, r.productId);
            item.variantId = r.variantId;
            item.purchaseReturnId = returnId;
            lineId = item.id.value();
            auto insert = tx.into(db->purchaseReturnItems()).insert(item);
            co_await insert;
        }
        auto keep = run->keepHeldFields(tx, &held, lineId, r.productId, r.variantId, *r.line);
        co_await keep;
    }
}

QCoro::Task<std::optional<QString>> localOrderOf(Transaction tx, std::optional<QString> serverId)
{
    if (!serverId)
        co_return std::nullopt;
    // More than one local order with the server's id is a broken table: the page fails.
    auto query = tx.customSelect(QStringLiteral("SELECT id FROM orders WHERE server_id = ?"), {*serverId});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> found = co_await read;
    if (!found)
        co_return std::nullopt;
    co_return found->read<QString>(u"id");
}

QCoro::Task<void> writeReturn(Transaction tx, std::shared_ptr<DocumentPullRun> run, ReturnKind kind, Json row)
{
    EntityPullService &service = run->service();
    const QString serverId = run->serverIdOf(row);
    ReturnHeader header;
    header.returnNumber = EntityPullService::_str(row, "return_number").value_or(serverId);
    header.status = EntityPullService::_str(row, "status").value_or(QStringLiteral("draft"));

    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("return_number"), .number = header.returnNumber, .emptyIsNone = false});
    const std::optional<QString> localId = co_await match;
    const bool update = localId.has_value();
    const QString id = update ? *localId : run->newLocalId(serverId);

    // Through the contact cache alone.
    const std::optional<QString> contactRef = contactServerIdOf(kind, row);
    header.contactId = run->cached(IdCacheKind::Contact, contactRef);
    header.keepContact = run->awaitLink(row, contactRef, header.contactId) && update;
    std::optional<QDateTime> date = present(row, "return_date") ? EntityPullService::_parseDate(row["return_date"]) : std::nullopt;
    if (update) {
        auto held = run->heldDate(tx, id, QStringLiteral("return_date"));
        date = DocumentPullRun::dateKeepingHeld(date, co_await held);
    }
    if (!date)
        date = EntityPullService::_parseDate(row.value("created_at", Json()));
    header.returnDate = date.value_or(service.clock()->now()).toLocalTime();
    header.totalAmount = DocumentPullRun::firstNumber(row, {"total_amount", "total"}).value_or(0.0);
    header.taxAmount = EntityPullService::_double(row, "tax_amount").value_or(0.0);
    header.reason = EntityPullService::_str(row, "reason");
    header.purchaseInvoiceServerId = referenceTextOf(row, "purchase_invoice_id");
    header.timestamp = run->timestampOf(row);
    header.notes = EntityPullService::_str(row, "notes");
    std::optional<QString> orderId;
    bool orderAwaited = false;
    if (kind.sales) {
        const std::optional<QString> orderRef = EntityPullService::_str(row, "order_id");
        auto order = localOrderOf(tx, orderRef);
        orderId = co_await order;
        orderAwaited = run->awaitLink(row, orderRef, orderId);
    }
    const QString refundMethod = EntityPullService::_str(row, "refund_method").value_or(QStringLiteral("cash"));
    auto writing = writeHeader(tx, run, kind, id, update, serverId, header, orderId, orderAwaited, refundMethod);
    co_await writing;
    // Where the return's goods went. A return made on another till names its warehouse; without
    // it an approval or a reversal here would move this till's own warehouse, while the server
    // moves the return's. One not on the device yet leaves the held one.
    if (const std::optional<QString> warehouseRef = referenceTextOf(row, "warehouse_id")) {
        auto resolveWarehouse = run->resolve(tx, IdCacheKind::Warehouse, *warehouseRef, true);
        if (const std::optional<QString> warehouse = co_await resolveWarehouse) {
            // The table name is one of the two fixed return tables.
            const QString table = QString::fromLatin1(kind.table);
            auto stamp = tx.customUpdate(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET warehouse_id = ? WHERE id = ?"),
                                         {*warehouse, id}, TableSet{table});
            co_await stamp;
        }
    }

    const Json &lines = row.contains("items") ? row["items"] : row.value(kind.otherLineKey, Json());
    if (lines.is_array()) {
        auto write = writeReturnLines(tx, run, kind, id, row);
        co_await write;
    }

    auto placeholder = reconcileReturnPlaceholder(tx, QString::fromLatin1(kind.placeholderKind), id, returnVoucherServerId(row));
    co_await placeholder;
}

DocumentPullSpec returnPullSpec(const ReturnKind &kind)
{
    DocumentPullSpec spec = DocumentPullSpec::of(
        QString::fromLatin1(kind.pullName), QString::fromLatin1(kind.table), QString::fromLatin1(kind.lineTable),
        QString::fromLatin1(kind.lineParentColumn));
    spec.pageBy(kPageSize, 50, DocumentCursor::Pinned, QString::fromLatin1(kind.label) + QStringLiteral(" sync failed: "));
    spec.request.pageNumbers = true;
    spec.prepare = &prepareReturns;
    spec.writeRowsWith(&writeReturn, kind);
    spec.sumUpAs(QString::fromLatin1(kind.label));
    return spec;
}

} // namespace

QCoro::Task<void> EntityPullService::syncSalesReturnsIn(PullRun call)
{
    auto pull = _runDocumentPull(returnPullSpec(kSalesReturns), call);
    co_await pull;
}

QCoro::Task<void> EntityPullService::syncPurchaseReturnsIn(PullRun call)
{
    auto pull = _runDocumentPull(returnPullSpec(kPurchaseReturns), call);
    co_await pull;
}

} // namespace velmora
