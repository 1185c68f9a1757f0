// The running figures of a tender in several currencies: what it is worth in the base currency,
// what the sale keeps of it, and what is still due or to hand back.
#include "features/pos/data/mc_tender_math.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

namespace {

// A leg as the rows give it: an amount in a currency of three decimals, and its rate.
struct Leg {
    double amount = 0.0;
    double rate = 1.0;
};

McTenderLeg leg(const Leg &given)
{
    return {Money::fromDouble(given.amount, 3), given.rate};
}

Money base(double amount)
{
    return Money::fromDouble(amount, 2);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Leg>)
Q_DECLARE_METATYPE(std::optional<Leg>)

class McTenderMathTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void figures_data()
    {
        QTest::addColumn<std::vector<Leg>>("tenders");
        QTest::addColumn<std::optional<Leg>>("change");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("tendered");
        QTest::addColumn<double>("applied");
        QTest::addColumn<double>("remaining");
        QTest::addColumn<double>("changeDue");
        QTest::addColumn<bool>("fullyPaid");

        const std::optional<Leg> none;
        QTest::newRow("100 base and 20 at 3.5 against 160")
            << std::vector<Leg>{{100, 1}, {20, 3.5}} << none << 160.0 << 170.0 << 170.0 << 0.0 << 10.0 << true;
        QTest::newRow("change of 10 at rate 1 out of 170")
            << std::vector<Leg>{{100, 1}, {20, 3.5}} << std::optional<Leg>({10, 1}) << 160.0 << 170.0
            << 160.0 << 0.0 << 0.0 << true;
        QTest::newRow("change in a foreign currency")
            << std::vector<Leg>{{50, 3.75}} << std::optional<Leg>({2, 3.75}) << 180.0 << 187.5 << 180.0
            << 0.0 << 0.0 << true;
        QTest::newRow("a leg at rate 0 counts nothing")
            << std::vector<Leg>{{100, 1}, {20, 0}} << none << 160.0 << 100.0 << 100.0 << 60.0 << 0.0 << false;
        QTest::newRow("negative legs and change count nothing")
            << std::vector<Leg>{{-5, 1}, {30, 1}} << std::optional<Leg>({-4, 1}) << 20.0 << 30.0 << 30.0
            << 0.0 << 10.0 << true;
        QTest::newRow("short by a cent") << std::vector<Leg>{{99.99, 1}} << none << 100.0 << 99.99 << 99.99 << 0.01
                                         << 0.0 << false;
        // Each leg is rounded to the cent by itself: 0.333 × 3 is 1.00, not 0.999.
        QTest::newRow("each leg rounded on its own")
            << std::vector<Leg>{{0.333, 3}, {0.333, 3}, {0.333, 3}} << none << 3.0 << 3.0 << 3.0 << 0.0 << 0.0
            << true;
        // A leg in a currency of three decimals is worth its base value to the base's cents.
        QTest::newRow("three decimals summed to two")
            << std::vector<Leg>{{10.125, 1}, {0.001, 1}} << none << 10.13 << 10.13 << 10.13 << 0.0 << 0.0 << true;
        // Ten legs of 0.10 summed as doubles give 0.9999999999999999; in cents they are 1.00.
        QTest::newRow("ten dimes pay a unit")
            << std::vector<Leg>(10, Leg{0.1, 1}) << none << 1.0 << 1.0 << 1.0 << 0.0 << 0.0 << true;
        QTest::newRow("halves away from zero") << std::vector<Leg>{{0.5, 0.25}} << none << 0.13 << 0.13 << 0.13
                                               << 0.0 << 0.0 << true;
        QTest::newRow("change larger than the tender")
            << std::vector<Leg>{{10, 1}} << std::optional<Leg>({15, 1}) << 5.0 << 10.0 << -5.0 << 10.0
            << 0.0 << false;
    }
    void figures()
    {
        QFETCH(std::vector<Leg>, tenders);
        QFETCH(std::optional<Leg>, change);
        QFETCH(double, total);
        QFETCH(double, tendered);
        QFETCH(double, applied);
        QFETCH(double, remaining);
        QFETCH(double, changeDue);
        QFETCH(bool, fullyPaid);

        std::vector<McTenderLeg> legs;
        for (const Leg &given : tenders)
            legs.push_back(leg(given));
        const std::optional<McTenderLeg> changeLeg = change ? std::optional<McTenderLeg>(leg(*change)) : std::nullopt;
        const McTenderMath math = McTenderMath::compute(legs, changeLeg, base(total));
        // Exact comparisons: the figures must land on the cent, not merely near it.
        QCOMPARE(math.totalBase, base(total));
        QCOMPARE(math.tenderedBase, base(tendered));
        QCOMPARE(math.appliedBase(), base(applied));
        QCOMPARE(math.remainingBase(), base(remaining));
        QCOMPARE(math.changeDueBase(), base(changeDue));
        QCOMPARE(math.tenderedBase.scale(), 2);
        QCOMPARE(math.isFullyPaid(), fullyPaid);
    }
};

VELMORA_TEST_GUILESS_MAIN(McTenderMathTest)
#include "tst_mc_tender_math.moc"
