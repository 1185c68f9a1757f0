// What the answers of the server write into the local rows: the server id found in each shape of
// answer the tenant sends, the numbers and statuses documents take over, the conversion that was
// pushed (and no other) getting its id, the types with nothing to write, the synced marks, and the
// payload and endpoint rewrite before a push.
#include "core/db/database_test_support.h"
#include "core/platform/platform_providers.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/push/reference_resolver.h"
#include "core/sync/push/sync_push_types.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The local ids are lower-case UUID texts because their shape decides how they are treated: the
// rewrite tests leave a short text such as "x-1" alone but take a UUID for a record made on the
// device, and the endpoint test relies on the lower case.
const QString kOrderId = QStringLiteral("a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d");
const QString kProductId = QStringLiteral("b2c3d4e5-f6a7-4b8c-9d0e-1f2a3b4c5d6e");
const QString kAccountId = QStringLiteral("c3d4e5f6-a7b8-4c9d-8e1f-2a3b4c5d6e7f");
const QString kCostCenterId = QStringLiteral("d4e5f6a7-b8c9-4d0e-9f2a-3b4c5d6e7f80");

} // namespace

// Each test seeds rows with exec, hands the code an answer or payload, and reads the columns back
// with text. Qt Test runs init and cleanup around each data row, so rows may reuse the same ids
// without colliding.
class PushLocalWritesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    // Declared after _env, so even plain member destruction drops the scope, and the database read
    // through it, before the environment. cleanup resets them in the same order.
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }

    // Reads the first row, by the column name v, so a query passed here has to alias its value AS
    // v. A missing row and a NULL value both come back as nullopt; a caller can't tell them apart.
    std::optional<QString> text(const QString &sql, SqlArgs args)
    {
        const auto rows = result(db()->customSelect(sql, std::move(args)).get());
        if (rows.empty() || rows.front().at(0).isNull())
            return std::nullopt;
        return rows.front().read<QString>(u"v");
    }

    // The write-back's outcome: the stored server id, or the failure's text.
    QString writeBack(const QString &type, const QString &localId, std::optional<Json> answer)
    {
        // A failure becomes text instead of ending the test, and serverIdFromAnswerShapes matches
        // its "failed: " prefix. Success gives the fixed text "ok", not the id, so tests that care
        // about the stored id query the row afterwards.
        auto o = outcome(PushLocalWrites::_updateLocalServerId(db(), type, localId, std::move(answer)));
        return o.failed() ? QStringLiteral("failed: ") + o.message : QStringLiteral("ok");
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        // On failure QVERIFY returns from init at once, which leaves _scope null; that is why
        // cleanup tests the pointer first.
        QVERIFY(copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
    }

    void cleanup()
    {
        // The exists check keeps cleanup from reading the provider for the first time merely to
        // close it. The close is waited for while the scope is still alive, since db() goes
        // through _scope.
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _env.reset();
    }

    // Together the rows pin the search order: a usable id at the top wins, an unusable one is
    // passed over and the search goes on, and when nothing usable is left the write-back fails and
    // stores nothing.
    void serverIdFromAnswerShapes_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: no body at all
        QTest::addColumn<QString>("serverId");  // empty: the write-back fails

        QTest::newRow("own id before data's") << QByteArray(R"({"id":42,"data":{"id":7}})") << "42";
        QTest::newRow("inside data, by generic search") << QByteArray(R"({"success":true,"data":{"order":{"id":9}}})") << "9";
        // Compare with the next row: an id below "message" is not accepted, while one below the
        // equally unlisted "result" is.
        QTest::newRow("only under an envelope key") << QByteArray(R"({"message":{"id":3}})") << "";
        QTest::newRow("unlisted member") << QByteArray(R"({"result":{"id":5}})") << "5";
        // Zero counts as a real id, so a check for a missing id must not be a check for a falsy
        // number.
        QTest::newRow("zero") << QByteArray(R"({"id":0})") << "0";
        QTest::newRow("null id, order_id") << QByteArray(R"({"id":null,"order_id":12})") << "12";
        QTest::newRow("text id") << QByteArray(R"({"data":{"id":"ORD-77"}})") << "ORD-77";
        QTest::newRow("named object with null id") << QByteArray(R"({"order":{"id":null},"data":{"id":8}})") << "8";
        // An object in place of the id is skipped rather than turned into text, and the search
        // moves on to data, giving 7. In the next row an array and a boolean are refused as well,
        // and with nothing else to find the write-back fails.
        QTest::newRow("id of a wrong type, then data's") << QByteArray(R"({"id":{"value":42},"data":{"id":7}})") << "7";
        QTest::newRow("only ids of wrong types") << QByteArray(R"({"data":{"id":[1000]},"order":{"id":true}})") << "";
        QTest::newRow("a list") << QByteArray(R"([{"id":1}])") << "";
        QTest::newRow("a text") << QByteArray(R"("created")") << "";
        QTest::newRow("no body") << QByteArray() << "";
    }

    void serverIdFromAnswerShapes()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, serverId);

        exec(QStringLiteral("INSERT INTO orders (id, order_amount) VALUES (?, 1)"), {kOrderId});
        // An empty byte array stands for an answer without a body and is passed as nullopt; it
        // never reaches the parser. The failure text then shows the body as <null>.
        const std::optional<Json> body = answer.isEmpty() ? std::nullopt : parseJson(answer);
        const QString outcome = writeBack(QStringLiteral("order"), kOrderId, body);
        const auto stored = text(QStringLiteral("SELECT server_id AS v FROM orders WHERE id = ?"), {kOrderId});
        if (serverId.isEmpty()) {
            // The start of the message is compared up to the local id, because what follows
            // includes a preview that differs from row to row.
            QVERIFY2(outcome.startsWith(QStringLiteral("failed: ServerIdExtractionException(order/") + kOrderId), qPrintable(outcome));
            QVERIFY(!stored);
            if (answer.isEmpty())
                QVERIFY(outcome.endsWith(QStringLiteral("Preview: <null>")));
        } else {
            QCOMPARE(outcome, QStringLiteral("ok"));
            QCOMPARE(stored, std::optional<QString>(serverId));
        }
    }

    // Documents take over the number and status the server gave them.
    void documentNumbersAndStatuses_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");

        // SQL's || yields NULL as soon as one operand is NULL, and text would then return nullopt.
        // The expected "5||approved|1" therefore proves that invoice_number became an empty text,
        // not NULL, and that the draft number is gone.
        QTest::newRow("purchase invoice: empty number empties it")
            << "purchase_invoice" << "INSERT INTO purchase_invoices (id, invoice_number, status) VALUES (?, 'PI-DRAFT-1', 'draft')"
            << QByteArray(R"({"invoice":{"id":5,"invoice_number":"","status":"approved"}})")
            << "SELECT server_id || '|' || invoice_number || '|' || status || '|' || synced AS v FROM purchase_invoices WHERE id = ?"
            << "5||approved|1";
        // The opposite rule to the purchase invoice: with the same empty number in the answer,
        // ST-DRAFT-1 survives, while the status still changes from draft to sent.
        QTest::newRow("stock transfer: empty number kept")
            << "stock_transfer"
            << "INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, transfer_date, status) "
               "VALUES (?, 'ST-DRAFT-1', 'w1', 'w2', 1767225600, 'draft')"
            << QByteArray(R"({"stock_transfer":{"id":8,"transfer_number":"","status":"sent"}})")
            << "SELECT server_id || '|' || transfer_number || '|' || status || '|' || synced AS v FROM stock_transfers WHERE id = ?"
            << "8|ST-DRAFT-1|sent|1";
        // The voucher id is read from the member spelled "transection_id": 31 lands in voucher_id,
        // apart from the payment's own id 4, which goes to server_id. Correcting the spelling here
        // would break the match with the answer.
        QTest::newRow("supplier payment: voucher from transection_id")
            << "supplier_payment"
            << "INSERT INTO supplier_payments (id, supplier_id, payment_account_id, amount) VALUES (?, 's1', 'a1', 10)"
            << QByteArray(R"({"payment":{"id":4,"transection_id":31,"payment_number":"SP-9"}})")
            << "SELECT server_id || '|' || voucher_id || '|' || payment_number || '|' || synced AS v FROM supplier_payments WHERE id = ?"
            << "4|31|SP-9|1";
    }

    void documentNumbersAndStatuses()
    {
        QFETCH(QString, type);
        QFETCH(QString, setup);
        QFETCH(QByteArray, answer);
        QFETCH(QString, query);
        QFETCH(QString, expected);

        // Both the setup and the query of a row hold exactly one placeholder, bound to this id; a
        // new row has to keep to that.
        const QString id = QStringLiteral("doc-1");
        exec(setup, {id});
        QCOMPARE(writeBack(type, id, parseJson(answer)), QStringLiteral("ok"));
        QCOMPARE(text(query, {id}), std::optional<QString>(expected));
    }

    // The conversion the entry names gets the id, not the newest conversion without one.
    void unitConversionIdGoesToThePushedRow()
    {
        // The two rows differ in nothing but their generated id, so matching on units or factor
        // could not tell them apart.
        for (int i = 0; i < 2; ++i)
            exec(QStringLiteral("INSERT INTO unit_conversions (from_unit_id, to_unit_id, conversion_factor) VALUES ('u1', 'u2', 12)"));
        const qint64 first = result(db()->customSelect(QStringLiteral("SELECT MIN(id) AS id FROM unit_conversions")).getSingle())
                                 .read<qint64>(u"id");
        // The older row is the one pushed. Its numeric key travels as text, as local ids do for
        // the other types, and a write-back that picked the newest row without a server id would
        // fill rows[1] and fail the checks below.
        QCOMPARE(writeBack(QStringLiteral("unit_conversion"), QString::number(first), Json{{"conversion", {{"id", 55}}}}),
                 QStringLiteral("ok"));

        const auto rows = result(db()->customSelect(QStringLiteral("SELECT id, server_id, synced FROM unit_conversions ORDER BY id")).get());
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[0].readNullable<QString>(u"server_id"), std::optional<QString>(QStringLiteral("55")));
        QCOMPARE(rows[0].read<qint64>(u"synced"), qint64(1));
        QVERIFY(!rows[1].readNullable<QString>(u"server_id"));
    }

    // Types that keep no server id never fail, whatever the answer holds.
    void typesWithNothingToWrite_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("role") << "role";
        QTest::newRow("employee") << "employee";
        QTest::newRow("payroll") << "payroll";
        QTest::newRow("refund") << "refund";
    }

    void typesWithNothingToWrite()
    {
        QFETCH(QString, type);
        // For an order, a missing body makes the write-back fail; here both a missing body and a
        // body without an id have to pass.
        QCOMPARE(writeBack(type, QStringLiteral("x-1"), std::nullopt), QStringLiteral("ok"));
        QCOMPARE(writeBack(type, QStringLiteral("x-1"), Json{{"success", true}}), QStringLiteral("ok"));
    }

    // The entity type decides which table an id is looked for in: purchase_order marks its own
    // row, whereas a stock_adjustment entry carries a product id and its mark lands on the
    // products row.
    void purchaseOrderMarksItsLines()
    {
        exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, date) VALUES ('po-1', 'PO-1', 's-1', 1767225600)"));
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, version, server_id) VALUES ('p-1', 'Tea', 1, 4, '70')"));
        finish(PushLocalWrites::_markEntitySynced(db(), QStringLiteral("purchase_order"), QStringLiteral("po-1")));
        finish(PushLocalWrites::_markEntitySynced(db(), QStringLiteral("stock_adjustment"), QStringLiteral("p-1")));
        finish(PushLocalWrites::_markEntitySynced(db(), QStringLiteral("Order"), QStringLiteral("po-1")));

        QCOMPARE(text(QStringLiteral("SELECT synced AS v FROM purchase_orders WHERE id = ?"), {QStringLiteral("po-1")}),
                 std::optional<QString>(QStringLiteral("1")));
        // Only the mark is set: the expected "1|4|70" shows that version 4 and server id 70 are as
        // they were inserted.
        QCOMPARE(text(QStringLiteral("SELECT synced || '|' || version || '|' || server_id AS v FROM products WHERE id = ?"),
                      {QStringLiteral("p-1")}),
                 std::optional<QString>(QStringLiteral("1|4|70")));
    }

    // The payload rewrite: server ids in, lines without a usable product out, and the reason when
    // a reference cannot be resolved yet.
    void payloadRewrite_data()
    {
        // A row describes one of two results. With an expected payload the reason column isn't
        // compared; with an empty one there must be no payload at all and the reason must match
        // word for word.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected"); // empty: unresolved
        QTest::addColumn<QString>("reason");

        const QByteArray p = kProductId.toUtf8();
        const QByteArray a = kAccountId.toUtf8();
        const QByteArray c = kCostCenterId.toUtf8();
        // Neither a number nor a text that isn't a UUID is taken for a local id, so nothing is
        // looked up and nothing blocks, although no such contact or account exists.
        QTest::newRow("numbers and short texts untouched")
            << "order" << QByteArray(R"({"product_id":7,"contact_id":"abc","account_id":"x-1"})")
            << QByteArray(R"({"product_id":7,"contact_id":"abc","account_id":"x-1"})") << "";
        // The product alone would resolve to 1045, but one unresolved reference holds back the
        // whole payload; no half-rewritten version is returned.
        QTest::newRow("unsynced account blocks")
            << "order" << QByteArray(R"({"product_id":")" + p + R"(","account_id":")" + a + R"("})") << QByteArray()
            << QString(QStringLiteral("account_id account UUID ") + kAccountId + QStringLiteral(" not yet synced"));
        QTest::newRow("own id of an order is never looked up")
            << "order" << QByteArray(R"({"id":")" + kOrderId.toUtf8() + R"("})") << QByteArray()
            << QString(QStringLiteral("top-level id UUID ") + kOrderId + QStringLiteral(" not yet synced"));
        // On an order "type" can hold the id of a payment account and is resolved like one. The
        // next row sends the same UUID as a voucher's type, where it passes through unchanged.
        QTest::newRow("order type names a payment account")
            << "order" << QByteArray(R"({"type":")" + a + R"("})") << QByteArray()
            << QString(QStringLiteral("type payment-account UUID ") + kAccountId + QStringLiteral(" not yet synced"));
        QTest::newRow("voucher type is left alone")
            << "voucher" << QByteArray(R"({"type":")" + a + R"("})") << QByteArray(R"({"type":")" + a + R"("})") << "";
        // A cost centre is optional to the entry: without a server id its member is removed, both
        // at the top and inside the line, instead of blocking as an account does. The line itself
        // stays, with its product rewritten to 1045.
        QTest::newRow("unsynced cost centre dropped")
            << "order" << QByteArray(R"({"cost_center_id":")" + c + R"(","items":[{"product_id":")" + p + R"(","cost_center_id":")" + c + R"("}]})")
            << QByteArray(R"({"items":[{"product_id":1045}]})") << "";
        // On a line, a product_id must be usable: the blank one and "abc" cost their lines, though
        // "abc" as a top-level contact_id was left alone above.
        QTest::newRow("lines without usable product dropped")
            << "purchase_invoice" << QByteArray(R"({"items":[{"product_id":7},{"product_id":"  "},{"product_id":"abc"}]})")
            << QByteArray(R"({"items":[{"product_id":7}]})") << "";
        // Dropping every line doesn't produce an empty items list; the rewrite fails with a
        // reason, so a document without lines isn't sent.
        QTest::newRow("all lines dropped")
            << "purchase_invoice" << QByteArray(R"({"items":[{"product_id":"  "},{"product_id":"abc"}]})") << QByteArray()
            << "all items stripped (empty product_id) — payload corrupt";
        // refund_order_id is the refund's own local id and stays a UUID, while the product in the
        // same payload is still resolved. original_order_id in the next row names another record,
        // so that one has to wait.
        QTest::newRow("refund sends its own id as it stands")
            << "refund" << QByteArray(R"({"refund_order_id":")" + kOrderId.toUtf8() + R"(","items":[{"product_id":")" + p + R"("}]})")
            << QByteArray(R"({"refund_order_id":")" + kOrderId.toUtf8() + R"(","items":[{"product_id":1045}]})") << "";
        QTest::newRow("refund waits for its sale")
            << "refund"
            << QByteArray(R"({"original_order_id":")" + kOrderId.toUtf8() + R"(","refund_order_id":"e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8091"})")
            << QByteArray() << QString(QStringLiteral("original_order_id UUID ") + kOrderId + QStringLiteral(" not yet synced"));
        // A line's unit or a count's variant made on the device goes by its local id until the
        // server knows it: the entry waits for it rather than naming a record the server lacks.
        QTest::newRow("a line's unit waits for the server")
            << "purchase_order" << QByteArray(R"({"items":[{"product_id":")" + p + R"(","unit_id":"e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8092"}]})")
            << QByteArray() << "items[0].unit_id UUID e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8092 not yet synced";
        QTest::newRow("a count's variant waits for the server")
            << "stock_take_count" << QByteArray(R"({"stock_take_id":17,"variant_id":"e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8093"})") << QByteArray()
            << "stock_take_count variant_id UUID e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8093 not yet synced";
        // Both lines hold a reference that can't be resolved, since the second product isn't
        // seeded. The reason names items[0], so lines are checked in order and the first failure
        // is the one reported.
        QTest::newRow("first unresolved line reference wins")
            << "purchase_invoice"
            << QByteArray(R"({"items":[{"account_id":")" + a + R"("},{"product_id":"e5f6a7b8-c9d0-4e1f-8a3b-4c5d6e7f8091"}]})")
            << QByteArray() << QString(QStringLiteral("items[0].account_id UUID ") + kAccountId + QStringLiteral(" not yet synced"));
    }

    void payloadRewrite()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        QFETCH(QString, reason);

        // Of the three seeded records only the product has a server id. It is stored as the text
        // '1045' but expected in payloads as the number 1045. The account and the cost centre lack
        // one, which drives the blocking and the dropping rows.
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES (?, 'Tea', 1, '1045')"), {kProductId});
        exec(QStringLiteral("INSERT INTO accounts (id, name, code, type, nature) VALUES (?, 'Cash', '1100', 'asset', 'debit')"), {kAccountId});
        exec(QStringLiteral("INSERT INTO cost_centers (id, name, code) VALUES (?, 'Shop', 'CC-1')"), {kCostCenterId});

        const ReferenceResolution r = result(ReferenceResolver::reResolvePayload(db(), type, *parseJson(payload)));
        if (expected.isEmpty()) {
            QVERIFY(!r.payload);
            QCOMPARE(r.failure.value_or(QString()), reason);
        } else {
            QVERIFY2(r.payload, qPrintable(r.failure.value_or(QString())));
            // Comparing the JSON text also catches a wrong type: 1045 and "1045" would differ
            // here.
            QCOMPARE(toJsonText(*r.payload), toJsonText(*parseJson(expected)));
        }
    }

    void endpointPlaceholder_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("expected"); // "<none>": unresolved

        const QString id = kOrderId;
        // The stored server id is 9/1. Its slash is percent-encoded to 9%2F1, so it stays one
        // segment of the path instead of splitting into two.
        QTest::newRow("replaced") << "order" << QString("/orders/%LOCAL_" + id + "%/cancel") << "/orders/9%2F1/cancel";
        // An endpoint without a recognised placeholder is handed back unchanged, which is a
        // different result from the unresolved one in the next row.
        QTest::newRow("upper-case id is no placeholder") << "order" << QString("/orders/%LOCAL_" + id.toUpper() + "%/cancel")
                                                         << QString("/orders/%LOCAL_" + id.toUpper() + "%/cancel");
        QTest::newRow("type without a table") << "product" << QString("/products/%LOCAL_" + id + "%") << "<none>";
        QTest::newRow("no placeholder") << "order" << "/orders" << "/orders";
    }

    void endpointPlaceholder()
    {
        QFETCH(QString, type);
        QFETCH(QString, endpoint);
        QFETCH(QString, expected);

        exec(QStringLiteral("INSERT INTO orders (id, order_amount, server_id) VALUES (?, 1, '9/1')"), {kOrderId});
        const std::optional<QString> out = result(ReferenceResolver::resolveLocalPlaceholder(db(), endpoint, type));
        QCOMPARE(out.value_or(QStringLiteral("<none>")), expected);
    }
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included here, after the class.
VELMORA_TEST_GUILESS_MAIN(PushLocalWritesTest)
#include "tst_push_local_writes.moc"
