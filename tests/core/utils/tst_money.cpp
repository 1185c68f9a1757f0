// The one rounding rule and the one comparison of amounts.
#include "core/utils/money.h"

#include <QTest>

using namespace velmora;

class MoneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void round2_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("rounded");

        QTest::newRow("cents stay") << 17.25 << 17.25;
        QTest::newRow("below half down") << 1.4949 << 1.49;
        QTest::newRow("half away from zero") << 0.125 << 0.13;
        QTest::newRow("negative half away from zero") << -0.125 << -0.13;
        QTest::newRow("above half up") << 1.4985 << 1.50;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("large") << 1234567.891 << 1234567.89;
    }
    void round2()
    {
        QFETCH(double, amount);
        QFETCH(double, rounded);
        QCOMPARE(velmora::round2(amount), rounded);
    }

    void amountsEqual_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");

        QTest::newRow("same") << 10.0 << 10.0 << true;
        QTest::newRow("binary noise") << 0.1 + 0.2 << 0.3 << true;
        QTest::newRow("one cent apart") << 100.01 << 100.00 << true;
        QTest::newRow("one cent apart, negative") << -5.0 << -5.01 << true;
        QTest::newRow("two cents apart") << 100.02 << 100.00 << false;
        QTest::newRow("just over a cent") << 7.0 << 7.0101 << false;
    }
    void amountsEqual()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        QCOMPARE(velmora::amountsEqual(a, b), equal);
        QCOMPARE(velmora::amountsEqual(b, a), equal);
    }
};

QTEST_GUILESS_MAIN(MoneyTest)
#include "tst_money.moc"
