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
};

VELMORA_TEST_MAIN(OrderPaymentTest)
#include "tst_order_detail.moc"
