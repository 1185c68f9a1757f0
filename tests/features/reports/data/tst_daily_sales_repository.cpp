// The daily sales of a small shop on a temporary database, in a pinned zone three hours east of
// UTC: which orders and returns count, how days are cut at local midnight, and what a failing
// returns query leaves.
#include "features/reports/providers/report_providers.h"
#include "features/reports/report_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// "date n sales tax discount average [method n total, ...]" per day.
QStringList dayRows(const DailySalesData &data)
{
    QStringList out;
    for (const DailySalesEntry &e : data.days) {
        QStringList methods;
        for (const PaymentMethodBreakdown &m : e.paymentMethods)
            methods << m.method + QLatin1Char(' ') + QString::number(m.count) + QLatin1Char(' ') + reportAmountText(m.total);
        // The time is printed to show that a day's saleDate is its local midnight, 00:00.
        out << QStringList{e.saleDate.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QString::number(e.orderCount),
                           reportAmountText(e.totalSales), reportAmountText(e.totalTax), reportAmountText(e.totalDiscount),
                           reportAmountText(e.averageOrderValue)}
                       .join(u' ')
                   + QStringLiteral(" [") + methods.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return out;
}

QString totals(const DailySalesData &data)
{
    // The order is orders/sales/tax/average, as in "3/160.00/16.00/53.33".
    return QStringList{QString::number(data.totalOrders), reportAmountText(data.totalSales), reportAmountText(data.totalTax),
                       reportAmountText(data.averageOrderValue)}
        .join(u'/');
}

} // namespace

// Each test fills a new database through _rows and compares whole days as text, so one expectation
// covers the day, its sums and its payment methods together.
class DailySalesRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<ReportRows> _rows;

    // The bounds are passed on as they are; widening them to whole days is left to the repository
    // and is part of what the tests check.
    DailySalesData sales(const QDateTime &from, const QDateTime &to)
    {
        return result(_scope->read(dailySalesRepositoryProvider)->getDailySales(from, to));
    }

private Q_SLOTS:
    void initTestCase() { pinReportTimeZone(); }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _rows = std::make_unique<ReportRows>(_scope->read(appDatabaseProvider));
    }

    void cleanup()
    {
        // The scope is null if init() stopped at its QVERIFY.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _rows.reset();
        _scope.reset();
        _env.reset();
    }

    void sumsCountedOrdersPerLocalDayNetOfApprovedReturns_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("days");
        QTest::addColumn<QString>("totals");
        // The sales are net of returns, but the payment methods are not: 50 + 100 = 150 was paid,
        // and 30 came back, leaving 120. The average is the net sales over the orders, 120 / 2 =
        // 60.
        const QString first = QStringLiteral("2025-03-01 00:00 2 120.00 12.00 7.00 60.00 [card 1 50.00, cash 1 100.00]");
        const QString second = QStringLiteral("2025-03-02 00:00 1 40.00 4.00 0.00 40.00 [cash 1 40.00]");
        const QString third = QStringLiteral("2025-03-03 00:00 1 1000.00 100.00 0.00 1000.00 [cash 1 1000.00]");
        // Starting at 15:00 and ending at 08:00 still gives both days in full, newest first. The
        // average comes from the totals, 160 / 3 = 53.33, and not from the two daily averages.
        QTest::newRow("bounds inside their days widen to whole days")
            << local(2025, 3, 1, 15) << local(2025, 3, 2, 8) << QStringList{second, first} << "3/160.00/16.00/53.33";
        // An end at exactly midnight on 3 March takes in that whole day: 1000 + 40 = 1040 over two
        // orders is 520.
        QTest::newRow("a local midnight starts its own day")
            << local(2025, 3, 2) << local(2025, 3, 3) << QStringList{third, second} << "2/1040.00/104.00/520.00";
        QTest::newRow("no orders") << local(2025, 4, 1) << local(2025, 4, 30) << QStringList{} << "0/0.00/0.00/0.00";
    }
    void sumsCountedOrdersPerLocalDayNetOfApprovedReturns()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, days);
        QFETCH(QString, totals);
        _rows->shop();
        const DailySalesData data = sales(from, to);
        QCOMPARE(dayRows(data), days);
        // The fetched variable `totals` hides the function of the same name, so the call needs the
        // `::`.
        QCOMPARE(::totals(data), totals);
    }

    void aReturnOnADayWithoutOrdersIsNotListed()
    {
        _rows->order(local(2025, 3, 4, 10), {.amount = 10, .tax = 1});
        // The return gets no row for 5 March, and it does not lower 4 March either, which keeps
        // its 10.00.
        _rows->salesReturn(local(2025, 3, 5, 10), 10, 1, QStringLiteral("approved"));
        QCOMPARE(dayRows(sales(local(2025, 3, 4), local(2025, 3, 5))),
                 QStringList{"2025-03-04 00:00 1 10.00 1.00 0.00 10.00 [cash 1 10.00]"});
    }

    void returnsThatCannotBeReadLeaveTheSalesGross()
    {
        _rows->shop();
        // Without the table the returns query fails, but the report still succeeds with the gross
        // figures: 150 instead of 120, tax 15 instead of 12, average 75. Compare
        // aFailingOrderQueryFailsTheReport(), where there is nothing to fall back on.
        _rows->exec(QStringLiteral("DROP TABLE sales_returns"));
        QCOMPARE(dayRows(sales(local(2025, 3, 1), local(2025, 3, 1))),
                 QStringList{"2025-03-01 00:00 2 150.00 15.00 7.00 75.00 [card 1 50.00, cash 1 100.00]"});
    }

    void returnsWaitingForTheirDeletionDoNotCountWhereTheColumnExists()
    {
        _rows->order(local(2025, 3, 7, 9), {.amount = 100, .tax = 10});
        // The migrated schema lacks this column, otherwise the statement would fail. The report
        // therefore has to work both with and without it.
        _rows->exec(QStringLiteral("ALTER TABLE sales_returns ADD COLUMN pending_deletion INTEGER DEFAULT 0"));
        _rows->salesReturn(local(2025, 3, 7, 10), 20, 2, QStringLiteral("approved"));
        _rows->salesReturn(local(2025, 3, 7, 11), 50, 5, QStringLiteral("approved"));
        // Only the return of 20 with tax 2 still counts: 100 - 20 = 80 and 10 - 2 = 8. The cash
        // line stays at the 100 that was paid.
        _rows->exec(QStringLiteral("UPDATE sales_returns SET pending_deletion = 1 WHERE total_amount = 50"));
        QCOMPARE(dayRows(sales(local(2025, 3, 7), local(2025, 3, 7))),
                 QStringList{"2025-03-07 00:00 1 80.00 8.00 0.00 80.00 [cash 1 100.00]"});
    }

    void aFailingOrderQueryFailsTheReport()
    {
        _rows->exec(QStringLiteral("DROP TABLE orders"));
        // outcome() keeps the failure so that the test can look at it.
        QVERIFY(outcome(_scope->read(dailySalesRepositoryProvider)->getDailySales(local(2025, 3, 1), local(2025, 3, 2))).failed());
    }
};

VELMORA_TEST_MAIN(DailySalesRepositoryTest)
#include "tst_daily_sales_repository.moc"
