// The aging of receivables and payables from journal lines on a temporary database, with the clock
// at 10:00 on 30 June in a pinned zone: the bucket edges at local midnights, which vouchers and
// contacts count, and how the control accounts are found.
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

// "name: current 1-30 31-60 61-90 90+ = total" per entry.
QStringList agingRows(const AgingReportData &data)
{
    // The buckets are printed next to the total, so a line that lands in the wrong bucket shows up
    // even where the total still agrees.
    QStringList out;
    for (const AgingEntry &e : data.entries)
        out << e.contactName + QStringLiteral(": ")
                   + QStringList{reportAmountText(e.current), reportAmountText(e.days1To30), reportAmountText(e.days31To60),
                                 reportAmountText(e.days61To90), reportAmountText(e.days90Plus)}
                         .join(u' ')
                   + QStringLiteral(" = ") + reportAmountText(e.total);
    return out;
}

} // namespace

// QtTest runs init() and cleanup() around each test slot, so the tests share no rows. Each test
// adds its own accounts, contacts and vouchers through _rows, asks the repository for a report and
// compares it as text.
class AgingRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared ownership, because the override in init() gives the scope the same clock.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<ReportRows> _rows;

    AgingReportData aging(AgingType type) { return result(_scope->read(agingRepositoryProvider)->getAgingReport(type)); }

    // A voucher of one line on `account` for the contact, balanced by a line on "other".
    void owed(const QString &id, const QString &contact, const QString &account, const QDateTime &date, double debit, double credit,
              const QString &status = QStringLiteral("approved"), std::optional<QString> reverseOf = std::nullopt)
    {
        // The balancing line swaps the two amounts: 100 in debit on `account` becomes 100 in
        // credit on "other". The contact and status belong to the voucher, so both lines carry
        // them.
        _rows->voucher(id, date, {{account, debit, credit}, {QStringLiteral("other"), credit, debit}}, status, contact, reverseOf);
    }

private Q_SLOTS:
    // Runs once before the first test, so the dates the tests build with local() come after the
    // zone is pinned.
    void initTestCase() { pinReportTimeZone(); }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        // The copy has to come before the first read of appDatabaseProvider below. A failed
        // QVERIFY returns from init() at once and leaves the scope null.
        QVERIFY(copyMigratedDatabase());
        // Ages are counted in days back from this date, so 30 June is day 0 in every expectation
        // below.
        _clock = std::make_shared<ManualClock>(local(2025, 6, 30, 10));
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{clockProvider.overrideWithValue(_clock)});
        _rows = std::make_unique<ReportRows>(_scope->read(appDatabaseProvider));
        // The counter account for owed(). It has no control role, and
        // noControlAccountIsAnEmptyReport() relies on its code not being taken for a receivables
        // account either.
        _rows->account(QStringLiteral("other"), QStringLiteral("1110"), QStringLiteral("asset"), QStringLiteral("debit"));
    }

    void cleanup()
    {
        // Reading the provider would create a database just to close it, hence the exists() check.
        // Closing is asynchronous, so it is waited for before the scope goes away.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        // Released in the reverse order of init(): the rows work on the scope's database, and the
        // environment was set up before everything else.
        _rows.reset();
        _scope.reset();
        _clock.reset();
        _env.reset();
    }

    void receivablesFallIntoBucketsByLocalMidnight()
    {
        _rows->account(QStringLiteral("ar"), QStringLiteral("1120"), QStringLiteral("asset"), QStringLiteral("debit"), 0, false,
                       AccountRole::accountsReceivable);
        _rows->contact(QStringLiteral("c1"), QStringLiteral("Dana"), true);
        // Midnight today is the earliest moment that still counts as current.
        owed(QStringLiteral("today"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 6, 30, 0), 100, 0);
        // A credit on the receivables account lowers the bucket of its own date; it is not matched
        // to an older debit.
        owed(QStringLiteral("paid"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 6, 30, 9), 0, 30);
        // Only about ten hours before the clock, yet in the 1-30 bucket, because a new day starts
        // at local midnight and not after 24 hours.
        owed(QStringLiteral("yesterday"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 6, 29, 23, 59), 50, 0);
        // 31 May is 30 days back, the last day of 1-30; one minute earlier, "d31" belongs to
        // 31-60. The amounts from 1 to 32 double each time, so a wrong sum tells which line moved.
        owed(QStringLiteral("d30"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 5, 31), 1, 0);
        owed(QStringLiteral("d31"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 5, 30, 23, 59), 2, 0);
        // 1 May is 60 days back and ends 31-60; 30 April is day 61.
        owed(QStringLiteral("d60"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 5, 1), 4, 0);
        owed(QStringLiteral("d61"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 4, 30, 23), 8, 0);
        // 1 April is 90 days back and ends 61-90; 31 March is day 91 and goes to 90+.
        owed(QStringLiteral("d90"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 4, 1), 16, 0);
        owed(QStringLiteral("d91"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 3, 31, 23, 59), 32, 0);
        // A line dated after today is current.
        owed(QStringLiteral("later"), QStringLiteral("c1"), QStringLiteral("ar"), local(2025, 7, 5), 0.5, 0);

        const AgingReportData data = aging(AgingType::receivables);
        // Current is 100 - 30 + 0.50 = 70.50, then 50 + 1 = 51, 2 + 4 = 6, 8 + 16 = 24 and 32,
        // which add up to 183.50.
        QCOMPARE(agingRows(data), QStringList{"Dana: 70.50 51.00 6.00 24.00 32.00 = 183.50"});
        QCOMPARE(data.type, AgingType::receivables);
        QCOMPARE(reportAmountText(data.grandTotal), QStringLiteral("183.50"));
        QCOMPARE(reportAmountText(data.total61To90), QStringLiteral("24.00"));
    }

    void onlyApprovedOriginalVouchersOfTheSidesContactsCount()
    {
        _rows->account(QStringLiteral("ar"), QStringLiteral("1120"), QStringLiteral("asset"), QStringLiteral("debit"), 0, false,
                       AccountRole::accountsReceivable);
        _rows->account(QStringLiteral("sales"), QStringLiteral("4100"), QStringLiteral("revenue"), QStringLiteral("credit"));
        _rows->contact(QStringLiteral("big"), QStringLiteral("Big"), true);
        _rows->contact(QStringLiteral("small"), QStringLiteral("Small"), true);
        _rows->contact(QStringLiteral("cent"), QStringLiteral("Cent"), true);
        _rows->contact(QStringLiteral("ahead"), QStringLiteral("Ahead"), true);
        // Flagged only for the payables side, so the 60 on the receivables account below stays out
        // of the receivables.
        _rows->contact(QStringLiteral("vendor"), QStringLiteral("Vendor"), false, true);
        const QDateTime day = local(2025, 6, 1);
        owed(QStringLiteral("s1"), QStringLiteral("small"), QStringLiteral("ar"), day, 40, 0);
        owed(QStringLiteral("b1"), QStringLiteral("big"), QStringLiteral("ar"), day, 90, 0);
        owed(QStringLiteral("draft"), QStringLiteral("small"), QStringLiteral("ar"), day, 500, 0, QStringLiteral("draft"));
        // The reversal of "b1" is skipped. If it counted, 90 - 90 would leave Big with nothing and
        // drop the entry.
        owed(QStringLiteral("mirror"), QStringLiteral("big"), QStringLiteral("ar"), day, 0, 90, QStringLiteral("approved"),
             QStringLiteral("b1"));
        // A balance of a single cent is too small to be listed.
        owed(QStringLiteral("c1"), QStringLiteral("cent"), QStringLiteral("ar"), day, 0.01, 0);
        // A contact whose balance is negative, here -25, is not listed.
        owed(QStringLiteral("a1"), QStringLiteral("ahead"), QStringLiteral("ar"), day, 0, 25);
        owed(QStringLiteral("v1"), QStringLiteral("vendor"), QStringLiteral("ar"), day, 60, 0);
        // A line off the control account.
        owed(QStringLiteral("off"), QStringLiteral("small"), QStringLiteral("sales"), day, 700, 0);

        // 1 June is 29 days back, so both amounts sit in 1-30. Big comes first although Small's
        // voucher was written first.
        QCOMPARE(agingRows(aging(AgingType::receivables)),
                 (QStringList{"Big: 0.00 90.00 0.00 0.00 0.00 = 90.00", "Small: 0.00 40.00 0.00 0.00 0.00 = 40.00"}));
    }

    void payablesAreCreditsOnThePayablesAccountFoundByCode()
    {
        // Neither account has a role here, so they can only be found by their codes, 2111 and
        // 1121.
        _rows->account(QStringLiteral("ap"), QStringLiteral("2111"), QStringLiteral("liability"), QStringLiteral("credit"));
        _rows->account(QStringLiteral("ar"), QStringLiteral("1121"), QStringLiteral("asset"), QStringLiteral("debit"));
        _rows->contact(QStringLiteral("s1"), QStringLiteral("Supplier"), false, true);
        _rows->contact(QStringLiteral("both"), QStringLiteral("Both"), true, true);
        // For payables the sign turns round: a credit raises what is owed and a debit lowers it.
        owed(QStringLiteral("bill"), QStringLiteral("s1"), QStringLiteral("ap"), local(2025, 1, 10), 0, 300);
        owed(QStringLiteral("pay"), QStringLiteral("s1"), QStringLiteral("ap"), local(2025, 6, 30), 120, 0);
        owed(QStringLiteral("sale"), QStringLiteral("both"), QStringLiteral("ar"), local(2025, 6, 30), 75, 0);

        // The payment stays in the current bucket as -120 instead of reducing the old bill, and
        // the total is 300 - 120 = 180.
        QCOMPARE(agingRows(aging(AgingType::payables)), QStringList{"Supplier: -120.00 0.00 0.00 0.00 300.00 = 180.00"});
        QCOMPARE(agingRows(aging(AgingType::receivables)), QStringList{"Both: 75.00 0.00 0.00 0.00 0.00 = 75.00"});
    }

    void controlAccountsByRoleComeBeforeTheCode()
    {
        _rows->account(QStringLiteral("coded"), QStringLiteral("1121"), QStringLiteral("asset"), QStringLiteral("debit"));
        _rows->account(QStringLiteral("r1"), QStringLiteral("1125"), QStringLiteral("asset"), QStringLiteral("debit"), 0, false,
                       AccountRole::accountsReceivable);
        _rows->account(QStringLiteral("r2"), QStringLiteral("1126"), QStringLiteral("asset"), QStringLiteral("debit"), 0, false,
                       AccountRole::accountsReceivable);
        // Once accounts with the role exist, "coded" is left out although its code 1121 is enough
        // in the test above. The ids are compared as a set, so their order is free.
        const QStringList ids = result(_scope->read(agingRepositoryProvider)->_resolveControlAccountIds(AgingType::receivables));
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()), (QSet<QString>{"r1", "r2"}));
        // With no payables account by role or by code, the answer is an empty list and not a
        // failure.
        QVERIFY(result(_scope->read(agingRepositoryProvider)->_resolveControlAccountIds(AgingType::payables)).isEmpty());
    }

    void noControlAccountIsAnEmptyReport()
    {
        _rows->contact(QStringLiteral("c1"), QStringLiteral("Dana"), true);
        // The contact does have an open line, but on an account that is no control account, so
        // nothing is reported.
        owed(QStringLiteral("x"), QStringLiteral("c1"), QStringLiteral("other"), local(2025, 6, 1), 10, 0);
        const AgingReportData data = aging(AgingType::receivables);
        QVERIFY(data.entries.empty());
        QVERIFY(data.grandTotal.isZero());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc code has to be included
// below.
VELMORA_TEST_MAIN(AgingRepositoryTest)
#include "tst_aging_repository.moc"
