/*
 * Turns a cart and the checkout's entries into the receipt value that printing reads. The caller
 * first picks a caption set, then fromCart copies the cart's lines, takes the totals from the cart
 * itself, and works out the cash figures through cashChangeDue. The payment caption is looked up
 * in the same set that is copied into the receipt, so the two share a language. Nothing is kept
 * between calls.
 */
#include "features/pos/data/receipt_builder.h"

#include "core/l10n/app_localizations.h"


namespace velmora {

ReceiptLabels ReceiptLabels::english()
{
    // Designated initializers must follow the order in which ReceiptLabels declares its members. A
    // caption left out here compiles and prints as an empty string, so a new one needs its text in
    // both languages.
    return {.receipt = QStringLiteral("Receipt"),
            .subtotal = QStringLiteral("Subtotal"),
            .tax = QStringLiteral("Tax"),
            .discount = QStringLiteral("Discount"),
            .grandTotal = QStringLiteral("Grand Total"),
            .paymentMethod = QStringLiteral("Payment Method"),
            .received = QStringLiteral("Received"),
            .changeDue = QStringLiteral("Change Due"),
            .coupon = QStringLiteral("Coupon"),
            .customer = QStringLiteral("Customer"),
            .date = QStringLiteral("Date"),
            .item = QStringLiteral("Item"),
            .qty = QStringLiteral("Qty"),
            .price = QStringLiteral("Price"),
            .total = QStringLiteral("Total"),
            .thankYou = QStringLiteral("Thank you for your purchase!"),
            .poweredBy = QStringLiteral("Powered by Velmora"),
            .cash = QStringLiteral("Cash"),
            .card = QStringLiteral("Card"),
            .bankTransfer = QStringLiteral("Bank Transfer")};
}

ReceiptLabels ReceiptLabels::arabic()
{
    return {.receipt = QStringLiteral("إيصال"),
            .subtotal = QStringLiteral("المجموع الفرعي"),
            .tax = QStringLiteral("الضريبة"),
            .discount = QStringLiteral("الخصم"),
            .grandTotal = QStringLiteral("المجموع الكلي"),
            .paymentMethod = QStringLiteral("طريقة الدفع"),
            .received = QStringLiteral("المبلغ المستلم"),
            .changeDue = QStringLiteral("المبلغ المتبقي"),
            .coupon = QStringLiteral("الكوبون"),
            .customer = QStringLiteral("العميل"),
            .date = QStringLiteral("التاريخ"),
            .item = QStringLiteral("الصنف"),
            .qty = QStringLiteral("الكمية"),
            .price = QStringLiteral("السعر"),
            .total = QStringLiteral("الإجمالي"),
            .thankYou = QStringLiteral("شكراً لتسوقكم معنا!"),
            .poweredBy = QStringLiteral("مدعوم من فيلمورا"),
            .cash = QStringLiteral("نقداً"),
            .card = QStringLiteral("بطاقة"),
            .bankTransfer = QStringLiteral("تحويل بنكي")};
}

ReceiptLabels ReceiptLabels::fromL10n(const AppLocalizations &l10n)
{
    return l10n.isEnglish() ? english() : arabic();
}

Money cashChangeDue(Money received, Money amountPaid)
{
    // Received 50.00 against 42.75 gives 7.25; received 40.00 gives -2.75, which becomes zero at
    // the same scale.
    const Money change = received - amountPaid;
    return change.isNegative() ? Money::zero(change.scale()) : change;
}

QString ReceiptBuilder::receiptNumberOf(const QString &orderId)
{
    // An id shorter than eight characters is used whole. Ids that share their first eight
    // characters get the same number, so it cannot serve as a key.
    return orderId.left(8).toUpper();
}

QString ReceiptBuilder::paymentMethodLabel(PaymentMethod method, const ReceiptLabels &labels)
{
    switch (method) {
    case PaymentMethod::card:
        return labels.card;
    case PaymentMethod::bankTransfer:
        return labels.bankTransfer;
    // Cash leaves the switch for the return below, which also gives any value without a case a
    // caption.
    case PaymentMethod::cash:
        break;
    }
    return labels.cash;
}

ReceiptData ReceiptBuilder::fromCart(const SaleReceiptInput &input)
{
    const CartState &cart = input.cart;
    ReceiptData r;
    r.items.reserve(cart.items.size());
    for (const CartItem &line : cart.items) {
        // The product's name alone, without the variant's.
        r.items.push_back({.name = line.productName,
                           .quantity = line.quantity,
                           .unitPrice = line.unitPrice(),
                           .total = line.lineGross()});
    }
    r.receiptNumber = receiptNumberOf(input.orderId);
    // A given date is converted, while the fallback is local already.
    r.date = input.date ? input.date->toLocalTime() : QDateTime::currentDateTime();
    const Money grandTotal = cart.grandTotal();
    r.subtotal = cart.subtotal();
    r.totalTax = cart.totalTax();
    r.totalDiscount = cart.totalDiscount();
    r.grandTotal = grandTotal;
    r.paymentMethodLabel = paymentMethodLabel(input.paymentMethod, input.labels);
    // For card and bank transfer both optionals stay absent.
    if (input.paymentMethod == PaymentMethod::cash) {
        // The amounts typed at the till at the cart's scale, as the sale books them.
        const Money received = input.receivedAmount.rounded(grandTotal.scale());
        // Set even when it is 0; the change then stays absent.
        r.receivedAmount = received;
        if (received.isPositive()) {
            // In a part payment of 60.00 on a total of 100.00, 80.00 received gives 20.00 back;
            // counted from the total it would be 0.
            const Money paid = input.paidAmount ? input.paidAmount->rounded(grandTotal.scale()) : grandTotal;
            r.changeAmount = cashChangeDue(received, paid);
        }
    }
    // An empty code must stay an absent optional, since an empty string stored here would count as
    // present.
    if (!input.couponCode.isEmpty())
        r.couponCode = input.couponCode;
    r.header = input.header;
    r.customerName = input.customerName;
    r.footer = input.footer;
    r.logo = input.logo;
    r.taxNumber = input.taxNumber;
    r.currencySymbol = input.currencySymbol;
    r.labels = input.labels;
    // Not derived from the labels: the caller has to pass a direction that fits their language.
    r.isRtl = input.isRtl;
    return r;
}

} // namespace velmora
