// Goods receipts recorded against a purchase order: the lines stored after capping against what
// the order has still to receive, the two queued entries and what the push brings to the fake
// tenant on 127.0.0.1.
#include "features/purchase/data/grn_service.h"
#include "purchase_store_fixture.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

using GrnLines = std::vector<GrnItemInput>;
// QTest can carry a type in a data column only if it is a known metatype. The macro has to stand
// at global scope, ahead of the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(GrnLines)
Q_DECLARE_METATYPE(velmora::GrnItemInput)

namespace {

// The quantity is everything that arrived, with the rejected part included, so received("p-1", 10,
// 2) means 8 accepted. Both numbers have the same type, and swapping them would still compile.
// Batch number and expiry date stay empty unless a test sets them.
GrnItemInput received(const QString &product, qint64 quantity, qint64 rejected, std::optional<QString> variant = std::nullopt)
{
    return {product, std::move(variant), quantity, rejected, std::nullopt, std::nullopt};
}

} // namespace

// QTest runs init() and cleanup() around each data row as well, so each row gets a new database,
// tenant and scope, and can reuse the ids "po-1", "l-1" and "l-2".
class GrnServiceTest : public QObject {
    Q_OBJECT

    PurchaseStoreFixture _f;

    // Read from the current scope at each call, because start() builds a new scope for each test.
    // It cannot be used before start().
    std::shared_ptr<GrnService> grns() { return _f.scope->read(grnServiceProvider); }
    // An approved order "po-1" of p-1 (ordered, received) and of variant v-1 of p-1 (8, 0).
    void addOrder(double ordered, double alreadyReceived, std::optional<QString> serverId = std::nullopt)
    {
        // Without a server id the bound value is NULL, which stands for an order the server does
        // not hold yet.
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date) VALUES "
                               "('po-1', ?, 'PO-00001', 'sup-1', 'approved', 1700000000)"),
                {serverId});
        // Both lines name p-1 and differ only in the variant, so a receipt matched by product
        // alone would hit the wrong line. The variant line stays open at 8 until a test receives
        // it, which keeps the order from being complete.
        _f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, variant_id, quantity, unit_price, "
                               "total, received_quantity) VALUES ('l-1', 'po-1', 'p-1', NULL, ?, 4, 40, ?), "
                               "('l-2', 'po-1', 'p-1', 'v-1', 8, 4, 32, 0)"),
                {ordered, alreadyReceived});
    }

private Q_SLOTS:
    void init() { QVERIFY(_f.start()); }
    // stop() tests for a missing scope, so it can also follow a start() that gave up early.
    void cleanup() { _f.stop(); }

    // What a line stores against what the order has left: its accepted part never passes that,
    // and it is received on the order's line at once; the server is sent the line as given.
    void linesAreCappedToWhatIsLeft_data()
    {
        QTest::addColumn<double>("ordered");
        QTest::addColumn<double>("alreadyReceived");
        QTest::addColumn<GrnItemInput>("line");
        QTest::addColumn<int>("storedReceived"); // -1: no row
        QTest::addColumn<double>("receivedAfter"); // of the product's own line
        // 8 are accepted but 5 are left, so 5 count. The row stores 5 plus the 2 rejected, which
        // is 7, and the order's line goes from 0 to 5.
        QTest::newRow("10 of which 2 rejected, 5 left") << 5.0 << 0.0 << received("p-1", 10, 2) << 7 << 5.0;
        // The row holds whole numbers, so 2.5 left allows 2. The order's line then stands at 2.5 +
        // 2 = 4.5, not at 5.
        QTest::newRow("10 against 2.5 left") << 5.0 << 2.5 << received("p-1", 10, 0) << 2 << 4.5;
        // 5 accepted fit into the 6 left, so nothing is cut: 6 are stored and the order's line
        // goes from 4 to 9.
        QTest::newRow("within what is left") << 10.0 << 4.0 << received("p-1", 6, 1) << 6 << 9.0;
        // Nothing is left to accept, but the rejected piece is still worth a row: 0 + 1 = 1. With
        // no rejected piece, as in the next case, the sum is 0 and no row is written.
        QTest::newRow("all received already, 1 rejected") << 5.0 << 5.0 << received("p-1", 3, 1) << 1 << 5.0;
        QTest::newRow("all received already") << 5.0 << 5.0 << received("p-1", 3, 0) << -1 << 5.0;
        QTest::newRow("product not on the order") << 5.0 << 0.0 << received("p-2", 4, 0) << -1 << 0.0;
        // 9 are cut to the 8 open on the variant's line. The product's own line must stay at 0.
        QTest::newRow("variant line") << 5.0 << 0.0 << received("p-1", 9, 0, QStringLiteral("v-1")) << 8 << 0.0;
        QTest::newRow("nothing received") << 5.0 << 0.0 << received("p-1", 0, 0) << -1 << 0.0;
    }
    void linesAreCappedToWhatIsLeft()
    {
        QFETCH(double, ordered);
        QFETCH(double, alreadyReceived);
        QFETCH(GrnItemInput, line);
        QFETCH(int, storedReceived);
        QFETCH(double, receivedAfter);
        addOrder(ordered, alreadyReceived);
        const QString id = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {line}));
        const auto stored = _f.rows(QStringLiteral("SELECT * FROM goods_received_note_items WHERE goods_received_note_id = ?"), {id});
        if (storedReceived < 0) {
            QVERIFY(stored.empty());
        } else {
            QCOMPARE(stored.size(), size_t(1));
            QCOMPARE(stored[0].read<qint64>(u"quantity_received"), qint64(storedReceived));
            // The rejected part is stored as given. Only the accepted part is cut.
            QCOMPARE(stored[0].read<qint64>(u"quantity_rejected"), line.quantityRejected);
        }
        // The oldest entry is the create. It carries the line even when no row was stored, and
        // with the uncut figures: in the first case 10 goes out while 7 is stored.
        const Json sentLine = _f.queue().at(0).payload["items"][0];
        QCOMPARE(sentLine["quantity_received"].get<qint64>(), line.quantityReceived);
        QCOMPARE(sentLine["quantity_rejected"].get<qint64>(), line.quantityRejected);
        // Stock waits for the invoice; the order knows what came.
        QCOMPARE(_f.number(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-1'")), 10.0);
        // Checked for the variant case too, where it proves that the receipt did not touch the
        // product's own line.
        QCOMPARE(_f.number(QStringLiteral("SELECT received_quantity FROM purchase_order_items WHERE id = 'l-1'")), receivedAfter);
        if (line.variantId)
            QCOMPARE(_f.number(QStringLiteral("SELECT received_quantity FROM purchase_order_items WHERE id = 'l-2'")), 8.0);
    }

    void refusalsStoreNothing_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<GrnLines>("lines");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown order") << "po-x" << GrnLines{received("p-1", 1, 0)} << "Purchase Order not found";
        QTest::newRow("no lines") << "po-1" << GrnLines{} << "No items to receive";
        // The first line is valid, so this shows that one bad line refuses the whole receipt and
        // that nothing of the good line stays behind.
        QTest::newRow("more rejected than received, second line")
            << "po-1" << GrnLines{received("p-1", 2, 0), received("p-2", 1, 2)} << "Invalid quantities for product p-2";
        QTest::newRow("negative") << "po-1" << GrnLines{received("p-1", -1, 0)} << "Invalid quantities for product p-1";
    }
    void refusalsStoreNothing()
    {
        QFETCH(QString, order);
        QFETCH(GrnLines, lines);
        QFETCH(QString, error);
        // The order exists in each case, so "po-x" fails for its id and the other cases for their
        // lines.
        addOrder(5, 0);
        // outcome() hands the failure back as a message to compare, where the other tests take the
        // id through result().
        const auto o = outcome(grns()->createGRN(order, QStringLiteral("sup-1"), lines));
        QCOMPARE(o.message, QStringLiteral("GrnServiceException: ") + error);
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM goods_received_notes")), QStringLiteral("0"));
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM goods_received_note_items")), QStringLiteral("0"));
        QVERIFY(_f.queue().empty());
    }

    // The receipt and its two entries: the create under the receipt's own key, then the
    // confirmation, which the queue sends after it.
    void receiptAndItsQueuedEntries_data()
    {
        QTest::addColumn<QString>("orderServerId"); // empty: none yet
        QTest::addColumn<QString>("orderWire");
        // The wire value is raw JSON text. A server id goes out as the bare number 55, a local id
        // as a quoted string.
        QTest::newRow("order the server holds") << "55" << "55";
        QTest::newRow("order not yet sent") << "" << R"("po-1")";
    }
    void receiptAndItsQueuedEntries()
    {
        QFETCH(QString, orderServerId);
        QFETCH(QString, orderWire);
        addOrder(5, 0, orderServerId.isEmpty() ? std::nullopt : std::optional<QString>(orderServerId));
        GrnItemInput line = received("p-1", 4, 1, QStringLiteral("v-1"));
        line.batchNumber = QStringLiteral("B-7");
        // The time of day is there to be dropped: the payload must hold the date alone,
        // "2027-01-31".
        line.expiryDate = QDateTime(QDate(2027, 1, 31), QTime(12, 0));
        // The empty last argument is the notes, which appear in the payload as an empty string and
        // are not left out.
        const QString id = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {line}, QString()));

        const QueryRow header = _f.row(QStringLiteral("SELECT * FROM goods_received_notes WHERE id = ?"), {id});
        QCOMPARE(header.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(header.read<QString>(u"purchase_order_id"), QStringLiteral("po-1"));
        QCOMPARE(header.read<qint64>(u"synced"), qint64(0));
        // Until the server gives a number, the receipt carries a draft one ending in eight
        // uppercase hex digits.
        QVERIFY(QRegularExpression(QStringLiteral("^GRN-DRAFT-[0-9A-F]{8}$")).match(header.read<QString>(u"grn_number")).hasMatch());
        // Kept to compare with the queued create. A retry under the same key lets the server
        // recognise a receipt it already has.
        const QString key = header.read<QString>(u"idempotency_key");
        QVERIFY(!key.isEmpty());

        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(2));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/grn/store"));
        QCOMPARE(queued[0].entityType, QStringLiteral("grn"));
        QCOMPARE(queued[0].operation, QStringLiteral("create"));
        QCOMPARE(queued[0].priority, qint64(1));
        QCOMPARE(queued[0].idempotencyKey, key);
        // The expected day comes from the test's clock and is taken in local time. Near midnight
        // the UTC date can be a different day.
        const QString date = _f.clock->now().toLocalTime().date().toString(Qt::ISODate);
        // Compared as text, so the order of the keys and the quoting count as well. The product,
        // variant and supplier go into the queue under their local ids although the catalogue has
        // server ids for them; only the order is already given by its server id.
        QCOMPARE(toJsonText(queued[0].payload),
                 QStringLiteral(R"({"purchase_order_id":)") + orderWire + QStringLiteral(R"(,"supplier_id":"sup-1","received_date":")") + date
                     + QStringLiteral(R"(","notes":"","items":[{"product_id":"p-1","variant_id":"v-1","quantity_received":4,)"
                                      R"("quantity_rejected":1,"batch_number":"B-7","expiry_date":"2027-01-31"}],"local_grn_id":")")
                     + id + QStringLiteral(R"(","idempotency_key":")") + key + QStringLiteral(R"("})"));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("grn"), queued[0].payload, {"local_grn_id"}, "items",
                                             QStringLiteral("grn_line")),
                 QStringList());
        QCOMPARE(queued[1].endpoint, QStringLiteral("/purchase/grn/confirm"));
        QCOMPARE(queued[1].operation, QStringLiteral("update"));
        QCOMPARE(queued[1].priority, qint64(2));
        // The confirmation is a separate request and needs its own key. Under the create's key it
        // could be taken for a repeat of the create.
        QVERIFY(!queued[1].idempotencyKey.isEmpty() && queued[1].idempotencyKey != key);
        // At this point both ids are the local one, since the server has not answered the create
        // yet.
        QCOMPARE(toJsonText(queued[1].payload),
                 QStringLiteral(R"({"id":")") + id + QStringLiteral(R"(","local_grn_id":")") + id + QStringLiteral(R"(","auto_confirm":true})"));
    }

    // Two receipts made before the server's copy comes back: the second sees what the first
    // received, and the order moves on as its goods come. A receipt whose lines all get no row is
    // still stored and queued.
    void eachReceiptSeesWhatTheOneBeforeReceived()
    {
        addOrder(5, 0);
        // The variant line is lowered from 8 to 2 so that the last receipt below can complete the
        // order.
        _f.exec(QStringLiteral("UPDATE purchase_order_items SET quantity = 2 WHERE id = 'l-2'"));
        const QString first = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received("p-1", 3, 0)}));
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("partial"));
        // 3 of 5 have come, so 2 of these 5 are stored. The third receipt finds nothing left, and
        // the fourth names a product that is not on the order.
        const QString second = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received("p-1", 5, 0)}));
        const QString third = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received("p-1", 5, 0)}));
        const QString empty = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received("p-2", 3, 0)}));
        QCOMPARE(_f.value(QStringLiteral("SELECT quantity_received FROM goods_received_note_items WHERE goods_received_note_id = ?"), {first}),
                 QStringLiteral("3"));
        QCOMPARE(_f.value(QStringLiteral("SELECT quantity_received FROM goods_received_note_items WHERE goods_received_note_id = ?"), {second}),
                 QStringLiteral("2"));
        for (const QString &id : {third, empty})
            QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM goods_received_note_items WHERE goods_received_note_id = ?"), {id}),
                     QStringLiteral("0"));
        QCOMPARE(_f.number(QStringLiteral("SELECT received_quantity FROM purchase_order_items WHERE id = 'l-1'")), 5.0);
        // The product's line is full, but the variant's line has 0 of 2, so the order is still
        // partial. Receiving those 2 completes it.
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("partial"));
        result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received("p-1", 2, 0, QStringLiteral("v-1"))}));
        QCOMPARE(_f.value(QStringLiteral("SELECT status FROM purchase_orders WHERE id = 'po-1'")), QStringLiteral("received"));
        // Five receipts with two entries each, counting the two receipts that stored no lines.
        QCOMPARE(_f.queue().size(), size_t(10));
    }

    // Pushed: the server has the receipt once, confirmed, and the device its id and number. The
    // lines name the product by its local id, which the push turns into the server's.
    void receiptReachesTheServerOnPush()
    {
        const QString product = QStringLiteral("6f1c2b9e-3a4d-4e5f-8a7b-1c2d3e4f5a6b");
        _f.exec(QStringLiteral("INSERT INTO products (id, name, server_id, selling_price) VALUES (?, 'Flour', '108', 3)"), {product});
        addOrder(5, 0, QStringLiteral("55"));
        // The order's line must name the new product, or the receipt would store no row for it.
        _f.exec(QStringLiteral("UPDATE purchase_order_items SET product_id = ? WHERE id = 'l-1'"), {product});
        const QString id = result(grns()->createGRN(QStringLiteral("po-1"), QStringLiteral("sup-1"), {received(product, 2, 0)}));
        _f.push();
        // One record after both requests: the confirmation changed the receipt the create had made
        // and did not add another.
        QCOMPARE(_f.tenant->store("grns").size(), qsizetype(1));
        const Json record = _f.tenant->store("grns").records().front();
        QCOMPARE(jsonString(record["status"]), QStringLiteral("confirmed"));
        // The order went out as the number 55 and the product as 108, neither of them as a local
        // id.
        QCOMPARE(toJsonText(record["purchase_order_id"]), QStringLiteral("55"));
        QCOMPARE(toJsonText(record["items"][0]["product_id"]), QStringLiteral("108"));
        // The push has put the server's id into "id", while "local_grn_id" still holds the
        // device's own.
        QCOMPARE(toJsonText(*_f.sent(QStringLiteral("/purchase/grn/confirm")).at(0).json()),
                 QStringLiteral(R"({"id":)") + toJsonText(record["id"]) + QStringLiteral(R"(,"local_grn_id":")") + id
                     + QStringLiteral(R"(","auto_confirm":true})"));
        // Comparing the numbers on both sides shows that the local draft number gave way to the
        // server's.
        const QStringList differences =
            result(_f.tenant->compareWithLocal(_f.db(), QStringLiteral("grns"), QStringLiteral("goods_received_notes"),
                                               {{QStringLiteral("grn_number"), QStringLiteral("grn_number")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
        // The flag was 0 when the receipt was created, and the answer to the push has to set it.
        QCOMPARE(_f.value(QStringLiteral("SELECT synced FROM goods_received_notes WHERE id = ?"), {id}), QStringLiteral("1"));
    }
};


// The service needs an event loop but no widgets, so the test runs without a GUI application. The
// moc output is included below because the class is declared in this source file.
VELMORA_TEST_GUILESS_MAIN(GrnServiceTest)
#include "tst_grn_service.moc"
