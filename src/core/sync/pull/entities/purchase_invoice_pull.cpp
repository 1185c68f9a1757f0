// The purchase invoices and their lines. An invoice the device made is found again by its
// idempotency key, else by its number, and keeps what only the device knows of it: its order and
// goods receipt links, its source, its warehouse, currency and rate. A line whose product the
// device does not hold yet is left out and the cursor waits below its invoice. The pull never fails toward its caller (the invoice screen's
// refresh runs it too) and moves no stock.
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/pull_lists.h"

#include "core/db/tables/purchase_invoices_table.h"
#include "core/platform/debug_channel.h"
#include "core/platform/exception_text.h"
#include "core/platform/uuid.h"

namespace velmora {

namespace {

constexpr int kPageSize = 200;
constexpr int kPageCap = 50;
const QString kPullName = QStringLiteral("syncPurchaseInvoices");

const DebugChannel note{kPullName};

std::optional<QDateTime> dateOf(const Json &row, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? std::nullopt : EntityPullService::_parseDate(*it);
}

QCoro::Task<void> prepareInvoices(std::shared_ptr<DocumentPullRun> run)
{
    auto caches = run->fillCaches({IdCacheKind::Variant, IdCacheKind::Product, IdCacheKind::Warehouse, IdCacheKind::Contact,
                                   IdCacheKind::Currency});
    co_await caches;
}

// One line with the columns only the upgrade steps add; false when any statement failed.
QCoro::Task<bool> writeInvoiceLine(Transaction tx, std::shared_ptr<DocumentPullRun> run, QString invoiceId, QString productId, Json line,
                                   HeldLines *held)
{
    EntityPullService &service = run->service();
    const IdCache &variants = service.idCache(IdCacheKind::Variant);
    const IdCache &warehouses = service.idCache(IdCacheKind::Warehouse);
    const QString variantServerId = referenceTextOf(line, "variant_id").value_or(QString());
    const QString warehouseServerId = referenceTextOf(line, "warehouse_id").value_or(QString());
    const auto variant = variantServerId.isEmpty() ? variants.constEnd() : variants.constFind(variantServerId);
    const auto warehouse = warehouseServerId.isEmpty() ? warehouses.constEnd() : warehouses.constFind(warehouseServerId);
    const std::optional<QString> batch = EntityPullService::_str(line, "batch_number");
    const std::optional<QString> expiry = EntityPullService::_str(line, "expiry_date");
    const std::optional<QString> made = EntityPullService::_str(line, "manufacture_date");
    const QString lineId = newUuidV4();
    std::shared_ptr<AppDatabase> db = service.db();
    const PurchaseInvoiceItemsTable &items = db->purchaseInvoiceItems();
    // The device keeps an invoice line in the units stock is kept in: a line the server keeps by
    // the box of twelve is twelve times the pieces at a twelfth of the price.
    double quantity = EntityPullService::_double(line, "quantity").value_or(0.0);
    double unitPrice = EntityPullService::_double(line, "unit_price").value_or(0.0);
    if (const std::optional<double> factor = EntityPullService::_double(line, "conversion_factor"); factor && *factor > 0 && *factor != 1.0) {
        quantity *= *factor;
        unitPrice /= *factor;
    }
    const PurchaseInvoiceItemsCompanion item = PurchaseInvoiceItemsCompanion::insert(
        lineId, invoiceId, productId, quantity, unitPrice, DocumentPullRun::firstNumber(line, {"total", "line_total"}).value_or(0.0),
        {.variantId = variant == variants.constEnd() ? std::nullopt : std::optional<QString>(*variant),
         .purchaseOrderItemId = EntityPullService::_str(line, "purchase_order_item_id"),
         .taxRate = EntityPullService::_double(line, "tax_rate").value_or(0.0),
         .discount = EntityPullService::_double(line, "discount").value_or(0.0),
         .version = EntityPullService::_version(line)});
    try {
        auto insert = tx.into(items).insert(item);
        co_await insert;
        if (warehouse != warehouses.constEnd()) {
            auto set = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET warehouse_id = ? WHERE id = ?"), {*warehouse, lineId},
                                       TableSet{QStringLiteral("purchase_invoice_items")});
            co_await set;
        }
        if (batch || expiry || made) {
            auto set = tx.customUpdate(
                QStringLiteral("UPDATE purchase_invoice_items SET batch_number = ?, expiry_date = ?, manufacture_date = ? WHERE id = ?"),
                {SqlValue(batch), SqlValue(expiry), SqlValue(made), lineId}, TableSet{QStringLiteral("purchase_invoice_items")});
            co_await set;
        }
        auto keep = run->keepHeldFields(tx, held, lineId, productId,
                                        variant == variants.constEnd() ? std::nullopt : std::optional<QString>(*variant), line);
        co_await keep;
    } catch (...) {
        note(QStringLiteral("item insert failed: ") + exceptionText(std::current_exception()) + QStringLiteral(" (raw=")
             + QString::fromStdString(line.dump()) + QStringLiteral(")"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> writeInvoice(Transaction tx, std::shared_ptr<DocumentPullRun> run, Json row)
{
    EntityPullService &service = run->service();
    const QDateTime now = service.clock()->now().toLocalTime();
    const QString serverId = run->serverIdOf(row);
    const QString number = EntityPullService::_str(row, "invoice_number").value_or(serverId);

    // The key finds an invoice made here even when the server gave it a number of its own.
    auto match = matchDocument(tx, run, serverId, EntityPullService::_str(row, "idempotency_key"),
                               {.column = QStringLiteral("invoice_number"), .number = number, .printed = false});
    const std::optional<QString> localId = co_await match;

    const std::optional<QString> supplierRef = EntityPullService::_str(row, "supplier_id");
    auto supplier = run->resolve(tx, IdCacheKind::Contact, supplierRef.value_or(QString()), true);
    const std::optional<QString> supplierId = co_await supplier;
    const bool supplierAwaited = run->awaitLink(row, supplierRef, supplierId);
    std::optional<QDateTime> invoiceDate = dateOf(row, "invoice_date");
    // The day the server was told of it is no date of an invoice the device holds.
    if (localId) {
        auto held = run->heldDate(tx, *localId, QStringLiteral("invoice_date"));
        invoiceDate = DocumentPullRun::dateKeepingHeld(invoiceDate, co_await held);
    }
    if (!invoiceDate)
        invoiceDate = dateOf(row, "created_at");
    PurchaseInvoicesCompanion invoice{
        .serverId = std::optional<QString>(serverId),
        .invoiceNumber = number,
        .supplierInvoiceNumber = EntityPullService::_str(row, "supplier_invoice_number"),
        .status = EntityPullService::_str(row, "status").value_or(QStringLiteral("approved")),
        .invoiceDate = invoiceDate.value_or(now),
        .dueDate = dateOf(row, "due_date"),
        .subtotal = EntityPullService::_double(row, "subtotal").value_or(0.0),
        .taxAmount = DocumentPullRun::firstNumber(row, {"tax", "tax_amount"}).value_or(0.0),
        .discount = EntityPullService::_double(row, "discount").value_or(0.0),
        .total = EntityPullService::_double(row, "total").value_or(0.0),
        .paidAmount = EntityPullService::_double(row, "paid_amount").value_or(0.0),
        .notes = EntityPullService::_str(row, "notes"),
        .returnStatus = EntityPullService::_str(row, "return_status").value_or(QStringLiteral("none")),
        .returnedAt = dateOf(row, "returned_at"),
        .version = EntityPullService::_version(row),
        .synced = true,
    };
    // A supplier not on the device yet leaves the one the invoice holds.
    if (!supplierAwaited || !localId)
        invoice.supplierId = supplierId;
    std::shared_ptr<AppDatabase> db = service.db();
    const PurchaseInvoicesTable &invoices = db->purchaseInvoices();
    // An amount the server's row does not carry is the invoice's own: no total is worked out again
    // from fewer figures than the device holds.
    if (localId) {
        if (!row.contains("subtotal"))
            invoice.subtotal = {};
        if (!DocumentPullRun::firstNumber(row, {"tax", "tax_amount"}))
            invoice.taxAmount = {};
        if (!row.contains("discount"))
            invoice.discount = {};
        if (!row.contains("total"))
            invoice.total = {};
        if (!row.contains("paid_amount"))
            invoice.paidAmount = {};
    }
    const QString id = localId ? *localId : run->newLocalId(serverId);
    if (localId) {
        auto write = tx.update(invoices);
        write.where(invoices.id.equals(id));
        auto written = write.write(invoice);
        co_await written;
    } else {
        invoice.id = id;
        bool inserted = true;
        try {
            auto insert = tx.into(invoices).insert(invoice);
            co_await insert;
        } catch (...) {
            debugLog(kPullName + QStringLiteral(" insert failed id=") + serverId, exceptionText(std::current_exception()));
            inserted = false;
        }
        if (!inserted) {
            run->holdBack(run->timestampOf(row));
            co_return;
        }
    }

    // The invoice's currency, rate and warehouse, when the server keeps them; a server that keeps
    // none leaves the device's.
    {
        QString sets;
        SqlArgs args;
        if (const std::optional<QString> currency = referenceTextOf(row, "currency_id")) {
            auto resolveCurrency = run->resolve(tx, IdCacheKind::Currency, *currency, true);
            const std::optional<QString> local = co_await resolveCurrency;
            run->awaitLink(row, currency, local);
            if (local) {
                sets += QStringLiteral("currency_id = ?");
                args.push_back(*local);
            }
        }
        if (const std::optional<double> rate = EntityPullService::_double(row, "exchange_rate")) {
            sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("exchange_rate = ?");
            args.push_back(*rate);
        }
        if (const std::optional<QString> warehouseRef = referenceTextOf(row, "warehouse_id")) {
            auto resolveWarehouse = run->resolve(tx, IdCacheKind::Warehouse, *warehouseRef, true);
            const std::optional<QString> warehouse = co_await resolveWarehouse;
            run->awaitLink(row, warehouseRef, warehouse);
            if (warehouse) {
                sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("warehouse_id = ?");
                args.push_back(*warehouse);
            }
        }
        // The order it invoices, which a device that never held the invoice learns only here.
        if (const std::optional<QString> order = referenceTextOf(row, "purchase_order_id")) {
            auto find = EntityPullService::_localIdByServerId(tx, QStringLiteral("purchase_orders"), *order);
            if (const std::optional<QString> local = co_await find) {
                sets += (sets.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("purchase_order_id = ?, source_type = ?");
                args.push_back(*local);
                args.push_back(QStringLiteral("purchase_order"));
            }
        }
        if (!sets.isEmpty()) {
            args.push_back(id);
            auto write = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET ") + sets + QStringLiteral(" WHERE id = ?"), std::move(args),
                                         TableSet{QStringLiteral("purchase_invoices")});
            co_await write;
        }
    }

    const auto list = row.find("items");
    if (list == row.end() || !list->is_array())
        co_return;
    // What the server's lines do not carry of a line is the device's: its variant, warehouse and
    // batch, its tax rate and discount, the order line it invoices.
    auto holding = run->holdLines(tx, id, QStringLiteral("purchase_invoice_line"));
    HeldLines held = co_await holding;
    auto clear = run->deleteLines(tx, id);
    co_await clear;
    const IdCache &products = service.idCache(IdCacheKind::Product);
    int skipped = 0;
    for (const Json &line : *list) {
        if (!line.is_object())
            continue;
        const QString productServerId = EntityPullService::_str(line, "product_id").value_or(QString());
        const auto product = products.constFind(productServerId);
        if (product == products.constEnd()) {
            note(QStringLiteral("skip item — product ") + productServerId + QStringLiteral(" not yet synced"));
            ++skipped;
            continue;
        }
        auto write = writeInvoiceLine(tx, run, id, *product, line, &held);
        if (!co_await write)
            ++skipped;
    }
    if (skipped > 0)
        run->holdBack(run->timestampOf(row));
}

} // namespace

QCoro::Task<void> EntityPullService::syncPurchaseInvoicesIn(PullRun call)
{
    DocumentPullSpec spec = DocumentPullSpec::of(
        kPullName, QStringLiteral("purchase_invoices"), QStringLiteral("purchase_invoice_items"),
        QStringLiteral("purchase_invoice_id"));
    spec.pageBy(kPageSize, kPageCap, DocumentCursor::Pinned, QStringLiteral("purchase invoice sync failed: "));
    spec.prepare = &prepareInvoices;
    spec.writeRow = &writeInvoice;
    spec.sumUpAs(QStringLiteral("purchase invoices"));
    // The invoice screen's refresh runs this pull too and learns the outcome from the table alone.
    try {
        auto pull = _runDocumentPull(std::move(spec), call);
        co_await pull;
    } catch (...) {
        debugLog(QStringLiteral("DataSync"), QStringLiteral("purchase invoice sync error: ") + exceptionText(std::current_exception()));
    }
}

} // namespace velmora
