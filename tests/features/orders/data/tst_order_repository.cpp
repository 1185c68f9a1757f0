// The order reads on a temporary database: today's figures (month to date when today has none,
// refunds included), the watched list with its search and whole-day bounds, one order with its
// lines, and the count of pending orders the shell shows.
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "features/orders/data/order_repository.h"
#include "features/orders/providers/order_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Wednesday 15 May 2024, 14:00 local time.
QDateTime ordersLocalNoon()
{
    // The rows below are laid around this instant: today is 15 May and the month starts on 1 May.
    // Local time keeps those day bounds the same whatever time zone the machine is in.
    return QDateTime(QDate(2024, 5, 15), QTime(14, 0), Qt::LocalTime);
}

} // namespace

class OrderRepositoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Takes the place of the real clock in the scope, so that "today" does not depend on the day
    // the test runs. It is set once in init() and no test moves it.
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    std::shared_ptr<OrderRepository> orders() { return _scope->read(orderRepositoryProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // The time is stored as whole seconds since the epoch. The plain statement does not say which
    // table it writes, which matters to a test that is already watching the orders.
    void addOrder(const QString &id, double amount, const QDateTime &at, const QString &status = QStringLiteral("completed"))
    {
        exec(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES (?, ?, ?, ?)"),
             {id, amount, status, at.toSecsSinceEpoch()});
    }
    // The line's id is the order's id and the product name joined, so one order needs a different
    // name for each line added this way.
    void addLine(const QString &order, const QString &name)
    {
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES (?, ?, 'p', ?, 1, 1)"),
             {QString(order + QLatin1Char('-') + name), order, name});
    }
    // Keeps the order of the rows, so comparing the result checks the sorting as well as the
    // selection.
    QStringList idsOf(const std::vector<Order> &rows)
    {
        QStringList ids;
        for (const Order &o : rows)
            ids << o.id;
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _clock = std::make_shared<ManualClock>(ordersLocalNoon().toUTC());
        // The override's value is cast to the Clock base, the type under which the provider's
        // readers see it.
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
    }
    void cleanup()
    {
        // _scope is null when init() stopped at its QVERIFY, and the database is closed only if
        // the test read it. Closing comes before the scope is dropped, and the environment goes
        // last.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    void todayStats_data()
    {
        QTest::addColumn<QStringList>("orders"); // "amount@yyyy-MM-dd HH:mm", local time
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("average");
        // The day runs from its midnight up to but not including the next: 00:00 and 23:59 on the
        // 15th count, 00:00 on the 16th does not. 10.10 + 20.20 = 30.30, and half of that is
        // 15.15.
        QTest::newRow("today only") << QStringList{"10.10@2024-05-15 00:00", "20.20@2024-05-15 23:59", "99@2024-05-14 12:00",
                                                   "99@2024-05-16 00:00"}
                                    << 2 << 30.30 << 15.15;
        // With nothing on the 15th the figures go back to 1 May 00:00: 0.10 + 0.20 = 0.30 over two
        // orders. The last minute of April stays out.
        QTest::newRow("no orders today: month to date")
            << QStringList{"0.10@2024-05-01 00:00", "0.20@2024-05-14 23:00", "50@2024-04-30 23:59"} << 2 << 0.30 << 0.15;
        // The refund counts as an order and lowers the sum: 30 - 12.5 = 17.5, averaged over two.
        // Since today has orders, the 99 of 2 May is not added.
        QTest::newRow("a refund today lowers revenue")
            << QStringList{"30@2024-05-15 09:00", "-12.5@2024-05-15 10:00", "99@2024-05-02 10:00"} << 2 << 17.5 << 8.75;
        // With no orders the average is zero, not a division by a count of zero.
        QTest::newRow("nothing this month") << QStringList{"50@2024-04-30 23:59"} << 0 << 0.0 << 0.0;
    }
    void todayStats()
    {
        QFETCH(QStringList, orders);
        QFETCH(int, count);
        QFETCH(double, total);
        QFETCH(double, average);
        int n = 0;
        for (const QString &order : orders) {
            const QStringList parts = order.split(u'@');
            const QDateTime at = QDateTime::fromString(parts.at(1), QStringLiteral("yyyy-MM-dd HH:mm"));
            ++n;
            // The second order of a row is cancelled, yet the expected figures include it: these
            // statistics take orders of any status, unlike a customer's balance.
            addOrder(QStringLiteral("o-") + QString::number(n), parts.at(0).toDouble(), at,
                     n == 2 ? QStringLiteral("cancelled") : QStringLiteral("completed"));
        }
        // The fetched column named orders hides the member function, hence this->.
        const TodayOrderStats stats = result(this->orders()->getTodayStats());
        QCOMPARE(stats.orderCount, count);
        QCOMPARE(stats.totalRevenue, Money::fromDouble(total));
        QCOMPARE(stats.averageOrder, Money::fromDouble(average));
    }

    void watchAllFilters_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QStringList>("ids");
        const QDate none;
        QTest::newRow("everything, newest first") << "" << "" << none << none << QStringList{"ORD-ccc", "ord-bbb", "ord-aaa"};
        QTest::newRow("id fragment in any case") << "Ord-B" << "" << none << none << QStringList{"ord-bbb"};
        QTest::newRow("product name fragment") << "TEA" << "" << none << none << QStringList{"ORD-ccc", "ord-aaa"};
        QTest::newRow("status") << "" << "pending" << none << none << QStringList{"ord-bbb"};
        // Both bounds are the 14th: ord-aaa, one second before that day, and ORD-ccc, at the
        // midnight that ends it, both fall outside.
        QTest::newRow("whole end day, not the next") << "" << "" << QDate(2024, 5, 14) << QDate(2024, 5, 14) << QStringList{"ord-bbb"};
        QTest::newRow("start day from its midnight") << "" << "" << QDate(2024, 5, 15) << none << QStringList{"ORD-ccc"};
    }
    void watchAllFilters()
    {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QStringList, ids);
        // The three times sit at the edges of days, so a bound that is off by a second or leaves
        // out the last day shows in the date rows.
        addOrder(QStringLiteral("ord-aaa"), 1, QDateTime(QDate(2024, 5, 13), QTime(23, 59, 59)));
        addOrder(QStringLiteral("ord-bbb"), 1, QDateTime(QDate(2024, 5, 14), QTime(23, 59)), QStringLiteral("pending"));
        addOrder(QStringLiteral("ORD-ccc"), 1, QDateTime(QDate(2024, 5, 15), QTime(0, 0)));
        addLine(QStringLiteral("ord-aaa"), QStringLiteral("Green tea"));
        addLine(QStringLiteral("ORD-ccc"), QStringLiteral("Tea cups"));
        addLine(QStringLiteral("ord-bbb"), QStringLiteral("Coffee"));

        // Empty until the first delivery, which tells "nothing has arrived yet" from "an empty
        // list arrived". Declared before the subscription, it also outlives the callback that
        // writes to it.
        std::optional<std::vector<Order>> delivered;
        // An invalid date or an empty text in the table stands for a filter that is not given, and
        // is passed as nullopt.
        WatchSubscription watch = orders()->watchAll(start.isValid() ? std::optional<QDate>(start) : std::nullopt,
                                                     end.isValid() ? std::optional<QDate>(end) : std::nullopt,
                                                     search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                                     status.isEmpty() ? std::nullopt : std::optional<QString>(status),
                                                     [&delivered](std::vector<Order> rows) { delivered = std::move(rows); });
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(idsOf(*delivered), ids);
    }

    // A line added later is searched too: the list follows the lines as well as the orders.
    void watchAllFollowsTheLines()
    {
        addOrder(QStringLiteral("ord-aaa"), 1, ordersLocalNoon());
        std::optional<std::vector<Order>> delivered;
        WatchSubscription watch = orders()->watchAll(std::nullopt, std::nullopt, QStringLiteral("mint"), std::nullopt,
                                                     [&delivered](std::vector<Order> rows) { delivered = std::move(rows); });
        // The first, empty result has to arrive before the line is inserted; otherwise the match
        // below could come from the first read and prove nothing about following changes.
        QTRY_VERIFY(delivered.has_value());
        QVERIFY(delivered->empty());
        // The insert goes through the typed table and not addLine(), whose plain statement names
        // no changed table. The lambda is a temporary, so the coroutine takes the database as a
        // parameter: a capture would be gone once the lambda is.
        finish([](std::shared_ptr<AppDatabase> db) -> QCoro::Task<void> {
            auto insert = db->into(db->orderItems()).insert(OrderItemsCompanion::insert(
                QStringLiteral("l-1"), QStringLiteral("ord-aaa"), QStringLiteral("p"), QStringLiteral("Mint"), 1, 1));
            co_await insert;
        }(db()));
        QTRY_COMPARE(idsOf(*delivered), QStringList{QStringLiteral("ord-aaa")});
    }

    void orderWithItems()
    {
        QVERIFY(!result(orders()->getOrderWithItems(QStringLiteral("missing"))).has_value());
        addOrder(QStringLiteral("bare"), 5, ordersLocalNoon());
        // An order without lines must still be found, with an empty list, and so differ from a
        // missing id, which gives no value at all.
        const std::optional<OrderWithItems> bare = result(orders()->getOrderWithItems(QStringLiteral("bare")));
        QVERIFY(bare.has_value());
        QCOMPARE(bare->order.orderAmount, 5.0);
        QVERIFY(bare->items.empty());
        addOrder(QStringLiteral("full"), 2, ordersLocalNoon());
        addLine(QStringLiteral("full"), QStringLiteral("A"));
        addLine(QStringLiteral("full"), QStringLiteral("B"));
        QCOMPARE(result(orders()->getOrderWithItems(QStringLiteral("full")))->items.size(), size_t(2));
    }

    // The card's figures: a line's discount is the whole line's, and an order without lines has none.
    void cardFigures()
    {
        addOrder(QStringLiteral("o"), 40, ordersLocalNoon());
        // The first line earns 3 * (10 - 6) - 3 = 9.00, its discount taken once and not per unit.
        // The second loses 1.5 * (5 - 4) = 1.50, so the profit is 7.50. Both lines are named Tea,
        // so the name check does not hang on which comes first.
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price, discount) "
                            "VALUES ('l1', 'o', 'p', 'Tea', 3, 10, 6, 3), ('l2', 'o', 'q', 'Tea', 1.5, 4, 5, 0)"));
        QCOMPARE(result(orders()->getOrderProfit(QStringLiteral("o"))), Money::fromMinor(900 - 150));
        // The item count is the sum of the quantities, 3 + 1.5, and not the number of lines, so it
        // can be a fraction.
        QCOMPARE(result(orders()->getItemCount(QStringLiteral("o"))), 4.5);
        QCOMPARE(result(orders()->getFirstProductName(QStringLiteral("o"))), std::optional<QString>(QStringLiteral("Tea")));
        addOrder(QStringLiteral("bare"), 5, ordersLocalNoon());
        QCOMPARE(result(orders()->getOrderProfit(QStringLiteral("bare"))), Money::zero());
        QCOMPARE(result(orders()->getItemCount(QStringLiteral("bare"))), 0.0);
        QVERIFY(!result(orders()->getFirstProductName(QStringLiteral("bare"))).has_value());
    }

    void pendingCountFollowsTheOrders()
    {
        auto count = _scope->notifier(pendingOrdersCountProvider);
        // The state has no value until the first count arrives, so even the zero has to be waited
        // for.
        QTRY_COMPARE(count->state(), std::optional<int>(0));
        addOrder(QStringLiteral("a"), 1, ordersLocalNoon(), QStringLiteral("pending"));
        // Sets the status the row already has: its purpose is to name orders as changed, which
        // addOrder() does not do, so that the watched count is read again.
        result(db()->customUpdate(QStringLiteral("UPDATE orders SET order_status = 'pending' WHERE id = 'a'"), {}, TableSet{"orders"}));
        QTRY_COMPARE(count->state(), std::optional<int>(1));
        // The status is compared exactly: a capital P is another status.
        result(db()->customUpdate(QStringLiteral("INSERT INTO orders (id, order_amount, order_status) VALUES ('b', 1, 'Pending'), "
                                                 "('c', 1, 'pending')"),
                                  {}, TableSet{"orders"}));
        QTRY_COMPARE(count->state(), std::optional<int>(2));
        // Moves every order out of pending, which checks that the count also falls, from two back
        // to zero.
        result(db()->customUpdate(QStringLiteral("UPDATE orders SET order_status = 'confirmed'"), {}, TableSet{"orders"}));
        QTRY_COMPARE(count->state(), std::optional<int>(0));
    }
};

VELMORA_TEST_GUILESS_MAIN(OrderRepositoryTest)
#include "tst_order_repository.moc"
