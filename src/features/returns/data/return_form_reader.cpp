#include "features/returns/data/return_form_reader.h"

#include "core/platform/scope_reader.h"
#include "features/contacts/data/shown_contacts.h"
#include "features/currency/providers/currency_providers.h"
#include "features/returns/data/return_repository.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Quantities to the millionth: what is left of 0.3 after 0.1 and 0.2 is nothing, not 5.5e-17.
qint64 quantityUnits(double quantity)
{
    return std::llround(quantity * 1'000'000.0);
}

// What is left of a line once the returned quantity still unaccounted for of its product (in
// millionths) has been taken from it, between 0 and the line; the line's share is taken off that
// quantity, for the product's next line. A line of 0 or less (a correction, a refund) has nothing
// to give back and takes nothing.
double takeRemaining(double lineQuantity, qint64 *unaccounted)
{
    const qint64 line = quantityUnits(lineQuantity);
    if (line <= 0)
        return 0.0;
    const qint64 taken = std::clamp(*unaccounted, qint64(0), line);
    *unaccounted -= taken;
    return double(line - taken) / 1'000'000.0;
}

QCoro::Task<QHash<QString, qint64>> returnedByProduct(std::shared_ptr<AppDatabase> db, QString sql, QString documentId)
{
    auto query = db->customSelect(sql, {documentId});
    auto read = query.get();
    const std::vector<QueryRow> rows = co_await read;
    QHash<QString, qint64> out;
    for (const QueryRow &row : rows)
        out.insert(row.readNullable<QString>(u"product_id").value_or(QString()),
                   quantityUnits(row.readNullable<double>(u"returned").value_or(0.0)));
    co_return out;
}

QCoro::Task<std::optional<Contact>> contactById(std::shared_ptr<AppDatabase> db, std::optional<QString> id)
{
    if (!id || id->isEmpty())
        co_return std::nullopt;
    auto found = rowWithId(*db, tableOf<ContactsTable>(), *id);
    co_return co_await found;
}

// What a form can pick from: the rows of `table` that `condition` holds for, in `order`, at most
// `limit` of them when one is given.
template <typename Table>
QCoro::Task<std::vector<typename Table::Row>> choices(std::shared_ptr<AppDatabase> db, const Table &table, SqlExpression condition,
                                                      OrderingTerm order, std::optional<int> limit = std::nullopt)
{
    auto query = db->select(table);
    query.where(condition).orderBy({order});
    if (limit)
        query.limit(*limit);
    auto read = query.get();
    co_return co_await read;
}

// The document a return form takes over, or none. One returned in full is marked so and read no
// further; any other is completed by `rest` (its lines, its party).
template <typename Preload, typename Table, typename Rest, typename... Args>
QCoro::Task<std::optional<Preload>> preloadOf(std::shared_ptr<AppDatabase> db, const Table &table, QString id, Rest rest, Args... args)
{
    auto found = rowWithId(*db, table, std::move(id));
    std::optional<typename Table::Row> row = co_await found;
    if (!row)
        co_return std::nullopt;
    Preload out{*row};
    if (row->returnStatus == DocumentReturnStatus::full) {
        out.fullyReturned = true;
        co_return out;
    }
    auto completing = rest(std::move(db), std::move(out), std::move(args)...);
    co_return co_await completing;
}

} // namespace

ReturnFormReader::ReturnFormReader(DatabaseReader database, std::function<int()> scale)
    : _sources(QStringLiteral("ReturnFormReader"), std::move(database)), _scale(std::move(scale))
{
}

std::vector<ReturnItemInput> saleReturnLines(SaleBalance balance)
{
    std::vector<ReturnItemInput> out;
    for (size_t i = 0; i < balance.lines.size(); ++i) {
        const SaleLineBalance line = balance.lines[i];
        const double left = line.leftBase();
        if (!(left > 0))
            continue;
        Money amount = Money::zero(balance.scale);
        Money tax = Money::zero(balance.scale);
        for (const GiveBackPart &part : balance.take(i, left)) {
            amount += part.amount;
            tax += part.tax;
        }
        ReturnItemInput item;
        item.productId = line.productId;
        item.productName = line.productName;
        item.quantity = left;
        // A base unit at what was paid for it, its tax apart: the line's total is its share.
        item.unitPrice = (amount - tax).toDouble() / left;
        item.purchasePrice = line.purchasePrice;
        item.tax = tax.toDouble();
        item.variantId = line.variantId;
        out.push_back(std::move(item));
    }
    return out;
}

QCoro::Task<std::vector<Contact>> ReturnFormReader::suppliers() const
{
    const auto &c = tableOf<ContactsTable>();
    return choices(_sources.db(), c, c.isSupplier.equals(true) && shownContact(), c.name.asc());
}

QCoro::Task<std::vector<Contact>> ReturnFormReader::customers() const
{
    const auto &c = tableOf<ContactsTable>();
    return choices(_sources.db(), c, c.isCustomer.equals(true) && shownContact(), c.name.asc());
}

QCoro::Task<std::vector<Product>> ReturnFormReader::activeProducts() const
{
    const auto &p = tableOf<ProductsTable>();
    return choices(_sources.db(), p, SqlExpression(QStringLiteral("+") + p.active.sql() + QStringLiteral(" = 1")), p.name.asc());
}

QCoro::Task<std::vector<Order>> ReturnFormReader::completedOrders() const
{
    const auto &o = tableOf<OrdersTable>();
    return choices(_sources.db(), o, o.orderStatus.equals(QStringLiteral("completed")), o.createdAt.desc(), 50);
}

namespace {

// What is left of each line of the invoice, and its supplier.
QCoro::Task<PurchaseInvoicePreload> completeInvoicePreload(std::shared_ptr<AppDatabase> db, PurchaseInvoicePreload out)
{
    const QString invoiceId = out.invoice.id;
    auto lineQuery = db->customSelect(QStringLiteral("SELECT i.product_id, i.quantity, i.unit_price, p.name FROM purchase_invoice_items i "
                                                     "LEFT JOIN products p ON p.id = i.product_id WHERE i.purchase_invoice_id = ? "
                                                     "ORDER BY i.rowid"),
                                      {invoiceId});
    auto readLines = lineQuery.get();
    const std::vector<QueryRow> lines = co_await readLines;
    auto returning = returnedByProduct(db, QStringLiteral("SELECT i.product_id, SUM(i.quantity) AS returned FROM purchase_return_items i "
                                                          "JOIN purchase_returns r ON r.id = i.purchase_return_id "
                                                          "WHERE r.purchase_invoice_id = ? AND r.status IN ('approved', 'draft') "
                                                          "GROUP BY i.product_id"),
                                       invoiceId);
    QHash<QString, qint64> returned = co_await returning;

    for (const QueryRow &line : lines) {
        const QString productId = line.readNullable<QString>(u"product_id").value_or(QString());
        const double remaining = takeRemaining(line.readNullable<double>(u"quantity").value_or(0.0), &returned[productId]);
        if (remaining <= 0)
            continue;
        const double price = line.readNullable<double>(u"unit_price").value_or(0.0);
        const QString name = line.readNullable<QString>(u"name").value_or(QStringLiteral("Product ") + productId.left(6));
        out.lines.push_back({productId, name, remaining, price, price, 0.0, 0.0});
    }
    auto supplier = contactById(db, out.invoice.supplierId);
    out.supplier = co_await supplier;
    co_return out;
}

// What the sale has left of each line, refunds and returns (drafts too) taken off: in base units
// of the line's product and variant, at what was paid for them; and its customer.
QCoro::Task<OrderPreload> completeOrderPreload(std::shared_ptr<AppDatabase> db, OrderPreload out, int scale)
{
    auto balancing = readSaleBalance(*db, out.order.id, scale, {});
    std::optional<SaleBalance> balance = co_await balancing;
    if (balance) {
        out.lines = saleReturnLines(*balance);
        out.balance = std::move(balance);
    }
    auto customer = contactById(db, out.order.customerId);
    out.customer = co_await customer;
    co_return out;
}

} // namespace

QCoro::Task<std::optional<PurchaseInvoicePreload>> ReturnFormReader::purchaseInvoicePreload(QString invoiceId) const
{
    return preloadOf<PurchaseInvoicePreload>(_sources.db(), tableOf<PurchaseInvoicesTable>(), std::move(invoiceId), &completeInvoicePreload);
}

QCoro::Task<std::optional<OrderPreload>> ReturnFormReader::orderPreload(QString orderId) const
{
    return preloadOf<OrderPreload>(_sources.db(), tableOf<OrdersTable>(), std::move(orderId), &completeOrderPreload,
                                   _scale ? _scale() : Money::kDefaultScale);
}

std::vector<ReturnItemInput> saleLinesLeft(SaleBalance balance, const std::vector<ReturnItemInput> &inForm)
{
    for (const ReturnItemInput &held : inForm) {
        const std::optional<size_t> line = balance.lineOf(held.productId, held.variantId);
        if (!line)
            continue;
        // A form past what is left is refused at its save; here it only leaves nothing to add.
        const double take = std::min(held.quantity, balance.leftOfProduct(held.productId, held.variantId));
        if (take > 0)
            balance.take(*line, take);
    }
    return saleReturnLines(std::move(balance));
}

std::shared_ptr<ReturnFormReader> makeReturnFormReader(Ref &ref)
{
    return std::make_shared<ReturnFormReader>(scopeReader(ref, appDatabaseProvider),
                                              [money = ref.reader(displayMoneyProvider)]() -> int {
                                                  const std::optional<CurrencyItem> base = money().baseCurrency;
                                                  return base ? Money::scaleFor(base->decimalPlaces) : Money::kDefaultScale;
                                              });
}

} // namespace velmora
