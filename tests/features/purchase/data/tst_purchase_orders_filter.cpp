// The purchase order filter on a temporary database: which orders each criterion lists and counts,
// how the supplier and product criteria narrow them, how the list follows changes of the orders and
// of their lines, the groups the state counts, and its saved form.
#include "core/db/database_test_support.h"
#include "core/platform/exception_text.h"
#include "features/purchase/data/purchase_filter_support.h"
#include "features/purchase/data/purchase_orders_filter_query.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

using namespace velmora;

// Registers the state as a metatype, so the data tables below can carry it in a column and QFETCH
// can take it out again. The macro has to be used in the global namespace, hence its place ahead
// of the anonymous one.
Q_DECLARE_METATYPE(velmora::PurchaseOrdersFilterState)

namespace {

// A local time in March 2026. The orders are stored with the default hour, 09:00, so a criterion
// that gives another hour falls before or after an order of the same day.
QDateTime at(int day, int hour = 9, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// What one subscription delivered last.
struct Watched {
    WatchSubscription subscription;
    // Counts the deliveries themselves, so a test can tell a list delivered again unchanged from
    // one that was not delivered at all.
    int deliveries = 0;
    QStringList ids;
    // Stays empty until a count arrives, which keeps a delivered 0 apart from no delivery.
    std::optional<int> count;
    std::optional<QString> error;
};

// Four orders by date: o1 PO-1 (Abbas, draft, day 1, due day 10, 100, pending; two milk lines),
// o2 po-12 (Xeno, approved, to invoice, day 2, no due date, 250, synced; rice), o3 PO-300 (Abbas,
// received, invoiced, day 3, due day 12, 99.5, synced; oil), o4 PO-4 (Xeno, cancelled, day 4, due
// day 14, 1000, pending; milk and oil). The customer "Abdul" is no supplier; "Nothing" is on no line.
struct Fixture {
    test::TestEnvironment env;
    // Declared after the environment, so it is destroyed before it.
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db;

    Fixture()
    {
        // Has to run before the provider below is read: the fixture creates no tables itself, and
        // its inserts need them to be there.
        test::copyMigratedDatabase();
        db = scope.read(appDatabaseProvider);
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-ab', 'Abbas Trading', 1), "
                            "('s-x', 'Xeno Supply', 1), ('c-cust', 'Abdul Customer', 0)"),
             {}, {"contacts"});
        // The groups overlap on purpose of the criteria: category c1 is milk and rice, brand b1
        // and unit u1 are milk and oil, and rice alone has b2 and u2. "Nothing" has no brand and
        // no unit.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, category_id, brand_id, unit_id) VALUES "
                            "('p-milk', 'Milk', 2, 'c1', 'b1', 'u1'), ('p-rice', 'Rice', 3, 'c1', 'b2', 'u2'), "
                            "('p-oil', 'Oil', 4, 'c2', 'b1', 'u1'), ('p-none', 'Nothing', 5, 'c3', NULL, NULL)"),
             {}, {"products"});
        // The day passed here decides the default order of the list: days 1 to 4 make o4 the
        // newest and o1 the oldest.
        order(QStringLiteral("o1"), QStringLiteral("PO-1"), QStringLiteral("s-ab"), QStringLiteral("draft"), QStringLiteral("no"), 1,
              at(10), 100, false);
        // The number is in lower case, so the criteria on "PO-1" show whether case matters.
        order(QStringLiteral("o2"), QStringLiteral("po-12"), QStringLiteral("s-x"), QStringLiteral("approved"),
              QStringLiteral("to_invoice"), 2, std::nullopt, 250, true);
        order(QStringLiteral("o3"), QStringLiteral("PO-300"), QStringLiteral("s-ab"), QStringLiteral("received"),
              QStringLiteral("invoiced"), 3, at(12), 99.5, true);
        order(QStringLiteral("o4"), QStringLiteral("PO-4"), QStringLiteral("s-x"), QStringLiteral("cancelled"), QStringLiteral("no"), 4,
              at(14), 1000, false);
        // The same product stands on o1 twice, so a query that joined the lines without removing
        // repeats would list or count o1 twice.
        line(QStringLiteral("o1"), QStringLiteral("p-milk"));
        line(QStringLiteral("o1"), QStringLiteral("p-milk"));
        line(QStringLiteral("o2"), QStringLiteral("p-rice"));
        line(QStringLiteral("o3"), QStringLiteral("p-oil"));
        line(QStringLiteral("o4"), QStringLiteral("p-milk"));
        line(QStringLiteral("o4"), QStringLiteral("p-oil"));
    }
    ~Fixture()
    {
        // The database is closed while the scope that handed it out is still alive; disposing
        // comes second.
        test::finish(db->close());
        scope.disposeAll();
    }

    // A write that wakes the watched queries of the tables named, and only those.
    void exec(const QString &sql, SqlArgs args = {}, TableSet tables = {"purchase_orders"})
    {
        // The tables are given by the caller, with purchase_orders as the default. A statement on
        // any other table must name that one, or the queries watching it are not woken.
        test::result(db->customUpdate(sql, std::move(args), std::move(tables)));
    }

    // The order date is the given day at 09:00, while the due date is passed as a full time or
    // left out, as for o2.
    void order(const QString &id, const QString &number, const QString &supplier, const QString &status, const QString &invoiceStatus,
               int day, std::optional<QDateTime> expected, double total, bool synced)
    {
        exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, invoice_status, date, expected_date, "
                            "total_amount, synced) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, number, supplier, status, invoiceStatus, at(day), expected, total, synced});
    }
    void line(const QString &orderId, const QString &product)
    {
        // Static, so it goes on counting across fixtures: each fixture writes six lines, and the
        // second one in a run starts at line-7 or later. No id repeats within a database.
        static int n = 0;
        exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                            "VALUES (?, ?, ?, 1, 1, 1)"),
             {QStringLiteral("line-%1").arg(++n), orderId, product}, {"purchase_order_items"});
    }

    // Subscribes, then runs the event loop until the first delivery or an error, so a test can
    // compare the ids right after the call. The subscription lives on in the returned object and
    // later deliveries overwrite the ids.
    std::unique_ptr<Watched> watch(const PurchaseOrdersFilterState &state)
    {
        auto w = std::make_unique<Watched>();
        // The callbacks keep this plain pointer. It stays valid when the unique_ptr is handed to
        // the caller, because only the owner moves and the object stays where it is on the heap;
        // the caller must keep that owner for as long as it wants deliveries.
        Watched *raw = w.get();
        w->subscription = PurchaseOrdersFilterQuery::watchMatching(
            db, state,
            [raw](std::vector<PurchaseOrder> rows) {
                // Each delivery is the whole list, not a difference, so the previous ids go first.
                raw->ids.clear();
                for (const auto &r : rows)
                    raw->ids << r.id;
                // Raised after the ids are filled, since the wait below ends on this number.
                ++raw->deliveries;
            },
            [raw](std::exception_ptr e) { raw->error = exceptionText(e); });
        // The first delivery of a large set under the sanitizers on a busy machine takes seconds.
        (void)QTest::qWaitFor([raw] { return raw->deliveries > 0 || raw->error; }, 60000);
        return w;
    }
    // The same steps for the count query. Its ids stay empty, and if nothing arrives in time the
    // count stays unset, so comparing it with an expected 0 still fails.
    std::unique_ptr<Watched> watchCount(const PurchaseOrdersFilterState &state)
    {
        auto w = std::make_unique<Watched>();
        Watched *raw = w.get();
        w->subscription = PurchaseOrdersFilterQuery::watchMatchCount(
            db, state,
            [raw](int n) {
                raw->count = n;
                ++raw->deliveries;
            },
            [raw](std::exception_ptr e) { raw->error = exceptionText(e); });
        // The first delivery of a large set under the sanitizers on a busy machine takes seconds.
        (void)QTest::qWaitFor([raw] { return raw->deliveries > 0 || raw->error; }, 60000);
        return w;
    }
    // Opens a new subscription, takes the ids of its first delivery and drops the subscription
    // with the temporary. Tests use it to see what a fresh start finds beside a list that has been
    // open for a while.
    QStringList matching(const PurchaseOrdersFilterState &state) { return watch(state)->ids; }
};

// A default state with just the named fields changed; fields left out of the initializer keep
// their defaults, which set no criterion.
PurchaseOrdersFilterState with(PurchaseOrdersFilterChanges changes)
{
    return PurchaseOrdersFilterState{}.copyWith(changes);
}

TextFilter text(TextMatchMode mode, const char *query)
{
    // The bytes are read as UTF-8, which the Arabic supplier name in the saved form test depends
    // on.
    return {mode, QString::fromUtf8(query)};
}

} // namespace

class PurchaseOrdersFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is checked twice, once as a list and once as a count. The expected ids are in
    // order, so a row tests the sorting as well.
    void listsAndCountsTheMatchingOrders_data()
    {
        using M = TextMatchMode;
        QTest::addColumn<PurchaseOrdersFilterState>("state");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default: every order, newest first") << PurchaseOrdersFilterState{} << QStringList{"o4", "o3", "o2", "o1"};
        // The totals are 1000, 250, 100 and 99.5. The cancelled o4 takes part like the others, as
        // the default state leaves no status out.
        QTest::newRow("largest total first") << with({.sort = AmountSort::desc}) << QStringList{"o4", "o2", "o1", "o3"};
        QTest::newRow("smallest total first") << with({.sort = AmountSort::asc}) << QStringList{"o3", "o1", "o2", "o4"};
        QTest::newRow("status") << with({.status = "draft"}) << QStringList{"o1"};
        QTest::newRow("invoice status") << with({.invoiceStatus = "no"}) << QStringList{"o4", "o1"};
        // The bound is 09:00 on day 2, exactly the time of o2, and o2 is listed: the start is
        // inclusive.
        QTest::newRow("order date from") << with({.dateRange = DateRange{at(2), {}}}) << QStringList{"o4", "o3", "o2"};
        QTest::newRow("order date to the end of a day") << with({.dateRange = DateRange{{}, at(2, 23, 59, 59)}})
                                                        << QStringList{"o2", "o1"};
        // The end is 08:00 on day 2 and o2 is at 09:00 that day, so it drops out. The bound is
        // compared with its time, not widened to the whole day.
        QTest::newRow("order date to a time before the order's") << with({.dateRange = DateRange{{}, at(2, 8)}})
                                                                  << QStringList{"o1"};
        // o3 is due on day 12 and o4 on day 14; o1 is due on day 10, too early, and o2 has no due
        // date to compare.
        QTest::newRow("expected date from: none never matches") << with({.expectedDateRange = DateRange{at(11), {}}})
                                                                << QStringList{"o4", "o3"};
        // o2 is missing here too: an order without a due date is outside a range that has only an
        // end.
        QTest::newRow("expected date to") << with({.expectedDateRange = DateRange{{}, at(11)}}) << QStringList{"o1"};
        // Both bounds are inclusive, since 100 lies between 100 and 100, and the 99.5 of o3 is not
        // rounded up into the range.
        QTest::newRow("amount exactly 100") << with({.amountRange = AmountRange{100, 100}}) << QStringList{"o1"};
        QTest::newRow("amount from 250") << with({.amountRange = AmountRange{250, {}}}) << QStringList{"o4", "o2"};
        QTest::newRow("only pending") << with({.syncFlag = TernaryFlag::no}) << QStringList{"o4", "o1"};
        QTest::newRow("only synced") << with({.syncFlag = TernaryFlag::yes}) << QStringList{"o3", "o2"};
        // Both PO-1 and po-12 contain the text once case is ignored, which leaves PO-300 and PO-4.
        QTest::newRow("number not containing PO-1, any case") << with({.poNumber = text(M::notContains, "PO-1")})
                                                              << QStringList{"o4", "o3"};
        // The spaces around the text are cut off before matching and case is ignored; PO-1 and
        // po-12 both begin with what remains.
        QTest::newRow("number starts with") << with({.poNumber = text(M::startsWith, " po-1 ")}) << QStringList{"o2", "o1"};
        QTest::newRow("number equals") << with({.poNumber = text(M::equals, "po-4")}) << QStringList{"o4"};
        QTest::newRow("number ends with") << with({.poNumber = text(M::endsWith, "00")}) << QStringList{"o3"};
        // The underscore stands for any one character, here the hyphen of PO-1. It does not
        // stretch: po-12 is one character longer and fails an equals match.
        QTest::newRow("underscore is a wildcard") << with({.poNumber = text(M::equals, "PO_1")}) << QStringList{"o1"};
        // After trimming nothing is left, so the text sets no condition, even though the state
        // holds a query that is not empty.
        QTest::newRow("number of spaces only is no criterion") << with({.poNumber = text(M::contains, "   ")})
                                                               << QStringList{"o4", "o3", "o2", "o1"};
        QTest::newRow("a chosen supplier") << with({.supplierIds = QStringList{"s-ab"}}) << QStringList{"o3", "o1"};
        QTest::newRow("supplier name") << with({.supplierName = text(M::contains, "XEN")}) << QStringList{"o4", "o2"};
        // The chosen ids and the name text must both hold for the same supplier. Xeno Supply has
        // no "ab" in it, so no supplier remains and the list is empty.
        QTest::newRow("chosen supplier whose name fails the name text")
            << with({.supplierIds = QStringList{"s-x"}, .supplierName = text(M::contains, "ab")}) << QStringList{};
        // Only the customer's name contains "abdul". An empty supplier set has to give an empty
        // list; treating it as no criterion would list all four orders.
        QTest::newRow("a customer's name is no supplier") << with({.supplierName = text(M::contains, "abdul")}) << QStringList{};
        // Milk and rice are in c1. o1 comes in through its two milk lines but is listed once, and
        // the count of 3 must agree.
        QTest::newRow("categories alone: an order with two such lines once") << with({.categoryIds = QStringList{"c1"}})
                                                                             << QStringList{"o4", "o2", "o1"};
        // Of the two chosen products only Milk contains "mil", so o2, which has just rice, is left
        // out.
        QTest::newRow("chosen products whose names also match")
            << with({.productIds = QStringList{"p-milk", "p-rice"}, .productName = text(M::contains, "mil")})
            << QStringList{"o4", "o1"};
        QTest::newRow("brand") << with({.brandIds = QStringList{"b2"}}) << QStringList{"o2"};
        QTest::newRow("unit") << with({.unitIds = QStringList{"u1"}}) << QStringList{"o4", "o3", "o1"};
        // The supplier gives o2 and o4, the oil of c2 gives o3 and o4; only o4 is in both.
        QTest::newRow("supplier and product together")
            << with({.supplierIds = QStringList{"s-x"}, .categoryIds = QStringList{"c2"}}) << QStringList{"o4"};
        // "trading" leaves o1 and o3, and Milk and Oil both have an "i", so both stay. By total,
        // 100 comes before 99.5, the reverse of the default order by date.
        QTest::newRow("supplier name and product sorted")
            << with({.supplierName = text(M::contains, "trading"), .productName = text(M::contains, "i"), .sort = AmountSort::desc})
            << QStringList{"o1", "o3"};
        QTest::newRow("no product matches") << with({.productName = text(M::contains, "zzz")}) << QStringList{};
        // The product exists, unlike in the row before, but no line leads from it to an order.
        // Both cases end in an empty list and a count of 0.
        QTest::newRow("a product on no line") << with({.productIds = QStringList{"p-none"}}) << QStringList{};
        // The quote and the semicolons are matched as plain characters of a number. The count, run
        // after the list on the same database, still needs the table.
        QTest::newRow("a quote in the text is only a value") << with({.poNumber = text(M::contains, "'; DROP TABLE purchase_orders; --")})
                                                             << QStringList{};
    }
    void listsAndCountsTheMatchingOrders()
    {
        QFETCH(PurchaseOrdersFilterState, state);
        QFETCH(QStringList, expected);
        // A new database for each row, so no row sees another's changes.
        Fixture fx;
        const auto list = fx.watch(state);
        // Checked ahead of the ids, so a failed query reports its own message and not merely a
        // list that differs.
        QVERIFY2(!list->error, qPrintable(list->error.value_or(QString())));
        QCOMPARE(list->ids, expected);
        const auto count = fx.watchCount(state);
        QVERIFY2(!count->error, qPrintable(count->error.value_or(QString())));
        QCOMPARE(count->count, std::optional<int>(int(expected.size())));
    }

    // The list keeps following the orders table: a new order that matches shows, a changed one goes.
    void followsChangesOfTheOrders()
    {
        Fixture fx;
        // The lines put o1, o2 and o4 in category c1, whatever their status. That is why o4 can
        // enter below through a change of its status alone.
        const auto list = fx.watch(with({.status = "draft", .categoryIds = QStringList{"c1"}}));
        const auto count = fx.watchCount(with({.status = "draft"}));
        QCOMPARE(list->ids, QStringList{"o1"});
        fx.exec(QStringLiteral("UPDATE purchase_orders SET status = 'draft' WHERE id = 'o4'"));
        // The new list arrives through the event loop after the write, so the check has to retry
        // until it does.
        QTRY_COMPARE(list->ids, (QStringList{"o4", "o1"}));
        QTRY_COMPARE(count->count, std::optional<int>(2));
        // The opposite change: o1 no longer meets the status, so it must leave the list and the
        // count, though its lines are the same.
        fx.exec(QStringLiteral("UPDATE purchase_orders SET status = 'approved' WHERE id = 'o1'"));
        QTRY_COMPARE(list->ids, QStringList{"o4"});
        QTRY_COMPARE(count->count, std::optional<int>(1));
    }

    // Line changes reach the list only while no set that is not empty has been followed yet.
    void lineChangesApplyUntilASetIsFollowed()
    {
        Fixture fx;
        // The first set held orders: a new milk line on o2 waits for a new subscription.
        const auto milk = fx.watch(with({.productIds = QStringList{"p-milk"}}));
        // The first set is not empty, so from here on this list is tied to these two orders.
        QCOMPARE(milk->ids, (QStringList{"o4", "o1"}));
        // A product on no line yet: the first set is empty, and the first line makes its order show.
        const auto nothing = fx.watch(with({.productIds = QStringList{"p-none"}}));
        QCOMPARE(nothing->ids, QStringList{});
        // No product matches at all: no line can change that.
        const auto zzz = fx.watch(with({.productName = text(TextMatchMode::contains, "zzz")}));
        QCOMPARE(zzz->ids, QStringList{});
        // The deliveries so far are remembered, because equal ids alone would not show that the
        // later writes left these two lists asleep.
        const int milkDeliveries = milk->deliveries;
        const int zzzDeliveries = zzz->deliveries;

        // Four writes, each aimed at a subscription: o2 would now match the milk list, o3 the list
        // of "Nothing", and the new product with its line on o1 the "zzz" text.
        fx.line(QStringLiteral("o2"), QStringLiteral("p-milk"));
        fx.line(QStringLiteral("o3"), QStringLiteral("p-none"));
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-zzz', 'Zzz', 1)"), {}, {"products"});
        fx.line(QStringLiteral("o1"), QStringLiteral("p-zzz"));
        // The change of this list is the signal that the writes have taken effect, as it depends
        // on the second of them.
        QTRY_COMPARE(nothing->ids, QStringList{"o3"});
        // Gives an unwanted delivery to the other two lists time to arrive. Without the pause the
        // checks below could pass merely because they ran early.
        QTest::qWait(100);
        QCOMPARE(milk->ids, (QStringList{"o4", "o1"}));
        QCOMPARE(milk->deliveries, milkDeliveries);
        QCOMPARE(zzz->ids, QStringList{});
        QCOMPARE(zzz->deliveries, zzzDeliveries);

        // The same criteria on new subscriptions read the lines and products afresh and find o2
        // and o1, so the writes did reach the database.
        QCOMPARE(fx.matching(with({.productIds = QStringList{"p-milk"}})), (QStringList{"o4", "o2", "o1"}));
        QCOMPARE(fx.matching(with({.productName = text(TextMatchMode::contains, "zzz")})), QStringList{"o1"});
    }

    // The supplier set is read once: an order of that supplier made later joins a new subscription.
    void supplierSetIsReadOnce()
    {
        Fixture fx;
        const auto list = fx.watch(with({.supplierIds = QStringList{"s-ab"}}));
        QCOMPARE(list->ids, (QStringList{"o3", "o1"}));
        // Written with the default table, so it can wake the open list, and o5 matches the chosen
        // supplier in every way except having come too late.
        fx.order(QStringLiteral("o5"), QStringLiteral("PO-5"), QStringLiteral("s-ab"), QStringLiteral("draft"), QStringLiteral("no"), 5,
                 std::nullopt, 5, false);
        fx.exec(QStringLiteral("UPDATE purchase_orders SET total_amount = 101 WHERE id = 'o1'"));
        // Waits for a delivery after the first one; otherwise the next line would only look at the
        // old ids again.
        QTRY_VERIFY(list->deliveries > 1);
        // The list was read again and still lacks o5. The order is unchanged as well, since the
        // new total of o1 plays no part when sorting by date.
        QCOMPARE(list->ids, (QStringList{"o3", "o1"}));
        // On day 5, o5 is the newest order and so comes first in the new subscription.
        QCOMPARE(fx.matching(with({.supplierIds = QStringList{"s-ab"}})), (QStringList{"o5", "o3", "o1"}));
    }

    // Thousands of matching products and orders still go as bound values (one JSON array), past the
    // number of values one statement may bind.
    void largeSetsStayBound()
    {
        Fixture fx;
        // A recursive query counts to 40000 and makes the products in one statement, bulk-00001 to
        // bulk-40000. That is above 32766, SQLite's usual default limit for bound values in a
        // statement.
        fx.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                               "INSERT INTO products (id, name, selling_price, category_id) SELECT printf('bulk-%05d', i), "
                               "'Bulk', 1, 'c-bulk' FROM n"),
                {}, {"products"});
        // One order for each product, with the same five digits in its id. All belong to s-x, so
        // the supplier set grows as large as the product set.
        fx.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                               "INSERT INTO purchase_orders (id, po_number, supplier_id, date) SELECT printf('bo-%05d', i), "
                               "printf('B-%05d', i), 's-x', 100 FROM n"));
        // Pairs product and order through the digits: substr from position 6 turns bulk-00001 into
        // 00001, which gives the order bo-00001. The zero padding above is needed for the ids to
        // meet.
        fx.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total) "
                               "SELECT 'bl-' || id, 'bo-' || substr(id, 6), id, 1, 1, 1 FROM products WHERE category_id = 'c-bulk'"),
                {}, {"purchase_order_items"});
        // s-x also has o2 and o4, but their lines are not in c-bulk, so both criteria together
        // leave exactly 40000.
        const auto state = with({.supplierIds = QStringList{"s-x"}, .categoryIds = QStringList{"c-bulk"}});
        const auto list = fx.watch(state);
        QVERIFY2(!list->error, qPrintable(list->error.value_or(QString())));
        QCOMPARE(list->ids.size(), 40000);
        QCOMPARE(fx.watchCount(state)->count, std::optional<int>(40000));
    }

    void isEmptyAndActiveCount_data()
    {
        QTest::addColumn<PurchaseOrdersFilterState>("state");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("count");
        QTest::newRow("default") << PurchaseOrdersFilterState{} << true << 0;
        // Sorting counts like a criterion, so a state with nothing else set is no longer empty.
        QTest::newRow("only sort") << with({.sort = AmountSort::desc}) << false << 1;
        // Must agree with the query, which ignores a text made of spaces only.
        QTest::newRow("spaces in the number") << with({.poNumber = text(TextMatchMode::contains, "  ")}) << true << 0;
        // The product ids, the product name and the brand form one group, and each date range is
        // its own: 1 + 1 + 1 = 3.
        QTest::newRow("three product criteria and both date ranges")
            << with({.dateRange = DateRange{at(1), {}},
                     .expectedDateRange = DateRange{{}, at(9)},
                     .productIds = QStringList{"p"},
                     .productName = text(TextMatchMode::contains, "m"),
                     .brandIds = QStringList{"b"}})
            << false << 3;
        QTest::newRow("supplier ids and name count once")
            << with({.supplierIds = QStringList{"s"}, .supplierName = text(TextMatchMode::contains, "a")}) << false << 1;
        // Number, status, invoice status, order date, due date, supplier, product (here through
        // the unit), amount, sync and sort make ten. A range with one bound counts as fully as one
        // with two.
        QTest::newRow("every group")
            << with({.poNumber = text(TextMatchMode::contains, "1"),
                     .status = "draft",
                     .invoiceStatus = "no",
                     .dateRange = DateRange{at(1), at(2)},
                     .expectedDateRange = DateRange{at(1), {}},
                     .supplierIds = QStringList{"s"},
                     .unitIds = QStringList{"u"},
                     .amountRange = AmountRange{{}, 5},
                     .syncFlag = TernaryFlag::yes,
                     .sort = AmountSort::asc})
            << false << 10;
    }
    void isEmptyAndActiveCount()
    {
        QFETCH(PurchaseOrdersFilterState, state);
        QFETCH(bool, empty);
        QFETCH(int, count);
        QCOMPARE(state.isEmpty(), empty);
        QCOMPARE(state.activeCount(), count);
    }

    void copyWithClearsAndKeeps()
    {
        const auto drafted = with({.status = "draft", .invoiceStatus = "no", .supplierIds = QStringList{"s"}});
        // Where a new value and the clear flag are both given, the flag wins: the status ends up
        // unset, neither "approved" nor "draft".
        const auto cleared = drafted.copyWith({.status = "approved", .clearStatus = true});
        QCOMPARE(cleared.status, std::nullopt);
        QCOMPARE(cleared.invoiceStatus, std::optional<QString>("no"));
        QCOMPARE(cleared.supplierIds, QStringList{"s"});
        QCOMPARE(drafted.copyWith({.clearInvoiceStatus = true}).invoiceStatus, std::nullopt);
        QCOMPARE(drafted.copyWith({}), drafted);
        // An empty list is a value of its own and removes the suppliers, while leaving the field
        // out, as in the line before, keeps them.
        QCOMPARE(drafted.copyWith({.supplierIds = QStringList{}}).supplierIds, QStringList{});
    }

    // Bad values go one of two ways. An unknown flag, a text date or a malformed condition falls
    // back to its default and the other fields are kept; an unparsable amount or a date out of
    // range discards the whole form, as the rows with a status beside it show.
    void readsSavedForms_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<PurchaseOrdersFilterState>("expected");
        const PurchaseOrdersFilterState none;
        QTest::newRow("empty text") << "" << none;
        QTest::newRow("an array") << "[1]" << none;
        QTest::newRow("not JSON") << "{status" << none;
        // The sort beside the unknown flag survives, so only the flag falls back to its default.
        QTest::newRow("unknown sync flag") << R"({"sync_flag":"maybe","sort":"desc"})" << with({.sort = AmountSort::desc});
        QTest::newRow("supplier ids as numbers") << R"({"supplier_ids":[5,7]})" << with({.supplierIds = QStringList{"5", "7"}});
        // A number may be stored as text or as a number; "12.5" is read as 12.5.
        QTest::newRow("amount as text") << R"({"amount_min":"12.5","amount_max":40})" << with({.amountRange = AmountRange{12.5, 40}});
        QTest::newRow("amount of another type") << R"({"amount_min":true})" << none;
        // The comma makes the text no number, and the valid status is lost with it.
        QTest::newRow("amount text that is no number") << R"({"amount_min":"12,5","status":"draft"})" << none;
        // Dates are read from numbers only. The text leaves the start open, but unlike the bad
        // amount it does not cost the status.
        QTest::newRow("a text date gives no start") << R"({"date_from":"2026-03-01","status":"draft"})" << with({.status = "draft"});
        QTest::newRow("a decimal date gives no start") << R"({"date_from":1.5})" << none;
        QTest::newRow("a date out of range") << R"({"date_to":9000000000000000000,"status":"draft"})" << none;
        QTest::newRow("a number for the status") << R"({"status":5})" << none;
        QTest::newRow("text where a list belongs") << R"({"category_ids":"c1"})" << none;
        QTest::newRow("a malformed text condition") << R"({"po_number":7,"status":"draft"})" << with({.status = "draft"});
        QTest::newRow("a query of another type") << R"({"po_number":{"mode":"equals","query":7}})" << none;
        // The last three digits, 123, check that the date is not cut to whole seconds.
        QTest::newRow("dates as milliseconds")
            << R"({"exp_date_from":1772352000123})"
            << with({.expectedDateRange = DateRange{QDateTime::fromMSecsSinceEpoch(1772352000123), {}}});
    }
    void readsSavedForms()
    {
        QFETCH(QString, json);
        QFETCH(PurchaseOrdersFilterState, expected);
        QCOMPARE(PurchaseOrdersFilterState::fromJson(json), expected);
    }

    void savedFormIsByteStable()
    {
        // Compared as text, so the order of the keys, the explicit nulls and the empty lists are
        // all part of what must not change.
        QCOMPARE(PurchaseOrdersFilterState{}.toJson(),
                 QStringLiteral(R"({"po_number":{"mode":"contains","query":""},"status":null,"invoice_status":null,)"
                                R"("date_from":null,"date_to":null,"exp_date_from":null,"exp_date_to":null,"supplier_ids":[],)"
                                R"("supplier_name":{"mode":"contains","query":""},"product_ids":[],)"
                                R"("product_name":{"mode":"contains","query":""},"category_ids":[],"brand_ids":[],"unit_ids":[],)"
                                R"("amount_min":null,"amount_max":null,"sync_flag":"any","sort":"none"})"));
        // Sets every field that the form saves, so one that is not written or not read back breaks
        // the comparison below. The minimum of 100 is above the maximum of 99.95, and the two must
        // come back unswapped.
        const auto full = with({.poNumber = text(TextMatchMode::notContains, " PO "),
                                .status = "approved",
                                .invoiceStatus = "to_invoice",
                                .dateRange = DateRange{QDateTime::fromMSecsSinceEpoch(1772352000123), at(9, 23, 59, 59)},
                                .expectedDateRange = DateRange{{}, at(20)},
                                .supplierIds = QStringList{"s-1", "s-2"},
                                .supplierName = text(TextMatchMode::startsWith, "أبو"),
                                .productIds = QStringList{"p"},
                                .productName = text(TextMatchMode::equals, "milk"),
                                .categoryIds = QStringList{"c"},
                                .brandIds = QStringList{"b"},
                                .unitIds = QStringList{"u"},
                                .amountRange = AmountRange{100, 99.95},
                                .syncFlag = TernaryFlag::no,
                                .sort = AmountSort::asc});
        const QString saved = full.toJson();
        // A whole amount is written with its decimal, 100.0 and not 100, which a general JSON
        // writer might shorten.
        QVERIFY(saved.contains(QStringLiteral(R"("amount_min":100.0,"amount_max":99.95)")));
        QVERIFY(saved.contains(QStringLiteral(R"("date_from":1772352000123)")));
        const auto read = PurchaseOrdersFilterState::fromJson(saved);
        QCOMPARE(read, full);
        // Saving what was read must give the same text again, a stricter check than equal states.
        QCOMPARE(read.toJson(), saved);
    }
};

VELMORA_TEST_MAIN(PurchaseOrdersFilterTest)
#include "tst_purchase_orders_filter.moc"
