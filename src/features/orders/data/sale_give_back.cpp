/*
 * Works out how much of a sale can still be given back, in base units and in money.
 * readSaleBalance() loads the sale and its lines, settles what was paid for each line, then
 * charges stored refunds and returned goods to the lines. On that balance, take() draws further
 * units in memory and writes nothing to the database. Both steps raise the lines' given-back
 * counts and givenBackMoney, from which the remaining figures are derived. Quantities are compared
 * and subtracted as whole millionths, so floating-point residue does not decide a limit.
 */
#include "features/orders/data/sale_give_back.h"

#include "core/db/tables/orders_table.h"
#include "features/orders/data/order_reads.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora {

namespace {

// Quantities to the millionth: 0.1 + 0.2 given back of 0.3 sold leaves nothing, not 5.5e-17.
qint64 units(double quantity)
{
    return std::llround(quantity * 1'000'000.0);
}

double fromUnits(qint64 value)
{
    return double(value) / 1'000'000.0;
}

// The separator keeps the two ids apart: product "a" with variant "bc" and product "ab" with
// variant "c" get different keys.
QString keyOf(const QString &productId, const std::optional<QString> &variantId)
{
    // An empty variant text, as older files may hold, is the product itself.
    return productId + QLatin1Char('\x1f') + variantId.value_or(QString());
}

QString numberText(double value)
{
    // Fifteen significant digits hide binary noise and drop trailing zeros: 0.1 + 0.2 reads "0.3"
    // and 2.0 reads "2".
    return QString::number(value, 'g', 15);
}

// The line's share of `amount` for `given` of its sold base units, rounded once from the whole.
Money shareOf(const SaleLineBalance &line, const Money &amount, double given, int scale)
{
    // Nothing sold gives a zero share, which also keeps the division below away from a zero
    // divisor.
    if (units(line.soldBase) <= 0 || units(given) <= 0)
        return Money::zero(scale);
    if (units(given) >= units(line.soldBase))
        return amount.rounded(scale);
    // Multiplies before dividing, so the cut to `scale` comes last: for 10.00 paid on 3 units, 1
    // unit gives 3.33 and 2 give 6.67.
    return amount.times(given, Money::kMaxScale).dividedBy(line.soldBase, scale);
}

Money discountOf(const SaleLineBalance &line, int scale)
{
    return Money::fromDouble(line.discount, scale);
}

QCoro::Task<std::map<QString, double>> givenByProduct(QueryExecutor executor, QString sql, SqlArgs args)
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto read = query.get();
    std::map<QString, double> out;
    // Adds rather than assigns: SQL groups a null variant and an empty one separately, yet both
    // have the same key here.
    for (const QueryRow &row : co_await read)
        out[keyOf(row.readNullable<QString>(u"product_id").value_or(QString()), row.readNullable<QString>(u"variant_id"))] +=
            row.readNullable<double>(u"q").value_or(0.0);
    co_return out;
}

// An amount summed in the database: each row is taken to minor units at `scale` first (the first
// placeholder of `sql`), so the sum is exact however many rows there are.
QCoro::Task<Money> moneySumOf(QueryExecutor executor, QString sql, SqlArgs args, int scale)
{
    auto query = executor.customSelect(std::move(sql), std::move(args));
    auto read = query.getSingle();
    const QueryRow row = co_await read;
    co_return Money::fromMinor(row.readNullable<qint64>(u"n").value_or(0), scale);
}

// Hands what came back of each product to its lines in line order, each up to what it sold.
void spread(std::vector<SaleLineBalance> &lines, std::map<QString, double> given, double SaleLineBalance::*into)
{
    // With lines of 2 and 3 sold and 4 come back, the first line takes 2 and the second 2.
    // Whatever exceeds the room of all the lines is dropped. `given` is a copy because it is used
    // up on the way.
    for (SaleLineBalance &line : lines) {
        double &left = given[keyOf(line.productId, line.variantId)];
        // Room allows for what earlier calls charged to the line. It is held at zero or more
        // because std::clamp needs its upper bound no lower than its lower one.
        const double room = std::max(0.0, fromUnits(units(line.soldBase) - units(line.givenBackBase())));
        const double taken = std::clamp(left, 0.0, room);
        line.*into += taken;
        left -= taken;
    }
}

} // namespace

// The base class is built first, from `lineName` before it is moved away, so what() is ready when
// _message reads it. A negative `left` is reported as 0.
GiveBackLimitException::GiveBackLimitException(QString lineName, double left, double asked)
    : std::runtime_error(QString(lineName + QStringLiteral(": only ") + numberText(std::max(left, 0.0))
                                 + QStringLiteral(" left to give back"))
                             .toStdString())
    , _lineName(std::move(lineName))
    , _left(std::max(left, 0.0))
    , _asked(asked)
    , _message(QString::fromStdString(what()))
{
}

double SaleLineBalance::leftBase() const
{
    return std::max(0.0, fromUnits(units(soldBase) - units(givenBackBase())));
}

int SaleLineBalance::leftWholeUnits() const
{
    // Written as a negation so that a NaN factor is turned away along with zero and negative ones.
    if (!(factor > 0))
        return 0;
    // The small addition stops a division that lands just under a whole number from losing a unit:
    // 0.3 / 0.1 yields 2.9999999999999996 and must count as 3. A real part is still cut: 18 left
    // at factor 12 is 1.
    return int(std::trunc(leftBase() / factor + 1e-9));
}

std::optional<size_t> SaleBalance::lineOf(const QString &productId, const std::optional<QString> &variantId) const
{
    const QString key = keyOf(productId, variantId);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (keyOf(lines[i].productId, lines[i].variantId) == key)
            return i;
    }
    return std::nullopt;
}

double SaleBalance::leftOfProduct(const QString &productId, const std::optional<QString> &variantId) const
{
    const QString key = keyOf(productId, variantId);
    // Summed as integer millionths, so adding many lines brings in no drift.
    qint64 left = 0;
    for (const SaleLineBalance &line : lines) {
        if (keyOf(line.productId, line.variantId) == key)
            left += units(line.leftBase());
    }
    return fromUnits(left);
}

Money SaleBalance::leftMoney() const
{
    // givenBackMoney includes what take() has drawn, so this figure falls with each successful
    // call that gives money back.
    const Money left = Money::fromDouble(sale.orderAmount, scale) - givenBackMoney;
    return left.isNegative() ? Money::zero(scale) : left;
}

std::vector<GiveBackPart> SaleBalance::take(size_t line, double base)
{
    // `line` just names the product and variant; taking starts at their first line, which may be
    // an earlier one. An index out of range throws from at().
    const SaleLineBalance &asked = lines.at(line);
    const double left = leftOfProduct(asked.productId, asked.variantId);
    // Checked against all the product's lines before any of them changes, so a refusal leaves the
    // balance as it was.
    if (units(base) > units(left))
        throw GiveBackLimitException(asked.productName, left, base);
    const QString key = keyOf(asked.productId, asked.variantId);
    std::vector<GiveBackPart> parts;
    qint64 remaining = units(base);
    for (size_t i = 0; i < lines.size() && remaining > 0; ++i) {
        SaleLineBalance &l = lines[i];
        if (keyOf(l.productId, l.variantId) != key)
            continue;
        const qint64 portion = std::min(remaining, units(l.leftBase()));
        if (portion <= 0)
            continue;
        // A part's money is the share up to `after` less the share up to `before`, not a rounded
        // share of the portion itself. With 10.00 paid for 3 units taken singly, the parts are
        // 3.33, 3.34 and 3.33, which add up to 10.00.
        const double before = l.givenBackBase();
        const double after = fromUnits(units(before) + portion);
        GiveBackPart part;
        part.line = i;
        part.base = fromUnits(portion);
        part.amount = shareOf(l, l.paid, after, scale) - shareOf(l, l.paid, before, scale);
        part.tax = shareOf(l, l.taxAmount, after, scale) - shareOf(l, l.taxAmount, before, scale);
        const Money discount = discountOf(l, scale);
        part.discount = shareOf(l, discount, after, scale) - shareOf(l, discount, before, scale);
        // Recorded on the line so that the next call's `before` starts where this part ended;
        // otherwise the same units could be taken twice.
        l.takenBase += part.base;
        givenBackMoney += part.amount;
        remaining -= portion;
        parts.push_back(part);
    }
    return parts;
}

bool SaleBalance::pricesHoldTax(double orderAmount, const std::vector<SaleLineBalance> &lines, int scale)
{
    Money net = Money::zero(scale);
    Money tax = Money::zero(scale);
    for (const SaleLineBalance &line : lines) {
        // The price keeps its full precision until it is multiplied by the quantity, so a unit
        // price finer than `scale` is not rounded too early.
        net += Money::fromDouble(line.price, Money::kMaxScale).times(line.quantity, scale) - Money::fromDouble(line.discount, scale);
        tax += Money::fromDouble(line.tax, scale);
    }
    if (!tax.isPositive())
        return false;
    const Money total = Money::fromDouble(orderAmount, scale);
    // Picks the nearer reading, which tolerates small rounding differences in the stored total.
    // With net 100 and tax 15, a total of 100 compares 0 with 15 and gives true; 115 compares 15
    // with 0 and gives false. A tie counts as tax on top.
    return (total - net).abs() < (total - net - tax).abs();
}

QCoro::Task<std::optional<SaleBalance>> readSaleBalance(QueryExecutor executor, QString saleId, int scale, SaleBalanceCount count)
{
    const auto &orders = tableOf<OrdersTable>();
    auto saleQuery = executor.select(orders);
    saleQuery.where(orders.id.equals(saleId)).limit(1);
    auto saleRead = saleQuery.getSingleOrNull();
    std::optional<Order> sale = co_await saleRead;
    if (!sale)
        co_return std::nullopt;

    SaleBalance balance;
    balance.sale = std::move(*sale);
    balance.scale = scale;
    // The rowid order is the line order that spread() and take() walk, so it decides which line
    // gives up its units first.
    auto lineQuery = executor.customSelect(QStringLiteral("SELECT id, product_id, variant_id, product_name, unit_id, warehouse_id, quantity, "
                                                          "conversion_factor, price, purchase_price, tax, discount FROM order_items "
                                                          "WHERE order_id = ? ORDER BY rowid"),
                                           {saleId});
    auto lineRead = lineQuery.get();
    for (const QueryRow &row : co_await lineRead) {
        SaleLineBalance line;
        line.lineId = row.read<QString>(u"id");
        line.productId = row.readNullable<QString>(u"product_id").value_or(QString());
        line.variantId = row.readNullable<QString>(u"variant_id");
        if (line.variantId && line.variantId->isEmpty())
            line.variantId.reset();
        line.productName = row.readNullable<QString>(u"product_name").value_or(QString());
        line.unitId = row.readNullable<QString>(u"unit_id");
        line.warehouseId = row.readNullable<QString>(u"warehouse_id");
        line.quantity = row.readNullable<double>(u"quantity").value_or(0.0);
        const double factor = row.readNullable<double>(u"conversion_factor").value_or(1.0);
        // A missing, zero or negative factor counts as 1. Two boxes at factor 12 make 24 base
        // units sold.
        line.factor = factor > 0 ? factor : 1.0;
        line.price = row.readNullable<double>(u"price").value_or(0.0);
        line.purchasePrice = row.readNullable<double>(u"purchase_price").value_or(0.0);
        line.tax = row.readNullable<double>(u"tax").value_or(0.0);
        line.discount = row.readNullable<double>(u"discount").value_or(0.0);
        // A line of 0 or less (a correction) has nothing to give back.
        line.soldBase = std::max(0.0, line.quantity * line.factor);
        balance.lines.push_back(std::move(line));
    }
    // Needs all the lines loaded, since the total is compared with their sum; the answer then
    // applies to the whole sale.
    balance.pricesIncludeTax = SaleBalance::pricesHoldTax(balance.sale.orderAmount, balance.lines, scale);
    for (SaleLineBalance &line : balance.lines) {
        // Price 5, quantity 3 and discount 1 make 14; a tax of 2 is added for 16 when prices do
        // not hold it. A discount beyond the price leaves zero.
        Money paid = Money::fromDouble(line.price, Money::kMaxScale).times(line.quantity, scale) - Money::fromDouble(line.discount, scale);
        line.taxAmount = Money::fromDouble(line.tax, scale);
        if (!balance.pricesIncludeTax)
            paid += line.taxAmount;
        line.paid = paid.isNegative() ? Money::zero(scale) : paid;
    }

    // Refunds are stored as orders whose customer id is this marker. Their quantities and amounts
    // are read through ABS, so either sign counts as given back.
    const QString refundOf = refundCustomerOf(saleId);
    auto refundedRead = givenByProduct(executor,
                                       QStringLiteral("SELECT i.product_id, i.variant_id, "
                                                      "SUM(ABS(i.quantity) * COALESCE(NULLIF(i.conversion_factor, 0), 1)) AS q "
                                                      "FROM order_items i JOIN orders o ON o.id = i.order_id WHERE o.customer_id = ? "
                                                      "GROUP BY i.product_id, i.variant_id"),
                                       {refundOf});
    const std::map<QString, double> refunded = co_await refundedRead;
    spread(balance.lines, refunded, &SaleLineBalance::refundedBase);

    const QString statuses = count.draftReturns ? QStringLiteral("('approved', 'draft')") : QStringLiteral("('approved')");
    // The extra placeholder follows the order id in the SQL, so its argument must be appended
    // after saleId.
    const QString except = count.exceptReturn ? QStringLiteral(" AND r.id <> ?") : QString();
    SqlArgs returnArgs{saleId};
    if (count.exceptReturn)
        returnArgs.push_back(*count.exceptReturn);
    auto returnedRead = givenByProduct(executor,
                                       QStringLiteral("SELECT i.product_id, i.variant_id, SUM(i.quantity) AS q FROM sales_return_items i "
                                                      "JOIN sales_returns r ON r.id = i.sales_return_id WHERE r.order_id = ? AND r.status IN ")
                                           + statuses + except + QStringLiteral(" GROUP BY i.product_id, i.variant_id"),
                                       returnArgs);
    const std::map<QString, double> returned = co_await returnedRead;
    // Runs after the refunds are spread, so returns fill just the room those left on each line.
    spread(balance.lines, returned, &SaleLineBalance::returnedBase);

    const qint64 places = scale;
    auto refundMoney = moneySumOf(
        executor, QStringLiteral("SELECT COALESCE(SUM(ABS(money_minor(order_amount, ?))), 0) AS n FROM orders WHERE customer_id = ?"),
        {places, refundOf}, scale);
    const Money refundedMoney = co_await refundMoney;
    // The decimal places go first to match the placeholder in money_minor; the rest repeat the
    // arguments of the quantity query, so units and money count the same returns.
    SqlArgs returnMoneyArgs{places};
    for (const auto &arg : returnArgs)
        returnMoneyArgs.push_back(arg);
    auto returnMoney = moneySumOf(executor,
                                  QStringLiteral("SELECT COALESCE(SUM(money_minor(r.total_amount, ?)), 0) AS n FROM sales_returns r "
                                                 "WHERE r.order_id = ? AND r.status IN ")
                                      + statuses + except,
                                  std::move(returnMoneyArgs), scale);
    const Money returnedMoney = co_await returnMoney;
    // Taken from the stored totals rather than the lines' shares, so a refund paid at another
    // amount is counted as it was paid.
    balance.givenBackMoney = refundedMoney + returnedMoney;
    co_return balance;
}

} // namespace velmora
