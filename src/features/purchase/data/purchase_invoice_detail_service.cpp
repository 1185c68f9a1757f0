/*
 * Reads a purchase invoice with its lines and names, assembles its printed receipt, and sends its
 * approval to the server. approve tries the server first and changes the local row only after that
 * succeeds; a refusal ends there, while other failures go on to the outbound queue. receipt
 * combines lines, lineNames and the currency's scale into one ReceiptData. The service keeps no
 * invoice state: the database, client, queue and pull service are fetched from _sources at the
 * time of use, so each may be absent on a given call.
 */
#include "features/purchase/data/purchase_invoice_detail_service.h"

#include "features/currency/data/base_currency_scale.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/platform/cancel_token.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/scope_reader.h"
#include "core/sync/pull/service/pull_service.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/pos/data/receipt_builder.h"
#include "features/purchase/data/purchase_records.h"
#include "features/purchase/providers/shown_product_name.h"

#include <stdexcept>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("PurchaseInvoiceDetail");
const QString kPullEntity = QStringLiteral("purchase_invoices");

// Treats a missing value and an empty string alike, for ids that may be stored either way.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

PurchaseInvoiceDetailService::PurchaseInvoiceDetailService(Sources sources) : _sources(std::move(sources)) {}

// Turns an unset source and a null database into the same exception, so callers can use the result
// without a check. They keep the returned pointer in a local, which holds the database open across
// their waits.
std::shared_ptr<AppDatabase> PurchaseInvoiceDetailService::_db() const
{
    std::shared_ptr<AppDatabase> db = _sources.database ? _sources.database() : nullptr;
    if (!db)
        throw std::runtime_error("The database is closed");
    return db;
}

Json PurchaseInvoiceDetailService::approvalBody(const QString &serverId)
{
    Json body = Json::object();
    bool whole = false;
    // " 42 " becomes the number 42 and "A-17" stays text. A number too large for 64 bits, such as
    // 9223372036854775808, also fails to convert and is sent as text, with its digits intact.
    const qlonglong number = serverId.trimmed().toLongLong(&whole);
    if (whole)
        body["id"] = number;
    else
        body["id"] = toJson(serverId);
    return body;
}

QString PurchaseInvoiceDetailService::paymentLabel(Money total, Money paid)
{
    // Equality counts as paid: 100 of 100 gives "cash" and 99 of 100 gives "credit". A total of 0
    // with nothing paid is "cash" too.
    return paid >= total ? QStringLiteral("cash") : QStringLiteral("credit");
}

QCoro::Task<std::optional<PurchaseInvoice>> PurchaseInvoiceDetailService::invoice(QString invoiceId) const
{
    auto db = _db();
    auto read = rowWithId(*db, db->purchaseInvoices(), std::move(invoiceId));
    co_return co_await read;
}

QCoro::Task<std::vector<PurchaseInvoiceItem>> PurchaseInvoiceDetailService::lines(QString invoiceId) const
{
    auto db = _db();
    const auto &items = db->purchaseInvoiceItems();
    // No order is asked for here, so a caller that needs a certain order of lines has to sort
    // them.
    auto read = rowsWhere(*db, items, items.purchaseInvoiceId, std::move(invoiceId));
    co_return co_await read;
}

QCoro::Task<PurchaseInvoiceLineNames> PurchaseInvoiceDetailService::lineNames(QString productId, std::optional<QString> variantId,
                                                                              bool arabic) const
{
    auto db = _db();
    // Starts with the product id as the name, so a line whose product row is gone still shows
    // something.
    PurchaseInvoiceLineNames names{productId, std::nullopt};
    auto productRead = rowWithId(*db, db->products(), productId);
    const std::optional<Product> product = co_await productRead;
    if (product)
        names.productName = shownProductName(*product, arabic);
    // A variant id without a matching row leaves variantName unset, just as no variant id does.
    if (present(variantId)) {
        auto variantRead = rowWithId(*db, db->productVariants(), *variantId);
        const std::optional<ProductVariant> variant = co_await variantRead;
        if (variant)
            names.variantName = variant->name;
    }
    co_return names;
}

// The scale has to be known before any amount is converted, so the currency is read ahead of the
// line loop. Names are read line by line, each waiting for the one before, which keeps the items
// in the order of the lines.
QCoro::Task<ReceiptData> PurchaseInvoiceDetailService::receipt(PurchaseInvoice invoice, ReceiptLabels labels, bool rtl) const
{
    auto reading = lines(invoice.id);
    const std::vector<PurchaseInvoiceItem> items = co_await reading;
    // The invoice's amounts are in its own currency, and so at that currency's places.
    auto db = _db();
    auto currencyOf = db->customSelect(QStringLiteral("SELECT currency_id FROM purchase_invoices WHERE id = ?"), {invoice.id},
                                       TableSet{QStringLiteral("purchase_invoices")});
    auto currencyRead = currencyOf.getSingleOrNull();
    const std::optional<QueryRow> currencyRow = co_await currencyRead;
    // A missing invoice row and a NULL currency both pass on none, leaving the choice of scale to
    // readCurrencyScale.
    auto scaling = readCurrencyScale(*db, currencyRow ? currencyRow->readNullable<QString>(u"currency_id") : std::nullopt);
    const int scale = co_await scaling;
    // One scale serves the line prices and the totals alike, so the figures on a receipt can be
    // compared with each other.
    const auto money = [scale](double value) { return Money::fromDouble(value, scale); };
    ReceiptData data;
    data.receiptNumber = invoice.invoiceNumber;
    data.date = invoice.invoiceDate;
    for (const PurchaseInvoiceItem &line : items) {
        auto naming = lineNames(line.productId, line.variantId);
        const PurchaseInvoiceLineNames names = co_await naming;
        QString name = names.productName;
        // A product "Shirt" with the variant "Blue" prints as "Shirt — Blue".
        if (names.variantName)
            name += QStringLiteral(" — ") + *names.variantName;
        data.items.push_back(ReceiptItem{name, line.quantity, money(line.unitPrice), money(line.total)});
    }
    // The supplier goes into the receipt's customerName field. Without a supplier id or a matching
    // contact, that field keeps its default.
    if (present(invoice.supplierId)) {
        auto read = rowWithId(*db, db->contacts(), *invoice.supplierId);
        const std::optional<Contact> contact = co_await read;
        if (contact)
            data.customerName = contact->name;
    }
    data.subtotal = money(invoice.subtotal);
    data.totalTax = money(invoice.taxAmount);
    data.totalDiscount = money(invoice.discount);
    data.grandTotal = money(invoice.total);
    // Compares the converted amounts, not the raw doubles, so total and paid are judged at the
    // same number of places.
    data.paymentMethodLabel = paymentLabel(data.grandTotal, money(invoice.paidAmount));
    data.currencySymbol = QString();
    data.labels = std::move(labels);
    data.isRtl = rtl;
    co_return data;
}

QCoro::Task<PurchaseInvoiceApprovalResult> PurchaseInvoiceDetailService::approve(QString invoiceId)
{
    auto reading = invoice(invoiceId);
    const std::optional<PurchaseInvoice> row = co_await reading;
    // A missing row and a row without a server id end the same way, since the request body needs
    // that id.
    if (!row || !present(row->serverId))
        co_return PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::notSynced, {}};
    // Built once and used for both the direct request and the queued one, so the server gets the
    // same content by either path.
    const Json body = approvalBody(*row->serverId);

    try {
        std::shared_ptr<HttpClient> client = _sources.client ? _sources.client() : nullptr;
        // Thrown inside the try so that a missing client is handled by the HttpException branch
        // below, like a connection that failed.
        if (!client)
            throw HttpException(HttpFailureKind::ConnectionError, QStringLiteral("no tenant client"));
        auto send = client->send(HttpRequest::post(purchase_records::invoice().update.endpoint, body));
        co_await send;
        auto db = _db();
        // Runs only after the send has returned without throwing. The table set names
        // purchase_invoices as changed, so watches on that table can pick up the new status.
        auto mark = db->customUpdate(QStringLiteral("UPDATE purchase_invoices SET status = 'approved' WHERE id = ?"), {invoiceId},
                                     TableSet{QStringLiteral("purchase_invoices")});
        co_await mark;
        co_return PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::approved, {}};
    } catch (const HttpException &e) {
        const int status = e.statusCode();
        // Both ends count: 400 and 499 are refusals that return at once, while 500 falls through
        // to the queue. The reply's body is preferred as the text, with the exception's own
        // message when the body is empty or there was no reply.
        if (status >= 400 && status <= 499) {
            QString text = e.hasResponse() ? QString::fromUtf8(e.response()->rawBody) : QString();
            co_return PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::refused, text.isEmpty() ? e.message() : text};
        }
        debugLog(kComponent, QStringLiteral("approve failed, queuing: ") + e.message());
    } catch (...) {
        debugLog(kComponent, QStringLiteral("approve failed, queuing: ") + exceptionText(std::current_exception()));
    }

    // A second press that fails the same way would otherwise send the server the same approval
    // twice once the device is back online.
    try {
        auto db = _db();
        // Matches type, invoice and endpoint together, so another kind of queued change to this
        // invoice does not block the approval. Only active statuses count, and LIMIT 1 is enough
        // because just the existence of a row matters.
        auto waiting = db->customSelect(QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND endpoint = ? "
                                                       "AND status IN ")
                                            + activeSyncStatusesSql() + QStringLiteral(" LIMIT 1"),
                                        {purchase_records::invoice().type, invoiceId, purchase_records::invoice().update.endpoint})
                           .get();
        const auto found = co_await waiting;
        if (!found.empty())
            co_return PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::alreadyQueued, {}};
        std::shared_ptr<SyncQueueDao> queue = _sources.queue ? _sources.queue() : nullptr;
        if (!queue)
            throw std::runtime_error("no sync queue");
        auto enqueue = purchase_records::invoice().queueUpdate(*db, queue, invoiceId, body);
        co_await enqueue;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("enqueue approve failed: ") + exceptionText(std::current_exception()));
    }
    co_return PurchaseInvoiceApprovalResult{PurchaseInvoiceApproval::queued, {}};
}

QCoro::Task<void> PurchaseInvoiceDetailService::refresh(QString invoiceId)
{
    // The row itself is not used, so an invoice that is absent locally does not stop the pull. The
    // read is there for its exception, and the pull then covers the whole entity rather than this
    // one id.
    auto reading = invoice(invoiceId);
    co_await reading;
    std::shared_ptr<PullService> pull = _sources.pull ? _sources.pull() : nullptr;
    if (!pull)
        throw std::runtime_error("no pull service");
    // The token is created here and handed straight over, so callers of refresh have no means to
    // cancel the pull.
    auto pulling = pull->syncEntityByName(kPullEntity, CancelToken::create());
    co_await pulling;
}

std::shared_ptr<PurchaseInvoiceDetailService> makePurchaseInvoiceDetailService(Ref &ref)
{
    using S = PurchaseSource;
    // Lists the sources this service calls besides the database; using another one in a method
    // means adding it here.
    return std::make_shared<PurchaseInvoiceDetailService>(purchaseSources(ref, {S::queue, S::client, S::pull}));
}

} // namespace velmora
