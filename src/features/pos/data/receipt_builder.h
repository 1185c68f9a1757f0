#pragma once

// A receipt: one immutable value holding everything a printed receipt shows, with its captions in
// one language and its text direction. Printing takes nothing else. A sale at the counter builds
// it from the cart with ReceiptBuilder::fromCart; a stored sale or purchase invoice printed again
// fills the same types from its rows.

#include "features/pos/providers/cart_provider.h"
#include "features/pos/providers/checkout_provider.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace velmora {

class AppLocalizations;

struct ReceiptItem {
    QString name;
    double quantity = 0; // in the line's unit, with the decimals it has
    Money unitPrice;     // one unit, before the line discount
    Money total;         // the line total of the full quantity

    bool operator==(const ReceiptItem &) const = default;
};

// The captions of a receipt, all in one language.
struct ReceiptLabels {
    QString receipt, subtotal, tax, discount, grandTotal, paymentMethod, received, changeDue, coupon, customer, date,
        item, qty, price, total, thankYou, poweredBy, cash, card, bankTransfer;

    // English under the English string table, Arabic under any other.
    static ReceiptLabels fromL10n(const AppLocalizations &l10n);
    static ReceiptLabels english();
    static ReceiptLabels arabic();

    bool operator==(const ReceiptLabels &) const = default;
};

// An absent optional text leaves its block off the page; the tax number and the footer are also
// left off when empty (an empty footer prints the thank-you caption).
struct ReceiptData {
    QString receiptNumber;
    QDateTime date; // local time
    std::optional<QString> header;
    std::vector<ReceiptItem> items; // in cart or document order
    Money subtotal;
    Money totalTax;
    Money totalDiscount;
    Money grandTotal;
    QString paymentMethodLabel; // printed as it is
    std::optional<Money> receivedAmount;
    std::optional<Money> changeAmount;
    std::optional<QString> customerName;
    std::optional<QString> couponCode;
    std::optional<QByteArray> logo; // image file bytes
    QString currencySymbol;         // after every amount when not empty
    std::optional<QString> taxNumber;
    std::optional<QString> footer;
    ReceiptLabels labels;
    bool isRtl = false;

    bool operator==(const ReceiptData &) const = default;
};

// The change handed back of the cash a customer gives: what exceeds the amount they pay now, exact
// to the minor unit, never below 0. The checkout screen and the receipt both show this figure, so
// the two can never disagree.
Money cashChangeDue(Money received, Money amountPaid);

// What a sale receipt is made of: the values as they stood when the order was placed.
struct SaleReceiptInput {
    CartState cart; // before it is cleared
    QString orderId; // the local id the order service returned
    PaymentMethod paymentMethod = PaymentMethod::cash;
    Money receivedAmount; // 0 when nothing was entered
    // What the customer pays toward the order now (the checkout's paid amount); absent: the grand
    // total. The change is counted from it.
    std::optional<Money> paidAmount;
    ReceiptLabels labels;
    bool isRtl = false;
    std::optional<QString> header;
    std::optional<QString> footer;
    std::optional<QString> taxNumber;
    std::optional<QString> customerName;
    std::optional<QByteArray> logo;
    QString couponCode;     // empty: none
    QString currencySymbol; // may be empty
    std::optional<QDateTime> date; // absent: now
};

class ReceiptBuilder {
public:
    // Synchronous and without side effects.
    static ReceiptData fromCart(const SaleReceiptInput &input);
    // The first eight characters of an order id, upper-cased.
    static QString receiptNumberOf(const QString &orderId);
    static QString paymentMethodLabel(PaymentMethod method, const ReceiptLabels &labels);
};

} // namespace velmora
