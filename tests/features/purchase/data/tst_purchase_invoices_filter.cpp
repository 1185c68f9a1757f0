// The purchase invoice filter on a temporary database: which invoices each criterion lists and
// counts (never a deleted one), the richer product criteria, both invoice numbers, how the list
// follows line changes, the product usage counts, the groups the state counts and its saved form
// with the older keys.
#include "core/db/database_test_support.h"
#include "core/platform/exception_text.h"
#include "features/purchase/data/purchase_invoices_filter_query.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

using namespace velmora;

// Runs the purchase invoice filter against a migrated database and checks the list, the match
// count and the saved JSON. A fixture seeds the rows, a test builds a state from the default plus
// a few changes, and a watch runs the event loop until its callbacks have written a first result
// into a heap object the test reads. Most list criteria are table rows that go through both the
// list and the count, so the two queries cannot drift apart unnoticed. The later tests change rows
// under a live watch or work on the state alone, with no database. Expected lists are in order, so
// a wrong sort fails as surely as a wrong match.
Q_DECLARE_METATYPE(velmora::PurchaseInvoicesFilterState)

namespace {

// Gives a moment in March 2026 in local time. The default of nine o'clock is the invoice date's
// hour, so a range from day 2 at midnight to day 3 at 23:59:59 takes in both days.
QDateTime at(int day, int hour = 9, int minute = 0, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second));
}

// Holds a subscription together with what its callbacks have written. The callbacks keep a plain
// pointer to it, so it must live on the heap and outlast the deliveries.
struct Watched {
    WatchSubscription subscription;
    int deliveries = 0;
    QStringList ids;
    // Stays unset until a count arrives, so a count of 0 can be told from no delivery.
    std::optional<int> count;
    std::optional<QString> error;
};

// Invoices by creation: i1 PI-001 (supplier's S-77-A; Abbas, approved, day 1, 100; two Apple lines),
// i2 PI-002 (Xeno, paid, day 2, 2500; Banana), i3 PI-077 (supplier's X9; Abbas, draft, day 3, 40;
// Cherry), i4 PI-004 (no supplier, overdue, day 4, 300; Apple), and i5 PI-005 (Xeno, approved,
// day 5, 55; Banana), deleted. Apple: sells 10, costs 6, 3 in stock at reorder level 5, variants,
// an expiry date, category c1, brand b1, unit u1. Banana: 25.4 / 20, 50 at 10, category c2. Cherry:
// 40 / 30, 4 at 2. Zucchini is on no line.
struct Fixture {
    test::TestEnvironment env;
    ProviderScope scope;
    std::shared_ptr<AppDatabase> db;

    // Opens the migrated copy and, unless told not to, inserts the sample rows. Many expected
    // results depend on these exact values, so changing one here can break rows far below.
    explicit Fixture(bool seeded = true)
    {
        test::copyMigratedDatabase();
        db = scope.read(appDatabaseProvider);
        if (!seeded)
            return;
        // Names the table written, since the default set of exec names only purchase_invoices.
        exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-ab', 'Abbas Trading', 1), ('s-x', 'Xeno Supply', 1)"),
             {}, {"contacts"});
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, purchase_price, quantity, reorder_level, has_variants, "
                            "expiry_date, category_id, brand_id, unit_id) VALUES "
                            "('p-a', 'Apple', 10, 6, 3, 5, 1, 1800000000, 'c1', 'b1', 'u1'), "
                            "('p-b', 'Banana', 25.4, 20, 50, 10, 0, NULL, 'c2', NULL, NULL), "
                            "('p-c', 'Cherry', 40, 30, 4, 2, 0, NULL, NULL, NULL, NULL), "
                            "('p-z', 'Zucchini', 1, 1, 0, 0, 0, NULL, NULL, NULL, NULL)"),
             {}, {"products"});
        // Creation times rise with the day, so the newest-first order of the live invoices is i4,
        // i3, i2, i1.
        invoice(QStringLiteral("i1"), QStringLiteral("PI-001"), QStringLiteral("S-77-A"), QStringLiteral("s-ab"), QStringLiteral("approved"),
                1, 100);
        invoice(QStringLiteral("i2"), QStringLiteral("PI-002"), std::nullopt, QStringLiteral("s-x"), QStringLiteral("paid"), 2, 2500);
        invoice(QStringLiteral("i3"), QStringLiteral("PI-077"), QStringLiteral("X9"), QStringLiteral("s-ab"), QStringLiteral("draft"), 3, 40);
        invoice(QStringLiteral("i4"), QStringLiteral("PI-004"), std::nullopt, std::nullopt, QStringLiteral("overdue"), 4, 300);
        invoice(QStringLiteral("i5"), QStringLiteral("PI-005"), std::nullopt, QStringLiteral("s-x"), QStringLiteral("approved"), 5, 55, true);
        // The second Apple line on i1 is deliberate test data: a plain join would list i1 twice
        // and count it twice.
        line(QStringLiteral("i1"), QStringLiteral("p-a"));
        line(QStringLiteral("i1"), QStringLiteral("p-a"));
        line(QStringLiteral("i2"), QStringLiteral("p-b"));
        line(QStringLiteral("i3"), QStringLiteral("p-c"));
        line(QStringLiteral("i4"), QStringLiteral("p-a"));
        line(QStringLiteral("i5"), QStringLiteral("p-b"));
    }
    // Closes the database before the scope that provided it is disposed. Tests declare the fixture
    // before their watches, so the watches are destroyed first.
    ~Fixture()
    {
        test::finish(db->close());
        scope.disposeAll();
    }

    // Runs one write and takes its result before returning, so later statements see it. The table
    // set tells the database which tables changed; a write to another table must name it.
    void exec(const QString &sql, SqlArgs args = {}, TableSet tables = {"purchase_invoices"})
    {
        test::result(db->customUpdate(sql, std::move(args), std::move(tables)));
    }
    // Inserts one invoice dated 9:00 on its day and created at 10:00. A missing supplier or
    // supplier's number goes in as NULL, and a deleted invoice differs from a live one only by a
    // deletion time of 11:00.
    void invoice(const QString &id, const QString &number, std::optional<QString> suppliersNumber, std::optional<QString> supplier,
                 const QString &status, int day, double total, bool deleted = false)
    {
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_invoice_number, supplier_id, status, "
                            "invoice_date, total, created_at, deleted_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, number, suppliersNumber, supplier, status, at(day), total, at(day, 10), deleted ? SqlValue(at(day, 11)) : SqlValue()});
    }
    void line(const QString &invoiceId, const QString &product)
    {
        // The counter is shared by all fixtures in the run, so line ids do not repeat: if the
        // first seeded fixture takes line-1 to line-6, the next starts at line-7.
        static int n = 0;
        // Quantity and price are 1 on each line, so the stock and price criteria below can only
        // get their results from the product's own values.
        exec(QStringLiteral("INSERT INTO purchase_invoice_items (id, purchase_invoice_id, product_id, quantity, unit_price, total) "
                            "VALUES (?, ?, ?, 1, 1, 1)"),
             {QStringLiteral("line-%1").arg(++n), invoiceId, product}, {"purchase_invoice_items"});
    }

    // Starts a list watch and waits for its first delivery or an error. It returns in either case,
    // so the caller checks the error. Moving the unique_ptr out leaves the object at the same
    // address, which keeps the callbacks' pointer valid.
    std::unique_ptr<Watched> watch(const PurchaseInvoicesFilterState &state)
    {
        auto w = std::make_unique<Watched>();
        Watched *raw = w.get();
        w->subscription = PurchaseInvoicesFilterQuery::watchMatching(
            db, state,
            [raw](std::vector<PurchaseInvoice> rows) {
                // A delivery carries the whole list, so the ids are replaced, not added to.
                raw->ids.clear();
                for (const auto &r : rows)
                    raw->ids << r.id;
                // Counted for an empty list too; otherwise the wait for a filter that matches
                // nothing would run to its full minute.
                ++raw->deliveries;
            },
            [raw](std::exception_ptr e) { raw->error = exceptionText(e); });
        // The first delivery of a large set under the sanitizers on a busy machine takes seconds.
        (void)QTest::qWaitFor([raw] { return raw->deliveries > 0 || raw->error; }, 60000);
        return w;
    }
    // The same wait for the count query, which is a watch of its own and not the size of the list.
    std::unique_ptr<Watched> watchCount(const PurchaseInvoicesFilterState &state)
    {
        auto w = std::make_unique<Watched>();
        Watched *raw = w.get();
        w->subscription = PurchaseInvoicesFilterQuery::watchMatchCount(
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
    // Reads the list once: the ids are copied out before the temporary watch is destroyed at the
    // end of the statement.
    QStringList matching(const PurchaseInvoicesFilterState &state) { return watch(state)->ids; }
};

// Applies changes to the default state, so a row names only what it tests. Designated initializers
// must follow the order in which the fields are declared, which the full state near the end of the
// tests shows.
PurchaseInvoicesFilterState with(PurchaseInvoicesFilterChanges changes)
{
    return PurchaseInvoicesFilterState{}.copyWith(changes);
}

TextFilter text(TextMatchMode mode, const char *query)
{
    return {mode, QString::fromUtf8(query)};
}

} // namespace

class PurchaseInvoicesFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a state and the ids it must list, in order. Without an amount sort that order
    // is newest first.
    void listsAndCountsTheMatchingInvoices_data()
    {
        using M = TextMatchMode;
        QTest::addColumn<PurchaseInvoicesFilterState>("state");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("default: every invoice not deleted, newest first") << PurchaseInvoicesFilterState{}
                                                                          << QStringList{"i4", "i3", "i2", "i1"};
        // The pick order concerns choosing products and must neither narrow nor reorder the
        // invoices.
        QTest::newRow("only the pick order changed") << with({.productPickSort = ProductPickSort::mostUsed})
                                                     << QStringList{"i4", "i3", "i2", "i1"};
        QTest::newRow("largest total first") << with({.sort = AmountSort::desc}) << QStringList{"i2", "i4", "i1", "i3"};
        // Both i1 and i5 are approved, so only the deletion mark keeps i5 out.
        QTest::newRow("status: the deleted one never") << with({.status = "approved"}) << QStringList{"i1"};
        QTest::newRow("invoice dates") << with({.dateRange = DateRange{at(2, 0), at(3, 23, 59, 59)}}) << QStringList{"i3", "i2"};
        // The lower bound is inclusive: i1 totals exactly 100 and is listed.
        QTest::newRow("amount from 100") << with({.amountRange = AmountRange{100, {}}}) << QStringList{"i4", "i2", "i1"};
        QTest::newRow("amount to 55: the deleted one never") << with({.amountRange = AmountRange{{}, 55}}) << QStringList{"i3"};
        // Finds i3 by its own number PI-077 and i1 by the supplier's S-77-A.
        QTest::newRow("77 in either number") << with({.invoiceNumber = text(M::contains, "77")}) << QStringList{"i3", "i1"};
        // Neither number may contain the text. i2 and i4 have no supplier's number, and that NULL
        // must not drop them, as a bare NOT LIKE on the column would.
        QTest::newRow("77 in neither number") << with({.invoiceNumber = text(M::notContains, "77")}) << QStringList{"i4", "i2"};
        // Case is ignored: x9 finds X9.
        QTest::newRow("equals the supplier's number") << with({.invoiceNumber = text(M::equals, "x9")}) << QStringList{"i3"};
        QTest::newRow("starts with, own number") << with({.invoiceNumber = text(M::startsWith, "pi-00")})
                                                 << QStringList{"i4", "i2", "i1"};
        QTest::newRow("a chosen supplier: the deleted one never") << with({.supplierIds = QStringList{"s-x"}}) << QStringList{"i2"};
        QTest::newRow("supplier name") << with({.supplierName = text(M::startsWith, "abb")}) << QStringList{"i3", "i1"};
        // Supplier criteria are combined with and: s-x is Xeno Supply, whose name lacks the text,
        // so the choice alone is not enough.
        QTest::newRow("chosen supplier whose name fails the name text")
            << with({.supplierIds = QStringList{"s-x"}, .supplierName = text(M::contains, "ab")}) << QStringList{};
        // Apple has 3 in stock at reorder level 5, so it is low. Cherry's 4 is also within the
        // bound, but its level is 2, so i3 stays out.
        QTest::newRow("low stock up to 5") << with({.stockFlag = StockFlag::low, .productQuantityRange = AmountRange{{}, 5}})
                                           << QStringList{"i4", "i1"};
        QTest::newRow("high stock") << with({.stockFlag = StockFlag::high}) << QStringList{"i3", "i2"};
        // Cherry has exactly 4 in stock, so this bound is inclusive too.
        QTest::newRow("quantity from 4") << with({.productQuantityRange = AmountRange{4, {}}}) << QStringList{"i3", "i2"};
        QTest::newRow("no expiry date") << with({.hasExpiryFlag = TernaryFlag::no}) << QStringList{"i3", "i2"};
        QTest::newRow("an expiry date") << with({.hasExpiryFlag = TernaryFlag::yes}) << QStringList{"i4", "i1"};
        QTest::newRow("variants") << with({.hasVariantsFlag = TernaryFlag::yes}) << QStringList{"i4", "i1"};
        QTest::newRow("no variants") << with({.hasVariantsFlag = TernaryFlag::no}) << QStringList{"i3", "i2"};
        QTest::newRow("selling price 20 to 30") << with({.productSellingPrice = AmountRange{20, 30}}) << QStringList{"i2"};
        QTest::newRow("purchase price from 25") << with({.productPurchasePrice = AmountRange{25, {}}}) << QStringList{"i3"};
        QTest::newRow("category") << with({.categoryIds = QStringList{"c2"}}) << QStringList{"i2"};
        QTest::newRow("brand and unit") << with({.brandIds = QStringList{"b1"}, .unitIds = QStringList{"u1"}})
                                        << QStringList{"i4", "i1"};
        // The chosen ids and the name text must hold for the same product: of Apple and Banana
        // only Banana contains the text, which leaves i2.
        QTest::newRow("chosen products whose names also match")
            << with({.productIds = QStringList{"p-a", "p-b"}, .productName = text(M::contains, "ban")}) << QStringList{"i2"};
        QTest::newRow("a chosen product, listed once") << with({.productIds = QStringList{"p-a"}}) << QStringList{"i4", "i1"};
        // i4 has an Apple line but no supplier, and i3 has the supplier but only Cherry, so i1
        // alone meets both.
        QTest::newRow("supplier and product: no invoice without a supplier")
            << with({.supplierIds = QStringList{"s-ab"}, .productIds = QStringList{"p-a"}}) << QStringList{"i1"};
        QTest::newRow("no supplier matches, whatever the product") << with({.supplierName = text(M::contains, "zzz"), .productIds = QStringList{"p-a"}})
                                                                   << QStringList{};
        QTest::newRow("a product on no line") << with({.productIds = QStringList{"p-z"}}) << QStringList{};
        // A criterion that matches no product must give an empty list, not be taken as no
        // criterion.
        QTest::newRow("no product matches") << with({.productName = text(M::equals, "kiwi")}) << QStringList{};
        // The percent sign in the query is not escaped, so even an equals search lets it stand for
        // the 7 in the middle of PI-077.
        QTest::newRow("percent is a wildcard") << with({.invoiceNumber = text(M::equals, "pi-0%7")}) << QStringList{"i3"};
    }
    // Gets a fresh fixture for each row. The error is checked before the ids, so a failed query
    // reports its own message and not just a differing list.
    void listsAndCountsTheMatchingInvoices()
    {
        QFETCH(PurchaseInvoicesFilterState, state);
        QFETCH(QStringList, expected);
        Fixture fx;
        const auto list = fx.watch(state);
        QVERIFY2(!list->error, qPrintable(list->error.value_or(QString())));
        QCOMPARE(list->ids, expected);
        const auto count = fx.watchCount(state);
        QVERIFY2(!count->error, qPrintable(count->error.value_or(QString())));
        QCOMPARE(count->count, std::optional<int>(int(expected.size())));
    }

    void deletingAnInvoiceTakesItOffTheList()
    {
        Fixture fx;
        const auto list = fx.watch(with({.productIds = QStringList{"p-a"}}));
        QCOMPARE(list->ids, (QStringList{"i4", "i1"}));
        // Any deletion time that is not NULL will do. The default table set names
        // purchase_invoices, the table this list has to react to.
        fx.exec(QStringLiteral("UPDATE purchase_invoices SET deleted_at = 1 WHERE id = 'i4'"));
        QTRY_COMPARE(list->ids, QStringList{"i1"});
    }

    // Line changes reach the list only while no set that is not empty has been followed yet.
    void lineChangesApplyUntilASetIsFollowed()
    {
        // The order of these watches matters: Apple starts with invoices, while Zucchini and Kiwi
        // start with none. Zucchini is a known product on no line; Kiwi is not yet a product at
        // all.
        Fixture fx;
        const auto apple = fx.watch(with({.productIds = QStringList{"p-a"}}));
        const auto zucchini = fx.watch(with({.productName = text(TextMatchMode::contains, "zuc"), .hasVariantsFlag = TernaryFlag::no}));
        const auto kiwi = fx.watch(with({.productName = text(TextMatchMode::equals, "kiwi")}));
        QCOMPARE(apple->ids, (QStringList{"i4", "i1"}));
        QCOMPARE(zucchini->ids, QStringList{});
        QCOMPARE(kiwi->ids, QStringList{});
        // Taken after the first deliveries, so any later delivery to the Apple watch shows up as a
        // higher number.
        const int appleDeliveries = apple->deliveries;

        // Each new line would add an invoice to one of the three watches: i3 to Apple, i2 to
        // Zucchini and i1 to Kiwi.
        fx.line(QStringLiteral("i3"), QStringLiteral("p-a"));
        fx.line(QStringLiteral("i2"), QStringLiteral("p-z"));
        fx.exec(QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-k', 'Kiwi', 1)"), {}, {"products"});
        fx.line(QStringLiteral("i1"), QStringLiteral("p-k"));
        // Only Zucchini follows its new line. Its arrival shows that line changes are getting
        // through, and the short wait after it gives an unwanted Apple or Kiwi delivery time to
        // appear.
        QTRY_COMPARE(zucchini->ids, QStringList{"i2"});
        QTest::qWait(100);
        QCOMPARE(apple->ids, (QStringList{"i4", "i1"}));
        QCOMPARE(apple->deliveries, appleDeliveries);
        QCOMPARE(kiwi->ids, QStringList{});

        // New watches read the lines afresh, so they find what the running ones did not take up:
        // i3 for Apple and i1 for Kiwi.
        QCOMPARE(fx.matching(with({.productIds = QStringList{"p-a"}})), (QStringList{"i4", "i3", "i1"}));
        QCOMPARE(fx.matching(with({.productName = text(TextMatchMode::equals, "kiwi")})), QStringList{"i1"});
    }

    // Uses an unseeded fixture, so the counts come from these lines alone. The invoice and
    // products they name are never inserted, and the line without a usable product id gets no
    // entry.
    void countsProductUsage()
    {
        Fixture fx(false);
        for (const char *product : {"A", "A", "B", ""})
            fx.line(QStringLiteral("inv"), QString::fromUtf8(product));
        const QHash<QString, int> counts = test::result(PurchaseInvoicesFilterQuery::fetchProductUsageCounts(fx.db));
        QCOMPARE(counts, (QHash<QString, int>{{"A", 2}, {"B", 1}}));
    }

    // Pairs a state with whether it is empty and how many groups it counts. Several fields can
    // belong to one group.
    void isEmptyAndActiveCount_data()
    {
        QTest::addColumn<PurchaseInvoicesFilterState>("state");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("count");
        QTest::newRow("default") << PurchaseInvoicesFilterState{} << true << 0;
        QTest::newRow("only the pick order") << with({.productPickSort = ProductPickSort::leastUsed}) << true << 0;
        // Two product fields are set, yet the count is 1, because the product criteria form a
        // single group.
        QTest::newRow("low stock with a quantity bound counts once")
            << with({.stockFlag = StockFlag::low, .productQuantityRange = AmountRange{{}, 5}}) << false << 1;
        QTest::newRow("invoice number of spaces") << with({.invoiceNumber = text(TextMatchMode::contains, " ")}) << true << 0;
        // One field from each of the seven groups: status, dates, supplier, product, invoice
        // number, sort and amount.
        QTest::newRow("every group")
            << with({.status = "paid",
                     .dateRange = DateRange{{}, at(3)},
                     .supplierName = text(TextMatchMode::contains, "a"),
                     .hasExpiryFlag = TernaryFlag::yes,
                     .invoiceNumber = text(TextMatchMode::contains, "1"),
                     .sort = AmountSort::desc,
                     .amountRange = AmountRange{1, {}}})
            << false << 7;
    }
    void isEmptyAndActiveCount()
    {
        QFETCH(PurchaseInvoicesFilterState, state);
        QFETCH(bool, empty);
        QFETCH(int, count);
        QCOMPARE(state.isEmpty(), empty);
        QCOMPARE(state.activeCount(), count);
    }

    // A field left out of the changes keeps its value, as brandIds shows, so removing the status
    // needs its own flag. The flag beats a status given in the same call.
    void copyWithClearStatusWins()
    {
        const auto paid = with({.status = "paid", .brandIds = QStringList{"b"}});
        const auto cleared = paid.copyWith({.status = "draft", .clearStatus = true});
        QCOMPARE(cleared.status, std::nullopt);
        QCOMPARE(cleared.brandIds, QStringList{"b"});
    }

    // Saved text that cannot be used must give a default state, not an error. Some faults cost
    // only one field, others the whole form.
    void readsSavedForms_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<PurchaseInvoicesFilterState>("expected");
        const PurchaseInvoicesFilterState none;
        QTest::newRow("empty text") << "" << none;
        QTest::newRow("an array") << "[1]" << none;
        // An unknown flag value falls back to its default while the other fields are still read.
        QTest::newRow("unknown stock flag") << R"({"stock_flag":"medium","has_variants":"yes"})"
                                            << with({.hasVariantsFlag = TernaryFlag::yes});
        QTest::newRow("a lone older supplier id") << R"({"supplier_id":"sup-1"})" << with({.supplierIds = QStringList{"sup-1"}});
        // An empty list counts as present and hides the older id; a null list, in the next row,
        // counts as absent.
        QTest::newRow("the list wins over the older id") << R"({"supplier_ids":[],"supplier_id":"sup-1"})" << none;
        QTest::newRow("a null list reads the older id") << R"({"supplier_ids":null,"supplier_id":"sup-1"})"
                                                        << with({.supplierIds = QStringList{"sup-1"}});
        // An id of the wrong type discards the whole form: the valid status is lost with it.
        QTest::newRow("a number as the older supplier id") << R"({"supplier_id":5,"status":"paid"})" << none;
        QTest::newRow("a lone older product id") << R"({"product_id":"p-1"})" << with({.productIds = QStringList{"p-1"}});
        // Numbers are also accepted as text, so the older upper bound becomes 25.5.
        QTest::newRow("older selling price") << R"({"product_price_min":10,"product_price_max":"25.5"})"
                                             << with({.productSellingPrice = AmountRange{10, 25.5}});
        // The newer lower bound 3 replaces the older 10, and the upper bound stays open.
        QTest::newRow("the newer selling price wins") << R"({"product_sell_min":3,"product_price_min":10})"
                                                      << with({.productSellingPrice = AmountRange{3, {}}});
        QTest::newRow("unknown pick order") << R"({"product_sort":"random"})" << none;
        QTest::newRow("pick order") << R"({"product_sort":"leastUsed"})" << with({.productPickSort = ProductPickSort::leastUsed});
        QTest::newRow("quantity as text") << R"({"qty_min":"2","qty_max":7.25})" << with({.productQuantityRange = AmountRange{2, 7.25}});
        // Text that is no number leaves the bound open.
        QTest::newRow("a quantity text that is no number") << R"({"qty_min":"two"})" << none;
    }
    void readsSavedForms()
    {
        QFETCH(QString, json);
        QFETCH(PurchaseInvoicesFilterState, expected);
        QCOMPARE(PurchaseInvoicesFilterState::fromJson(json), expected);
    }

    void savedFormIsByteStable()
    {
        // Pins the exact text: key order, unset values written as null or an empty list, and flags
        // by name. A renamed or moved key fails here even if reading it back would still work.
        QCOMPARE(PurchaseInvoicesFilterState{}.toJson(),
                 QStringLiteral(R"({"status":null,"date_from":null,"date_to":null,"supplier_ids":[],)"
                                R"("supplier_name":{"mode":"contains","query":""},"product_ids":[],)"
                                R"("product_name":{"mode":"contains","query":""},"product_sell_min":null,"product_sell_max":null,)"
                                R"("product_buy_min":null,"product_buy_max":null,"category_ids":[],"brand_ids":[],"unit_ids":[],)"
                                R"("has_variants":"any","has_expiry":"any","stock_flag":"any","qty_min":null,"qty_max":null,)"
                                R"("product_sort":"name","invoice_number":{"mode":"contains","query":""},"sort":"none",)"
                                R"("amount_min":null,"amount_max":null})"));
        // The pick order does not make a state count as filtered, but it still has to be saved.
        QVERIFY(with({.productPickSort = ProductPickSort::mostUsed}).toJson() != PurchaseInvoicesFilterState{}.toJson());
        // Sets each saved field to something other than its default, so a field missed in writing
        // or reading fails the round trip. It includes fractions, Arabic text, an open bound and a
        // range whose two ends are equal.
        const auto full = with({.status = "partial_paid",
                                .dateRange = DateRange{at(1, 0), at(31, 23, 59, 59)},
                                .supplierIds = QStringList{"s-1"},
                                .supplierName = text(TextMatchMode::endsWith, "co"),
                                .productIds = QStringList{"p-1", "p-2"},
                                .productName = text(TextMatchMode::contains, "حليب"),
                                .productSellingPrice = AmountRange{10, 25.4},
                                .productPurchasePrice = AmountRange{{}, 1e6},
                                .categoryIds = QStringList{"c"},
                                .brandIds = QStringList{"b"},
                                .unitIds = QStringList{"u"},
                                .hasVariantsFlag = TernaryFlag::no,
                                .hasExpiryFlag = TernaryFlag::yes,
                                .stockFlag = StockFlag::high,
                                .productQuantityRange = AmountRange{0.5, 12},
                                .productPickSort = ProductPickSort::mostUsed,
                                .invoiceNumber = text(TextMatchMode::notContains, "77"),
                                .sort = AmountSort::asc,
                                .amountRange = AmountRange{100, 100}});
        const QString saved = full.toJson();
        const auto read = PurchaseInvoicesFilterState::fromJson(saved);
        // Compares the states first and then the text, so values must survive reading and writing
        // them again must give the same characters.
        QCOMPARE(read, full);
        QCOMPARE(read.toJson(), saved);
    }
};

VELMORA_TEST_MAIN(PurchaseInvoicesFilterTest)
#include "tst_purchase_invoices_filter.moc"
