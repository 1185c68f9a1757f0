// The trial balance, balance sheet and profit and loss computed from a small ledger on a temporary
// database, in a pinned time zone: which lines count for which bound, how a balance lands in its
// column or section, and how the totals agree.
#include "core/db/ledger_values.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/report_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// A table's invalid date-time stands for no bound.
std::optional<QDateTime> bound(const QDateTime &at)
{
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

QString cell(Money amount)
{
    // Zero and negative amounts give an empty text, so a row shows a figure only in the column
    // that holds a positive amount.
    return amount.isPositive() ? reportAmountText(amount) : QString();
}

// "code Dr|Cr amount" per row, the columns as the screen fills them.
QStringList trialRows(const TrialBalanceData &data)
{
    QStringList out;
    // A debit of 1150 on 1110 reads "1110 1150.00|", a credit of 1000 on 3100 reads "3100
    // |1000.00".
    for (const TrialBalanceEntry &e : data.entries)
        out << e.accountCode + QLatin1Char(' ') + cell(e.debit) + QLatin1Char('|') + cell(e.credit);
    return out;
}

// The two overloads let both reports be compared in the same "code amount" form; they differ in
// the field they read, the amount here and the balance below.
QStringList entries(const std::vector<ProfitLossEntry> &list)
{
    QStringList out;
    for (const ProfitLossEntry &e : list)
        out << e.accountCode + QLatin1Char(' ') + reportAmountText(e.amount);
    return out;
}

QStringList entries(const std::vector<BalanceSheetEntry> &list)
{
    QStringList out;
    for (const BalanceSheetEntry &e : list)
        out << e.accountCode + QLatin1Char(' ') + reportAmountText(e.balance);
    return out;
}

} // namespace

// The three reports are read from the same kind of ledger rows. Tests with a _data slot run once
// per table row, and init() and cleanup() run around each of those rows, so the ledger is written
// again every time.
class LedgerReportsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<ReportRows> _rows;

    TrialBalanceData trialBalance(std::optional<QDateTime> to)
    {
        return result(_scope->read(trialBalanceRepositoryProvider)->getTrialBalance(to));
    }

private Q_SLOTS:
    // The _data slots also build dates with local(), and they run after this one.
    void initTestCase() { pinReportTimeZone(); }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        // Has to succeed before appDatabaseProvider is first read below.
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _rows = std::make_unique<ReportRows>(_scope->read(appDatabaseProvider));
    }

    void cleanup()
    {
        // The close is a coroutine, so waitFor() runs it to its end before the scope is released.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        _rows.reset();
        _scope.reset();
        _env.reset();
    }

    void trialBalanceCountsApprovedLinesUpToTheEndOfTheDay_data()
    {
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        // Cash is 1000 + 200 - 50 = 1150, and each column adds up to 1200: 1150 + 50 in debit,
        // 1000 + 200 in credit.
        QTest::newRow("to 31 March, taken at noon") << (local(2025, 3, 31, 12))
                                                    << QStringList{"1110 1150.00|", "3100 |1000.00", "4100 |200.00", "5100 50.00|"}
                                                    << "1200.00/1200.00";
        // Same rows as at noon: the time of the bound does not matter, since the whole day counts.
        QTest::newRow("to 31 March at midnight") << (local(2025, 3, 31))
                                                 << QStringList{"1110 1150.00|", "3100 |1000.00", "4100 |200.00", "5100 50.00|"}
                                                 << "1200.00/1200.00";
        // Without a bound the later sale of 30 comes in, which raises cash to 1180 and the revenue
        // to 230.
        QTest::newRow("no end") << QDateTime()
                                << QStringList{"1110 1180.00|", "3100 |1000.00", "4100 |230.00", "5100 50.00|"} << "1230.00/1230.00";
        // Before the first counted voucher only the opening balances are left, and accounts
        // without an opening or a movement are not listed.
        QTest::newRow("to 9 March: openings only") << (local(2025, 3, 9, 23, 59))
                                                   << QStringList{"1110 1000.00|", "3100 |1000.00"} << "1000.00/1000.00";
    }
    void trialBalanceCountsApprovedLinesUpToTheEndOfTheDay()
    {
        QFETCH(QDateTime, to);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        _rows->ledger();
        const TrialBalanceData data = trialBalance(bound(to));
        QCOMPARE(trialRows(data), rows);
        QCOMPARE(reportAmountText(data.totalDebit) + QLatin1Char('/') + reportAmountText(data.totalCredit), totals);
        QVERIFY(data.isBalanced);
        // The first row is 1110, the lowest code, and it carries the Arabic name of the account.
        QCOMPARE(data.entries.front().accountNameAr, std::optional<QString>(QStringLiteral("الصندوق")));
    }

    void trialBalancePlacesANetOnTheOtherSide_data()
    {
        QTest::addColumn<QString>("nature");
        QTest::addColumn<double>("opening");
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<QString>("row");
        // 100 + 50 - 400 = -250 on a debit account, shown as 250 in the credit column and not as a
        // negative debit.
        QTest::newRow("debit account in credit") << "debit" << 100.0 << 50.0 << 400.0 << "9000 |250.00";
        // 80 in debit against 30 in credit leaves 50 on the debit side of a credit account.
        QTest::newRow("credit account in debit") << "credit" << 0.0 << 80.0 << 30.0 << "9000 50.00|";
        QTest::newRow("any other nature counts as credit") << "Debit" << 0.0 << 0.0 << 10.0 << "9000 |10.00";
        // The net is zero, but the account has lines, so it keeps a row with both columns empty.
        QTest::newRow("lines that cancel out are listed empty") << "debit" << 0.0 << 25.0 << 25.0 << "9000 |";
    }
    void trialBalancePlacesANetOnTheOtherSide()
    {
        QFETCH(QString, nature);
        QFETCH(double, opening);
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(QString, row);
        _rows->account(QStringLiteral("x"), QStringLiteral("9000"), QStringLiteral("asset"), nature, opening);
        _rows->account(QStringLiteral("y"), QStringLiteral("9001"), QStringLiteral("asset"), QStringLiteral("debit"));
        // An amount of zero writes no voucher, so the row without debits tests a credit line
        // alone. Account "y" takes the opposite side each time.
        if (debit > 0)
            _rows->voucher(QStringLiteral("a"), local(2025, 1, 5), {{QStringLiteral("x"), debit, 0}, {QStringLiteral("y"), 0, debit}});
        if (credit > 0)
            _rows->voucher(QStringLiteral("b"), local(2025, 1, 6), {{QStringLiteral("y"), credit, 0}, {QStringLiteral("x"), 0, credit}});
        // Code 9000 sorts before the counter account 9001, so the tested row is the first.
        // value(0) gives an empty string for an empty list, which fails the comparison instead of
        // stopping the run.
        QCOMPARE(trialRows(trialBalance(std::nullopt)).value(0), row);
    }

    void trialBalanceListsByCodeAsTextAndSkipsTinyOpenings()
    {
        _rows->account(QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("asset"), QStringLiteral("debit"), 5);
        _rows->account(QStringLiteral("b"), QStringLiteral("110"), QStringLiteral("asset"), QStringLiteral("debit"), 5);
        _rows->account(QStringLiteral("c"), QStringLiteral("10"), QStringLiteral("asset"), QStringLiteral("debit"), 5);
        // 0.0005 counts as no opening and is dropped, while the 0.002 below is enough for a row.
        // That row reads "4 |", because 0.002 shows as no positive amount at two places.
        _rows->account(QStringLiteral("tiny"), QStringLiteral("3"), QStringLiteral("asset"), QStringLiteral("debit"), 0.0005);
        _rows->account(QStringLiteral("small"), QStringLiteral("4"), QStringLiteral("asset"), QStringLiteral("debit"), 0.002);
        _rows->account(QStringLiteral("quiet"), QStringLiteral("5"), QStringLiteral("asset"), QStringLiteral("debit"), 0);
        // Draft lines and lines after the end leave an opening balance alone.
        _rows->account(QStringLiteral("open"), QStringLiteral("6"), QStringLiteral("asset"), QStringLiteral("debit"), 500);
        // The draft 70 is skipped for its status, and the approved 30 because 1 February lies
        // after the bound of 31 January. The opening of 500 stays as it is.
        _rows->voucher(QStringLiteral("d"), local(2025, 1, 1), {{QStringLiteral("open"), 70, 0}}, QStringLiteral("draft"));
        _rows->voucher(QStringLiteral("late"), local(2025, 2, 1), {{QStringLiteral("open"), 30, 0}});
        // Codes are ordered as text, so "10" and "110" come before "2".
        QCOMPARE(trialRows(trialBalance(local(2025, 1, 31))),
                 (QStringList{"10 5.00|", "110 5.00|", "2 5.00|", "4 |", "6 500.00|"}));
    }

    void trialBalanceCountsLinesWithoutTheirVoucherWhateverTheBound()
    {
        _rows->account(QStringLiteral("x"), QStringLiteral("7000"), QStringLiteral("asset"), QStringLiteral("debit"));
        // Written as plain SQL, because the line has to name a voucher that does not exist.
        // Without a voucher it has neither a status nor a date to be tested, and it counts even
        // for a bound in 2020.
        _rows->exec(QStringLiteral("INSERT INTO voucher_items (id, voucher_id, account_id, account_name, debit, credit) "
                                   "VALUES ('orphan', 'gone', 'x', '', 12.5, 0)"));
        QCOMPARE(trialRows(trialBalance(local(2020, 1, 1))), QStringList{"7000 12.50|"});
    }

    // Debits equal credits to the minor unit, never within a tolerance: four thousandths apart at
    // three places are four minor units out.
    void trialBalanceIsBalancedOnlyWhenEqual_data()
    {
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<int>("places");
        QTest::addColumn<bool>("balanced");
        // The number of places matters: at two places both amounts would be 100000 minor units and
        // count as equal.
        QTest::newRow("1000.004 and 1000.000 at three places") << 1000.004 << 1000.0 << 3 << false;
        QTest::newRow("1000.02 and 1000.00") << 1000.02 << 1000.0 << 2 << false;
        // 1001 against 1000 minor units: one unit is enough to be out of balance.
        QTest::newRow("a cent apart") << 10.01 << 10.0 << 2 << false;
        QTest::newRow("equal") << 10.0 << 10.0 << 2 << true;
        QTest::newRow("equal at three places") << 1000.004 << 1000.004 << 3 << true;
    }
    void trialBalanceIsBalancedOnlyWhenEqual()
    {
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(int, places);
        QFETCH(bool, balanced);
        // Tests the comparison directly on two amounts, without the database rows that init()
        // prepares.
        QCOMPARE(balancedExactly(Money::fromDouble(left, places), Money::fromDouble(right, places)), balanced);
    }

    void balanceSheetSplitsSectionsAndAddsTheNetIncome_data()
    {
        QTest::addColumn<QDateTime>("asOf");
        QTest::addColumn<QString>("figures");
        // The parts are assets|liabilities|equity|net income|total equity. The ledger has no
        // liabilities, hence the empty second part. Net income is 200 - 50 = 150, and 1000 + 150 =
        // 1150 equals the assets.
        QTest::newRow("as of 31 March") << (local(2025, 3, 31)) << "1110 1150.00||3100 1000.00|150.00|1150.00";
        // With the later sale the net income is 230 - 50 = 180, and both sides rise to 1180.
        QTest::newRow("every date") << QDateTime() << "1110 1180.00||3100 1000.00|180.00|1180.00";
    }
    void balanceSheetSplitsSectionsAndAddsTheNetIncome()
    {
        QFETCH(QDateTime, asOf);
        QFETCH(QString, figures);
        _rows->ledger();
        const BalanceSheetData data = result(_scope->read(balanceSheetRepositoryProvider)->getBalanceSheet(bound(asOf)));
        QCOMPARE(QStringList({entries(data.assets).join(u','), entries(data.liabilities).join(u','), entries(data.equity).join(u','),
                              reportAmountText(data.netIncome), reportAmountText(data.totalEquity)})
                     .join(u'|'),
                 figures);
        // Assets can be compared with equity alone only because this ledger has no liabilities.
        QCOMPARE(data.totalAssets, data.totalEquity);
        QVERIFY(data.isBalanced);
    }

    void balanceSheetKeepsABalanceOnTheOtherSideNegative()
    {
        // An asset with a credit nature: its balance is still debit minus credit, so the account
        // type and not the nature decides the sign on the sheet.
        _rows->account(QStringLiteral("bank"), QStringLiteral("1200"), QStringLiteral("asset"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("loan"), QStringLiteral("2100"), QStringLiteral("liability"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("fees"), QStringLiteral("5200"), QStringLiteral("expense"), QStringLiteral("debit"));
        // The last argument marks a group account. It is left out of the liabilities together with
        // its opening of 77.
        _rows->account(QStringLiteral("group"), QStringLiteral("2"), QStringLiteral("liability"), QStringLiteral("credit"), 77, true);
        // An overdrawn bank (an asset in credit) paying a fee, and a loan.
        _rows->voucher(QStringLiteral("a"), local(2025, 2, 1), {{QStringLiteral("fees"), 40, 0}, {QStringLiteral("bank"), 0, 40}});
        _rows->voucher(QStringLiteral("b"), local(2025, 2, 2), {{QStringLiteral("bank"), 100, 0}, {QStringLiteral("loan"), 0, 100}});
        // Deliberately one-sided, 150 in credit against nothing, so that the sheet does not
        // balance.
        _rows->voucher(QStringLiteral("c"), local(2025, 2, 3), {{QStringLiteral("fees"), 0, 0}, {QStringLiteral("bank"), 0, 150}});
        const BalanceSheetData data = result(_scope->read(balanceSheetRepositoryProvider)->getBalanceSheet(std::nullopt));
        // 100 - 40 - 150 = -90; the overdrawn bank stays among the assets as a negative figure and
        // does not move to the liabilities.
        QCOMPARE(entries(data.assets), QStringList{"1200 -90.00"});
        QCOMPARE(entries(data.liabilities), QStringList{"2100 100.00"});
        // No equity account exists, yet the total equity below is -40, because the net income of 0
        // - 40 is added to the total and not listed as an entry.
        QVERIFY(data.equity.empty());
        QCOMPARE(reportAmountText(data.netIncome), QStringLiteral("-40.00"));
        QCOMPARE(reportAmountText(data.totalEquity), QStringLiteral("-40.00"));
        // -90 against 100 - 40: the unbalanced sheet shows its difference.
        QVERIFY(!data.isBalanced);
        // Liabilities and equity come to 100 - 40 = 60, which is 150 away from -90. The difference
        // is given as a positive figure.
        QCOMPARE(reportAmountText(data.difference()), QStringLiteral("150.00"));
    }

    void profitAndLossOfAPeriod_data()
    {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("figures");
        // The parts are revenues|expenses|total revenue/total expenses/net profit. The 50 on 5100
        // counts although the end is midnight on 31 March, so this end also takes in the whole
        // day.
        QTest::newRow("March") << local(2025, 3, 1) << local(2025, 3, 31) << "4100 200.00|5100 50.00|200.00/50.00/150.00";
        QTest::newRow("no filter") << QDateTime() << QDateTime() << "4100 230.00|5100 50.00|230.00/50.00/180.00";
        // The start bound keeps the earlier 200 out, and 5100 has no line in the period, so the
        // expense part is empty.
        QTest::newRow("April from its first second") << local(2025, 4, 1) << QDateTime() << "4100 30.00||30.00/0.00/30.00";
        // One day less than March drops the 50 on 5100, which places that expense on 31 March.
        QTest::newRow("up to 30 March") << QDateTime() << local(2025, 3, 30) << "4100 200.00||200.00/0.00/200.00";
    }
    void profitAndLossOfAPeriod()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, figures);
        _rows->ledger();
        const ProfitLossData data = result(_scope->read(profitLossRepositoryProvider)->getProfitLoss(bound(from), bound(to)));
        QCOMPARE(entries(data.revenues).join(u',') + QLatin1Char('|') + entries(data.expenses).join(u',') + QLatin1Char('|')
                     + reportAmountText(data.totalRevenue) + QLatin1Char('/') + reportAmountText(data.totalExpenses) + QLatin1Char('/')
                     + reportAmountText(data.netProfit),
                 figures);
    }

    void profitAndLossListsMovedAccountsOnly()
    {
        _rows->account(QStringLiteral("cash"), QStringLiteral("1110"), QStringLiteral("asset"), QStringLiteral("debit"));
        _rows->account(QStringLiteral("svc"), QStringLiteral("4200"), QStringLiteral("revenue"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("refunds"), QStringLiteral("4300"), QStringLiteral("revenue"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("idle"), QStringLiteral("4400"), QStringLiteral("revenue"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("head"), QStringLiteral("4"), QStringLiteral("revenue"), QStringLiteral("credit"), 0, true);
        // Types are matched exactly: "Expense" with a capital letter is not "expense", so the 9
        // booked here does not appear among the expenses.
        _rows->account(QStringLiteral("other"), QStringLiteral("6100"), QStringLiteral("Expense"), QStringLiteral("debit"));
        _rows->voucher(QStringLiteral("a"), local(2025, 5, 1), {{QStringLiteral("cash"), 60, 0}, {QStringLiteral("svc"), 0, 60}});
        // Reverses voucher "a", so 4200 ends at 60 - 60 = 0. It is still listed, because it moved.
        _rows->voucher(QStringLiteral("b"), local(2025, 5, 2), {{QStringLiteral("svc"), 60, 0}, {QStringLiteral("cash"), 0, 60}});
        // A revenue account with more debit than credit lowers the revenue.
        _rows->voucher(QStringLiteral("c"), local(2025, 5, 3), {{QStringLiteral("refunds"), 25, 0}, {QStringLiteral("cash"), 0, 25}});
        // Neither side reaches the report: "head" is a group account, and "other" has a type that
        // does not match.
        _rows->voucher(QStringLiteral("d"), local(2025, 5, 4), {{QStringLiteral("head"), 0, 9}, {QStringLiteral("other"), 9, 0}});
        // A cancelled voucher is no movement, so "idle" is not listed at all.
        _rows->voucher(QStringLiteral("e"), local(2025, 5, 5), {{QStringLiteral("idle"), 0, 5}}, QStringLiteral("cancelled"));
        const ProfitLossData data = result(_scope->read(profitLossRepositoryProvider)->getProfitLoss(std::nullopt, std::nullopt));
        QCOMPARE(entries(data.revenues), (QStringList{"4200 0.00", "4300 -25.00"}));
        QVERIFY(data.expenses.empty());
        // Only the refunds are left: 0 - 25 in revenue and no expenses.
        QCOMPARE(reportAmountText(data.netProfit), QStringLiteral("-25.00"));
    }

    void aClosedDatabaseFailsTheReport()
    {
        // Closed before the report is asked for, so the query has no open database to run on.
        // cleanup() then calls close() once more on the same database.
        QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        // outcome() is used in place of the trialBalance() helper, since the failure itself is
        // what gets checked.
        const auto o = outcome(_scope->read(trialBalanceRepositoryProvider)->getTrialBalance(std::nullopt));
        QVERIFY(o.failed());
    }
};

VELMORA_TEST_MAIN(LedgerReportsTest)
#include "tst_ledger_reports.moc"
