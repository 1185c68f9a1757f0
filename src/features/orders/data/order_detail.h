#pragma once

// What the order detail screen works out from one order and its lines: the bill's figures, each
// line's profit, the payment share, the labels of the payment method, and the receipt printed
// again from the stored rows.

#include "features/orders/data/order_repository.h"
#include "features/pos/data/receipt_builder.h"
#include "features/pos/providers/receipt_settings.h"

#include "core/utils/money.h"

#include <QString>

namespace velmora {

// price x quantity, the price taken to the scale and the product rounded once.
Money orderLineGross(const OrderItem &line, int scale);
// A line's profit: (price - unit cost) x quantity - the line's whole discount, rounded once; tax is
// no part of it. A refund's line (negative quantity) gives its discount back.
Money orderLineProfit(const OrderItem &line, int scale = Money::kDefaultScale);
// The tax of the line's units: a refund's line keeps the tax of one unit beside its negative
// quantity, a sale's line the whole line's. Positive either way, as the bill shows it.
Money orderLineTax(const OrderItem &line, int scale);

struct OrderDetailFigures {
    Money subtotal;  // price x quantity over the lines, before discounts
    Money tax;       // the lines' tax; the order's total tax when the lines carry none
    Money discount;  // the lines' discounts; the order's total discount when the lines carry none
    Money profit;    // the lines' profits
};

OrderDetailFigures orderDetailFigures(const OrderWithItems &order, int scale = Money::kDefaultScale);

// How much of an order is paid, each amount read once at the currency's scale so that what the
// screens say follows the figures they show: what remains (never below 0) and the paid share
// between 0 and 1 (1 once the total is paid, 0 for a total of 0 or less). Fully paid when nothing
// remains.
struct OrderPayment {
    Money total;
    Money paid;
    Money remaining;
    double share = 0;
    bool fullyPaid() const { return !remaining.isPositive(); }
    bool partlyPaid() const { return !fullyPaid() && paid.isPositive(); }
};
OrderPayment orderPaymentOf(const Order &order, int scale = Money::kDefaultScale);

// 100 x the share with one decimal ("37.5%", "0.0%"), or without one when all is paid ("100%").
QString paidShareText(double share);

// "Cash", "Card", "Bank Transfer" (or their Arabic); any other method as stored.
QString orderPaymentLabel(const QString &method, bool english);

// The last eight characters of the local id in upper case (the whole id when shorter).
QString orderReferenceOf(const QString &orderId);

// The stored sale as a receipt: the quantities with their decimals beside the exact line totals,
// the order's own tax, discount and total at the base currency's scale, and the print settings as
// they stand.
ReceiptData orderReceiptData(const OrderWithItems &order, const ReceiptPrintSettings &settings, ReceiptLabels labels,
                             QString paymentLabel, bool screenIsRtl, int scale = Money::kDefaultScale);

} // namespace velmora
