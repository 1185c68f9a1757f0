// The running figures of a tender in several currencies: what it is worth in the base currency,
// what the sale keeps of it, and what is still due or to hand back.
#include "features/pos/data/mc_tender_math.h"

#include <QTest>

using namespace velmora;

Q_DECLARE_METATYPE(std::vector<velmora::McTenderLeg>)
Q_DECLARE_METATYPE(std::optional<velmora::McTenderLeg>)

class McTenderMathTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<std::vector<McTenderLeg>>("tenders");
        QTest::addColumn<std::optional<McTenderLeg>>("change");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tendered");
        QTest::addColumn<double>("applied");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("changeDue");
        QTest::addColumn<bool>("fullyPaid");

        const std::optional<McTenderLeg> none;
        QTest::newRow("100 base and 20 at 3.5 against 160")
            << std::vector<McTenderLeg>{{100, 1}, {20, 3.5}} << none << 160.0 << 170.0 << 170.0 << 0.0 << 10.0 << true;
        QTest::newRow("change of 10 at rate 1 out of 170")
            << std::vector<McTenderLeg>{{100, 1}, {20, 3.5}} << std::optional<McTenderLeg>({10, 1}) << 160.0 << 170.0
            << 160.0 << 0.0 << 0.0 << true;
        QTest::newRow("change in a foreign currency")
            << std::vector<McTenderLeg>{{50, 3.75}} << std::optional<McTenderLeg>({2, 3.75}) << 180.0 << 187.5 << 180.0
            << 0.0 << 0.0 << true;
        QTest::newRow("a leg at rate 0 counts nothing")
            << std::vector<McTenderLeg>{{100, 1}, {20, 0}} << none << 160.0 << 100.0 << 100.0 << 60.0 << 0.0 << false;
        QTest::newRow("negative legs and change count nothing")
            << std::vector<McTenderLeg>{{-5, 1}, {30, 1}} << std::optional<McTenderLeg>({-4, 1}) << 20.0 << 30.0 << 30.0
            << 0.0 << 10.0 << true;
        QTest::newRow("short by a cent") << std::vector<McTenderLeg>{{99.99, 1}} << none << 100.0 << 99.99 << 99.99 << 0.01
                                         << 0.0 << false;
        // Each leg is rounded to the cent by itself: 0.333 × 3 is 1.00, not 0.999.
        QTest::newRow("each leg rounded on its own")
            << std::vector<McTenderLeg>{{0.333, 3}, {0.333, 3}, {0.333, 3}} << none << 3.0 << 3.0 << 3.0 << 0.0 << 0.0
            << true;
        // Ten legs of 0.10 summed as doubles give 0.9999999999999999; in cents they are 1.00.
        QTest::newRow("ten dimes pay a unit")
            << std::vector<McTenderLeg>(10, McTenderLeg{0.1, 1}) << none << 1.0 << 1.0 << 1.0 << 0.0 << 0.0 << true;
        QTest::newRow("halves away from zero") << std::vector<McTenderLeg>{{0.5, 0.25}} << none << 0.13 << 0.13 << 0.13
                                               << 0.0 << 0.0 << true;
        QTest::newRow("change larger than the tender")
            << std::vector<McTenderLeg>{{10, 1}} << std::optional<McTenderLeg>({15, 1}) << 5.0 << 10.0 << -5.0 << 10.0
            << 0.0 << false;
    }
    void figures()
    {
        QFETCH(std::vector<McTenderLeg>, tenders);
        QFETCH(std::optional<McTenderLeg>, change);
        QFETCH(double, total);
        QFETCH(double, tendered);
        QFETCH(double, applied);
        QFETCH(double, remaining);
        QFETCH(double, changeDue);
        QFETCH(bool, fullyPaid);

        const McTenderMath math = McTenderMath::compute(tenders, change, total);
        QCOMPARE(math.totalBase, total);
        // Exact comparisons: the figures must land on the cent, not merely near it.
        QVERIFY2(math.tenderedBase == tendered, qPrintable(QString::number(math.tenderedBase, 'g', 17)));
        QVERIFY2(math.appliedBase() == applied, qPrintable(QString::number(math.appliedBase(), 'g', 17)));
        QVERIFY2(math.remainingBase() == remaining, qPrintable(QString::number(math.remainingBase(), 'g', 17)));
        QVERIFY2(math.changeDueBase() == changeDue, qPrintable(QString::number(math.changeDueBase(), 'g', 17)));
        QCOMPARE(math.isFullyPaid(), fullyPaid);
    }
};

QTEST_GUILESS_MAIN(McTenderMathTest)
#include "tst_mc_tender_math.moc"
