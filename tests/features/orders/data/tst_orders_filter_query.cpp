// The order list's filter query on a temporary database: every row condition, the customer and
// product groups resolved through contacts, products and lines, the search, the amount sorts, the
// count the filter sheet shows, id sets past SQLite's limit on variables, and rows that stay live.
#include "core/db/database_test_support.h"
#include "features/orders/data/orders_filter_query.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

// Runs the order list's filter query against a migrated temporary database holding four known
// orders, and compares the ids that come back, order included. Before a test function or data row,
// init builds the environment, the provider scope and the shop, and cleanup closes the database
// and drops them again, so writes in one test can't reach the next. Most cases go through
// firstList, which subscribes, waits for the first delivery and lets the subscription go. The
// later tests hold their subscriptions open to check recounts, live rows and the release of the id
// sets kept in a temporary table.
Q_DECLARE_METATYPE(velmora::OrdersFilterState)

namespace {

// Builds a local time in May 2024. Stored rows and filter bounds both come from here, so they are
// compared in the same zone whatever the machine's setting. Rows are stored as whole seconds since
// the epoch, which is why seconds are the finest step offered.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute, second), Qt::LocalTime);
}

// TextFilter is filled by position, the mode before the query, so the arguments swap places here.
TextFilter text(const char *query, TextMatchMode mode = TextMatchMode::contains)
{
    return TextFilter{mode, QString::fromUtf8(query)};
}

// Numbers the ids from 0, so manyIds("k-", 3) gives k-0, k-1 and k-2, and an n of 0 gives an empty
// list. The prefixes the tests pass yield no id that exists in the shop.
QStringList manyIds(const char *prefix, int n)
{
    QStringList ids;
    for (int i = 0; i < n; ++i)
        ids << QString::fromLatin1(prefix) + QString::number(i);
    return ids;
}

} // namespace

class OrdersFilterQueryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Declared after _env so that it is destroyed first, the same order cleanup follows.
    std::unique_ptr<ProviderScope> _scope;

    // Needs a live _scope, so it can be called only between init and cleanup.
    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    // Unlike exec, hands over the name of the changed table along with the write. The tests that
    // wait for a second delivery write through this one. A write to another table would need that
    // table named instead.
    void update(const QString &sql, SqlArgs args = {})
    {
        result(db()->customUpdate(sql, std::move(args), TableSet{QStringLiteral("orders")}));
    }

    // Keeps the order of the rows, so a comparison with an expected list checks the sorting as
    // well as the membership.
    static QStringList idsOf(const std::vector<Order> &rows)
    {
        QStringList ids;
        for (const Order &o : rows)
            ids << o.id;
        return ids;
    }

    // Four sales: Ali's two (one with two tea lines), Sara's, and one of a contact who only
    // supplies. Their ids tell them apart in the tables below.
    void addShop()
    {
        // c-supp is named to match a search for "ali" while not being a customer, which separates
        // a match on the name from a match on a customer's name.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer, is_supplier) VALUES "
                            "('c-ali', 'Ali Hassan', 1, 0), ('c-sara', 'Sara', 1, 0), ('c-supp', 'Ali Supplies', 0, 1)"));
        exec(QStringLiteral("INSERT INTO products (id, name, category_id, brand_id, unit_id, selling_price) VALUES "
                            "('p-tea', 'Green tea', 'k-drink', 'b-a', 'u-box', 5), ('p-mug', 'Mug', 'k-ware', 'b-a', 'u-pc', 5), "
                            "('p-cup', 'Cup', 'k-ware', 'b-b', 'u-pc', 5)"));
        // The optional fields become SQL nulls when unset: o2 has no server id, and it alone has a
        // coupon.
        struct Row {
            const char *id;
            std::optional<QString> serverId;
            double amount;
            const char *status, *customer, *payment, *source, *returnStatus;
            bool synced;
            std::optional<QString> coupon;
            QDateTime created;
        };
        // By creation time the order is o3, o2, o4, o1, and by falling amount o2, o4, o1, o3, so
        // the default order and the amount sorts can't be mistaken for each other. o2 and o3 lie
        // 30 seconds apart across midnight for the date cases.
        const Row rows[] = {
            {"o1-aaaa", QStringLiteral("512"), 50, "pending", "c-ali", "cash", "pos", "none", true, std::nullopt, at(10, 10, 0)},
            {"o2-bbbb", std::nullopt, 200, "confirmed", "c-sara", "card", "pos_web", "partial", false, QStringLiteral("SAVE"),
             at(12, 23, 59, 30)},
            {"o3-cccc", QStringLiteral("9001"), 10, "delivered", "c-ali", "cash", "pos", "full", true, std::nullopt, at(13, 0, 0)},
            {"o4-dddd", QStringLiteral("77"), 75, "cancelled", "c-supp", "bank_transfer", "online_store", "none", true,
             std::nullopt, at(11, 9, 0)},
        };
        for (const Row &r : rows) {
            // The values are bound by position and must stay in the order of the column list.
            exec(QStringLiteral("INSERT INTO orders (id, server_id, order_amount, order_status, customer_id, payment_method, "
                                "source, return_status, synced, coupon_code, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {QString::fromLatin1(r.id), r.serverId ? SqlValue(*r.serverId) : SqlValue(), r.amount,
                  QString::fromLatin1(r.status), QString::fromLatin1(r.customer), QString::fromLatin1(r.payment),
                  QString::fromLatin1(r.source), QString::fromLatin1(r.returnStatus), r.synced,
                  r.coupon ? SqlValue(*r.coupon) : SqlValue(), r.created.toSecsSinceEpoch()});
        }
        // o1 has two lines of the same product, so a query that joined the lines without removing
        // duplicates would list it twice. The line totals add up to the order amounts, for example
        // 25 + 25 = 50 for o1.
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                            "('l1', 'o1-aaaa', 'p-tea', 'Green tea', 1, 25), ('l2', 'o1-aaaa', 'p-tea', 'Green tea', 1, 25), "
                            "('l3', 'o2-bbbb', 'p-mug', 'Mug', 1, 200), ('l4', 'o3-cccc', 'p-tea', 'Green tea', 1, 5), "
                            "('l5', 'o3-cccc', 'p-mug', 'Mug', 1, 5), ('l6', 'o4-dddd', 'p-cup', 'Cup', 1, 75)"));
    }

    // Returns the first list delivered, or an empty one if the query failed or the wait ran out.
    // The two optionals are declared before the subscription because its callbacks refer to them,
    // and locals are destroyed in reverse order.
    std::vector<Order> firstList(const OrdersFilterState &filter, std::optional<QString> search = std::nullopt)
    {
        std::optional<std::vector<Order>> delivered;
        std::optional<QString> failure;
        WatchSubscription watch = OrdersFilterQuery::watchMatching(
            db(), filter, std::move(search), [&delivered](std::vector<Order> rows) { delivered = std::move(rows); },
            [&failure](std::exception_ptr e) {
                // An exception_ptr can't be inspected directly; rethrowing it is how its message
                // is reached.
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception &x) {
                    failure = QString::fromUtf8(x.what());
                }
            });
        // QTRY_VERIFY leaves its function with a plain return, which would not compile in one that
        // returns a vector, so it sits in a lambda called on the spot. After a timeout the test is
        // already marked as failed and the code below still runs. Waiting on failure as well ends
        // the wait as soon as an error arrives.
        [&] { QTRY_VERIFY(delivered || failure); }();
        if (failure)
            qWarning("the list failed: %s", qPrintable(*failure));
        return delivered.value_or(std::vector<Order>{});
    }

    // Counts the ids now held for filters. A temporary table belongs to one SQLite connection and
    // must exist before it can be selected from, so the tests call this after running a query with
    // id sets. COUNT without grouping gives one row even for an empty table, so front() has
    // something to read.
    qint64 temporaryRows()
    {
        const auto rows = result(db()->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM temp.order_filter_ids")).get());
        return rows.front().read<qint64>(u"n");
    }

private Q_SLOTS:
    // Runs before each data row too, not just once per function. The copied database has to be in
    // place before addShop reads the provider, and a failed copy returns here with no scope made.
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        addShop();
    }
    void cleanup()
    {
        // Asks whether the provider exists before reading it, and waits for the close to finish
        // before the scope and then the environment are dropped.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    void matching_data()
    {
        QTest::addColumn<OrdersFilterState>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("ids");
        // The rows below start from this empty filter, so each names just the criteria it is
        // about.
        const OrdersFilterState none = OrdersFilterState::empty();
        const QStringList newestFirst{"o3-cccc", "o2-bbbb", "o4-dddd", "o1-aaaa"};
        QTest::newRow("nothing set: every order, newest first") << none << "" << newestFirst;
        // The blanks are not an empty string, so they do reach the query as a search, and it is
        // the query that must treat them as no search.
        QTest::newRow("a search of blanks is none") << none << "   " << newestFirst;
        QTest::newRow("sort desc") << none.copyWith({.sort = AmountSort::desc}) << "" << QStringList{"o2-bbbb", "o4-dddd", "o1-aaaa", "o3-cccc"};
        // Leaves out o4 by its payment method. Sorted as text, the three amounts would come out as
        // 50, 200, 10; sorted as numbers they are 200, 50, 10.
        QTest::newRow("sort desc of 50, 200 and 10")
            << none.copyWith({.paymentMethods = QStringList{"cash", "card"}, .sort = AmountSort::desc})
            << "" << QStringList{"o2-bbbb", "o1-aaaa", "o3-cccc"};
        QTest::newRow("sort asc") << none.copyWith({.sort = AmountSort::asc}) << "" << QStringList{"o3-cccc", "o1-aaaa", "o4-dddd", "o2-bbbb"};
        QTest::newRow("status") << none.copyWith({.status = QStringLiteral("pending")}) << "" << QStringList{"o1-aaaa"};
        // Here "none" is a stored status to match, not the absence of a condition.
        QTest::newRow("return status none") << none.copyWith({.returnStatus = QStringLiteral("none")}) << ""
                                            << QStringList{"o4-dddd", "o1-aaaa"};
        QTest::newRow("sources") << none.copyWith({.sources = QStringList{"pos_web", "online_store"}}) << ""
                                 << QStringList{"o2-bbbb", "o4-dddd"};
        QTest::newRow("unsynced only") << none.copyWith({.syncFlag = TernaryFlag::no}) << "" << QStringList{"o2-bbbb"};
        QTest::newRow("with a coupon") << none.copyWith({.couponFlag = TernaryFlag::yes}) << "" << QStringList{"o2-bbbb"};
        QTest::newRow("without a coupon") << none.copyWith({.couponFlag = TernaryFlag::no}) << ""
                                          << QStringList{"o3-cccc", "o4-dddd", "o1-aaaa"};
        // Both bounds equal an existing amount, 50 for o1 and 75 for o4, so an exclusive
        // comparison at either end would lose a row.
        QTest::newRow("amounts inclusive") << none.copyWith({.amountRange = AmountRange{50.0, 75.0}}) << ""
                                           << QStringList{"o4-dddd", "o1-aaaa"};
        // o2 was created at 23:59:30 and is inside; o3 came one second after the upper bound and
        // is outside.
        QTest::newRow("23:59 of the last day in, 00:00 the next day out")
            << none.copyWith({.dateRange = DateRange{at(12, 0, 0), at(12, 23, 59, 59)}}) << "" << QStringList{"o2-bbbb"};
        QTest::newRow("the start instant is in") << none.copyWith({.dateRange = DateRange{at(13, 0, 0), std::nullopt}}) << ""
                                                 << QStringList{"o3-cccc"};
        QTest::newRow("starts with matches the server id") << none.copyWith({.orderNumber = text("51", TextMatchMode::startsWith)})
                                                           << "" << QStringList{"o1-aaaa"};
        // The text equals the local id of o3 except for case, while its server id is 9001, so both
        // ids are tried.
        QTest::newRow("equals, any case") << none.copyWith({.orderNumber = text("O3-CCCC", TextMatchMode::equals)}) << ""
                                          << QStringList{"o3-cccc"};
        QTest::newRow("not contains the local id") << none.copyWith({.orderNumber = text("bbbb", TextMatchMode::notContains)})
                                                   << "" << QStringList{"o3-cccc", "o4-dddd", "o1-aaaa"};
        // o3 drops out through its server id 9001. o2 has no server id and must stay: in SQL a NOT
        // LIKE on null is null, which would drop the row unless nulls are handled.
        QTest::newRow("not contains the server id") << none.copyWith({.orderNumber = text("900", TextMatchMode::notContains)})
                                                    << "" << QStringList{"o2-bbbb", "o4-dddd", "o1-aaaa"};
        QTest::newRow("a customer's name") << none.copyWith({.customerName = text("ali")}) << "" << QStringList{"o3-cccc", "o1-aaaa"};
        // The name resolves to no customer at all. An empty resolved set has to mean no orders,
        // not a missing condition that lets all of them through.
        QTest::newRow("a name matching only a non-customer") << none.copyWith({.customerName = text("supplies")}) << ""
                                                             << QStringList{};
        QTest::newRow("picked customers narrowed by a name")
            << none.copyWith({.customerIds = QStringList{"c-ali", "c-sara"}, .customerName = text("sar")}) << ""
            << QStringList{"o2-bbbb"};
        // A picked id is taken as it is, even for a contact who is not a customer; the customer
        // restriction applies to the search by name.
        QTest::newRow("picked customers") << none.copyWith({.customerIds = QStringList{"c-supp"}}) << "" << QStringList{"o4-dddd"};
        QTest::newRow("a picked product") << none.copyWith({.productIds = QStringList{"p-tea"}}) << ""
                                          << QStringList{"o3-cccc", "o1-aaaa"};
        QTest::newRow("a category") << none.copyWith({.categoryIds = QStringList{"k-ware"}}) << ""
                                    << QStringList{"o3-cccc", "o2-bbbb", "o4-dddd"};
        QTest::newRow("a category no product is in") << none.copyWith({.categoryIds = QStringList{"k-none"}}) << "" << QStringList{};
        // Brand b-a alone would also cover the mug and bring in o2. Together with unit u-box just
        // the tea is left, so the criteria within the product group narrow each other.
        QTest::newRow("a brand and a unit") << none.copyWith({.brandIds = QStringList{"b-a"}, .unitIds = QStringList{"u-box"}}) << ""
                                            << QStringList{"o3-cccc", "o1-aaaa"};
        QTest::newRow("a product name among picked products")
            << none.copyWith({.productIds = QStringList{"p-mug", "p-cup"}, .productName = text("cu", TextMatchMode::startsWith)})
            << "" << QStringList{"o4-dddd"};
        // c-ali has o1 and o3, the mug is on o2 and o3, and the overlap is o3.
        QTest::newRow("customers with products: the intersection")
            << none.copyWith({.customerIds = QStringList{"c-ali"}, .productIds = QStringList{"p-mug"}}) << "" << QStringList{"o3-cccc"};
        QTest::newRow("customer and product groups with row conditions")
            << none.copyWith({.status = QStringLiteral("pending"), .customerName = text("ali"), .productName = text("tea")}) << ""
            << QStringList{"o1-aaaa"};
        // Matches regardless of case, and o1 appears once although both of its lines match.
        QTest::newRow("search on a line's product name") << none << "GREEN" << QStringList{"o3-cccc", "o1-aaaa"};
        // The surrounding blanks are trimmed before matching; with them kept, 9001 would not
        // contain the text.
        QTest::newRow("search on the server id") << none << " 900 " << QStringList{"o3-cccc"};
        QTest::newRow("search with a filter") << none.copyWith({.status = QStringLiteral("confirmed")}) << "mug" << QStringList{"o2-bbbb"};
    }
    void matching()
    {
        QFETCH(OrdersFilterState, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, ids);
        // An empty search column stands for no search and is passed as nullopt.
        QCOMPARE(idsOf(firstList(filter, search.isEmpty() ? std::nullopt : std::optional<QString>(search))), ids);
    }

    // The count the filter sheet shows is the number of orders, not of their lines.
    void countCountsOrders()
    {
        std::optional<int> count;
        // Tea is on three lines, two in o1 and one in o3, so counting lines would give 3 instead
        // of 2.
        const OrdersFilterState tea = OrdersFilterState::empty().copyWith({.productIds = QStringList{"p-tea"}});
        WatchSubscription watch = OrdersFilterQuery::watchMatchCount(db(), tea, [&count](int n) { count = n; });
        QTRY_COMPARE(count, std::optional<int>(2));
        count.reset();
        WatchSubscription all = OrdersFilterQuery::watchMatchCount(db(), OrdersFilterState::empty(), [&count](int n) { count = n; });
        QTRY_COMPARE(count, std::optional<int>(4));
        // The open subscription has to recount by itself, from four to three, with no new call.
        update(QStringLiteral("DELETE FROM orders WHERE id = 'o4-dddd'"));
        QTRY_COMPARE(count, std::optional<int>(3));
    }

    // Thousands of picked ids: past the variables one statement may bind, and never in its text.
    void idSetsOfAnySize()
    {
        // The existing ids come last, after 2500 and 5000 that match nothing, so a set cut short
        // would lose them and give an empty list. c-ali has o1 and o3, and the mug narrows that to
        // o3.
        const OrdersFilterState f = OrdersFilterState::empty().copyWith(
            {.customerIds = manyIds("c-gone-", 2500) << QStringLiteral("c-ali"),
             .productIds = manyIds("p-gone-", 5000) << QStringLiteral("p-mug")});
        QCOMPARE(idsOf(firstList(f)), QStringList{QStringLiteral("o3-cccc")});
        // Combines a name with 1201 categories: "u" is in Mug and Cup but not in Green tea, and
        // both of those are in k-ware.
        const OrdersFilterState names = OrdersFilterState::empty().copyWith(
            {.productName = text("u"), .categoryIds = manyIds("k-", 1200) << QStringLiteral("k-ware")});
        QCOMPARE(idsOf(firstList(names)), (QStringList{QStringLiteral("o3-cccc"), QStringLiteral("o2-bbbb"), QStringLiteral("o4-dddd")}));
        // Each held set is let go once its query or its list is done with it.
        QTRY_COMPARE(temporaryRows(), qint64(0));
    }

    // Inside the resolved set the rows are live; the set itself is what it was when subscribed.
    void rowsInsideTheSetStayLive()
    {
        std::optional<std::vector<Order>> delivered;
        // Ali's orders start at 50 for o1 and 10 for o3, so o1 leads.
        const OrdersFilterState ali = OrdersFilterState::empty().copyWith({.customerIds = QStringList{"c-ali"}, .sort = AmountSort::desc});
        WatchSubscription watch = OrdersFilterQuery::watchMatching(db(), ali, std::nullopt,
                                                                   [&delivered](std::vector<Order> rows) { delivered = std::move(rows); });
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(idsOf(*delivered), (QStringList{QStringLiteral("o1-aaaa"), QStringLiteral("o3-cccc")}));
        // Cleared so that the next wait is met by a fresh delivery and not by the list already
        // checked.
        delivered.reset();
        // Raises o3 from 10 to 99, past the 50 of o1, so the new list must show both the changed
        // field and the changed order.
        update(QStringLiteral("UPDATE orders SET order_amount = 99, order_status = 'confirmed' WHERE id = 'o3-cccc'"));
        QTRY_VERIFY(delivered.has_value());
        QCOMPARE(idsOf(*delivered), (QStringList{QStringLiteral("o3-cccc"), QStringLiteral("o1-aaaa")}));
        QCOMPARE(delivered->front().orderStatus, QStringLiteral("confirmed"));
        // The ids stay in the temporary table while the subscription is open, since later runs of
        // the list still need them. Closing it lets them go, and the check after that polls, so
        // the release may finish later.
        QVERIFY(temporaryRows() > 0);
        watch.close();
        QTRY_COMPARE(temporaryRows(), qint64(0));
    }

    void aClosedDatabaseIsReportedNotThrownLater()
    {
        QCoro::waitFor(db()->close());
        std::optional<QString> failure;
        // Declared outside the try block so that the subscription outlives it; inside, it would be
        // gone before a late error could arrive.
        WatchSubscription watch;
        try {
            // A customer name makes the query look up contacts before it can list orders.
            watch = OrdersFilterQuery::watchMatching(db(), OrdersFilterState::empty().copyWith({.customerName = text("a")}),
                                                     std::nullopt, [](std::vector<Order>) {},
                                                     [&failure](std::exception_ptr) { failure = QStringLiteral("failed"); });
        } catch (const std::exception &) {
            // An exception straight from the call is accepted as well as one through the callback.
            // What fails the test is silence until the wait runs out.
            failure = QStringLiteral("thrown");
        }
        QTRY_VERIFY(failure.has_value());
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below for its slots to be found.
VELMORA_TEST_GUILESS_MAIN(OrdersFilterQueryTest)
#include "tst_orders_filter_query.moc"
