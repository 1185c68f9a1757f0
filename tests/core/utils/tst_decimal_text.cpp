// Fixed-place decimals shown without the zeros that end their fraction.
#include "core/utils/decimal_text.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class DecimalTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Zeros are dropped from the end of the fraction up to its last other digit: 0.105000 keeps
    // its inner zero and becomes 0.105. If nothing is left of the fraction the point goes too, so
    // 3.000 becomes 3.
    void dropsOnlyTheZerosOfTheFraction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one zero") << QStringLiteral("12.50") << QStringLiteral("12.5");
        QTest::newRow("whole") << QStringLiteral("3.000") << QStringLiteral("3");
        QTest::newRow("zeros before the point") << QStringLiteral("100.00") << QStringLiteral("100");
        // Without a point there is no fraction, so these zeros belong to the number; dropping them
        // would turn 100 into 1.
        QTest::newRow("no point") << QStringLiteral("100") << QStringLiteral("100");
        QTest::newRow("zero inside the fraction") << QStringLiteral("0.105000") << QStringLiteral("0.105");
        QTest::newRow("nothing to drop") << QStringLiteral("-7.25") << QStringLiteral("-7.25");
    }

    void dropsOnlyTheZerosOfTheFraction()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutTrailingZeros(text), expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(DecimalTextTest)
#include "tst_decimal_text.moc"
