/*
 * Stores supplier payments on the device, sends them to the server and takes them back. A new
 * payment is written in one transaction with its queue entry, then sent directly when that entry
 * was claimed for it; a failed send leaves delivery to the queue under the same key. A reversal
 * goes to the server first and is queued only when the failure is not a 4xx refusal. Both read the
 * linked invoice's paid amount before the request and move it afterwards only if it is unchanged.
 * The rest serves pending payments, open invoices, payment accounts and the supplier's balance.
 */
#include "features/purchase/data/supplier_payment_repository.h"

#include "core/utils/mapped_rows.h"
#include "features/currency/data/base_currency_scale.h"

#include "core/api/api_providers.h"
#include "core/api/http_client.h"
#include "core/db/ledger_values.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/accounts_table.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/platform_providers.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_providers.h"
#include "core/sync/push/direct_create.h"
#include "core/sync/push/direct_send.h"
#include "core/sync/push/keyed_send.h"
#include "core/sync/push/queued_direct_create.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "core/utils/money.h"
#include "features/accounts/data/account_repository.h"
#include "features/purchase/data/purchase_records.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/data/purchase_sources.h"
#include "features/purchase/data/supplier_dues_repository.h"

#include <exception>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("SupplierPaymentRepository");
namespace records = purchase_records;

// The statuses the invoice moves below write, according to how much of the total is paid.
const QString kPaid = QStringLiteral("paid");
const QString kPartialPaid = QStringLiteral("partial_paid");
const QString kApproved = QStringLiteral("approved");

// Invoice amounts are compared at thousandths, which hold every stored amount exactly (no base
// currency has more places) and leave room for totals far beyond a shop's.
constexpr int kScale = 3;

Money money(double value)
{
    return Money::fromDouble(value, kScale);
}

// Ten thousandths, 0.010: with a total of 100.000, a paid amount of 99.990 already counts as fully
// paid, while 99.989 does not.
const Money &tolerance()
{
    static const Money cent = Money::fromMinor(10, kScale);
    return cent;
}

// Empty text, a UUID and a number beyond 64 bits all fail to parse and give nothing, which callers
// read as not being a server id.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Null and empty text both count as absent, so an empty invoice id is treated like no invoice.
bool present(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The table's name comes from the fixed statements below, never from the caller.
QCoro::Task<std::optional<qint64>> serverIdIn(QueryExecutor executor, QString sql, QString id)
{
    // An id that is itself a number is taken as the server id without a query; only other ids are
    // looked up in the table.
    if (const std::optional<qint64> own = wholeNumber(id))
        co_return own;
    try {
        auto query = executor.customSelect(sql, {id});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> row = co_await read;
        if (!row)
            co_return std::nullopt;
        const std::optional<QString> serverId = row->readNullable<QString>(u"server_id");
        // Nothing comes back when the row has no server id yet or holds one that is not a whole
        // number; surrounding blanks are tolerated.
        co_return serverId ? wholeNumber(serverId->trimmed()) : std::nullopt;
    } catch (...) {
        // A failed lookup counts as no server id, so the body falls back to the local id and the
        // payment can still be stored.
        debugLog(kComponent, QStringLiteral("server id lookup failed: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> _resolveContactServerId(QueryExecutor executor, QString id)
{
    auto resolve = serverIdIn(executor, QStringLiteral("SELECT server_id FROM contacts WHERE id = ? LIMIT 1"), id);
    co_return co_await resolve;
}

QCoro::Task<std::optional<qint64>> _resolveAccountServerId(QueryExecutor executor, QString id)
{
    auto resolve = serverIdIn(executor, QStringLiteral("SELECT server_id FROM accounts WHERE id = ? LIMIT 1"), id);
    co_return co_await resolve;
}

QCoro::Task<std::optional<qint64>> _resolvePurchaseInvoiceServerId(QueryExecutor executor, QString id)
{
    auto resolve = serverIdIn(executor, QStringLiteral("SELECT server_id FROM purchase_invoices WHERE id = ? LIMIT 1"), id);
    co_return co_await resolve;
}

// A reference as the body names it: the server id, else the local id, which the push replaces
// once the record has one.
Json reference(const std::optional<qint64> &serverId, const QString &localId)
{
    if (serverId)
        return *serverId;
    if (const std::optional<qint64> number = wholeNumber(localId))
        return *number;
    return toJson(localId);
}

// Sends a numeric server id as a JSON number and any other as text, unchanged.
Json serverReference(const QString &serverId)
{
    if (const std::optional<qint64> number = wholeNumber(serverId))
        return *number;
    return toJson(serverId);
}

QString statusText(const HttpException &e)
{
    return e.hasResponse() ? QString::number(e.statusCode()) : QStringLiteral("null");
}

// The raw body comes first because it carries the server's own explanation; the exception's
// message stands in when there is no response or its body is empty.
QString bodyOrMessage(const HttpException &e)
{
    if (e.hasResponse() && !e.response()->rawBody.isEmpty())
        return QString::fromUtf8(e.response()->rawBody);
    return e.message();
}

QCoro::Task<std::optional<PurchaseInvoice>> invoiceOn(QueryExecutor executor, QString id)
{
    return rowWithId(std::move(executor), tableOf<PurchaseInvoicesTable>(), std::move(id));
}

QCoro::Task<void> writeInvoicePayment(QueryExecutor executor, QString id, double paidAmount, QString status)
{
    const auto &pi = tableOf<PurchaseInvoicesTable>();
    auto update = executor.update(pi);
    update.where(pi.id.equals(id));
    auto write = update.write(PurchaseInvoicesCompanion{.status = status, .paidAmount = paidAmount});
    co_await write;
}

// Adds a payment to its invoice. With a total of 100 and 40 paid, a payment of 60 gives paid and
// one of 20 gives partial_paid. The invoice is read again inside the transaction, so the
// comparison with paidBefore and the write see the same row.
QCoro::Task<void> raiseInvoiceIn(Transaction tx, QString invoiceId, Money amount, std::optional<double> paidBefore)
{
    auto reading = invoiceOn(tx, invoiceId);
    const std::optional<PurchaseInvoice> invoice = co_await reading;
    if (!invoice)
        co_return;
    // A pull that ran while the request was on its way brought the invoice as the server booked
    // it, this payment included.
    if (!paidBefore || money(invoice->paidAmount) != money(*paidBefore))
        co_return;
    // The amount arrives in the base currency's places and is brought to thousandths to match the
    // invoice figures.
    const Money paid = money(invoice->paidAmount) + amount.rounded(kScale);
    // The current status stays when the new paid amount neither reaches the total nor is above
    // zero.
    QString status = invoice->status;
    if (paid + tolerance() >= money(invoice->total))
        status = kPaid;
    else if (paid.isPositive())
        status = kPartialPaid;
    auto write = writeInvoicePayment(tx, invoiceId, paid.toDouble(), status);
    co_await write;
}

// Takes a reversed payment off its invoice. With a total of 100 and 100 paid, reversing 60 leaves
// 40 and partial_paid; reversing all 100 leaves 0 and approved.
QCoro::Task<void> lowerInvoiceIn(Transaction tx, QString invoiceId, Money amount, std::optional<double> paidBefore)
{
    auto reading = invoiceOn(tx, invoiceId);
    const std::optional<PurchaseInvoice> invoice = co_await reading;
    // Pulled meanwhile, as the server holds it after the reversal.
    if (!invoice || !paidBefore || money(invoice->paidAmount) != money(*paidBefore))
        co_return;
    Money paid = money(invoice->paidAmount) - amount.rounded(kScale);
    // The stored paid amount may be smaller than the payment being reversed; it stops at zero
    // instead of going negative.
    if (paid.isNegative())
        paid = Money::zero(kScale);
    // With nothing left paid the invoice returns to approved, whatever its status was before.
    QString status = kApproved;
    if (paid.isPositive())
        status = paid >= money(invoice->total) - tolerance() ? kPaid : kPartialPaid;
    auto write = writeInvoicePayment(tx, invoiceId, paid.toDouble(), status);
    co_await write;
}

using InvoiceMove = QCoro::Task<void> (*)(Transaction, QString, Money, std::optional<double>);

// Only a payment the server took directly moves its invoice on the device, from what it held
// before the request; the pull brings the server's figures for the rest. Never fails the payment.
QCoro::Task<void> moveInvoice(std::shared_ptr<AppDatabase> db, const char *transaction, InvoiceMove move, QString invoiceId,
                              Money amount, std::optional<double> paidBefore)
{
    // The server has already accepted the payment or reversal by now, so an error here is logged
    // and goes no further.
    try {
        auto moving = db->transaction(transaction, move, invoiceId, amount, paidBefore);
        co_await moving;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("invoice update skipped: ") + exceptionText(std::current_exception()));
    }
}

// What the invoice holds as paid before a request that moves it, when it can be read.
QCoro::Task<std::optional<double>> invoicePaid(std::shared_ptr<AppDatabase> db, std::optional<QString> invoiceId)
{
    // Having no invoice, no row and a failed read all give nothing, and the invoice moves then
    // leave the invoice alone, since they could not tell whether a pull had already counted the
    // payment.
    if (!invoiceId || invoiceId->isEmpty())
        co_return std::nullopt;
    try {
        auto reading = invoiceOn(*db, *invoiceId);
        const std::optional<PurchaseInvoice> invoice = co_await reading;
        if (invoice)
            co_return invoice->paidAmount;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("invoice read skipped: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

// Marks the payment deleted and appends the outcome to its notes, so "rent" becomes "rent
// [REVERSED]", or "rent [REVERSED-QUEUED]" while the server has yet to hear of it. COALESCE is
// needed because joining text to NULL in SQL gives NULL, which would lose the mark on a payment
// without notes.
QCoro::Task<void> markReversed(std::shared_ptr<AppDatabase> db, QString id, ReversalState state)
{
    const QString mark = state == ReversalState::Accepted ? QStringLiteral(" [REVERSED]") : QStringLiteral(" [REVERSED-QUEUED]");
    auto update = db->customUpdate(QStringLiteral("UPDATE supplier_payments SET deleted_at = strftime('%s','now'), "
                                                  "notes = COALESCE(notes, '') || ? WHERE id = ?"),
                                   {mark, id}, TableSet{QStringLiteral("supplier_payments")});
    co_await update;
}

// The payment taken off the device with every queued entry of it, so no later push brings it to
// the server.
QCoro::Task<void> deleteUnsentIn(Transaction tx, QString id)
{
    // The row stays in the table with its deletion time, whereas the queue entries below are
    // really deleted; the surrounding transaction makes both happen or neither.
    auto mark = tx.customUpdate(QStringLiteral("UPDATE supplier_payments SET deleted_at = strftime('%s','now') WHERE id = ?"), {id},
                                TableSet{QStringLiteral("supplier_payments")});
    co_await mark;
    auto purge = tx.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE entity_type = 'supplier_payment' AND entity_id = ?"),
                                 {id}, TableSet{QStringLiteral("sync_queue")});
    co_await purge;
}

// The create request of a payment: its references by server id where they have one (the push
// exchanges the rest), under its key.
QCoro::Task<Json> createBody(QueryExecutor db, NewSupplierPayment p, QString key)
{
    // Decides both whether the invoice's server id is looked up and whether the body names an
    // invoice at all.
    const bool linked = present(p.purchaseInvoiceId);
    auto supplierRef = _resolveContactServerId(db, p.supplierId);
    const std::optional<qint64> supplierServerId = co_await supplierRef;
    auto accountRef = _resolveAccountServerId(db, p.paymentAccountId);
    const std::optional<qint64> accountServerId = co_await accountRef;
    std::optional<qint64> invoiceServerId;
    if (linked) {
        auto invoiceRef = _resolvePurchaseInvoiceServerId(db, *p.purchaseInvoiceId);
        invoiceServerId = co_await invoiceRef;
    }
    Json body = Json::object();
    body["supplier_id"] = reference(supplierServerId, p.supplierId);
    body["amount"] = p.amount.toJson();
    body["account_id"] = reference(accountServerId, p.paymentAccountId);
    body["payment_method"] = toJson(p.paymentMethod);
    // Only the calendar day is sent, not the time of day.
    body["payment_date"] = toJson(SupplierPaymentRepository::_fmtDate(p.paymentDate));
    // The key travels inside the body here, so a later send of the same stored body repeats it.
    body["idempotency_key"] = toJson(key);
    // Invoice, notes and check number are left out when absent rather than sent as null.
    if (linked)
        body["purchase_invoice_id"] = reference(invoiceServerId, *p.purchaseInvoiceId);
    if (present(p.notes))
        body["notes"] = toJson(*p.notes);
    if (present(p.checkNumber))
        body["check_number"] = toJson(*p.checkNumber);
    co_return body;
}

// Everything the insert and its queue entry need, gathered beforehand so the transaction looks
// nothing up itself.
struct NewPaymentRow {
    QString id;
    // The supplier actually stored; it differs from p.supplierId when that was empty and the
    // system supplier took its place.
    QString supplierId;
    NewSupplierPayment p;
    // This and now are seconds since the epoch, as the table stores them; nowTime is the same
    // moment as now for the queue entry.
    qint64 paidAt = 0;
    qint64 now = 0;
    QDateTime nowTime;
    QString key;
    Json payload;
    std::shared_ptr<SyncQueueDao> queue;
    bool sendNow = true;
};

// Inserts the payment as unsynced and queues its create request in the same transaction, so
// neither exists without the other. The result is the queue entry when it was claimed for a direct
// send, and nothing when the entry is left to the queue.
QCoro::Task<std::optional<SyncQueueData>> recordIn(Transaction tx, NewPaymentRow r)
{
    auto insert = tx.customUpdate(
        QStringLiteral("INSERT INTO supplier_payments (id, supplier_id, purchase_invoice_id, payment_account_id, amount, "
                       "payment_method, check_number, payment_date, notes, idempotency_key, synced, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"),
        {r.id, r.supplierId, r.p.purchaseInvoiceId, r.p.paymentAccountId, r.p.amount.toDouble(), r.p.paymentMethod, r.p.checkNumber, r.paidAt,
         r.p.notes, r.key, r.now},
        TableSet{QStringLiteral("supplier_payments")});
    co_await insert;
    auto queuing = queueDirectCreate(tx, r.queue,
                                     {.entityType = records::payment().type, .id = r.id, .endpoint = records::payment().create.endpoint,
                                      .payload = r.payload, .key = r.key, .now = r.nowTime, .priority = kSyncPriorityFirst,
                                      .sendDirectly = r.sendNow});
    co_return co_await queuing;
}

} // namespace

// The base class is initialised before the member, so the text is copied into what() with its
// prefix before message is moved into _message, which keeps it bare.
SupplierPaymentException::SupplierPaymentException(QString message)
    : std::runtime_error(QString(QStringLiteral("SupplierPaymentException: ") + message).toStdString()), _message(std::move(message))
{
}

SupplierPaymentRepository::SupplierPaymentRepository(Sources sources)
    : PurchaseStore(QStringLiteral("SupplierPaymentRepository"), std::move(sources))
{
}

std::shared_ptr<AccountRepository> SupplierPaymentRepository::_accountRepo() const
{
    return requiredSource(_sources.accounts, QStringLiteral("SupplierPaymentRepository: the account store is gone"));
}

QDateTime SupplierPaymentRepository::_now() const
{
    return _sources.clock->now();
}

// Takes the date as the value holds it, with no change of time zone, and pads month and day: 5
// March 2024 gives "2024-03-05".
QString SupplierPaymentRepository::_fmtDate(const QDateTime &date)
{
    const QDate d = date.date();
    return QString::number(d.year()) + QLatin1Char('-') + QString::number(d.month()).rightJustified(2, u'0') + QLatin1Char('-')
           + QString::number(d.day()).rightJustified(2, u'0');
}

QCoro::Task<void> SupplierPaymentRepository::_ensureTable() const
{
    // The typed table's own statement: a file that lost the table gets it back exactly as a new
    // file has it, the check on synced included.
    try {
        auto db = _store.db();
        auto create = db->customStatement(db->supplierPayments().createTableStatement());
        co_await create;
    } catch (...) {
        // The failure is only logged; if the table is really missing, the insert that follows
        // throws and reaches the caller.
        debugLog(QStringLiteral("SupplierPaymentRepository._ensureTable"), exceptionText(std::current_exception()));
    }
}

// Validates and stores a payment and returns its local id. Exceptions come only from the steps up
// to the commit and from the bookkeeping around the request; a failed request itself is logged,
// since the stored queue entry still carries the payment.
QCoro::Task<QString> SupplierPaymentRepository::recordPayment(NewSupplierPayment p)
{
    // The amount is part of the condition so that a check payment with a zero amount gets the
    // message about the amount, not the one about the check number.
    if (p.paymentMethod == SupplierPaymentMethod::check && !present(p.checkNumber) && p.amount.isPositive())
        throw SupplierPaymentException(QStringLiteral("Check number is required for check payments"));
    auto db = _store.db();
    // In the base currency's minor units, as the payment's voucher books it.
    auto scaling = readBaseCurrencyScale(*db);
    // Rounding comes before the test for a positive amount: in a currency with two places, 0.004
    // becomes 0.00 and is refused instead of being stored as an empty payment.
    p.amount = p.amount.rounded(co_await scaling);
    if (!p.amount.isPositive())
        throw SupplierPaymentException(QStringLiteral("Amount must be greater than zero"));
    auto ensure = _ensureTable();
    co_await ensure;

    QString supplierId = p.supplierId;
    // A payment without a supplier goes to the contact that is both a system contact and a
    // supplier. Without such a contact the payment is refused before anything is stored.
    if (supplierId.isEmpty()) {
        auto query = db->customSelect(QStringLiteral("SELECT id FROM contacts WHERE is_system = 1 AND is_supplier = 1 LIMIT 1"));
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> cashSupplier = co_await read;
        if (!cashSupplier)
            throw SupplierPaymentException(QStringLiteral("المورد النقدي غير متوفر — يرجى تنفيذ مزامنة كاملة أولاً"));
        supplierId = cashSupplier->read<QString>(u"id");
    }
    // The forms offer active accounts only, but one may stay open while its account is made
    // inactive: no payment is stored on such an account.
    {
        // The name is selected only to be shown in the error; an active account gives no row and
        // passes.
        auto query = db->customSelect(QStringLiteral("SELECT name FROM accounts WHERE id = ? AND active = 0"), {p.paymentAccountId});
        auto read = query.getSingleOrNull();
        const std::optional<QueryRow> inactive = co_await read;
        if (inactive)
            throw SupplierPaymentException(QStringLiteral("Account is inactive: ") + inactive->read<QString>(u"name"));
    }

    // The id names the payment on this device, while the key identifies its create request, so a
    // repeat of the request can be recognised as the same one.
    const QString id = newUuidV4();
    const QString key = newUuidV4();
    const qint64 paidAt = p.paymentDate.toMSecsSinceEpoch() / 1000;
    const QDateTime nowTime = _now();
    const qint64 now = nowTime.toMSecsSinceEpoch() / 1000;

    const bool linked = present(p.purchaseInvoiceId);
    // The body is built from a copy carrying the resolved supplier, so it names the same supplier
    // as the stored row.
    NewSupplierPayment named = p;
    named.supplierId = supplierId;
    auto building = createBody(*db, named, key);
    // Built before the transaction, because the row's queue entry stores this body and the
    // decision to send directly depends on it.
    const Json body = co_await building;

    // The payment and the entry that brings it to the server commit together, the entry claimed
    // for the request that follows: a process stopped while it is on the wire still sends it.
    NewPaymentRow row{id, supplierId, p, paidAt, now, nowTime, key, body, _store.queue()};
    // Against an invoice the server does not know yet, the payment waits in the queue for the
    // invoice's server id: sent at once it would name the invoice by an id only this device holds,
    // and the server would never raise that invoice.
    row.sendNow = !linked || body.value("purchase_invoice_id", Json()).is_number();
    auto write = db->transaction("SupplierPaymentRepository.recordPayment", &recordIn, row);
    const std::optional<SyncQueueData> claimed = co_await write;
    // Nothing was claimed, so no request is made here; the payment is already stored and its queue
    // entry will bring it to the server.
    if (!claimed)
        co_return id;

    // Must be read before the request goes out: a pull during the request may add this payment to
    // the invoice, and only the earlier figure lets raiseInvoiceIn notice that and not count it
    // twice.
    auto paidReading = invoicePaid(db, linked ? p.purchaseInvoiceId : std::nullopt);
    const std::optional<double> invoicePaidBefore = co_await paidReading;
    bool sent = false;
    try {
        auto send = sendKeyed(_sources.client, HttpRequest::post(records::payment().create.endpoint, body), key);
        const HttpResponse answer = co_await send;
        // A success status alone is not enough; the answer must also be a JSON object before the
        // payment is marked as synced.
        if (answer.statusCode >= 200 && answer.statusCode < 300 && answer.data.is_object()) {
            const Json &reply = answer.data;
            // Points into the answer without copying it. The fields are taken from "payment" when
            // that is an object, else from "data", else from the top level.
            const Json *source = &reply;
            if (reply.contains("payment") && reply["payment"].is_object())
                source = &reply["payment"];
            else if (reply.contains("data") && reply["data"].is_object())
                source = &reply["data"];
            // The voucher's id is accepted under either of two field names, "voucher_id" first;
            // with neither, the payment's voucher link is set to NULL.
            std::optional<QString> voucherId = jsonTextAt(*source, "voucher_id");
            if (!voucherId)
                voucherId = jsonTextAt(*source, "transection_id");
            // The link names the local voucher once the device holds it; until then the server's
            // id, which the list resolves when the payment is opened.
            auto mark = db->customUpdate(
                QStringLiteral("UPDATE supplier_payments SET server_id = ?, payment_number = ?, "
                               "voucher_id = COALESCE((SELECT v.id FROM vouchers v WHERE v.server_id = ?), ?), synced = 1 WHERE id = ?"),
                {jsonTextAt(*source, "id"), jsonTextAt(*source, "payment_number"), voucherId, voucherId, id},
                TableSet{QStringLiteral("supplier_payments")});
            // The payment is marked synced before its invoice moves, so trouble with the invoice
            // cannot undo the server id just stored.
            co_await mark;
            if (linked) {
                auto raise = moveInvoice(db, "SupplierPaymentRepository.raiseInvoice", &raiseInvoiceIn, *p.purchaseInvoiceId, p.amount,
                                         invoicePaidBefore);
                co_await raise;
            }
            // Set only after the local row is updated. An exception before this point leaves it
            // false, so the claimed entry is settled as not sent even if the server had answered.
            sent = true;
        } else {
            // An accepted status with a body that names no payment (a proxy's page, an empty
            // answer): nothing says the server booked it, and the queued request under the same key
            // is answered once either way.
            debugLog(kComponent, QStringLiteral("direct push answered ") + QString::number(answer.statusCode)
                                     + QStringLiteral(" without a payment object — queued"));
        }
    } catch (const HttpException &e) {
        // Not rethrown: for the caller the payment is recorded, and the entry settled below
        // remains responsible for delivery.
        debugLog(kComponent, QStringLiteral("direct push failed (") + statusText(e) + QStringLiteral("): ") + bodyOrMessage(e));
    } catch (...) {
        debugLog(kComponent, QStringLiteral("unexpected push error: ") + exceptionText(std::current_exception()));
    }
    // Reached after success and failure alike, so a claimed entry is not left claimed by a failed
    // request. It stands after the handlers because C++ does not allow co_await inside a catch
    // block.
    auto settle = settleDirectSend(row.queue, *claimed, sent);
    co_await settle;
    co_return id;
}

// The short form for a cash payment tied to no invoice; it goes through the same checks, storage
// and sending as recordPayment.
QCoro::Task<QString> SupplierPaymentRepository::createPayment(QString supplierId, QString paymentAccountId, Money amount,
                                                              QDateTime paymentDate, std::optional<QString> notes)
{
    auto record = recordPayment({.supplierId = std::move(supplierId),
                                 .paymentAccountId = std::move(paymentAccountId),
                                 .amount = amount,
                                 .paymentDate = paymentDate,
                                 .paymentMethod = SupplierPaymentMethod::cash,
                                 .notes = std::move(notes)});
    co_return co_await record;
}

QCoro::Task<std::optional<SupplierPayment>> SupplierPaymentRepository::getById(QString id) const
{
    auto db = _store.db();
    auto read = rowWithId(*db, db->supplierPayments(), std::move(id));
    co_return co_await read;
}

// Turns a payment's voucher link, which may hold a local or a server id, into the local id.
// Nothing comes back while the device has no such voucher.
QCoro::Task<std::optional<QString>> SupplierPaymentRepository::localVoucherId(QString link) const
{
    auto db = _store.db();
    // The comparison in ORDER BY yields 1 or 0, so if the link equals one voucher's local id and
    // another's server id, the local match wins.
    auto query = db->customSelect(QStringLiteral("SELECT id FROM vouchers WHERE id = ? OR server_id = ? ORDER BY id = ? DESC LIMIT 1"),
                                  {link, link, link});
    auto read = query.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row)
        co_return std::nullopt;
    co_return row->read<QString>(u"id");
}

// Reverses a payment the server knows. Returning normally means it was accepted or queued; an
// exception about a refusal means the payment was left as it was.
QCoro::Task<void> SupplierPaymentRepository::reversePayment(QString id)
{
    auto db = _store.db();
    auto reading = getById(id);
    const std::optional<SupplierPayment> payment = co_await reading;
    if (!payment)
        throw SupplierPaymentException(QStringLiteral("Payment not found"));
    // The request names the payment by server id, so one without it cannot be reversed;
    // removePending deletes such a payment on the device instead.
    if (!present(payment->serverId))
        throw SupplierPaymentException(QStringLiteral("Unsynced payment — use the pending-payment sheet to delete it."));

    // One key serves both the direct request and the queued one, so if the server booked the first
    // but its answer was lost, the second still carries the same key.
    const QString key = newUuidV4();
    Json body = Json::object();
    body["id"] = serverReference(*payment->serverId);

    // Read before the request for the same reason as in recordPayment: a pull meanwhile may
    // already have lowered the invoice.
    auto paidReading = invoicePaid(db, present(payment->purchaseInvoiceId) ? payment->purchaseInvoiceId : std::nullopt);
    const std::optional<double> invoicePaidBefore = co_await paidReading;
    // Carries the HTTP failure out of the handler, since queuing needs co_await, which a catch
    // block cannot contain.
    std::optional<HttpException> failure;
    try {
        std::shared_ptr<HttpClient> client = _sources.client ? _sources.client() : nullptr;
        // Having no client is turned into a connection failure, so it is handled by the failure
        // branch below like a request that could not connect.
        if (!client)
            throw HttpException(HttpFailureKind::ConnectionError, QStringLiteral("no tenant client"));
        HttpRequest request = HttpRequest::post(records::payment().update.endpoint, body);
        // The key goes into a header here, unlike the create request, which has it in the body.
        request.withHeader("Idempotency-Key", key.toUtf8());
        auto send = client->send(request);
        const HttpResponse answer = co_await send;
        // This exception type is not caught below, so an answer outside 200 to 299 leaves the
        // method with nothing marked or queued.
        if (answer.statusCode < 200 || answer.statusCode > 299)
            throw SupplierPaymentException(QStringLiteral("Server rejected reversal (") + QString::number(answer.statusCode)
                                           + QLatin1Char(')'));
    } catch (const HttpException &e) {
        failure = e;
    }

    // Accepted by the server: the payment is marked first, then the invoice is lowered by the
    // payment's amount.
    if (!failure) {
        auto mark = markReversed(db, id, ReversalState::Accepted);
        co_await mark;
        if (present(payment->purchaseInvoiceId)) {
            auto lower = moveInvoice(db, "SupplierPaymentRepository.lowerInvoice", &lowerInvoiceIn, *payment->purchaseInvoiceId,
                                     money(payment->amount), invoicePaidBefore);
            co_await lower;
        }
        co_return;
    }

    debugLog(QStringLiteral("reversePayment"), statusText(*failure) + QLatin1Char(' ')
                                                   + (failure->hasResponse() ? QString::fromUtf8(failure->response()->rawBody) : QString()));
    const int status = failure->statusCode();
    // A 4xx answer is the server's decision and is reported, not queued for another try. The
    // server's own message is used when the answer has one, otherwise a text such as "Server
    // rejected reversal (422)". Other failures, such as a 503, continue to the queue.
    if (status >= 400 && status <= 499) {
        const Json answer = failure->responseData();
        const std::optional<QString> message = answer.is_object() ? jsonStringAt(answer, "message") : std::nullopt;
        throw SupplierPaymentException(message.value_or(QStringLiteral("Server rejected reversal (") + QString::number(status)
                                                        + QLatin1Char(')')));
    }

    auto queue = _store.queue();
    // The linked invoice is not lowered on this path, as the server has not yet accepted the
    // reversal.
    auto enqueue = enqueueRecord(*db, queue, records::payment().type, id, QString(SyncOperation::update), records::payment().update, body,
                                 {.idempotencyKey = key});
    co_await enqueue;
    // Marked only after the entry is queued: if queuing throws, the payment still shows as
    // standing instead of as reversed with nothing on its way.
    auto mark = markReversed(db, id, ReversalState::Queued);
    co_await mark;
    debugLog(QStringLiteral("reversePayment"), QStringLiteral("offline — queued reversal for ") + id);
}

// The balance is credit minus debit on the default payables account, so a positive figure is owed
// to the supplier. Without such an account it is 0. The sums stay exact until the final conversion
// to double.
QCoro::Task<double> SupplierPaymentRepository::getSupplierBalance(QString supplierId) const
{
    auto accounts = _accountRepo();
    auto lookup = accounts->getDefaultAccount(AccountRole::accountsPayable);
    const std::optional<Account> payables = co_await lookup;
    if (!payables)
        co_return 0.0;
    auto db = _store.db();
    auto summing = SupplierDuesRepository::payablesBalance(*db, payables->id, supplierId);
    const SupplierLedgerTotals totals = co_await summing;
    co_return totals.balance().toDouble();
}

QCoro::Task<std::optional<SyncQueueData>> SupplierPaymentRepository::latestQueueEntry(QString paymentId) const
{
    auto db = _store.db();
    const auto &q = db->syncQueue();
    auto query = db->select(q);
    // The id breaks ties between entries created at the same time, so the later one is chosen
    // consistently.
    query.where(q.entityType.equals(records::payment().type) && q.entityId.equals(paymentId))
        .orderBy({q.createdAt.desc(), q.id.desc()})
        .limit(1);
    auto read = query.getSingleOrNull();
    co_return co_await read;
}

// Makes a stuck payment ready to be sent again; it sends nothing itself.
QCoro::Task<void> SupplierPaymentRepository::retryQueued(QString paymentId)
{
    auto db = _store.db();
    // Resets every entry of this payment, whatever its status, including a queued reversal. The
    // number of changed rows tells whether there was any entry.
    auto reset = db->customUpdate(QStringLiteral("UPDATE sync_queue SET status = 'pending', retry_count = 0, error_message = NULL "
                                                 "WHERE entity_type = 'supplier_payment' AND entity_id = ?"),
                                  {paymentId}, TableSet{QStringLiteral("sync_queue")});
    if (co_await reset > 0)
        co_return;
    // No entry at all: a payment stored before its create was queued with it. One the server has
    // never acknowledged is sent again, under the key it was first sent with.
    auto reading = getById(paymentId);
    const std::optional<SupplierPayment> payment = co_await reading;
    // A payment that is gone, already known to the server or deleted on the device must not get a
    // new create request.
    if (!payment || present(payment->serverId) || payment->deletedAt)
        co_return;
    // A fresh key is made only when the row holds none; changing an existing one would make the
    // server see a second payment.
    const QString key = present(payment->idempotencyKey) ? *payment->idempotencyKey : newUuidV4();
    NewSupplierPayment p{.supplierId = payment->supplierId,
                         .paymentAccountId = payment->paymentAccountId,
                         .amount = money(payment->amount),
                         .paymentDate = payment->paymentDate,
                         .paymentMethod = payment->paymentMethod,
                         .purchaseInvoiceId = payment->purchaseInvoiceId,
                         .notes = payment->notes,
                         .checkNumber = payment->checkNumber};
    // Building the body again looks the references up anew, so a supplier, account or invoice that
    // has gained a server id since is now named by it.
    auto building = createBody(*db, p, key);
    const Json body = co_await building;
    auto enqueue = enqueueRecord(*db, _store.queue(), records::payment().type, paymentId, QString(SyncOperation::create),
                                 records::payment().create, body, {.idempotencyKey = key, .priority = 0});
    co_await enqueue;
}

// Removes a payment in the way its current state calls for, and the result tells the caller which
// way was taken.
QCoro::Task<PendingPaymentRemoval> SupplierPaymentRepository::removePending(QString paymentId)
{
    auto reading = getById(paymentId);
    const std::optional<SupplierPayment> payment = co_await reading;
    if (!payment)
        throw SupplierPaymentException(QStringLiteral("Payment not found"));
    // Decided from the row as it is now, since the payment may have reached the server while it
    // was still shown as pending. Deleting it only on the device would then leave it standing on
    // the server. The result is reversed even when the reversal was merely queued.
    if (present(payment->serverId)) {
        auto reverse = reversePayment(paymentId);
        co_await reverse;
        co_return PendingPaymentRemoval::reversed;
    }
    auto db = _store.db();
    auto remove = db->transaction("SupplierPaymentRepository.removePending", &deleteUnsentIn, paymentId);
    co_await remove;
    co_return PendingPaymentRemoval::deletedLocally;
}

// Delivers the supplier's invoices that can still take a payment, latest invoice date first.
// Drafts, cancelled, paid and deleted invoices are left out, as is one whose paid amount has
// reached its total whatever its status says.
WatchSubscription SupplierPaymentRepository::watchOpenInvoices(QString supplierId, PurchaseInvoicesHandler onRows,
                                                               WatchErrorHandler onError) const
{
    auto db = _store.db();
    auto query = db->customSelect(QStringLiteral("SELECT * FROM purchase_invoices WHERE supplier_id = ? AND deleted_at IS NULL "
                                                 "AND status NOT IN ('draft', 'cancelled', 'paid') AND total > paid_amount "
                                                 "ORDER BY invoice_date DESC"),
                                  {supplierId}, TableSet{QStringLiteral("purchase_invoices")});
    // Rows are mapped to invoices before they reach the handler; the table named in the query is
    // what makes it run again after a change.
    return query.watch(mappedRows(std::move(onRows), [](const QueryRow &row) { return PurchaseInvoicesTable::mapRow(row); }),
                       std::move(onError));
}

double SupplierPaymentRepository::remainingOf(const PurchaseInvoice &invoice)
{
    return purchaseLeftToPay(invoice.total, invoice.paidAmount, kScale).toDouble();
}

// An account qualifies by its code or by its role: "1121" passes on its prefix, while "1200"
// passes only as the default main cash or bank account. Inactive and parent accounts are refused
// before either is looked at.
bool SupplierPaymentRepository::isPaymentAccount(const Account &account)
{
    if (!account.active || account.isParent)
        return false;
    return account.code.startsWith(QStringLiteral("111")) || account.code.startsWith(QStringLiteral("112"))
           || account.defaultFor == AccountRole::mainCash || account.defaultFor == AccountRole::bank;
}

// The query narrows to active accounts and sets the order; the remaining rules are applied in
// memory by isPaymentAccount, which keeps that order. Codes sort as text, so "1119" comes before
// "112".
QCoro::Task<std::vector<Account>> SupplierPaymentRepository::paymentAccounts() const
{
    auto db = _store.db();
    const auto &a = db->accounts();
    auto query = db->select(a);
    query.where(a.active.equals(true)).orderBy({a.code.asc(), a.name.asc()});
    auto read = query.get();
    const std::vector<Account> all = co_await read;
    std::vector<Account> out;
    for (const Account &account : all) {
        if (isPaymentAccount(account))
            out.push_back(account);
    }
    co_return out;
}

// The queue, client, accounts and clock are the sources this class uses besides the database; a
// method that starts using another one needs it added to this list.
std::shared_ptr<SupplierPaymentRepository> makeSupplierPaymentRepository(Ref &ref)
{
    using S = PurchaseSource;
    return std::make_shared<SupplierPaymentRepository>(purchaseSources(ref, {S::queue, S::client, S::accounts, S::clock}));
}

} // namespace velmora
