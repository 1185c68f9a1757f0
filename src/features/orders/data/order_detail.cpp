/*
 * Turns a stored order and its lines into the amounts and texts shown on screen and on a reprinted
 * receipt. Stored doubles become Money at the caller's scale before they are added, so the sums
 * carry no drift from adding doubles. A line's gross feeds both the bill's figures and the
 * receipt, while the payment share is worked out from the order row alone. Nothing here reads the
 * database or keeps state between calls.
 */
#include "features/orders/data/order_detail.h"

#include <algorithm>
#include <cmath>

namespace velmora {

Money orderLineGross(const OrderItem &line, int scale)
{
    return Money::fromDouble(line.price, scale).times(line.quantity);
}

Money orderLineProfit(const OrderItem &line, int scale)
{
    // The unit margin is taken first and then multiplied. With price 10, cost 6 and discount 2, a
    // quantity of 3 gives 12 - 2 = 10 and a quantity of -3 gives -12 + 2 = -10, so a full refund
    // cancels its sale's profit.
    const Money margin = Money::fromDouble(line.price, scale) - Money::fromDouble(line.purchasePrice, scale);
    const Money discount = Money::fromDouble(line.discount, scale);
    return margin.times(line.quantity) - (line.quantity < 0 ? -discount : discount);
}

Money orderLineTax(const OrderItem &line, int scale)
{
    // A refund of quantity -3 with a unit tax of 1.5 gives 4.5; a sale's line that stores 4.5 is
    // taken as it stands.
    return Money::fromDouble(line.quantity < 0 ? -line.quantity * line.tax : line.tax, scale);
}

OrderDetailFigures orderDetailFigures(const OrderWithItems &order, int scale)
{
    OrderDetailFigures f{Money::zero(scale), Money::zero(scale), Money::zero(scale), Money::zero(scale)};
    for (const OrderItem &line : order.items) {
        f.subtotal += orderLineGross(line, scale);
        f.tax += orderLineTax(line, scale);
        f.discount += Money::fromDouble(line.discount, scale);
        f.profit += orderLineProfit(line, scale);
    }
    // Pulled sales may carry their tax and discount on the order only.
    if (!f.tax.isPositive())
        f.tax = Money::fromDouble(order.order.totalTax, scale);
    // The test is on the sum over the lines, so a single discounted line is enough to keep the
    // order's own total from being used.
    if (!f.discount.isPositive())
        f.discount = Money::fromDouble(order.order.totalDiscount, scale);
    return f;
}

OrderPayment orderPaymentOf(const Order &order, int scale)
{
    OrderPayment p;
    p.total = Money::fromDouble(order.orderAmount, scale);
    p.paid = Money::fromDouble(order.paidAmount, scale);
    const Money left = p.total - p.paid;
    // With total 80 and paid 30, 50 remains and the share is 30 / 80 = 0.375. An overpaid order
    // has a negative difference, which becomes 0 and gives a share of 1. A total of 0 or less
    // skips the division and leaves the share at 0.
    p.remaining = left.isPositive() ? left : Money::zero(scale);
    if (p.total.isPositive())
        p.share = p.remaining.isZero() ? 1.0 : std::clamp(p.paid.toDouble() / p.total.toDouble(), 0.0, 1.0);
    return p;
}

QString paidShareText(double share)
{
    if (share >= 1.0)
        return QStringLiteral("100%");
    return QString::number(share * 100.0, 'f', 1) + QLatin1Char('%');
}

QString orderPaymentLabel(const QString &method, bool english)
{
    if (method == u"cash")
        return english ? QStringLiteral("Cash") : QStringLiteral("نقدي");
    if (method == u"card")
        return english ? QStringLiteral("Card") : QStringLiteral("بطاقة");
    if (method == u"bank_transfer")
        return english ? QStringLiteral("Bank Transfer") : QStringLiteral("تحويل بنكي");
    return method;
}

QString orderReferenceOf(const QString &orderId)
{
    // The number on the sale's receipt, so a customer's receipt finds its order and a reprint
    // carries the number the first print did.
    return ReceiptBuilder::receiptNumberOf(orderId);
}

ReceiptData orderReceiptData(const OrderWithItems &order, const ReceiptPrintSettings &settings, ReceiptLabels labels,
                             QString paymentLabel, bool screenIsRtl, int scale)
{
    const Order &o = order.order;
    ReceiptData r;
    r.receiptNumber = orderReferenceOf(o.id);
    r.date = o.createdAt.toLocalTime();
    r.header = settings.header;
    Money subtotal = Money::zero(scale);
    for (const OrderItem &line : order.items) {
        const Money total = orderLineGross(line, scale);
        r.items.push_back(ReceiptItem{line.productName, line.quantity, Money::fromDouble(line.price, scale), total});
        subtotal += total;
    }
    // The subtotal is summed from the lines, while tax, discount and grand total are taken from
    // the order row; the total is not recomputed from the parts.
    r.subtotal = subtotal;
    r.totalTax = Money::fromDouble(o.totalTax, scale);
    r.totalDiscount = Money::fromDouble(o.totalDiscount, scale);
    r.grandTotal = Money::fromDouble(o.orderAmount, scale);
    r.paymentMethodLabel = std::move(paymentLabel);
    if (o.couponCode && !o.couponCode->isEmpty())
        r.couponCode = o.couponCode;
    r.logo = settings.logo;
    r.currencySymbol = settings.currencySymbol;
    r.taxNumber = settings.taxNumber;
    r.footer = settings.footer;
    r.labels = std::move(labels);
    r.isRtl = receiptIsRtl(settings.language, screenIsRtl);
    return r;
}

} // namespace velmora
