// The purchase order, goods received note and purchase invoice pulls against the fake tenant on
// 127.0.0.1: which local row a server document is written to and what of it stays, the lines the
// server's replace (or not), the cursor held at a document written only in part, paging and
// failures.
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/document_pull_fixture.h"
#include "support/test_main.h"

#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::test;

namespace {

// The cursor that tests store before a run. It lies after the June 2025 row of cursorNeverGoesBack
// and before the 5 January 2026 rows of rowsFrom, so a cursor that moved back, stayed or moved on
// reads differently in each case.
const QString kStored = QStringLiteral("2025-12-01T00:00:00.000000Z");

// The names in which the three pulls differ, so that one test body can run against each of them.
// The server's name for a document and the device's need not agree: invoices are listed under
// "invoices" but stored in purchase_invoices, with a cursor of that longer name.
struct Pull {
    // Names the store of the fake tenant and also the key its list answers under: init() uses it
    // for both, and cappedPaging builds its own answers with it.
    const char *store;
    const char *path;
    const char *cursorKey;
    const char *table;
    const char *lineTable;
    const char *parentColumn;
    // The key that lines are sent under by default; linesAndTheCursor replaces it for the rows
    // that test another spelling.
    const char *linesKey;
};

// The three constants are told apart by address in run(), addLocal() and some tests. They must be
// handed on by reference: a copy would equal neither kOrders nor kNotes and be treated as an
// invoice.
const Pull kOrders{"purchase_orders", "/purchase/order/list", "purchase_orders", "purchase_orders", "purchase_order_items",
                   "purchase_order_id", "purchase_order_items"};
const Pull kNotes{"grns", "/purchase/grn/list", "goods_received_notes", "goods_received_notes", "goods_received_note_items",
                  "goods_received_note_id", "items"};
const Pull kInvoices{"invoices", "/purchase/invoice/list", "purchase_invoices", "purchase_invoices", "purchase_invoice_items",
                     "purchase_invoice_id", "items"};

// Turns the text of a data row into its constant and returns a reference, because callers compare
// addresses. A name other than "order" or "note" gives the invoices, so a new kind of document
// needs a branch here first.
const Pull &pullNamed(const QString &name)
{
    return name == QLatin1String("order") ? kOrders : name == QLatin1String("note") ? kNotes : kInvoices;
}

QString text(const char *s)
{
    return QString::fromLatin1(s);
}

// The result is taken without a check, so the text must be valid JSON. linesAndTheCursor therefore
// skips the call for the empty byte array, which there means that no lines key is sent.
Json parsed(const QByteArray &json)
{
    return parseJson(QString::fromUtf8(json)).value();
}

} // namespace

// The tests share one shape: fill the fake tenant and the local tables, perhaps store a cursor,
// run one pull, then read the rows and the cursor back. Whether a cursor is stored matters beyond
// its value, since a pull without one is a full pull and may purge orders.
class PurchaseDocumentPullsTest : public QObject {
    Q_OBJECT

    DocumentPullFixture _f;

    EntityStore &store(const Pull &p) { return _f.tenant->store(text(p.store)); }
    // Returns the id the tenant's store gave the document, as text, which is the form the tests
    // bind to the server_id columns.
    QString create(const Pull &p, Json fields) { return QString::number(store(p).create(std::move(fields))["id"].get<qint64>()); }
    // Reads the time the store itself stamped on the document. The tests that use create() send no
    // updated_at, so an expected cursor has to be asked for here and cannot be written as a
    // constant.
    QString timeOf(const Pull &p, const QString &serverId)
    {
        return QString::fromStdString(store(p).find(serverId.toLongLong()).value()["updated_at"].get<std::string>());
    }
    // Chooses the service call by the address of p and brings the results to one type, so a shared
    // test body can read failed() and message whichever pull ran.
    Outcome<bool> run(const Pull &p)
    {
        if (&p == &kOrders)
            return outcome(_f.service->syncPurchaseOrders());
        if (&p == &kNotes)
            return outcome(_f.service->syncGoodsReceivedNotes());
        return outcome(_f.service->syncPurchaseInvoices());
    }
    // Finds which local row a server document was written to. A table name cannot be a bound value
    // in SQL, so it is joined into the text while the id is bound.
    QString localIdOf(const Pull &p, const QString &serverId)
    {
        // The table names come from the test itself.
        return _f.single(QStringLiteral("SELECT id FROM ") + text(p.table) + QStringLiteral(" WHERE server_id = ?"), {serverId}).read<QString>(u"id");
    }
    // A local document of the pull, made as its screen would, with lines of product "p-old".
    void addLocal(const Pull &p, const QString &id, std::optional<QString> serverId, const QString &number, int lines)
    {
        // The odd values are markers. The ids 'c-old', 'po-old', 'po-1', 'g-1', 'w-1' and
        // 'cur-eur' match nothing that init() inserts, and 777, 3, 'mine', 4.1 and 1000 are easy
        // to recognise, so localDocumentFoundByNumber can tell a kept value from one the server
        // sent. Changing one here means changing the expectation there.
        if (&p == &kOrders)
            _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, date, expected_date, version, notes) "
                                   "VALUES (?, ?, ?, 'c-old', 0, 777, 3, 'mine')"),
                    {id, SqlValue(serverId), number});
        else if (&p == &kNotes)
            _f.exec(QStringLiteral("INSERT INTO goods_received_notes (id, server_id, grn_number, purchase_order_id, supplier_id, received_date) "
                                   "VALUES (?, ?, ?, 'po-old', 'c-old', 0)"),
                    {id, SqlValue(serverId), number});
        else
            _f.exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number, supplier_id, purchase_order_id, "
                                   "goods_received_note_id, source_type, warehouse_id, currency_id, exchange_rate, created_at) "
                                   "VALUES (?, ?, ?, 'c-old', 'po-1', 'g-1', 'purchase_order', 'w-1', 'cur-eur', 4.1, 1000)"),
                    {id, SqlValue(serverId), number});
        for (int i = 0; i < lines; ++i) {
            const QString line = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Note lines have a received quantity and no price or total, so they need a statement
            // of their own. Order and invoice lines share these column names and differ in the
            // table and the parent column.
            if (&p == &kNotes)
                _f.exec(QStringLiteral("INSERT INTO goods_received_note_items (id, goods_received_note_id, product_id, quantity_received) "
                                       "VALUES (?, ?, 'p-old', 1)"),
                        {line, id});
            else
                _f.exec(QStringLiteral("INSERT INTO ") + text(p.lineTable) + QStringLiteral(" (id, ") + text(p.parentColumn)
                            + QStringLiteral(", product_id, quantity, unit_price, total) VALUES (?, ?, 'p-old', 1, 1, 1)"),
                        {line, id});
        }
    }
    // The count helper gets a table name with its WHERE clause as one text, so the id is written
    // between quotes rather than bound.
    qint64 linesOf(const Pull &p, const QString &id)
    {
        return _f.count(text(p.lineTable) + QStringLiteral(" WHERE ") + text(p.parentColumn) + QStringLiteral(" = '") + id
                        + QStringLiteral("'"));
    }
    // A list route of the test's own: page n answers pageRows(n), with a total when one is given.
    void scriptPages(const Pull &p, std::function<Json(int page)> body)
    {
        // The function is captured by value because the route is called during the later run, when
        // the parameter of scriptPages no longer exists.
        _f.tenant->route("GET", text(p.path), [body](const RecordedRequest &r) {
            // The pulls send the page number in "offset", counted from 1, not a number of rows to
            // skip. A missing parameter would read as page 0.
            const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            const Json answer = body(page);
            // A bare number from the function stands for an HTTP status: Json(500) for page 3
            // answers that request with a 500, while an object is sent as the body of a 200.
            if (answer.is_number())
                return ScriptedResponse::json(answer.get<int>(), Json{{"message", "down"}});
            return ScriptedResponse::json(200, answer);
        });
    }
    // Makes count rows with consecutive ids, rowsFrom(1000, 200) giving 1000 to 1199. They share
    // one updated_at on purpose: when a list is cut short, more rows of that same time may lie on
    // the unread page, and the cursor tests depend on this.
    static Json rowsFrom(int first, int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(Json{{"id", first + i}, {"updated_at", "2026-01-05T00:00:00.000000Z"}});
        return list;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each row of its data, so no
    // row sees documents, cursors or caches set up by the one before.
    void init()
    {
        std::vector<EntityEndpoint> endpoints;
        // The list key of each endpoint is the store's name, which is also what the scripted
        // answers of this class use.
        for (const Pull *p : {&kOrders, &kNotes, &kInvoices})
            endpoints.push_back({.store = text(p->store), .path = text(p->path), .listKey = text(p->store)});
        QVERIFY(_f.start({.endpoints = std::move(endpoints)}));
        // These four rows are what server ids can be resolved to: product 501, variant 71,
        // supplier 41 and warehouse 9. The ids 999, 502, 72, 404 and 99 used further down are
        // missing here by intent, and adding one of them would turn a test of an unknown reference
        // into one of a known reference.
        _f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-tea', '501', 'Tea', 10)"));
        _f.exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name) VALUES ('v-big', '71', 'p-tea', 'Big')"));
        _f.exec(QStringLiteral("INSERT INTO contacts (id, server_id, name, is_supplier) VALUES ('c-sup', '41', 'Supplier', 1)"));
        _f.exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES ('w-main', '9', 'Main', 'M')"));
    }

    // Qt Test calls this after a failed row as well, so the fixture is stopped before init()
    // starts it for the next one.
    void cleanup() { _f.stop(); }

    // ---- what every one of the three does with lines and the cursor ----

    // The document the device holds as "d-a" (with localLines lines of its own) is listed with
    // these lines, and a later document after it: the server's lines replace the local ones unless
    // none of them can be stored; a line naming a product the device lacks holds the cursor below
    // that document (none came before it: the cursor stays where it was).
    void linesAndTheCursor_data()
    {
        QTest::addColumn<QString>("pull");
        QTest::addColumn<QByteArray>("lines"); // the lines key's value; empty: no lines key
        QTest::addColumn<int>("localLines");
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<bool>("pinned");

        // Carries both quantity and quantity_received so that the same text works as a line of an
        // order, a note or an invoice.
        const QByteArray tea = R"({"product_id": 501, "quantity": 2, "unit_price": 3, "quantity_received": 2})";
        const QByteArray unknown = R"({"product_id": 999, "quantity": 1, "quantity_received": 1})";
        // The unknown product stands between two known ones, so the two lines expected afterwards
        // also show that the pull goes on with the lines behind the one it leaves out.
        const QByteArray threeWithOneUnknown = "[" + tea + "," + unknown + "," + tea + "]";
        const QByteArray allUnknown = "[" + unknown + "," + unknown + "]";
        for (const char *pull : {"order", "note", "invoice"}) {
            const QByteArray name(pull);
            QTest::addRow("%s: one of three lines unknown", pull) << pull << threeWithOneUnknown << 2 << 2 << true;
            // A missing key and an empty list mean different things: without the key the server
            // says nothing about lines and the two local ones stay, while "[]" in the next row
            // says that there are none and removes them.
            QTest::addRow("%s: no lines key keeps local lines", pull) << pull << QByteArray() << 2 << 2 << false;
            QTest::addRow("%s: an empty list drops local lines", pull) << pull << QByteArray("[]") << 2 << 0 << false;
            QTest::addRow("%s: all lines known", pull) << pull << QByteArray("[" + tea + "]") << 2 << 1 << false;
            // Orders and notes keep what they have; an invoice loses its lines.
            QTest::addRow("%s: every line unknown, local lines present", pull)
                << pull << allUnknown << 2 << (name == "invoice" ? 0 : 2) << true;
            // With nothing local to keep, the three kinds agree on zero lines. The cursor is held
            // all the same, so that the document is listed again once its products are there.
            QTest::addRow("%s: every line unknown, none local", pull) << pull << allUnknown << 0 << 0 << true;
        }
        // One of the two lines is stored and the cursor still moves on. A line that names no
        // product will not become storable by waiting for one, unlike a line whose product is
        // merely unknown.
        QTest::newRow("note: a line without product is skipped quietly")
            << "note" << QByteArray("[" + tea + R"(, {"quantity_received": 1}])") << 0 << 1 << false;
        QTest::newRow("order: lines under \"details\"") << "order" << QByteArray("[" + tea + "]") << 2 << 1 << false;
        QTest::newRow("note: lines under \"grn_items\"") << "note" << QByteArray("[" + tea + "]") << 2 << 1 << false;
    }
    void linesAndTheCursor()
    {
        QFETCH(QString, pull);
        QFETCH(QByteArray, lines);
        QFETCH(int, localLines);
        QFETCH(int, linesAfter);
        QFETCH(bool, pinned);
        const Pull &p = pullNamed(pull);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // The row's name decides the key the lines are sent under, so the words "details" and
        // "grn_items" in the data tags are part of the test. Renaming those rows would send the
        // lines under the usual key, and other rows must not contain these words.
        const char *key = tag.contains(QLatin1String("details")) ? "details" : tag.contains(QLatin1String("grn_items")) ? "grn_items" : p.linesKey;

        Json fields{{"notes", "server"}};
        // Leaving the key out altogether is what sets the "no lines key" row apart from the one
        // with an empty list.
        if (!lines.isEmpty())
            fields[key] = parsed(lines);
        // The server document comes first because the local one needs its id. The second document
        // is created after it and gives the cursor a later time to move to.
        const QString a = create(p, fields);
        const QString later = create(p, {{"notes", "later"}});
        addLocal(p, QStringLiteral("d-a"), a, QStringLiteral("N-A"), localLines);
        _f.setCursor(text(p.cursorKey), kStored);

        const auto done = run(p);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(linesOf(p, QStringLiteral("d-a")), qint64(linesAfter));
        // Held back, the cursor stays at kStored, since the document that holds it is the first
        // one listed. Otherwise it ends at the time of the last document.
        QCOMPARE(_f.cursor(text(p.cursorKey)), std::optional<QString>(pinned ? kStored : timeOf(p, later)));
        // Holding the cursor does not stop the run: the document listed after the incomplete one
        // is stored in the same pull.
        QCOMPARE(localIdOf(p, later).isEmpty(), false);
    }

    // A local document without server id and with the server's number is the server's document:
    // it takes the server's values and keeps what only the device knows of it.
    void localDocumentFoundByNumber_data()
    {
        QTest::addColumn<QString>("pull");
        QTest::newRow("order") << "order";
        QTest::newRow("note") << "note";
        QTest::newRow("invoice") << "invoice";
    }
    void localDocumentFoundByNumber()
    {
        QFETCH(QString, pull);
        const Pull &p = pullNamed(pull);
        // Without a server id and without an idempotency key, the number N-7 is what connects this
        // row to the server's document.
        addLocal(p, QStringLiteral("d-mine"), std::nullopt, QStringLiteral("N-7"), 0);
        // One body serves the three pulls: it carries the number and the date under each pull's
        // own name, and the supplier both as an object and as a plain id in text form.
        const QString serverId = create(p, {{"po_number", "N-7"},
                                            {"grn_number", "N-7"},
                                            {"invoice_number", "N-7"},
                                            {"supplier", {{"id", 41}}},
                                            {"supplier_id", "41"},
                                            {"status", "approved"},
                                            {"notes", "from the server"},
                                            {"total", 99.5},
                                            {"date", "2026-02-01T08:00:00Z"},
                                            {"received_date", "2026-02-01T08:00:00Z"},
                                            {"invoice_date", "2026-02-01T08:00:00Z"}});

        const auto done = run(p);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        // One row means that the server's document was written into the local one and not stored
        // beside it; the next query, by the local id, shows that this id survived too.
        QCOMPARE(_f.count(text(p.table)), qint64(1));
        const QueryRow row = _f.single(QStringLiteral("SELECT * FROM ") + text(p.table) + QStringLiteral(" WHERE id = 'd-mine'"));
        QCOMPARE(row.readNullable<QString>(u"server_id"), std::optional<QString>(serverId));
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(row.readNullable<QString>(u"notes"), std::optional<QString>(QStringLiteral("from the server")));
        QCOMPARE(row.readNullable<QString>(u"supplier_id"), std::optional<QString>(QStringLiteral("c-sup")));
        QCOMPARE(row.read<qint64>(u"synced"), qint64(1));
        // The sent texts end in Z, so the expected time is built in UTC: 1769932800 seconds,
        // whatever time zone the test machine is in.
        const qint64 serverTime = QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC).toSecsSinceEpoch();
        if (&p == &kOrders) {
            QCOMPARE(row.read<qint64>(u"date"), serverTime);
            // The amount was sent as "total" here. orderColumnsAndDefaults sends it as
            // "total_amount", and both end up in this column.
            QCOMPARE(row.read<double>(u"total_amount"), 99.5);
            // The body has no expected date, so the device's own 777 must outlive the update.
            QCOMPARE(row.readNullable<qint64>(u"expected_date"), std::optional<qint64>(777));
            // The version is the server's (its first), not the one the device held: an edit is made on it.
            QCOMPARE(row.read<qint64>(u"version"), qint64(1));
        } else if (&p == &kNotes) {
            QCOMPARE(row.read<qint64>(u"received_date"), serverTime);
            // The order the note names is not local: the link is cleared.
            QCOMPARE(row.read<QString>(u"purchase_order_id"), QString());
        } else {
            QCOMPARE(row.read<qint64>(u"invoice_date"), serverTime);
            QCOMPARE(row.read<double>(u"total"), 99.5);
            // The body names no order, note, warehouse, currency or rate. The values from
            // addLocal() must therefore stay, the creation time included; an update that wrote
            // empty defaults for missing keys would cut the invoice off from its order and
            // receipt.
            QCOMPARE(row.read<QString>(u"source_type"), QStringLiteral("purchase_order"));
            QCOMPARE(row.readNullable<QString>(u"purchase_order_id"), std::optional<QString>(QStringLiteral("po-1")));
            QCOMPARE(row.readNullable<QString>(u"goods_received_note_id"), std::optional<QString>(QStringLiteral("g-1")));
            QCOMPARE(row.readNullable<QString>(u"warehouse_id"), std::optional<QString>(QStringLiteral("w-1")));
            QCOMPARE(row.readNullable<QString>(u"currency_id"), std::optional<QString>(QStringLiteral("cur-eur")));
            QCOMPARE(row.readNullable<double>(u"exchange_rate"), std::optional<double>(4.1));
            QCOMPARE(row.read<qint64>(u"created_at"), qint64(1000));
        }
    }

    // Pushed documents are found by their idempotency key before their number: an invoice the
    // server renumbered would otherwise be stored twice. A refused one is never taken.
    void idempotencyKeyMatch_data()
    {
        QTest::addColumn<QString>("pull");
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<bool>("matched");
        QTest::newRow("order") << "order" << false << true;
        QTest::newRow("note") << "note" << false << true;
        QTest::newRow("invoice") << "invoice" << false << true;
        QTest::newRow("refused invoice") << "invoice" << true << false;
    }
    void idempotencyKeyMatch()
    {
        QFETCH(QString, pull);
        QFETCH(bool, rejected);
        QFETCH(bool, matched);
        const Pull &p = pullNamed(pull);
        // The local number is LOCAL-1 and the server document is sent without one, so a match can
        // come from the key alone.
        addLocal(p, QStringLiteral("d-mine"), std::nullopt, QStringLiteral("LOCAL-1"), 0);
        // No WHERE clause is needed, because addLocal() has just put the one row into this table.
        _f.exec(QStringLiteral("UPDATE ") + text(p.table) + QStringLiteral(" SET idempotency_key = 'k-1'"));
        if (rejected)
            _f.exec(QStringLiteral("UPDATE ") + text(p.table) + QStringLiteral(" SET rejected_at = 1767225600000"));
        const QString serverId = create(p, {{"idempotency_key", "k-1"}});
        _f.setCursor(text(p.cursorKey), kStored);

        const auto done = run(p);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        // The server id sits on 'd-mine' if the row was matched. For the refused invoice it sits
        // on a new row and 'd-mine' stays as it was, which makes the two rows counted next.
        QCOMPARE(localIdOf(p, serverId) == QLatin1String("d-mine"), matched);
        QCOMPARE(_f.count(text(p.table)), qint64(matched ? 1 : 2));
    }

    // ---- purchase orders ----

    void orderColumnsAndDefaults()
    {
        // Mixes numbers and texts for ids and amounts, and leaves fields out. The totals follow
        // three ways: the first line has no quantity and counts as 1 × 4 = 4, the second keeps the
        // 5 it was sent although 3 × 2 is 6, and the third has no price and comes to 0.
        const QString bare = create(kOrders, {{"supplier_id", "404"},
                                              {"total_amount", "12.5"},
                                              {"purchase_order_items",
                                               {{{"product_id", 501}, {"unit_price", 4}, {"variant_id", "null"}},
                                                {{"product_id", "501"}, {"quantity", 3}, {"unit_price", 2}, {"total", 5},
                                                 {"variant_id", 71}, {"received_quantity", 2}, {"qty_invoiced", 1}, {"version", 4}},
                                                {{"product_id", 501}, {"variant_id", 72}}}}});
        const auto done = run(kOrders);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow order = _f.single(QStringLiteral("SELECT * FROM purchase_orders WHERE server_id = ?"), {bare});
        // An order sent without a number takes its server id as its number.
        QCOMPARE(order.read<QString>(u"po_number"), bare);
        // Supplier 404 is not local. An order then holds an empty text, where an invoice in the
        // same situation holds null, as invoiceColumnsAndDefaults checks.
        QCOMPARE(order.read<QString>(u"supplier_id"), QString());
        QCOMPARE(order.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(order.read<QString>(u"invoice_status"), QStringLiteral("no"));
        QCOMPARE(order.read<double>(u"total_amount"), 12.5);
        // Sorting by total gives 0, 4, 5, so lines[0] is the third line sent, lines[1] the first
        // and lines[2] the second.
        const std::vector<QueryRow> lines = _f.rows(
            QStringLiteral("SELECT * FROM purchase_order_items WHERE purchase_order_id = ? ORDER BY total"), {order.read<QString>(u"id")});
        QCOMPARE(lines.size(), size_t(3));
        QCOMPARE(lines[0].read<double>(u"quantity"), 1.0); // the third: no price, no total
        QCOMPARE(lines[0].read<double>(u"total"), 0.0);
        QCOMPARE(lines[0].readNullable<QString>(u"variant_id"), std::nullopt); // 72 is not local
        QCOMPARE(lines[1].read<double>(u"quantity"), 1.0);
        QCOMPARE(lines[1].read<double>(u"total"), 4.0);
        // The server sent the text "null" as the variant, which has to count as no variant rather
        // than as an id to look up.
        QCOMPARE(lines[1].readNullable<QString>(u"variant_id"), std::nullopt);
        QCOMPARE(lines[2].read<double>(u"total"), 5.0);
        QCOMPARE(lines[2].readNullable<QString>(u"variant_id"), std::optional<QString>(QStringLiteral("v-big")));
        QCOMPARE(lines[2].read<double>(u"received_quantity"), 2.0);
        QCOMPARE(lines[2].read<double>(u"qty_invoiced"), 1.0);
        QCOMPARE(lines[2].read<qint64>(u"version"), qint64(4));
    }

    // A line ordered by the box keeps its unit and factor, so its receipt and its invoice count
    // twelve pieces a box; a unit the device does not hold is left out, the factor kept.
    void boxedLineKeepsItsUnit()
    {
        // init() holds no units, so the box is added here before the run. Unit 99 stays unknown.
        _f.exec(QStringLiteral("INSERT INTO units (id, server_id, name) VALUES ('u-box', '31', 'Box')"));
        const QString order = create(kOrders, {{"supplier_id", 41},
                                               {"purchase_order_items",
                                                {{{"product_id", 501}, {"quantity", 2}, {"unit_price", 44.76}, {"unit_id", 31},
                                                  {"conversion_factor", 12}},
                                                 {{"product_id", 501}, {"quantity", 1}, {"unit_price", 50}, {"unit_id", 99},
                                                  {"conversion_factor", 6}, {"unit_quantity", 6}},
                                                 {{"product_id", 501}, {"quantity", 5}, {"unit_price", 4}}}}});
        const auto done = run(kOrders);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList lines;
        // Puts the three unit columns of a line into one text with '-' for null, so a whole line
        // is compared at once. The order of rowid is the order in which the lines were inserted.
        for (const QueryRow &line : _f.rows(QStringLiteral("SELECT COALESCE(i.unit_id, '-') || ' ' || COALESCE(i.conversion_factor, '-') "
                                                           "|| ' ' || COALESCE(i.unit_quantity, '-') AS u FROM purchase_order_items i "
                                                           "JOIN purchase_orders o ON o.id = i.purchase_order_id WHERE o.server_id = ? "
                                                           "ORDER BY i.rowid"),
                                            {order}))
            lines << line.read<QString>(u"u");
        // The first line came without a unit quantity, which is then worked out as 2 boxes × 12 =
        // 24. The second keeps the 6 it was sent, and the third, with neither unit nor factor,
        // gets nothing made up.
        QCOMPARE(lines, (QStringList{QStringLiteral("u-box 12.0 24.0"), QStringLiteral("- 6.0 6.0"), QStringLiteral("- - -")}));
    }

    // The unit a line was entered in is the device's alone: a pull of the order (its invoice not
    // sent yet, say) keeps the box and its factor on the line it matches.
    void aLineKeepsTheUnitItWasEnteredIn()
    {
        // The server's lines carry no unit at all. The first has the same product as the local
        // line and likewise no variant; the second names variant 71 and so has no local line to
        // take a unit from.
        const QString server = create(kOrders, {{"supplier_id", "41"},
                                                {"purchase_order_items",
                                                 {{{"product_id", 501}, {"quantity", 2}, {"unit_price", 24}},
                                                  {{"product_id", 501}, {"variant_id", 71}, {"quantity", 1}, {"unit_price", 2}}}}});
        _f.exec(QStringLiteral("INSERT INTO units (id, name, server_id) VALUES ('u-box', 'Box', '31')"));
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, date) VALUES ('po-1', ?, 'PO-1', 'c-sup', 0)"),
                {server});
        // Two boxes of twelve: quantity 2, factor 12, unit quantity 24. These three unit columns
        // are what must outlive the replacing of the lines.
        _f.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, total, unit_id, "
                               "unit_quantity, conversion_factor) VALUES ('l-1', 'po-1', 'p-tea', 2, 24, 48, 'u-box', 24, 12)"));
        const auto done = run(kOrders);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QStringList lines;
        // SQLite sorts null first, so the line without a variant comes before the one with
        // 'v-big'.
        for (const QueryRow &row : _f.rows(QStringLiteral("SELECT COALESCE(variant_id, '-') || ' ' || COALESCE(unit_id, '-') || ' ' || "
                                                          "COALESCE(unit_quantity, '-') || ' ' || COALESCE(conversion_factor, '-') AS line "
                                                          "FROM purchase_order_items WHERE purchase_order_id = 'po-1' ORDER BY variant_id")))
            lines << row.read<QString>(u"line");
        QCOMPARE(lines, (QStringList{"- u-box 24.0 12.0", "v-big - - -"}));
    }

    // A line sent without its total is its quantity at its price, exact to the cent: 3 × 0.1 is
    // 0.30, not the binary product's 0.30000000000000004.
    void lineWithoutATotalIsWorthItsQuantityAtItsPrice()
    {
        const QString bare = create(kOrders, {{"supplier_id", "404"},
                                              {"purchase_order_items",
                                               {{{"product_id", 501}, {"quantity", 3}, {"unit_price", 0.1}},
                                                {{"product_id", 501}, {"quantity", 2.5}, {"unit_price", "0.333"}}}}});
        const auto done = run(kOrders);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow order = _f.single(QStringLiteral("SELECT id FROM purchase_orders WHERE server_id = ?"), {bare});
        // Sorting by quantity puts 2.5 before 3, so lines[0] is the second line sent, the one
        // whose price came as text.
        const std::vector<QueryRow> lines = _f.rows(
            QStringLiteral("SELECT total FROM purchase_order_items WHERE purchase_order_id = ? ORDER BY quantity"),
            {order.read<QString>(u"id")});
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].read<double>(u"total"), 0.83); // 2.5 × 0.333 = 0.8325, to the cent
        QCOMPARE(lines[1].read<double>(u"total"), 0.3);
    }

    // After a full pull whose list ended, orders the server no longer lists go with their lines;
    // orders never pushed stay, and a delta pull or a list cut short deletes nothing.
    void fullPullPurge_data()
    {
        // Being a delta pull and being cut short each suffice to prevent the purge, so they are
        // tested one at a time against the full pull that does delete.
        QTest::addColumn<bool>("delta");
        QTest::addColumn<bool>("cutShort"); // page 2 answers a body that is not an object
        QTest::addColumn<bool>("purged");
        QTest::newRow("a full pull with an empty list") << false << false << true;
        QTest::newRow("a delta pull") << true << false << false;
        QTest::newRow("a full pull cut short on page 2") << false << true << false;
    }
    void fullPullPurge()
    {
        QFETCH(bool, delta);
        QFETCH(bool, cutShort);
        QFETCH(bool, purged);
        // Server id 4711 is in none of the answers, so this order looks deleted on the server. The
        // next one has no server id and cannot be expected in a list, which is why its absence
        // there must not count against it.
        addLocal(kOrders, QStringLiteral("d-gone"), QStringLiteral("4711"), QStringLiteral("PO-G"), 2);
        addLocal(kOrders, QStringLiteral("d-unsent"), std::nullopt, QStringLiteral("PO-U"), 1);
        // The stored cursor is the whole difference between a delta pull and a full one here.
        if (delta)
            _f.setCursor(text(kOrders.cursorKey), kStored);
        if (cutShort) {
            // Page 1 gives one row and a total of 500, so the pull has to ask for page 2, and that
            // answers with an array where an object is expected.
            _f.tenant->route("GET", text(kOrders.path), [](const RecordedRequest &r) {
                if (r.query.queryItemValue(QStringLiteral("offset")) == QLatin1String("1"))
                    return ScriptedResponse::json(200, Json{{"purchase_orders", rowsFrom(1, 1)}, {"total", 500}});
                return ScriptedResponse::text(200, R"(["maintenance"])").withHeader("Content-Type", "application/json");
            });
        }

        const auto done = run(kOrders);
        // The unreadable second page ends the run without an error, unlike the HTTP failure in
        // orderFailurePropagates. That the list was incomplete shows in what was not deleted.
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.count(QStringLiteral("purchase_orders WHERE id = 'd-gone'")), qint64(purged ? 0 : 1));
        QCOMPARE(linesOf(kOrders, QStringLiteral("d-gone")), qint64(purged ? 0 : 2));
        QCOMPARE(_f.count(QStringLiteral("purchase_orders WHERE id = 'd-unsent'")), qint64(1));
        QCOMPARE(linesOf(kOrders, QStringLiteral("d-unsent")), qint64(1));
        // The one row read may have others of its time on the unread page: the cursor stays unset.
        if (cutShort)
            QCOMPARE(_f.cursor(text(kOrders.cursorKey)), std::optional<QString>());
    }

    // An order held back at a time before the stored cursor leaves the stored cursor.
    void cursorNeverGoesBack()
    {
        _f.setCursor(text(kOrders.cursorKey), kStored);
        // Order 1 names the unknown product 999 and dates from June 2025, so holding back at it
        // would put the cursor before the stored December time. Order 2 is complete and later, but
        // must not pull the cursor past order 1 either.
        scriptPages(kOrders, [](int) {
            return Json{{"purchase_orders",
                         {{{"id", 1}, {"updated_at", "2025-06-01T00:00:00.000000Z"}, {"items", {{{"product_id", 999}}}}},
                          {{"id", 2}, {"updated_at", "2026-01-05T00:00:00.000000Z"}}}},
                        {"total", 2}};
        });
        const auto done = run(kOrders);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.cursor(text(kOrders.cursorKey)), std::optional<QString>(kStored));
    }

    // A failing page reaches the caller of the order pull, the pages before it kept.
    void orderFailurePropagates()
    {
        // A total of 400 at 200 rows a page makes the pull ask for page 2, which fails with a 500.
        scriptPages(kOrders, [](int page) { return page == 2 ? Json(500) : Json{{"purchase_orders", rowsFrom(1, 200)}, {"total", 400}}; });
        const auto done = run(kOrders);
        QVERIFY(done.failed());
        QCOMPARE(_f.count(QStringLiteral("purchase_orders")), qint64(200));
        // The cursor stays unset although 200 orders were written, so the next pull is again a
        // full one and reads them once more.
        QCOMPARE(_f.cursor(text(kOrders.cursorKey)), std::nullopt);
    }

    // ---- goods received notes ----

    void noteLineColumns()
    {
        // The first line has fractions where the columns hold whole numbers; the second has
        // nothing but a product, to show the defaults.
        const QString id = create(kNotes, {{"items",
                                            {{{"product_id", 501}, {"quantity_received", 4.7}, {"quantity_rejected", 1.2},
                                              {"batch_number", "B-1"}, {"expiry_date", "2027-05-01"}},
                                             {{"product_id", 501}}}}});
        const auto done = run(kNotes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QString note = localIdOf(kNotes, id);
        const std::vector<QueryRow> lines = _f.rows(
            QStringLiteral("SELECT * FROM goods_received_note_items WHERE goods_received_note_id = ? ORDER BY quantity_received DESC"), {note});
        QCOMPARE(lines.size(), size_t(2));
        // Quantities are cut, not rounded: 4.7 becomes 4 and 1.2 becomes 1.
        QCOMPARE(lines[0].read<qint64>(u"quantity_received"), qint64(4));
        QCOMPARE(lines[0].read<qint64>(u"quantity_rejected"), qint64(1));
        QCOMPARE(lines[0].readNullable<QString>(u"batch_number"), std::optional<QString>(QStringLiteral("B-1")));
        // A date without a time is read as midnight in the device's own time zone, so the expected
        // value is built without UTC, unlike the times ending in Z.
        QCOMPARE(lines[0].readNullable<qint64>(u"expiry_date"), std::optional<qint64>(QDateTime(QDate(2027, 5, 1), QTime(0, 0)).toSecsSinceEpoch()));
        // A missing received quantity counts as 0, whereas an order line without a quantity counts
        // as 1.
        QCOMPARE(lines[1].read<qint64>(u"quantity_received"), qint64(0));
        QCOMPARE(lines[1].read<qint64>(u"quantity_rejected"), qint64(0));
        QCOMPARE(lines[1].readNullable<QString>(u"batch_number"), std::nullopt);
        // Every note of one run is stamped with the one run time.
        QCOMPARE(_f.single(QStringLiteral("SELECT created_at FROM goods_received_notes WHERE id = ?"), {note}).read<qint64>(u"created_at"),
                 _f.clock->now().toSecsSinceEpoch());
    }

    // A variant the cache lacks is looked up once in the table; a note names an order that
    // arrives later, and is linked when listed again.
    void noteFindsLateVariantsAndOrders()
    {
        // Order 88 is not local yet, so the first run stores the note with an empty link.
        const QString first = create(kNotes, {{"purchase_order_id", 88}});
        QVERIFY(!run(kNotes).failed()); // fills the caches
        QCOMPARE(_f.single(QStringLiteral("SELECT purchase_order_id FROM goods_received_notes WHERE server_id = ?"), {first})
                     .read<QString>(u"purchase_order_id"),
                 QString());

        // The variant goes straight into the table after the caches were filled, so the second run
        // can find it only by looking there.
        _f.exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name) VALUES ('v-late', '73', 'p-tea', 'Late')"));
        _f.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, date) VALUES ('po-88', '88', 'PO-88', '', 0)"));
        // Changing the note gets it listed again. Its two lines name the same variant as a number
        // and as a text, and both forms must lead to one cache entry.
        store(kNotes).update(first.toLongLong(), {{"items", {{{"product_id", 501}, {"variant_id", 73}}, {{"product_id", 501}, {"variant_id", "73"}}}}});
        const auto done = run(kNotes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QString note = localIdOf(kNotes, first);
        QCOMPARE(_f.single(QStringLiteral("SELECT purchase_order_id FROM goods_received_notes WHERE id = ?"), {note}).read<QString>(u"purchase_order_id"),
                 QStringLiteral("po-88"));
        QCOMPARE(_f.count(QStringLiteral("goods_received_note_items WHERE variant_id = 'v-late'")), qint64(2));
        // The variant found in the table was also put into the cache, under its server id as text.
        QCOMPARE(_f.service->idCache(IdCacheKind::Variant).value(QStringLiteral("73")), QStringLiteral("v-late"));
    }

    // An HTTP failure ends the note pull quietly with the cursor where it was; a broken line
    // reaches the caller.
    void noteFailures_data()
    {
        QTest::addColumn<bool>("httpFailure");
        QTest::addColumn<bool>("fails");
        QTest::newRow("a 500") << true << false;
        QTest::newRow("a quantity that is not a number") << false << true;
    }
    void noteFailures()
    {
        QFETCH(bool, httpFailure);
        QFETCH(bool, fails);
        _f.setCursor(text(kNotes.cursorKey), kStored);
        // The note with the broken quantity exists in both rows of the data, but when the request
        // itself fails it is not read, so the run ends without an error.
        create(kNotes, {{"items", {{{"product_id", 501}, {"quantity_received", "four"}}}}});
        // The failure is registered for the full request path, with the /api/v1 prefix that the
        // routes of this class leave out.
        if (httpFailure)
            _f.tenant->failNext(InjectedFailure::withStatus(500), QStringLiteral("/api/v1") + text(kNotes.path));
        const auto done = run(kNotes);
        QCOMPARE(done.failed(), fails);
        QCOMPARE(_f.cursor(text(kNotes.cursorKey)), std::optional<QString>(kStored));
        // The broken line leaves no note behind either: a header stored without its lines would
        // look complete on the device.
        QCOMPARE(_f.count(QStringLiteral("goods_received_notes")), qint64(0));
    }

    // ---- purchase invoices ----

    void invoiceColumnsAndDefaults()
    {
        // The fake store keeps versions of its own; this server sends them as text.
        Json first{{"id", 1},
                   {"version", "3"},
                   {"items",
                    {{{"product_id", 501}, {"warehouse_id", "null"}, {"expiry_date", "2027-01-31"}},
                     {{"product_id", 501}, {"warehouse_id", ""}, {"total", 1}},
                     {{"product_id", 501}, {"warehouse_id", 9}, {"variant_id", 71}, {"batch_number", "L7"},
                      {"purchase_order_item_id", 555}, {"total", 2}}}}};
        // A version that is not a number falls back to 1, while the text "3" of the first invoice
        // is read as 3.
        Json second{{"id", 2}, {"version", "x"}, {"supplier_id", 404}};
        scriptPages(kInvoices, [first, second](int) { return Json{{"invoices", {first, second}}, {"total", 2}}; });
        const QString firstId = QStringLiteral("1");
        const QString secondId = QStringLiteral("2");
        const auto done = run(kInvoices);
        QVERIFY2(!done.failed(), qPrintable(done.message));

        const QueryRow a = _f.single(QStringLiteral("SELECT * FROM purchase_invoices WHERE server_id = ?"), {firstId});
        // As with orders, the server id takes the place of a missing number.
        QCOMPARE(a.read<QString>(u"invoice_number"), firstId);
        QCOMPARE(a.read<QString>(u"status"), QStringLiteral("approved"));
        QCOMPARE(a.read<QString>(u"return_status"), QStringLiteral("none"));
        // With neither an order nor a note named, a new invoice counts as a direct one. An
        // existing invoice keeps its source, as localDocumentFoundByNumber checks.
        QCOMPARE(a.read<QString>(u"source_type"), QStringLiteral("direct"));
        QCOMPARE(a.readNullable<QString>(u"purchase_order_id"), std::nullopt);
        QCOMPARE(a.readNullable<QString>(u"goods_received_note_id"), std::nullopt);
        QCOMPARE(a.read<qint64>(u"version"), qint64(3));
        const QueryRow b = _f.single(QStringLiteral("SELECT * FROM purchase_invoices WHERE server_id = ?"), {secondId});
        QCOMPARE(b.read<qint64>(u"version"), qint64(1));
        QCOMPARE(b.readNullable<QString>(u"supplier_id"), std::nullopt);

        // The totals are 0, 1 and 2, the first for want of a price, so the lines come back in the
        // order they were sent.
        const std::vector<QueryRow> lines = _f.rows(
            QStringLiteral("SELECT * FROM purchase_invoice_items WHERE purchase_invoice_id = ? ORDER BY total"), {a.read<QString>(u"id")});
        QCOMPARE(lines.size(), size_t(3));
        // "null" and the empty text both mean no warehouse; the number 9 on the third line
        // resolves to 'w-main'.
        QCOMPARE(lines[0].readNullable<QString>(u"warehouse_id"), std::nullopt);
        // Invoice lines keep the expiry date as the text it was sent as, where note lines store
        // seconds.
        QCOMPARE(lines[0].readNullable<QString>(u"expiry_date"), std::optional<QString>(QStringLiteral("2027-01-31")));
        QCOMPARE(lines[0].readNullable<QString>(u"batch_number"), std::nullopt);
        QCOMPARE(lines[0].readNullable<QString>(u"manufacture_date"), std::nullopt);
        QCOMPARE(lines[1].readNullable<QString>(u"warehouse_id"), std::nullopt);
        QCOMPARE(lines[2].readNullable<QString>(u"warehouse_id"), std::optional<QString>(QStringLiteral("w-main")));
        QCOMPARE(lines[2].readNullable<QString>(u"variant_id"), std::optional<QString>(QStringLiteral("v-big")));
        QCOMPARE(lines[2].readNullable<QString>(u"batch_number"), std::optional<QString>(QStringLiteral("L7")));
        // The order line's id is kept as the server's id in text form; no local order line is
        // needed for it.
        QCOMPARE(lines[2].readNullable<QString>(u"purchase_order_item_id"), std::optional<QString>(QStringLiteral("555")));
    }

    // Lines left out for a product not pulled yet come back once the product has arrived.
    void invoiceLinesReturnWithTheirProduct()
    {
        // Product 502 is not among the rows of init(), so the invoice is stored without its one
        // line.
        const QString id = create(kInvoices, {{"items", {{{"product_id", 502}, {"total", 3}}}}});
        QVERIFY(!run(kInvoices).failed());
        const QString local = localIdOf(kInvoices, id);
        QCOMPARE(linesOf(kInvoices, local), qint64(0));
        // Held back at the first row listed: no cursor below it to take.
        QCOMPARE(_f.cursor(text(kInvoices.cursorKey)), std::optional<QString>());

        _f.exec(QStringLiteral("INSERT INTO products (id, server_id, name, selling_price) VALUES ('p-late', '502', 'Late', 1)"));
        // The first run worked without product 502, so the new product is entered in the service's
        // cache as well as in the table.
        _f.service->idCache(IdCacheKind::Product).insert(QStringLiteral("502"), QStringLiteral("p-late"));
        store(kInvoices).update(id.toLongLong(), {{"notes", "listed again"}});
        const auto done = run(kInvoices);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        // Counted under the local id from the first run, so the line came back to the same invoice
        // and not to a second copy.
        QCOMPARE(linesOf(kInvoices, local), qint64(1));
    }

    // Paging of the capped pulls: the total (a text too), a server repeating its first page, the
    // cap of 50 pages; and an HTTP failure on page 3 that keeps pages 1 and 2.
    void cappedPaging_data()
    {
        QTest::addColumn<QString>("pull");
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cursorMoved");
        for (const char *pull : {"note", "invoice"}) {
            // The total arrives as the text "400" under another key than the order tests use. At
            // 200 rows a page it must end the pull after two requests.
            QTest::addRow("%s: total_size \"400\"", pull) << pull << "total400" << 2 << 400 << true;
            // A second page with the ids of the first adds no rows and ends the list: two
            // requests, 200 rows. The list counts as finished, so the cursor may move.
            QTest::addRow("%s: the first page again", pull) << pull << "repeat" << 2 << 200 << true;
            // Pages 1 and 2 leave 400 rows, and the run does not fail as an order pull would. The
            // cursor stays, so the next run reads from the same point again.
            QTest::addRow("%s: a failure on page 3", pull) << pull << "fail3" << 3 << 400 << false;
        }
        // Cut off at the cap, every row read shares one time that may go on in the unread page: the
        // cursor stays where it was.
        QTest::newRow("invoice: never past page 50") << "invoice" << "endless" << 50 << 10000 << false;
    }
    void cappedPaging()
    {
        QFETCH(QString, pull);
        QFETCH(QString, server);
        QFETCH(int, requests);
        QFETCH(int, rows);
        QFETCH(bool, cursorMoved);
        const Pull &p = pullNamed(pull);
        const std::string key = p.store;
        scriptPages(p, [server, key](int page) -> Json {
            if (server == QLatin1String("total400"))
                return Json{{key, rowsFrom(page * 1000, 200)}, {"total_size", "400"}};
            if (server == QLatin1String("repeat"))
                return Json{{key, rowsFrom(1000, 200)}};
            if (server == QLatin1String("fail3") && page == 3)
                return Json(500);
            // Reached by "endless" and by the first two pages of "fail3". Ids start at page ×
            // 1000, so pages of 200 rows do not overlap, and without a total the pull cannot know
            // where the list ends.
            return Json{{key, rowsFrom(page * 1000, 200)}};
        });
        _f.setCursor(text(p.cursorKey), kStored);

        const auto done = run(p);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(_f.tenant->requestsTo(QStringLiteral("/api/v1") + text(p.path)).size(), requests);
        QCOMPARE(_f.count(text(p.table)), qint64(rows));
        // A finished list moves the cursor to the one time that rowsFrom gives its rows.
        QCOMPARE(_f.cursor(text(p.cursorKey)), std::optional<QString>(cursorMoved ? QStringLiteral("2026-01-05T00:00:00.000000Z") : kStored));
    }
};

// Qt Test runs the private slots through the class's meta-object. Since the class is declared in
// this source file, moc's output for it has to be included below, or the program would not link.
VELMORA_TEST_GUILESS_MAIN(PurchaseDocumentPullsTest)
#include "tst_purchase_document_pulls.moc"
