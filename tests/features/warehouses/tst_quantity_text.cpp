// The one way the warehouse and stock screens write a quantity.
#include "features/warehouses/quantity_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class QuantityTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeWithoutDecimalsElseAtLeastTwo_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 4.0 << "4";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("half") << 2.5 << "2.50";
        QTest::newRow("negative half") << -2.5 << "-2.50";
        // The places a quantity has are kept, the residue of binary arithmetic is not.
        QTest::newRow("more places kept") << 1.005001 << "1.005001";
        QTest::newRow("a stock left by a subtraction") << 62.17 - 0.003 << "62.167";
        QTest::newRow("large whole") << 1234567.0 << "1234567";
    }
    void wholeWithoutDecimalsElseAtLeastTwo()
    {
        QFETCH(double, quantity);
        QFETCH(QString, text);
        QCOMPARE(fmtQty(quantity), text);
    }
};

VELMORA_TEST_APPLESS_MAIN(QuantityTextTest)
#include "tst_quantity_text.moc"
