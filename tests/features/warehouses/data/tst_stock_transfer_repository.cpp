// Transfers between warehouses on the device: the refusals of a new transfer, its number and
// payload, and the stock each step moves in the warehouses' rows alone.
#include "core/api/api_providers.h"
#include "core/db/database_test_support.h"
#include "core/platform/uuid.h"
#include "features/warehouses/data/stock_transfer_repository.h"
#include "features/warehouses/data/warehouse_repository.h"
#include "features/warehouses/providers/stock_transfer_providers.h"
#include "support/field_round_trip.h"
#include "support/fake_tenant_server.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;

using Lines = std::vector<TransferLine>;
// Lets a whole list of lines be one column of a QTest data table, since addColumn and QFETCH pass
// values through Qt's meta-type system. It stands outside the unnamed namespace because the macro
// specialises a template of Qt's own.
Q_DECLARE_METATYPE(Lines)

namespace {

// The number pool's requests go to a fake server on 127.0.0.1 that answers none of them, so a
// transfer is numbered from a stored pool or takes a placeholder.
test::FakeTenantServer &startedServer(test::FakeTenantServer &server)
{
    // This runs inside a member initialiser of Fixture, where a QVERIFY could not end the test
    // function, so a failed start aborts the whole run.
    if (!server.start())
        qFatal("fake server did not start");
    // Handing the same server back lets the caller start it and read its settings in one
    // expression.
    return server;
}

// The members are initialised in the order they are declared, and that order matters: environment,
// database copy, running server, scope built on the server's settings, then the database and
// repository read from the scope. Moving one up would use something not yet set up.
struct Fixture {
    test::TestEnvironment env;
    // A member rather than a call in the constructor body, so that the copy is made before the
    // scope below first reads the database provider.
    bool migrated = test::copyMigratedDatabase();
    test::FakeTenantServer server;
    ProviderScope scope{std::vector<ProviderOverride>{apiSettingsProvider.overrideWithValue(startedServer(server).apiSettings())}};
    std::shared_ptr<AppDatabase> db = scope.read(appDatabaseProvider);
    std::shared_ptr<StockTransferRepository> repository = scope.read(stockTransferRepositoryProvider);

    Fixture()
    {
        // Only w-src has a server id, so a payload shows both forms of a warehouse reference: the
        // number 3 for the source and the local id "w-dst" for the target.
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code, is_active) VALUES "
                            "('w-src', '3', 'Source', 'S', 1), ('w-dst', NULL, 'Target', 'T', 1), "
                            "('w-off', NULL, 'Off', 'O', 0)"));
        // The same split as for the warehouses: p-1 is known by its local id alone, p-2 also as
        // 81. The quantities 40 and 7 must stay as they are through each transfer step.
        exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price, purchase_price, quantity) VALUES "
                            "('p-1', NULL, 'Tea', 5, 2.5, 40), ('p-2', '81', 'Shirt', 9, 4, 7)"));
        // The variant is given no purchase price, so the cost of 4 expected on its transfer line
        // can only come from its product p-2.
        exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name, selling_price) VALUES "
                            "('v-m', '77', 'p-2', 'M', 9)"));
    }
    // The destructor body runs before any member is destroyed, so the providers are disposed of
    // while the server and the environment still exist.
    ~Fixture() { scope.disposeAll(); }

    void exec(const QString &sql, SqlArgs args = {}) { test::finish(db->customStatement(sql, std::move(args))); }
    // The first column of the first row as text. A missing row and a NULL get marks of their own,
    // so neither can pass for an empty string in a comparison.
    QString value(const QString &sql, SqlArgs args = {})
    {
        const auto rows = test::result(db->customSelect(sql, std::move(args)).get());
        if (rows.empty())
            return QStringLiteral("<none>");
        const SqlValue &v = rows.front().at(0);
        if (v.isNull())
            return QStringLiteral("<null>");
        // A real is printed with QString::number's default six significant digits, so a stored 6.0
        // reads "6", just like an integer 6.
        return v.isInteger() ? QString::number(v.integer()) : v.isReal() ? QString::number(v.real()) : v.text();
    }
    // "warehouse/product/variant=quantity" of every stock row, ordered.
    QStringList stock()
    {
        // Quantities are rounded to six significant digits here, so a tiny binary error does not
        // show; a test that needs the exact value must read the column itself. A NULL variant
        // shows as NULL, an empty one as nothing between the slash and the equals sign.
        QStringList out;
        for (const auto &r : test::result(
                 db->customSelect(QStringLiteral("SELECT warehouse_id, product_id, coalesce(variant_id, 'NULL'), quantity "
                                                 "FROM warehouse_stocks ORDER BY warehouse_id, product_id, variant_id"))
                     .get()))
            out << r.at(0).text() + QLatin1Char('/') + r.at(1).text() + QLatin1Char('/') + r.at(2).text()
                       + QLatin1Char('=') + QString::number(r.at(3).real());
        return out;
    }
    // The queue in the order it was written, one "operation endpoint payload" string for each
    // entry.
    QStringList queued()
    {
        QStringList out;
        for (const auto &r : test::result(
                 db->customSelect(QStringLiteral("SELECT operation, endpoint, payload, priority, entity_type, method "
                                                 "FROM sync_queue ORDER BY id"))
                     .get())) {
            // A helper that returns a value cannot use QVERIFY, so a wrong priority, entity type
            // or method adds an extra string instead, which upsets the caller's comparison of the
            // list or its size.
            if (r.at(3).integer() != 0 || r.at(4).text() != u"stock_transfer" || r.at(5).text() != u"POST")
                out << QStringLiteral("unexpected entry shape");
            out << r.at(0).text() + QLatin1Char(' ') + r.at(1).text() + QLatin1Char(' ') + r.at(2).text();
        }
        return out;
    }
    // Read before and after the steps, to show that a transfer leaves the products' own quantities
    // alone.
    QString productQuantities() { return value(QStringLiteral("SELECT group_concat(quantity, ',') FROM products")); }
    // By default one line of 4 of p-1, a product with neither a variant nor a warehouse row in the
    // fixture.
    StockTransfer create(Lines lines = {{QStringLiteral("p-1"), std::nullopt, 4}})
    {
        return test::result(repository->createTransfer(QStringLiteral("w-src"), QStringLiteral("w-dst"), std::move(lines)));
    }
};

// The message of a failed outcome starts with the exception's type name, so adding it here also
// checks that the type is right while the tables hold the bare text.
QString refusal(const QString &message)
{
    return QStringLiteral("WarehouseException: ") + message;
}

} // namespace

// Each test builds its own Fixture, and a data-driven one builds it anew for each row, so no
// stock, transfer or queue entry carries over from one case to the next.
class StockTransferRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Some rows carry two faults at once. The message they expect fixes which check comes first.
    void createRefusals_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QString>("message");
        const Lines tea{{QStringLiteral("p-1"), std::nullopt, 1}};
        // Both the warehouses and the empty list are wrong here, and the warehouses' message must
        // win.
        QTest::newRow("same warehouse, even without lines") << "w-src" << "w-src" << Lines{} << "لا يمكن التحويل لنفس المستودع";
        QTest::newRow("no line") << "w-src" << "w-dst" << Lines{} << "أضف صنفاً واحداً على الأقل";
        // The first line is valid and the second has quantity 0, while the source does not exist
        // either. Expecting the quantity message shows that later lines are checked too, and
        // before any warehouse is looked up.
        QTest::newRow("zero quantity before the warehouses are looked up")
            << "w-gone" << "w-dst" << Lines{{QStringLiteral("p-1"), std::nullopt, 1}, {QStringLiteral("p-1"), std::nullopt, 0}}
            << "الكمية يجب أن تكون أكبر من صفر";
        QTest::newRow("negative quantity") << "w-src" << "w-dst" << Lines{{QStringLiteral("p-1"), std::nullopt, -2}}
                                           << "الكمية يجب أن تكون أكبر من صفر";
        QTest::newRow("missing source") << "w-gone" << "w-dst" << tea << "المستودع غير موجود";
        QTest::newRow("missing target") << "w-src" << "w-gone" << tea << "المستودع غير موجود";
        QTest::newRow("inactive target") << "w-src" << "w-off" << tea << "لا يمكن التحويل إلى مستودع معطّل";
        // The bad product is on the second line, so the row counts checked below also prove that
        // the valid first line leaves nothing behind.
        QTest::newRow("product missing locally")
            << "w-src" << "w-dst" << Lines{{QStringLiteral("p-1"), std::nullopt, 1}, {QStringLiteral("p-gone"), std::nullopt, 1}}
            << "الصنف غير موجود محلياً";
    }
    void createRefusals()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(Lines, lines);
        QFETCH(QString, message);
        Fixture fx;
        const auto o = test::outcome(fx.repository->createTransfer(from, to, lines));
        // If the transfer is wrongly accepted, the comparison fails with "<accepted>" in its
        // output instead of an empty message.
        QCOMPARE(o.failed() ? o.message : QStringLiteral("<accepted>"), refusal(message));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM stock_transfers")), QStringLiteral("0"));
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM stock_transfer_items")), QStringLiteral("0"));
        QVERIFY(fx.queued().isEmpty());
    }

    void createStoresADraftAndQueuesItsCreate()
    {
        Fixture fx;
        // Out of an inactive warehouse is allowed.
        fx.exec(QStringLiteral("UPDATE warehouses SET is_active = 0 WHERE id = 'w-src'"));
        // One line for each kind of item: a product without a variant, a variant known on the
        // device, and a variant id that has no row. An unknown variant is not refused, unlike an
        // unknown product.
        const StockTransfer t = test::result(fx.repository->createTransfer(
            QStringLiteral("w-src"), QStringLiteral("w-dst"),
            {{QStringLiteral("p-1"), std::nullopt, 1.5},
             {QStringLiteral("p-2"), QStringLiteral("v-m"), 2},
             {QStringLiteral("p-2"), QStringLiteral("v-gone"), 1}},
            QString()));
        QCOMPARE(t.status, QStringLiteral("draft"));
        QVERIFY(!t.synced);
        // Empty notes are kept on the transfer as an empty text rather than as absent, yet the
        // payload expected below has no "notes" key.
        QCOMPARE(t.notes, std::optional<QString>(QString()));
        QCOMPARE(t.createdAt, t.transferDate);
        // No pool here: a placeholder, kept on the device.
        QVERIFY2(QRegularExpression(QStringLiteral("^TRF-DRAFT-[0-9A-F]{8}$")).match(t.transferNumber).hasMatch(),
                 qPrintable(t.transferNumber));

        QStringList items;
        for (const auto &i : test::result(fx.repository->getItems(t.id)))
            items << i.productName + QLatin1Char('|') + i.variantId.value_or(QStringLiteral("-")) + QLatin1Char('|')
                         + QString::number(i.quantity) + QLatin1Char('|') + QString::number(i.unitCost);
        // Sorted as text so that the test does not depend on the order getItems returns. "Shirt -
        // M" comes before "Shirt|" because a space sorts before the bar.
        items.sort();
        // The unknown variant's line takes the plain product name "Shirt". Both shirt lines cost
        // 4, the purchase price of p-2, and the tea costs 2.5.
        QCOMPARE(items, QStringList({"Shirt - M|v-m|2|4", "Shirt|v-gone|1|4", "Tea|-|1.5|2.5"}));

        // The payload carries the calendar day in local time, so the expected date is converted as
        // well; around midnight the UTC day can be a different one.
        const QString date = t.transferDate.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        // Compared as text, so the order of the keys and the form of the numbers count: a quantity
        // of 2 is written 2.0. Records with a server id appear as numbers (3, 81, 77), the others
        // as their local id in quotes. The placeholder number is not sent at all.
        QCOMPARE(fx.queued(),
                 QStringList{QStringLiteral("create /stock-transfers/store {\"uuid\":\"") + t.id
                             + QStringLiteral("\",\"from_warehouse_id\":3,\"to_warehouse_id\":\"w-dst\",\"items\":["
                                              "{\"product_id\":\"p-1\",\"quantity\":1.5},"
                                              "{\"product_id\":81,\"variant_id\":77,\"quantity\":2.0},"
                                              "{\"product_id\":81,\"variant_id\":\"v-gone\",\"quantity\":1.0}],"
                                              "\"status\":\"draft\",\"transfer_date\":\"")
                             + date + QStringLiteral("\",\"idempotency_key\":\"") + *t.idempotencyKey
                             + QStringLiteral("\"}")});
        // The transfer, the request body and the queue's own column must all hold the same key.
        QCOMPARE(fx.value(QStringLiteral("SELECT idempotency_key FROM sync_queue")), *t.idempotencyKey);
        // A draft moves nothing.
        QVERIFY(fx.stock().isEmpty());
    }

    void aPoolNumberIsSent()
    {
        Fixture fx;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A pool with numbers left, reserved a second ago and valid for another 86,400,000 ms,
        // which is one day. Its next unused number is 7, and the four-digit format turns that into
        // TRF-0007.
        fx.exec(QStringLiteral("INSERT INTO number_pools (id, entity, range_start, range_end, next_unused, format, "
                               "reservation_id, reserved_at, expires_at, exhausted) VALUES (?, 'stock_transfer', 7, 50, 7, "
                               "'TRF-{n:04d}', NULL, ?, ?, 0)"),
                {newUuidV4(), now - 1000, now + 86'400'000});
        const StockTransfer t = test::result(
            fx.repository->createTransfer(QStringLiteral("w-src"), QStringLiteral("w-dst"),
                                          {{QStringLiteral("p-1"), std::nullopt, 1}}, QStringLiteral("for the shop")));
        QCOMPARE(t.transferNumber, QStringLiteral("TRF-0007"));
        const auto payload = parseJson(fx.value(QStringLiteral("SELECT payload FROM sync_queue")));
        // Unlike a placeholder, a number from the pool is part of the payload.
        QCOMPARE(jsonString((*payload)["transfer_number"]), QStringLiteral("TRF-0007"));
        QCOMPARE(jsonString((*payload)["notes"]), QStringLiteral("for the shop"));
        QCOMPARE(test::FieldRoundTrip::undescribed(QStringLiteral("stock_transfer"), *payload, {"uuid"}, "items",
                                                   QStringLiteral("stock_transfer_line")),
                 QStringList());
    }

    void stepsMoveOnlyWarehouseStock()
    {
        Fixture fx;
        // Only the variant has a source row, so confirming has to update one row (1.25 - 2 =
        // -0.75) and create the other (0 - 4 = -4).
        fx.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) VALUES "
                               "('s-1', 'w-src', 'p-2', 'v-m', 1.25)"));
        const QString products = fx.productQuantities();
        const StockTransfer t = fx.create({{QStringLiteral("p-1"), std::nullopt, 4}, {QStringLiteral("p-2"), QStringLiteral("v-m"), 2}});

        test::finish(fx.repository->confirmTransfer(t.id));
        // No source row of the product: one is made with the quantity taken; the variant's goes below zero.
        QCOMPARE(fx.stock(), QStringList({"w-src/p-1/NULL=-4", "w-src/p-2/v-m=-0.75"}));
        QCOMPARE(test::result(fx.repository->getById(t.id))->status, QStringLiteral("in_transit"));

        // The create has reached the server meanwhile: the next step names its id.
        fx.exec(QStringLiteral("UPDATE stock_transfers SET server_id = '55', synced = 1 WHERE id = ?"), {t.id});
        // Receiving adds 4 and 2 to the target in new rows and leaves the source as confirming
        // left it.
        test::finish(fx.repository->receiveTransfer(t.id));
        QCOMPARE(fx.stock(), QStringList({"w-dst/p-1/NULL=4", "w-dst/p-2/v-m=2", "w-src/p-1/NULL=-4", "w-src/p-2/v-m=-0.75"}));
        const auto received = *test::result(fx.repository->getById(t.id));
        QCOMPARE(received.status, QStringLiteral("received"));
        QVERIFY(received.receivedAt);
        // The update above had set synced to 1, so this shows that the step itself marks the
        // transfer as unsynced again.
        QVERIFY(!received.synced);
        QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM warehouse_stocks WHERE synced = 1")), QStringLiteral("0"));

        const QStringList entries = fx.queued();
        // Create, confirm and receive. A wrong size ends the test here, before the indexes below
        // could run past the end.
        QCOMPARE(entries.size(), 3);
        // This step was queued while the transfer had no server id, so its endpoint holds a
        // %LOCAL_...% mark with the local id where the next one has 55.
        QCOMPARE(entries.at(1), QStringLiteral("update /stock-transfers/%LOCAL_") + t.id + QStringLiteral("%/confirm {}"));
        QCOMPARE(entries.at(2), QStringLiteral("update /stock-transfers/55/receive {}"));
        QCOMPARE(fx.productQuantities(), products);
    }

    // A cancelled draft has taken nothing from the source, so nothing may be given back; only a
    // transfer in transit returns its stock.
    void cancelGivesBackExactly_data()
    {
        QTest::addColumn<bool>("confirmFirst");
        QTest::newRow("in transit") << true;
        QTest::newRow("draft") << false;
    }
    void cancelGivesBackExactly()
    {
        QFETCH(bool, confirmFirst);
        Fixture fx;
        // Sums of binary fractions that do not come back to 1.1 unrounded.
        fx.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) VALUES "
                               "('s-1', 'w-src', 'p-1', NULL, 1.1)"));
        const QStringList before = fx.stock();
        const QString products = fx.productQuantities();
        // Two lines of the same product work on one row: together they take 0.4, leaving 0.7, and
        // cancelling has to bring back 1.1.
        const StockTransfer t = fx.create({{QStringLiteral("p-1"), std::nullopt, 0.1}, {QStringLiteral("p-1"), std::nullopt, 0.3}});
        if (confirmFirst)
            test::finish(fx.repository->confirmTransfer(t.id));
        test::finish(fx.repository->cancelTransfer(t.id));
        QCOMPARE(fx.stock(), before);
        // Read as a double because the comparison above sees only six significant digits.
        const double restored =
            test::result(fx.db->customSelect(QStringLiteral("SELECT quantity FROM warehouse_stocks")).getSingle()).at(0).real();
        // QCOMPARE allows a small relative difference between doubles, so the exact test is
        // written with ==. Seventeen digits are enough to tell any two doubles apart in the
        // failure message.
        QVERIFY2(restored == 1.1, qPrintable(QString::number(restored, 'g', 17)));
        QCOMPARE(test::result(fx.repository->getById(t.id))->status, QStringLiteral("cancelled"));
        // The transfer never gets a server id in this test, so cancel is queued with the local
        // mark whether or not a confirm came before it.
        QCOMPARE(fx.queued().last(), QStringLiteral("update /stock-transfers/%LOCAL_") + t.id + QStringLiteral("%/cancel {}"));
        QCOMPARE(fx.productQuantities(), products);
    }

    void stepsRefusedOutOfTurn_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("step"); // 0 confirm, 1 receive, 2 cancel
        QTest::addColumn<QString>("message");
        QTest::newRow("receive a draft") << "draft" << 1 << "التحويل ليس قيد النقل";
        QTest::newRow("confirm in transit") << "in_transit" << 0 << "التحويل ليس في حالة مسودة";
        QTest::newRow("confirm twice") << "in_transit" << 0 << "التحويل ليس في حالة مسودة";
        QTest::newRow("cancel received") << "received" << 2 << "لا يمكن إلغاء تحويل مكتمل أو ملغى";
        QTest::newRow("cancel cancelled") << "cancelled" << 2 << "لا يمكن إلغاء تحويل مكتمل أو ملغى";
        QTest::newRow("receive received") << "received" << 1 << "التحويل ليس قيد النقل";
    }
    void stepsRefusedOutOfTurn()
    {
        QFETCH(QString, status);
        QFETCH(int, step);
        QFETCH(QString, message);
        Fixture fx;
        const StockTransfer t = fx.create();
        // The status is set directly, so no earlier step has moved stock or queued anything. No
        // WHERE is needed with a single transfer in the table.
        fx.exec(QStringLiteral("UPDATE stock_transfers SET status = ?"), {status});
        // Removes the entry queued by create, so that an entry found later can only come from the
        // step that should be refused.
        fx.exec(QStringLiteral("DELETE FROM sync_queue"));
        auto task = step == 0 ? fx.repository->confirmTransfer(t.id)
                  : step == 1 ? fx.repository->receiveTransfer(t.id)
                              : fx.repository->cancelTransfer(t.id);
        const auto o = test::outcome(std::move(task));
        QCOMPARE(o.failed() ? o.message : QStringLiteral("<accepted>"), refusal(message));
        QVERIFY(fx.stock().isEmpty());
        QVERIFY(fx.queued().isEmpty());
        QCOMPARE(test::result(fx.repository->getById(t.id))->status, status);
        // An id without a transfer gets a message of its own, whatever the state of the others.
        QCOMPARE(test::outcome(fx.repository->confirmTransfer(QStringLiteral("nope"))).message,
                 refusal(QStringLiteral("التحويل غير موجود")));
    }

    void theProductsOwnRowHasNoVariant()
    {
        Fixture fx;
        // A row written with an empty variant by an older build is the product's own row too.
        fx.exec(QStringLiteral("INSERT INTO warehouse_stocks (id, warehouse_id, product_id, variant_id, quantity) VALUES "
                               "('s-old', 'w-src', 'p-1', '', 10)"));
        // An empty variant id counts as no variant, so the line must find the row s-old, where 10
        // - 4 leaves 6, and not start a second one.
        const StockTransfer t = fx.create({{QStringLiteral("p-1"), QString(), 4}});
        test::finish(fx.repository->confirmTransfer(t.id));
        test::finish(fx.repository->receiveTransfer(t.id));
        QCOMPARE(fx.value(QStringLiteral("SELECT quantity FROM warehouse_stocks WHERE id = 's-old'")), QStringLiteral("6"));
        // Receiving creates the target's row, and it must store NULL, not the empty text the line
        // was given.
        QCOMPARE(fx.value(QStringLiteral("SELECT coalesce(variant_id, 'NULL') FROM warehouse_stocks WHERE warehouse_id = 'w-dst'")),
                 QStringLiteral("NULL"));
        QCOMPARE(fx.value(QStringLiteral("SELECT coalesce(variant_id, 'NULL') FROM stock_transfer_items")), QStringLiteral("NULL"));
        // Confirm and receive have queued entries as well; the lowest id is the create, the one
        // that lists the items.
        const auto payload = parseJson(fx.value(QStringLiteral("SELECT payload FROM sync_queue ORDER BY id LIMIT 1")));
        QVERIFY(!(*payload)["items"][0].contains("variant_id"));
    }

    void aFailedQueueWriteUndoesTheStep_data()
    {
        // The numbers are those of the refusal test (0 confirm, 2 cancel), with -1 for creating
        // the transfer itself.
        QTest::addColumn<int>("step");
        QTest::newRow("create") << -1;
        QTest::newRow("confirm") << 0;
        QTest::newRow("cancel") << 2;
    }
    void aFailedQueueWriteUndoesTheStep()
    {
        QFETCH(int, step);
        Fixture fx;
        std::optional<StockTransfer> t;
        // The draft has to exist before the trigger does, or its own queue entry would be refused.
        if (step >= 0)
            t = fx.create();
        // From here on each insert into the queue aborts, which makes the step fail at that write.
        fx.exec(QStringLiteral("CREATE TRIGGER fail_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'disk gone'); END"));
        test::Outcome<bool> o;
        if (step < 0) {
            const auto created = test::outcome(fx.repository->createTransfer(QStringLiteral("w-src"), QStringLiteral("w-dst"),
                                                                             {{QStringLiteral("p-1"), std::nullopt, 1}}));
            // Creating yields a transfer and the steps do not, so only the error is carried over
            // and one check serves both.
            o.error = created.error;
        } else {
            o = test::outcome(step == 0 ? fx.repository->confirmTransfer(t->id) : fx.repository->cancelTransfer(t->id));
        }
        QVERIFY(o.failed());
        // For confirm this is the telling check: a stock change kept apart from the queue write
        // would leave w-src at -4.
        QVERIFY(fx.stock().isEmpty());
        // The optional is filled only when a step ran on an existing draft: that draft must still
        // be one, while a failed create must leave no row.
        if (t)
            QCOMPARE(test::result(fx.repository->getById(t->id))->status, QStringLiteral("draft"));
        else
            QCOMPARE(fx.value(QStringLiteral("SELECT COUNT(*) FROM stock_transfers")), QStringLiteral("0"));
    }

    void listsByStatusNewestFirst()
    {
        Fixture fx;
        // The rows are inserted out of order and share one transfer_date, so only created_at can
        // produce the expected order of 300, 200, 100. The deleted t-gone has the latest time and
        // would come first if it were listed.
        fx.exec(QStringLiteral("INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, status, "
                               "transfer_date, created_at, deleted_at) VALUES "
                               "('t-old', 'T1', 'w-src', 'w-dst', 'in_transit', 0, 100, NULL), "
                               "('t-new', 'T2', 'w-src', 'w-dst', 'draft', 0, 300, NULL), "
                               "('t-mid', 'T3', 'w-src', 'w-dst', 'in_transit', 0, 200, NULL), "
                               "('t-gone', 'T4', 'w-src', 'w-dst', 'in_transit', 0, 400, 500)"));
        // Returns the ids of the list the stream has delivered once the wait ends, at most 30
        // seconds later. The callback writes to got by reference, so got is declared before the
        // subscription and outlives it.
        const auto watch = [&](std::optional<QString> status) {
            std::optional<QStringList> got;
            auto sub = fx.repository->watchTransfers(status, [&](std::vector<StockTransfer> rows) {
                QStringList ids;
                for (const auto &r : rows)
                    ids << r.id;
                got = ids;
            });
            (void)QTest::qWaitFor([&] { return got.has_value(); }, 30000);
            // Tells a stream that delivered nothing from one that delivered an empty list.
            return got.value_or(QStringList{QStringLiteral("<nothing>")});
        };
        QCOMPARE(watch(std::nullopt), QStringList({"t-new", "t-mid", "t-old"}));
        // An empty status means no filter, the same as none at all.
        QCOMPARE(watch(QString()), QStringList({"t-new", "t-mid", "t-old"}));
        QCOMPARE(watch(QStringLiteral("in_transit")), QStringList({"t-mid", "t-old"}));

        // The list's filter follows its state holder.
        const auto ignore = [](const auto &, const auto &) {};
        // The subscription is held to the end of the test while the provider is read again and
        // again; declared after the fixture, it is released before it.
        auto hold = fx.scope.listen(filteredTransfersStreamProvider, ignore);
        QVERIFY(QTest::qWaitFor([&] { return fx.scope.read(filteredTransfersStreamProvider).hasData(); }));
        // No status has been chosen yet, so the three transfers that are not deleted are all
        // there.
        QCOMPARE(fx.scope.read(filteredTransfersStreamProvider).data->size(), size_t(3));
        fx.scope.notifier(transferStatusFilterProvider)->set(QStringLiteral("draft"));
        // Just after the change the provider may still show the old list, so the wait looks at the
        // content and not merely for data. The size is tested before front(), which needs a
        // non-empty list.
        QVERIFY(QTest::qWaitFor([&] {
            const auto s = fx.scope.read(filteredTransfersStreamProvider);
            return s.data && s.data->size() == 1 && s.data->front().id == u"t-new";
        }));
    }
};

// The moc output is included after this because the Q_OBJECT class is declared in a source file
// and not in a header.
VELMORA_TEST_GUILESS_MAIN(StockTransferRepositoryTest)
#include "tst_stock_transfer_repository.moc"
