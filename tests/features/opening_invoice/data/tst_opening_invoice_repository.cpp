// The opening inventory store on a temporary database: its checks, its rows, its numbers, the
// approval's stock and cost, cancellation and resending, and its queued calls as the real sync
// engine pushes them to the fake tenant on 127.0.0.1, each such test ending with what the server
// and the local tables hold compared.
#include "core/db/database_test_support.h"
#include "core/sync/queue/sync_queue_dao.h"
#include "features/opening_invoice/providers/opening_invoice_providers.h"
#include "support/field_round_trip.h"
#include "support/fake_tenant.h"
#include "support/sync_fixture.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::test;

namespace {

// Fills the four fields a plain line needs and leaves the rest as the struct sets them, so a test
// that is about a variant, a warehouse, a batch or a date sets it on the returned value.
OpeningInvoiceLineInput line(const QString &productId, const QString &name, double quantity, double unitCost)
{
    OpeningInvoiceLineInput l;
    l.productId = productId;
    l.productName = name;
    l.quantity = quantity;
    l.unitCost = unitCost;
    return l;
}

// Gives an empty string for success, the message of a validation exception, and a fixed marker for
// anything else thrown. A comparison with an expected refusal therefore fails both when the call
// went through and when it failed for another reason. The stored error has to be thrown again
// because its type can be told only by catching it.
QString refusalOf(const Outcome<bool> &o)
{
    try {
        if (o.failed())
            std::rethrow_exception(o.error);
    } catch (const OpeningInvoiceValidationException &e) {
        return e.message();
    } catch (...) {
        return QStringLiteral("<other failure>");
    }
    return QString();
}

// Carries over the error alone, since the value has no part in a refusal. The inner call passes an
// Outcome<bool>, for which the plain overload above wins over this template, so it does not call
// itself.
template <typename T> QString refusalOf(const Outcome<T> &o)
{
    Outcome<bool> plain;
    plain.error = o.error;
    return refusalOf(plain);
}

} // namespace

class OpeningInvoiceRepositoryTest : public QObject {
    Q_OBJECT

    SyncFixture _f;

    std::shared_ptr<OpeningInvoiceRepository> repo() { return _f.scope().read(openingInvoiceRepositoryProvider); }
    // A counter the tests read before and after a call: a stored change moves it by one, a refused
    // one leaves it where it was.
    int revision() { return _f.scope().read(openingInvoiceRevisionProvider); }
    // The first column of the first row as text; "<null>" for NULL or no row.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = result(_f.db()->customSelect(sql, std::move(args)).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return QStringLiteral("<null>");
        const SqlValue &v = rows.front().at(0);
        // A real is printed with six significant digits, enough for 12.375 but too few to tell
        // 2.28 from 2.2800000000000002. A test that cares about the last digits must read the
        // double itself.
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // Oldest first: the order the entries were queued in.
    std::vector<SyncQueueData> queued()
    {
        std::vector<SyncQueueData> entries = result(_f.scope().read(syncQueueDaoProvider)->getAll());
        // The checks on entries[0], entries[1], front() and back() all rest on this order, so it
        // is made here rather than expected of the DAO.
        std::sort(entries.begin(), entries.end(), [](const SyncQueueData &a, const SyncQueueData &b) { return a.id < b.id; });
        return entries;
    }
    EntityStore &server() { return _f.tenant().store(QStringLiteral("opening_inventories")); }
    // Takes the path without its "/api/v1" prefix. A request whose body is not JSON adds a null
    // Json instead of being skipped, so the list is as long as the number of requests and a
    // surplus call shows up in a comparison.
    QList<Json> bodiesTo(const QString &path)
    {
        QList<Json> out;
        for (const RecordedRequest &r : _f.tenant().requestsTo(QStringLiteral("/api/v1") + path))
            out << r.json().value_or(Json());
        return out;
    }
    // A failed check in here returns from this helper and not from the test that called it. The
    // tests therefore call it as their last step, where nothing after it can run on a state
    // already known to differ.
    void compareWithServer()
    {
        const QStringList differences = _f.compare(QStringLiteral("opening_inventories"), QStringLiteral("opening_inventories"),
                                                   {{QStringLiteral("status"), QStringLiteral("status")},
                                                    {QStringLiteral("inventory_number"), QStringLiteral("inventory_number")},
                                                    {QStringLiteral("total_value"), QStringLiteral("total_value")}});
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
    }
    // Tea (the server's 42) holding 10 at 2, its variant Large (the server's 43) holding 4 at 10,
    // Rice without a server id, a warehouse the server has as 7 and a currency it has as 3.
    void addCatalogue()
    {
        // Rice starts at -5, sold short, which is what the negative-stock rows of the approval
        // test build on. Having no server id, it also shows a product going out under its local
        // id.
        _f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, purchase_price, quantity, synced) VALUES "
                               "('p-tea', '42', 'Tea', 5, 2, 10, 1), ('p-rice', NULL, 'Rice', 3, 0, -5, 0)"));
        _f.exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name, purchase_price, quantity, synced) "
                               "VALUES ('v-large', '43', 'p-tea', 'Large', 10, 4, 1)"));
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, synced) VALUES ('w-main', '7', 'Main', 'M', 1)"));
        _f.exec(QStringLiteral("INSERT INTO currencies (id, server_id, currency_code, currency_symbol, name, exchange_rate, synced) "
                               "VALUES ('cur-usd', '3', 'USD', '$', 'Dollar', 1300, 1)"));
    }
    // Makes a draft and returns its local id. With the defaults, an approval takes Tea from 10 to
    // 20 and its price from 2 to 3.5. No default warehouse and no currency are given.
    QString createTea(double quantity = 10, double unitCost = 5)
    {
        return result(repo()->create(QDateTime::currentDateTime(), std::nullopt, {line("p-tea", "Tea", quantity, unitCost)},
                                     std::nullopt, std::nullopt, std::nullopt));
    }

private Q_SLOTS:
    // Runs before each test function and before each data row, so no row sees the stock another
    // one moved. The catalogue goes in after the start because it needs the open database, and Qt
    // Test skips the test itself if the start fails.
    void init()
    {
        QVERIFY(_f.start({.clockStart = QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::LocalTime).toUTC()}));
        addCatalogue();
    }
    // Qt Test calls this after a failed test too, so the fixture is stopped before the next start.
    void cleanup() { _f.stop(); }

    void createRefusesBadLines_data()
    {
        // The two lists run side by side: index i of both makes one line, named "Item" and i + 1.
        // The name in the refusal thus tells which line was turned down, as in quantities 2 and
        // -1, where it must be Item 2.
        QTest::addColumn<QList<double>>("quantities");
        QTest::addColumn<QList<double>>("costs");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no lines") << QList<double>{} << QList<double>{} << "Opening invoice must have at least one line";
        // One bad line refuses the whole document. The good line of 3 after it is not stored by
        // itself.
        QTest::newRow("quantity 0 before a valid line") << QList<double>{0, 3} << QList<double>{1, 1} << "Quantity must be > 0 for Item 1";
        QTest::newRow("negative quantity") << QList<double>{2, -1} << QList<double>{1, 1} << "Quantity must be > 0 for Item 2";
        // The cost is bounded at 0 and not above it: a line given away at 0 is accepted, as Rice
        // shows in the next test.
        QTest::newRow("negative cost") << QList<double>{2} << QList<double>{-1} << "Unit cost must be ≥ 0 for Item 1";
        // The quantity of a line is judged before its cost.
        QTest::newRow("both wrong") << QList<double>{0} << QList<double>{-1} << "Quantity must be > 0 for Item 1";
        // The server counts whole units: 2.5 would reach it as 3 while this device adds 2.5.
        QTest::newRow("a fraction of a unit") << QList<double>{3, 2.5} << QList<double>{1, 1}
                                              << "Quantity must be a whole number for Item 2";
    }
    void createRefusesBadLines()
    {
        QFETCH(QList<double>, quantities);
        QFETCH(QList<double>, costs);
        QFETCH(QString, refusal);
        std::vector<OpeningInvoiceLineInput> lines;
        for (int i = 0; i < quantities.size(); ++i)
            lines.push_back(line("p-tea", QStringLiteral("Item ") + QString::number(i + 1), quantities[i], costs[i]));
        // Read through outcome() because a failure is expected here and is itself what the test
        // looks at.
        const auto o = outcome(repo()->create(QDateTime::currentDateTime(), std::nullopt, lines, std::nullopt, std::nullopt,
                                              std::nullopt));
        QCOMPARE(refusalOf(o), refusal);
        // The outcome's own text puts the exception's name before the message, while refusalOf
        // returns the message alone. Both forms are pinned.
        QCOMPARE(QString::fromUtf8(o.message.toUtf8()), QStringLiteral("OpeningInvoiceValidationException: ") + refusal);
        // A refusal must leave no trace: no document row, no queue entry and no step of the
        // revision.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM opening_inventories")), QStringLiteral("0"));
        QVERIFY(queued().empty());
        QCOMPARE(revision(), 0);
    }

    // Offline, with the pool empty: the "OI-" number. Quantities are whole, in the tables as on the
    // wire; a zero cost is kept; references go as the server's ids where it has them.
    void createStoresTheDocumentAndQueuesItsStore()
    {
        _f.setOnline(false);
        // 3 × 4.125 is 12.375, and both numbers are exact in binary, so the total can be compared
        // without any rounding in between.
        OpeningInvoiceLineInput tea = line("p-tea", "Tea", 3, 4.125);
        tea.variantId = QStringLiteral("v-large");
        tea.batchNumber = QStringLiteral("B-1");
        tea.expiryDate = QDate(2027, 1, 5);
        // The counterpart to Tea: a cost of 0, a warehouse of its own that is not in the
        // warehouses table, and an empty batch number that has to end up as none.
        OpeningInvoiceLineInput rice = line("p-rice", "Rice", 2, 0);
        rice.warehouseId = QStringLiteral("w-other");
        rice.batchNumber = QString();
        rice.manufactureDate = QDate(2025, 12, 1);
        // The time of day matters: the local row must give back 14:30, while the body sent to the
        // server carries the day alone.
        const QDateTime date(QDate(2026, 3, 5), QTime(14, 30), Qt::LocalTime);
        // The last argument is the warehouse for lines that name none. Tea takes w-main from it
        // and Rice keeps w-other.
        const QString id = result(repo()->create(date, QStringLiteral("Shop start"), {tea, rice}, QStringLiteral("cur-usd"), 1300.0,
                                                 QStringLiteral("w-main")));
        // Two lines make one document, so the revision moves once.
        QCOMPARE(revision(), 1);

        const auto invoice = result(repo()->getWithItems(id));
        QVERIFY(invoice);
        QVERIFY2(QRegularExpression(QStringLiteral("^OI-\\d{4}-[0-9A-F]{6}$")).match(invoice->invoice.inventoryNumber).hasMatch(),
                 qPrintable(invoice->invoice.inventoryNumber));
        // The year is held apart from the shape checked above. The fixture's clock and the
        // document's date both lie in 2026, so this does not tell which of the two the number
        // takes it from.
        QVERIFY(invoice->invoice.inventoryNumber.startsWith(QStringLiteral("OI-2026-")));
        QCOMPARE(invoice->invoice.status, QStringLiteral("draft"));
        QVERIFY(!invoice->invoice.synced && !invoice->invoice.serverId);
        // 3 × 4.125 for Tea plus 2 × 0 for Rice.
        QCOMPARE(invoice->invoice.totalValue, 12.375);
        QCOMPARE(invoice->invoice.inventoryDate, date);
        QCOMPARE(invoice->invoice.currencyId, std::optional<QString>(QStringLiteral("cur-usd")));
        QCOMPARE(invoice->invoice.exchangeRate, std::optional<double>(1300.0));
        QCOMPARE(invoice->items.size(), size_t(2));
        // By product name: Rice before Tea.
        const OpeningInvoiceItem &r = invoice->items[0];
        const OpeningInvoiceItem &t = invoice->items[1];
        // The lines were passed as Tea, then Rice, so finding Rice here shows that the read sorts
        // them and does not merely keep the order of entry.
        QCOMPARE(r.productName, QStringLiteral("Rice"));
        QCOMPARE(r.quantity, 2.0);
        QCOMPARE(r.unitCost, 0.0);
        QCOMPARE(r.warehouseId, std::optional<QString>(QStringLiteral("w-other")));
        // The empty text passed in is stored as no batch at all, which is also why the body below
        // has no batch_number for Rice.
        QCOMPARE(r.batchNumber, std::optional<QString>());
        // The dates of a line are kept as year-month-day text, the same text the body carries.
        QCOMPARE(r.manufactureDate, std::optional<QString>(QStringLiteral("2025-12-01")));
        QCOMPARE(t.quantity, 3.0);
        QCOMPARE(t.totalCost, 12.375);
        QCOMPARE(t.warehouseId, std::optional<QString>(QStringLiteral("w-main")));
        QCOMPARE(t.expiryDate, std::optional<QString>(QStringLiteral("2027-01-05")));

        const auto entries = queued();
        // The lines travel inside the document's body and have no entries of their own.
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].endpoint, QStringLiteral("/opening-inventory/store"));
        QCOMPARE(entries[0].operation, QStringLiteral("create"));
        QCOMPARE(entries[0].entityType, QStringLiteral("opening_invoice"));
        QCOMPARE(entries[0].entityId, id);
        QCOMPARE(entries[0].priority, qint64(1));
        // One key stands in three places: on the document's row, on the queue entry and inside the
        // body. It is read from the row here and the other two are held against it.
        const QString key = value(QStringLiteral("SELECT idempotency_key FROM opening_inventories WHERE id = ?"), {id});
        QCOMPARE(entries[0].idempotencyKey, key);
        // Tea, its variant and its warehouse go as the numbers 42, 43 and 7, the currency as 3.
        // Rice and w-other have no server id on record and go as their local text. An optional
        // reference or date that is not set is left out, whereas notes is sent as null. The items
        // stand in the order of product names, as in the read above.
        const Json expected = {{"local_id", id.toStdString()},
                               {"inventory_number", invoice->invoice.inventoryNumber.toStdString()},
                               {"inventory_date", "2026-03-05"},
                               {"description", "Shop start"},
                               {"items",
                                {{{"product_id", "p-rice"},
                                  {"quantity", 2},
                                  {"unit_cost", 0.0},
                                  {"notes", nullptr},
                                  {"warehouse_id", "w-other"},
                                  {"manufacture_date", "2025-12-01"}},
                                 {{"product_id", 42},
                                  {"quantity", 3},
                                  {"unit_cost", 4.125},
                                  {"notes", nullptr},
                                  {"variant_id", 43},
                                  {"warehouse_id", 7},
                                  {"batch_number", "B-1"},
                                  {"expiry_date", "2027-01-05"}}}},
                               {"currency_id", 3},
                               {"exchange_rate", 1300.0},
                               {"idempotency_key", key.toStdString()}};
        // Both sides are printed by the same function after parsing, so the spacing of the stored
        // text cannot decide the result.
        QCOMPARE(toJsonText(*parseJson(entries[0].payload)), toJsonText(expected));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("opening_invoice"), *parseJson(entries[0].payload), {"local_id"}, "items",
                                             QStringLiteral("opening_invoice_line")),
                 QStringList());
    }

    // A currency passed with an empty id is none: neither it nor its rate is kept or sent; a line
    // with no warehouse and no default keeps none.
    void emptyCurrencyAndNoWarehouseAreLeftOut()
    {
        // The rate of 5 comes with an empty currency id and has to be dropped along with it,
        // because a rate says nothing without its currency.
        const QString id = result(repo()->create(QDateTime::currentDateTime(), std::nullopt, {line("p-tea", "Tea", 1, 2)}, QString(),
                                                 5.0, QString()));
        // In SQL a NULL joined with || makes the whole text NULL. COALESCE gives each column its
        // own word, so a failure shows which of the two was kept.
        QCOMPARE(value(QStringLiteral("SELECT COALESCE(currency_id, 'none') || '|' || COALESCE(exchange_rate, 'none') FROM "
                                      "opening_inventories WHERE id = ?"),
                       {id}),
                 QStringLiteral("none|none"));
        QCOMPARE(value(QStringLiteral("SELECT warehouse_id FROM opening_inventory_items")), QStringLiteral("<null>"));
        const Json payload = *parseJson(queued().front().payload);
        QVERIFY(!payload.contains("currency_id") && !payload.contains("exchange_rate"));
        QVERIFY(!payload["items"][0].contains("warehouse_id") && !payload["items"][0].contains("variant_id"));
        // An absent description is treated differently from an absent currency or warehouse: its
        // key stays in the body, with null as its value.
        QVERIFY(payload.contains("description") && payload["description"].is_null());
    }

    void approveMovesStockAndCost_data()
    {
        QTest::addColumn<QString>("productId");
        QTest::addColumn<QString>("variantId");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("unitCost");
        QTest::addColumn<QString>("product"); // quantity/price afterwards
        // The variant is checked in every row, and the last but one is where it moves: (4 × 10 + 6
        // × 20) / 10 = 16. The product there goes from 10 to 16 and stays at 2.
        QTest::addColumn<QString>("variant");
        // (10 × 2 + 10 × 5) / 20 = 3.5. The line names no variant, so Large stays at 4 and 10.
        QTest::newRow("10 at 2 and 10 at 5") << "p-tea" << "" << 10.0 << 5.0 << "20/3.5" << "4/10";
        // -5 + 5 leaves 0. An average over no goods cannot be formed, and the price becomes the
        // line's cost of 4.
        QTest::newRow("negative stock") << "p-rice" << "" << 5.0 << 4.0 << "0/4" << "4/10";
        // What was sold short was never costed here: the goods held are all at the line's cost.
        QTest::newRow("more than the stock lacked") << "p-rice" << "" << 10.0 << 4.0 << "5/4" << "4/10";
        // The variant's own average; the product gains the quantity and keeps its price.
        QTest::newRow("variant line") << "p-tea" << "v-large" << 6.0 << 20.0 << "16/2" << "10/16";
        // A product that is not on this device does not stop the approval: the document still
        // becomes approved, and the stock of the others stays as it was.
        QTest::newRow("product missing here") << "p-gone" << "" << 5.0 << 4.0 << "10/2" << "4/10";
    }
    void approveMovesStockAndCost()
    {
        QFETCH(QString, productId);
        QFETCH(QString, variantId);
        QFETCH(double, quantity);
        QFETCH(double, unitCost);
        QFETCH(QString, product);
        QFETCH(QString, variant);
        OpeningInvoiceLineInput l = line(productId, QStringLiteral("Line"), quantity, unitCost);
        // An empty column stands for no variant. The field is then left unset, which is not the
        // same as a variant with an empty id.
        if (!variantId.isEmpty())
            l.variantId = variantId;
        const QString id = result(repo()->create(QDateTime::currentDateTime(), std::nullopt, {l}, std::nullopt, std::nullopt,
                                                 std::nullopt));
        finish(repo()->approve(id));
        // For the missing product there is no row to read, so Tea is read in its place to show
        // that its 10 at 2 was not touched.
        const QString productKey = productId == QLatin1String("p-rice") ? QStringLiteral("p-rice") : QStringLiteral("p-tea");
        // SQLite writes a whole real with a trailing ".0", so 16.0/2.0 has to be brought to the
        // 16/2 of the table. The second pattern is tied to the end of the text and leaves the 3.5
        // of 20/3.5 alone.
        QCOMPARE(value(QStringLiteral("SELECT quantity || '/' || purchase_price FROM products WHERE id = ?"), {productKey})
                     .replace(QStringLiteral(".0/"), QStringLiteral("/"))
                     .replace(QRegularExpression(QStringLiteral("\\.0$")), QString()),
                 product);
        // The catalogue holds a single variant, so the query needs no condition.
        QCOMPARE(value(QStringLiteral("SELECT quantity || '/' || purchase_price FROM product_variants"))
                     .replace(QStringLiteral(".0/"), QStringLiteral("/"))
                     .replace(QRegularExpression(QStringLiteral("\\.0$")), QString()),
                 variant);
        // The approval is still owed to the server at this point, so the document stays unsynced.
        QCOMPARE(value(QStringLiteral("SELECT status || '/' || synced FROM opening_inventories")), QStringLiteral("approved/0"));
        // What changed is marked unsynced; nothing of the products is queued.
        if (productId != QLatin1String("p-gone"))
            QCOMPARE(value(QStringLiteral("SELECT synced FROM products WHERE id = ?"), {productKey}), QStringLiteral("0"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM sync_queue WHERE entity_type <> 'opening_invoice'")), QStringLiteral("0"));
    }

    // The stock after an approval is the decimal sum: 0.28 held and 2 added are 2.28, not the
    // 2.2800000000000002 of binary arithmetic.
    void approvalAddsTheDecimalQuantity()
    {
        // Product and variant start from the same 0.28, so one variant line runs both additions
        // and the loop below can expect one result for both.
        _f.exec(QStringLiteral("UPDATE products SET quantity = 0.28 WHERE id = 'p-tea'"));
        _f.exec(QStringLiteral("UPDATE product_variants SET quantity = 0.28 WHERE id = 'v-large'"));
        OpeningInvoiceLineInput l = line(QStringLiteral("p-tea"), QStringLiteral("Tea"), 2, 5);
        l.variantId = QStringLiteral("v-large");
        const QString id = result(repo()->create(QDateTime::currentDateTime(), std::nullopt, {l}, std::nullopt, std::nullopt,
                                                 std::nullopt));
        finish(repo()->approve(id));
        for (const QString &table : {QStringLiteral("products"), QStringLiteral("product_variants")}) {
            // The two ids live in different tables, so the same condition finds exactly one row in
            // each of them, as getSingle() needs.
            const QueryRow row =
                result(_f.db()->customSelect(QStringLiteral("SELECT quantity FROM ") + table + QStringLiteral(" WHERE id IN ('p-tea', 'v-large')"))
                           .getSingle());
            // Seventeen significant digits tell any two doubles apart. QCOMPARE on the doubles
            // themselves allows a small difference and would accept the binary sum as well.
            QCOMPARE(QString::number(row.at(0).real(), 'g', 17), QString::number(2.28, 'g', 17));
        }
    }

    void stepsOnlyFromDraft_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("approve twice") << "approve" << "approve" << "Only draft opening invoices can be approved";
        QTest::newRow("cancel twice") << "cancel" << "cancel" << "Only draft opening invoices can be cancelled";
        QTest::newRow("approve a cancelled one") << "cancel" << "approve" << "Only draft opening invoices can be approved";
        QTest::newRow("cancel an approved one") << "approve" << "cancel" << "Only draft opening invoices can be cancelled";
        // An empty first step also switches the target to an id that no row has.
        QTest::newRow("unknown id") << "" << "approve" << "Opening invoice not found";
    }
    void stepsOnlyFromDraft()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, refusal);
        // Made for the unknown id too, so that there is a real draft whose stock could be seen to
        // move.
        QString id = createTea();
        // Any name other than "approve" runs the cancel, so a new row has to use one of the two
        // words.
        const auto step = [this](const QString &name, const QString &target) {
            return name == QLatin1String("approve") ? repo()->approve(target) : repo()->cancel(target);
        };
        if (first.isEmpty())
            id = QStringLiteral("missing");
        else
            finish(step(first, id));
        // Taken after the first step: 20 once approved, still 10 once cancelled. An approval let
        // through twice would bring it to 30.
        const QString stock = value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'"));
        const int before = revision();
        // The refusal has to come before anything is written, which the unchanged stock and
        // revision below confirm.
        QCOMPARE(refusalOf(outcome(step(second, id))), refusal);
        QCOMPARE(value(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-tea'")), stock);
        QCOMPARE(revision(), before);
    }

    // Approved before the server had it: the approval waits behind the store and names the
    // document by its local id, which the push turns into the server's.
    void approvalOfAnUnsentDocumentFollowsItsStore()
    {
        const QString id = createTea();
        finish(repo()->approve(id));
        const auto entries = queued();
        // Nothing goes out before the push below, so the store and the approval are both still
        // waiting, in the order they were made.
        QCOMPARE(entries.size(), size_t(2));
        QCOMPARE(entries[1].endpoint, QStringLiteral("/opening-inventory/approve"));
        QCOMPARE(entries[1].operation, QStringLiteral("update"));
        // The key is built from the local id alone, so asking again for the same document's
        // approval would carry the same key.
        QCOMPARE(entries[1].idempotencyKey, QStringLiteral("approve-opening-") + id);
        QCOMPARE(entries[1].payload, QStringLiteral("{\"id\":\"") + id + QStringLiteral("\"}"));

        _f.push();
        QCOMPARE(server().size(), qsizetype(1));
        const qint64 serverId = server().records().front()["id"].get<qint64>();
        // One request, holding the server's number where the queued text above held the local id.
        // That exchange is possible only once the store has been answered, hence the order of the
        // two entries.
        QCOMPARE(bodiesTo(QStringLiteral("/opening-inventory/approve")), (QList<Json>{Json{{"id", serverId}}}));
        QCOMPARE(value(QStringLiteral("SELECT server_id || '/' || synced FROM opening_inventories")),
                 QString::number(serverId) + QStringLiteral("/1"));
        // A full round follows the push to show that what comes back from the server does not
        // return the document to draft.
        _f.syncOnce();
        QCOMPARE(value(QStringLiteral("SELECT status FROM opening_inventories")), QStringLiteral("approved"));
        compareWithServer();
    }

    // The server has it: the cancel names its id and carries the fixed key.
    void cancelOfASentDocumentReachesTheServer()
    {
        const QString id = createTea();
        // Sending the draft first is what sets this case apart from the next one: the document now
        // has a server id and there is something to cancel over there.
        _f.push();
        finish(repo()->cancel(id));
        const auto entries = queued();
        // The last entry is taken rather than a count, because a finished entry stays in the queue
        // as completed.
        QCOMPARE(entries.back().endpoint, QStringLiteral("/opening-inventory/cancel"));
        QCOMPARE(entries.back().idempotencyKey, QStringLiteral("cancel-opening-") + id);
        _f.push();
        QCOMPARE(toJsonText(server().records().front()["status"]), QStringLiteral("\"cancelled\""));
        _f.syncOnce();
        compareWithServer();
    }

    // Never sent: the waiting store is taken back, nothing reaches the server, and the document
    // owes it nothing, after a push and a pull as well.
    void cancelOfAnUnsentDocumentStaysOnTheDevice()
    {
        const QString id = createTea();
        finish(repo()->cancel(id));
        // Both halves matter: the waiting store is gone and no cancel has been put in its place.
        QVERIFY(queued().empty());
        // The row counts as synced although no request was made, since there is nothing left to
        // send for it. The resend further down relies on this.
        QCOMPARE(value(QStringLiteral("SELECT status || '/' || synced FROM opening_inventories")), QStringLiteral("cancelled/1"));
        _f.syncOnce();
        QVERIFY(_f.tenant().requestsMatching(QStringLiteral("/api/v1/opening-inventory/store")).isEmpty());
        QCOMPARE(server().size(), qsizetype(0));
        // A resend has nothing to send either.
        QCOMPARE(result(repo()->resync(id)).outcome, OpeningInvoiceResyncOutcome::alreadySynced);
        QVERIFY(queued().empty());
        compareWithServer();
    }

    // Cancelled while its store is on the wire: the server will have the draft, so the cancel
    // follows and names it once its id is known.
    void cancelWhileTheStoreIsSentFollowsIt()
    {
        const QString id = createTea();
        // The server takes the request but keeps its answer back, so the device stays in the
        // middle of the push until it is let go.
        _f.tenant().holdReplies(QStringLiteral("/api/v1/opening-inventory/store"));
        auto pushing = _f.engine()->pushPending();
        // The cancel must not run before the request has arrived. Otherwise the store could still
        // be waiting and would be taken back, which is the case of the previous test.
        QVERIFY(_f.tenant().waitForRequests(QStringLiteral("/api/v1/opening-inventory/store")));
        finish(repo()->cancel(id));
        // Holding ends before the kept answers are let go, so the requests that follow are
        // answered at once.
        _f.tenant().stopHolding();
        _f.tenant().releaseAll();
        // The first push has to finish before the next one starts: its answer brings the server id
        // that the cancel needs.
        finish(std::move(pushing));
        _f.push();
        const qint64 serverId = server().records().front()["id"].get<qint64>();
        QCOMPARE(bodiesTo(QStringLiteral("/opening-inventory/cancel")), (QList<Json>{Json{{"id", serverId}}}));
        QCOMPARE(toJsonText(server().records().front()["status"]), QStringLiteral("\"cancelled\""));
        _f.syncOnce();
        QCOMPARE(value(QStringLiteral("SELECT status || '/' || synced FROM opening_inventories")), QStringLiteral("cancelled/1"));
        compareWithServer();
    }

    void resyncOutcomes()
    {
        // An unknown id is reported as an outcome of its own and not thrown.
        QCOMPARE(result(repo()->resync(QStringLiteral("missing"))).outcome, OpeningInvoiceResyncOutcome::notFound);

        const QString id = createTea();
        _f.push();
        QCOMPARE(result(repo()->resync(id)).outcome, OpeningInvoiceResyncOutcome::alreadySynced);

        // Marked unsynced again: its finished entry goes back to pending and is sent again.
        _f.exec(QStringLiteral("UPDATE opening_inventories SET synced = 0"));
        // Still completed after the resend above, so a synced document's entry is left alone. The
        // document is the only one, so the queries here need no condition.
        QCOMPARE(value(QStringLiteral("SELECT status FROM sync_queue")), QStringLiteral("completed"));
        const int before = revision();
        const OpeningInvoiceResyncResult r = result(repo()->resync(id));
        QCOMPARE(r.outcome, OpeningInvoiceResyncOutcome::requeued);
        QCOMPARE(r.message, std::optional<QString>());
        QCOMPARE(revision(), before + 1);
        // The entry waits again with its retry count at 0, as if it had not been tried before.
        QCOMPARE(value(QStringLiteral("SELECT status || '/' || retry_count FROM sync_queue")), QStringLiteral("pending/0"));
    }

    // Without any entry left, an approved document that never reached the server is queued with
    // its store and then its approval, so the server does not keep a draft.
    void resyncOfAnApprovedUnsentDocumentSendsStoreAndApproval()
    {
        const QString id = createTea();
        finish(repo()->approve(id));
        // Leaves a document that is approved here, has no server id and has nothing waiting: the
        // resend must build the calls from the row's own state.
        _f.exec(QStringLiteral("DELETE FROM sync_queue"));
        QCOMPARE(result(repo()->resync(id)).outcome, OpeningInvoiceResyncOutcome::requeued);
        QStringList endpoints;
        for (const SyncQueueData &e : queued())
            endpoints << e.endpoint;
        // The approval has to come second, since it can name the document only after the store has
        // given it a server id.
        QCOMPARE(endpoints, QStringList({"/opening-inventory/store", "/opening-inventory/approve"}));
        _f.push();
        QCOMPARE(toJsonText(server().records().front()["status"]), QStringLiteral("\"approved\""));
    }

    void resyncFailureIsReportedNotThrown()
    {
        const QString id = createTea();
        // The draft's store entry is still there, so the resend has to update it and meets the
        // trigger. Reading the queue is not affected.
        _f.exec(QStringLiteral("CREATE TRIGGER refuse_queue_updates BEFORE UPDATE ON sync_queue BEGIN "
                               "SELECT RAISE(ABORT, 'queue locked'); END"));
        const OpeningInvoiceResyncResult r = result(repo()->resync(id));
        // Dropped before the checks, because a failing check leaves the test at once.
        _f.exec(QStringLiteral("DROP TRIGGER refuse_queue_updates"));
        QCOMPARE(r.outcome, OpeningInvoiceResyncOutcome::failed);
        // The database's own text has to reach the caller inside the message. An absent message
        // counts as a failure and prints as empty.
        QVERIFY2(r.message && r.message->contains(QStringLiteral("queue locked")), qPrintable(r.message.value_or(QString())));
    }

    void getAllFiltersByStatus()
    {
        const QString first = createTea();
        // Puts five seconds between the two documents, so that newest first is a definite order.
        _f.clock().advance(std::chrono::seconds(5));
        const QString second = createTea();
        // The second document leaves draft, so the filter below has something to keep out.
        finish(repo()->approve(second));
        const auto ids = [](const std::vector<OpeningInvoice> &list) {
            QStringList out;
            for (const OpeningInvoice &i : list)
                out << i.id;
            return out;
        };
        QCOMPARE(ids(result(repo()->getAll(std::nullopt))), QStringList({second, first}));
        // An empty status means no filter, the same as none given. It does not look for documents
        // whose status is empty.
        QCOMPARE(ids(result(repo()->getAll(QString()))), QStringList({second, first}));
        QCOMPARE(ids(result(repo()->getAll(QStringLiteral("draft")))), QStringList({first}));
        // An id that no row has gives an empty result from both reads, not an exception.
        QVERIFY(!result(repo()->getById(QStringLiteral("missing"))));
        QVERIFY(!result(repo()->getWithItems(QStringLiteral("missing"))));
    }

    void ymdPadsEveryPart_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("single digits") << QDate(2024, 3, 5) << "2024-03-05";
        // A year of three digits is filled up to four, so the text keeps its fixed width.
        QTest::newRow("early year") << QDate(987, 12, 31) << "0987-12-31";
        QTest::newRow("none") << QDate() << "";
    }
    void ymdPadsEveryPart()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        // The invalid date of the last row stands for no date at all. The call then returns
        // nothing, which is compared as an empty text.
        QCOMPARE(OpeningInvoiceLineInput::ymd(date.isValid() ? std::optional<QDate>(date) : std::nullopt).value_or(QString()), text);
    }
};

// The class is declared in a source file, so the code moc generates for it must be included here,
// after its definition.
VELMORA_TEST_GUILESS_MAIN(OpeningInvoiceRepositoryTest)
#include "tst_opening_invoice_repository.moc"
