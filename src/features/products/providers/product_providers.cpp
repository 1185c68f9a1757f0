/*
 * Builds the live product list and reads one product's sales, purchase and stock-take histories.
 * The list picks its repository stream from the category and search it was built with. Each
 * history runs one fixed query with the product id as its only parameter and maps every row to a
 * record, working out the total or variance on the way. The mappers read columns by the aliases in
 * the queries, so the two must change together.
 */
#include "features/products/providers/product_providers.h"

#include "core/db/repository_sources.h"
#include "core/utils/formatters.h"
#include "core/utils/money.h"

namespace velmora {

std::shared_ptr<ProductListNotifier> makeProductList(Ref &ref)
{
    auto repository = ref.read(productRepositoryProvider);
    // The search and category are watched, so a change builds the list anew, and the closure below
    // keeps the values of its own build. The repository is only read.
    const QString search = ref.watch(productSearchProvider);
    const std::optional<QString> category = ref.watch(productCategoryFilterProvider);
    return ProductListNotifier::create(
        [repository, search, category](std::function<void(std::vector<Product>)> onData, WatchErrorHandler onError) {
            // The category is tested first, so a search text set at the same time is not passed
            // on.
            if (category)
                return repository->watchByCategory(*category, std::move(onData), std::move(onError));
            return repository->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                        std::move(onData), std::move(onError));
        });
}

namespace {

// A line's document sets the record's date; the inner select keeps the 50-line bound before the
// documents are looked up, so a line without its document is dropped, not replaced.
const QString kSalesSql = QStringLiteral(
    "SELECT d.created_at AS date, l.quantity AS quantity, l.price AS price "
    "FROM (SELECT order_id, quantity, price FROM order_items WHERE product_id = ? LIMIT 50) l "
    "JOIN orders d ON d.id = l.order_id");
const QString kPurchasesSql = QStringLiteral(
    "SELECT d.created_at AS date, l.quantity AS quantity, l.unit_price AS cost "
    "FROM (SELECT purchase_order_id, quantity, unit_price FROM purchase_order_items WHERE product_id = ? LIMIT 50) l "
    "JOIN purchase_orders d ON d.id = l.purchase_order_id");
const QString kStockTakesSql = QStringLiteral(
    "SELECT d.created_at AS date, l.system_quantity AS system_quantity, l.counted_quantity AS counted_quantity "
    "FROM (SELECT stock_take_id, system_quantity, counted_quantity FROM stock_take_items WHERE product_id = ? LIMIT 50) l "
    "JOIN stock_takes d ON d.id = l.stock_take_id");

// A missing date becomes an invalid QDateTime, so the line stays in the history and its reader
// must allow for that.
QDateTime dateOf(const QueryRow &row)
{
    return row.readNullable<QDateTime>(u"date").value_or(QDateTime());
}

double number(const QueryRow &row, QStringView column)
{
    return row.readNullable<double>(column).value_or(0.0);
}

// The exact product, rounded once to the places amounts are shown with: 3 at 3.335 is 10.01, where
// the binary product (10.004999…) reads 10.00. A line no shop holds keeps the plain product.
double lineTotal(double unitPrice, double quantity)
{
    try {
        // The price keeps its own places and only the product is rounded. With amounts of three
        // places, 3 at 3.335 stays 10.005; rounding the price to two places first would give 3.34
        // and a total of 10.02.
        return Money::fromDoubleKeepingPlaces(unitPrice).times(quantity, Formatters::amountDecimals()).toDouble();
    } catch (const MoneyRangeError &) {
        return unitPrice * quantity;
    }
}

SaleRecord saleOf(const QueryRow &row)
{
    SaleRecord r{dateOf(row), number(row, u"quantity"), number(row, u"price")};
    // The record holds quantity before price, but lineTotal takes the price first.
    r.total = lineTotal(r.price, r.quantity);
    return r;
}

PurchaseRecord purchaseOf(const QueryRow &row)
{
    PurchaseRecord r{dateOf(row), number(row, u"quantity"), number(row, u"cost")};
    r.total = lineTotal(r.cost, r.quantity);
    return r;
}

StockTakeRecord stockTakeOf(const QueryRow &row)
{
    StockTakeRecord r{dateOf(row), number(row, u"system_quantity"), number(row, u"counted_quantity")};
    // Negative when fewer were counted than the system held: 10 in the system and 8 counted give
    // -2.
    r.variance = r.countedQuantity - r.systemQuantity;
    return r;
}

} // namespace

// The executor and id are taken by value and moved on, so the caller need not keep its own alive
// for the query.
QCoro::Task<std::vector<SaleRecord>> productSalesHistory(QueryExecutor executor, QString productId)
{
    return selectEach(std::move(executor), kSalesSql, {std::move(productId)}, &saleOf);
}

QCoro::Task<std::vector<PurchaseRecord>> productPurchaseHistory(QueryExecutor executor, QString productId)
{
    return selectEach(std::move(executor), kPurchasesSql, {std::move(productId)}, &purchaseOf);
}

QCoro::Task<std::vector<StockTakeRecord>> productStockTakeHistory(QueryExecutor executor, QString productId)
{
    return selectEach(std::move(executor), kStockTakesSql, {std::move(productId)}, &stockTakeOf);
}

} // namespace velmora
