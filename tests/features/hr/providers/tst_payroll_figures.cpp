// The payroll detail's total: the sum of the net salaries at the shop's places, to the last place,
// up to the largest amount the ledger holds.
#include "features/hr/providers/payroll_figures.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class PayrollFiguresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theTotalKeepsTheShopsPlaces_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QList<double>>("nets");
        QTest::addColumn<QString>("total");
        // Once summed at six places first, which a total of 10^9 overflows, then at two.
        QTest::newRow("10^9 at three places") << 3 << QList<double>{1'000'000'000.125, 0.001} << "1000000000.126";
        QTest::newRow("10^9 at two places") << 2 << QList<double>{999'999'999.99, 0.02} << "1000000000.01";
        QTest::newRow("10^12 at two places") << 2 << QList<double>{999'999'999'999.99, 0.26} << "1000000000000.25";
        QTest::newRow("near 10^12 at three places") << 3 << QList<double>{500'000'000'000.125, 499'999'999'999.874}
                                                    << "999999999999.999";
        QTest::newRow("the bound at two places") << 2 << QList<double>{9'999'999'999'999.98, 0.01} << "9999999999999.99";
    }
    void theTotalKeepsTheShopsPlaces()
    {
        QFETCH(int, scale);
        QFETCH(QList<double>, nets);
        QFETCH(QString, total);
        std::vector<PayrollItemWithEmployee> items;
        for (const double net : nets) {
            PayrollItemWithEmployee row;
            row.item.netSalary = net;
            items.push_back(row);
        }
        const PayrollItemsSummary summary = PayrollItemsSummary::of(items, scale);
        QCOMPARE(Money::fromDouble(summary.total, scale).toString(), total);
        QCOMPARE(summary.total, Money::parse(total, scale)->toDouble());
    }
};

VELMORA_TEST_APPLESS_MAIN(PayrollFiguresTest)
#include "tst_payroll_figures.moc"
