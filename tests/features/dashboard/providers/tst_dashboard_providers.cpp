// The dashboard's providers on a temporary database in Berlin's time zone: the selections' first
// values, the previous periods a calendar step back, the refresh, and figures that follow the
// writes to the tables they count, the pull's among them.
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "support/migrated_database.h"
#include "support/pull_fixture.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QTest>

#include <ctime>

using namespace velmora;
using namespace velmora::test;

namespace {

// Local wall-clock time, valid as Berlin time once initTestCase has run. start() converts its
// value to UTC for the clock.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

// Turns a QFuture into a QCoro task, which figure() passes to result(). The future is taken by
// value so that the coroutine's own frame holds it while suspended; a reference could outlive the
// temporary it came from.
template <typename T> QCoro::Task<T> awaited(QFuture<T> future)
{
    co_return co_await future;
}

// Reads the provider anew on each call and waits for its future. Whether the figure was recomputed
// thus shows only in the value, which is what the refresh and watch tests compare.
template <typename T> T figure(ProviderScope &scope, const Provider<QFuture<T>> &provider)
{
    return result(awaited(scope.read(provider)));
}

// The tests use small whole amounts, which a double adds without rounding, so the sums can be
// compared directly.
double total(const std::vector<DailyRevenue> &days)
{
    double sum = 0;
    for (const DailyRevenue &d : days)
        sum += d.amount.toDouble();
    return sum;
}

double total(const std::vector<HourlyRevenue> &hours)
{
    double sum = 0;
    for (const HourlyRevenue &h : hours)
        sum += h.amount.toDouble();
    return sum;
}

} // namespace

// A test calls start() first, then stores orders and reads figures through _scope; cleanup() takes
// everything down after each test. Only theFiguresFollowThePull leaves these members alone and
// works on a fixture of its own.
class DashboardProvidersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the scope through the clockProvider override, so advancing it here moves the
    // time the providers see.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    int _orders = 0;

    // The environment comes first, then the copied database, then the scope whose providers use
    // both. The clock gets UTC, so a provider has to convert to local time before it takes a date
    // from it.
    void start(const QDateTime &now)
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _clock = std::make_shared<ManualClock>(now.toUTC());
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
    }
    // Writes bare SQL without naming the table, so the database reports no change and figures
    // already read stay as they are. Tests that need a reported write use customUpdate with a
    // TableSet instead. The counter keeps the ids unique.
    void order(double amount, const QDateTime &created)
    {
        finish(_scope->read(appDatabaseProvider)
                   ->customStatement(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) "
                                                    "VALUES (?, ?, 'completed', ?)"),
                                     {QString(QStringLiteral("o-") + QString::number(++_orders)), amount, created}));
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void cleanup()
    {
        // The scope is null after a test that never called start(). The exists check avoids
        // creating a database only to close it. The close is waited for while the scope still
        // lives, and the environment goes last.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(_scope->read(appDatabaseProvider)->close());
        if (_scope)
            _scope->disposeAll();
        _scope.reset();
        _env.reset();
    }

    void firstSelections_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("day");
        QTest::addColumn<QDateTime>("week");
        QTest::addColumn<QDateTime>("month");
        QTest::newRow("a Sunday gives the Monday six days before")
            << local(2026, 3, 29, 21, 30) << local(2026, 3, 29) << local(2026, 3, 23) << local(2026, 3, 1);
        // 00:05 in Berlin on the Monday is 22:05 UTC on the Sunday, so a date taken from the UTC
        // time would give the wrong day and with it the wrong week.
        QTest::newRow("a Monday gives that day") << local(2026, 3, 30, 0, 5) << local(2026, 3, 30) << local(2026, 3, 30)
                                                 << local(2026, 3, 1);
        // 1 January 2026 is a Thursday, so its week starts in the old year while the day and the
        // month lie in the new one.
        QTest::newRow("New Year's Day") << local(2026, 1, 1, 9) << local(2026, 1, 1) << local(2025, 12, 29) << local(2026, 1, 1);
    }
    void firstSelections()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, day);
        QFETCH(QDateTime, week);
        QFETCH(QDateTime, month);
        start(now);
        QCOMPARE(_scope->read(selectedChartDayProvider), day);
        QCOMPARE(_scope->read(selectedChartWeekProvider), week);
        QCOMPARE(_scope->read(selectedChartMonthProvider), month);
        QCOMPARE(_scope->read(dashboardChartTypeProvider), 0);
        QCOMPARE(_scope->read(chartPeriodProvider), 0);
        // Not worked out again as time passes.
        _clock->advance(std::chrono::hours(24 * 40));
        // Forty days carry the clock well past the selected day, so a selection that followed the
        // clock would differ here.
        QCOMPARE(_scope->read(selectedChartDayProvider), day);
    }

    // The previous periods are a calendar day and a calendar week back, whatever the clock change.
    void previousPeriodsStepByCalendarDays()
    {
        start(local(2026, 3, 31, 10));
        order(13, local(2026, 3, 29, 0, 10)); // the first minutes of the 23-hour Sunday
        // The last half hour before the previous week. Counting 7 * 24 hours back from Monday 30
        // March would start that week at 23:00 on this evening and wrongly take in the 19.
        order(19, local(2026, 3, 22, 23, 30));
        // Half an hour into the previous week, so it has to fall on that week's first day.
        order(23, local(2026, 3, 23, 0, 30));
        _scope->notifier(selectedChartDayProvider)->set(local(2026, 3, 30));
        _scope->notifier(selectedChartWeekProvider)->set(local(2026, 3, 30));
        QCOMPARE(total(figure(*_scope, prevDayHourlyRevenueProvider)), 13.0);
        // The order at 00:10 belongs in hour 0. A day reckoned as 24 hours back from Monday's
        // midnight would begin at 23:00 on Saturday and put it one place later.
        QCOMPARE(figure(*_scope, prevDayHourlyRevenueProvider)[0].amount.toDouble(), 13.0);
        const std::vector<DailyRevenue> previousWeek = figure(*_scope, prevWeekRevenueProvider);
        QCOMPARE(previousWeek[0].amount.toDouble(), 23.0);
        // 23 from the Monday and 13 from the Sunday; the 19 stays outside.
        QCOMPARE(total(previousWeek), 36.0);
    }

    void seriesFollowTheirSelection()
    {
        start(local(2026, 3, 31, 10));
        order(5, local(2026, 2, 14, 12));
        order(7, local(2026, 3, 31, 9));
        // No selection has been made yet, so the series show the clock's own month and day, and
        // the order from February is left out.
        QCOMPARE(total(figure(*_scope, monthlyDailyRevenueProvider)), 7.0);
        QCOMPARE(total(figure(*_scope, hourlyRevenueProvider)), 7.0);
        _scope->notifier(selectedChartMonthProvider)->set(DashboardCalendar::addMonths(local(2026, 3, 1), -1));
        // The series has an entry for each day of February, not only for the one with an order. No
        // refresh is called: changing the selection is enough to recompute it.
        QCOMPARE(figure(*_scope, monthlyDailyRevenueProvider).size(), size_t(28));
        QCOMPARE(total(figure(*_scope, monthlyDailyRevenueProvider)), 5.0);
        _scope->notifier(selectedChartDayProvider)->set(local(2026, 2, 14));
        // The index is the hour of the day, so the order at 12:00 is in entry 12.
        QCOMPARE(figure(*_scope, hourlyRevenueProvider)[12].amount.toDouble(), 5.0);
    }

    // A write the database does not report (bare SQL) recomputes nothing; the refresh recomputes
    // every figure and keeps the selections.
    void figuresStayUntilTheRefresh()
    {
        start(local(2026, 3, 31, 10));
        order(10, local(2026, 3, 31, 8));
        // The clock would select the week of 30 March. Choosing another one lets the last check
        // tell a kept selection from one that was worked out again.
        _scope->notifier(selectedChartWeekProvider)->set(local(2026, 3, 23));
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::fromMinor(1000));
        QCOMPARE(figure(*_scope, recentOrdersProvider).size(), size_t(1));

        order(15, local(2026, 3, 31, 9));
        // The figures were read before the second order was stored, and nothing reported that
        // order, so the earlier results still stand.
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::fromMinor(1000));
        QCOMPARE(figure(*_scope, recentOrdersProvider).size(), size_t(1));

        refreshDashboard(*_scope);
        // 10 + 15 = 25, which is 2500 in minor units.
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::fromMinor(2500));
        QCOMPARE(figure(*_scope, recentOrdersProvider).size(), size_t(2));
        // order() fills only the orders table and adds no products to the order, so there is
        // nothing to rank.
        QCOMPARE(figure(*_scope, topProductsProvider).size(), size_t(0));
        QCOMPARE(_scope->read(selectedChartWeekProvider), local(2026, 3, 23));
    }

    // A sale stored as the program stores it reaches the figures once the writes have paused, and
    // a burst of writes recomputes them once; a write to a table they do not count changes nothing.
    void figuresFollowTheTablesTheyCount()
    {
        start(local(2026, 3, 31, 10));
        auto db = _scope->read(appDatabaseProvider);
        // Read before the writes, so that a zero result is already held and a later change proves
        // a recount.
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::zero());
        // The watch's value goes up by one with each recount. The tests compare with the value
        // read first and do not depend on where it starts.
        const int before = _scope->read(dashboardTablesWatchProvider);

        // Unlike order(), this names the orders table in a TableSet, and that is what makes the
        // database report the write.
        auto reportedOrder = [&](double amount) {
            result(db->customUpdate(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES (?, ?, 'completed', ?)"),
                                    {QString(QStringLiteral("o-") + QString::number(++_orders)), amount, local(2026, 3, 31, 9)},
                                    TableSet{"orders"}));
        };
        reportedOrder(15);
        reportedOrder(5);
        _clock->advance(DashboardTablesWatch::kQuiet / 2);
        // Comes before the quiet time has run out and starts it afresh, so the sales still read
        // zero.
        reportedOrder(1);
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::zero());
        _clock->advance(DashboardTablesWatch::kQuiet);
        // Three writes, one recount. The total then holds all of them: 15 + 5 + 1 = 21, or 2100
        // minor units.
        QCOMPARE(_scope->read(dashboardTablesWatchProvider), before + 1);
        QCOMPARE(figure(*_scope, dashboardStatsWithTrendProvider).stats.todaySales, Money::fromMinor(2100));
        QCOMPARE(figure(*_scope, recentOrdersProvider).size(), size_t(3));

        result(db->customUpdate(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature) VALUES ('a-1', '1', 'Cash', 'asset', 'debit')"),
                                {}, TableSet{"accounts"}));
        // Waits for the longest delay the watch allows, so a recount caused by the accounts write
        // would have happened by now.
        _clock->advance(DashboardTablesWatch::kLongest);
        QCOMPARE(_scope->read(dashboardTablesWatchProvider), before + 1);
    }

    // The figures are shown at the base currency's places, so a change of the currencies (a pull
    // bringing the base currency's decimals) recounts them like a sale does.
    void aChangeOfTheCurrenciesRecountsTheFigures()
    {
        start(local(2026, 3, 31, 10));
        auto db = _scope->read(appDatabaseProvider);
        const int before = _scope->read(dashboardTablesWatchProvider);
        // Only the currencies table is written, so the rise by one below cannot come from a sale.
        result(db->customUpdate(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, "
                                               "is_base, synced) VALUES ('cur-kwd', '1', 'KWD', 'KD', 'Dinar', 1, 1, 1)"),
                                {}, TableSet{"currencies"}));
        _clock->advance(DashboardTablesWatch::kQuiet);
        QCOMPARE(_scope->read(dashboardTablesWatchProvider), before + 1);
    }

    // Writes that never pause hold the figures back no longer than kLongest.
    void aSteadyTrickleOfWritesStillReachesTheFigures()
    {
        start(local(2026, 3, 31, 10));
        auto db = _scope->read(appDatabaseProvider);
        const int before = _scope->read(dashboardTablesWatchProvider);
        // A third of the quiet time passes between writes, so the quiet time never runs out and
        // only the upper limit can bring a recount.
        const auto step = DashboardTablesWatch::kQuiet / 3;
        // Goes on for one quiet time beyond the limit, so the limit is surely passed while writes
        // still arrive. The elapsed time also makes each contact's id unique.
        for (auto waited = std::chrono::milliseconds(0); waited <= DashboardTablesWatch::kLongest + DashboardTablesWatch::kQuiet;
             waited += step) {
            result(db->customUpdate(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES (?, 'C', 1)"),
                                    {QString(QStringLiteral("c-") + QString::number(waited.count()))}, TableSet{"contacts"}));
            _clock->advance(step);
        }
        // Asks only for a rise, since how many recounts fit into the loop depends on the two
        // delays.
        QVERIFY(_scope->read(dashboardTablesWatchProvider) > before);
    }

    // After sign-in the pull stores the shop's products and customers; the figures read them
    // without a refresh.
    void theFiguresFollowThePull()
    {
        // Brings its own scope, clock and server routes, so start() is not called.
        PullFixture f;
        QVERIFY(f.start());
        // These reads put zeros in place before the pull. Without them the counts at the end would
        // be a first computation and would prove nothing about following the writes.
        QCOMPARE(figure(f.scope(), dashboardStatsProvider).totalProducts, 0);
        QCOMPARE(figure(f.scope(), dashboardStatsProvider).totalCustomers, 0);
        Json products = Json::array();
        for (int i = 1; i <= 240; ++i)
            products.push_back(Json{{"id", i}, {"name", QStringLiteral("Product %1").arg(i).toStdString()}, {"selling_price", 3.9}});
        Json contacts = Json::array();
        for (int i = 1; i <= 15; ++i)
            contacts.push_back(Json{{"id", i}, {"name", QStringLiteral("Customer %1").arg(i).toStdString()}, {"is_customer", true}});
        f.tenant().route("GET", QStringLiteral("/product/list"),
                         [products](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"products", products}, {"total", 240}}); });
        f.tenant().route("GET", QStringLiteral("/contacts"),
                         [contacts](const RecordedRequest &) { return ScriptedResponse::json(200, Json{{"contacts", contacts}}); });
        // Both pulls finish before the clock moves, so a single quiet time covers the writes of
        // both.
        f.pull(f.service()->runPull(EntityPull::Products));
        f.pull(f.service()->runPull(EntityPull::Contacts));
        f.clock().advance(DashboardTablesWatch::kQuiet);
        const DashboardStats stats = figure(f.scope(), dashboardStatsProvider);
        QCOMPARE(stats.totalProducts, 240);
        QCOMPARE(stats.totalCustomers, 15);
        f.stop();
    }
};

VELMORA_TEST_GUILESS_MAIN(DashboardProvidersTest)
#include "tst_dashboard_providers.moc"
