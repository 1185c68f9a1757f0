// The overall stock of products: the stock list and its summary, the low-stock list and threshold,
// and manual adjustments with the queue entries they leave.
#include "core/db/database_test_support.h"
#include "core/platform/clock.h"
#include "features/warehouses/data/stock_repository.h"
#include "features/warehouses/providers/stock_providers.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QCoroFuture>
#include <QTest>

#include <cmath>

using namespace velmora;

namespace {

// Drives the stock repository and the stock providers against a migrated database, then reads the
// products and sync_queue tables back with plain SQL to check what was written. The fixture's
// members start in declaration order: the environment and the copied database come first, then the
// clock, and only then the scope that opens the database and hands out the repository. Products
// are seeded by raw SQL, so the queue holds only what adjustments put there. The table-driven
// tests build a new fixture for each row, so no stock, queue entry or clock time carries over
// between rows.
struct Fixture {
    test::TestEnvironment env;
    bool migrated = test::copyMigratedDatabase();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // The scope sees the clock through its base type while the fixture keeps the ManualClock
    // pointer to the same object, so advancing it in a test moves the time the repository is
    // given.
    ProviderScope scope{std::vector<ProviderOverride>{clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock))}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<StockRepository> repository = scope.read(stockRepositoryProvider);

    // The destructor body runs before any member is destroyed, so the providers are disposed while
    // the environment, the clock and the database pointer still exist.
    ~Fixture() { scope.disposeAll(); }

    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    // The price goes into purchase_price, while selling_price is fixed at 1, so a stock value
    // worked out from the selling price would not match the expected sums. Rows start with synced
    // at 1, which lets a test see an adjustment set it to 0. An omitted server id, code or Arabic
    // name is stored as NULL.
    void addProduct(const QString &id, double quantity, std::optional<QString> serverId = std::nullopt,
                    const QString &name = QStringLiteral("Item"), double price = 0, bool active = true,
                    std::optional<QString> code = std::nullopt, std::optional<QString> nameAr = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, name_ar, code, selling_price, purchase_price, "
                            "quantity, active, synced) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, 1)"),
             {id, serverId ? SqlValue(*serverId) : SqlValue(), name, nameAr ? SqlValue(*nameAr) : SqlValue(),
              code ? SqlValue(*code) : SqlValue(), price, quantity, qint64(active ? 1 : 0)});
    }
    // Reads the stored row itself, so a test can check the write separately from the value
    // adjustStock yields.
    double quantity(const QString &id)
    {
        return test::result(db->customSelect(QStringLiteral("SELECT quantity FROM products WHERE id = ?"), {id}).getSingle())
            .at(0)
            .real();
    }
    // "endpoint payload" of each queue entry, oldest first.
    QStringList queued()
    {
        QStringList out;
        for (const auto &r : test::result(
                 db->customSelect(QStringLiteral("SELECT endpoint, payload, entity_type, entity_id, operation, method, "
                                                 "priority FROM sync_queue ORDER BY id"))
                     .get())) {
            // An entry of another type, operation, method or priority adds an extra line to the
            // result, so comparisons of both the count and the text fail without each test
            // checking these columns.
            if (r.at(2).text() != u"stock_adjustment" || r.at(4).text() != u"update" || r.at(5).text() != u"POST"
                || r.at(6).integer() != 1)
                out << QStringLiteral("unexpected entry shape");
            out << r.at(0).text() + QLatin1Char(' ') + r.at(1).text();
        }
        return out;
    }
};

// Turns a provider's future into a task that test::result can wait for. The future is taken by
// value, so the coroutine holds its own copy while it is suspended.
QCoro::Task<StockSummary> awaited(QFuture<StockSummary> future)
{
    co_return co_await future;
}

QStringList ids(const std::vector<Product> &rows)
{
    QStringList out;
    for (const auto &p : rows)
        out << p.id;
    return out;
}

// Starts a watch with a handler that stores the rows, then runs the event loop until the first
// delivery or 30 seconds have passed. The subscription is declared after the variable its handler
// writes to, so it is destroyed first.
std::vector<Product> firstDelivery(std::function<WatchSubscription(StockRepository::ProductsHandler)> watch)
{
    std::optional<std::vector<Product>> got;
    auto subscription = watch([&](std::vector<Product> rows) { got = std::move(rows); });
    // A delivery that never comes shows as an empty list in the comparison that follows.
    (void)QTest::qWaitFor([&] { return got.has_value(); }, 30000);
    return got.value_or(std::vector<Product>{});
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once per row. Because Q_OBJECT stands in a
// source file, the generated .moc file has to be included after the class.
class StockRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The amount is given without a sign and "increase" sets its direction; "stored" is the
    // quantity afterwards, equal to "from" when the adjustment is refused. The rows pin two size
    // limits from both sides: 1000 units, and 100 times the current stock. The second cannot apply
    // at a stock of 0, where 1000 is accepted.
    void adjustment_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        const QString belowZero = QStringLiteral("Cannot decrease stock below 0");
        QTest::newRow("5 -5 leaves 0") << 5.0 << 5.0 << false << false << 0.0 << QString();
        QTest::newRow("5 -6 is below zero") << 5.0 << 6.0 << false << false << 5.0 << belowZero;
        // The rule looks at the resulting quantity, not the direction: -5 + 3 is -2, so even an
        // increase is refused, with the same message as a decrease. Only reaching 0 or more is
        // accepted, as the next row shows.
        QTest::newRow("-5 +3 is still below zero") << -5.0 << 3.0 << true << false << -5.0 << belowZero;
        QTest::newRow("-5 +5 leaves 0") << -5.0 << 5.0 << true << false << 0.0 << QString();
        QTest::newRow("0 +1000 is stored") << 0.0 << 1000.0 << true << false << 1000.0 << QString();
        // The text of this exception carries its class name and, in brackets, the product and both
        // quantities. Whole numbers are still written with a decimal, as 1001.0.
        QTest::newRow("0 +1001 is too large")
            << 0.0 << 1001.0 << true << false << 0.0
            << "StockAdjustmentTooLargeException: Adjustment of 1001.0 is unusually large. Confirm with "
               "confirmLargeAdjustment=true if intentional. (product=p-1, attempted=1001.0, current=0.0)";
        QTest::newRow("5 +500 is 100 times, stored") << 5.0 << 500.0 << true << false << 505.0 << QString();
        // With 5 in stock the limit is 5 × 100 = 500, so 501 is refused although it is far below
        // 1000.
        QTest::newRow("5 +501 is too large")
            << 5.0 << 501.0 << true << false << 5.0
            << "StockAdjustmentTooLargeException: Adjustment of 501.0 is unusually large. Confirm with "
               "confirmLargeAdjustment=true if intentional. (product=p-1, attempted=501.0, current=5.0)";
        // The 1000 limit applies to decreases too, even when the amount is less than the stock.
        // The sentence names the size, 1500.0, while "attempted" carries the sign, -1500.0.
        QTest::newRow("2000 -1500 is too large though it stays positive")
            << 2000.0 << 1500.0 << false << false << 2000.0
            << "StockAdjustmentTooLargeException: Adjustment of 1500.0 is unusually large. Confirm with "
               "confirmLargeAdjustment=true if intentional. (product=p-1, attempted=-1500.0, current=2000.0)";
        QTest::newRow("2000 -1500 confirmed is stored") << 2000.0 << 1500.0 << false << true << 500.0 << QString();
        // Confirming lifts both size limits at once: 1001 is over 1000 and also over 100 times 3.
        // The result, 998, is not negative, so nothing else stands in the way.
        QTest::newRow("-3 +1001 confirmed is stored") << -3.0 << 1001.0 << true << true << 998.0 << QString();
        // These three values are exact in binary, so this row is about fractions being kept rather
        // than about rounding; adjustmentsKeepTheDecimalSum covers sums that are not exact.
        QTest::newRow("0.5 +0.25 keeps fractions") << 0.5 << 0.25 << true << false << 0.75 << QString();
    }
    void adjustment()
    {
        QFETCH(double, from);
        QFETCH(double, amount);
        QFETCH(bool, increase);
        QFETCH(bool, confirm);
        QFETCH(double, stored);
        QFETCH(QString, refusal);
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), from);
        const auto o = test::outcome(fx.repository->adjustStock(QStringLiteral("p-1"), amount, increase,
                                                                StockAdjustmentReason::correction, std::nullopt, confirm));
        // Success is compared as an empty string, so an unexpected failure shows its own message
        // in the test log.
        QCOMPARE(o.failed() ? o.message : QString(), refusal);
        QCOMPARE(fx.quantity(QStringLiteral("p-1")), stored);
        if (refusal.isEmpty()) {
            // The yielded value is the new quantity, not the change. An accepted adjustment also
            // leaves exactly one queue entry and marks the product as not synced.
            QCOMPARE(*o.value, stored);
            QCOMPARE(fx.queued().size(), 1);
            QCOMPARE(test::result(fx.db->customSelect(QStringLiteral("SELECT synced FROM products")).getSingle()).at(0).integer(),
                     qint64(0));
        } else {
            // A refusal must leave no queue entry, or the server would be sent a change that the
            // local stock never took.
            QVERIFY(fx.queued().isEmpty());
        }
    }

    // Adjustments one after another, as a person types them: what is held is the decimal sum, so
    // taking away all of it is allowed and leaves exactly nothing.
    void adjustmentsKeepTheDecimalSum_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<QList<double>>("steps"); // negative: a decrease
        QTest::addColumn<double>("held");
        // In plain doubles 2.3 - 1.1 is 1.1999999999999997, so taking 1.2 away would fall just
        // below zero and be refused.
        QTest::newRow("2.3 less 1.1 and 1.2 leaves 0") << 2.3 << QList<double>{-1.1, -1.2} << 0.0;
        QTest::newRow("1.1 and 2.2 make 3.3") << 0.0 << QList<double>{1.1, 2.2} << 3.3;
        // Plain doubles make 1.1 + 2.2 into 3.3000000000000003, and removing 3.3 would leave a
        // tiny remainder instead of 0.
        QTest::newRow("1.1 and 2.2 taken back as 3.3 leaves 0") << 0.0 << QList<double>{1.1, 2.2, -3.3} << 0.0;
        QTest::newRow("whole numbers are untouched") << 7.0 << QList<double>{3.0, -10.0} << 0.0;
    }
    void adjustmentsKeepTheDecimalSum()
    {
        QFETCH(double, from);
        QFETCH(QList<double>, steps);
        QFETCH(double, held);
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), from);
        double yielded = from;
        for (double step : steps) {
            // The sign of the step becomes the direction and its size the amount, because
            // adjustStock takes the two apart.
            const auto o = test::outcome(fx.repository->adjustStock(QStringLiteral("p-1"), std::abs(step), step > 0,
                                                                    StockAdjustmentReason::correction));
            QVERIFY2(!o.failed(), qPrintable(o.message));
            yielded = *o.value;
        }
        // Compared as text: QCOMPARE would take a hair off zero for zero.
        QCOMPARE(QString::number(fx.quantity(QStringLiteral("p-1")), 'g', 17), QString::number(held, 'g', 17));
        // Seventeen significant digits are enough to tell any two doubles apart, so both the
        // stored and the yielded quantity must be the very double that the decimal sum reads as.
        QCOMPARE(QString::number(yielded, 'g', 17), QString::number(held, 'g', 17));
        // Adjustments to the same product are not merged: each step has its own queue entry.
        QCOMPARE(fx.queued().size(), steps.size());
    }

    // Uses test::result, which lets the typed exception through, so the fields can be read one by
    // one. Here message() is the sentence alone, without the class name and bracketed values that
    // test::outcome reports in the adjustment table.
    void tooLargeCarriesItsValues()
    {
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), 2000.0);
        try {
            test::result(fx.repository->adjustStock(QStringLiteral("p-1"), 1500, false, StockAdjustmentReason::damage));
            QFAIL("a decrease of 1500 from 2000 was accepted unconfirmed");
        } catch (const StockAdjustmentTooLargeException &e) {
            QCOMPARE(e.productId(), QStringLiteral("p-1"));
            QCOMPARE(e.attempted(), -1500.0);
            QCOMPARE(e.current(), 2000.0);
            QCOMPARE(e.message(), QStringLiteral("Adjustment of 1500.0 is unusually large. Confirm with "
                                                 "confirmLargeAdjustment=true if intentional."));
        }
        // An id with no product row is refused with a message of its own, before any stock could
        // change.
        QCOMPARE(test::outcome(fx.repository->adjustStock(QStringLiteral("nope"), 1, true, StockAdjustmentReason::purchase))
                     .message,
                 QStringLiteral("Product not found"));
    }

    void payload_data()
    {
        QTest::addColumn<QString>("serverId"); // empty: none
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("increase");
        QTest::addColumn<QString>("notes"); // "-": none
        QTest::addColumn<QString>("payload");
        // A server id that reads as a number is sent as a JSON number, without quotes. The delta
        // carries the direction as its sign, and the damage reason goes out as "loss".
        QTest::newRow("server id 42, damage is a loss")
            << "42" << int(StockAdjustmentReason::damage) << false << "-"
            << "{\"product_id\":42,\"quantity_delta\":-5.0,\"reason\":\"loss\"}";
        QTest::newRow("no server id: the local id")
            << "" << int(StockAdjustmentReason::purchase) << true << "-"
            << "{\"product_id\":\"p-1\",\"quantity_delta\":5.0,\"reason\":\"purchase\"}";
        QTest::newRow("a server id that is no number stays text")
            << "A7" << int(StockAdjustmentReason::returnReason) << true << "back"
            << "{\"product_id\":\"A7\",\"quantity_delta\":5.0,\"reason\":\"return\",\"notes\":\"back\"}";
        // Notes given as an empty string are left out of the payload just like absent ones, which
        // is why the table needs "-" as a separate mark for none.
        QTest::newRow("opening stock is found")
            << "" << int(StockAdjustmentReason::opening) << true << ""
            << "{\"product_id\":\"p-1\",\"quantity_delta\":5.0,\"reason\":\"found\"}";
        QTest::newRow("correction") << "" << int(StockAdjustmentReason::correction) << false << "n"
                                    << "{\"product_id\":\"p-1\",\"quantity_delta\":-5.0,\"reason\":\"correction\",\"notes\":\"n\"}";
    }
    void payload()
    {
        QFETCH(QString, serverId);
        QFETCH(int, reason);
        QFETCH(bool, increase);
        QFETCH(QString, notes);
        QFETCH(QString, payload);
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), 5.0, serverId.isEmpty() ? std::nullopt : std::optional<QString>(serverId));
        // Starting from 5, a change of 5 either way ends at 0 or 10, so neither the zero rule nor
        // the size limits refuse a row.
        test::result(fx.repository->adjustStock(QStringLiteral("p-1"), 5, increase, StockAdjustmentReason(reason),
                                                notes == u"-" ? std::nullopt : std::optional<QString>(notes)));
        // Comparing the whole list checks the endpoint and the key order of the payload, and that
        // there is one entry only.
        QCOMPARE(fx.queued(), QStringList{QStringLiteral("/product/stock-adjustment ") + payload});
    }

    // A decrease is marked when the same product had an increase less than 300 seconds before: 299
    // is marked, 300 is not. The mark goes in front of the notes and keeps its trailing space even
    // when there are none.
    void reversalNote_data()
    {
        QTest::addColumn<bool>("firstIsIncrease");
        QTest::addColumn<int>("gapSeconds");
        QTest::addColumn<QString>("notes"); // "-": none
        QTest::addColumn<QString>("sent");  // the second entry's "notes"; "-": absent
        QTest::newRow("within five minutes of an increase") << true << 299 << "oops" << "[reversal-of-recent-increase] oops";
        QTest::newRow("the mark alone without notes") << true << 10 << "-" << "[reversal-of-recent-increase] ";
        QTest::newRow("five minutes after is too late") << true << 300 << "oops" << "oops";
        // With no mark and no notes, the key itself is missing from the payload rather than
        // present and empty.
        QTest::newRow("after a decrease only") << false << 10 << "-" << "-";
    }
    void reversalNote()
    {
        QFETCH(bool, firstIsIncrease);
        QFETCH(int, gapSeconds);
        QFETCH(QString, notes);
        QFETCH(QString, sent);
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), 50.0);
        fx.addProduct(QStringLiteral("p-other"), 50.0);
        test::result(fx.repository->adjustStock(QStringLiteral("p-1"), 2, firstIsIncrease, StockAdjustmentReason::correction));
        // Another product's increase never marks this one's decrease.
        test::result(fx.repository->adjustStock(QStringLiteral("p-other"), 2, true, StockAdjustmentReason::correction));
        // The entry's fate does not matter.
        fx.exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
        // Moving the manual clock makes the gap exact, so the rows at 299 and 300 seconds do not
        // depend on how fast the test runs.
        fx.clock->advance(std::chrono::seconds(gapSeconds));
        test::result(fx.repository->adjustStock(QStringLiteral("p-1"), 1, false, StockAdjustmentReason::correction,
                                                notes == u"-" ? std::nullopt : std::optional<QString>(notes)));
        // The payload with the highest id belongs to the decrease just made; the two earlier
        // adjustments left entries of their own.
        const auto last = parseJson(
            test::result(fx.db->customSelect(QStringLiteral("SELECT payload FROM sync_queue ORDER BY id DESC LIMIT 1")).getSingle())
                .at(0)
                .text());
        QVERIFY(last);
        QCOMPARE(last->contains("notes") ? jsonString((*last)["notes"]) : QStringLiteral("-"), sent);
    }

    // The new quantity and its queue entry are kept or dropped together. If the quantity stayed
    // after a failed queue write, the local stock would hold a change that is never sent.
    void aFailedQueueWriteKeepsTheQuantity()
    {
        Fixture fx;
        fx.addProduct(QStringLiteral("p-1"), 5.0);
        // The trigger makes SQLite itself refuse the insert, so the failure comes in the middle of
        // the adjustment, after its checks have passed.
        fx.exec(QStringLiteral("CREATE TRIGGER fail_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk gone'); END"));
        QVERIFY(test::outcome(fx.repository->adjustStock(QStringLiteral("p-1"), 2, true, StockAdjustmentReason::purchase))
                    .failed());
        QCOMPARE(fx.quantity(QStringLiteral("p-1")), 5.0);
    }

    void listsSearchSortAndLowStock()
    {
        Fixture fx;
        fx.addProduct("p-bag", 3, std::nullopt, "KeBAB", 10);  // value 30
        fx.addProduct("p-cab", 10, std::nullopt, "Wire", 1, true, QStringLiteral("xaBx")); // value 10
        // A quantity of 10.5 lies just above the low-stock threshold of 10 used below, while p-cab
        // holds exactly 10. Together they show that the threshold is inclusive and that fractions
        // are not cut off.
        fx.addProduct("p-ar", 10.5, std::nullopt, "Zed", 100, true, std::nullopt, QStringLiteral("ab عربي")); // 1050
        fx.addProduct("p-neg", -2, std::nullopt, "Minus", 5);        // value -10
        fx.addProduct("p-zero", 0, std::nullopt, "Nil", 5);
        // This inactive product matches the search for "ab" and has low stock, so it would turn up
        // in the lists and the summary if the active filter were lost.
        fx.addProduct("p-off", 1, std::nullopt, "ab inactive", 5, false);

        const auto watch = [&](QString search, StockSort sort) {
            return ids(firstDelivery([&](StockRepository::ProductsHandler h) {
                return fx.repository->watchStock(search, sort, std::move(h));
            }));
        };
        QCOMPARE(watch(QString(), StockSort::name), QStringList({"p-bag", "p-neg", "p-zero", "p-cab", "p-ar"}));
        // By name in either case, by code and by Arabic name.
        QCOMPARE(watch(QStringLiteral("ab"), StockSort::name), QStringList({"p-bag", "p-cab", "p-ar"}));
        QCOMPARE(watch(QString(), StockSort::quantityAsc), QStringList({"p-neg", "p-zero", "p-bag", "p-cab", "p-ar"}));
        QCOMPARE(watch(QString(), StockSort::quantityDesc), QStringList({"p-ar", "p-cab", "p-bag", "p-zero", "p-neg"}));
        QCOMPARE(watch(QString(), StockSort::valueDesc), QStringList({"p-ar", "p-bag", "p-cab", "p-zero", "p-neg"}));
        // The search is a bound value: a quote finds nothing rather than breaking the statement.
        QCOMPARE(watch(QStringLiteral("' OR 1=1 --"), StockSort::name), QStringList());

        const auto low = ids(firstDelivery([&](StockRepository::ProductsHandler h) {
            return fx.repository->watchLowStock(10, std::move(h));
        }));
        // Low stock comes in order of quantity, smallest first: -2, 0, 3 and then 10.
        QCOMPARE(low, QStringList({"p-neg", "p-zero", "p-bag", "p-cab"}));

        const StockSummary summary = test::result(fx.repository->getStockSummary(10));
        QCOMPARE(summary.totalProducts, qint64(5));
        QCOMPARE(summary.lowStockCount, qint64(4));
        // A negative stock lowers the total instead of counting as nothing: the sum is 1080, which
        // is 108000 in minor units with two places.
        QCOMPARE(summary.totalValue, Money::fromMinor(108000)); // 30 + 10 + 1050 - 10 + 0
    }

    // Stocks worth the same keep their order by quantity, however binary arithmetic multiplies
    // them: 3 at 0.7 and 1 at 2.1 are both 2.1 (the first is 2.0999999999999996 as a double).
    void equalValuesKeepTheirOrderByQuantity()
    {
        Fixture fx;
        fx.addProduct(QStringLiteral("p-few"), 1, std::nullopt, QStringLiteral("Few"), 2.1);
        fx.addProduct(QStringLiteral("p-many"), 3, std::nullopt, QStringLiteral("Many"), 0.7);
        fx.addProduct(QStringLiteral("p-most"), 2, std::nullopt, QStringLiteral("Most"), 5);
        const auto sorted = ids(firstDelivery([&](StockRepository::ProductsHandler h) {
            return fx.repository->watchStock(QString(), StockSort::valueDesc, std::move(h));
        }));
        // p-most leads with a value of 10. The other two tie, and the larger quantity goes first,
        // 3 before 1. Comparing the raw doubles, or falling back to name or insertion order, would
        // put p-few ahead.
        QCOMPARE(sorted, QStringList({"p-most", "p-many", "p-few"}));
        // The same in the pages the stock screen reads.
        const auto page = test::result(fx.repository->stockPage({QString(), StockSort::valueDesc, std::nullopt}, 0, 10));
        QCOMPARE(ids(page), QStringList({"p-most", "p-many", "p-few"}));
    }

    // Each product's value is its price at the base currency's places times its stock, rounded
    // once: 3 × 0.335 is 1.005 with three places (once read at two, 1.01).
    void stockValueAtTheBasePlaces()
    {
        Fixture fx;
        QVERIFY(fx.migrated);
        // Makes a currency with three decimal places the base, so prices and values are worked out
        // in thousandths.
        fx.exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                               "VALUES ('kwd', 'KWD', 'KD', 1, 1, 3)"));
        fx.addProduct(QStringLiteral("p-salt"), 3, std::nullopt, QStringLiteral("Salt"), 0.335);
        // 0.5 × 2.245 is 1.1225, halfway between two thousandths, and is expected to round up to
        // 1.123. With 1.005 for the salt, the total is 2.128.
        fx.addProduct(QStringLiteral("p-tea"), 0.5, std::nullopt, QStringLiteral("Tea"), 2.245);
        const StockSummary summary = test::result(fx.repository->getStockSummary(10));
        QCOMPARE(summary.totalValue, Money::fromMinor(1005 + 1123, 3));
    }

    void stockListFollowsAdjustments()
    {
        Fixture fx;
        fx.addProduct("p-1", 1, std::nullopt, "One");
        std::vector<Product> rows;
        // The subscription is kept in a variable so that one watch covers both deliveries, and
        // rows is declared before it so that the handler's target outlives it.
        auto subscription = fx.repository->watchStock(QString(), StockSort::name, [&](std::vector<Product> next) {
            rows = std::move(next);
        });
        // Waits for the first delivery before adjusting, so that the quantity of 5 seen afterwards
        // comes from the watch following the change.
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 1; }));
        test::result(fx.repository->adjustStock(QStringLiteral("p-1"), 4, true, StockAdjustmentReason::purchase));
        QVERIFY(QTest::qWaitFor([&] { return rows.size() == 1 && rows.front().quantity == 5.0; }));
    }

    void providersFollowTheirInputs()
    {
        Fixture fx;
        fx.addProduct("p-a", 3, std::nullopt, "Apple");
        fx.addProduct("p-b", 12, std::nullopt, "Banana");
        const auto idsOf = [&](const auto &provider) -> QStringList {
            const auto snapshot = fx.scope.read(provider);
            // While a provider has no data yet, the placeholder matches none of the expected
            // lists, so the waits go on until real rows arrive.
            return snapshot.data ? ids(*snapshot.data) : QStringList{QStringLiteral("<loading>")};
        };
        QVERIFY(QTest::qWaitFor([&] { return idsOf(stockListProvider) == QStringList({"p-a", "p-b"}); }));
        fx.scope.notifier(stockSearchProvider)->set(QStringLiteral("ban"));
        QVERIFY(QTest::qWaitFor([&] { return idsOf(stockListProvider) == QStringList({"p-b"}); }));
        // The search is cleared before the sort is changed because both apply together; with "ban"
        // still set, only one product would be left to order.
        fx.scope.notifier(stockSearchProvider)->set(QString());
        fx.scope.notifier(stockSortProvider)->set(StockSort::quantityDesc);
        QVERIFY(QTest::qWaitFor([&] { return idsOf(stockListProvider) == QStringList({"p-b", "p-a"}); }));

        // At the starting threshold of 10, the 3 apples are low and the 12 bananas are not.
        // Raising it to 20 must bring the bananas in without a new scope.
        QVERIFY(QTest::qWaitFor([&] { return idsOf(lowStockListProvider) == QStringList({"p-a"}); }));
        test::finish(fx.scope.notifier(lowStockThresholdProvider)->setThreshold(20));
        QVERIFY(QTest::qWaitFor([&] { return idsOf(lowStockListProvider) == QStringList({"p-a", "p-b"}); }));
        // The summary follows the same threshold provider: at 20 both products count as low, at 10
        // it would be one.
        const StockSummary summary = test::result(awaited(fx.scope.read(stockSummaryProvider)));
        QCOMPARE(summary.lowStockCount, qint64(2));
    }

    void thresholdIsKeptAndNegativeIgnored()
    {
        // The environment outlives both scopes below, so what the first one stores in the
        // preferences is there for the second.
        test::TestEnvironment env;
        {
            ProviderScope scope;
            QCOMPARE(scope.read(lowStockThresholdProvider), qint64(10));
            test::finish(scope.notifier(lowStockThresholdProvider)->setThreshold(-1));
            QCOMPARE(scope.read(lowStockThresholdProvider), qint64(10));
            // A negative threshold is dropped before it is stored, so not even the default of 10
            // is written in its place.
            QVERIFY(!env.preferences().contains(QStringLiteral("low_stock_threshold")));
            // Zero is a valid threshold and must not be mistaken for "not set", either now or when
            // it is read back.
            test::finish(scope.notifier(lowStockThresholdProvider)->setThreshold(0));
            QCOMPARE(scope.read(lowStockThresholdProvider), qint64(0));
            scope.disposeAll();
        }
        {
            // The next start reads the stored zero.
            ProviderScope scope;
            // Polled rather than read once, so the test also passes when the stored value replaces
            // the default shortly after the scope starts.
            QVERIFY(QTest::qWaitFor([&] { return scope.read(lowStockThresholdProvider) == 0; }));
            scope.disposeAll();
        }
    }

    // The stock screen reads its list a page at a time: every order and filter of the whole
    // lists above, read in pages of two, gives the same products in the same order, each once,
    // and the window counts them and brings the first page.
    void pagesReadTheListsInTheirOrder_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("low");
        QTest::addColumn<QStringList>("expected");
        // p-cab and p-twin are equal in name, stock and value, so only a fixed last tie-break
        // keeps their order. In pages of two they fall on either side of a page boundary here,
        // where an unstable order could repeat one and skip the other.
        QTest::newRow("by name") << QString() << int(StockSort::name) << false
                                 << QStringList({"p-bag", "p-neg", "p-zero", "p-cab", "p-twin", "p-ar"});
        QTest::newRow("searched") << QStringLiteral("ab") << int(StockSort::name) << false << QStringList({"p-bag", "p-cab", "p-ar"});
        QTest::newRow("fewest first") << QString() << int(StockSort::quantityAsc) << false
                                      << QStringList({"p-neg", "p-zero", "p-bag", "p-cab", "p-twin", "p-ar"});
        QTest::newRow("most first") << QString() << int(StockSort::quantityDesc) << false
                                    << QStringList({"p-ar", "p-cab", "p-twin", "p-bag", "p-zero", "p-neg"});
        QTest::newRow("worth most first") << QString() << int(StockSort::valueDesc) << false
                                          << QStringList({"p-ar", "p-bag", "p-cab", "p-twin", "p-zero", "p-neg"});
        // The search "zzz" matches no product; the test swaps in a low-stock query without it, so
        // five products are expected rather than none.
        QTest::newRow("low stock, search and order aside") << QStringLiteral("zzz") << int(StockSort::valueDesc) << true
                                                           << QStringList({"p-neg", "p-zero", "p-bag", "p-cab", "p-twin"});
    }
    void pagesReadTheListsInTheirOrder()
    {
        QFETCH(QString, search);
        QFETCH(int, sort);
        QFETCH(bool, low);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.addProduct("p-bag", 3, std::nullopt, "KeBAB", 10);
        fx.addProduct("p-cab", 10, std::nullopt, "Wire", 1, true, QStringLiteral("xaBx"));
        fx.addProduct("p-ar", 10.5, std::nullopt, "Zed", 100, true, std::nullopt, QStringLiteral("ab عربي"));
        fx.addProduct("p-neg", -2, std::nullopt, "Minus", 5);
        fx.addProduct("p-zero", 0, std::nullopt, "Nil", 5);
        fx.addProduct("p-off", 1, std::nullopt, "ab inactive", 5, false);
        // The same name, stock and value as p-cab, stored after it.
        fx.addProduct("p-twin", 10, std::nullopt, "Wire", 1);
        StockListQuery query{search, StockSort(sort), std::nullopt};
        if (low)
            query = StockListQuery{QString(), StockSort::name, qint64(10)};
        std::optional<StockWindow> window;
        auto sub = fx.repository->watchStockWindow(query, 2, [&](StockWindow w) { window = std::move(w); });
        QVERIFY(QTest::qWaitFor([&] { return window.has_value(); }));
        // The window's count is the number of all matching products, not of the two rows it
        // brings.
        QCOMPARE(window->count, int(expected.size()));
        std::vector<Product> listed;
        // Runs one page past the end: with a count of 6 the offsets are 0, 2, 4 and 6, and the
        // last page must add nothing to the list.
        for (int offset = 0; offset < window->count + 2; offset += 2) {
            auto page = test::result(fx.repository->stockPage(query, offset, 2));
            if (offset == 0)
                QCOMPARE(ids(page), ids(window->rows));
            listed.insert(listed.end(), page.begin(), page.end());
        }
        QCOMPARE(ids(listed), expected);
    }

    // The stock list, its summary and the low-stock read take every active product in one pass,
    // never through the index of active flags.
    void stockReadsNeverWalkTheActiveFlagsIndex()
    {
        Fixture fx;
        // Builds the select from the repository's own activeProducts condition, so a change to
        // that condition is checked here too.
        auto query = fx.db->select(fx.db->products());
        query.where(StockRepository::activeProducts());
        const auto plan = test::result(fx.db->customSelect(QStringLiteral("EXPLAIN QUERY PLAN ") + query.sql(), query.args()).get());
        // Without this check an empty plan would skip the loop and pass unnoticed.
        QVERIFY(!plan.empty());
        for (const QueryRow &row : plan) {
            const QString detail = row.read<QString>(u"detail");
            // SQLite names the columns an index search is bound by in the plan's detail text, as
            // in "(active=?)", so that text must not appear. A full scan carries no such part.
            QVERIFY2(!detail.contains(QLatin1String("active=")), qPrintable(detail));
        }
    }
};

VELMORA_TEST_GUILESS_MAIN(StockRepositoryTest)
#include "tst_stock_repository.moc"
