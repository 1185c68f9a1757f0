#include "features/purchase/data/purchase_invoice_service.h"

#include "core/db/database_error.h"
#include "core/db/ledger_values.h"
#include "core/db/row_support.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/contacts_table.h"
#include "core/db/tables/product_variants_table.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/purchase_invoices_table.h"
#include "core/db/tables/purchase_orders_table.h"
#include "core/platform/debug_log.h"
#include "core/platform/exception_text.h"
#include "core/platform/json.h"
#include "core/platform/scope_reader.h"
#include "core/platform/uuid.h"
#include "core/sync/number_pool_service.h"
#include "core/sync/sync_queue_dao.h"
#include "features/accounts/data/account_repository.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/purchase_references.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("PurchaseInvoiceService");
const QString kInvoiceEntity = QStringLiteral("purchase_invoice");
const QString kInvoicePath = QStringLiteral("/purchase/invoice/store");
const QString kPost = QStringLiteral("POST");

bool invoiceable(const QString &status)
{
    return status == PurchaseOrderStatus::approved || status == PurchaseOrderStatus::sent || status == PurchaseOrderStatus::partial;
}

QString notInvoiceable(const QString &status)
{
    return QStringLiteral("Only approved/sent Purchase Orders can be invoiced. Current status: ") + status;
}

QCoro::Task<std::optional<PurchaseOrder>> orderOn(QueryExecutor ex, QString id)
{
    const auto &o = tableOf<PurchaseOrdersTable>();
    auto query = ex.select(o);
    query.where(o.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::vector<PurchaseOrderItem>> orderLinesOn(QueryExecutor ex, QString orderId)
{
    const auto &i = tableOf<PurchaseOrderItemsTable>();
    auto query = ex.select(i);
    query.where(i.purchaseOrderId.equals(orderId)).orderBy({TypedExpression<qint64>(SqlExpression(QStringLiteral("rowid"))).asc()});
    auto rows = query.get();
    co_return co_await rows;
}

QCoro::Task<std::optional<Product>> productOn(QueryExecutor ex, QString id)
{
    const auto &p = tableOf<ProductsTable>();
    auto query = ex.select(p);
    query.where(p.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

QCoro::Task<std::optional<ProductVariant>> variantOn(QueryExecutor ex, QString id)
{
    const auto &v = tableOf<ProductVariantsTable>();
    auto query = ex.select(v);
    query.where(v.id.equals(id)).limit(1);
    auto found = query.getSingleOrNull();
    co_return co_await found;
}

// Received and not yet invoiced; while nothing is received, ordered and not yet invoiced, so an
// order invoiced before its goods arrive is not invoiced again for them.
double quantityLeft(const PurchaseOrderItem &line)
{
    const double base = line.receivedQuantity > 0 ? line.receivedQuantity : line.quantity;
    return std::max(0.0, base - line.qtyInvoiced);
}

QCoro::Task<PurchaseInvoiceSummary> summaryOn(QueryExecutor ex, QString orderId)
{
    auto reading = orderOn(ex, orderId);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    PurchaseInvoiceSummary summary;
    summary.poNumber = order->poNumber;
    summary.orderDate = order->date;
    if (!order->supplierId.isEmpty()) {
        const auto &c = tableOf<ContactsTable>();
        auto query = ex.select(c);
        query.where(c.id.equals(order->supplierId)).limit(1);
        auto contactRead = query.getSingleOrNull();
        const std::optional<Contact> contact = co_await contactRead;
        if (contact)
            summary.supplierName = contact->name;
    }
    auto linesRead = orderLinesOn(ex, orderId);
    const std::vector<PurchaseOrderItem> lines = co_await linesRead;
    if (lines.empty())
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order has no items"));

    std::vector<double> nets;
    std::vector<double> taxes;
    for (const PurchaseOrderItem &line : lines) {
        const double left = quantityLeft(line);
        if (!(left > 0))
            continue;
        if (line.unitPrice < 0)
            throw PurchaseInvoiceException(QStringLiteral("Invalid unit price (") + dbText(line.unitPrice)
                                           + QStringLiteral(") for product ") + line.productId);
        auto productRead = productOn(ex, line.productId);
        const std::optional<Product> product = co_await productRead;
        // The order line's tax is that of its whole ordered quantity.
        const double taxAmount = line.quantity > 0 ? line.tax * left / line.quantity : 0.0;
        const double net = left * line.unitPrice;
        PurchaseInvoiceLineItem item;
        item.productId = line.productId;
        item.variantId = line.variantId && !line.variantId->isEmpty() ? line.variantId : std::nullopt;
        item.purchaseOrderItemId = line.id;
        item.productName = product ? product->name : line.productId;
        item.quantity = left;
        item.unitPrice = line.unitPrice;
        item.taxRate = net > 0 ? taxAmount / net * 100 : 0.0;
        item.taxAmount = taxAmount;
        item.lineTotal = net + taxAmount;
        summary.items.push_back(std::move(item));
        nets.push_back(net);
        taxes.push_back(taxAmount);
    }
    if (summary.items.empty())
        throw PurchaseInvoiceException(QStringLiteral("Nothing to invoice: received quantities have already been invoiced. Receive "
                                                      "more goods before creating another invoice."));
    summary.subtotal = purchaseSum(nets);
    summary.taxTotal = purchaseSum(taxes);
    summary.grandTotal = purchaseSum({summary.subtotal, summary.taxTotal});
    summary.itemCount = int(summary.items.size());
    co_return summary;
}

// The stored stock and cost of a product or variant after q units arrive at price p each.
struct StockMove {
    double quantity = 0.0;
    double cost = 0.0;
};

StockMove movingAverage(double stock, double cost, double q, double p)
{
    const double next = stock + q;
    // A row at zero or below zero stock takes the new price as its cost.
    if (next > 0 && stock > 0)
        return {next, (stock * cost + q * p) / next};
    return {next, p};
}

// Adds q units at price p to the product, or to the variant when there is one (the product then
// stays as it is). False when that row is not stored: nothing changes for the line.
QCoro::Task<bool> receiveStock(Transaction tx, QString productId, std::optional<QString> variantId, double q, double p,
                               QDateTime now)
{
    if (variantId && !variantId->isEmpty()) {
        auto reading = variantOn(tx, *variantId);
        const std::optional<ProductVariant> variant = co_await reading;
        if (!variant)
            co_return false;
        const StockMove move = movingAverage(variant->quantity, variant->purchasePrice, q, p);
        const auto &v = tableOf<ProductVariantsTable>();
        auto update = tx.update(v);
        update.where(v.id.equals(*variantId));
        auto write = update.write(ProductVariantsCompanion{.purchasePrice = move.cost, .quantity = move.quantity, .synced = false});
        co_await write;
        co_return true;
    }
    auto reading = productOn(tx, productId);
    const std::optional<Product> product = co_await reading;
    if (!product)
        co_return false;
    const StockMove move = movingAverage(product->quantity, product->purchasePrice, q, p);
    const auto &pt = tableOf<ProductsTable>();
    auto update = tx.update(pt);
    update.where(pt.id.equals(productId));
    auto write = update.write(ProductsCompanion{.purchasePrice = move.cost, .quantity = move.quantity, .synced = false, .updatedAt = now});
    co_await write;
    co_return true;
}

QCoro::Task<Json> productReference(QueryExecutor ex, QString productId)
{
    auto reference = purchaseReference(ex, PurchaseRefTable::products, productId);
    co_return co_await reference;
}

QCoro::Task<Json> variantReference(QueryExecutor ex, QString variantId)
{
    auto reference = purchaseReference(ex, PurchaseRefTable::productVariants, variantId);
    co_return co_await reference;
}

struct FromOrder {
    QString orderId;
    QString invoiceId;
    double paidAmount = 0.0;
    QDateTime now;
    std::shared_ptr<SyncQueueDao> queue;
};

QCoro::Task<void> invoiceFromOrderIn(Transaction tx, FromOrder f)
{
    // Tested again inside the write: two taps of Create must not invoice the same goods twice.
    auto reading = orderOn(tx, f.orderId);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    if (!invoiceable(order->status))
        throw PurchaseInvoiceException(notInvoiceable(order->status));
    auto summarising = summaryOn(tx, f.orderId);
    const PurchaseInvoiceSummary summary = co_await summarising;
    auto linesRead = orderLinesOn(tx, f.orderId);
    const std::vector<PurchaseOrderItem> lines = co_await linesRead;

    for (const PurchaseInvoiceLineItem &item : summary.items) {
        const double q = item.quantity;
        if (!(q > 0))
            continue;
        // Stock is kept in base units: a line bought by the box of 12 adds 12 units a box, each at
        // a twelfth of the box's price.
        double factor = 1.0;
        for (const PurchaseOrderItem &line : lines) {
            if (item.purchaseOrderItemId && line.id == *item.purchaseOrderItemId) {
                if (line.conversionFactor && *line.conversionFactor > 0)
                    factor = *line.conversionFactor;
                break;
            }
        }
        auto receiving = receiveStock(tx, item.productId, item.variantId, q * factor, item.unitPrice / factor, f.now);
        if (!(co_await receiving))
            continue;
        if (item.purchaseOrderItemId) {
            auto invoiced = tx.customUpdate(QStringLiteral("UPDATE purchase_order_items SET qty_invoiced = qty_invoiced + ?, synced = 0 "
                                                           "WHERE id = ?"),
                                            {q, *item.purchaseOrderItemId}, TableSet{QStringLiteral("purchase_order_items")});
            co_await invoiced;
        }
    }

    auto remaining = tx.customSelect(QStringLiteral("SELECT SUM(quantity - received_quantity) AS rem FROM purchase_order_items "
                                                    "WHERE purchase_order_id = ?"),
                                     {f.orderId});
    auto remRead = remaining.getSingle();
    const QueryRow remRow = co_await remRead;
    const double rem = remRow.readNullable<double>(u"rem").value_or(0.0);
    const QString status = rem > 0 ? QString(PurchaseOrderStatus::partial) : QString(PurchaseOrderStatus::received);
    auto move = tx.customUpdate(QStringLiteral("UPDATE purchase_orders SET status = ?, synced = 0 WHERE id = ? AND status IN (?, ?, ?)"),
                                {status, f.orderId, QString(PurchaseOrderStatus::approved), QString(PurchaseOrderStatus::sent),
                                 QString(PurchaseOrderStatus::partial)},
                                TableSet{QStringLiteral("purchase_orders")});
    if (co_await move == 0)
        throw PurchaseInvoiceException(notInvoiceable(order->status));

    const std::optional<QString> serverId = knownPurchaseServerId(order->serverId);
    const Json orderRef = serverId ? purchaseServerReference(*serverId) : toJson(f.orderId);
    // The server is asked for "received" whatever the device made of it.
    const Json orderUpdate{{"id", orderRef}, {"status", "received"}};
    auto enqueueOrder = f.queue->enqueue(tx, QStringLiteral("purchase_order"), f.orderId, QString(SyncOperation::update),
                                         toJsonText(orderUpdate), QStringLiteral("/purchase/order/approve"), kPost,
                                         {.priority = kSyncPriorityDefault});
    co_await enqueueOrder;

    Json items = Json::array();
    for (const PurchaseInvoiceLineItem &item : summary.items) {
        Json line = Json::object();
        auto product = productReference(tx, item.productId);
        line["product_id"] = co_await product;
        if (item.variantId) {
            auto variant = variantReference(tx, *item.variantId);
            line["variant_id"] = co_await variant;
        }
        line["quantity"] = item.quantity;
        line["unit_price"] = item.unitPrice;
        line["tax_rate"] = item.taxRate;
        line["tax_amount"] = item.taxAmount;
        line["line_total"] = item.lineTotal;
        items.push_back(std::move(line));
    }
    Json payload = Json::object();
    payload["purchase_order_id"] = orderRef;
    auto supplierLookup = purchaseServerIdOf(tx, PurchaseRefTable::contacts, order->supplierId);
    const std::optional<QString> supplier = co_await supplierLookup;
    if (supplier)
        payload["supplier_id"] = purchaseServerReference(*supplier);
    else if (!order->supplierId.isEmpty())
        payload["supplier_id"] = toJson(order->supplierId);
    payload["items"] = std::move(items);
    payload["status"] = "approved";
    // More than the invoice comes to cannot have been paid on it.
    const double paid = std::min(f.paidAmount, summary.grandTotal);
    if (paid > 0)
        payload["paid_amount"] = paid;
    payload["payment_method"] = "cash";
    auto enqueueInvoice = f.queue->enqueue(tx, kInvoiceEntity, f.invoiceId, QString(SyncOperation::create), toJsonText(payload),
                                           kInvoicePath, kPost, {.priority = kSyncPriorityDefault});
    co_await enqueueInvoice;
}

struct DirectLine {
    PurchaseInvoiceLineItem item;
    QString id;
    double discount = 0.0;
};

struct DirectInvoice {
    QString id;
    QString number;
    QString supplierId;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<QString> warehouseId;
    std::optional<QString> notes;
    std::vector<DirectLine> lines;
    double subtotal = 0.0;
    double tax = 0.0;
    double discount = 0.0;
    double total = 0.0;
    double paid = 0.0;
    double factor = 1.0;
    QString paymentMethod;
    QDateTime now;
    std::shared_ptr<SyncQueueDao> queue;
};

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

QCoro::Task<void> writeDirectIn(Transaction tx, DirectInvoice d)
{
    for (const DirectLine &line : d.lines) {
        auto receiving = receiveStock(tx, line.item.productId, line.item.variantId, line.item.quantity,
                                      line.item.unitPrice * d.factor, d.now);
        co_await receiving;
    }

    const auto header = PurchaseInvoicesCompanion::insert(
        d.id, d.number,
        {.supplierId = nonEmpty(d.supplierId),
         .purchaseOrderId = std::nullopt,
         .goodsReceivedNoteId = std::nullopt,
         .status = QStringLiteral("approved"),
         .sourceType = QStringLiteral("direct"),
         .invoiceDate = d.now,
         .dueDate = std::nullopt,
         .subtotal = d.subtotal,
         .taxAmount = d.tax,
         .discount = d.discount,
         .total = d.total,
         .paidAmount = d.paid,
         .notes = d.notes,
         .returnStatus = QStringLiteral("none"),
         .synced = false});
    auto insert = tx.into(tableOf<PurchaseInvoicesTable>()).insert(header);
    co_await insert;
    if (d.currencyId) {
        auto currency = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET currency_id = ?, exchange_rate = ? WHERE id = ?"),
                                        {*d.currencyId, d.exchangeRate, d.id}, TableSet{QStringLiteral("purchase_invoices")});
        co_await currency;
    }
    if (d.warehouseId) {
        auto warehouse = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET warehouse_id = ? WHERE id = ?"),
                                         {*d.warehouseId, d.id}, TableSet{QStringLiteral("purchase_invoices")});
        co_await warehouse;
    }

    for (const DirectLine &line : d.lines) {
        const PurchaseInvoiceLineItem &item = line.item;
        const auto row = PurchaseInvoiceItemsCompanion::insert(line.id, d.id, item.productId, item.quantity, item.unitPrice,
                                                               item.lineTotal,
                                                               {.variantId = nonEmpty(item.variantId),
                                                                .purchaseOrderItemId = std::nullopt,
                                                                .taxRate = item.taxRate,
                                                                .discount = line.discount});
        auto insertLine = tx.into(tableOf<PurchaseInvoiceItemsTable>()).insert(row);
        co_await insertLine;
        const std::optional<QString> warehouse = nonEmpty(item.warehouseId) ? nonEmpty(item.warehouseId) : d.warehouseId;
        if (warehouse) {
            auto write = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET warehouse_id = ? WHERE id = ?"),
                                         {*warehouse, line.id}, TableSet{QStringLiteral("purchase_invoice_items")});
            co_await write;
        }
        const std::optional<QString> batch = nonEmpty(item.batchNumber);
        if (batch || item.expiryDate || item.manufactureDate) {
            const std::optional<QString> expiry = item.expiryDate ? std::optional<QString>(purchaseYmd(*item.expiryDate)) : std::nullopt;
            const std::optional<QString> made =
                item.manufactureDate ? std::optional<QString>(purchaseYmd(*item.manufactureDate)) : std::nullopt;
            auto write = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET batch_number = ?, expiry_date = ?, "
                                                        "manufacture_date = ? WHERE id = ?"),
                                         {batch, expiry, made, line.id}, TableSet{QStringLiteral("purchase_invoice_items")});
            co_await write;
        }
    }

    auto warehouseFk = PurchaseInvoiceService::_resolveWarehouseFk(tx, d.warehouseId);
    const std::optional<Json> invoiceWarehouse = co_await warehouseFk;
    Json items = Json::array();
    for (const DirectLine &line : d.lines) {
        const PurchaseInvoiceLineItem &item = line.item;
        Json out = Json::object();
        auto product = productReference(tx, item.productId);
        out["product_id"] = co_await product;
        if (const std::optional<QString> variantId = nonEmpty(item.variantId)) {
            auto variant = variantReference(tx, *variantId);
            out["variant_id"] = co_await variant;
        }
        std::optional<Json> warehouse = invoiceWarehouse;
        if (const std::optional<QString> own = nonEmpty(item.warehouseId)) {
            auto lineWarehouse = PurchaseInvoiceService::_resolveWarehouseFk(tx, own);
            warehouse = co_await lineWarehouse;
        }
        if (warehouse)
            out["warehouse_id"] = *warehouse;
        out["quantity"] = item.quantity;
        out["unit_price"] = item.unitPrice;
        out["tax_rate"] = item.taxRate;
        out["tax_amount"] = item.taxAmount;
        out["line_total"] = item.lineTotal;
        if (const std::optional<QString> batch = nonEmpty(item.batchNumber))
            out["batch_number"] = toJson(*batch);
        if (item.expiryDate)
            out["expiry_date"] = toJson(purchaseYmd(*item.expiryDate));
        if (item.manufactureDate)
            out["manufacture_date"] = toJson(purchaseYmd(*item.manufactureDate));
        items.push_back(std::move(out));
    }

    Json payload = Json::object();
    payload["local_id"] = toJson(d.id);
    if (!d.supplierId.isEmpty()) {
        auto supplier = purchaseReference(tx, PurchaseRefTable::contacts, d.supplierId);
        payload["supplier_id"] = co_await supplier;
    }
    payload["items"] = std::move(items);
    payload["status"] = "approved";
    if (const std::optional<QString> notes = nonEmpty(d.notes))
        payload["notes"] = toJson(*notes);
    if (d.currencyId) {
        auto currencyFk = PurchaseInvoiceService::_resolveCurrencyFk(tx, d.currencyId);
        const std::optional<Json> currency = co_await currencyFk;
        if (currency)
            payload["currency_id"] = *currency;
    }
    if (d.exchangeRate && *d.exchangeRate > 0)
        payload["exchange_rate"] = *d.exchangeRate;
    if (invoiceWarehouse)
        payload["warehouse_id"] = *invoiceWarehouse;
    if (d.paid > 0)
        payload["paid_amount"] = d.paid;
    payload["payment_method"] = toJson(d.paymentMethod);
    auto enqueue = d.queue->enqueue(tx, kInvoiceEntity, d.id, QString(SyncOperation::create), toJsonText(payload), kInvoicePath,
                                    kPost, {.priority = kSyncPriorityDefault});
    co_await enqueue;
}

QCoro::Task<void> directInvoiceIn(Transaction tx, DirectInvoice d)
{
    const QString id = d.id;
    try {
        auto write = writeDirectIn(tx, std::move(d));
        co_await write;
    } catch (...) {
        debugLog(kComponent, QStringLiteral("createDirectInvoice: local insert failed id=") + id + QStringLiteral(": ")
                                 + exceptionText(std::current_exception()));
        throw;
    }
}

} // namespace

PurchaseInvoiceException::PurchaseInvoiceException(QString message)
    : std::runtime_error(QString(QStringLiteral("PurchaseInvoiceException: ") + message).toStdString())
    , _message(std::move(message))
{
}

PurchaseInvoiceService::PurchaseInvoiceService(Sources sources)
    : _sources(std::move(sources))
{
    if (!_sources.clock)
        _sources.clock = std::make_shared<SystemClock>();
}

std::shared_ptr<AppDatabase> PurchaseInvoiceService::_db() const
{
    auto db = _sources.database ? _sources.database() : nullptr;
    if (!db)
        throw DatabaseException(QStringLiteral("PurchaseInvoiceService: the database is closed"));
    return db;
}

std::shared_ptr<SyncQueueDao> PurchaseInvoiceService::_queue() const
{
    auto queue = _sources.queue ? _sources.queue() : nullptr;
    if (!queue)
        throw DatabaseException(QStringLiteral("PurchaseInvoiceService: the outbound queue is gone"));
    return queue;
}

std::shared_ptr<AccountRepository> PurchaseInvoiceService::_accounts() const
{
    auto accounts = _sources.accounts ? _sources.accounts() : nullptr;
    if (!accounts)
        throw DatabaseException(QStringLiteral("PurchaseInvoiceService: the account store is gone"));
    return accounts;
}

QCoro::Task<void> PurchaseInvoiceService::_requireDefaultAccounts(QString suffix) const
{
    auto accounts = _accounts();
    auto inventoryLookup = accounts->getDefaultAccount(AccountRole::inventory);
    const std::optional<Account> inventory = co_await inventoryLookup;
    if (!inventory)
        throw PurchaseInvoiceException(QStringLiteral("Default inventory account not found. ") + suffix);
    auto payableLookup = accounts->getDefaultAccount(AccountRole::accountsPayable);
    const std::optional<Account> payable = co_await payableLookup;
    if (!payable)
        throw PurchaseInvoiceException(QStringLiteral("Default accounts payable account not found. ") + suffix);
}

QCoro::Task<PurchaseInvoiceSummary> PurchaseInvoiceService::getInvoiceSummary(QString purchaseOrderId) const
{
    auto db = _db();
    auto summarising = summaryOn(*db, std::move(purchaseOrderId));
    co_return co_await summarising;
}

QCoro::Task<QString> PurchaseInvoiceService::createFromPurchaseOrder(QString purchaseOrderId, double paidAmount)
{
    auto db = _db();
    auto queue = _queue();
    auto reading = orderOn(*db, purchaseOrderId);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    if (!invoiceable(order->status))
        throw PurchaseInvoiceException(notInvoiceable(order->status));
    auto linesRead = orderLinesOn(*db, purchaseOrderId);
    const std::vector<PurchaseOrderItem> lines = co_await linesRead;
    if (lines.empty())
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order has no items"));
    auto summarising = getInvoiceSummary(purchaseOrderId);
    co_await summarising;
    auto accounts = _requireDefaultAccounts(QStringLiteral("Please configure account defaults."));
    co_await accounts;

    FromOrder f{purchaseOrderId, newUuidV4(), paidAmount, _sources.clock->now(), queue};
    const QString invoiceId = f.invoiceId;
    auto write = db->transaction("PurchaseInvoiceService.createFromPurchaseOrder", &invoiceFromOrderIn, std::move(f));
    co_await write;
    co_return invoiceId;
}

QCoro::Task<QString> PurchaseInvoiceService::createDirectInvoice(std::optional<QString> currencyId,
                                                                 std::optional<double> exchangeRate,
                                                                 std::optional<QString> warehouseId,
                                                                 std::vector<PurchaseInvoiceLineItem> lines,
                                                                 std::optional<QString> notes, double paidAmount,
                                                                 QString paymentMethod, QString supplierId)
{
    if (lines.empty())
        throw PurchaseInvoiceException(QStringLiteral("Invoice must have at least one item"));
    DirectInvoice d;
    std::vector<double> nets;
    std::vector<double> taxes;
    std::vector<double> discounts;
    for (const PurchaseInvoiceLineItem &item : lines) {
        if (!(item.quantity > 0))
            throw PurchaseInvoiceException(QStringLiteral("Quantity must be > 0"));
        if (!(item.unitPrice >= 0))
            throw PurchaseInvoiceException(QStringLiteral("Unit price cannot be negative"));
        const double net = item.quantity * item.unitPrice;
        // A line's discount reaches the service only inside its total.
        const double discount = std::max(0.0, purchaseSum({net, item.taxAmount, -item.lineTotal}));
        nets.push_back(net);
        taxes.push_back(item.taxAmount);
        discounts.push_back(discount);
        d.lines.push_back({item, newUuidV4(), discount});
    }
    d.subtotal = purchaseSum(nets);
    d.tax = purchaseSum(taxes);
    d.discount = purchaseSum(discounts);
    d.total = purchaseSum({d.subtotal, d.tax, -d.discount});
    d.paid = paidAmount > 0 ? std::min(paidAmount, d.total) : 0.0;

    auto accounts = _requireDefaultAccounts(QStringLiteral("Configure account defaults first."));
    co_await accounts;

    auto db = _db();
    d.queue = _queue();
    d.id = newUuidV4();
    d.currencyId = nonEmpty(currencyId);
    d.exchangeRate = exchangeRate;
    d.warehouseId = nonEmpty(warehouseId);
    d.notes = notes;
    d.supplierId = supplierId;
    d.paymentMethod = paymentMethod;
    auto factoring = _baseCostFactor(*db, d.currencyId, exchangeRate);
    d.factor = co_await factoring;

    std::shared_ptr<NumberPoolService> pool = _sources.numberPool ? _sources.numberPool() : nullptr;
    if (!pool)
        throw NumberPoolEmptyException(kInvoiceEntity);
    auto numbering = pool->getNumberAndTag(kInvoiceEntity, d.id);
    d.number = co_await numbering;
    d.now = _sources.clock->now();

    const QString id = d.id;
    auto write = db->transaction("PurchaseInvoiceService.createDirectInvoice", &directInvoiceIn, std::move(d));
    co_await write;
    co_return id;
}

QCoro::Task<double> PurchaseInvoiceService::_baseCostFactor(QueryExecutor executor, std::optional<QString> currencyId,
                                                            std::optional<double> typedRate)
{
    if (!currencyId || currencyId->isEmpty())
        co_return 1.0;
    auto select = executor.customSelect(QStringLiteral("SELECT exchange_rate, is_base FROM currencies WHERE id = ? LIMIT 1"),
                                        {*currencyId});
    auto read = select.getSingleOrNull();
    const std::optional<QueryRow> row = co_await read;
    if (!row || row->readNullable<qint64>(u"is_base").value_or(0) != 0)
        co_return 1.0;
    if (typedRate && *typedRate > 0)
        co_return *typedRate;
    const double stored = row->readNullable<double>(u"exchange_rate").value_or(0.0);
    co_return stored > 0 ? stored : 1.0;
}

QCoro::Task<std::optional<Json>> PurchaseInvoiceService::_resolveCurrencyFk(QueryExecutor executor,
                                                                           std::optional<QString> currencyId)
{
    if (!currencyId || currencyId->isEmpty())
        co_return std::nullopt;
    auto reference = purchaseReference(executor, PurchaseRefTable::currencies, *currencyId);
    co_return co_await reference;
}

QCoro::Task<std::optional<Json>> PurchaseInvoiceService::_resolveWarehouseFk(QueryExecutor executor,
                                                                            std::optional<QString> warehouseId)
{
    if (!warehouseId || warehouseId->isEmpty())
        co_return std::nullopt;
    auto reference = purchaseReference(executor, PurchaseRefTable::warehouses, *warehouseId);
    co_return co_await reference;
}

std::shared_ptr<PurchaseInvoiceService> makePurchaseInvoiceService(Ref &ref)
{
    PurchaseInvoiceService::Sources sources;
    sources.database = scopeReader(ref, appDatabaseProvider);
    sources.queue = scopeReader(ref, syncQueueDaoProvider);
    sources.accounts = scopeReader(ref, accountRepositoryProvider);
    sources.numberPool = scopeReader(ref, numberPoolServiceProvider);
    sources.clock = ref.read(clockProvider);
    return std::make_shared<PurchaseInvoiceService>(std::move(sources));
}

} // namespace velmora
