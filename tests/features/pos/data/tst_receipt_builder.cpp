// A sale's receipt built from the cart: its lines, totals, payment details, change and captions.
#include "core/l10n/app_localizations.h"
#include "features/pos/data/receipt_builder.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

CartItem line(QString name, double price, double quantity, std::optional<QString> variant = std::nullopt)
{
    // Members of a braced list are initialised from left to right, so the id is derived from the
    // name before the name is moved away, and the variant id before the variant is. "Shirt" with
    // "Large" gives the ids "shirt" and "v-Large". Moving a source above its other use would leave
    // an empty id.
    return CartItem{.productId = name.toLower(),
                    .variantId = variant ? std::optional<QString>(QStringLiteral("v-") + *variant) : std::nullopt,
                    .productName = std::move(name),
                    .variantName = std::move(variant),
                    .price = Money::fromDoubleKeepingPlaces(price),
                    .quantity = quantity};
}

// An amount typed at the till, as money.
Money money(double amount)
{
    // Rounds to the default scale, so 33.333 in the rows below enters the calculation as 33.33.
    return Money::fromDouble(amount, Money::kDefaultScale);
}

// One line whose gross is exactly `total`.
CartState cartOf(double total)
{
    return CartState{{line(QStringLiteral("Tea"), total, 1)}};
}

} // namespace

// Checks that ReceiptBuilder::fromCart carries a sale onto paper unchanged. Figures are compared
// either with amounts worked out by hand or with the cart's own totals, so receipt and cart cannot
// drift apart unnoticed. The rules for cash change are tested through the receipt and also
// directly through cashChangeDue.
class ReceiptBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsFollowTheStringTable()
    {
        const AppLocalizationsEn en;
        const AppLocalizationsAr ar;
        const ReceiptLabels english = ReceiptLabels::fromL10n(en);
        const ReceiptLabels arabic = ReceiptLabels::fromL10n(ar);
        QCOMPARE(english, ReceiptLabels::english());
        QCOMPARE(arabic, ReceiptLabels::arabic());
        // Literal captions are checked besides the comparison of whole sets, because two sets that
        // shared the same wrong text would still be equal.
        QCOMPARE(english.grandTotal, QStringLiteral("Grand Total"));
        QCOMPARE(english.thankYou, QStringLiteral("Thank you for your purchase!"));
        QCOMPARE(arabic.changeDue, QStringLiteral("المبلغ المتبقي"));
        QCOMPARE(arabic.poweredBy, QStringLiteral("مدعوم من فيلمورا"));
    }

    void paymentDetailsAndChange_data()
    {
        // Columns of plain doubles cannot hold an empty optional, so a negative number stands for
        // one and is converted back in the test.
        QTest::addColumn<PaymentMethod>("method");
        QTest::addColumn<double>("grandTotal");
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("paid"); // below 0: none given
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("receivedShown"); // below 0: absent
        QTest::addColumn<double>("change");        // below 0: absent

        // With cash and nothing entered, the received amount is present as 0.00 while the change
        // is absent, which is different from a change of zero.
        QTest::newRow("cash, nothing entered") << PaymentMethod::cash << 42.5 << 0.0 << -1.0 << "Cash" << 0.0 << -1.0;
        QTest::newRow("cash 50 on 42.50") << PaymentMethod::cash << 42.5 << 50.0 << -1.0 << "Cash" << 50.0 << 7.5;
        // Cash short by 2.50 gives a change of 0.00 that is present, not a negative amount and not
        // an absent one.
        QTest::newRow("cash 40 on 42.50") << PaymentMethod::cash << 42.5 << 40.0 << -1.0 << "Cash" << 40.0 << 0.0;
        // The change is counted from what the customer pays now, as the checkout screen shows it.
        QTest::newRow("cash 200, paying 100 of 150") << PaymentMethod::cash << 150.0 << 200.0 << 100.0 << "Cash" << 200.0
                                                     << 100.0;
        // Both amounts are absent although 100 was passed in: cash figures belong on the receipt
        // of a cash sale, so a value left in the field must not be printed for a card.
        QTest::newRow("card ignores cash handed") << PaymentMethod::card << 42.5 << 100.0 << -1.0 << "Card" << -1.0 << -1.0;
        QTest::newRow("bank transfer ignores cash handed")
            << PaymentMethod::bankTransfer << 42.5 << 100.0 << -1.0 << "Bank Transfer" << -1.0 << -1.0;
    }

    void paymentDetailsAndChange()
    {
        QFETCH(PaymentMethod, method);
        QFETCH(double, grandTotal);
        QFETCH(double, received);
        QFETCH(double, paid);
        QFETCH(QString, label);
        QFETCH(double, receivedShown);
        QFETCH(double, change);
        // Without a paid amount the change is counted from the grand total: 50.00 - 42.50 = 7.50.
        // With one it replaces the total: 200.00 - 100.00 = 100.00, although the sale is 150.00.
        const ReceiptData r = ReceiptBuilder::fromCart({.cart = cartOf(grandTotal),
                                                        .orderId = QStringLiteral("0f3a9c7e-1111"),
                                                        .paymentMethod = method,
                                                        .receivedAmount = money(received),
                                                        .paidAmount = paid < 0 ? std::nullopt : std::optional<Money>(money(paid)),
                                                        .labels = ReceiptLabels::english()});
        QCOMPARE(r.paymentMethodLabel, label);
        QCOMPARE(r.receivedAmount, receivedShown < 0 ? std::nullopt : std::optional<Money>(money(receivedShown)));
        QCOMPARE(r.changeAmount, change < 0 ? std::nullopt : std::optional<Money>(money(change)));
        // The receipt must show the same change as the shared function. The guard is needed
        // because an empty optional must not be dereferenced; rows without change end here.
        if (r.changeAmount)
            QCOMPARE(*r.changeAmount, cashChangeDue(money(received), money(paid < 0 ? grandTotal : paid)));
    }

    void changeIsCountedToTheCent_data()
    {
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("change");
        QTest::newRow("exact") << 50.0 << 42.5 << 7.5;
        // Too little cash is bounded at zero: 40.00 - 42.50 would be -2.50, but the customer is
        // due 0.00.
        QTest::newRow("short") << 40.0 << 42.5 << 0.0;
        // The paid amount is rounded before the subtraction: 33.333 becomes 33.33, and 100.00 -
        // 33.33 = 66.67.
        QTest::newRow("a third") << 100.0 << 33.333 << 66.67;
        // 0.3 - 0.1 is a hair below 0.2 in binary; the change is still 0.20.
        QTest::newRow("binary noise") << 0.3 << 0.1 << 0.2;
    }

    void changeIsCountedToTheCent()
    {
        QFETCH(double, received);
        QFETCH(double, paid);
        QFETCH(double, change);
        QCOMPARE(cashChangeDue(money(received), money(paid)), money(change));
    }

    void linesNumberTotalsAndTextsComeFromTheSale()
    {
        // Three units at 10 with 1 off each come to a net of 27.00. This line brings tax and
        // discount into the totals, which the other two lines leave out.
        CartItem taxed = line(QStringLiteral("Coffee"), 10, 3);
        taxed.taxRate = 15;
        taxed.discount = money(1);
        const CartState cart{{line(QStringLiteral("Tea"), 4, 2.5), line(QStringLiteral("Shirt"), 20, 0.75, QStringLiteral("Large")),
                              taxed}};
        const QDateTime when(QDate(2024, 5, 1), QTime(14, 30));
        // The customer's details, logo, coupon and date are set here to recognisable values, so
        // the checks below can show that each reaches its own field and none is swapped with
        // another.
        const ReceiptData r = ReceiptBuilder::fromCart({.cart = cart,
                                                        .orderId = QStringLiteral("0f3a9c7e-5b21-4c1d-9e8f-000000000001"),
                                                        .paymentMethod = PaymentMethod::card,
                                                        .labels = ReceiptLabels::arabic(),
                                                        .isRtl = true,
                                                        .header = QStringLiteral("Corner Shop"),
                                                        .footer = QStringLiteral("Come again"),
                                                        .taxNumber = QStringLiteral("300123456700003"),
                                                        .customerName = QStringLiteral("سارة"),
                                                        .logo = QByteArray("png"),
                                                        .couponCode = QStringLiteral("SAVE5"),
                                                        .currencySymbol = QStringLiteral("SAR"),
                                                        .date = when});
        // The number is the order id's first eight characters, up to the first dash, in capitals.
        // A shorter id is used whole, as "abc" shows in the next test.
        QCOMPARE(r.receiptNumber, QStringLiteral("0F3A9C7E"));
        QCOMPARE(r.date, when);
        QCOMPARE(r.items.size(), size_t(3));
        // The quantity with its decimals on paper, and in the total.
        QCOMPARE(r.items[0], (ReceiptItem{QStringLiteral("Tea"), 2.5, money(4), money(10)}));
        // A variant line shows the product's name alone.
        QCOMPARE(r.items[1], (ReceiptItem{QStringLiteral("Shirt"), 0.75, money(20), money(15)}));
        // Compared with the cart's own methods, not with fixed numbers: the receipt must repeat
        // what the sale charged, whatever rule the cart applies for tax and rounding.
        QCOMPARE(r.items[2].total, cart.items[2].lineGross());
        QCOMPARE(r.subtotal, cart.subtotal());
        QCOMPARE(r.totalTax, cart.totalTax());
        QCOMPARE(r.totalDiscount, cart.totalDiscount());
        QCOMPARE(r.grandTotal, cart.grandTotal());
        // The payment caption comes from the labels passed in, so the Arabic set gives the Arabic
        // word for card.
        QCOMPARE(r.paymentMethodLabel, QStringLiteral("بطاقة"));
        QCOMPARE(r.couponCode, std::optional<QString>(QStringLiteral("SAVE5")));
        QCOMPARE(r.header, std::optional<QString>(QStringLiteral("Corner Shop")));
        QCOMPARE(r.footer, std::optional<QString>(QStringLiteral("Come again")));
        QCOMPARE(r.taxNumber, std::optional<QString>(QStringLiteral("300123456700003")));
        QCOMPARE(r.customerName, std::optional<QString>(QStringLiteral("سارة")));
        QCOMPARE(r.logo, std::optional<QByteArray>(QByteArray("png")));
        QCOMPARE(r.currencySymbol, QStringLiteral("SAR"));
        QCOMPARE(r.labels, ReceiptLabels::arabic());
        // Direction is an input of its own, given beside the labels.
        QVERIFY(r.isRtl);
    }

    void emptyCouponIsAbsentAndTheDateIsNow()
    {
        // Read before the build, as the lower end of the span in which the receipt's date must
        // fall.
        const QDateTime before = QDateTime::currentDateTime();
        // Coupon, header, symbol and date are left out on purpose, so the checks below see what
        // the builder does without them. The optional texts stay absent, while the symbol is a
        // plain string and comes out empty.
        const ReceiptData r = ReceiptBuilder::fromCart(
            {.cart = cartOf(5), .orderId = QStringLiteral("abc"), .labels = ReceiptLabels::english()});
        QCOMPARE(r.couponCode, std::nullopt);
        QCOMPARE(r.header, std::nullopt);
        QCOMPARE(r.currencySymbol, QString());
        QCOMPARE(r.receiptNumber, QStringLiteral("ABC"));
        // The upper end is read after the build, and a second of slack is allowed at the lower
        // end. A fixed expected time could not be compared, since the clock moves on during the
        // test.
        QVERIFY(r.date >= before.addSecs(-1) && r.date <= QDateTime::currentDateTime());
        // The default date is in local time; a UTC one could lie in the same span and still print
        // the wrong hour.
        QCOMPARE(r.date.timeSpec(), Qt::LocalTime);
    }
};

VELMORA_TEST_GUILESS_MAIN(ReceiptBuilderTest)
#include "tst_receipt_builder.moc"
