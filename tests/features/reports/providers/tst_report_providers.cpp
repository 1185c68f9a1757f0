// The reports' providers in one scope with the clock at 09:00 on 20 March: the inputs each report
// starts with, figures kept until the input changes, the daily range's missing bounds, the count
// of skipped voucher lines and the age of the server's figures.
#include "core/platform/preference_store.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/report_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Runs the event loop while waiting, so work queued on this thread can finish the future. QVERIFY
// cannot be used here because on failure it returns without a value, so a timeout ends the whole
// run through qFatal instead. An exception stored in the future is thrown again by result().
template <typename T> T waited(QFuture<T> future)
{
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }))
        qFatal("a report did not finish");
    return future.result();
}

} // namespace

class ReportProvidersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<ReportRows> _rows;

    // Each test calls this itself instead of init(), so that it can store preferences before any
    // provider is read. The rows are written through the same database the scope's providers hand
    // out, which is why the scope must exist first.
    void openScope()
    {
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock))});
        _rows = std::make_unique<ReportRows>(_scope->read(appDatabaseProvider));
    }

private Q_SLOTS:
    // Must run before the first local() call, since the clock and every row date are built from
    // local time.
    void initTestCase() { pinReportTimeZone(); }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        // With the zone three hours east of UTC, 09:00 local is handed to the clock as 06:00 UTC.
        _clock = std::make_shared<ManualClock>(local(2025, 3, 20, 9).toUTC());
    }

    void cleanup()
    {
        // The scope is missing when init() failed before a test could open it. Providers are
        // disposed while the clock, database and environment still exist; the rows then drop their
        // hold on the database before the scope goes, and the environment goes last.
        if (_scope)
            _scope->disposeAll();
        _rows.reset();
        _scope.reset();
        _clock.reset();
        _env.reset();
    }

    void eachReportStartsWithItsOwnInput()
    {
        openScope();
        const DateRangeFilter daily = _scope->read(dailySalesDateFilterProvider);
        // The daily range starts at the first of the clock's month and ends at the clock's present
        // moment, while the other filters start empty.
        QCOMPARE(daily.from, std::optional<QDateTime>(local(2025, 3, 1)));
        QCOMPARE(daily.to, std::optional<QDateTime>(local(2025, 3, 20, 9)));
        QVERIFY(_scope->read(trialBalanceDateFilterProvider).isEmpty());
        QVERIFY(_scope->read(profitLossDateFilterProvider).isEmpty());
        QVERIFY(!_scope->read(balanceSheetDateProvider).has_value());
        QCOMPARE(_scope->read(agingTypeProvider), AgingType::receivables);
    }

    void figuresAreKeptUntilTheInputChanges()
    {
        openScope();
        _rows->ledger();
        // The ledger's sales of 200 and 30 less the rent of 50 make 180; the draft and the
        // reversal mirror do not count.
        QCOMPARE(reportAmountText(waited(_scope->read(profitLossProvider)).netProfit), QStringLiteral("180.00"));
        // A new voucher does not recompute the report by itself ...
        _rows->voucher(QStringLiteral("late"), local(2025, 3, 15), {{QStringLiteral("cash"), 20, 0}, {QStringLiteral("sales"), 0, 20}});
        // A recomputed figure would be 200.00 here, so 180.00 shows that the earlier result was
        // reused.
        QCOMPARE(reportAmountText(waited(_scope->read(profitLossProvider)).netProfit), QStringLiteral("180.00"));
        // ... a new range does, and the range is still there when the report is read again.
        _scope->notifier(profitLossDateFilterProvider)->set(DateRangeFilter{local(2025, 3, 1), local(2025, 3, 31)});
        // March holds sales of 200 and the late 20, less rent of 50, which makes 170; the 30 of 1
        // April falls outside. The rent is dated 22:00 on the 31st while the bound is that day's
        // midnight, so the closing day must count in full.
        QCOMPARE(reportAmountText(waited(_scope->read(profitLossProvider)).netProfit), QStringLiteral("170.00"));
        QCOMPARE(_scope->read(profitLossDateFilterProvider).to, std::optional<QDateTime>(local(2025, 3, 31)));
    }

    void dailySalesWithoutBoundsRunFromNewYearToTheEndOfToday()
    {
        openScope();
        // Each amount has its own digit, so the total tells which orders were counted: 10 + 100 =
        // 110. The order at 22:00 counts although the clock stands at 09:00, and those one minute
        // before New Year and at the next midnight do not.
        _rows->order(local(2024, 12, 31, 23, 59), {.amount = 1});
        _rows->order(local(2025, 1, 1), {.amount = 10});
        _rows->order(local(2025, 3, 20, 22), {.amount = 100});
        _rows->order(local(2025, 3, 21), {.amount = 1000});
        _scope->notifier(dailySalesDateFilterProvider)->set(DateRangeFilter{});
        const DailySalesData data = waited(_scope->read(dailySalesProvider));
        QCOMPARE(data.totalOrders, qint64(2));
        QCOMPARE(reportAmountText(data.totalSales), QStringLiteral("110.00"));
    }

    void skippedVoucherLines_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<qint64>("count");
        // A null QString marks the case where the preference is never written, as opposed to being
        // written with unusable text.
        QTest::newRow("none stored") << QString() << qint64(0);
        QTest::newRow("three") << "3" << qint64(3);
        QTest::newRow("unreadable") << "many" << qint64(0);
    }
    void skippedVoucherLines()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, count);
        // Stored before the scope opens, so the provider finds the value on its first read.
        if (!stored.isNull())
            QVERIFY(result(PreferenceStore::instance().setString(QStringLiteral("sync_skipped_voucher_lines"), stored)));
        openScope();
        QCOMPARE(waited(_scope->read(skippedVoucherLinesProvider)), count);
    }

    // The label reads in the language shown.
    void freshness_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("english");
        // The rows sit on both sides of each change of unit. Part units are dropped, so 90 minutes
        // reads as 1 h and 23 h 59 as 23 h, and a time ahead of the clock is held at 0 s.
        QTest::newRow("59 s") << 59 << "محسوب قبل 59 ثانية" << "Computed 59 s ago";
        QTest::newRow("a minute") << 60 << "محسوب قبل 1 دقيقة" << "Computed 1 min ago";
        QTest::newRow("90 minutes") << 90 * 60 << "محسوب قبل 1 ساعة" << "Computed 1 h ago";
        QTest::newRow("23 h 59") << 23 * 3600 + 59 * 60 << "محسوب قبل 23 ساعة" << "Computed 23 h ago";
        QTest::newRow("a day") << 24 * 3600 << "محسوب قبل 1 يوم" << "Computed 1 d ago";
        QTest::newRow("ahead of the clock") << -120 << "محسوب قبل 0 ثانية" << "Computed 0 s ago";
    }
    void freshness()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, label);
        QFETCH(QString, english);
        const QDateTime now = local(2025, 3, 20, 9);
        // The last argument picks the language, true for Arabic and false for English.
        QCOMPARE(ReportFrameTexts::freshnessLabel(now.addSecs(-secondsAgo), now, true), std::optional<QString>(label));
        QCOMPARE(ReportFrameTexts::freshnessLabel(now.addSecs(-secondsAgo), now, false), std::optional<QString>(english));
        // Without a computation time there is no label at all, rather than an empty one.
        QCOMPARE(ReportFrameTexts::freshnessLabel(std::nullopt, now, true), std::optional<QString>());
    }
};

VELMORA_TEST_MAIN(ReportProvidersTest)
#include "tst_report_providers.moc"
