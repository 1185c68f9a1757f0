// Purchase orders entered on the device: what create, update, approval, cancellation, receipt and
// deletion store, what they send the fake tenant on 127.0.0.1 or queue, and what the real sync
// engine pushes from the queue.
#include "core/sync/push/edited_fields.h"
#include "features/purchase/data/purchase_order_repository.h"
#include "purchase_store_fixture.h"
#include "support/field_round_trip.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

using PurchaseLines = std::vector<PurchaseOrderItemInput>;
// Lets a whole vector of lines travel as a QTest data column, as the refusal rows do with
// addColumn and QFETCH. The macro specialises a Qt template, so it has to stand at global scope,
// before the first use of the type in a column.
Q_DECLARE_METATYPE(PurchaseLines)

namespace {

// Tax and discount are amounts for the whole line, not rates or amounts per piece: 2 at 10 with
// tax 3 and discount 1 comes to 2 * 10 + 3 - 1 = 22. Unit and variant stay unset unless one of the
// two helpers below adds them.
PurchaseOrderItemInput poLine(const QString &product, double quantity, double price, double tax = 0, double discount = 0)
{
    PurchaseOrderItemInput line;
    line.productId = product;
    line.quantity = quantity;
    line.unitPrice = price;
    line.tax = tax;
    line.discount = discount;
    return line;
}

// Takes the line by value and hands back the changed copy, so it can wrap poLine in one
// expression. Quantity stays counted in boxes; the factor says how many base pieces each box
// holds.
PurchaseOrderItemInput inBoxes(PurchaseOrderItemInput line, double factor)
{
    line.unitId = QStringLiteral("u-box");
    line.unitName = QStringLiteral("Box");
    line.conversionFactor = factor;
    return line;
}

// The variant chosen decides what goes on the wire: v-1 is sent as the server's number 201, while
// v-new has no server id and is sent under its local id.
PurchaseOrderItemInput ofVariant(PurchaseOrderItemInput line, const QString &variant)
{
    line.variantId = variant;
    line.variantName = QStringLiteral("Variant");
    return line;
}

// The time of day is there to show that payloads carry the day alone: 10:00 on 7 March is sent as
// "2026-03-07".
const QDateTime kOrderDate(QDate(2026, 3, 7), QTime(10, 0));

} // namespace

// QTest runs init and cleanup around each data row, so every row gets its own start of the fixture
// and no row may count on orders or queue entries left by another. Within a row the order matters:
// set the network state and the tenant's behaviour first, then run the repository call, then read
// rows, queue and recorded requests.
class PurchaseOrderStoreTest : public QObject {
    Q_OBJECT

    PurchaseStoreFixture _f;

    // Reads the repository from the fixture's scope on each call, so no test holds on to one
    // across the start and stop around its row.
    std::shared_ptr<PurchaseOrderRepository> orders() { return _f.scope->read(purchaseOrderRepositoryProvider); }
    // Waits for the create to finish and gives the new local id. The date is fixed and no expected
    // date is given; tests that need an expected date, or that look at the order while its request
    // is still open, call the repository themselves.
    QString create(PurchaseLines lines, QString supplier = QStringLiteral("sup-1"), std::optional<QString> notes = std::nullopt)
    {
        return result(orders()->create(supplier, kOrderDate, std::nullopt, std::move(lines), notes));
    }
    // The order must exist: value() throws on an empty optional. A check that an order is gone has
    // to ask getById directly.
    PurchaseOrder order(const QString &id) { return result(orders()->getById(id)).value(); }
    // An order the server holds under the id given, in the status given.
    QString serverKnownOrder(const QString &status, const QString &serverId = QStringLiteral("123"))
    {
        // Offline, so that the create is only queued. Online, this supplier and product would let
        // it go straight to the tenant, which would add a request and a server id of its own.
        _f.monitor->setOnline(false);
        const QString id = create({poLine("p-1", 2, 10)});
        // Written by SQL, past the repository's status rules, so an order can start in a status
        // such as "received" without taking the steps that lead there.
        _f.exec(QStringLiteral("UPDATE purchase_orders SET server_id = ?, status = ?, synced = 1 WHERE id = ?"), {serverId, status, id});
        // Drops the create queued a moment ago, since tests count the entries their own step
        // leaves. It empties the whole queue, so call this helper before queuing anything that
        // must survive.
        _f.exec(QStringLiteral("DELETE FROM sync_queue"));
        // The helper leaves the device online. A test that needs it offline has to switch after
        // this call, not before.
        _f.monitor->setOnline(true);
        return id;
    }

private Q_SLOTS:
    // When this check fails QTest skips the test function, so no test body runs on a fixture that
    // did not start.
    void init() { QVERIFY(_f.start()); }
    void cleanup() { _f.stop(); }

    void createStoresADraftWithItsLinesAndQueuesIt()
    {
        _f.monitor->setOnline(false);
        const QString id = result(orders()->create(QStringLiteral("sup-1"), kOrderDate, QDateTime(QDate(2026, 3, 20), QTime(9, 0)),
                                                   {poLine("p-1", 2, 10, 3, 1), ofVariant(poLine("p-2", 1, 5), "v-1")},
                                                   QStringLiteral("Urgent")));
        // Read back from the store rather than taken from the call, which returns only the id.
        const PurchaseOrder o = order(id);
        QCOMPARE(o.status, QStringLiteral("draft"));
        QCOMPARE(o.invoiceStatus, QStringLiteral("no"));
        // The sum of the line totals: 2 * 10 + 3 - 1 = 22 for the first and 1 * 5 = 5 for the
        // second.
        QCOMPARE(o.totalAmount, 27.0);
        QCOMPARE(o.synced, false);
        QVERIFY(!o.serverId);
        // Until the server has numbered it, the order goes by a local number of the fixed prefix
        // and eight upper-case hex digits, in the form PO-DRAFT-0A1B2C3D. The message prints the
        // number when the pattern does not match.
        QVERIFY2(QRegularExpression(QStringLiteral("^PO-DRAFT-[0-9A-F]{8}$")).match(o.poNumber).hasMatch(), qPrintable(o.poNumber));
        const auto lines = result(orders()->getItems(id));
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].total, 22.0);
        QCOMPARE(lines[0].receivedQuantity, 0.0);
        QCOMPARE(lines[0].qtyInvoiced, 0.0);
        QCOMPARE(lines[1].variantId, std::optional<QString>(QStringLiteral("v-1")));

        // One entry for the whole order: the lines travel inside its payload and get no entries of
        // their own.
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/order/store"));
        QCOMPARE(queued[0].entityType, QStringLiteral("purchase_order"));
        QCOMPARE(queued[0].entityId, id);
        QCOMPARE(queued[0].operation, QStringLiteral("create"));
        QCOMPARE(queued[0].priority, qint64(0));
        QVERIFY(!queued[0].idempotencyKey.isEmpty());
        // Compared as text, so key order and number form count too: 2.0 rather than 2. Supplier,
        // products and variant appear under their server ids, dates as days, and variant_id only
        // on the line that has a variant.
        QCOMPARE(toJsonText(queued[0].payload),
                 QStringLiteral(R"({"supplier_id":7,"date":"2026-03-07","expected_date":"2026-03-20",)"
                                R"("items":[{"product_id":101,"quantity":2.0,"unit_price":10.0,"tax":3.0,"discount":1.0},)"
                                R"({"product_id":102,"quantity":1.0,"unit_price":5.0,"tax":0.0,"discount":0.0,"variant_id":201}],)"
                                R"("total_amount":27.0,"notes":"Urgent"})"));
        // The result must be an empty list. The update test makes the same call with id and
        // version as extra names, the two keys its payload has beyond those of a create.
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("purchase_order"), queued[0].payload, {}, "items",
                                             QStringLiteral("purchase_order_line")),
                 QStringList());
    }

    // A line in a unit with a factor keeps its base quantity; its unit and factor go to the server.
    void lineInABoxOfTwelve()
    {
        _f.monitor->setOnline(false);
        const QString id = create({inBoxes(poLine("p-1", 2, 30), 12)});
        const auto lines = result(orders()->getItems(id));
        // Base quantity is quantity times factor: 2 boxes of 12 give 24 pieces. The ordered
        // quantity and the price stay per box.
        QCOMPARE(lines.at(0).unitQuantity, std::optional<double>(24.0));
        QCOMPARE(lines.at(0).conversionFactor, std::optional<double>(12.0));
        QCOMPARE(lines.at(0).unitId, std::optional<QString>(QStringLiteral("u-box")));
        const Json item = _f.queue().at(0).payload["items"][0];
        // The local unit id u-box is turned into the server's number on its way into the payload,
        // while the stored line above keeps the local one.
        QCOMPARE(toJsonText(item["unit_id"]), QStringLiteral("31"));
        QCOMPARE(toJsonText(item["conversion_factor"]), QStringLiteral("12.0"));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("purchase_order"), _f.queue().at(0).payload, {}, "items",
                                             QStringLiteral("purchase_order_line")),
                 QStringList());
    }

    // However the server names the new order's id, it is stored as text; the direct create carries
    // the key of the entry queued with the order, which the answer settles.
    void directCreateTakesTheServersId_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("serverId"); // empty: none stored
        // Each answer is parsed by the test without a check, so a new row must hold valid JSON.
        // Numbers and texts both end up as text, 5 as "5" and "77" unchanged.
        QTest::newRow("nested number") << R"({"purchase_order":{"id":5}})" << "5";
        QTest::newRow("top-level text") << R"({"id":"77"})" << "77";
        QTest::newRow("purchase_order_id") << R"({"purchase_order_id":9})" << "9";
        QTest::newRow("no id at all") << R"({"success":true})" << "";
    }
    void directCreateTakesTheServersId()
    {
        QFETCH(QString, answer);
        QFETCH(QString, serverId);
        const Json body = *parseJson(answer);
        // Every post to this path gets the row's answer with status 200. The body is captured by
        // value, so the handler does not depend on the local variable.
        _f.tenant->route("POST", QStringLiteral("/purchase/order/store"),
                         [body](const RecordedRequest &) { return ScriptedResponse::json(200, body); });
        const QString id = create({poLine("p-1", 2, 10), ofVariant(poLine("p-2", 1, 5), "v-1")});
        const auto requests = _f.sent(QStringLiteral("/purchase/order/store"));
        QCOMPARE(requests.size(), 1);
        const auto entries = _f.queue();
        QCOMPARE(entries.size(), size_t(1));
        QCOMPARE(entries[0].status, QStringLiteral("completed"));
        // The request and its queue entry share one key, which ties the direct send to the entry
        // and lets the server recognise a repeat of the same create.
        QCOMPARE(QString::fromUtf8(requests[0].header("Idempotency-Key")), entries[0].idempotencyKey);
        QCOMPARE(toJsonText((*requests[0].json())["items"][1]["variant_id"]), QStringLiteral("201"));
        const PurchaseOrder o = order(id);
        // An absent id reads as an empty string here, which equals the empty column of the last
        // row.
        QCOMPARE(o.serverId.value_or(QString()), serverId);
        // A successful answer marks the order synced even when it names no id, as the last row
        // shows; synced alone therefore does not mean that a server id is stored.
        QCOMPARE(o.synced, true);
        // The lines are marked along with the order: both of its two rows must have the flag.
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ? AND synced = 1"), {id}),
                 QStringLiteral("2"));
        // The completed entry is still in queue() but not in waiting(), which is why the tests use
        // both: one for what was recorded, the other for what is left to send.
        QVERIFY(_f.waiting().empty());
    }

    // While the order's request is on the wire its create is already queued with the rows, claimed
    // for the send: a process stopped then leaves it for the push, under the key the request carried.
    void directCreateIsQueuedBeforeItIsSent()
    {
        // Set before the create, so that its request arrives but its answer is held back. Paths
        // given to the tenant for holding and failing include /api/v1, while those given to sent()
        // and route() leave it out.
        _f.tenant->holdReplies(QStringLiteral("/api/v1/purchase/order/store"));
        auto creating = orders()->create(QStringLiteral("sup-1"), kOrderDate, std::nullopt, {poLine("p-1", 2, 10)}, std::nullopt);
        // Returns once the request has arrived, with the create still unfinished; the queue read
        // below therefore shows the state during the send.
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/purchase/order/store")));
        const auto sent = _f.sent(QStringLiteral("/purchase/order/store"));
        const auto onTheWire = _f.queue();
        QCOMPARE(onTheWire.size(), size_t(1));
        // The entry is marked as being sent, not as pending, so a push starting now can tell that
        // this create is already under way.
        QCOMPARE(onTheWire[0].status, QStringLiteral("in_progress"));
        QCOMPARE(onTheWire[0].idempotencyKey, QString::fromUtf8(sent[0].header("Idempotency-Key")));
        // Holding is switched off before the waiting answer is let go, so requests that follow are
        // answered at once.
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        // Only now is the create waited for. Waiting earlier would never end well, because its
        // answer was still being held.
        const QString id = result(std::move(creating));
        QVERIFY(order(id).synced);
        QVERIFY(_f.waiting().empty());
    }

    // The order carries the key its create goes under, from the moment it is stored: a pull that
    // lists the server's copy while the answer is on its way (or lost) finds this order by it
    // rather than storing a second one, which would leave this one without its server id.
    void theOrderHoldsTheKeyItIsSentUnder()
    {
        _f.tenant->holdReplies(QStringLiteral("/api/v1/purchase/order/store"));
        auto creating = orders()->create(QStringLiteral("sup-1"), kOrderDate, std::nullopt, {poLine("p-1", 2, 10)}, std::nullopt);
        QVERIFY(_f.tenant->waitForRequests(QStringLiteral("/api/v1/purchase/order/store")));
        const QString sentUnder = QString::fromUtf8(_f.sent(QStringLiteral("/purchase/order/store"))[0].header("Idempotency-Key"));
        // Guards the comparisons below, which two empty strings would also satisfy.
        QVERIFY(!sentUnder.isEmpty());
        // Read while the answer is still held, so the key can only have come from the device's own
        // write. The query needs no condition because this row has stored a single order.
        QCOMPARE(_f.value(QStringLiteral("SELECT idempotency_key FROM purchase_orders")), sentUnder);
        // The server's copy shows the key in its list, where the pull finds this order by it.
        const std::vector<Json> held = _f.tenant->store(QStringLiteral("purchase_orders")).records();
        // The tenant has already stored the order although its answer is held, which is the very
        // moment at which a pull could list it.
        QCOMPARE(held.size(), size_t(1));
        // A record without the key gives an empty string here, and that fails against the key
        // checked above as not empty.
        QCOMPARE(QString::fromStdString(held[0].value("idempotency_key", std::string())), sentUnder);
        _f.tenant->stopHolding();
        _f.tenant->releaseAll();
        result(std::move(creating));
    }

    // What keeps an order off the direct road, or a direct send that fails: the order is queued
    // (priority 0) with the payload it would have sent.
    void createQueuedWhenNotSentDirectly_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("failure"); // a status the store request meets; 0: none
        QTest::addColumn<QString>("supplierWire");
        QTest::addColumn<QString>("productWire");
        // The last two columns are JSON text, so quotes count: 7 is a number, "S-9" a text server
        // id, and "sup-gone" and "p-new" local ids sent because no server id is known.
        QTest::newRow("offline") << false << "sup-1" << "p-1" << 0 << "7" << "101";
        QTest::newRow("supplier with a text server id") << true << "sup-text" << "p-1" << 0 << R"("S-9")" << "101";
        QTest::newRow("product the server does not have") << true << "sup-1" << "p-new" << 0 << "7" << R"("p-new")";
        QTest::newRow("supplier not stored") << true << "sup-gone" << "p-1" << 0 << R"("sup-gone")" << "101";
        QTest::newRow("server error") << true << "sup-1" << "p-1" << 500 << "7" << "101";
        QTest::newRow("refused") << true << "sup-1" << "p-1" << 422 << "7" << "101";
    }
    void createQueuedWhenNotSentDirectly()
    {
        QFETCH(bool, online);
        QFETCH(QString, supplier);
        QFETCH(QString, product);
        QFETCH(int, failure);
        QFETCH(QString, supplierWire);
        QFETCH(QString, productWire);
        _f.monitor->setOnline(online);
        // Makes the next request to this path fail. The create itself still succeeds for the
        // caller, both for 500 and for 422, and the order stays queued.
        if (failure)
            _f.tenant->failNext(InjectedFailure::withStatus(failure), QStringLiteral("/api/v1/purchase/order/store"));
        const QString id = create({poLine(product, 3, 4)}, supplier);
        // Only the two failure rows reach the tenant. The others are kept back before any request,
        // even the three that are online.
        QCOMPARE(_f.sent(QStringLiteral("/purchase/order/store")).size(), failure ? 1 : 0);
        // Nothing was stored on the server, so the queued create is the only way the order can
        // still get there.
        QCOMPARE(_f.tenant->store("purchase_orders").size(), qsizetype(0));
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].operation, QStringLiteral("create"));
        QCOMPARE(queued[0].priority, qint64(0));
        QCOMPARE(queued[0].entityId, id);
        QCOMPARE(toJsonText(queued[0].payload["supplier_id"]), supplierWire);
        QCOMPARE(toJsonText(queued[0].payload["items"][0]["product_id"]), productWire);
        QVERIFY(!order(id).synced);
    }

    void refusedLinesWriteNothing_data()
    {
        QTest::addColumn<PurchaseLines>("lines");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("no lines") << PurchaseLines{} << "Purchase order must have at least one item";
        // The lower limit is 1, not just above 0, yet fractions above it pass: 0.5 is refused and
        // the last row's 1.5 is accepted, there with a price of 0.
        QTest::newRow("half a unit") << PurchaseLines{poLine("p-1", 0.5, 10)} << "Quantity must be at least 1";
        QTest::newRow("second line below one") << PurchaseLines{poLine("p-1", 1, 10), poLine("p-2", 0, 10)} << "Quantity must be at least 1";
        QTest::newRow("negative price") << PurchaseLines{poLine("p-1", 2, -0.01)} << "Unit price cannot be negative";
        // Both values of this line are wrong, which fixes the order of the checks: quantity is
        // looked at before price.
        QTest::newRow("quantity first") << PurchaseLines{poLine("p-1", 0, -1)} << "Quantity must be at least 1";
        QTest::newRow("one and a half at no cost") << PurchaseLines{poLine("p-1", 1.5, 0)} << "";
    }
    void refusedLinesWriteNothing()
    {
        QFETCH(PurchaseLines, lines);
        QFETCH(QString, error);
        // Offline, so the accepted row needs no answer from the tenant and the refused rows could
        // only have left traces in the tables and the queue.
        _f.monitor->setOnline(false);
        const auto o = outcome(orders()->create(QStringLiteral("sup-1"), kOrderDate, std::nullopt, lines, std::nullopt));
        // The accepted row ends here; the checks below are about refusals and would not hold for a
        // stored order.
        if (error.isEmpty()) {
            QVERIFY2(!o.failed(), qPrintable(o.message));
            return;
        }
        QCOMPARE(o.message, QStringLiteral("PurchaseOrderValidationException: ") + error);
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_orders")), QStringLiteral("0"));
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_order_items")), QStringLiteral("0"));
        QVERIFY(_f.queue().empty());

        // The same checks guard an edit, which then changes nothing.
        const QString id = create({poLine("p-1", 2, 10)});
        // The edit is tried on a valid order of one line and total 20. An empty supplier means
        // keep the stored one, so the lines are all that can be refused.
        const auto edit = outcome(orders()->update(id, QString(), kOrderDate, std::nullopt, lines, std::nullopt));
        QCOMPARE(edit.message, QStringLiteral("PurchaseOrderValidationException: ") + error);
        // Lines and total are checked together, since an edit that replaced the lines before
        // checking them would show in one or the other.
        QCOMPARE(result(orders()->getItems(id)).size(), size_t(1));
        QCOMPARE(order(id).totalAmount, 20.0);
    }

    // An edit of an order the server does not have yet rewrites its queued create; what is not
    // given stays as stored.
    void updateFoldsIntoThePendingCreate()
    {
        _f.monitor->setOnline(false);
        const QDateTime expected(QDate(2026, 4, 1), QTime(8, 0));
        const QString id = result(orders()->create(QStringLiteral("sup-1"), kOrderDate, expected, {poLine("p-1", 2, 10)},
                                                   QStringLiteral("First")));
        // Kept to show that an edit leaves the number alone rather than drawing a new one.
        const QString number = order(id).poNumber;
        // Supplier, date and lines are given, while expected date and notes are left out and must
        // keep their stored values. The lines are replaced as a set, not merged: p-1 comes back
        // here only because it is listed again.
        finish(orders()->update(id, QStringLiteral("sup-text"), kOrderDate.addDays(1), std::nullopt,
                                {poLine("p-2", 4, 2.5), ofVariant(poLine("p-1", 1, 1), "v-new")}, std::nullopt));
        const PurchaseOrder o = order(id);
        QCOMPARE(o.poNumber, number);
        QCOMPARE(o.supplierId, QStringLiteral("sup-text"));
        QCOMPARE(o.date, kOrderDate.addDays(1));
        QCOMPARE(o.expectedDate, std::optional<QDateTime>(expected));
        QCOMPARE(o.notes, std::optional<QString>(QStringLiteral("First")));
        // 4 * 2.5 + 1 * 1 = 11, from the new lines alone.
        QCOMPARE(o.totalAmount, 11.0);
        QCOMPARE(o.status, QStringLiteral("draft"));
        const auto lines = result(orders()->getItems(id));
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].productId, QStringLiteral("p-2"));
        QCOMPARE(lines[1].variantId, std::optional<QString>(QStringLiteral("v-new")));

        const auto queued = _f.queue();
        // Still one entry, and still a create. A separate update would have no server id to name,
        // as the order has not been sent.
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].operation, QStringLiteral("create"));
        // The payload is built afresh from the stored order, so it has the new supplier, date and
        // lines next to the old expected date and notes.
        QCOMPARE(toJsonText(queued[0].payload),
                 QStringLiteral(R"({"supplier_id":"S-9","date":"2026-03-08","expected_date":")") + expected.date().toString(Qt::ISODate)
                     + QStringLiteral(R"(","items":[{"product_id":102,"quantity":4.0,"unit_price":2.5,"tax":0.0,"discount":0.0},)"
                                      R"({"product_id":101,"quantity":1.0,"unit_price":1.0,"tax":0.0,"discount":0.0,"variant_id":"v-new"}],)"
                                      R"("total_amount":11.0,"notes":"First"})"));
    }

    // An edit of an order the server holds is queued as an update, folded into one entry; every
    // line's variant is named, by its local id while the server has none.
    void updateOfAnOrderTheServerHolds()
    {
        const QString id = serverKnownOrder(QStringLiteral("draft"));
        finish(orders()->update(id, QString(), kOrderDate, std::nullopt, {poLine("p-1", 3, 10)}, QStringLiteral("a")));
        // The second edit goes into the first one's entry: the lines and notes to send are the
        // latest, while the recorded earlier total stays 20.0 and does not become the 30.0 of the
        // first edit.
        finish(orders()->update(id, QString(), kOrderDate, std::nullopt, {ofVariant(poLine("p-1", 5, 10), "v-new")},
                                QStringLiteral("b")));
        // Edits go through the queue even though the device is online, unlike creates and status
        // steps.
        QVERIFY(_f.sent(QStringLiteral("/purchase/order/update")).isEmpty());
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/order/update"));
        QCOMPARE(queued[0].operation, QStringLiteral("update"));
        QCOMPARE(queued[0].priority, qint64(0));
        // The entry also carries a record of what was changed, so the body for the server is taken
        // with sendable() and not from the raw payload. The order goes by its server id 123, and
        // the total is 5 * 10 = 50.
        QCOMPARE(toJsonText(EditedFields::sendable(queued[0].payload)),
                 QStringLiteral(R"({"id":123,"supplier_id":7,"date":"2026-03-07","items":[{"product_id":101,"quantity":5.0,)"
                                R"("unit_price":10.0,"tax":0.0,"discount":0.0,"variant_id":"v-new"}],"total_amount":50.0,"notes":"b","version":1})"));
        // What both edits changed, from the values before the first: a server holding a newer copy
        // keeps the rest of its own.
        QCOMPARE(toJsonText(EditedFields::changedOf(queued[0].payload)), QStringLiteral(R"({"total_amount":20.0,"notes":null,"items":null})"));
        QCOMPARE(FieldRoundTrip::undescribed(QStringLiteral("purchase_order"), EditedFields::sendable(queued[0].payload), {"id", "version"}, "items",
                                             QStringLiteral("purchase_order_line")),
                 QStringList());
        QVERIFY(!order(id).synced);
    }

    void statusRefusals_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("error");
        // An empty status stands for an order that does not exist; the test then uses an id that
        // was never stored.
        QTest::newRow("update an approved order") << "approved" << "update" << "Only draft purchase orders can be updated";
        QTest::newRow("approve twice") << "approved" << "approve" << "Only draft purchase orders can be approved";
        QTest::newRow("cancel a received order") << "received" << "cancel" << "Only draft or approved purchase orders can be cancelled";
        QTest::newRow("receive a draft") << "draft" << "receive" << "Only approved purchase orders can be marked as received";
        QTest::newRow("delete an approved order") << "approved" << "delete" << "Only draft purchase orders can be deleted";
        QTest::newRow("approve a missing order") << "" << "approve" << "Purchase order not found";
        QTest::newRow("delete a missing order") << "" << "delete" << "Purchase order not found";
    }
    void statusRefusals()
    {
        QFETCH(QString, status);
        QFETCH(QString, operation);
        QFETCH(QString, error);
        QString id = QStringLiteral("missing");
        if (!status.isEmpty())
            id = serverKnownOrder(status);
        // From here on any recorded request comes from the refused step.
        _f.tenant->clearRequests();
        // Only the branch chosen is evaluated, so a single operation starts; a name not listed
        // falls through to remove. The update brings a line for p-2, so the stored p-1 checked
        // later shows that nothing was overwritten.
        QCoro::Task<void> task = operation == u"update"    ? orders()->update(id, QString(), kOrderDate, std::nullopt, {poLine("p-2", 9, 9)}, std::nullopt)
                                 : operation == u"approve" ? orders()->approve(id)
                                 : operation == u"cancel"  ? orders()->cancel(id)
                                 : operation == u"receive" ? orders()->markReceived(id)
                                                           : orders()->remove(id);
        QCOMPARE(outcome(std::move(task)).message, QStringLiteral("PurchaseOrderValidationException: ") + error);
        if (!status.isEmpty()) {
            const PurchaseOrder o = order(id);
            QCOMPARE(o.status, status);
            // A refused step must not mark the order as changed, or it would look as if it had
            // something left to send.
            QCOMPARE(o.synced, true);
            QCOMPARE(result(orders()->getItems(id)).at(0).productId, QStringLiteral("p-1"));
        }
        // The refusal is decided on the device: nothing is queued and, though it is online,
        // nothing is sent.
        QVERIFY(_f.queue().empty());
        QVERIFY(_f.tenant->requests().isEmpty());
    }

    // Approval, cancellation and receipt of an order the server holds go at once when online and
    // are queued (priority 1) otherwise or when the request fails; an order the server does not
    // hold yet is queued by its local id, which the push replaces.
    void statusStepsReachTheServer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("road"); // "direct", "offline", "failed" or "unsent"
        // Three steps on four roads give twelve rows. Receipt goes to the approve endpoint, so the
        // endpoint alone does not tell an approval from a receipt.
        const struct {
            const char *op, *from, *to, *endpoint;
        } steps[] = {{"approve", "draft", "approved", "/purchase/order/approve"},
                     {"cancel", "approved", "cancelled", "/purchase/order/cancel"},
                     {"receive", "approved", "received", "/purchase/order/approve"}};
        for (const auto &s : steps) {
            for (const char *road : {"direct", "offline", "failed", "unsent"})
                QTest::addRow("%s %s", s.op, road) << s.op << s.from << s.to << s.endpoint << road;
        }
    }
    void statusStepsReachTheServer()
    {
        QFETCH(QString, operation);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, endpoint);
        QFETCH(QString, road);
        QString id;
        // Online again after an offline create, so what keeps this step off the direct road is the
        // missing server id and not the network.
        if (road == u"unsent") {
            _f.monitor->setOnline(false);
            id = create({poLine("p-1", 2, 10)});
            _f.exec(QStringLiteral("UPDATE purchase_orders SET status = ? WHERE id = ?"), {from, id});
            _f.monitor->setOnline(true);
        } else {
            // The order is made on the tenant as well, in the starting status, and the local one
            // takes its id. That id is 1000, which the expected bodies below rely on.
            const Json record = _f.tenant->store("purchase_orders").create(Json{{"status", from.toStdString()}});
            id = serverKnownOrder(from, QString::number(record["id"].get<qint64>()));
        }
        // Comes after the setup because serverKnownOrder ends by going online.
        _f.monitor->setOnline(road != u"offline");
        // One 503 on the step's own endpoint: the request is made and counted, but the step stays
        // queued.
        if (road == u"failed")
            _f.tenant->failNext(InjectedFailure::withStatus(503), QStringLiteral("/api/v1") + endpoint);
        _f.tenant->clearRequests();
        finish(operation == u"approve"  ? orders()->approve(id)
               : operation == u"cancel" ? orders()->cancel(id)
                                        : orders()->markReceived(id));

        const PurchaseOrder o = order(id);
        QCOMPARE(o.status, to);
        // The server's id goes as a number, the local id as text.
        const Json body = road == u"unsent" ? Json{{"id", id.toStdString()}} : Json{{"id", 1000}};
        const auto requests = _f.sent(endpoint);
        const auto queued = _f.waiting();
        if (road == u"direct") {
            QCOMPARE(requests.size(), 1);
            QCOMPARE(toJsonText(*requests[0].json()), toJsonText(body));
            // The step was queued with the status and settled by the answer: its key went along.
            const auto settled = _f.queue();
            // The step was queued last, so its entry is at the back of the queue.
            QCOMPARE(QString::fromUtf8(requests[0].header("Idempotency-Key")), settled.back().idempotencyKey);
            QCOMPARE(settled.back().status, QStringLiteral("completed"));
            QCOMPARE(o.synced, true);
            QVERIFY(queued.empty());
            // The server's own record has moved too, so the answer was more than an
            // acknowledgement.
            QCOMPARE(jsonString(_f.tenant->store("purchase_orders").find(1000).value()["status"]), to);
        } else {
            QCOMPARE(requests.size(), road == u"failed" ? 1 : 0);
            QCOMPARE(o.synced, false);
            // The unsent order has its create waiting ahead of the step; the other roads had their
            // create removed during setup and hold the step alone.
            QCOMPARE(queued.size(), size_t(road == u"unsent" ? 2 : 1));
            const PurchaseQueued &step = queued.back();
            QCOMPARE(step.endpoint, endpoint);
            QCOMPARE(step.operation, QStringLiteral("update"));
            QCOMPARE(step.priority, qint64(1));
            QCOMPARE(toJsonText(step.payload), toJsonText(body));
        }
        // Receipt fills every line in full, so received equals ordered, here 2 of 2. The product's
        // own stock figure is read as well and must be 10.0 after it.
        if (operation == u"receive") {
            for (const PurchaseOrderItem &line : result(orders()->getItems(id)))
                QCOMPARE(line.receivedQuantity, line.quantity);
            QCOMPARE(_f.number(QStringLiteral("SELECT quantity FROM products WHERE id = 'p-1'")), 10.0);
        }
    }

    // Deleting a draft the server never had takes its queued create with it, so a push cannot bring
    // it there; one the server holds is cancelled there through the queue.
    void deleteOfDrafts_data()
    {
        QTest::addColumn<bool>("serverHasIt");
        QTest::newRow("never sent") << false;
        QTest::newRow("held by the server") << true;
    }
    void deleteOfDrafts()
    {
        QFETCH(bool, serverHasIt);
        QString id;
        if (serverHasIt) {
            id = serverKnownOrder(QStringLiteral("draft"));
        } else {
            _f.monitor->setOnline(false);
            id = create({poLine("p-1", 2, 10)});
            // A second order with its own queued create shows that the delete removes one order's
            // entry and not the whole queue.
            const QString other = create({poLine("p-2", 1, 1)});
            QCOMPARE(_f.queue().size(), size_t(2));
            Q_UNUSED(other);
        }
        _f.tenant->clearRequests();
        finish(orders()->remove(id));
        QVERIFY(!result(orders()->getById(id)));
        QCOMPARE(_f.value(QStringLiteral("SELECT COUNT(*) FROM purchase_order_items WHERE purchase_order_id = ?"), {id}), QStringLiteral("0"));
        // Online or not, the delete sends nothing itself. For an order the server holds, the
        // cancellation waits in the queue.
        QVERIFY(_f.tenant->requests().isEmpty());
        const auto queued = _f.queue();
        QCOMPARE(queued.size(), size_t(1));
        if (!serverHasIt) {
            // The one entry left belongs to the other order.
            QVERIFY(queued[0].entityId != id);
            return;
        }
        // The endpoint is the cancel one while the operation is recorded as a delete, which sets
        // this entry apart from an ordinary cancellation with the same address and body.
        QCOMPARE(queued[0].endpoint, QStringLiteral("/purchase/order/cancel"));
        QCOMPARE(queued[0].operation, QStringLiteral("delete"));
        QCOMPARE(queued[0].priority, qint64(1));
        QCOMPARE(toJsonText(queued[0].payload), QStringLiteral(R"({"id":123})"));
    }

    void watchAllFiltersByNumberAndStatus_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("numbers");
        // Newest date first: the rows below are dated 100, 200 and 300, so PO-0003 leads.
        QTest::newRow("nothing set") << "" << "" << QStringList{"PO-0003", "PO-0002", "PO-0001"};
        QTest::newRow("number in any case") << "po-000" << "" << QStringList{"PO-0003", "PO-0002", "PO-0001"};
        QTest::newRow("part of a number") << "2" << "" << QStringList{"PO-0002"};
        QTest::newRow("status") << "" << "approved" << QStringList{"PO-0003", "PO-0001"};
        QTest::newRow("both") << "1" << "approved" << QStringList{"PO-0001"};
        // The search text goes into the pattern unescaped, so the underscore matches any one
        // character and "po_0" finds the "PO-0" at the start of each number.
        QTest::newRow("underscore is a wildcard") << "po_0" << "" << QStringList{"PO-0003", "PO-0002", "PO-0001"};
    }
    void watchAllFiltersByNumberAndStatus()
    {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(QStringList, numbers);
        // Inserted by SQL to fix the numbers and dates, since a created order gets a random draft
        // number.
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date) VALUES "
                               "('a', 'PO-0001', 'sup-1', 'approved', 100), ('b', 'PO-0002', 'sup-1', 'draft', 200), "
                               "('c', 'PO-0003', 'sup-1', 'approved', 300)"));
        std::optional<std::vector<PurchaseOrder>> delivered;
        // An empty column becomes no filter at all rather than a search for an empty text. The
        // callback writes to delivered by reference; delivered is declared first and so outlives
        // the subscription.
        WatchSubscription watch = orders()->watchAll(search.isEmpty() ? std::nullopt : std::optional<QString>(search),
                                                     status.isEmpty() ? std::nullopt : std::optional<QString>(status),
                                                     [&delivered](std::vector<PurchaseOrder> rows) { delivered = std::move(rows); });
        // Rows arrive through the callback, so this runs the event loop until they do or the wait
        // times out. The optional tells "nothing delivered yet" from an empty list.
        QTRY_VERIFY(delivered.has_value());
        QStringList got;
        for (const PurchaseOrder &o : *delivered)
            got << o.poNumber;
        QCOMPARE(got, numbers);
    }

    // Made, edited and approved offline, then pushed: the server holds the order as it stands on
    // the device, the approval having found the order by the id the create brought back.
    void offlineOrderReachesTheServerOnPush()
    {
        _f.monitor->setOnline(false);
        const QString id = create({poLine("p-1", 2, 10)});
        // The edit is folded into the waiting create, so the push sends a single create that
        // already has both lines and the note.
        finish(orders()->update(id, QString(), kOrderDate, std::nullopt, {poLine("p-1", 4, 10), poLine("p-2", 1, 3)}, QStringLiteral("n")));
        finish(orders()->approve(id));
        _f.monitor->setOnline(true);
        // Order matters in this push: the create has to be answered first, as the approval is
        // queued under the local id and needs the server's id in its place.
        _f.push();
        QCOMPARE(_f.tenant->store("purchase_orders").size(), qsizetype(1));
        const Json record = _f.tenant->store("purchase_orders").records().front();
        // Two items, as after the edit, not the one the order was created with.
        QCOMPARE(record["items"].size(), size_t(2));
        QCOMPARE(jsonString(record["notes"]), QStringLiteral("n"));
        QCOMPARE(_f.sent(QStringLiteral("/purchase/order/approve")).size(), 1);
        QCOMPARE(toJsonText(*_f.sent(QStringLiteral("/purchase/order/approve"))[0].json()),
                 QStringLiteral(R"({"id":)") + toJsonText(record["id"]) + QLatin1Char('}'));
        // Compares the status on the tenant with the one in the local table. An empty list means
        // they agree, so the approval has taken effect on both sides.
        const QStringList differences = result(_f.tenant->compareWithLocal(_f.db(), QStringLiteral("purchase_orders"),
                                                                            QStringLiteral("purchase_orders"),
                                                                            {{QStringLiteral("status"), QStringLiteral("status")}}));
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
        QVERIFY(order(id).synced);
        // Create and approval must both be settled; an entry left in another state could be sent
        // again or hold up later ones.
        for (const PurchaseQueued &e : _f.queue())
            QCOMPARE(e.status, QStringLiteral("completed"));
    }
};

// The class has Q_OBJECT but is defined in a source file, so its moc output is included after it.
// Without that include the meta-object code would be missing and the test would not link.
VELMORA_TEST_GUILESS_MAIN(PurchaseOrderStoreTest)
#include "tst_purchase_order_store.moc"
