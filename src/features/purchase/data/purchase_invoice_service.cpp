#include "features/purchase/data/purchase_invoice_service.h"

#include "core/db/document_placeholders.h"
#include "core/db/ledger_values.h"
#include "core/db/repository_sources.h"
#include "core/db/row_support.h"
#include "core/db/sql_marks.h"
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
#include "core/utils/formatters.h"
#include "core/sync/number_pool/number_pool_service.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/accounts/data/account_repository.h"
#include "features/currency/data/base_currency_scale.h"
#include "features/purchase/data/purchase_order_reads.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "features/purchase/data/purchase_references.h"
#include "features/purchase/data/purchase_records.h"
#include "features/purchase/data/purchase_sources.h"
#include "features/warehouses/data/stock_movement.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <utility>

namespace velmora {

namespace {

const QString kComponent = QStringLiteral("PurchaseInvoiceService");
namespace records = purchase_records;

// A received order is invoiced too: receiving it records its goods, and only the invoice brings
// them into stock.
bool invoiceable(const QString &status)
{
    return status == PurchaseOrderStatus::approved || status == PurchaseOrderStatus::sent || status == PurchaseOrderStatus::partial
           || status == PurchaseOrderStatus::received;
}

QString notInvoiceable(const QString &status)
{
    return QStringLiteral("Only approved/sent Purchase Orders can be invoiced. Current status: ") + status;
}

// The catalogue rows a document's lines name, read a few hundred at a time: a 500-line invoice
// read line by line would wait on the database a thousand times over.
struct CatalogueRow {
    double quantity = 0.0;
    double cost = 0.0;
    std::optional<QString> serverId;
    QString name;
    double taxRate = 0.0; // percent
};
using CatalogueRows = std::map<QString, CatalogueRow>;

enum class StockTable { products, variants };

constexpr int kIdsPerRead = 400;
// Five bound values a row: within the 999 that older SQLite builds allow a statement.
constexpr int kRowsPerWrite = 150;

// An invoice the device approves itself is stored as the server will hold it, so the supplier's
// invoices, its dues and its returns see it before the server's copy comes back. The key its
// create goes under is the row's too: a pull that lists the server's copy before the answer came
// finds this invoice by it instead of storing a second one. One from an order names the order;
// a direct one does not.
struct InvoiceKeys {
    QString id;
    QString number;
    QString key; // the create's idempotency key
};
struct InvoiceFigures {
    double subtotal = 0.0;
    double tax = 0.0;
    double discount = 0.0;
    double total = 0.0;
    double paid = 0.0;
};

QCoro::Task<void> insertApprovedInvoice(Transaction tx, InvoiceKeys keys, std::optional<QString> supplierId,
                                        std::optional<QString> orderId, InvoiceFigures figures, std::optional<QString> notes,
                                        QDateTime date)
{
    const QString source = orderId ? QStringLiteral("purchase_order") : QStringLiteral("direct");
    const auto header = PurchaseInvoicesCompanion::insert(
        keys.id, keys.number,
        {.supplierId = std::move(supplierId),
         .purchaseOrderId = std::move(orderId),
         .goodsReceivedNoteId = std::nullopt,
         .status = QStringLiteral("approved"),
         .sourceType = source,
         .invoiceDate = std::move(date),
         .dueDate = std::nullopt,
         .subtotal = figures.subtotal,
         .taxAmount = figures.tax,
         .discount = figures.discount,
         .total = figures.total,
         .paidAmount = figures.paid,
         .notes = std::move(notes),
         .returnStatus = QStringLiteral("none"),
         .synced = false});
    const auto &invoices = tableOf<PurchaseInvoicesTable>();
    auto insert = tx.into(invoices).insert(header, {invoices.idempotencyKey.set(keys.key)});
    co_await insert;
}

// The server's reference of a record the document names; none when it names none.
QCoro::Task<std::optional<Json>> referenceIfNamed(QueryExecutor executor, PurchaseRefTable table, std::optional<QString> id)
{
    if (!id || id->isEmpty())
        co_return std::nullopt;
    auto reference = purchaseReference(executor, table, *id);
    co_return co_await reference;
}

QCoro::Task<CatalogueRows> loadCatalogueRows(QueryExecutor ex, StockTable table, std::vector<QString> ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ids.erase(std::remove(ids.begin(), ids.end(), QString()), ids.end());
    const QString select = table == StockTable::products
                               ? QStringLiteral("SELECT id, quantity, purchase_price, server_id, name, tax FROM products WHERE id IN (")
                               : QStringLiteral("SELECT id, quantity, purchase_price, server_id, name, tax FROM product_variants WHERE id IN (");
    CatalogueRows rows;
    for (size_t from = 0; from < ids.size(); from += kIdsPerRead) {
        const size_t to = std::min(ids.size(), from + kIdsPerRead);
        SqlArgs args(ids.begin() + qsizetype(from), ids.begin() + qsizetype(to));
        auto query = ex.customSelect(select + sqlMarks(qsizetype(to - from)) + QLatin1Char(')'), std::move(args));
        auto read = query.get();
        for (const QueryRow &r : co_await read) {
            rows.emplace(r.read<QString>(u"id"), CatalogueRow{r.readNullable<double>(u"quantity").value_or(0.0),
                                                               r.readNullable<double>(u"purchase_price").value_or(0.0),
                                                               knownPurchaseServerId(r.readNullable<QString>(u"server_id")),
                                                               r.readNullable<QString>(u"name").value_or(QString()),
                                                               r.readNullable<double>(u"tax").value_or(0.0)});
        }
    }
    co_return rows;
}

// The stock and cost of the products and variants an invoice raises, moved in memory line by line
// in line order (a product on two lines takes both, one after the other) and written once a row.
struct StockBook {
    CatalogueRows products;
    CatalogueRows variants;
    std::vector<QString> touchedProducts;
    std::vector<QString> touchedVariants;

    // q units arrive at p each on the variant when there is one (the product then stays as it
    // is), else on the product. False when that row is not stored: nothing changes for the line.
    bool receive(const QString &productId, const std::optional<QString> &variantId, double q, double p)
    {
        const bool ofVariant = variantId && !variantId->isEmpty();
        CatalogueRows &rows = ofVariant ? variants : products;
        const auto found = rows.find(ofVariant ? *variantId : productId);
        if (found == rows.end())
            return false;
        CatalogueRow &row = found->second;
        const double next = row.quantity + q;
        // A row at zero or below zero stock takes the new price as its cost.
        row.cost = next > 0 && row.quantity > 0 ? (row.quantity * row.cost + q * p) / next : p;
        row.quantity = next;
        std::vector<QString> &touched = ofVariant ? touchedVariants : touchedProducts;
        if (std::find(touched.begin(), touched.end(), found->first) == touched.end())
            touched.push_back(found->first);
        return true;
    }

    QCoro::Task<void> write(Transaction tx, QDateTime now) const
    {
        auto writingProducts = writeRows(tx, StockTable::products, products, touchedProducts, now);
        co_await writingProducts;
        auto writingVariants = writeRows(tx, StockTable::variants, variants, touchedVariants, now);
        co_await writingVariants;
    }

private:
    static QCoro::Task<void> writeRows(Transaction tx, StockTable table, CatalogueRows rows, std::vector<QString> ids, QDateTime now)
    {
        const bool ofProducts = table == StockTable::products;
        for (size_t from = 0; from < ids.size(); from += kRowsPerWrite) {
            const size_t to = std::min(ids.size(), from + kRowsPerWrite);
            QString quantities;
            QString costs;
            SqlArgs quantityArgs;
            SqlArgs costArgs;
            SqlArgs idArgs;
            for (size_t i = from; i < to; ++i) {
                const CatalogueRow &row = rows.at(ids[i]);
                quantities += QStringLiteral(" WHEN ? THEN ?");
                costs += QStringLiteral(" WHEN ? THEN ?");
                quantityArgs.insert(quantityArgs.end(), {ids[i], row.quantity});
                costArgs.insert(costArgs.end(), {ids[i], row.cost});
                idArgs.push_back(ids[i]);
            }
            QString sql = (ofProducts ? QStringLiteral("UPDATE products") : QStringLiteral("UPDATE product_variants"))
                          + QStringLiteral(" SET quantity = CASE id") + quantities + QStringLiteral(" END, purchase_price = CASE id")
                          + costs + QStringLiteral(" END, synced = 0");
            SqlArgs args = std::move(quantityArgs);
            args.insert(args.end(), costArgs.begin(), costArgs.end());
            if (ofProducts) {
                sql += QStringLiteral(", updated_at = ?");
                args.push_back(SqlValue(now));
            }
            sql += QStringLiteral(" WHERE id IN (") + sqlMarks(qsizetype(to - from)) + QLatin1Char(')');
            args.insert(args.end(), idArgs.begin(), idArgs.end());
            auto update = tx.customUpdate(sql, std::move(args),
                                          TableSet{ofProducts ? QStringLiteral("products") : QStringLiteral("product_variants")});
            co_await update;
        }
    }
};

// The record as a payload names it, from rows already read: its server id, else its local id.
Json referenceIn(const CatalogueRows &rows, const QString &id)
{
    const auto found = rows.find(id);
    return found != rows.end() && found->second.serverId ? purchaseServerReference(*found->second.serverId) : toJson(id);
}

std::optional<QString> presentId(const std::optional<QString> &id)
{
    return id && !id->isEmpty() ? id : std::nullopt;
}

double quantityLeft(const PurchaseOrderItem &line)
{
    return purchaseQuantityLeftToInvoice(line);
}

// An amount rounded once to the currency's places, where it is worked out; a figure money cannot
// hold (not a number, or too large) is left as it is, and the sums refuse it further on.
double atPlaces(double amount, int scale)
{
    try {
        return Money::fromDouble(amount, scale).toDouble();
    } catch (const MoneyRangeError &) {
        return amount;
    }
}

// What `part` of a whole line's `amount` (its tax, its discount) comes to, rounded once.
double prorated(double amount, double part, double whole, int scale)
{
    if (!(whole > 0))
        return 0.0;
    if (part >= whole)
        return atPlaces(amount, scale);
    try {
        return Money::fromDouble(amount, Money::kMaxScale).times(part, Money::kMaxScale).dividedBy(whole, scale).toDouble();
    } catch (const std::exception &) {
        return atPlaces(amount * part / whole, scale);
    }
}

// quantity × price, rounded once.
double lineNet(double quantity, double unitPrice, int scale)
{
    try {
        return Money::fromDouble(unitPrice, Money::kMaxScale).times(quantity, scale).toDouble();
    } catch (const MoneyRangeError &) {
        return quantity * unitPrice;
    }
}

struct SummaryRead {
    PurchaseInvoiceSummary summary;
    PurchaseOrder order;
    std::vector<PurchaseOrderItem> lines;
    // Of the lines with something left.
    CatalogueRows products;
    CatalogueRows variants;
};

// The rate of an order line's tax. The order keeps the tax as an amount, rounded (at the shop's
// places, and written at two on the order sheet); the line was taxed at its variant's rate, or
// else its product's, when that rate gives the stored amount to within that rounding. Worked back
// from a rounded amount, the rate would read 15.01 % for 15 %. A tax typed over the rate, or a rate
// changed since, leaves only the amount to say what rate it was.
double orderLineTaxRate(const PurchaseOrderItem &line, const SummaryRead &read, double taxAmount, double net)
{
    const std::optional<QString> variant = presentId(line.variantId);
    const CatalogueRows &rows = variant ? read.variants : read.products;
    const auto taxedBy = rows.find(variant.value_or(line.productId));
    if (taxedBy != rows.end()) {
        const double rate = taxedBy->second.taxRate;
        const double rounding = std::max(0.005, 0.5 * std::pow(10.0, -Formatters::amountDecimals()));
        // A little over the rounding for the binary residue of the product.
        if (std::abs(line.quantity * line.unitPrice * rate / 100 - line.tax) <= rounding + 1e-9)
            return rate;
    }
    return net > 0 ? taxAmount / net * 100 : 0.0;
}

QCoro::Task<SummaryRead> summaryOn(QueryExecutor ex, QString orderId)
{
    auto reading = purchaseOrderOn(ex, orderId);
    std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    SummaryRead out;
    PurchaseInvoiceSummary &summary = out.summary;
    summary.poNumber = order->poNumber;
    summary.orderDate = order->date;
    if (!order->supplierId.isEmpty()) {
        auto contactRead = rowWithId(ex, tableOf<ContactsTable>(), order->supplierId);
        const std::optional<Contact> contact = co_await contactRead;
        if (contact)
            summary.supplierName = contact->name;
    }
    auto linesRead = purchaseOrderLinesOn(ex, orderId);
    out.lines = co_await linesRead;
    if (out.lines.empty())
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order has no items"));

    std::vector<QString> productIds;
    std::vector<QString> variantIds;
    for (const PurchaseOrderItem &line : out.lines) {
        if (!(quantityLeft(line) > 0))
            continue;
        productIds.push_back(line.productId);
        if (const std::optional<QString> variant = presentId(line.variantId))
            variantIds.push_back(*variant);
    }
    auto productsRead = loadCatalogueRows(ex, StockTable::products, productIds);
    out.products = co_await productsRead;
    auto variantsRead = loadCatalogueRows(ex, StockTable::variants, variantIds);
    out.variants = co_await variantsRead;

    // An order is in the base currency: every amount of the invoice is at its places, the shares
    // of a line's tax and discount rounded where they are worked out, so the parts shown add up to
    // the total shown.
    auto scaleRead = readBaseCurrencyScale(ex);
    const int scale = co_await scaleRead;
    std::vector<double> nets;
    std::vector<double> taxes;
    std::vector<double> discounts;
    for (const PurchaseOrderItem &line : out.lines) {
        const double left = quantityLeft(line);
        if (!(left > 0))
            continue;
        if (line.unitPrice < 0)
            throw PurchaseInvoiceException(QStringLiteral("Invalid unit price (") + dbText(line.unitPrice)
                                           + QStringLiteral(") for product ") + line.productId);
        const auto product = out.products.find(line.productId);
        // The order line's tax and discount are those of its whole ordered quantity.
        const double taxAmount = prorated(line.tax, left, line.quantity, scale);
        const double discount = prorated(line.discount, left, line.quantity, scale);
        const double net = lineNet(left, line.unitPrice, scale);
        PurchaseInvoiceLineItem item;
        item.productId = line.productId;
        item.variantId = presentId(line.variantId);
        item.purchaseOrderItemId = line.id;
        item.productName = product != out.products.end() ? product->second.name : line.productId;
        item.quantity = left;
        item.unitPrice = line.unitPrice;
        item.taxRate = orderLineTaxRate(line, out, taxAmount, net);
        item.taxAmount = taxAmount;
        // What the supplier is owed for the line: its discount comes off, as it did on the order.
        item.lineTotal = purchaseSum({net, taxAmount, -discount});
        item.unitId = line.unitId;
        item.conversionFactor = line.conversionFactor && *line.conversionFactor > 0 ? *line.conversionFactor : 1.0;
        summary.items.push_back(std::move(item));
        nets.push_back(net);
        taxes.push_back(taxAmount);
        discounts.push_back(discount);
    }
    if (summary.items.empty())
        throw PurchaseInvoiceException(QStringLiteral("Nothing to invoice: received quantities have already been invoiced. Receive "
                                                      "more goods before creating another invoice."));
    summary.subtotal = purchaseSum(nets);
    summary.taxTotal = purchaseSum(taxes);
    summary.discountTotal = purchaseSum(discounts);
    summary.grandTotal = purchaseSum({summary.subtotal, summary.taxTotal, -summary.discountTotal});
    summary.itemCount = int(summary.items.size());
    out.order = std::move(*order);
    co_return out;
}

struct FromOrder {
    QString orderId;
    QString invoiceId;
    double paidAmount = 0.0;
    QDateTime now;
    std::optional<QString> deviceWarehouse;
    std::shared_ptr<SyncQueueDao> queue;
    QString key = newUuidV4(); // the create's idempotency key
};

// A line as the invoice stores and sends it: in base units, at the price of one base unit.
PurchaseInvoiceLineItem inBaseUnits(PurchaseInvoiceLineItem item)
{
    const double factor = item.conversionFactor > 0 ? item.conversionFactor : 1.0;
    if (factor != 1.0) {
        item.quantity *= factor;
        item.unitPrice /= factor;
    }
    item.conversionFactor = 1.0;
    item.unitId.reset();
    return item;
}

QCoro::Task<void> invoiceFromOrderIn(Transaction tx, FromOrder f)
{
    // Tested again inside the write: two taps of Create must not invoice the same goods twice.
    auto reading = purchaseOrderOn(tx, f.orderId);
    const std::optional<PurchaseOrder> current = co_await reading;
    if (!current)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    if (!invoiceable(current->status))
        throw PurchaseInvoiceException(notInvoiceable(current->status));
    auto summarising = summaryOn(tx, f.orderId);
    SummaryRead read = co_await summarising;
    const PurchaseInvoiceSummary &summary = read.summary;
    const PurchaseOrder &order = read.order;

    StockBook book;
    book.products = std::move(read.products);
    book.variants = std::move(read.variants);

    // The goods come into this device's warehouse: an order names none.
    auto where = stockWarehouseFor(tx, std::nullopt, f.deviceWarehouse);
    const std::optional<QString> warehouse = co_await where;
    std::map<QString, double> invoicedBy;
    std::vector<StockMove> moves;
    for (const PurchaseInvoiceLineItem &item : summary.items) {
        const double q = item.quantity;
        if (!(q > 0))
            continue;
        // Stock is kept in base units: a line bought by the box of 12 adds 12 units a box, each at
        // a twelfth of the box's price.
        const PurchaseInvoiceLineItem base = inBaseUnits(item);
        if (!book.receive(base.productId, base.variantId, base.quantity, base.unitPrice))
            continue;
        moves.push_back({.productId = base.productId, .variantId = base.variantId, .warehouseId = warehouse, .quantity = base.quantity});
        if (item.purchaseOrderItemId)
            invoicedBy[*item.purchaseOrderItemId] += q;
    }
    auto writing = book.write(tx, f.now);
    co_await writing;
    auto placing = applyStockMoves(tx, moves, f.now, StockFigures::warehousesOnly);
    co_await placing;
    std::vector<QString> invoicedIds;
    for (const auto &[lineId, quantity] : invoicedBy)
        invoicedIds.push_back(lineId);
    for (size_t from = 0; from < invoicedIds.size(); from += kRowsPerWrite) {
        const size_t to = std::min(invoicedIds.size(), from + kRowsPerWrite);
        QString cases;
        SqlArgs args;
        SqlArgs ids;
        for (size_t i = from; i < to; ++i) {
            cases += QStringLiteral(" WHEN ? THEN ?");
            args.insert(args.end(), {invoicedIds[i], invoicedBy.at(invoicedIds[i])});
            ids.push_back(invoicedIds[i]);
        }
        args.insert(args.end(), ids.begin(), ids.end());
        auto invoiced = tx.customUpdate(QStringLiteral("UPDATE purchase_order_items SET qty_invoiced = qty_invoiced + CASE id") + cases
                                            + QStringLiteral(" END, synced = 0 WHERE id IN (") + sqlMarks(qsizetype(to - from))
                                            + QLatin1Char(')'),
                                        std::move(args), TableSet{QStringLiteral("purchase_order_items")});
        co_await invoiced;
    }

    auto remaining = tx.customSelect(QStringLiteral("SELECT SUM(quantity - received_quantity) AS rem FROM purchase_order_items "
                                                    "WHERE purchase_order_id = ?"),
                                     {f.orderId});
    auto remRead = remaining.getSingle();
    const QueryRow remRow = co_await remRead;
    const double rem = remRow.readNullable<double>(u"rem").value_or(0.0);
    const QString status = rem > 0 ? QString(PurchaseOrderStatus::partial) : QString(PurchaseOrderStatus::received);
    auto move = tx.customUpdate(QStringLiteral("UPDATE purchase_orders SET status = ?, synced = 0 WHERE id = ? AND status IN (?, ?, ?, ?)"),
                                {status, f.orderId, QString(PurchaseOrderStatus::approved), QString(PurchaseOrderStatus::sent),
                                 QString(PurchaseOrderStatus::partial), QString(PurchaseOrderStatus::received)},
                                TableSet{QStringLiteral("purchase_orders")});
    if (co_await move == 0)
        throw PurchaseInvoiceException(notInvoiceable(order.status));

    // Stored as a direct invoice is; the pull finds it again by the server id the push writes
    // back onto it.
    auto paidScaleRead = readBaseCurrencyScale(tx);
    const double paid = std::min(atPlaces(std::max(f.paidAmount, 0.0), co_await paidScaleRead), summary.grandTotal);
    auto insert = insertApprovedInvoice(tx, {f.invoiceId, draftDocumentNumber(u"PI"), f.key}, presentId(order.supplierId), f.orderId,
                                        {summary.subtotal, summary.taxTotal, summary.discountTotal, summary.grandTotal, paid},
                                        std::nullopt, f.now);
    co_await insert;
    auto scaleRead = readBaseCurrencyScale(tx);
    const int scale = co_await scaleRead;
    std::vector<PurchaseInvoiceItemsCompanion> invoiceRows;
    std::vector<QString> invoiceRowIds;
    std::vector<double> lineDiscounts;
    for (const PurchaseInvoiceLineItem &item : summary.items) {
        const PurchaseInvoiceLineItem base = inBaseUnits(item);
        // Worked out in the order's unit, where the line's amounts were rounded.
        const double discount = std::max(0.0, purchaseSum({lineNet(item.quantity, item.unitPrice, scale), item.taxAmount, -item.lineTotal}));
        lineDiscounts.push_back(discount);
        invoiceRowIds.push_back(newUuidV4());
        invoiceRows.push_back(PurchaseInvoiceItemsCompanion::insert(invoiceRowIds.back(), f.invoiceId, base.productId, base.quantity,
                                                                    base.unitPrice, base.lineTotal,
                                                                    {.variantId = base.variantId,
                                                                     .purchaseOrderItemId = std::nullopt,
                                                                     .taxRate = base.taxRate,
                                                                     .discount = discount}));
    }
    auto insertLines = tx.into(tableOf<PurchaseInvoiceItemsTable>()).insertAll(invoiceRows);
    co_await insertLines;
    if (warehouse) {
        auto stamp = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET warehouse_id = ? WHERE id = ?"), {*warehouse, f.invoiceId},
                                     TableSet{QStringLiteral("purchase_invoices")});
        co_await stamp;
        auto stampLines = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET warehouse_id = ? WHERE purchase_invoice_id = ?"),
                                          {*warehouse, f.invoiceId}, TableSet{QStringLiteral("purchase_invoice_items")});
        co_await stampLines;
    }

    const std::optional<QString> serverId = knownPurchaseServerId(order.serverId);
    const Json orderRef = serverId ? purchaseServerReference(*serverId) : toJson(f.orderId);
    // The server is told the status the device made of it: an order still waiting for goods asked
    // for as "received" would be closed there, and on every device after its pull, with goods
    // still to come.
    const Json orderUpdate{{"id", orderRef}, {"status", status.toStdString()}};
    auto enqueueOrder = enqueueRecord(tx, f.queue, records::order().type, f.orderId, QString(SyncOperation::update),
                                      records::orderApproval(), orderUpdate, {.priority = kSyncPriorityDefault});
    co_await enqueueOrder;

    Json items = Json::array();
    for (size_t i = 0; i < summary.items.size(); ++i) {
        const PurchaseInvoiceLineItem &item = summary.items[i];
        Json line = Json::object();
        line["product_id"] = referenceIn(book.products, item.productId);
        if (item.variantId)
            line["variant_id"] = referenceIn(book.variants, *item.variantId);
        line["quantity"] = item.quantity;
        line["unit_price"] = item.unitPrice;
        line["tax_rate"] = item.taxRate;
        line["tax_amount"] = item.taxAmount;
        // The line's discount goes as an amount of its own: the server books the line from its
        // quantity, price, tax and discount, and without it would owe the supplier the discount.
        line["discount"] = lineDiscounts[i];
        line["line_total"] = item.lineTotal;
        // The line goes as the order has it, in the order's unit: without the unit the server
        // would take two boxes in as two pieces while the device took in twenty-four.
        if (item.conversionFactor != 1.0) {
            if (item.unitId) {
                auto unitReference = purchaseReference(tx, PurchaseRefTable::units, *item.unitId);
                line["unit_id"] = co_await unitReference;
            }
            line["conversion_factor"] = item.conversionFactor;
        }
        items.push_back(std::move(line));
    }
    Json payload = Json::object();
    payload["local_id"] = toJson(f.invoiceId);
    payload["purchase_order_id"] = orderRef;
    auto supplierLookup = purchaseServerIdOf(tx, PurchaseRefTable::contacts, order.supplierId);
    const std::optional<QString> supplier = co_await supplierLookup;
    if (supplier)
        payload["supplier_id"] = purchaseServerReference(*supplier);
    else if (!order.supplierId.isEmpty())
        payload["supplier_id"] = toJson(order.supplierId);
    payload["items"] = std::move(items);
    // What the device makes of the lines, for the server to weigh against its own booking of them.
    payload["invoice_date"] = toJson(purchaseYmd(f.now));
    payload["subtotal"] = summary.subtotal;
    payload["tax_amount"] = summary.taxTotal;
    payload["discount"] = summary.discountTotal;
    payload["total"] = summary.grandTotal;
    payload["status"] = "approved";
    if (warehouse) {
        // Where the device put the goods, so the server puts them there too.
        auto warehouseFk = PurchaseInvoiceService::_resolveWarehouseFk(tx, warehouse);
        if (const std::optional<Json> reference = co_await warehouseFk)
            payload["warehouse_id"] = *reference;
    }
    // More than the invoice comes to cannot have been paid on it.
    if (paid > 0)
        payload["paid_amount"] = paid;
    payload["payment_method"] = "cash";
    auto enqueueInvoice = enqueueRecord(tx, f.queue, records::invoice().type, f.invoiceId, QString(SyncOperation::create),
                                        records::invoice().create, payload, {.idempotencyKey = f.key, .priority = kSyncPriorityDefault});
    co_await enqueueInvoice;
}

struct DirectLine {
    PurchaseInvoiceLineItem item;
    QString id;
    double discount = 0.0;
};

struct DirectInvoice {
    InvoiceKeys keys{QString(), QString(), newUuidV4()};
    QString supplierId;
    std::optional<QString> currencyId;
    std::optional<double> exchangeRate;
    std::optional<QString> warehouseId;
    std::optional<QString> notes;
    std::vector<DirectLine> lines;
    InvoiceFigures figures;
    double factor = 1.0;
    QString paymentMethod;
    QDateTime now;
    std::optional<QString> deviceWarehouse;
    std::shared_ptr<SyncQueueDao> queue;
};

QCoro::Task<void> writeDirectIn(Transaction tx, DirectInvoice d)
{
    // Each line's goods come into its own warehouse, else the invoice's, else this device's. The
    // line keeps the warehouse it names even when the device does not hold it yet.
    std::map<QString, std::optional<QString>> resolved;
    std::vector<std::optional<QString>> lineWarehouse;
    std::vector<std::optional<QString>> stockWarehouse;
    for (const DirectLine &line : d.lines) {
        const std::optional<QString> own = presentId(line.item.warehouseId);
        const std::optional<QString> named = own ? own : d.warehouseId;
        const QString key = named.value_or(QString());
        auto known = resolved.find(key);
        if (known == resolved.end()) {
            auto where = stockWarehouseFor(tx, named, d.deviceWarehouse);
            known = resolved.emplace(key, co_await where).first;
        }
        stockWarehouse.push_back(known->second);
        lineWarehouse.push_back(named ? named : known->second);
    }

    std::vector<QString> productIds;
    std::vector<QString> variantIds;
    for (const DirectLine &line : d.lines) {
        productIds.push_back(line.item.productId);
        if (const std::optional<QString> variant = presentId(line.item.variantId))
            variantIds.push_back(*variant);
    }
    StockBook book;
    auto productsRead = loadCatalogueRows(tx, StockTable::products, productIds);
    book.products = co_await productsRead;
    auto variantsRead = loadCatalogueRows(tx, StockTable::variants, variantIds);
    book.variants = co_await variantsRead;
    std::vector<StockMove> moves;
    for (size_t i = 0; i < d.lines.size(); ++i) {
        const PurchaseInvoiceLineItem &item = d.lines[i].item;
        if (book.receive(item.productId, item.variantId, item.quantity, item.unitPrice * d.factor))
            moves.push_back({.productId = item.productId, .variantId = presentId(item.variantId), .warehouseId = stockWarehouse[i],
                             .quantity = item.quantity});
    }
    auto writing = book.write(tx, d.now);
    co_await writing;
    auto placing = applyStockMoves(tx, moves, d.now, StockFigures::warehousesOnly);
    co_await placing;

    auto insert = insertApprovedInvoice(tx, d.keys, presentId(d.supplierId), std::nullopt,
                                        d.figures, d.notes, d.now);
    co_await insert;
    if (d.currencyId) {
        auto currency = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET currency_id = ?, exchange_rate = ? WHERE id = ?"),
                                        {*d.currencyId, d.exchangeRate, d.keys.id}, TableSet{QStringLiteral("purchase_invoices")});
        co_await currency;
    }
    if (d.warehouseId) {
        auto warehouse = tx.customUpdate(QStringLiteral("UPDATE purchase_invoices SET warehouse_id = ? WHERE id = ?"),
                                         {*d.warehouseId, d.keys.id}, TableSet{QStringLiteral("purchase_invoices")});
        co_await warehouse;
    }

    std::vector<PurchaseInvoiceItemsCompanion> rows;
    rows.reserve(d.lines.size());
    // Line ids by the warehouse each line's goods came into.
    std::map<QString, std::vector<QString>> byWarehouse;
    for (size_t i = 0; i < d.lines.size(); ++i) {
        const DirectLine &line = d.lines[i];
        const PurchaseInvoiceLineItem &item = line.item;
        rows.push_back(PurchaseInvoiceItemsCompanion::insert(line.id, d.keys.id, item.productId, item.quantity, item.unitPrice,
                                                             item.lineTotal,
                                                             {.variantId = presentId(item.variantId),
                                                              .purchaseOrderItemId = std::nullopt,
                                                              .taxRate = item.taxRate,
                                                              .discount = line.discount}));
        if (const std::optional<QString> &warehouse = lineWarehouse[i])
            byWarehouse[*warehouse].push_back(line.id);
    }
    auto insertLines = tx.into(tableOf<PurchaseInvoiceItemsTable>()).insertAll(rows);
    co_await insertLines;
    for (const auto &[warehouse, ids] : byWarehouse) {
        for (size_t from = 0; from < ids.size(); from += kIdsPerRead) {
            const size_t to = std::min(ids.size(), from + kIdsPerRead);
            SqlArgs args{warehouse};
            args.insert(args.end(), ids.begin() + qsizetype(from), ids.begin() + qsizetype(to));
            auto write = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET warehouse_id = ? WHERE id IN (")
                                             + sqlMarks(qsizetype(to - from)) + QLatin1Char(')'),
                                         std::move(args), TableSet{QStringLiteral("purchase_invoice_items")});
            co_await write;
        }
    }
    for (const DirectLine &line : d.lines) {
        const PurchaseInvoiceLineItem &item = line.item;
        const std::optional<QString> batch = presentId(item.batchNumber);
        if (!batch && !item.expiryDate && !item.manufactureDate)
            continue;
        const std::optional<QString> expiry = item.expiryDate ? std::optional<QString>(purchaseYmd(*item.expiryDate)) : std::nullopt;
        const std::optional<QString> made = item.manufactureDate ? std::optional<QString>(purchaseYmd(*item.manufactureDate)) : std::nullopt;
        auto write = tx.customUpdate(QStringLiteral("UPDATE purchase_invoice_items SET batch_number = ?, expiry_date = ?, "
                                                    "manufacture_date = ? WHERE id = ?"),
                                     {batch, expiry, made, line.id}, TableSet{QStringLiteral("purchase_invoice_items")});
        co_await write;
    }

    auto warehouseFk = PurchaseInvoiceService::_resolveWarehouseFk(tx, d.warehouseId);
    const std::optional<Json> invoiceWarehouse = co_await warehouseFk;
    std::map<QString, std::optional<Json>> lineWarehouses;
    Json items = Json::array();
    for (size_t i = 0; i < d.lines.size(); ++i) {
        const DirectLine &line = d.lines[i];
        const PurchaseInvoiceLineItem &item = line.item;
        Json out = Json::object();
        out["product_id"] = referenceIn(book.products, item.productId);
        if (const std::optional<QString> variantId = presentId(item.variantId))
            out["variant_id"] = referenceIn(book.variants, *variantId);
        // Where the device put the line's goods, so the server puts them there too.
        std::optional<Json> warehouse;
        if (const std::optional<QString> &where = lineWarehouse[i]) {
            auto known = lineWarehouses.find(*where);
            if (known == lineWarehouses.end()) {
                auto reference = PurchaseInvoiceService::_resolveWarehouseFk(tx, where);
                known = lineWarehouses.emplace(*where, co_await reference).first;
            }
            warehouse = known->second;
        }
        if (warehouse)
            out["warehouse_id"] = *warehouse;
        out["quantity"] = item.quantity;
        out["unit_price"] = item.unitPrice;
        out["tax_rate"] = item.taxRate;
        out["tax_amount"] = item.taxAmount;
        out["discount"] = line.discount;
        out["line_total"] = item.lineTotal;
        if (const std::optional<QString> batch = presentId(item.batchNumber))
            out["batch_number"] = toJson(*batch);
        if (item.expiryDate)
            out["expiry_date"] = toJson(purchaseYmd(*item.expiryDate));
        if (item.manufactureDate)
            out["manufacture_date"] = toJson(purchaseYmd(*item.manufactureDate));
        items.push_back(std::move(out));
    }

    Json payload = Json::object();
    payload["local_id"] = toJson(d.keys.id);
    if (!d.supplierId.isEmpty()) {
        auto supplier = purchaseReference(tx, PurchaseRefTable::contacts, d.supplierId);
        payload["supplier_id"] = co_await supplier;
    }
    payload["items"] = std::move(items);
    payload["invoice_date"] = toJson(purchaseYmd(d.now));
    payload["subtotal"] = d.figures.subtotal;
    payload["tax_amount"] = d.figures.tax;
    payload["discount"] = d.figures.discount;
    payload["total"] = d.figures.total;
    payload["status"] = "approved";
    if (const std::optional<QString> notes = presentId(d.notes))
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
    if (d.figures.paid > 0)
        payload["paid_amount"] = d.figures.paid;
    payload["payment_method"] = toJson(d.paymentMethod);
    auto enqueue = enqueueRecord(tx, d.queue, records::invoice().type, d.keys.id, QString(SyncOperation::create), records::invoice().create,
                                 payload, {.idempotencyKey = d.keys.key, .priority = kSyncPriorityDefault});
    co_await enqueue;
}

QCoro::Task<void> directInvoiceIn(Transaction tx, DirectInvoice d)
{
    const QString id = d.keys.id;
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

QString invoiceTaxRateText(double rate)
{
    if (!std::isfinite(rate))
        return QStringLiteral("0");
    const QString text = Formatters::withoutTrailingZeros(QString::number(std::round(rate * 100.0) / 100.0, 'f', 2));
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

PurchaseInvoiceException::PurchaseInvoiceException(QString message)
    : std::runtime_error(QString(QStringLiteral("PurchaseInvoiceException: ") + message).toStdString())
    , _message(std::move(message))
{
}

PurchaseInvoiceService::PurchaseInvoiceService(Sources sources)
    : PurchaseStore(QStringLiteral("PurchaseInvoiceService"), std::move(sources))
{
}

std::shared_ptr<AccountRepository> PurchaseInvoiceService::_accounts() const
{
    return requiredSource(_sources.accounts, QStringLiteral("PurchaseInvoiceService: the account store is gone"));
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
    auto db = _store.db();
    auto summarising = summaryOn(*db, std::move(purchaseOrderId));
    SummaryRead read = co_await summarising;
    co_return std::move(read.summary);
}

QCoro::Task<QString> PurchaseInvoiceService::createFromPurchaseOrder(QString purchaseOrderId, double paidAmount)
{
    auto db = _store.db();
    auto queue = _store.queue();
    auto reading = purchaseOrderOn(*db, purchaseOrderId);
    const std::optional<PurchaseOrder> order = co_await reading;
    if (!order)
        throw PurchaseInvoiceException(QStringLiteral("Purchase Order not found"));
    if (!invoiceable(order->status))
        throw PurchaseInvoiceException(notInvoiceable(order->status));
    // Refuses an order without lines or with nothing left before the accounts are asked for.
    auto summarising = getInvoiceSummary(purchaseOrderId);
    co_await summarising;
    auto accounts = _requireDefaultAccounts(QStringLiteral("Please configure account defaults."));
    co_await accounts;

    FromOrder f{purchaseOrderId, newUuidV4(), paidAmount, _sources.clock->now(),
                _sources.deviceWarehouse ? _sources.deviceWarehouse() : std::nullopt, queue};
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
    for (const PurchaseInvoiceLineItem &entered : lines) {
        if (!(entered.quantity > 0))
            throw PurchaseInvoiceException(QStringLiteral("Quantity must be > 0"));
        if (!(entered.unitPrice >= 0))
            throw PurchaseInvoiceException(QStringLiteral("Unit price cannot be negative"));
    }
    auto db = _store.db();
    // Every amount of the invoice is at its currency's places, rounded once where it is worked
    // out: the line's net, tax, discount and total, and the invoice's sums of them.
    auto scaleRead = readCurrencyScale(*db, presentId(currencyId));
    const int scale = co_await scaleRead;
    std::vector<double> nets;
    std::vector<double> taxes;
    std::vector<double> discounts;
    for (PurchaseInvoiceLineItem entered : lines) {
        const double net = lineNet(entered.quantity, entered.unitPrice, scale);
        entered.taxAmount = atPlaces(entered.taxAmount, scale);
        entered.lineTotal = atPlaces(entered.lineTotal, scale);
        // Two boxes of twelve at 12.96 a box are 24 units at 1.08: the same line, in the units
        // stock is kept in.
        const PurchaseInvoiceLineItem item = inBaseUnits(entered);
        // A line's discount reaches the service only inside its total.
        const double discount = std::max(0.0, purchaseSum({net, item.taxAmount, -item.lineTotal}));
        nets.push_back(net);
        taxes.push_back(item.taxAmount);
        discounts.push_back(discount);
        d.lines.push_back({item, newUuidV4(), discount});
    }
    InvoiceFigures &figures = d.figures;
    figures.subtotal = purchaseSum(nets);
    figures.tax = purchaseSum(taxes);
    figures.discount = purchaseSum(discounts);
    figures.total = purchaseSum({figures.subtotal, figures.tax, -figures.discount});
    figures.paid = paidAmount > 0 ? std::min(atPlaces(paidAmount, scale), figures.total) : 0.0;

    auto accounts = _requireDefaultAccounts(QStringLiteral("Configure account defaults first."));
    co_await accounts;

    d.queue = _store.queue();
    d.keys.id = newUuidV4();
    d.currencyId = presentId(currencyId);
    d.exchangeRate = exchangeRate;
    d.warehouseId = presentId(warehouseId);
    d.notes = notes;
    d.supplierId = supplierId;
    d.paymentMethod = paymentMethod;
    d.deviceWarehouse = _sources.deviceWarehouse ? _sources.deviceWarehouse() : std::nullopt;
    auto factoring = _baseCostFactor(*db, d.currencyId, exchangeRate);
    d.factor = co_await factoring;

    std::shared_ptr<NumberPoolService> pool = _sources.numberPool ? _sources.numberPool() : nullptr;
    if (!pool)
        throw NumberPoolEmptyException(records::invoice().type);
    auto numbering = pool->getNumberAndTag(records::invoice().type, d.keys.id);
    d.keys.number = co_await numbering;
    d.now = _sources.clock->now();

    const QString id = d.keys.id;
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
    return referenceIfNamed(std::move(executor), PurchaseRefTable::currencies, std::move(currencyId));
}

QCoro::Task<std::optional<Json>> PurchaseInvoiceService::_resolveWarehouseFk(QueryExecutor executor,
                                                                            std::optional<QString> warehouseId)
{
    return referenceIfNamed(std::move(executor), PurchaseRefTable::warehouses, std::move(warehouseId));
}

std::shared_ptr<PurchaseInvoiceService> makePurchaseInvoiceService(Ref &ref)
{
    using S = PurchaseSource;
    return std::make_shared<PurchaseInvoiceService>(
        purchaseSources(ref, {S::queue, S::accounts, S::numberPool, S::clock, S::deviceWarehouse}));
}

} // namespace velmora
