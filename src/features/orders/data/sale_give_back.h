#pragma once

// What a sale can still give back, line by line: sold − refunded − returned, in base units (a box
// of twelve is twelve) and in money. A refund and a sales return of the same sale draw on the same
// figure, so goods come back once and money goes out once. Returns count while approved, and
// drafts while they stand unless the count leaves them out (an approval weighs itself against
// what is settled: the refunds and the approved returns).
//
// Refunds and returns name products, not lines: what came back of a product (and variant) is
// taken from its lines in line order, each giving up at most what it sold. Money follows the
// units: a line's share of what was paid for it (its price times its quantity less its discount,
// with its tax where the tax came on top of the price) for the units given back, each share
// rounded once from the line's whole amount, so the last unit back brings the total to the cent.
//
//     auto reading = readSaleBalance(tx, saleId, scale, {});
//     std::optional<SaleBalance> balance = co_await reading;
//     const std::vector<GiveBackPart> parts = balance->take(line, 2.0); // throws past what is left

#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"
#include "core/utils/money.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

// More asked back of a sale line than is left of it. what() names the line and what is left:
// "Tea: only 2 left to give back".
class GiveBackLimitException : public std::runtime_error {
public:
    GiveBackLimitException(QString lineName, double left, double asked);
    const QString &lineName() const { return _lineName; }
    double left() const { return _left; }
    double asked() const { return _asked; }
    const QString &message() const { return _message; }

private:
    QString _lineName;
    double _left;
    double _asked;
    QString _message;
};

struct SaleLineBalance {
    QString lineId;
    QString productId;
    std::optional<QString> variantId;
    QString productName;
    std::optional<QString> unitId;
    std::optional<QString> warehouseId; // where the sale took the stock from
    double quantity = 0.0;              // in the line's unit
    double factor = 1.0;                // base units per line unit
    double price = 0.0;                 // of one line unit
    double purchasePrice = 0.0;
    double tax = 0.0;      // the whole line's
    double discount = 0.0; // the whole line's

    double soldBase = 0.0;
    double refundedBase = 0.0;
    double returnedBase = 0.0;
    double takenBase = 0.0; // by take(), not stored yet
    Money paid; // what the customer paid for the whole line
    Money taxAmount;

    double givenBackBase() const { return refundedBase + returnedBase + takenBase; }
    double leftBase() const;
    // Whole line units left (a refund gives back whole units).
    int leftWholeUnits() const;
};

// What taking some base units of one line gives back: the money and its tax, and the line's
// discount share in it (already taken off the money).
struct GiveBackPart {
    size_t line = 0;
    double base = 0.0;
    Money amount;
    Money tax;
    Money discount;
};

struct SaleBalanceCount {
    // Draft returns count while they stand.
    bool draftReturns = true;
    // A return left out of the count: the one being approved weighs itself.
    std::optional<QString> exceptReturn;
};

class SaleBalance {
public:
    Order sale;
    std::vector<SaleLineBalance> lines;
    bool pricesIncludeTax = false;
    int scale = Money::kDefaultScale;
    Money givenBackMoney; // refunds and the counted returns, as they were stored

    // Base units still to give back of the line's product and variant over all its lines.
    double leftOfProduct(const QString &productId, const std::optional<QString> &variantId) const;
    // The first line of the product and variant; none when the sale has no such line.
    std::optional<size_t> lineOf(const QString &productId, const std::optional<QString> &variantId) const;
    // What is left of the sale's total once the refunds and counted returns are paid out.
    Money leftMoney() const;

    // Takes `base` units of the line's product and variant from its lines in line order, as a
    // refund or a return writes it, and keeps them taken for the next call. Past what is left:
    // GiveBackLimitException, with what is left in base units, and nothing taken.
    std::vector<GiveBackPart> take(size_t line, double base);

    // Whether a sale's prices held its tax: its stored total is the lines' net amount rather than
    // that amount with the tax added. False for a sale without tax.
    static bool pricesHoldTax(double orderAmount, const std::vector<SaleLineBalance> &lines, int scale);
};

// None for a sale the device does not hold.
QCoro::Task<std::optional<SaleBalance>> readSaleBalance(QueryExecutor executor, QString saleId, int scale, SaleBalanceCount count);

} // namespace velmora
