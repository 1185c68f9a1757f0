// How much of a sale is paid, as the card and the detail word it: the amounts are read at the
// currency's places, so that a few fils still owed in a three-place currency, or a total summed
// in binary fractions, read as what the figures beside them show.
#include "features/orders/data/order_detail.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class OrderPaymentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void paymentState_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("remaining"); // in minor units of the scale
        QTest::addColumn<QString>("share");
        QTest::newRow("five fils short") << 1.0 << 0.995 << 3 << "part" << qint64(5) << "99.5%";
        QTest::newRow("eight fils, nothing paid") << 0.008 << 0.0 << 3 << "none" << qint64(8) << "0.0%";
        QTest::newRow("a cent short of two") << 0.02 << 0.01 << 2 << "part" << qint64(1) << "50.0%";
        QTest::newRow("a total summed in binary, paid") << 0.1 + 0.2 << 0.3 << 2 << "full" << qint64(0) << "100%";
        QTest::newRow("paid in parts summed in binary") << 0.3 << 0.1 + 0.2 << 2 << "full" << qint64(0) << "100%";
        QTest::newRow("short by less than the last place") << 100.0 << 99.995 << 2 << "full" << qint64(0) << "100%";
        QTest::newRow("overpaid") << 20.0 << 25.0 << 3 << "full" << qint64(0) << "100%";
        QTest::newRow("a refund") << -50.0 << 0.0 << 2 << "full" << qint64(0) << "0.0%";
    }
    void paymentState()
    {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(int, scale);
        QFETCH(QString, state);
        QFETCH(qint64, remaining);
        QFETCH(QString, share);
        Order order;
        order.orderAmount = total;
        order.paidAmount = paid;
        const OrderPayment pay = orderPaymentOf(order, scale);
        QCOMPARE(pay.fullyPaid() ? QStringLiteral("full") : pay.partlyPaid() ? QStringLiteral("part") : QStringLiteral("none"), state);
        QCOMPARE(pay.remaining, Money::fromMinor(remaining, scale));
        QCOMPARE(paidShareText(pay.share), share);
    }

    // A refund's line keeps the tax of one unit and its discount share positive beside its negative
    // quantity: its tax is the units', rounded once, and the discount it gives back raises its
    // (negative) profit.
    void lineTaxAndProfit_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("discount");
        QTest::addColumn<qint64>("taxMinor");
        QTest::addColumn<qint64>("profitMinor");
        // Sold at 10 bought at 6.
        QTest::newRow("a sale of three") << 3.0 << 1.63 << 1.0 << qint64(163) << qint64(1200 - 100);
        QTest::newRow("one of them refunded") << -1.0 << 1.63 / 3 << 0.0 << qint64(54) << qint64(-400);
        QTest::newRow("two refunded, their tax rounded once") << -2.0 << 1.63 / 3 << 0.0 << qint64(109) << qint64(-800);
        QTest::newRow("a discounted unit refunded") << -1.0 << 0.0 << 0.5 << qint64(0) << qint64(-400 + 50);
    }
    void lineTaxAndProfit()
    {
        QFETCH(double, quantity);
        QFETCH(double, tax);
        QFETCH(double, discount);
        QFETCH(qint64, taxMinor);
        QFETCH(qint64, profitMinor);
        OrderItem line;
        line.quantity = quantity;
        line.price = 10;
        line.purchasePrice = 6;
        line.tax = tax;
        line.discount = discount;
        QCOMPARE(orderLineTax(line, 2), Money::fromMinor(taxMinor, 2));
        QCOMPARE(orderLineProfit(line, 2), Money::fromMinor(profitMinor, 2));
    }
};

VELMORA_TEST_MAIN(OrderPaymentTest)
#include "tst_order_detail.moc"
