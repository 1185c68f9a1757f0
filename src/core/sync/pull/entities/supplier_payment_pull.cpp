// The payments made to suppliers. A payment is stored only when its supplier and the account it was
// paid from are on the device; the invoice it settles and the voucher that books it are linked when
// they are, and left empty otherwise. The pull books nothing and moves no balance.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/supplier_payments_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kPageSize = 200;

// Built once before the first page, and not grown during the run.
struct PaymentRunState {
    IdCache invoices; // purchase invoices: server id → local id
    IdCache vouchers;
};

QCoro::Task<IdCache> loadMap(QueryExecutor on, QString table)
{
    // The table is one of this file's fixed names.
    auto query = on.customSelect(QStringLiteral("SELECT id, server_id FROM ") + table + QStringLiteral(" WHERE server_id IS NOT NULL"));
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    IdCache map;
    for (const QueryRow &row : rows)
        map.insert(idText(row.at(1)), row.read<QString>(u"id"));
    co_return map;
}

QCoro::Task<void> preparePayments(std::shared_ptr<DocumentPullRun> run, std::shared_ptr<PaymentRunState> state)
{
    EntityPullService &service = run->service();
    auto caches = run->fillCaches({IdCacheKind::Contact, IdCacheKind::Account});
    co_await caches;
    std::shared_ptr<AppDatabase> db = service.db();
    auto invoices = loadMap(*db, QStringLiteral("purchase_invoices"));
    state->invoices = co_await invoices;
    auto vouchers = loadMap(*db, QStringLiteral("vouchers"));
    state->vouchers = co_await vouchers;
}

QCoro::Task<void> writePayment(Transaction tx, std::shared_ptr<DocumentPullRun> run, std::shared_ptr<PaymentRunState> state, Json row)
{
    EntityPullService &service = run->service();
    const QString serverId = run->serverIdOf(row);
    const std::optional<QString> supplierText = DocumentPullRun::firstText(row, {"contact_id", "supplier_id"});
    const std::optional<QString> accountText = DocumentPullRun::firstText(row, {"account_id", "payment_account_id"});
    const std::optional<QString> supplier = run->cached(IdCacheKind::Contact, supplierText);
    const std::optional<QString> account = run->cached(IdCacheKind::Account, accountText);
    if (!supplier || !account) {
        run->skipUntilPulled(row, serverId, QStringLiteral("syncSupplierPayments"), QStringLiteral("FK"),
                             {{QStringLiteral("supplier"), supplierText}, {QStringLiteral("account"), accountText}});
        co_return;
    }
    const QString number = EntityPullService::_str(row, "payment_number").value_or(serverId);

    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("payment_number"), .number = number, .emptyIsNone = false});
    const std::optional<QString> localId = co_await match;

    const QDateTime now = service.clock()->now().toLocalTime();
    std::optional<QDateTime> paid = DocumentPullRun::firstDate(row, {"payment_date"});
    if (localId) {
        auto held = run->heldDate(tx, *localId, QStringLiteral("payment_date"));
        paid = DocumentPullRun::dateKeepingHeld(paid, co_await held);
    }
    if (!paid)
        paid = DocumentPullRun::firstDate(row, {"created_at"});
    SupplierPaymentsCompanion payment{
        .serverId = std::optional<QString>(serverId),
        .paymentNumber = std::optional<QString>(number),
        .supplierId = *supplier,
        .paymentAccountId = *account,
        .amount = EntityPullService::_double(row, "amount").value_or(0.0),
        .paymentMethod = EntityPullService::_str(row, "payment_method").value_or(QStringLiteral("cash")),
        .checkNumber = EntityPullService::_str(row, "check_number"),
        .paymentDate = paid.value_or(now),
        .notes = EntityPullService::_str(row, "notes"),
        .idempotencyKey = EntityPullService::_str(row, "idempotency_key"),
        .synced = true,
    };
    // A reversed payment is a deleted one on the device. The server says so by its deletion time or
    // by its status; one that says neither holds less than the device knows of the payment, and
    // the device's mark stays.
    if (const std::optional<QDateTime> deleted = DocumentPullRun::firstDate(row, {"deleted_at"}))
        payment.deletedAt = deleted;
    else if (EntityPullService::_str(row, "status") == QStringLiteral("reversed"))
        payment.deletedAt = DocumentPullRun::firstDate(row, {"reversed_at", "updated_at"}).value_or(now);
    else if (!localId || row.contains("deleted_at"))
        payment.deletedAt = std::optional<QDateTime>();
    // The run's map of invoices was read before this pull and may miss one pulled since: it is
    // looked for once more. An invoice the device does not hold yet leaves the link the row has,
    // and holds the payment back until the invoice arrives.
    const std::optional<QString> invoiceServerId = referenceTextOf(row, "purchase_invoice_id");
    std::optional<QString> invoice = DocumentPullRun::lookUp(state->invoices, invoiceServerId);
    if (!invoice && invoiceServerId && !invoiceServerId->isEmpty()) {
        auto find = EntityPullService::_localIdByServerId(tx, QStringLiteral("purchase_invoices"), *invoiceServerId);
        invoice = co_await find;
        if (invoice)
            state->invoices.insert(*invoiceServerId, *invoice);
    }
    run->awaitLink(row, invoiceServerId, invoice);
    if (invoice || !invoiceServerId || !localId)
        payment.purchaseInvoiceId = invoice;
    // The voucher that books the payment, by its local id. The run's map was read before this
    // pull and may miss a voucher pulled since: it is looked for once more. One the device does
    // not hold yet keeps the link the row has (the list resolves a server id when opened); a new
    // row takes the server's id.
    if (const std::optional<QString> voucherServerId = referenceTextOf(row, "voucher_id")) {
        std::optional<QString> local = DocumentPullRun::lookUp(state->vouchers, voucherServerId);
        if (!local) {
            auto find = EntityPullService::_localIdByServerId(tx, QStringLiteral("vouchers"), *voucherServerId);
            local = co_await find;
            if (local)
                state->vouchers.insert(*voucherServerId, *local);
        }
        if (local)
            payment.voucherId = local;
        else if (!localId)
            payment.voucherId = voucherServerId;
    }
    std::shared_ptr<AppDatabase> db = service.db();
    const SupplierPaymentsTable &payments = db->supplierPayments();
    if (localId) {
        auto write = tx.update(payments);
        write.where(payments.id.equals(*localId));
        auto written = write.write(payment);
        co_await written;
    } else {
        const QString id = newUuidV4();
        payment.id = id;
        payment.createdAt = DocumentPullRun::firstDate(row, {"created_at"}).value_or(now);
        auto insert = run->insertedAndLinked(tx.into(payments).insert(payment), row, serverId, id,
                                             QStringLiteral("syncSupplierPayments"), QStringLiteral("insert failed for server_id=") + serverId);
        if (!co_await insert)
            co_return;
    }
    run->wrote(row);
}

} // namespace

QCoro::Task<void> EntityPullService::syncSupplierPaymentsIn(PullRun call)
{
    auto state = std::make_shared<PaymentRunState>();
    DocumentPullSpec spec = DocumentPullSpec::of(
        QStringLiteral("syncSupplierPayments"), QStringLiteral("supplier_payments"));
    spec.pageBy(kPageSize, 50, DocumentCursor::WrittenRows, QStringLiteral("supplier payment sync failed: "));
    spec.prepareWith(&preparePayments, state);
    spec.writeRowsWith(&writePayment, state);
    spec.summary = [](const DocumentPullRun &run) {
        if (run.rowsWritten() == 0)
            debugLog(QStringLiteral("DataSync"), QStringLiteral("supplier payments — no rows processed, keeping cursor at ")
                                                     + run.storedCursor().value_or(QStringLiteral("null"))
                                                     + QStringLiteral(" so FK-blocked items retry on next sync"));
        DocumentPullRun::printSummary(run, QString::number(run.rowsWritten()) + QLatin1Char('/') + QString::number(run.rowsReceived()),
                                      QStringLiteral("supplier payments"));
    };
    auto pull = _runDocumentPull(std::move(spec), call);
    co_await pull;
}

} // namespace velmora
