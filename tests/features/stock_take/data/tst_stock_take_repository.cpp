// Stock takes on the device and on the fake tenant on 127.0.0.1: the lines a scope gives, counts,
// completion, cancellation, deletion and resync as they are stored and queued, and what the real
// push and pull make of them on both sides.
#include "core/db/database_test_support.h"
#include "core/db/query_plan_support.h"
#include "core/platform/uuid.h"
#include "core/sync/engine/sync_providers.h"
#include "features/stock_take/data/stock_take_repository.h"
#include "support/fake_tenant.h"
#include "support/field_round_trip.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

// Built without a zone, so it is local time. The payloads expected below carry
// "2026-03-05T09:30:00.000" with no offset, the same clock time as given here.
const QDateTime kDate(QDate(2026, 3, 5), QTime(9, 30));

} // namespace

// Each test starts from a fixture set up by init() and the same small catalogue. Changes under
// test go through the repository; exec() then writes rows directly to reach states that a sync
// would otherwise bring about, such as a server id, a claimed queue entry or a failed one. Checks
// read the tables and the queue with value() and queued(), so they see what was really stored.
class StockTakeRepositoryTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    // Read from the fixture's scope at each call and not kept, because the fixture is stopped and
    // started again between tests.
    std::shared_ptr<StockTakeRepository> repo() { return _f.scope().read(stockTakeRepositoryProvider); }
    std::shared_ptr<AppDatabase> db() { return _f.db(); }
    void exec(const QString &sql, SqlArgs args = {}) { _f.exec(sql, std::move(args)); }
    // The first column of the first row in text form: "<null>" for NULL, "<none>" without a row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        // Reals are printed with QString::number's default of six significant digits, so a stored
        // 7.0 reads "7" and 2.5 reads "2.5". That suits plain quantities but hides binary
        // rounding; the test that cares about rounding formats with 17 digits itself.
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // "endpoint operation payload" of the entries of a type, oldest first.
    QStringList queued(const QString &type = QStringLiteral("stock_take"))
    {
        // Entries of every status are listed, completed ones too, so a test that wants only new
        // entries empties the queue first or asks for the status itself. Counts have a type of
        // their own, "stock_take_count", so queued().last() is still the stock take's own entry
        // after a count.
        QStringList out;
        for (const QueryRow &r : result(db()->customSelect(QStringLiteral("SELECT endpoint, operation, payload FROM sync_queue "
                                                                          "WHERE entity_type = ? ORDER BY id"),
                                                           {type})
                                            .get()))
            out << r.at(0).text() + QLatin1Char(' ') + r.at(1).text() + QLatin1Char(' ') + r.at(2).text();
        return out;
    }
    Json lastPayload(const QString &type = QStringLiteral("stock_take"))
    {
        return parseJson(value(QStringLiteral("SELECT payload FROM sync_queue WHERE entity_type = ? ORDER BY id DESC LIMIT 1"),
                               {type}))
            .value_or(Json());
    }
    // "name|variant|system|counted|variance|counted" of each line, by name.
    QStringList lines(const QString &stockTakeId)
    {
        // Keeps the order getItems gives, which the tests rely on for first() and last(). A line
        // not yet counted has 0 as its count and so minus its system quantity as variance, as in
        // "Tea|-|10|0|-10|-". Only the last field tells it from a line that was counted as zero.
        QStringList out;
        for (const StockTakeItem &i : result(repo()->getItems(stockTakeId)))
            out << i.productName + QLatin1Char('|') + i.variantId.value_or(QStringLiteral("-")) + QLatin1Char('|')
                       + QString::number(i.systemQuantity) + QLatin1Char('|') + QString::number(i.countedQuantity)
                       + QLatin1Char('|') + QString::number(i.variance) + QLatin1Char('|')
                       + (i.countedAt ? QStringLiteral("counted") : QStringLiteral("-"));
        return out;
    }
    QString lineId(const QString &stockTakeId, const QString &name)
    {
        return value(QStringLiteral("SELECT id FROM stock_take_items WHERE stock_take_id = ? AND product_name = ?"),
                     {stockTakeId, name});
    }
    QString create(const QString &scope = QStringLiteral("full"), std::optional<QString> scopeValue = std::nullopt,
                   std::optional<QString> warehouse = std::nullopt)
    {
        // The reference is the same for every stock take made here, so tests that make two tell
        // them apart by the returned local id. Creating also queues one create entry, which many
        // tests have to clear or mark before they look at the queue.
        return result(repo()->create(kDate, std::nullopt, QStringLiteral("ST-0001"), scope, scopeValue, warehouse));
    }
    // Finishes one count before the next can start. A test that needs counts to overlap calls
    // updateItemCount itself.
    void count(const QString &itemId, double quantity) { finish(repo()->updateItemCount(itemId, quantity)); }

    // Tea (10, category drinks, server 501), Coffee (4, drinks, no server id), Shirt by variant
    // (three active, one not), a retired product, and a product whose variants are all retired.
    void addCatalogue()
    {
        // A full stock take of this catalogue has five lines: Coffee, three for Shirt and Tea.
        // That is the 5 the size checks below expect. Shirt's own quantity is 0 and plays no part,
        // as its lines come from its variants. Cap is active, but its only variant is retired, so
        // it gives no line at all, not even one for the product.
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, quantity, category_id, active, has_variants) VALUES "
                            "('p-tea', '501', 'Tea', 5, 10, 'c-drinks', 1, 0), "
                            "('p-coffee', NULL, 'Coffee', 5, 4, 'c-drinks', 1, 0), "
                            "('p-shirt', '502', 'Shirt', 9, 0, 'c-wear', 1, 1), "
                            "('p-old', '503', 'Old', 9, 3, 'c-drinks', 0, 0), "
                            "('p-cap', '504', 'Cap', 9, 0, 'c-wear', 1, 1)"));
        // The sort order runs S, M, L while the lines are expected as L, M, S, which shows that
        // they are ordered by name. The server id of M is a single blank and counts as none: the
        // payloads name that variant "v-m", just as they name S, whose server id is NULL, "v-s".
        exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name, selling_price, quantity, active, sort_order) VALUES "
                            "('v-l', '71', 'p-shirt', 'L', 9, 2.5, 1, 3), ('v-s', NULL, 'p-shirt', 'S', 9, 6, 1, 1), "
                            "('v-m', ' ', 'p-shirt', 'M', 9, 1, 1, 2), ('v-xl', '74', 'p-shirt', 'XL', 9, 8, 0, 4), "
                            "('v-cap', '75', 'p-cap', 'One', 9, 1, 0, 1)"));
    }

private Q_SLOTS:
    void init()
    {
        // The tenant hands out no number ranges, so references are given by the tests or come out
        // as placeholders. If the start fails, QVERIFY leaves init() before the catalogue is
        // written, and Qt Test does not run the test function.
        QVERIFY(_f.start({.serve = [](FakeTenant &t) { t.reserveNoNumbers(); }}));
        addCatalogue();
    }
    void cleanup() { _f.stop(); }

    void linesFollowTheScope_data()
    {
        QTest::addColumn<QString>("scope");
        // The marker is needed because a QString column cannot hold a missing optional, and a
        // missing value and an empty one are separate cases below.
        QTest::addColumn<QString>("scopeValue"); // "<none>": no value
        QTest::addColumn<QStringList>("expected");
        const QString tea = QStringLiteral("Tea|-|10|0|-10|-");
        const QString coffee = QStringLiteral("Coffee|-|4|0|-4|-");
        const QStringList shirt{"Shirt - L|v-l|2.5|0|-2.5|-", "Shirt - M|v-m|1|0|-1|-", "Shirt - S|v-s|6|0|-6|-"};
        QTest::newRow("full: by variant, retired ones left out") << "full" << "<none>" << (QStringList{coffee} + shirt + QStringList{tea});
        QTest::newRow("an unknown scope counts everything") << "shelf" << "x" << (QStringList{coffee} + shirt + QStringList{tea});
        QTest::newRow("category") << "category" << "c-drinks" << QStringList{coffee, tea};
        // A category scope without a usable id gives no lines. It does not fall back to counting
        // everything, as an unknown scope does.
        QTest::newRow("category without id") << "category" << "<none>" << QStringList();
        QTest::newRow("category with an empty id") << "category" << "" << QStringList();
        // The list splits at its commas into "p-tea", "p-old", an empty part and "p-shirt". The
        // empty part is skipped and p-old is retired, which leaves the three lines of Shirt and
        // then Tea.
        QTest::newRow("products, blanks trimmed, retired dropped") << "product" << " p-tea , p-old,,p-shirt " << (shirt + QStringList{tea});
        QTest::newRow("products of commas and blanks") << "product" << ",, ," << QStringList();
        // The text holds no comma, so it is one id, and no product has it. No lines come back
        // because it is compared as a value and does not become part of the statement.
        QTest::newRow("a quote in a product id is only a value") << "product" << "p-tea') OR ('1'='1" << QStringList();
    }
    void linesFollowTheScope()
    {
        QFETCH(QString, scope);
        QFETCH(QString, scopeValue);
        QFETCH(QStringList, expected);
        const QString id = create(scope, scopeValue == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(scopeValue));
        QCOMPARE(lines(id), expected);
        const StockTake take = *result(repo()->getById(id));
        QCOMPARE(take.status, QStringLiteral("in_progress"));
        QVERIFY(!take.synced);
        const QString lineIds = value(QStringLiteral("SELECT group_concat(id, ' ') FROM stock_take_items WHERE stock_take_id = ?"), {id});
        static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        // With no lines, group_concat returns NULL and value() turns that into "<null>", which
        // would fail the pattern. The loop is therefore skipped when no lines are expected. The
        // pattern asks for a lower-case version 4 UUID, with the 4 and the variant digit in their
        // places.
        for (const QString &lineId : expected.isEmpty() ? QStringList() : lineIds.split(QLatin1Char(' ')))
            QVERIFY2(uuid.match(lineId).hasMatch(), qPrintable(lineId));
        // A scope that matches nothing still makes a stock take, in progress and without lines. It
        // is at completion that it is refused, and the refusal leaves its status as it was.
        if (expected.isEmpty()) {
            const auto refused = outcome(repo()->complete(id));
            QCOMPARE(refused.message, QStringLiteral("StockTakeValidationException: Cannot complete: stock take has no items."));
            QCOMPARE(result(repo()->getById(id))->status, QStringLiteral("in_progress"));
        }
    }

    // A new stock take's lines and the list of products one may count read the active products
    // in one pass of the table, never through the index of active flags.
    void productReadsNeverWalkTheActiveFlagsIndex_data()
    {
        QTest::addColumn<bool>("lines"); // else the list of countable products
        QTest::addColumn<QString>("marker"); // only the statements of that read hold it
        QTest::newRow("a full stock take's lines") << true << "stock_take_items";
        QTest::newRow("the countable products") << false << "ORDER BY";
    }
    void productReadsNeverWalkTheActiveFlagsIndex()
    {
        QFETCH(bool, lines);
        QFETCH(QString, marker);
        std::optional<std::vector<Product>> listed;
        WatchSubscription watching;
        // QCOMPARE and QVERIFY return only from this lambda when they fail, so the test goes on to
        // the checks below, already marked as failed. The statements recorded include those of
        // everything else the call does, which is why they are filtered by the marker afterwards.
        const QStringList statements = statementsRunBy([&] {
            if (lines) {
                // The fetched bool named lines hides the helper of the same name, hence this->.
                QCOMPARE(this->lines(create()).size(), 5);
                return;
            }
            // The callback writes to listed by reference, so the subscription is declared after
            // listed and closed before the test ends. The wait is needed because the rows arrive
            // through the event loop, and the read must have run before the recording stops.
            watching = repo()->watchCountableProducts([&listed](std::vector<Product> rows) { listed = std::move(rows); });
            QVERIFY(QTest::qWaitFor([&listed] { return listed.has_value(); }));
        });
        watching.close();
        const QStringList steps = productPlanSteps(*db(), statements.filter(marker));
        // Without this check an empty plan would pass the next one without proving anything, for
        // instance if the marker no longer matched a statement.
        QVERIFY(!steps.isEmpty());
        QVERIFY2(stepThroughActiveFlags(steps).isEmpty(), qPrintable(steps.join(QStringLiteral(" | "))));
    }

    // A count of one warehouse is weighed against what that warehouse holds; without one the
    // device holds, against the product's own figure.
    void createQueuesTheStockTakeWithItsLines_data()
    {
        QTest::addColumn<QString>("warehouse"); // the id given
        QTest::addColumn<QString>("wire");      // "warehouse_id" in the payload; "<absent>": none
        QTest::addColumn<QStringList>("held");  // system quantities of L, M and S
        // The main warehouse has rows for L and S only, so M is weighed against 0.0 and not
        // against the variant's own quantity of 1. A missing stock row means none held once the
        // warehouse is known.
        QTest::newRow("a warehouse the server has") << "w-main" << "5" << QStringList{"2.0", "0.0", "4.0"};
        // This warehouse has an empty server id, which counts as none, so the payload carries its
        // local id as a quoted string where the one before goes as the number 5.
        QTest::newRow("a warehouse only the device has") << "w-new" << "\"w-new\"" << QStringList{"0.5", "1.0", "2.0"};
        // For an id without a warehouse row the payload has no "warehouse_id" and the quantities
        // are the variants' own: 2.5, 1 and 6, as if no warehouse had been given.
        QTest::newRow("a warehouse the device does not have") << "w-gone" << "<absent>" << QStringList{"2.5", "1.0", "6.0"};
        QTest::newRow("no warehouse") << "" << "<absent>" << QStringList{"2.5", "1.0", "6.0"};
    }
    void createQueuesTheStockTakeWithItsLines()
    {
        QFETCH(QString, warehouse);
        QFETCH(QString, wire);
        QFETCH(QStringList, held);
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-main', '5', 'Main', 'M'), ('w-new', '', 'New', 'N')"));
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) VALUES "
                            "('s-1', 'w-main', 'p-shirt', 'v-l', 2), ('s-2', 'w-main', 'p-shirt', 'v-s', 4), "
                            "('s-3', 'w-new', 'p-shirt', 'v-l', 0.5), ('s-4', 'w-new', 'p-shirt', 'v-m', 1), "
                            "('s-5', 'w-new', 'p-shirt', 'v-s', 2)"));
        const QString id = result(repo()->create(kDate, QStringLiteral("shelf 3"), QStringLiteral("ST-0009"), QStringLiteral("category"),
                                                 QStringLiteral("c-wear"), warehouse.isEmpty() ? std::nullopt : std::optional<QString>(warehouse)));
        // The part brings its own trailing comma, so that the text around it is valid JSON both
        // with it and without it.
        const QString warehousePart = wire == QLatin1String("<absent>") ? QString() : QString(QStringLiteral("\"warehouse_id\":") + wire + QLatin1Char(','));
        // The payload is compared as text, so the order of the keys and the form of the numbers
        // matter too: quantities go as doubles, "2.0" and not "2". Product and variant ids are
        // strings in a create, "502" and "71", while the count entries further down send the same
        // ids as numbers. Cap is in this category as well but adds no item.
        QCOMPARE(queued(), QStringList{QStringLiteral("/stock-take/store create {\"local_id\":\"") + id
                                       + QStringLiteral("\",\"reference\":\"ST-0009\",\"date\":\"2026-03-05T09:30:00.000\",\"notes\":\"shelf 3\","
                                                        "\"status\":\"in_progress\",\"scope_type\":\"category\",\"scope_value\":\"c-wear\",")
                                       + warehousePart
                                       + QStringLiteral("\"items\":[{\"product_id\":\"502\",\"product_name\":\"Shirt - L\",\"system_quantity\":")
                                       + held[0]
                                       + QStringLiteral(",\"counted_quantity\":0.0,\"variant_id\":\"71\"},"
                                                        "{\"product_id\":\"502\",\"product_name\":\"Shirt - M\",\"system_quantity\":")
                                       + held[1]
                                       + QStringLiteral(",\"counted_quantity\":0.0,\"variant_id\":\"v-m\"},"
                                                        "{\"product_id\":\"502\",\"product_name\":\"Shirt - S\",\"system_quantity\":")
                                       + held[2] + QStringLiteral(",\"counted_quantity\":0.0,\"variant_id\":\"v-s\"}]}")});
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("stock_take"), *parseJson(value(QStringLiteral("SELECT payload FROM sync_queue"))),
                                             {"local_id"}, "items", QStringLiteral("stock_take_line")),
                 QStringList());
        // The id is stored as given even when the device has no such warehouse: for "w-gone" the
        // column holds "w-gone", although the payload leaves it out.
        QCOMPARE(value(QStringLiteral("SELECT warehouse_id FROM stock_takes WHERE id = ?"), {id}),
                 warehouse.isEmpty() ? QStringLiteral("<null>") : warehouse);
    }

    // A count is stored with its variance and time; the server hears of it only once it knows the
    // stock take, one entry per count, the product and variant by their server ids.
    void countsAreStoredAndQueuedOnceTheServerKnowsTheStockTake()
    {
        const QString id = create();
        const QString tea = lineId(id, QStringLiteral("Tea"));
        count(tea, 7);
        QCOMPARE(lines(id).last(), QStringLiteral("Tea|-|10|7|-3|counted"));
        count(lineId(id, QStringLiteral("Shirt - L")), 2);
        // Both counts are stored on the device, yet nothing is queued for them, as the stock take
        // has no server id yet. They are not queued later either: the four entries expected below
        // come only from the four counts made after the id is set.
        QVERIFY(queued(QStringLiteral("stock_take_count")).isEmpty());

        // Puts the row in the state a successful push leaves behind, without running one.
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '17', synced = 1 WHERE id = ?"), {id});
        count(tea, 7); // unchanged, still a count
        count(lineId(id, QStringLiteral("Shirt - L")), 3);
        count(lineId(id, QStringLiteral("Shirt - S")), 1); // its variant has no server id: named by its local id
        count(lineId(id, QStringLiteral("Coffee")), 0);    // its product has none
        const QString prefix = QStringLiteral("/stock-take/count update ");
        // Ids made of digits go as JSON numbers and local ids as strings: 71 for L, but "v-s" for
        // S and "p-coffee" for Coffee. A line without a variant has no "variant_id" key at all. A
        // count of zero is sent like any other.
        QCOMPARE(queued(QStringLiteral("stock_take_count")),
                 QStringList({prefix + "{\"stock_take_id\":17,\"product_id\":501,\"physical_quantity\":7.0}",
                              prefix + "{\"stock_take_id\":17,\"product_id\":502,\"variant_id\":71,\"physical_quantity\":3.0}",
                              prefix + "{\"stock_take_id\":17,\"product_id\":502,\"variant_id\":\"v-s\",\"physical_quantity\":1.0}",
                              prefix + "{\"stock_take_id\":17,\"product_id\":\"p-coffee\",\"physical_quantity\":0.0}"}));
        // Queuing the count does not mark the line as synced, even though the stock take itself is
        // marked so.
        QCOMPARE(value(QStringLiteral("SELECT synced FROM stock_take_items WHERE id = ?"), {tea}), QStringLiteral("0"));
        // A line that is gone is no error.
        QVERIFY(!outcome(repo()->updateItemCount(QStringLiteral("no-such-line"), 3)).failed());
    }

    // A count equal to what is held matches, whatever binary arithmetic left in the stock (1.1 and
    // 2.2 added are 3.3000000000000003); a variance is the decimal difference.
    void aCountOfWhatIsHeldMatches_data()
    {
        QTest::addColumn<QString>("held"); // as SQL adds it
        QTest::addColumn<double>("counted");
        QTest::addColumn<double>("variance");
        QTest::newRow("1.1 and 2.2 counted as 3.3") << "1.1 + 2.2" << 3.3 << 0.0;
        QTest::newRow("0.1 and 0.2 counted as 0.3") << "0.1 + 0.2" << 0.3 << 0.0;
        QTest::newRow("2.3 counted as 2.4") << "2.3" << 2.4 << 0.1;
        QTest::newRow("10 counted as 7") << "10" << 7.0 << -3.0;
    }
    void aCountOfWhatIsHeldMatches()
    {
        QFETCH(QString, held);
        QFETCH(double, counted);
        QFETCH(double, variance);
        // The sum is put into the statement as an expression so that the database adds it and
        // stores the inexact result. Bound as an argument, "1.1 + 2.2" would be plain text and not
        // be added up.
        exec(QStringLiteral("UPDATE products SET quantity = ") + held + QStringLiteral(" WHERE id = 'p-tea'"));
        const QString id = create(QStringLiteral("product"), QStringLiteral("p-tea"));
        count(lineId(id, QStringLiteral("Tea")), counted);
        const std::optional<StockTakeWithItems> take = result(repo()->getWithItems(id));
        QVERIFY(take && take->items.size() == 1);
        // Compared as text with 17 digits because QCOMPARE on doubles is fuzzy. Plain subtraction
        // of 2.3 from 2.4 gives 0.10000000000000009, which QCOMPARE would accept as 0.1, while
        // here the text differs from the expected 0.10000000000000001.
        QCOMPARE(QString::number(take->items.front().variance, 'g', 17), QString::number(variance, 'g', 17));
        QCOMPARE(take->matchedItems(), variance == 0.0 ? 1 : 0);
    }

    // Counts started one after the other without waiting (a keystroke each) are stored in that
    // order: the last one typed stays, and the server is told of them in order.
    void countsStartedTogetherAreStoredInOrder()
    {
        const QString id = create();
        // Without a server id the counts would only be stored, and the order of their queue
        // entries could not be checked.
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '17' WHERE id = ?"), {id});
        const QString tea = lineId(id, QStringLiteral("Tea"));
        // The values are what a field holds while 120 is typed and its last digit then erased: 1,
        // 12, 120, 12. All four calls are started before any of them is waited for.
        auto first = repo()->updateItemCount(tea, 1);
        auto second = repo()->updateItemCount(tea, 12);
        auto third = repo()->updateItemCount(tea, 120);
        auto fourth = repo()->updateItemCount(tea, 12);
        // The last call is waited for first, so the order of waiting cannot be what puts the
        // counts in order; it has to come from the order in which they were started.
        finish(std::move(fourth));
        finish(std::move(first));
        finish(std::move(second));
        finish(std::move(third));
        QCOMPARE(value(QStringLiteral("SELECT counted_quantity FROM stock_take_items WHERE id = ?"), {tea}), QStringLiteral("12"));
        QStringList counts;
        // The quantity is the last key of the payload, so what follows it is for example "12.0}",
        // and chopping one character removes the closing brace.
        for (const QString &entry : queued(QStringLiteral("stock_take_count")))
            counts << entry.section(QStringLiteral("\"physical_quantity\":"), 1).chopped(1);
        QCOMPARE(counts, QStringList({"1.0", "12.0", "120.0", "12.0"}));
    }

    // A line nobody counted goes as counted at its system quantity with no variance, both in the
    // completion and in the completion a resync rebuilds, and keeps its stock; a counted one takes
    // its count.
    void completionSendsUncountedLinesUnchanged()
    {
        const QString id = create(QStringLiteral("category"), QStringLiteral("c-drinks"));
        count(lineId(id, QStringLiteral("Tea")), 7);
        finish(repo()->complete(id));
        QCOMPARE(result(repo()->getById(id))->status, QStringLiteral("completed"));
        // Completing writes the counts into the stock: Tea goes from 10 to 7. Coffee was not
        // counted and stays at 4; taking its stored count of 0 would have emptied it.
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")), QStringLiteral("7"));
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-coffee'")), QStringLiteral("4"));
        // Used for both payloads, as the lines must be the same in each. Coffee is stored with a
        // count of 0 and a variance of -4 but goes out with 4.0 and 0.0. It has no server id, so
        // its local one is sent as a string, while Tea goes as the number 501.
        const QString items = QStringLiteral("\"items\":[{\"product_id\":\"p-coffee\",\"system_quantity\":4.0,\"counted_quantity\":4.0,\"variance\":0.0},"
                                             "{\"product_id\":501,\"system_quantity\":10.0,\"counted_quantity\":7.0,\"variance\":-3.0}]}");
        QCOMPARE(queued().last(), QString(QStringLiteral("/stock-take/complete update {\"id\":\"") + id
                                          + QStringLiteral("\",\"status\":\"completed\",") + items));

        // With a server id and an empty queue, resync has nothing to arm again and must build the
        // completion anew. Only the id differs from the first one, 17 in place of the local id.
        // Tea's system quantity is still 10.0, although the product now holds 7, because it comes
        // from the stored line.
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '17' WHERE id = ?"), {id});
        exec(QStringLiteral("DELETE FROM sync_queue"));
        QCOMPARE(result(repo()->resync(id)).outcome, StockTakeResyncOutcome::requeued);
        QCOMPARE(queued(), QStringList{QStringLiteral("/stock-take/complete update {\"id\":17,\"status\":\"completed\",") + items});
    }

    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("status"); // of the stock take; "<none>": there is none
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("complete a missing one") << "<none>" << "complete" << "Stock take not found";
        QTest::newRow("complete a cancelled one") << "cancelled" << "complete" << "Only in-progress stock takes can be completed";
        QTest::newRow("complete a pulled draft") << "draft" << "complete" << "Only in-progress stock takes can be completed";
        QTest::newRow("cancel a missing one") << "<none>" << "cancel" << "Stock take not found";
        QTest::newRow("cancel a cancelled one") << "cancelled" << "cancel" << "Stock take is already cancelled";
        QTest::newRow("cancel a completed one") << "completed" << "cancel" << "Completed stock takes cannot be cancelled";
        QTest::newRow("delete a missing one") << "<none>" << "delete" << "Stock take not found";
        QTest::newRow("delete a completed one") << "completed" << "delete" << "Completed stock takes cannot be deleted";
    }
    void refusalsWriteNothing()
    {
        QFETCH(QString, status);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QString id = QStringLiteral("no-such-stock-take");
        if (status != QLatin1String("<none>")) {
            id = create();
            // A new stock take is in progress, so the status a row asks for is written directly.
            // This way the refusal depends on the status alone and not on how it was reached.
            exec(QStringLiteral("UPDATE stock_takes SET status = ? WHERE id = ?"), {status, id});
        }
        // Removes the entry the create has queued, so that an empty queue after the refusal proves
        // that nothing was added.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        // An action other than "complete" and "cancel" ends up as a deletion, so a misspelt one in
        // the data would test the wrong call.
        auto o = action == QLatin1String("complete") ? outcome(repo()->complete(id))
               : action == QLatin1String("cancel")   ? outcome(repo()->cancel(id))
                                                     : outcome(repo()->deleteStockTake(id));
        QCOMPARE(o.message, QStringLiteral("StockTakeValidationException: ") + message);
        QVERIFY(queued().isEmpty());
        if (status != QLatin1String("<none>")) {
            QCOMPARE(result(repo()->getById(id))->status, status);
            QCOMPARE(lines(id).size(), 5);
        }
    }

    void cancelOnceThenRefused()
    {
        const QString id = create();
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '17' WHERE id = ?"), {id});
        finish(repo()->cancel(id));
        // A cancellation is sent to the completion endpoint as a status and carries no lines. The
        // endpoint "/stock-take/cancel" is the one used for deletions. The lines stay on the
        // device after a cancellation, as the last check shows, whereas a deletion removes them.
        QCOMPARE(queued().last(), QStringLiteral("/stock-take/complete update {\"id\":17,\"status\":\"cancelled\"}"));
        QCOMPARE(outcome(repo()->cancel(id)).message, QStringLiteral("StockTakeValidationException: Stock take is already cancelled"));
        QCOMPARE(lines(id).size(), 5);
    }

    // A stock take the server has is cancelled there by its id, and what it still had waiting
    // (counts, a completion) is dropped first; one the server never had takes its unsent create
    // and counts with it.
    void deleteTakesBackWhatWasNotSent_data()
    {
        QTest::addColumn<bool>("known");
        QTest::newRow("the server has it (17)") << true;
        QTest::newRow("the server never had it") << false;
    }
    void deleteTakesBackWhatWasNotSent()
    {
        QFETCH(bool, known);
        const QString id = create();
        const QString other = create();
        // Imitates the time after a push: the creates are done and both stock takes have server
        // ids. In the other case the creates are still waiting, and the counts below are stored
        // without being queued.
        if (known) {
            exec(QStringLiteral("UPDATE sync_queue SET status = 'completed'"));
            exec(QStringLiteral("UPDATE stock_takes SET server_id = '17', synced = 1 WHERE id = ?"), {id});
            exec(QStringLiteral("UPDATE stock_takes SET server_id = '18', synced = 1 WHERE id = ?"), {other});
        }
        count(lineId(id, QStringLiteral("Tea")), 3);
        count(lineId(other, QStringLiteral("Tea")), 4);
        // The quantity in the payload picks out the entry: 3.0 is the count of the stock take to
        // delete, 4.0 that of the other. Marking it as failed shows that a deletion also drops
        // entries that have already been tried, not just fresh ones.
        exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 2 WHERE entity_type = 'stock_take_count' AND payload LIKE '%3.0%'"));

        finish(repo()->deleteStockTake(id));
        QVERIFY(!result(repo()->getById(id)));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM stock_take_items WHERE stock_take_id = ?"), {id}), QStringLiteral("0"));
        const QString waiting = QStringLiteral("SELECT entity_type || ' ' || endpoint || ' ' || operation || ' ' || payload FROM sync_queue "
                                               "WHERE entity_id = ? AND status <> 'completed'");
        // Completed entries are left out, so the sent create does not show up. A known stock take
        // leaves its cancellation, by server id; an unknown one leaves nothing, since its unsent
        // create is gone and the server has nothing to cancel.
        QCOMPARE(value(waiting, {id}), known ? QStringLiteral("stock_take /stock-take/cancel delete {\"id\":17}") : QStringLiteral("<none>"));
        // The other stock take keeps its entries.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type = 'stock_take_count' AND payload LIKE '%4.0%'")),
                 known ? QStringLiteral("1") : QStringLiteral("0"));
        // What is left is the create of the other stock take.
        if (!known)
            QCOMPARE(queued().size(), 1);
        QCOMPARE(lines(other).size(), 5);
    }

    // The push has claimed the create: the server will have the stock take, so dropping the row
    // would let the next pull bring it back.
    void deleteWhileItsCreateIsBeingSentHidesItAndQueuesItsCancellation()
    {
        const QString id = create();
        const QString other = create();
        // This status is how the queue marks an entry the push has claimed.
        exec(QStringLiteral("UPDATE sync_queue SET status = 'in_progress' WHERE entity_id = ?"), {id});
        finish(repo()->deleteStockTake(id));

        const std::optional<StockTake> take = result(repo()->getById(id));
        // The row stays, with its deletion time set, instead of being removed as in the test
        // above. It also stays unsynced, as the cancellation has yet to be sent.
        QVERIFY(take && take->deletedAt);
        QVERIFY(!take->synced);
        // The claimed create is left alone, since its request may already be on the way. The
        // cancellation is queued behind it and names the local id, the only one known at this
        // point.
        QCOMPARE(value(QStringLiteral("SELECT status FROM sync_queue WHERE entity_id = ? AND operation = 'create'"), {id}),
                 QStringLiteral("in_progress"));
        QCOMPARE(queued().last(), QStringLiteral("/stock-take/cancel delete {\"id\":\"") + id + QStringLiteral("\"}"));
        std::vector<StockTake> listed;
        WatchSubscription all = repo()->watchAll(std::nullopt, [&listed](std::vector<StockTake> rows) { listed = std::move(rows); });
        // The watch delivers its rows through the event loop, hence the retry. Two rows are stored
        // but one is listed, so the hidden stock take is filtered out of the list although getById
        // still finds it.
        QTRY_COMPARE(listed.size(), size_t(1));
        QCOMPARE(listed.front().id, other);
        all.close();
    }

    // The steps build on each other: each changes the rows and the queue the one before has left,
    // so their order matters.
    void resyncOutcomes()
    {
        QCOMPARE(result(repo()->resync(QStringLiteral("missing"))).outcome, StockTakeResyncOutcome::notFound);

        const QString synced = create();
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '17', synced = 1 WHERE id = ?"), {synced});
        exec(QStringLiteral("UPDATE sync_queue SET status = 'failed', retry_count = 10, error_message = 'boom'"));
        // A synced stock take is left alone even if it has a failed entry: the entry keeps its
        // status and its ten tries, as the next check shows.
        QCOMPARE(result(repo()->resync(synced)), (StockTakeResyncResult{StockTakeResyncOutcome::alreadySynced, std::nullopt}));
        QCOMPARE(value(QStringLiteral("SELECT status || retry_count FROM sync_queue")), QStringLiteral("failed10"));

        // A stalled entry is armed again, no new one queued.
        exec(QStringLiteral("UPDATE stock_takes SET synced = 0, server_id = NULL WHERE id = ?"), {synced});
        QCOMPARE(result(repo()->resync(synced)).outcome, StockTakeResyncOutcome::requeued);
        QCOMPARE(value(QStringLiteral("SELECT status || ' ' || retry_count || ' ' || coalesce(error_message, 'none') FROM sync_queue")),
                 QStringLiteral("pending 0 none"));
        QCOMPARE(queued().size(), 1);

        // Without any entry, the create is rebuilt from what is stored: its status and counts now,
        // no warehouse.
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-main', '5', 'Main', 'M')"));
        // The count in this warehouse is weighed against its own stock, so without this row the
        // system quantity in the rebuilt payload would be 0.0 and not 10.0.
        exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, quantity) VALUES ('s-tea', 'w-main', 'p-tea', 10)"));
        const QString lost = create(QStringLiteral("product"), QStringLiteral("p-tea"), QStringLiteral("w-main"));
        count(lineId(lost, QStringLiteral("Tea")), 6);
        // Empties the queue for both stock takes, so the single entry expected below can only be
        // the rebuilt one.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        exec(QStringLiteral("UPDATE stock_takes SET status = 'cancelled' WHERE id = ?"), {lost});
        QCOMPARE(result(repo()->resync(lost)).outcome, StockTakeResyncOutcome::requeued);
        // A first create sends 0.0 for each count; this one carries the stored 6.0, since the
        // count was made before the server knew the stock take and no entry of its own exists for
        // it.
        QCOMPARE(queued(), QStringList{QStringLiteral("/stock-take/store create {\"local_id\":\"") + lost
                                       + QStringLiteral("\",\"reference\":\"ST-0001\",\"date\":\"2026-03-05T09:30:00.000\",\"notes\":null,"
                                                        "\"status\":\"cancelled\",\"scope_type\":\"product\",\"scope_value\":\"p-tea\","
                                                        "\"items\":[{\"product_id\":\"501\",\"product_name\":\"Tea\",\"system_quantity\":10.0,\"counted_quantity\":6.0}]}")});

        // The server has it: its status goes to the completion endpoint, without lines.
        exec(QStringLiteral("DELETE FROM sync_queue"));
        // A server id is enough to turn the create into an update. Unlike a completed stock take,
        // which is sent again with its lines, one in progress sends just its id and status.
        exec(QStringLiteral("UPDATE stock_takes SET server_id = '21', status = 'in_progress' WHERE id = ?"), {lost});
        QCOMPARE(result(repo()->resync(lost)).outcome, StockTakeResyncOutcome::requeued);
        QCOMPARE(queued(), QStringList{QStringLiteral("/stock-take/complete update {\"id\":21,\"status\":\"in_progress\"}")});

        // A failure is an outcome, with its text.
        exec(QStringLiteral("DROP TABLE stock_take_items"));
        exec(QStringLiteral("DELETE FROM sync_queue"));
        const StockTakeResyncResult failed = result(repo()->resync(lost));
        QCOMPARE(failed.outcome, StockTakeResyncOutcome::failed);
        QVERIFY2(failed.message && failed.message->contains(QStringLiteral("stock_take_items")), qPrintable(failed.message.value_or("none")));
    }

    void referenceFromThePoolOrAPlaceholder()
    {
        // The tenant has no range to give: a placeholder, and the stock take is still made.
        const QString placeholder = result(repo()->getNextReference());
        QVERIFY2(QRegularExpression(QStringLiteral("^ST-DRAFT-[0-9A-F]{8}$")).match(placeholder).hasMatch(), qPrintable(placeholder));
        QVERIFY(!result(repo()->create(kDate, std::nullopt, placeholder, QStringLiteral("full"), std::nullopt, std::nullopt)).isEmpty());

        // The times are taken from the fixture's clock, so that the pool is current by that clock:
        // reserved a second ago and valid for another 86,400,000 ms, which is one day.
        const qint64 now = _f.clock().now().toMSecsSinceEpoch();
        exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, reservation_id, "
                            "reserved_at, expires_at, exhausted) VALUES (?, 'stock_take', 40, 90, 42, 'ST-{n:05d}', NULL, ?, ?, 0)"),
             {newUuidV4(), now - 1000, now + 86'400'000});
        // The next unused number is 42, not the start of the range at 40, and the format pads it
        // to five digits: "ST-00042".
        QCOMPARE(result(repo()->getNextReference()), QStringLiteral("ST-00042"));
    }

    void figuresOfAStockTake()
    {
        // Built by hand without the database, as the figures depend only on the items. The three
        // counted lines have variances of 0, 0 and -2.5, which gives two matches and one
        // difference; the uncounted line added below makes a third match.
        StockTakeWithItems take;
        for (double variance : {0.0, 0.0, -2.5}) {
            StockTakeItem item;
            item.variance = variance;
            item.countedAt = QDateTime::currentDateTime();
            take.items.push_back(item);
        }
        // Nobody counted it: it keeps its quantity, a match and no shortage of all it held.
        StockTakeItem uncounted;
        uncounted.systemQuantity = 130;
        uncounted.variance = -130;
        take.items.push_back(uncounted);
        QCOMPARE(reportedVariance(uncounted), 0.0);
        QCOMPARE(reportedCount(uncounted), 130.0);
        QCOMPARE(take.totalItems(), 4);
        QCOMPARE(take.varianceItems(), 1);
        QCOMPARE(take.matchedItems(), 3);
        // A variance that is not a number counts as a difference and never as a match. The first
        // line changes sides, so 1 and 3 become 2 and 2, and the two figures still add up to the
        // four lines.
        take.items.front().variance = std::nan("");
        QCOMPARE(take.varianceItems(), 2);
        QCOMPARE(take.matchedItems(), 2);
    }

    // ---- through the real push and pull ----

    // Deleted before it was ever sent: the push sends nothing of it and the pull brings nothing
    // back.
    void deletedUnsentStockTakeExistsOnNeitherSide()
    {
        const QString id = create();
        count(lineId(id, QStringLiteral("Tea")), 3);
        finish(repo()->deleteStockTake(id));
        _f.syncOnce();
        QCOMPARE(_f.tenant().store(QStringLiteral("stock_takes")).size(), qsizetype(0));
        // The empty store alone could also mean that the stock take was sent and then cancelled.
        // That no request reached the store endpoint shows that it never left the device.
        QVERIFY(_f.tenant().requestsTo(QStringLiteral("/api/v1/stock-take/store")).isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM stock_takes")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type LIKE 'stock_take%'")), QStringLiteral("0"));
    }

    // Deleted while its create was on its way, by a push that stopped before the answer: the
    // create is sent again, the cancellation follows it, and the pull brings nothing back.
    void deletedWhileBeingSentStaysDeletedAfterThePull()
    {
        const QString id = create();
        // Claims the create as a push would, so that the deletion hides the row and queues a
        // cancellation instead of simply dropping the create. Setting it back to pending
        // afterwards stands for the push that stopped without an answer.
        exec(QStringLiteral("UPDATE sync_queue SET status = 'in_progress'"));
        finish(repo()->deleteStockTake(id));
        exec(QStringLiteral("UPDATE sync_queue SET status = 'pending' WHERE status = 'in_progress'"));
        _f.syncOnce();
        // The second round would send again anything the first had left open. One request to each
        // endpoint after both rounds shows that the create and the cancellation each went out
        // once.
        _f.syncOnce();
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/stock-take/store")).size(), qsizetype(1));
        QCOMPARE(_f.tenant().requestsTo(QStringLiteral("/api/v1/stock-take/cancel")).size(), qsizetype(1));
        QCOMPARE(_f.tenant().store(QStringLiteral("stock_takes")).size(), qsizetype(0));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
        // Starts with one dummy entry, so that the list can only become empty through the watch's
        // callback and not merely because nothing has been delivered yet.
        std::vector<StockTake> listed{StockTake{}};
        WatchSubscription all = repo()->watchAll(std::nullopt, [&listed](std::vector<StockTake> rows) { listed = std::move(rows); });
        QTRY_VERIFY(listed.empty());
        all.close();
    }

    // Made and counted offline, sent, counted again, then completed or cancelled: the server ends
    // with the device's status and the counts it was sent (a count made before it knew the stock
    // take only with the completion), and no pull in between takes a count from the device.
    void stockTakeReachesTheServerAndComesBackTheSame_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::newRow("completed") << true;
        QTest::newRow("cancelled") << false;
    }
    void stockTakeReachesTheServerAndComesBackTheSame()
    {
        QFETCH(bool, completed);
        // Gives Coffee a server id, so that both lines are named by server ids in what the tenant
        // receives.
        exec(QStringLiteral("UPDATE products SET server_id = '505' WHERE id = 'p-coffee'"));
        const QString id = create(QStringLiteral("category"), QStringLiteral("c-drinks"));
        count(lineId(id, QStringLiteral("Coffee")), 5);
        _f.syncOnce();
        // The create was queued before this count and still says 0 for Coffee, so the tenant holds
        // 0 after the push. The pull in the same round must not write that over the 5 counted
        // here.
        QCOMPARE(lines(id).first(), QStringLiteral("Coffee|-|4|5|1|counted"));
        EntityStore &server = _f.tenant().store(QStringLiteral("stock_takes"));
        QCOMPARE(server.size(), qsizetype(1));
        // The tenant assigns the id, so it is read from its record and then compared with what the
        // device has stored.
        const qint64 serverId = server.records().front()["id"].get<qint64>();
        QCOMPARE(value(QStringLiteral("SELECT server_id || '/' || synced FROM stock_takes WHERE id = ?"), {id}),
                 QString::number(serverId) + QStringLiteral("/1"));

        // The stock take has its server id by now, so this count is queued as an entry of its own
        // and reaches the tenant whichever way the stock take ends.
        count(lineId(id, QStringLiteral("Tea")), 8);
        if (completed)
            finish(repo()->complete(id));
        else
            finish(repo()->cancel(id));
        _f.syncOnce();

        const Json record = *server.find(serverId);
        QCOMPARE(jsonString(record["status"]), completed ? QStringLiteral("completed") : QStringLiteral("cancelled"));
        QStringList counts;
        for (const Json &line : record["items"])
            counts << toJsonText(line["product_id"]) + QLatin1Char('=') + QString::number(line["physical_quantity"].get<double>());
        // Tea is 8 in both cases, as its count was sent by itself. The 5 for Coffee travels only
        // with the lines of a completion; a cancellation sends no lines, so the tenant keeps the 0
        // from the create.
        QCOMPARE(counts, QStringList({completed ? "\"505\"=5" : "\"505\"=0", "\"501\"=8"}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT status || '/' || synced FROM stock_takes WHERE id = ?"), {id}),
                 (completed ? QStringLiteral("completed") : QStringLiteral("cancelled")) + QStringLiteral("/1"));
        // The device keeps both counts in either case, even where the tenant still has 0 for
        // Coffee after a cancellation.
        QCOMPARE(lines(id), QStringList({"Coffee|-|4|5|1|counted", "Tea|-|10|8|-2|counted"}));
        QCOMPARE(_f.compare(QStringLiteral("stock_takes"), QStringLiteral("stock_takes"),
                            {{QStringLiteral("status"), QStringLiteral("status")}, {QStringLiteral("reference"), QStringLiteral("reference")}}),
                 QStringList());
    }

    // Deleted once the server has it: the server's copy is cancelled and the device keeps none.
    void deletedSentStockTakeIsCancelledOnTheServer()
    {
        const QString id = create(QStringLiteral("product"), QStringLiteral("p-tea"));
        // A push without a pull is enough here: the tenant then has the stock take, and its id is
        // on the device for the count and the deletion that follow.
        _f.push();
        QCOMPARE(_f.tenant().store(QStringLiteral("stock_takes")).size(), qsizetype(1));
        count(lineId(id, QStringLiteral("Tea")), 2);
        finish(repo()->deleteStockTake(id));
        _f.syncOnce();
        QCOMPARE(_f.tenant().store(QStringLiteral("stock_takes")).size(), qsizetype(0));
        // The count of 2 was queued, as the server knows the stock take, but the deletion dropped
        // it before the next push. Only the cancellation is sent.
        QVERIFY(_f.tenant().requestsTo(QStringLiteral("/api/v1/stock-take/count")).isEmpty());
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM stock_takes")), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE status <> 'completed'")), QStringLiteral("0"));
    }
};

VELMORA_TEST_GUILESS_MAIN(StockTakeRepositoryTest)
#include "tst_stock_take_repository.moc"
