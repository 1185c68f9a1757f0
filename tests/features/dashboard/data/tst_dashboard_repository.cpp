// The dashboard's figures on a temporary database, in a time zone with daylight saving (Berlin,
// whose clocks went forward on Sunday 29 March 2026): today is Tuesday 31 March 2026, 10:00.
#include "core/db/database_test_support.h"
#include "core/db/sqlite_session.h"
#include "core/platform/clock.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <ctime>

using namespace velmora;
using namespace velmora::test;

namespace {

// Leaving out the time gives local midnight, the edge of a day that many tests need. The result
// depends on the process time zone, so it is Berlin's only once initTestCase() has set that.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// "yyyy-MM-dd HH:mm" in local time.
QDateTime at(const QString &text)
{
    // Text that does not fit the pattern gives an invalid QDateTime, not an error, so callers with
    // an optional date must test for the empty string first.
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
}

QStringList names(const std::vector<Product> &rows)
{
    QStringList out;
    for (const Product &p : rows)
        out << p.id;
    return out;
}

QList<double> amounts(const std::vector<DailyRevenue> &days)
{
    QList<double> out;
    for (const DailyRevenue &d : days)
        out << d.amount.toDouble();
    return out;
}

} // namespace

// Writes rows with plain SQL and reads the figures back through the repository, both taken from
// one provider scope and so from one database. The time zone is set once for the whole run, while
// init() makes a new environment, database copy, clock and scope for each test. The expected
// values are worked out by hand from the rows a test inserts, so changing a default in the insert
// helpers changes the sums of many tests.
class DashboardRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Shared with the scope's clock override. No test moves it, so today stays 31 March
    // throughout.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    // One counter for the ids of orders, lines, returns and batches, giving o-1, l-2, r-3 and so
    // on. It is not reset between tests, so no test should rely on a particular number; order()
    // returns its id for that reason.
    int _rows = 0;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<DashboardRepository> repo() { return _scope->read(dashboardRepositoryProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    QString next(const char *prefix) { return QString::fromLatin1(prefix) + QString::number(++_rows); }

    // The amount is stored as given and is not worked out from the lines. Tests about products
    // therefore pass a token amount of 1 and put the real figures in line(), while the revenue
    // tests need no lines at all.
    QString order(double amount, const QDateTime &created, const QString &status = QStringLiteral("completed"),
                  bool pendingDeletion = false)
    {
        const QString id = next("o-");
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at, pending_deletion) VALUES (?, ?, ?, ?, ?)"),
             {id, amount, status, created, pendingDeletion});
        return id;
    }
    // Every line gets the product name 'line', which no expected result contains: a figure showing
    // it would have taken its name from the order line. The product id need not have a row in
    // products.
    void line(const QString &orderId, const QString &productId, double quantity, double price, double tax = 0, double discount = 0)
    {
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax, discount) "
                            "VALUES (?, ?, ?, 'line', ?, ?, ?, ?)"),
             {next("l-"), orderId, productId, quantity, price, tax, discount});
    }
    // Without an entry date of its own a return is created at its return date, and the two cannot
    // be told apart. A test that must know which one the repository uses has to pass both.
    void salesReturn(double amount, const QDateTime &returnDate, const QString &status = QStringLiteral("approved"),
                     std::optional<QDateTime> created = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO sales_returns (id, return_number, return_date, status, total_amount, created_at) "
                            "VALUES (?, 'R', ?, ?, ?, ?)"),
             {next("r-"), returnDate, status, amount, created.value_or(returnDate)});
    }
    // The name is built from the id, so tea becomes "Name tea", and a test can tell a name read
    // from products from a bare id. Options left out are stored as NULL, which is different from
    // an alert window of 0.
    void product(const QString &id, double quantity, bool active = true, std::optional<QDateTime> expiry = std::nullopt,
                 std::optional<qint64> alertDays = std::nullopt, std::optional<QString> nameAr = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, name_ar, selling_price, quantity, active, expiry_date, expiry_alert_days) "
                            "VALUES (?, ?, ?, 1, ?, ?, ?, ?)"),
             {id, QString(QStringLiteral("Name ") + id), nameAr, quantity, active, expiry, alertDays});
    }
    // A deleted batch only needs some time in deleted_at, so the date is fixed; a live one has
    // NULL there.
    void batch(const QString &productId, const QDateTime &expiry, double remaining, bool deleted = false)
    {
        exec(QStringLiteral("INSERT INTO product_batches (id, product_id, expiry_date, remaining_quantity, deleted_at) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {next("b-"), productId, expiry, remaining, deleted ? SqlValue(local(2026, 3, 1)) : SqlValue()});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every local day and hour below is Berlin's, whatever the machine's zone.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the changed TZ variable. It has to happen before the first
        // local date is built, or days and hours would still be cut by the machine's own zone.
        tzset();
        // One hour ahead of UTC on Saturday and two on Monday proves that the zone is in force and
        // that the clock change lies between them. A machine without the zone's data fails here,
        // and not later with figures shifted by an hour.
        QCOMPARE(local(2026, 3, 28).offsetFromUtc(), 3600);
        QCOMPARE(local(2026, 3, 30).offsetFromUtc(), 7200);
    }

    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        // The clock holds UTC: 10:00 in Berlin is 08:00 there after the change to summer time. The
        // repository has to turn it into local time itself to find where today begins.
        _clock = std::make_shared<ManualClock>(local(2026, 3, 31, 10).toUTC());
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
    }
    void cleanup()
    {
        // A test that never read the database has nothing to close. Otherwise the close is waited
        // for while the scope that provides the database is still alive, and only then are the
        // scope and the environment dropped.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    void changePercent_data()
    {
        QTest::addColumn<double>("yesterdaySales");
        QTest::addColumn<double>("yesterdayReturns");
        QTest::addColumn<double>("todaySales");
        QTest::addColumn<double>("todayReturns");
        QTest::addColumn<double>("percent");

        QTest::newRow("0 to 50") << 0.0 << 0.0 << 50.0 << 0.0 << 100.0;
        QTest::newRow("0 to 0") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // An ordinary change is the difference over yesterday's figure: (50 − 200) / 200 is −75
        // percent, and in the last row (−40 − 80) / 80 is −150. Yesterday at zero or below gives
        // no usable base, so a rise to a positive figure is a flat 100: from −20 to 10 the
        // division would have given 150 in size. Zero to zero stays 0.
        QTest::newRow("200 to 50") << 200.0 << 0.0 << 50.0 << 0.0 << -75.0;
        QTest::newRow("-20 (returns above sales) to 10") << 0.0 << 20.0 << 10.0 << 0.0 << 100.0;
        QTest::newRow("80 to -40") << 80.0 << 0.0 << 0.0 << 40.0 << -150.0;
    }
    void changePercent()
    {
        QFETCH(double, yesterdaySales);
        QFETCH(double, yesterdayReturns);
        QFETCH(double, todaySales);
        QFETCH(double, todayReturns);
        QFETCH(double, percent);
        // A zero inserts no row at all, so the zero cases test a day without orders or returns,
        // not one with an order of 0.
        if (yesterdaySales != 0)
            order(yesterdaySales, at("2026-03-30 12:00"));
        if (yesterdayReturns != 0)
            salesReturn(yesterdayReturns, at("2026-03-30 13:00"));
        if (todaySales != 0)
            order(todaySales, at("2026-03-31 09:00"));
        if (todayReturns != 0)
            salesReturn(todayReturns, at("2026-03-31 09:30"));

        const DashboardStatsWithTrend trend = result(repo()->getStatsWithTrend());
        // The series covers seven days and ends with today, so index 6 is 31 March and index 5 is
        // 30 March. Both hold sales less returns, the same net figure the percentage is taken
        // from.
        QCOMPARE(trend.salesSeries[5].toDouble(), yesterdaySales - yesterdayReturns);
        QCOMPARE(trend.salesSeries[6].toDouble(), todaySales - todayReturns);
        QCOMPARE(trend.salesChangePercent, percent);
        QCOMPARE(trend.stats.todaySales.toDouble(), todaySales - todayReturns);
    }

    void emptyDatabaseGivesFullLengthsOfZeros()
    {
        const DashboardStats stats = result(repo()->getStats());
        QCOMPARE(stats, DashboardStats{});
        const DashboardStatsWithTrend trend = result(repo()->getStatsWithTrend());
        QCOMPARE(trend, DashboardStatsWithTrend::zeros());
        // The lists are empty without data, but the charts below keep their full length: 24 hours,
        // 7 days, and as many days as the month has. Code that draws them can index by hour or day
        // without checking for gaps.
        QVERIFY(result(repo()->getTopSellingProducts()).empty());
        QVERIFY(result(repo()->getOrderStatusDistribution()).empty());
        const std::vector<HourlyRevenue> hours = result(repo()->getHourlyRevenue(local(2026, 3, 31)));
        QCOMPARE(hours.size(), size_t(24));
        for (int h = 0; h < 24; ++h)
            QCOMPARE(hours[size_t(h)], (HourlyRevenue{h, Money()}));
        QCOMPARE(amounts(result(repo()->getWeeklyRevenue(local(2026, 3, 30)))), QList<double>(7, 0.0));
        QCOMPARE(amounts(result(repo()->getDailyRevenue(2026, 3))), QList<double>(31, 0.0));
    }

    void countsAndTodaysSales()
    {
        product(QStringLiteral("p1"), 5);
        product(QStringLiteral("p2"), 5, false);
        // c2 is a system contact and still counts as a customer; c3 is left out because
        // is_customer is 0. That makes the two customers expected below.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_system) VALUES "
                            "('c1', 'A', 1, 0), ('c2', 'B', 1, 1), ('c3', 'C', 0, 0)"));
        // Today runs from its midnight up to, but not including, the next one: the orders at 00:00
        // and 23:59 count, those a minute before and at the following midnight do not. The order
        // waiting to be deleted and the draft return are ignored too, leaving 100.10 + 50.05 −
        // 0.15 = 150.00 from two orders.
        order(100.10, at("2026-03-31 00:00"));
        order(50.05, at("2026-03-31 23:59"));
        order(70, at("2026-03-31 08:00"), QStringLiteral("pending"), true); // waiting to be deleted
        order(999, at("2026-03-30 23:59"));
        order(999, at("2026-04-01 00:00"));
        salesReturn(0.15, at("2026-03-31 11:00"));
        salesReturn(999, at("2026-03-31 11:00"), QStringLiteral("draft"));

        const DashboardStats stats = result(repo()->getStats());
        QCOMPARE(stats.totalProducts, 1);
        QCOMPARE(stats.totalCustomers, 2);
        QCOMPARE(stats.todayOrders, 2);
        QCOMPARE(stats.todaySales.toDouble(), 150.0);
    }

    // A customer whose delete waits for the server is no longer counted, as the lists no longer
    // show it; once the server refuses the delete and it comes back, it counts again.
    void customersLeaveOutOnesWaitingToBeDeleted()
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, pending_deletion) VALUES "
                            "('c1', 'A', 1, 0), ('c2', 'B', 1, 1), ('c3', 'C', 0, 1)"));
        QCOMPARE(result(repo()->getStats()).totalCustomers, 1);
        exec(QStringLiteral("UPDATE contacts SET pending_deletion = 0 WHERE id = 'c2'"));
        QCOMPARE(result(repo()->getStats()).totalCustomers, 2);
    }

    // A three-place shop's figures from the very first read after start, while the currency list
    // is still loading: the places come from the table, once per figure, so the query and its
    // reading agree (the first dashboard once summed at two places and read at three).
    void threePlaceFiguresFromTheFirstRead()
    {
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                            "VALUES ('kwd', 'KWD', 'KD', 1, 1, 3)"));
        order(5.185, at("2026-03-31 09:00"));
        order(63.26, at("2026-03-31 09:30"));
        salesReturn(0.004, at("2026-03-31 10:00"));
        const DashboardStats stats = result(repo()->getStats());
        // 5.185 + 63.260 − 0.004 = 68.441, or 68441 minor units at three places. At two places the
        // return of 0.004 would round away to nothing.
        QCOMPARE(stats.todaySales, Money::fromMinor(68441, 3));
        QCOMPARE(stats.todaySales.scale(), 3);
        const std::vector<HourlyRevenue> hours = result(repo()->getHourlyRevenue(local(2026, 3, 31)));
        QCOMPARE(hours[9].amount, Money::fromMinor(68445, 3));
        // An hour with only a return goes below zero; it is not held at 0.
        QCOMPARE(hours[10].amount, Money::fromMinor(-4, 3));
    }

    // Each line's price × quantity is rounded once, by the money type, before the lines are
    // added: in binary 0.29 × 0.5 and 0.15 × 1.5 land just below their halves, and SQL's ROUND of
    // the binary product once counted a minor unit short on each such line.
    void topProductsRoundEachLineOnce()
    {
        product(QStringLiteral("cheese"), 5);
        const QString o = order(1, at("2026-03-30 10:00"));
        line(o, QStringLiteral("cheese"), 0.5, 0.29); // 0.145 → 0.15
        line(o, QStringLiteral("cheese"), 1.5, 0.15); // 0.225 → 0.23
        line(o, QStringLiteral("cheese"), 2.5, 0.09); // 0.225 → 0.23
        const std::vector<TopProductData> top = result(repo()->getTopSellingProducts());
        QCOMPARE(top.size(), size_t(1));
        // 15 + 23 + 23 = 61 minor units. Adding first and rounding once at the end would give
        // 0.595 and so 60, which is how this sum tells the two orders of work apart.
        QCOMPARE(top[0].revenue, Money::fromMinor(61));
        QCOMPARE(top[0].quantity, 4.5);
    }

    // Out of the stat card and its trend, in every chart.
    void cancelledOrderOfTodayCountsOnlyInTheCharts()
    {
        product(QStringLiteral("p1"), 50);
        const QString kept = order(30, at("2026-03-31 09:15"));
        line(kept, QStringLiteral("p1"), 1, 30);
        const QString cancelled = order(40, at("2026-03-31 09:45"), QStringLiteral("cancelled"));
        line(cancelled, QStringLiteral("p1"), 2, 20);

        const DashboardStatsWithTrend trend = result(repo()->getStatsWithTrend());
        QCOMPARE(trend.stats.todaySales.toDouble(), 30.0);
        QCOMPARE(trend.stats.todayOrders, 1);
        QCOMPARE(trend.salesSeries[6].toDouble(), 30.0);
        QCOMPARE(trend.ordersSeries[6], 1.0);

        // The chart is asked for with 17:00 and still gives the whole of 31 March: only the date
        // of the argument matters. Hour 9 holds both orders, 30 + 40 = 70.
        QCOMPARE(result(repo()->getHourlyRevenue(local(2026, 3, 31, 17)))[9].amount.toDouble(), 70.0);
        // The week starts on the Monday passed in, so index 1 is Tuesday 31 March; in the month
        // below, index 30 is the 31st.
        QCOMPARE(result(repo()->getWeeklyRevenue(local(2026, 3, 30)))[1].amount.toDouble(), 70.0);
        QCOMPARE(result(repo()->getDailyRevenue(2026, 3))[30].amount.toDouble(), 70.0);
        const std::vector<TopProductData> top = result(repo()->getTopSellingProducts());
        QCOMPARE(top.size(), size_t(1));
        // One unit at 30 and two at 20 make 3 units and 70, so the cancelled order's lines are
        // counted with the rest.
        QCOMPARE(top[0].quantity, 3);
        QCOMPARE(top[0].revenue.toDouble(), 70.0);
        const std::vector<OrderStatusData> statuses = result(repo()->getOrderStatusDistribution());
        QCOMPARE(statuses.size(), size_t(2));
        const std::vector<Order> recent = result(repo()->getRecentOrders());
        // The newest order comes first, cancelled or not: 09:45 before 09:15.
        QCOMPARE(recent.front().id, cancelled);
    }

    // A refund's line keeps the tax of one unit and its discount share, both positive, beside its
    // negative quantity: the units given back take their tax and price off, and give the discount
    // back. Water: 3 sold at 3.63 with 1.63 tax (12.52); tea: 2 sold at 10 less 1 (19).
    void topProductsTakeRefundsOff_data()
    {
        QTest::addColumn<QString>("productId");
        QTest::addColumn<double>("refunded");
        QTest::addColumn<double>("discountBack");
        QTest::addColumn<qint64>("revenueMinor");
        // One unit's tax is 1.63 / 3 = 0.5433, rounded to 0.54, which leaves 8.35. For two units
        // the tax is 1.0867, rounded to 1.09, leaving 4.17; rounding per unit and doubling would
        // take off only 1.08. The tea row takes off 10 and gives 0.50 of discount back, leaving
        // 9.50.
        QTest::newRow("one unit, its tax rounded") << QStringLiteral("water") << 1.0 << 0.0 << qint64(1252 - 363 - 54);
        QTest::newRow("two units, their tax rounded once") << QStringLiteral("water") << 2.0 << 0.0 << qint64(1252 - 726 - 109);
        QTest::newRow("a discounted unit") << QStringLiteral("tea") << 1.0 << 0.5 << qint64(1900 - 1000 + 50);
    }
    void topProductsTakeRefundsOff()
    {
        QFETCH(QString, productId);
        QFETCH(double, refunded);
        QFETCH(double, discountBack);
        QFETCH(qint64, revenueMinor);
        product(productId, 5);
        const bool water = productId == QStringLiteral("water");
        const double price = water ? 3.63 : 10;
        const double tax = water ? 1.63 : 0;
        const QString sale = order(1, at("2026-03-30 10:00"));
        line(sale, productId, water ? 3 : 2, price, tax, water ? 0 : 1);
        // A refund here is an order of its own with negative amounts, not a row in sales_returns.
        // Sale and refund both lie inside the product window, so their lines are added together.
        const QString refund = order(-1, at("2026-03-31 10:00"), QStringLiteral("refunded"));
        line(refund, productId, -refunded, price, tax / (water ? 3 : 2), discountBack);

        const std::vector<TopProductData> top = result(repo()->getTopSellingProducts());
        QCOMPARE(top.size(), size_t(1));
        QCOMPARE(top[0].revenue, Money::fromMinor(revenueMinor));
        QCOMPARE(top[0].quantity, (water ? 3 : 2) - refunded);
    }

    void topProducts()
    {
        product(QStringLiteral("tea"), 5, true, std::nullopt, std::nullopt, QStringLiteral("شاي"));
        const QString a = order(1, at("2026-03-30 10:00"));
        line(a, QStringLiteral("tea"), 2.7, 12.5, 1.5, 0.25); // 33.75 + 1.5 − 0.25
        line(a, QStringLiteral("gone"), 1, 10);               // its product row was deleted
        // The first instant of the window, which reaches back 30 days from 31 March, so this unit
        // of tea counts. The order a minute earlier must not: its 10000 would put "gone" at the
        // top of the list.
        const QString b = order(1, at("2026-03-01 00:00"));   // 30 calendar days ago
        line(b, QStringLiteral("tea"), 1, 1);
        const QString old = order(1, at("2026-02-28 23:59"));
        line(old, QStringLiteral("gone"), 100, 100);
        for (int i = 0; i < 6; ++i) {
            const QString o = order(1, at("2026-03-20 10:00"));
            // Six more products earning 1 to 6, so that eight compete for five places and the
            // three smallest drop out.
            line(o, QStringLiteral("small-") + QString::number(i), 1, 1 + i);
        }

        const std::vector<TopProductData> top = result(repo()->getTopSellingProducts());
        QCOMPARE(top.size(), size_t(5));
        // The quantities with their decimals: 2.7 and 1 sold.
        QCOMPARE(top[0].name, QStringLiteral("Name tea"));
        QCOMPARE(top[0].nameAr, std::optional<QString>(QStringLiteral("شاي")));
        QCOMPARE(top[0].quantity, 3.7);
        // 2.7 × 12.5 + 1.5 − 0.25 is 35.00, and the single unit at the edge of the window adds
        // 1.00.
        QCOMPARE(top[0].revenue, Money::fromMinor(3600));
        // Without a product row the id stands in for the name and there is no Arabic name. The
        // sale itself still counts and keeps its rank.
        QCOMPARE(top[1], (TopProductData{QStringLiteral("gone"), std::nullopt, 1, Money::fromMinor(1000)}));
        QCOMPARE(top[2].name, QStringLiteral("small-5"));
        QCOMPARE(top[4].name, QStringLiteral("small-3"));
    }

    void orderStatusDistribution()
    {
        for (int i = 0; i < 6; ++i)
            order(1, at("2026-03-30 10:00"), QStringLiteral("completed"));
        order(1, at("2026-03-30 10:00"), QStringLiteral("pending"));
        // A blank status is counted as pending, making three with the two real ones.
        order(1, at("2026-03-30 10:00"), QStringLiteral(""));
        order(1, at("2026-03-01 00:00"), QStringLiteral("pending"));
        order(1, at("2026-03-29 10:00"), QStringLiteral("cancelled"));
        order(1, at("2026-02-28 12:00"), QStringLiteral("cancelled")); // before the window

        const std::vector<OrderStatusData> statuses = result(repo()->getOrderStatusDistribution());
        QCOMPARE(statuses.size(), size_t(3));
        // The shares are of the ten orders inside the window: 6, 3 and 1 give 60, 30 and 10
        // percent, largest first. If the order of 28 February were counted, there would be eleven
        // and no share would come out whole.
        QCOMPARE(statuses[0], (OrderStatusData{QStringLiteral("completed"), 6, 60.0}));
        QCOMPARE(statuses[1], (OrderStatusData{QStringLiteral("pending"), 3, 30.0}));
        QCOMPARE(statuses[2], (OrderStatusData{QStringLiteral("cancelled"), 1, 10.0}));
    }

    void lowStock()
    {
        product(QStringLiteral("ten"), 10);
        product(QStringLiteral("inactive"), 1, false);
        product(QStringLiteral("negative"), -2);
        for (int i = 0; i < 10; ++i)
            product(QStringLiteral("q") + QString::number(i), 9.99 - i * 0.5);
        const QStringList ids = names(result(repo()->getLowStockProducts()));
        QCOMPARE(ids.size(), 10);
        QCOMPARE(ids.front(), QStringLiteral("negative"));
        QVERIFY(!ids.contains(QStringLiteral("ten")));
        QVERIFY(!ids.contains(QStringLiteral("inactive")));
        QVERIFY2(!ids.contains(QStringLiteral("q0")), "the highest of eleven is left out");
    }

    void expiringProducts_data()
    {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("ownExpiry");   // empty: none
        QTest::addColumn<qint64>("alertDays");    // -999: none
        QTest::addColumn<QStringList>("batches"); // "yyyy-MM-dd HH:mm|remaining|deleted"
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("expiry");
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<bool>("expired");

        // The window is counted from today's midnight, not from 10:00, and its end is included: 31
        // March 00:00 plus 30 days is 30 April 00:00. The next row, one minute later, is already
        // outside.
        QTest::newRow("own date 30 days on, no window set")
            << 5.0 << "2026-04-30 00:00" << qint64(-999) << QStringList{} << true << "2026-04-30 00:00" << 30 << false;
        QTest::newRow("a minute past 30 days") << 5.0 << "2026-04-30 00:01" << qint64(-999) << QStringList{} << false << "" << 0 << false;
        QTest::newRow("window 0 means 30") << 5.0 << "2026-04-29 12:00" << qint64(0) << QStringList{} << true << "2026-04-29 12:00" << 29 << false;
        QTest::newRow("negative window means 30")
            << 5.0 << "2026-04-29 12:00" << qint64(-3) << QStringList{} << true << "2026-04-29 12:00" << 29 << false;
        QTest::newRow("window of 7, exactly at its end")
            << 5.0 << "2026-04-07 00:00" << qint64(7) << QStringList{} << true << "2026-04-07 00:00" << 7 << false;
        QTest::newRow("window of 7, a day beyond") << 5.0 << "2026-04-08 00:00" << qint64(7) << QStringList{} << false << "" << 0 << false;
        QTest::newRow("out of stock whatever its batches")
            << 0.0 << "" << qint64(-999) << QStringList{"2026-04-01 00:00|4|0"} << false << "" << 0 << false;
        // The batch of 2 April is deleted and that of 1 April has nothing left, so the earliest
        // one that counts is 5 April. It replaces the product's own date of 20 April and gives 5
        // days.
        QTest::newRow("earliest live batch wins over the own date")
            << 5.0 << "2026-04-20 00:00" << qint64(-999)
            << QStringList{"2026-04-10 00:00|2|0", "2026-04-05 00:00|1|0", "2026-04-02 00:00|1|1", "2026-04-01 00:00|0|0"} << true
            << "2026-04-05 00:00" << 5 << false;
        QTest::newRow("empty batches leave the own date")
            << 5.0 << "2026-04-20 00:00" << qint64(-999) << QStringList{"2026-04-01 00:00|0|0"} << true << "2026-04-20 00:00" << 20
            << false;
        // Days left are counted from midnight, but being expired is judged against the present
        // moment. At 10:00 a date of 09:00 today has 0 days left and is expired, while 18:00 also
        // has 0 and is not.
        QTest::newRow("earlier today") << 5.0 << "2026-03-31 09:00" << qint64(-999) << QStringList{} << true << "2026-03-31 09:00" << 0
                                       << true;
        QTest::newRow("later today") << 5.0 << "2026-03-31 18:00" << qint64(-999) << QStringList{} << true << "2026-03-31 18:00" << 0
                                     << false;
        // The date lies more than one day but less than two before midnight. Part days are cut
        // towards zero, so this gives −1 and not −2.
        QTest::newRow("36 hours before today's midnight")
            << 5.0 << "2026-03-29 11:00" << qint64(-999) << QStringList{} << true << "2026-03-29 11:00" << -1 << true;
        QTest::newRow("no date at all") << 5.0 << "" << qint64(-999) << QStringList{} << false << "" << 0 << false;
    }
    void expiringProducts()
    {
        QFETCH(double, quantity);
        QFETCH(QString, ownExpiry);
        QFETCH(qint64, alertDays);
        QFETCH(QStringList, batches);
        QFETCH(bool, listed);
        QFETCH(QString, expiry);
        QFETCH(int, daysLeft);
        QFETCH(bool, expired);
        product(QStringLiteral("p"), quantity, true, ownExpiry.isEmpty() ? std::nullopt : std::optional<QDateTime>(at(ownExpiry)),
                alertDays == -999 ? std::nullopt : std::optional<qint64>(alertDays));
        for (const QString &b : batches) {
            const QStringList parts = b.split(QLatin1Char('|'));
            // Each entry is the expiry, the remaining quantity and the deleted flag, so
            // "2026-04-02 00:00|1|1" is a deleted batch with one unit left.
            batch(QStringLiteral("p"), at(parts[0]), parts[1].toDouble(), parts[2] == u"1");
        }
        const std::vector<ExpiringProductInfo> found = result(repo()->getExpiringProducts());
        QCOMPARE(found.size(), size_t(listed ? 1 : 0));
        // With nothing listed there is no found[0] to read below.
        if (!listed)
            return;
        QCOMPARE(found[0].product.id, QStringLiteral("p"));
        QCOMPARE(found[0].expiryDate, at(expiry));
        QCOMPARE(found[0].daysLeft, daysLeft);
        QCOMPARE(found[0].isExpired, expired);
    }

    void expiringProductsComeEarliestFirst()
    {
        product(QStringLiteral("late"), 1, true, at("2026-04-20 00:00"));
        product(QStringLiteral("early"), 1, true, at("2026-04-02 00:00"));
        product(QStringLiteral("gone"), 1, false, at("2026-04-01 00:00"));
        // Has no date of its own and takes 10 April from its batch, which must place it between
        // the other two. The order therefore follows the date that applies, not the expiry_date
        // column.
        product(QStringLiteral("batch"), 1);
        batch(QStringLiteral("batch"), at("2026-04-10 00:00"), 1);
        QStringList ids;
        for (const ExpiringProductInfo &info : result(repo()->getExpiringProducts()))
            ids << info.product.id;
        QCOMPARE(ids, (QStringList{"early", "batch", "late"}));
    }

    void monthLength_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("days");
        QTest::newRow("December") << 2025 << 12 << 31;
        QTest::newRow("February of a leap year") << 2028 << 2 << 29;
        QTest::newRow("February") << 2026 << 2 << 28;
        QTest::newRow("April") << 2026 << 4 << 30;
    }
    void monthLength()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, days);
        const QDate first(year, month, 1);
        // Orders at the first instant and in the last minute of the month must land in the first
        // and last day, and the two of 99 just outside must not appear. For December, addMonths(1)
        // moves on into January of the next year.
        order(5, QDateTime(first, QTime(0, 0), Qt::LocalTime));
        order(7, QDateTime(first.addDays(days - 1), QTime(23, 59), Qt::LocalTime));
        order(99, QDateTime(first.addMonths(1), QTime(0, 0), Qt::LocalTime));
        order(99, QDateTime(first.addDays(-1), QTime(23, 59), Qt::LocalTime));
        const std::vector<DailyRevenue> perDay = result(repo()->getDailyRevenue(year, month));
        QCOMPARE(int(perDay.size()), days);
        QCOMPARE(perDay.front().amount.toDouble(), 5.0);
        QCOMPARE(perDay.back().amount.toDouble(), 7.0);
        // Only 5 + 7, so the days between are zero and neither neighbouring month leaked in.
        QCOMPARE(sumOfAll(perDay), 12.0);
    }

    // An approved return stamped exactly at midnight belongs to the day that begins then.
    void returnAtMidnightCountsOnOneDayOnly()
    {
        order(100, at("2026-03-30 12:00"));
        order(100, at("2026-03-31 12:00"));
        salesReturn(10, at("2026-03-31 00:00"));
        // Dated after the clock's present, this return is still shown by the week chart, as −1 on
        // Wednesday, but it is no part of the trend, which ends today.
        salesReturn(1, at("2026-04-01 00:00"));

        const DashboardStatsWithTrend trend = result(repo()->getStatsWithTrend());
        QCOMPARE(trend.salesSeries[5].toDouble(), 100.0);
        QCOMPARE(trend.salesSeries[6].toDouble(), 90.0);
        QCOMPARE(amounts(result(repo()->getWeeklyRevenue(local(2026, 3, 30)))),
                 (QList<double>{100.0, 90.0, -1.0, 0.0, 0.0, 0.0, 0.0}));
        QCOMPARE(result(repo()->getHourlyRevenue(local(2026, 3, 31)))[0].amount.toDouble(), -10.0);
        // Monday's hours add up to its order alone, so the return at the following midnight is not
        // taken off there a second time.
        QCOMPARE(sumOfAll(result(repo()->getHourlyRevenue(local(2026, 3, 30)))), 100.0);
        QCOMPARE(result(repo()->getDailyRevenue(2026, 3))[29].amount.toDouble(), 100.0);
        QCOMPARE(result(repo()->getDailyRevenue(2026, 3))[30].amount.toDouble(), 90.0);
    }

    // A return entered on another day is placed by its return date, in the hourly chart too.
    void hourlyReturnsFollowTheReturnDate()
    {
        order(80, at("2026-03-31 14:10"));
        salesReturn(30, at("2026-03-31 14:30"), QStringLiteral("approved"), at("2026-03-30 09:00"));
        const std::vector<HourlyRevenue> hours = result(repo()->getHourlyRevenue(local(2026, 3, 31)));
        QCOMPARE(hours[14].amount.toDouble(), 50.0);
        // The return was entered at 09:00 on the day before. Hour 9 staying at 0 shows that the
        // hour, like the day, comes from the return date: 80 − 30 is taken in hour 14.
        QCOMPARE(hours[9].amount.toDouble(), 0.0);
    }

    // Sunday 29 March has 23 hours; the windows keep to the calendar all the same.
    void daysAreCalendarDaysAcrossTheClockChange()
    {
        // These times sit where counting in blocks of 24 hours goes wrong. Seven such days from
        // Monday 23 March end at 01:00 on the 30th and would take in the 17; seven back from the
        // 30th begin at 23:00 on the 22nd and would take in the 19.
        order(11, at("2026-03-28 23:30"));
        order(13, at("2026-03-29 23:30"));
        order(17, at("2026-03-30 00:30"));
        order(19, at("2026-03-22 23:30"));

        const DashboardStatsWithTrend trend = result(repo()->getStatsWithTrend());
        // Index 0 is 25 March, so 11, 13 and 17 belong to the 28th, 29th and 30th at indexes 3 to
        // 5.
        QCOMPARE(trend.salesSeries, (std::vector<Money>{Money(), Money(), Money(), Money::fromMinor(1100), Money::fromMinor(1300),
                                                        Money::fromMinor(1700), Money()}));
        QCOMPARE(amounts(result(repo()->getWeeklyRevenue(local(2026, 3, 23)))),
                 (QList<double>{0.0, 0.0, 0.0, 0.0, 0.0, 11.0, 13.0}));
        const std::vector<HourlyRevenue> sunday = result(repo()->getHourlyRevenue(local(2026, 3, 29, 15)));
        // The index is the hour on the wall clock. Only 22 and a half hours have passed since
        // midnight at 23:30 on this day, so counting elapsed hours would put the 13 at index 22.
        QCOMPARE(sunday[23].amount.toDouble(), 13.0);
        QCOMPARE(sumOfAll(sunday), 13.0);
    }

private:
    // Used beside checks of single days or hours: when the total equals the amounts expected
    // there, nothing was counted in the other entries, barring amounts that cancel out.
    static double sumOfAll(const std::vector<DailyRevenue> &days)
    {
        double total = 0;
        for (const DailyRevenue &d : days)
            total += d.amount.toDouble();
        return total;
    }
    static double sumOfAll(const std::vector<HourlyRevenue> &hours)
    {
        double total = 0;
        for (const HourlyRevenue &h : hours)
            total += h.amount.toDouble();
        return total;
    }

    // The low-stock and expiry reads take the active products in one pass of the table, never
    // through the index of active flags, which nearly every product shares: walked, it reads as
    // many rows and looks each one up again.
    void productReadsNeverWalkTheActiveFlagsIndex_data()
    {
        QTest::addColumn<bool>("lowStock"); // else the expiring products
        QTest::newRow("low stock") << true;
        QTest::newRow("expiring") << false;
    }
    void productReadsNeverWalkTheActiveFlagsIndex()
    {
        QFETCH(bool, lowStock);
        product("p-1", 1, true, local(2026, 4, 2));
        SqliteSession::recordStatements(true);
        if (lowStock)
            QCOMPARE(result(repo()->getLowStockProducts()).size(), size_t(1));
        else
            QCOMPARE(result(repo()->getExpiringProducts()).size(), size_t(1));
        const QStringList statements = SqliteSession::recordedStatements();
        SqliteSession::recordStatements(false);
        int checked = 0;
        for (const QString &sql : statements) {
            if (!sql.startsWith(QLatin1String("SELECT"))
                || (!sql.contains(QLatin1String("FROM \"products\"")) && !sql.contains(QLatin1String("FROM products"))))
                continue;
            ++checked;
            const auto plan = result(
                db()->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, SqlArgs(size_t(sql.count(QLatin1Char('?'))))).get());
            for (const QueryRow &row : plan) {
                const QString detail = row.read<QString>(u"detail");
                QVERIFY2(!detail.contains(QLatin1String("active=")), qPrintable(detail + QStringLiteral(" in ") + sql));
            }
        }
        QCOMPARE(checked, 1);
    }
};

VELMORA_TEST_GUILESS_MAIN(DashboardRepositoryTest)
#include "tst_dashboard_repository.moc"
