// The pulls of returns, stock takes, transfers, supplier payments and payroll against the fake
// tenant on 127.0.0.1, through the real tenant client, into a database copied from a migrated
// file: which local row a server record is written to, the lines, what is skipped and where the
// cursor ends.
#include "core/db/database_test_support.h"
#include "core/api/api_providers.h"
#include "core/auth/session_tasks.h"
#include "core/platform/debug_log.h"
#include "core/platform/platform_providers.h"
#include "core/sync/entities/sync_entity_registry.h"
#include "core/sync/pull/frames/document_pull_frame.h"
#include "core/sync/pull/service/entity_pull_service.h"
#include "support/fake_tenant.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>
#include <QUuid>

#include <map>

using namespace velmora;
using namespace velmora::test;

namespace {

const QString kStored = QStringLiteral("2025-12-01T00:00:00.000000Z");

// One pull under test: its server list and local tables.
struct PullCase {
    const char *store;     // also the cursor key
    const char *path;
    const char *listKey;
    const char *table;
    const char *lineTable;
    const char *lineParent;
};

const PullCase kSalesReturns{"sales_returns", "/sales-return/list", "sales_returns", "sales_returns", "sales_return_items",
                             "sales_return_id"};
const PullCase kPurchaseReturns{"purchase_returns", "/purchase-return/list", "purchase_returns", "purchase_returns",
                                "purchase_return_items", "purchase_return_id"};
const PullCase kStockTakes{"stock_takes", "/stock-take/list", "stock_takes", "stock_takes", "stock_take_items", "stock_take_id"};
const PullCase kTransfers{"stock_transfers", "/stock-transfers/list", "stock_transfers", "stock_transfers", "stock_transfer_items",
                          "stock_transfer_id"};
const PullCase kPayments{"supplier_payments", "/purchase/payment/list", "payments", "supplier_payments", "", ""};
const PullCase kPayrolls{"payrolls", "/hr/payroll/list", "payrolls", "payrolls", "payroll_items", "payroll_id"};

// A document kind with lines, as the pulls of what the server's lines lack see it: its list, where
// the list holds its rows, its tables, a header the server sends, the local document it is written
// to, and the columns its line table requires besides the product.
struct LineKind {
    const char *list, *listKey, *table, *lineTable, *parent;
    Json header;
    const char *insertDocument; // its one ? the server id
    const char *lineColumns;    // the line's other columns the table requires, and their values
};

const std::map<QString, LineKind> &lineKinds()
{
    static const std::map<QString, LineKind> kinds{
        {QStringLiteral("purchase_orders"),
         {"/purchase/order/list", "purchase_orders", "purchase_orders", "purchase_order_items", "purchase_order_id",
          Json{{"po_number", "PO-1"}, {"status", "approved"}},
          "INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, date, status, synced) VALUES ('d-1', ?, 'PO-1', '', 0, 'approved', 1)", "quantity, unit_price, total) VALUES (1, 5, 5"}},
        {QStringLiteral("purchase_invoices"),
         {"/purchase/invoice/list", "invoices", "purchase_invoices", "purchase_invoice_items", "purchase_invoice_id",
          Json{{"invoice_number", "PI-1"}, {"total", 10}},
          "INSERT INTO purchase_invoices (id, server_id, invoice_number, synced) VALUES ('d-1', ?, 'PI-1', 1)", "quantity, unit_price, total) VALUES (1, 5, 5"}},
        {QStringLiteral("goods_received_notes"),
         {"/purchase/grn/list", "grns", "goods_received_notes", "goods_received_note_items", "goods_received_note_id",
          Json{{"grn_number", "GRN-1"}, {"status", "confirmed"}},
          "INSERT INTO goods_received_notes (id, server_id, grn_number, purchase_order_id, supplier_id, received_date, synced) "
          "VALUES ('d-1', ?, 'GRN-1', '', '', 0, 1)", "quantity_received) VALUES (1"}},
        {QStringLiteral("purchase_returns"),
         {"/purchase-return/list", "purchase_returns", "purchase_returns", "purchase_return_items", "purchase_return_id",
          Json{{"return_number", "PR-1"}, {"status", "draft"}},
          "INSERT INTO purchase_returns (id, server_id, return_number, return_date, status, synced) VALUES ('d-1', ?, 'PR-1', 0, 'draft', 1)", "product_name, quantity, unit_price, total) VALUES ('Tea', 1, 5, 5"}},
        {QStringLiteral("stock_transfers"),
         {"/stock-transfers/list", "stock_transfers", "stock_transfers", "stock_transfer_items", "stock_transfer_id",
          Json{{"transfer_number", "TR-1"}, {"from_warehouse_id", 31}, {"to_warehouse_id", 32}, {"status", "draft"}},
          "INSERT INTO stock_transfers (id, server_id, transfer_number, from_warehouse_id, to_warehouse_id, transfer_date, synced) "
          "VALUES ('d-1', ?, 'TR-1', 'w-1', 'w-2', 0, 1)", "quantity) VALUES (1"}},
        {QStringLiteral("stock_takes"),
         {"/stock-take/list", "stock_takes", "stock_takes", "stock_take_items", "stock_take_id",
          Json{{"reference", "ST-1"}, {"status", "in_progress"}},
          "INSERT INTO stock_takes (id, server_id, reference, status, date, scope_type, synced) VALUES ('d-1', ?, 'ST-1', 'in_progress', 0, 'full', 1)", "product_name, system_quantity) VALUES ('Tea', 1"}},
        {QStringLiteral("opening_inventories"),
         {"/opening-inventory/list", "data", "opening_inventories", "opening_inventory_items", "opening_inventory_id",
          Json{{"inventory_number", "OI-1"}, {"status", "draft"}},
          "INSERT INTO opening_inventories (id, server_id, inventory_number, inventory_date, status, synced) VALUES ('d-1', ?, 'OI-1', 0, 'draft', 1)", "quantity) VALUES (1"}},
        {QStringLiteral("sales_returns"),
         {"/sales-return/list", "sales_returns", "sales_returns", "sales_return_items", "sales_return_id",
          Json{{"return_number", "SR-1"}, {"status", "draft"}},
          "INSERT INTO sales_returns (id, server_id, return_number, return_date, status, synced) VALUES ('d-1', ?, 'SR-1', 0, 'draft', 1)", "product_name, quantity, unit_price, total) VALUES ('Tea', 1, 5, 5"}},
    };
    return kinds;
}

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

} // namespace

class DocumentPullsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<FakeTenant> _tenant;
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<EntityPullService> _service;

    std::shared_ptr<AppDatabase> db() { return _scope->read(appDatabaseProvider); }
    void exec(const QString &sql, SqlArgs args = {}) { finish(db()->customStatement(sql, std::move(args))); }
    QueryRow single(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).getSingle()); }
    std::vector<QueryRow> rows(const QString &sql, SqlArgs args = {}) { return result(db()->customSelect(sql, std::move(args)).get()); }
    // The table and condition come from the test itself.
    qint64 count(const QString &tableAndWhere, SqlArgs args = {})
    {
        return single(QStringLiteral("SELECT COUNT(*) AS n FROM ") + tableAndWhere, std::move(args)).read<qint64>(u"n");
    }
    std::optional<QString> cursor(const char *key) { return result(_scope->read(syncTimestampsProvider)->get(QString::fromLatin1(key))); }
    void setCursor(const char *key, const QString &value) { finish(_scope->read(syncTimestampsProvider)->touch(QString::fromLatin1(key), value)); }

    EntityStore &store(const PullCase &c) { return _tenant->store(QString::fromLatin1(c.store)); }
    // A server record; its id in text form.
    QString serverRecord(const PullCase &c, Json fields) { return text(store(c).create(std::move(fields))["id"]); }
    QString changedAt(const PullCase &c, const QString &serverId)
    {
        return text(store(c).find(serverId.toLongLong()).value()["updated_at"]);
    }
    QString listPath(const PullCase &c) { return QStringLiteral("/api/v1") + QString::fromLatin1(c.path); }

    void addProduct(const QString &id, const QString &serverId)
    {
        exec(QStringLiteral("INSERT INTO products (id, name, selling_price, server_id) VALUES (?, ?, 10, ?)"), {id, id, serverId});
    }
    void addContact(const QString &id, const QString &serverId)
    {
        exec(QStringLiteral("INSERT INTO contacts (id, name, server_id) VALUES (?, ?, ?)"), {id, id, serverId});
    }
    void addWarehouse(const QString &id, const QString &serverId)
    {
        exec(QStringLiteral("INSERT INTO warehouses (id, server_id, name, code) VALUES (?, ?, ?, ?)"), {id, serverId, id, id});
    }
    void addAccount(const QString &id, const QString &serverId)
    {
        exec(QStringLiteral("INSERT INTO accounts (id, server_id, code, name, type, nature) VALUES (?, ?, ?, ?, 'asset', 'debit')"),
             {id, serverId, id, id});
    }
    void addLine(const PullCase &c, const QString &documentId, const QString &productId)
    {
        // The names come from the test's own table of pulls.
        const QString table = QString::fromLatin1(c.lineTable);
        const QString parent = QString::fromLatin1(c.lineParent);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (table == QLatin1String("stock_take_items"))
            exec(QStringLiteral("INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity) "
                                "VALUES (?, ?, ?, 'local line', 1)"),
                 {id, documentId, productId});
        else if (table == QLatin1String("stock_transfer_items"))
            exec(QStringLiteral("INSERT INTO stock_transfer_items (id, stock_transfer_id, product_id, quantity) VALUES (?, ?, ?, 1)"),
                 {id, documentId, productId});
        else
            exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + parent
                     + QStringLiteral(", product_id, product_name, quantity, unit_price, total) VALUES (?, ?, ?, 'local line', 1, 5, 5)"),
                 {id, documentId, productId});
    }
    QStringList linesOf(const PullCase &c, const QString &documentId)
    {
        QStringList products;
        for (const QueryRow &line : rows(QStringLiteral("SELECT product_id FROM ") + QString::fromLatin1(c.lineTable) + QStringLiteral(" WHERE ")
                                             + QString::fromLatin1(c.lineParent) + QStringLiteral(" = ? ORDER BY product_id"),
                                         {documentId}))
            products << line.read<QString>(u"product_id");
        return products;
    }
    // Answers the pull's list with the script's bodies, page by page (the last one again after
    // it), and counts the requests.
    std::shared_ptr<QList<RecordedRequest>> script(const PullCase &c, std::function<Json(int page)> body)
    {
        auto seen = std::make_shared<QList<RecordedRequest>>();
        _tenant->route("GET", QString::fromLatin1(c.path), [seen, body](const RecordedRequest &r) {
            seen->push_back(r);
            const int page = r.query.queryItemValue(QStringLiteral("offset")).toInt();
            return ScriptedResponse::json(200, body(page));
        });
        return seen;
    }

    // The pull of a kind of lineKinds().
    Outcome<bool> pullDocuments(const QString &kind)
    {
        if (kind == QLatin1String("purchase_orders"))
            return outcome(_service->syncPurchaseOrders());
        if (kind == QLatin1String("purchase_invoices"))
            return outcome(_service->syncPurchaseInvoices());
        if (kind == QLatin1String("goods_received_notes"))
            return outcome(_service->syncGoodsReceivedNotes());
        if (kind == QLatin1String("purchase_returns"))
            return outcome(_service->syncPurchaseReturns());
        if (kind == QLatin1String("sales_returns"))
            return outcome(_service->syncSalesReturns());
        if (kind == QLatin1String("stock_transfers"))
            return outcome(_service->syncStockTransfers());
        if (kind == QLatin1String("stock_takes"))
            return outcome(_service->syncStockTakes());
        return outcome(_service->syncOpeningInventories());
    }

    Outcome<bool> pull(const PullCase &c)
    {
        const QString store = QString::fromLatin1(c.store);
        if (store == QLatin1String("sales_returns"))
            return outcome(_service->syncSalesReturns());
        if (store == QLatin1String("purchase_returns"))
            return outcome(_service->syncPurchaseReturns());
        if (store == QLatin1String("stock_takes"))
            return outcome(_service->syncStockTakes());
        if (store == QLatin1String("stock_transfers"))
            return outcome(_service->syncStockTransfers());
        if (store == QLatin1String("supplier_payments"))
            return outcome(_service->syncSupplierPayments());
        return outcome(_service->syncPayroll());
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
        _tenant = std::make_unique<FakeTenant>();
        QVERIFY(_tenant->start());
        for (const PullCase *c : {&kSalesReturns, &kPurchaseReturns, &kStockTakes, &kTransfers, &kPayments, &kPayrolls})
            _tenant->addEntity({.store = QString::fromLatin1(c->store), .path = QString::fromLatin1(c->path),
                                .listKey = QString::fromLatin1(c->listKey)});
        _clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 2), QTime(12, 0)));
        _scope = std::make_unique<ProviderScope>(std::vector<ProviderOverride>{
            apiSettingsProvider.overrideWithValue(_tenant->apiSettings()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(_clock)),
        });
        QTRY_VERIFY(!_scope->read(authStateProvider).isLoading);
        finish(_scope->notifier(authStateProvider)->setAuth(QStringLiteral("alpha.velmora.test"), QStringLiteral("tok-1")));

        EntityPullService::Services services;
        services.tenantClient = _scope->read(tenantClientProvider);
        services.database = Reader<std::shared_ptr<AppDatabase>>([scope = _scope.get()] { return scope->read(appDatabaseProvider); });
        services.cursors = _scope->read(syncTimestampsProvider);
        services.clock = _clock;
        _service = std::make_shared<EntityPullService>(std::move(services));
    }

    void cleanup()
    {
        _service.reset();
        if (_scope && _scope->exists(appDatabaseProvider))
            QCoro::waitFor(db()->close());
        _scope.reset();
        _tenant.reset();
        _env.reset();
    }

    // ---- returns ----

    // A server return is written to the local return holding its server id, else to one without
    // server id holding its idempotency key, else to one without server id of the same number (of
    // the same kind: a sales return is never a purchase return's orphan).
    void returnFindsItsLocalReturn_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("localServerId"); // "*": the server's id
        QTest::addColumn<QString>("localKey");
        QTest::addColumn<QString>("localNumber");
        QTest::addColumn<bool>("otherKindHoldsNumber"); // the local return is of the other kind
        QTest::addColumn<bool>("matched");

        QTest::newRow("sales: by server id") << true << "*" << "" << "SR-LOCAL" << false << true;
        QTest::newRow("sales: by idempotency key") << true << "" << "k-1" << "SR-LOCAL" << false << true;
        QTest::newRow("sales: by return number") << true << "" << "" << "SR-9" << false << true;
        QTest::newRow("sales: the number of a return that has a server id") << true << "S-OTHER" << "" << "SR-9" << false << false;
        QTest::newRow("purchase: by return number") << false << "" << "" << "SR-9" << false << true;
        QTest::newRow("purchase: a sales return's number") << false << "" << "" << "SR-9" << true << false;
    }
    void returnFindsItsLocalReturn()
    {
        QFETCH(bool, sales);
        QFETCH(QString, localServerId);
        QFETCH(QString, localKey);
        QFETCH(QString, localNumber);
        QFETCH(bool, otherKindHoldsNumber);
        QFETCH(bool, matched);
        const PullCase &c = sales ? kSalesReturns : kPurchaseReturns;
        const PullCase &localKind = otherKindHoldsNumber ? kSalesReturns : c;
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        // A delta pull, so that nothing but the match decides.
        setCursor(c.store, kStored);
        const QString serverId = serverRecord(c, {{"return_number", "SR-9"},
                                                  {"idempotency_key", "k-1"},
                                                  {"total_amount", 40},
                                                  {"items", {{{"product_id", 501}, {"quantity", 2}, {"unit_price", 20}}}}});
        exec(QStringLiteral("INSERT INTO ") + QString::fromLatin1(localKind.table)
                 + QStringLiteral(" (id, server_id, return_number, return_date, idempotency_key, created_at) VALUES ('r-local', ?, ?, 0, ?, 7)"),
             {localServerId.isEmpty() ? SqlValue() : SqlValue(localServerId == QLatin1String("*") ? serverId : localServerId), localNumber,
              localKey.isEmpty() ? SqlValue() : SqlValue(localKey)});
        addLine(localKind, QStringLiteral("r-local"), QStringLiteral("p-old"));

        const auto done = pull(c);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QString table = QString::fromLatin1(c.table);
        QCOMPARE(count(table), qint64(matched || otherKindHoldsNumber ? 1 : 2));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE server_id = ?"), {serverId});
        QCOMPARE(mine.read<QString>(u"id") == QLatin1String("r-local"), matched);
        QCOMPARE(mine.read<double>(u"total_amount"), 40.0);
        QCOMPARE(mine.read<qint64>(u"synced"), qint64(1));
        QCOMPARE(linesOf(c, mine.read<QString>(u"id")), QStringList{QStringLiteral("p-tea")});
        if (matched)
            QCOMPARE(mine.read<qint64>(u"created_at"), qint64(7));
        if (otherKindHoldsNumber)
            QCOMPARE(linesOf(kSalesReturns, QStringLiteral("r-local")), QStringList{QStringLiteral("p-old")});
    }

    // The lines follow the server's where their products are local: a line naming a product the
    // device lacks is left out and holds the cursor below its return (none came before it: the
    // cursor stays where it was); a return whose every line is left out keeps the lines it has.
    void returnLinesFollowTheServer_data()
    {
        QTest::addColumn<QByteArray>("lines"); // the JSON of the return's line fields
        QTest::addColumn<bool>("localLines");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("heldBack");

        const QStringList old{QStringLiteral("p-old")};
        QTest::newRow("a resolved and a missing product") << QByteArray(R"({"items": [{"product_id": 501}, {"product_id": 999}]})") << true
                                                          << QStringList{QStringLiteral("p-tea")} << true;
        QTest::newRow("only missing products keep local lines") << QByteArray(R"({"items": [{"product_id": 999}]})") << true << old << true;
        QTest::newRow("only missing products, no local lines") << QByteArray(R"({"items": [{"product_id": 999}]})") << false
                                                               << QStringList() << true;
        QTest::newRow("a line without product is dropped, not held")
            << QByteArray(R"({"items": [{"product_id": 501}, {"product_id": ""}, {"quantity": 1}]})") << true
            << QStringList{QStringLiteral("p-tea")} << false;
        QTest::newRow("an empty list clears the lines") << QByteArray(R"({"items": []})") << true << QStringList() << false;
        QTest::newRow("no list leaves them") << QByteArray(R"({})") << true << old << false;
        QTest::newRow("the other line key") << QByteArray(R"({"sales_return_items": [{"product_id": 501}]})") << true
                                            << QStringList{QStringLiteral("p-tea")} << false;
    }
    void returnLinesFollowTheServer()
    {
        QFETCH(QByteArray, lines);
        QFETCH(bool, localLines);
        QFETCH(QStringList, after);
        QFETCH(bool, heldBack);
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        setCursor(kSalesReturns.store, kStored);
        Json fields = Json::parse(lines.toStdString());
        fields["return_number"] = "SR-1";
        const QString serverId = serverRecord(kSalesReturns, fields);
        const QString later = serverRecord(kSalesReturns, {{"return_number", "SR-2"}});
        exec(QStringLiteral("INSERT INTO sales_returns (id, server_id, return_number, return_date) VALUES ('r-1', ?, 'SR-1', 0)"), {serverId});
        if (localLines)
            addLine(kSalesReturns, QStringLiteral("r-1"), QStringLiteral("p-old"));

        const auto done = pull(kSalesReturns);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(linesOf(kSalesReturns, QStringLiteral("r-1")), after);
        QCOMPARE(cursor(kSalesReturns.store), std::optional<QString>(heldBack ? kStored : changedAt(kSalesReturns, later)));
        if (after.contains(QStringLiteral("p-tea"))) {
            const QueryRow line = single(QStringLiteral("SELECT * FROM sales_return_items WHERE sales_return_id = 'r-1'"));
            QCOMPARE(line.read<double>(u"quantity"), 1.0);
            QCOMPARE(line.readNullable<QString>(u"variant_id"), std::nullopt);
        }
    }

    // What a return's header takes from the server, and what it falls back to.
    void returnHeaderFieldsAndLinks_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("contact"); // the local contact expected, empty for none

        QTest::newRow("sales: contact_id") << true << QByteArray(R"({"contact_id": 12})") << "c-12";
        QTest::newRow("sales: a contact object the device lacks wins over contact_id")
            << true << QByteArray(R"({"contact": {"id": 77}, "contact_id": 12})") << "";
        QTest::newRow("purchase: a supplier object") << false << QByteArray(R"({"supplier": {"id": 12}})") << "c-12";
        QTest::newRow("purchase: supplier_id") << false << QByteArray(R"({"supplier_id": "12"})") << "c-12";
        QTest::newRow("purchase: contact before supplier") << false << QByteArray(R"({"contact": {"id": 13}, "supplier": {"id": 12}})")
                                                           << "c-13";
    }
    void returnHeaderFieldsAndLinks()
    {
        QFETCH(bool, sales);
        QFETCH(QByteArray, fields);
        QFETCH(QString, contact);
        const PullCase &c = sales ? kSalesReturns : kPurchaseReturns;
        addContact(QStringLiteral("c-12"), QStringLiteral("12"));
        addContact(QStringLiteral("c-13"), QStringLiteral("13"));
        Json row = Json::parse(fields.toStdString());
        row["total"] = "125.5";
        row["order_id"] = 4711; // no such local order
        const QString serverId = serverRecord(c, row);
        // The local copy is linked to an order (or an invoice); the server's copy names one the
        // device does not hold yet, which leaves the link as it is.
        const QString table = QString::fromLatin1(c.table);
        exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, server_id, return_number, return_date, ")
                 + (sales ? QStringLiteral("order_id") : QStringLiteral("purchase_invoice_id")) + QStringLiteral(") VALUES ('r-1', ?, 'X', 0, 'linked')"),
             {serverId});

        const auto done = pull(c);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = 'r-1'"));
        QCOMPARE(mine.read<QString>(u"return_number"), serverId);
        QCOMPARE(mine.read<QString>(u"status"), QStringLiteral("draft"));
        QCOMPARE(mine.read<double>(u"total_amount"), 125.5);
        QCOMPARE(mine.readNullable<QString>(u"contact_id"), contact.isEmpty() ? std::nullopt : std::optional<QString>(contact));
        if (sales) {
            QCOMPARE(mine.read<QString>(u"refund_method"), QStringLiteral("cash"));
            QCOMPARE(mine.readNullable<QString>(u"order_id"), std::optional<QString>(QStringLiteral("linked")));
        } else {
            QCOMPARE(mine.readNullable<QString>(u"purchase_invoice_id"), std::optional<QString>(QStringLiteral("linked")));
        }
    }

    // The pages follow "last_page" (a text counts), else a full page; at most 50 are read, and a
    // server that ignores the page number is asked twice. A run the cap cuts short moves its cursor
    // no further than the rows it read.
    void returnPagesFollowLastPage_data()
    {
        QTest::addColumn<QString>("server"); // "last_page": rows of one per page up to it; "full": pages of 200
        QTest::addColumn<int>("lastPage");   // 0: none sent
        QTest::addColumn<int>("fullPages");  // "full": how many pages of 200 before a short one
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("cursorPage"); // the page whose row's time is the cursor; 0: unchanged

        QTest::newRow("last_page as a text") << "last_page" << 3 << 0 << 3 << 3;
        QTest::newRow("a full page asks again, a short one ends") << "full" << 0 << 1 << 2 << 2;
        QTest::newRow("the same page again") << "repeat" << 5 << 0 << 2 << 1;
        QTest::newRow("the cap, ascending times: before the last row read") << "last_page" << 60 << 0 << 50 << 49;
        QTest::newRow("the cap, times out of order: unchanged") << "descending" << 60 << 0 << 50 << 0;
    }
    void returnPagesFollowLastPage()
    {
        QFETCH(QString, server);
        QFETCH(int, lastPage);
        QFETCH(int, fullPages);
        QFETCH(int, requests);
        QFETCH(int, cursorPage);
        setCursor(kSalesReturns.store, kStored);
        // Page p carries rows with ids from p * 1000; their times grow with p (fall, "descending").
        const auto timeOf = [server](int page) -> QString {
            const int n = server == QLatin1String("descending") ? 100 - page : page;
            return QStringLiteral("2026-02-01T00:00:00.%1Z").arg(n, 3, 10, QLatin1Char('0'));
        };
        const auto seen = script(kSalesReturns, [=](int page) {
            const int rowsOnPage = server == QLatin1String("full") ? (page <= fullPages ? 200 : 150) : 1;
            const int idPage = server == QLatin1String("repeat") ? 1 : page;
            Json list = Json::array();
            for (int i = 0; i < rowsOnPage; ++i)
                list.push_back({{"id", idPage * 1000 + i}, {"return_number", "R"}, {"updated_at", timeOf(idPage).toStdString()}});
            Json body{{"sales_returns", list}};
            if (lastPage)
                body["data"] = Json{{"last_page", std::to_string(lastPage)}};
            return body;
        });

        const auto done = pull(kSalesReturns);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(int(seen->size()), requests);
        QCOMPARE(seen->last().query.queryItemValue(QStringLiteral("per_page")), QStringLiteral("200"));
        QCOMPARE(seen->last().query.queryItemValue(QStringLiteral("page")), QString::number(requests));
        QCOMPARE(cursor(kSalesReturns.store), std::optional<QString>(cursorPage ? timeOf(cursorPage) : kStored));
    }

    // ---- stock takes ----

    // A count made on the device comes back under its reference with a server id and is updated in
    // place; a row without a reference takes its server id as one.
    void stockTakeFindsItsLocalCount_data()
    {
        QTest::addColumn<QString>("localReference"); // "#": the server's id
        QTest::addColumn<bool>("serverSendsReference");
        QTest::addColumn<bool>("matched");
        QTest::newRow("by reference") << "ST-0007" << true << true;
        QTest::newRow("no reference: by the server id as reference") << "#" << false << true;
        QTest::newRow("no reference: another local reference") << "ST-0007" << false << false;
    }
    void stockTakeFindsItsLocalCount()
    {
        QFETCH(QString, localReference);
        QFETCH(bool, serverSendsReference);
        QFETCH(bool, matched);
        Json fields{{"status", "completed"}};
        if (serverSendsReference)
            fields["reference_number"] = "ST-0007";
        const QString serverId = serverRecord(kStockTakes, fields);
        exec(QStringLiteral("INSERT INTO stock_takes (id, reference, date, created_at) VALUES ('st-local', ?, 0, 7)"),
             {localReference == QLatin1String("#") ? serverId : localReference});

        const auto done = pull(kStockTakes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("stock_takes")), qint64(matched ? 1 : 2));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM stock_takes WHERE server_id = ?"), {serverId});
        QCOMPARE(mine.read<QString>(u"id") == QLatin1String("st-local"), matched);
        QCOMPARE(mine.read<QString>(u"status"), QStringLiteral("completed"));
        QCOMPARE(mine.read<QString>(u"reference"), serverSendsReference ? QStringLiteral("ST-0007") : serverId);
        // A server that keeps no date of the count leaves the one the device holds: the day it was
        // told of it is no date of it. A count new here takes the record's creation; the run's
        // start time is a new row's creation.
        const Json created = store(kStockTakes).find(serverId.toLongLong()).value()["created_at"];
        QCOMPARE(mine.read<qint64>(u"date"), matched ? qint64(0) : EntityPullService::_parseDate(created).value().toSecsSinceEpoch());
        QCOMPARE(mine.read<qint64>(u"created_at"), matched ? qint64(7) : _clock->now().toSecsSinceEpoch());
    }

    // Counted lines: a product the device lacks is kept under the server's id, a missing count is 0
    // with no counting time and a variance of minus the system quantity.
    void stockTakeLinesKeepWhatWasCounted()
    {
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        exec(QStringLiteral("INSERT INTO product_variants (id, server_id, product_id, name) VALUES ('v-big', '71', 'p-tea', 'Big')"));
        const QString serverId = serverRecord(
            kStockTakes, {{"items",
                           {{{"product_id", 501}, {"variant_id", 71}, {"product", {{"name", "Tea"}}}, {"variant", {{"name", "Big"}}},
                             {"system_quantity", 10}, {"physical_quantity", "8"}},
                            {{"product_id", 999}, {"product_name", "Ghost"}, {"system_quantity", 4}}}}});

        const auto done = pull(kStockTakes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const std::vector<QueryRow> lines = rows(QStringLiteral("SELECT i.* FROM stock_take_items i JOIN stock_takes t ON t.id = i.stock_take_id "
                                                                "WHERE t.server_id = ? ORDER BY i.product_id"),
                                                 {serverId});
        QCOMPARE(lines.size(), size_t(2));
        QCOMPARE(lines[0].read<QString>(u"product_id"), QStringLiteral("999"));
        QCOMPARE(lines[0].read<QString>(u"product_name"), QStringLiteral("Ghost"));
        QCOMPARE(lines[0].read<double>(u"counted_quantity"), 0.0);
        QCOMPARE(lines[0].read<double>(u"variance"), -4.0);
        QCOMPARE(lines[0].readNullable<qint64>(u"counted_at"), std::nullopt);
        QCOMPARE(lines[1].read<QString>(u"product_id"), QStringLiteral("p-tea"));
        QCOMPARE(lines[1].read<QString>(u"variant_id"), QStringLiteral("v-big"));
        QCOMPARE(lines[1].read<QString>(u"product_name"), QStringLiteral("Tea - Big"));
        QCOMPARE(lines[1].read<double>(u"variance"), -2.0);
        QCOMPARE(lines[1].readNullable<qint64>(u"counted_at"), std::optional<qint64>(_clock->now().toSecsSinceEpoch()));
        QCOMPARE(cursor(kStockTakes.store), std::optional<QString>(changedAt(kStockTakes, serverId)));
    }

    // A variance the pull works out is the count less the system quantity to the millionth, as a
    // count made here is: a line counted at what was held matches, with no hair of a variance.
    void stockTakeVarianceIsToTheMillionth_data()
    {
        QTest::addColumn<double>("system");
        QTest::addColumn<double>("counted");
        QTest::addColumn<bool>("countedHere"); // counted on the device and not yet sent
        QTest::addColumn<double>("variance");
        QTest::newRow("counted above what was held") << 1.1 << 2.3 << false << 1.2;
        QTest::newRow("counted here, not yet sent") << 1.1 << 2.3 << true << 1.2;
        // 1.1 and 2.2 added leave 3.3000000000000003.
        QTest::newRow("counted here as a sum of tenths, as held") << 3.3 << 3.3000000000000003 << true << 0.0;
    }
    void stockTakeVarianceIsToTheMillionth()
    {
        QFETCH(double, system);
        QFETCH(double, counted);
        QFETCH(bool, countedHere);
        QFETCH(double, variance);
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        Json line{{"product_id", 501}, {"product_name", "Tea"}, {"system_quantity", system}};
        if (!countedHere)
            line["physical_quantity"] = counted;
        serverRecord(kStockTakes, {{"reference_number", "ST-0009"}, {"items", Json::array({line})}});
        if (countedHere) {
            exec(QStringLiteral("INSERT INTO stock_takes (id, reference, date, created_at) VALUES ('st-local', 'ST-0009', 0, 7)"));
            exec(QStringLiteral("INSERT INTO stock_take_items (id, stock_take_id, product_id, product_name, system_quantity, counted_quantity, "
                                "counted_at, synced) VALUES ('line-1', 'st-local', 'p-tea', 'Tea', ?, ?, 5, 0)"),
                 {system, counted});
        }

        const auto done = pull(kStockTakes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow mine = single(QStringLiteral("SELECT counted_quantity, variance FROM stock_take_items WHERE product_id = 'p-tea'"));
        QCOMPARE(mine.read<double>(u"counted_quantity"), counted);
        QCOMPARE(QString::number(mine.read<double>(u"variance"), 'g', 17), QString::number(variance, 'g', 17));
    }

    // A failed list request is no failure of the pull, and leaves the cursor.
    void stockTakeFailedRequestKeepsTheCursor()
    {
        setCursor(kStockTakes.store, kStored);
        serverRecord(kStockTakes, {{"reference", "ST-1"}});
        _tenant->failNext(InjectedFailure::withStatus(500), listPath(kStockTakes));
        DebugLogCapture log;

        const auto done = pull(kStockTakes);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("stock_takes")), qint64(0));
        QCOMPARE(cursor(kStockTakes.store), std::optional<QString>(kStored));
        const QStringList lines = log.lines();
        QVERIFY2(std::any_of(lines.begin(), lines.end(),
                             [](const QString &l) { return l.startsWith(QStringLiteral("DataSync: stock takes sync failed: ")); }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
    }

    // ---- stock transfers ----

    // A transfer waits for both its warehouses; alone in a delta pull it leaves the cursor, so the
    // next pull asks for it again.
    void transferWaitsForItsWarehouses()
    {
        addWarehouse(QStringLiteral("w-main"), QStringLiteral("1"));
        setCursor(kTransfers.store, kStored);
        const QString serverId = serverRecord(kTransfers, {{"from_warehouse_id", 1}, {"to_warehouse_id", 2}});
        DebugLogCapture log;

        const auto first = pull(kTransfers);
        QVERIFY2(!first.failed(), qPrintable(first.message));
        QCOMPARE(count(QStringLiteral("stock_transfers")), qint64(0));
        QCOMPARE(cursor(kTransfers.store), std::optional<QString>(kStored));
        QVERIFY2(log.contains(QStringLiteral("syncStockTransfers: skip ") + serverId
                              + QStringLiteral(" — warehouse FK not yet synced (from=1, to=2)")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(log.contains(QStringLiteral("DataSync: stock transfers — all 1 rows FK-skipped, keeping cursor at ") + kStored
                             + QStringLiteral(" for retry")));

        addWarehouse(QStringLiteral("w-shop"), QStringLiteral("2"));
        _service->idCache(IdCacheKind::Warehouse).clear(); // as a full pull's start does
        const auto second = pull(kTransfers);
        QVERIFY2(!second.failed(), qPrintable(second.message));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM stock_transfers"));
        QCOMPARE(mine.read<QString>(u"from_warehouse_id"), QStringLiteral("w-main"));
        QCOMPARE(mine.read<QString>(u"to_warehouse_id"), QStringLiteral("w-shop"));
        QCOMPARE(mine.read<QString>(u"transfer_number"), serverId);
        QCOMPARE(cursor(kTransfers.store), std::optional<QString>(changedAt(kTransfers, serverId)));
    }

    // A document waiting for a row it needs holds the cursor below its time, though newer ones
    // were written: the server lists only what changed after the cursor, and the waiting one is
    // stored by the next pull once what it needs is here.
    void aWaitingDocumentComesBackWithTheNextPull_data()
    {
        QTest::addColumn<QString>("store");
        QTest::newRow("transfer waiting for a warehouse") << QString::fromLatin1(kTransfers.store);
        QTest::newRow("payment waiting for its supplier") << QString::fromLatin1(kPayments.store);
    }
    void aWaitingDocumentComesBackWithTheNextPull()
    {
        QFETCH(QString, store);
        const PullCase &c = store == QLatin1String(kTransfers.store) ? kTransfers : kPayments;
        const bool transfer = &c == &kTransfers;
        addWarehouse(QStringLiteral("w-main"), QStringLiteral("1"));
        addWarehouse(QStringLiteral("w-shop"), QStringLiteral("2"));
        addContact(QStringLiteral("c-12"), QStringLiteral("12"));
        addAccount(QStringLiteral("a-cash"), QStringLiteral("3"));
        setCursor(c.store, kStored);
        const Json ready = transfer ? Json{{"from_warehouse_id", 1}, {"to_warehouse_id", 2}} : Json{{"supplier_id", 12}, {"account_id", 3}};
        const Json waiting = transfer ? Json{{"from_warehouse_id", 1}, {"to_warehouse_id", 5}} : Json{{"supplier_id", 15}, {"account_id", 3}};
        const QString first = serverRecord(c, ready);
        const QString late = serverRecord(c, waiting);
        const QString last = serverRecord(c, ready);

        const auto done = pull(c);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QString::fromLatin1(c.table)), qint64(2));
        QCOMPARE(cursor(c.store), std::optional<QString>(changedAt(c, first)));

        if (transfer)
            addWarehouse(QStringLiteral("w-late"), QStringLiteral("5"));
        else
            addContact(QStringLiteral("c-15"), QStringLiteral("15"));
        _service->idCache(IdCacheKind::Warehouse).clear(); // as a full pull's start does
        _service->idCache(IdCacheKind::Contact).clear();
        const auto again = pull(c);
        QVERIFY2(!again.failed(), qPrintable(again.message));
        QCOMPARE(count(QString::fromLatin1(c.table) + QStringLiteral(" WHERE server_id = ?"), {late}), qint64(1));
        QCOMPARE(count(QString::fromLatin1(c.table)), qint64(3));
        QCOMPARE(cursor(c.store), std::optional<QString>(changedAt(c, last)));
    }

    // A document naming a record the device does not hold yet (made after this device's pull of
    // its kind) is stored at once, but read again by the next pull, which gives it the link once
    // the record is here: the cursor does not move past it meanwhile.
    void aLinkNotHeldYetArrivesWithTheNextPull_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QString>("addLinked"); // the record linked to, as it comes down later
        QTest::addColumn<QString>("readLink");  // the link as the device holds it
        QTest::addColumn<QString>("before");    // "" for none, "<no row>" for a line left out
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("present"); // what the device holds before the first pull ("" for nothing)

        QTest::newRow("transfer line's product")
            << QString::fromLatin1(kTransfers.store)
            << QByteArray(R"({"from_warehouse_id": 1, "to_warehouse_id": 2, "items": [{"product_id": 77, "quantity": 2}]})")
            << "INSERT INTO products (id, name, selling_price, server_id) VALUES ('p-77', 'p-77', 10, '77')"
            << "SELECT product_id AS link FROM stock_transfer_items" << "77" << "p-77" << "";
        QTest::newRow("sales return's order")
            << QString::fromLatin1(kSalesReturns.store) << QByteArray(R"({"order_id": 88, "total": "12.5"})")
            << "INSERT INTO orders (id, server_id, order_status, order_amount) VALUES ('o-88', '88', 'completed', 12.5)"
            << "SELECT order_id AS link FROM sales_returns" << "" << "o-88" << "";
        QTest::newRow("sales return's customer")
            << QString::fromLatin1(kSalesReturns.store) << QByteArray(R"({"contact_id": 41, "total": "12.5"})")
            << "INSERT INTO contacts (id, name, server_id) VALUES ('c-41', 'c-41', '41')"
            << "SELECT contact_id AS link FROM sales_returns" << "" << "c-41" << "";
        // Not stored as the product's own meanwhile: a step on the return would move that stock.
        QTest::newRow("sales return line's variant")
            << QString::fromLatin1(kSalesReturns.store)
            << QByteArray(R"({"total": "5", "items": [{"product_id": 77, "variant_id": 55, "quantity": 1, "price": 5}]})")
            << "INSERT INTO product_variants (id, server_id, product_id, name) VALUES ('v-55', '55', 'p-77', 'Light')"
            << "SELECT variant_id AS link FROM sales_return_items" << "<no row>" << "v-55"
            << "INSERT INTO products (id, name, selling_price, server_id) VALUES ('p-77', 'p-77', 10, '77')";
    }
    void aLinkNotHeldYetArrivesWithTheNextPull()
    {
        QFETCH(QString, store);
        QFETCH(QByteArray, fields);
        QFETCH(QString, addLinked);
        QFETCH(QString, readLink);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, present);
        const PullCase &c = store == QLatin1String(kTransfers.store) ? kTransfers : kSalesReturns;
        addWarehouse(QStringLiteral("w-main"), QStringLiteral("1"));
        addWarehouse(QStringLiteral("w-shop"), QStringLiteral("2"));
        if (!present.isEmpty())
            exec(present);
        setCursor(c.store, kStored);
        const QString serverId = serverRecord(c, Json::parse(fields.toStdString()));
        const auto linkHeld = [&]() -> QString {
            const std::vector<QueryRow> found = rows(readLink);
            return found.size() == 1 ? found.front().readNullable<QString>(u"link").value_or(QString()) : QStringLiteral("<no row>");
        };

        const auto first = pull(c);
        QVERIFY2(!first.failed(), qPrintable(first.message));
        QCOMPARE(count(QString::fromLatin1(c.table) + QStringLiteral(" WHERE server_id = ?"), {serverId}), qint64(1));
        QCOMPARE(linkHeld(), before);
        QCOMPARE(cursor(c.store), std::optional<QString>(kStored));

        exec(addLinked);
        for (IdCacheKind kind : {IdCacheKind::Product, IdCacheKind::Variant, IdCacheKind::Contact, IdCacheKind::Warehouse})
            _service->idCache(kind).clear(); // as a full pull's start does
        const auto again = pull(c);
        QVERIFY2(!again.failed(), qPrintable(again.message));
        QCOMPARE(count(QString::fromLatin1(c.table)), qint64(1));
        QCOMPARE(linkHeld(), after);
        QCOMPARE(cursor(c.store), std::optional<QString>(changedAt(c, serverId)));
    }

    // A transfer made on the device is found by the id the server echoes as "uuid", even under a
    // number the server changed, else by its number; an update without a key keeps the local one.
    void transferFindsItsLocalTransfer_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("serverNumber");
        QTest::addColumn<bool>("matched");
        QTest::newRow("by the echoed id, number changed") << "t-local" << "TR-NEW" << true;
        QTest::newRow("by number") << "" << "TR-1" << true;
        QTest::newRow("another id and number") << "t-other" << "TR-NEW" << false;
    }
    void transferFindsItsLocalTransfer()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, serverNumber);
        QFETCH(bool, matched);
        addWarehouse(QStringLiteral("w-main"), QStringLiteral("1"));
        addWarehouse(QStringLiteral("w-shop"), QStringLiteral("2"));
        addProduct(QStringLiteral("p-tea"), QStringLiteral("501"));
        exec(QStringLiteral("INSERT INTO stock_transfers (id, transfer_number, from_warehouse_id, to_warehouse_id, transfer_date, "
                            "idempotency_key, created_at) VALUES ('t-local', 'TR-1', 'w-main', 'w-shop', 0, 'k-local', 7)"));
        addLine(kTransfers, QStringLiteral("t-local"), QStringLiteral("p-old"));
        Json fields{{"from_warehouse_id", 1},
                    {"to_warehouse_id", "2"},
                    {"transfer_number", serverNumber.toStdString()},
                    {"status", "in_transit"},
                    {"items",
                     {{{"id", 55}, {"product_id", 501}, {"variant_id", "null"}, {"product_name", "Tea"}, {"quantity", 3}},
                      {{"product_id", 999}, {"quantity", 1}}}}};
        if (!uuid.isEmpty())
            fields["uuid"] = uuid.toStdString();
        const QString serverId = serverRecord(kTransfers, fields);

        const auto done = pull(kTransfers);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("stock_transfers")), qint64(matched ? 1 : 2));
        const QueryRow mine = single(QStringLiteral("SELECT * FROM stock_transfers WHERE server_id = ?"), {serverId});
        QCOMPARE(mine.read<QString>(u"id") == QLatin1String("t-local"), matched);
        QCOMPARE(mine.read<QString>(u"status"), QStringLiteral("in_transit"));
        QCOMPARE(mine.read<QString>(u"transfer_number"), serverNumber);
        QCOMPARE(mine.readNullable<QString>(u"idempotency_key"),
                 matched ? std::optional<QString>(QStringLiteral("k-local")) : std::nullopt);
        const QString id = mine.read<QString>(u"id");
        QCOMPARE(linesOf(kTransfers, id), (QStringList{QStringLiteral("999"), QStringLiteral("p-tea")}));
        const QueryRow tea = single(QStringLiteral("SELECT * FROM stock_transfer_items WHERE stock_transfer_id = ? AND product_id = 'p-tea'"), {id});
        QCOMPARE(tea.readNullable<QString>(u"variant_id"), std::nullopt);
        QCOMPARE(tea.readNullable<QString>(u"server_id"), std::optional<QString>(QStringLiteral("55")));
        QCOMPARE(tea.read<QString>(u"product_name"), QStringLiteral("Tea"));
        QCOMPARE(tea.read<double>(u"quantity"), 3.0);
    }

    // A refused list: a 403 ends the pull without a word, any other status with the failure line;
    // neither changes anything or fails the caller.
    void transferListRefused_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("said");
        QTest::newRow("403") << 403 << false;
        QTest::newRow("500") << 500 << true;
    }
    void transferListRefused()
    {
        QFETCH(int, status);
        QFETCH(bool, said);
        setCursor(kTransfers.store, kStored);
        _tenant->failNext(InjectedFailure::withStatus(status), listPath(kTransfers));
        DebugLogCapture log;

        const auto done = pull(kTransfers);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(cursor(kTransfers.store), std::optional<QString>(kStored));
        const QStringList lines = log.lines();
        const bool failureLine = std::any_of(lines.begin(), lines.end(), [](const QString &l) {
            return l.startsWith(QStringLiteral("DataSync: stock transfers sync failed: "));
        });
        QCOMPARE(failureLine, said);
        QVERIFY(!std::any_of(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith(QStringLiteral("DataSync: synced ")); }));
    }

    // ---- what the server's lines do not carry ----

    // A document the device made comes back with lines that lack a field the device keeps (the
    // unit a line was bought in, its batch, its tax, its cost, its notes, its variant): the pull
    // writes the server's line and keeps that field, and takes the rest from the server.
    void aLineFieldTheServerDoesNotCarryIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("kept");
        QTest::newRow("purchase order: the unit") << "purchase_orders" << "unit_id" << "u-box";
        QTest::newRow("purchase order: the variant") << "purchase_orders" << "variant_id" << "v-1";
        QTest::newRow("purchase order: what was received") << "purchase_orders" << "received_quantity" << "2.0";
        QTest::newRow("purchase invoice: the batch") << "purchase_invoices" << "batch_number" << "B-7";
        QTest::newRow("purchase invoice: the warehouse") << "purchase_invoices" << "warehouse_id" << "w-1";
        QTest::newRow("goods receipt: the batch") << "goods_received_notes" << "batch_number" << "B-7";
        QTest::newRow("purchase return: the tax") << "purchase_returns" << "tax" << "2.5";
        QTest::newRow("purchase return: the variant") << "purchase_returns" << "variant_id" << "v-1";
        QTest::newRow("transfer: the unit cost") << "stock_transfers" << "unit_cost" << "4.5";
        QTest::newRow("stock take: the notes") << "stock_takes" << "notes" << "shelf 3";
        QTest::newRow("opening stock: the batch") << "opening_inventories" << "batch_number" << "B-7";
    }
    void aLineFieldTheServerDoesNotCarryIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, column);
        QFETCH(QString, kept);
        addProduct(QStringLiteral("p-1"), QStringLiteral("701"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, server_id) VALUES ('v-1', 'p-1', 'Red', '801')"));
        addWarehouse(QStringLiteral("w-1"), QStringLiteral("31"));
        addWarehouse(QStringLiteral("w-2"), QStringLiteral("32"));
        // The server's line: the product, a quantity and a price, nothing more.
        const Json line{{"product_id", 701}, {"quantity", 2}, {"quantity_received", 2}, {"unit_price", 5}, {"system_quantity", 2}, {"physical_quantity", 2}};
        const LineKind &k = lineKinds().at(kind);
        Json record = k.header;
        record["items"] = Json::array({line});
        record["updated_at"] = "2026-03-01T00:00:00.000000Z";
        const qint64 serverId = 9100;
        record["id"] = serverId;
        _tenant->route("GET", QString::fromLatin1(k.list), [record, listKey = std::string(k.listKey)](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{listKey, Json::array({record})}, {"total", 1}});
        });
        exec(QString::fromLatin1(k.insertDocument), {QString::number(serverId)});
        // The line the device wrote: the same product, with the field the server does not carry.
        const QString table = QString::fromLatin1(k.lineTable);
        const QString lineColumns = QString::fromLatin1(k.lineColumns);
        const qsizetype split = lineColumns.indexOf(QStringLiteral(") VALUES ("));
        exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + QString::fromLatin1(k.parent)
                 + QStringLiteral(", product_id, ") + column + QStringLiteral(", ") + lineColumns.left(split)
                 + QStringLiteral(") VALUES ('l-1', 'd-1', 'p-1', ?, ") + lineColumns.mid(split + 10) + QLatin1Char(')'),
             {kept});

        const auto done = pullDocuments(kind);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        // The column is one of the table's, named by the test's own rows.
        const auto lines = rows(QStringLiteral("SELECT quantity_field, CAST(") + column + QStringLiteral(" AS TEXT) AS kept FROM (SELECT *, ")
                                    + (table == u"goods_received_note_items" ? QStringLiteral("quantity_received")
                                       : table == u"stock_take_items"        ? QStringLiteral("system_quantity")
                                                                             : QStringLiteral("quantity"))
                                    + QStringLiteral(" AS quantity_field FROM ") + table + QStringLiteral(" WHERE ")
                                    + QString::fromLatin1(k.parent) + QStringLiteral(" = 'd-1')"));
        QCOMPARE(lines.size(), size_t(1));
        QCOMPARE(lines[0].read<double>(u"quantity_field"), 2.0); // the server's line was written
        QCOMPARE(lines[0].readNullable<QString>(u"kept"), std::optional<QString>(kept));
    }

    // A document the device made comes back with lines that carry nothing but their product: every
    // field the line kind's description holds is what the device typed, and so is each field the
    // pulls kept before the description gave the list (the row's own list, besides the variant).
    void everyDescribedLineFieldIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("lineType");
        QTest::addColumn<QStringList>("keptBefore");
        QTest::newRow("purchase order") << "purchase_orders" << "purchase_order_line"
                                        << QStringList{"tax", "discount", "unit_id", "conversion_factor", "unit_quantity",
                                                       "received_quantity", "qty_invoiced", "total"};
        QTest::newRow("goods receipt") << "goods_received_notes" << "grn_line"
                                       << QStringList{"quantity_rejected", "batch_number", "expiry_date"};
        QTest::newRow("purchase invoice") << "purchase_invoices" << "purchase_invoice_line"
                                          << QStringList{"purchase_order_item_id", "tax_rate", "discount", "total", "warehouse_id",
                                                         "batch_number", "expiry_date", "manufacture_date"};
        QTest::newRow("sales return") << "sales_returns" << "sales_return_line"
                                      << QStringList{"product_name", "unit_price", "tax", "discount", "total", "purchase_price"};
        QTest::newRow("purchase return") << "purchase_returns" << "purchase_return_line"
                                         << QStringList{"product_name", "unit_price", "tax", "discount", "total"};
        QTest::newRow("stock take") << "stock_takes" << "stock_take_line" << QStringList{"product_name", "notes"};
        QTest::newRow("stock transfer") << "stock_transfers" << "stock_transfer_line" << QStringList{"product_name", "unit_cost"};
        QTest::newRow("opening inventory") << "opening_inventories" << "opening_invoice_line"
                                           << QStringList{"unit_cost", "notes", "warehouse_id", "batch_number", "expiry_date",
                                                          "manufacture_date"};
    }
    void everyDescribedLineFieldIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, lineType);
        QFETCH(QStringList, keptBefore);
        addProduct(QStringLiteral("p-1"), QStringLiteral("701"));
        exec(QStringLiteral("INSERT INTO product_variants (id, product_id, name, server_id) VALUES ('v-1', 'p-1', 'Red', '801')"));
        exec(QStringLiteral("INSERT INTO units (id, server_id, name) VALUES ('u-box', '61', 'Box')"));
        addWarehouse(QStringLiteral("w-1"), QStringLiteral("31"));
        addWarehouse(QStringLiteral("w-2"), QStringLiteral("32"));
        const LineKind &k = lineKinds().at(kind);
        const QString table = QString::fromLatin1(k.lineTable);
        const SyncRecordFields *described = SyncEntityRegistry::recordFields(lineType);
        QVERIFY(described);
        QCOMPARE(QString::fromLatin1(described->table), table);

        // The device's line: every described field but the product holds a value no pull writes for
        // a line that lacks it (a day a migration adds is its text, a typed one its seconds).
        std::map<QString, QString> declared;
        for (const QueryRow &column : rows(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
            declared[column.read<QString>(u"name")] = column.read<QString>(u"type").toUpper();
        QStringList columns{QStringLiteral("variant_id")};
        SqlArgs values{QStringLiteral("v-1")};
        int n = 0;
        for (const SyncRecordField &f : described->fields) {
            const QString column = QString::fromLatin1(f.column);
            if (column == u"product_id" || column == u"variant_id")
                continue;
            QVERIFY2(declared.count(column), qPrintable(column));
            ++n;
            columns << column;
            switch (f.kind) {
            case WireKind::Link:
                QVERIFY2(QByteArray(f.linkTable) == "warehouses" || QByteArray(f.linkTable) == "units", f.linkTable);
                values.push_back(QByteArray(f.linkTable) == "warehouses" ? QStringLiteral("w-1") : QStringLiteral("u-box"));
                break;
            case WireKind::Date:
            case WireKind::Moment:
                if (declared[column].contains(QStringLiteral("INT")))
                    values.push_back(qint64(1798761600 + n * 86400));
                else
                    values.push_back(QDate(2027, 1, 1).addDays(n).toString(Qt::ISODate));
                break;
            case WireKind::Whole:
                values.push_back(qint64(6 + n));
                break;
            case WireKind::Money:
            case WireKind::Quantity:
            case WireKind::Number:
                values.push_back(2.25 + n);
                break;
            default:
                values.push_back(QString(QStringLiteral("kept ") + column));
            }
        }
        QString marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks += QStringLiteral(", ?");
        exec(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (id, ") + QString::fromLatin1(k.parent)
                 + QStringLiteral(", product_id, ") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ('l-1', 'd-1', 'p-1'")
                 + marks + QLatin1Char(')'),
             values);
        const qint64 serverId = 9200;
        exec(QString::fromLatin1(k.insertDocument), {QString::number(serverId)});
        // The columns come from the description and the table's own names.
        const auto lineAsText = [&] {
            QStringList cast;
            for (const QString &column : columns)
                cast << QStringLiteral("CAST(") + column + QStringLiteral(" AS TEXT) AS ") + column;
            return rows(QStringLiteral("SELECT id, ") + cast.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table
                            + QStringLiteral(" WHERE ") + QString::fromLatin1(k.parent) + QStringLiteral(" = 'd-1'"));
        };
        const std::vector<QueryRow> typed = lineAsText();
        QCOMPARE(typed.size(), size_t(1));

        // The server's list, in the shape its pull reads, with the line naming its product alone.
        Json record = k.header;
        record["id"] = serverId;
        record["items"] = Json::array({Json{{"product_id", 701}}});
        record["updated_at"] = "2026-03-01T00:00:00.000000Z";
        _tenant->route("GET", QString::fromLatin1(k.list), [record, listKey = std::string(k.listKey)](const RecordedRequest &) {
            return ScriptedResponse::json(200, Json{{listKey, Json::array({record})}, {"total", 1}});
        });
        const auto done = pullDocuments(kind);
        QVERIFY2(!done.failed(), qPrintable(done.message));

        const std::vector<QueryRow> pulled = lineAsText();
        QCOMPARE(pulled.size(), size_t(1));
        QVERIFY2(pulled[0].read<QString>(u"id") != u"l-1", "the pull did not write the server's line");
        QStringList held = keptBefore;
        held << QStringLiteral("variant_id");
        for (const HeldLines::Field &field : heldLineFields(lineType))
            held << field.column;
        held.removeDuplicates();
        QStringList lost;
        for (const QString &column : held) {
            QVERIFY2(columns.contains(column), qPrintable(column + QStringLiteral(" is not a described field")));
            const std::optional<QString> before = typed[0].readNullable<QString>(column);
            const std::optional<QString> after = pulled[0].readNullable<QString>(column);
            if (before != after)
                lost << column + QStringLiteral(": typed ") + before.value_or(QStringLiteral("<null>")) + QStringLiteral(", pulled ")
                            + after.value_or(QStringLiteral("<null>"));
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
        // A document whose total the server left out adds up what its lines hold.
        if (kind == u"opening_inventories")
            QCOMPARE(QString::number(single(QStringLiteral("SELECT total_value FROM opening_inventories WHERE id = 'd-1'")).read<double>(u"total_value")),
                     typed[0].read<QString>(u"total_cost"));
    }

    // ---- supplier payments ----

    // A payment the server holds as reversed is a deleted one on a device that never held it, and
    // one the server restores (a deletion time of null) comes back.
    void supplierPaymentReversalComesDown_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<bool>("heldAsDeleted"); // the local row is reversed before the pull
        QTest::addColumn<bool>("deleted");
        QTest::newRow("reversed, never held") << R"({"status":"reversed"})" << false << true;
        QTest::newRow("deleted at a time, never held") << R"({"deleted_at":"2026-02-01T10:00:00Z"})" << false << true;
        QTest::newRow("posted, never held") << R"({"status":"posted"})" << false << false;
        QTest::newRow("reversed here, the server silent") << R"({})" << true << true;
        QTest::newRow("reversed here, the server restores it") << R"({"deleted_at":null})" << true << false;
    }
    void supplierPaymentReversalComesDown()
    {
        QFETCH(QString, fields);
        QFETCH(bool, heldAsDeleted);
        QFETCH(bool, deleted);
        addContact(QStringLiteral("c-12"), QStringLiteral("12"));
        addAccount(QStringLiteral("a-cash"), QStringLiteral("3"));
        Json record{{"payment_number", "PAY-7"}, {"supplier_id", 12}, {"account_id", 3}, {"amount", 40}};
        const Json given = parseJson(fields).value_or(Json::object());
        for (const auto &[key, value] : given.items())
            record[key] = value;
        const QString serverId = serverRecord(kPayments, record);
        if (heldAsDeleted)
            exec(QStringLiteral("INSERT INTO supplier_payments (id, server_id, payment_number, supplier_id, payment_account_id, amount, "
                                "synced, deleted_at) VALUES ('sp-local', ?, 'PAY-7', 'c-12', 'a-cash', 40, 1, 9)"),
                 {serverId});

        const auto done = pull(kPayments);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow row = single(QStringLiteral("SELECT deleted_at FROM supplier_payments WHERE server_id = ?"), {serverId});
        QCOMPARE(row.readNullable<qint64>(u"deleted_at").has_value(), deleted);
    }

    // A payment's references: its supplier and account must be local, its invoice and voucher are
    // linked when they are; a local payment of the same number is updated in place.
    void supplierPaymentReferences()
    {
        addContact(QStringLiteral("c-12"), QStringLiteral("12"));
        addAccount(QStringLiteral("a-cash"), QStringLiteral("3"));
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number) VALUES ('pi-1', '40', 'PI-1')"));
        exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date, total_amount) "
                            "VALUES ('v-1', '60', 'V-1', 'PV', 0, 5)"));
        exec(QStringLiteral("INSERT INTO supplier_payments (id, payment_number, supplier_id, payment_account_id, amount, created_at, "
                            "deleted_at) VALUES ('sp-local', 'PAY-1', 'c-12', 'a-cash', 5, 7, 9)"));
        const QString adopted = serverRecord(kPayments, {{"payment_number", "PAY-1"}, {"supplier_id", 12}, {"account_id", 3},
                                                         {"amount", "75.5"}, {"purchase_invoice_id", 40}, {"voucher_id", 60}});
        const QString unknownInvoice = serverRecord(kPayments, {{"contact_id", "12"}, {"payment_account_id", 3},
                                                                {"purchase_invoice_id", 41}, {"voucher_id", "null"}});
        const QString nullInvoice = serverRecord(kPayments, {{"contact_id", 12}, {"account_id", 3}, {"purchase_invoice_id", "null"},
                                                             {"payment_method", "bank"}});
        const QString noAccount = serverRecord(kPayments, {{"contact_id", 12}, {"account_id", 4}});
        DebugLogCapture log;

        const auto done = pull(kPayments);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(count(QStringLiteral("supplier_payments")), qint64(3));
        const QueryRow local = single(QStringLiteral("SELECT * FROM supplier_payments WHERE id = 'sp-local'"));
        QCOMPARE(local.read<QString>(u"server_id"), adopted);
        QCOMPARE(local.read<double>(u"amount"), 75.5);
        QCOMPARE(local.read<QString>(u"payment_method"), QStringLiteral("cash"));
        QCOMPARE(local.readNullable<QString>(u"purchase_invoice_id"), std::optional<QString>(QStringLiteral("pi-1")));
        QCOMPARE(local.readNullable<QString>(u"voucher_id"), std::optional<QString>(QStringLiteral("v-1")));
        // Reversed here (a payment's reversal deletes it on the device): a server that says
        // nothing of it leaves the reversal standing.
        QCOMPARE(local.readNullable<qint64>(u"deleted_at"), std::optional<qint64>(9));
        QCOMPARE(local.read<qint64>(u"created_at"), qint64(7));
        const QueryRow unknown = single(QStringLiteral("SELECT * FROM supplier_payments WHERE server_id = ?"), {unknownInvoice});
        QCOMPARE(unknown.read<QString>(u"supplier_id"), QStringLiteral("c-12"));
        QCOMPARE(unknown.read<QString>(u"payment_number"), unknownInvoice);
        QCOMPARE(unknown.readNullable<QString>(u"purchase_invoice_id"), std::nullopt);
        QCOMPARE(unknown.readNullable<QString>(u"voucher_id"), std::nullopt);
        QCOMPARE(single(QStringLiteral("SELECT * FROM supplier_payments WHERE server_id = ?"), {nullInvoice})
                     .readNullable<QString>(u"purchase_invoice_id"),
                 std::nullopt);
        QVERIFY(log.contains(QStringLiteral("syncSupplierPayments: skip ") + noAccount
                             + QStringLiteral(" — FK not yet synced (supplier=12, account=4)")));
        QVERIFY2(log.contains(QStringLiteral("DataSync: synced 3/4 supplier payments (delta=false)")), qPrintable(log.lines().join(QLatin1Char('\n'))));
        // The payment whose invoice is not here yet holds the cursor below it, so the next pull
        // reads it again and links the invoice once it has come.
        const std::optional<QString> after = cursor(kPayments.store);
        QVERIFY(!after || *after < changedAt(kPayments, unknownInvoice));
    }

    // A link the pull cannot resolve (its voucher or invoice is not here yet) is never emptied; one
    // it can names the local row, found by server id beyond the map the run read first; a new
    // payment names the server's voucher until the device holds it.
    void supplierPaymentLinksAreNeverEmptiedByAPull()
    {
        addContact(QStringLiteral("c-12"), QStringLiteral("12"));
        addAccount(QStringLiteral("a-cash"), QStringLiteral("3"));
        exec(QStringLiteral("INSERT INTO purchase_invoices (id, server_id, invoice_number) VALUES ('pi-1', '40', 'PI-1')"));
        const QString linked = serverRecord(kPayments, {{"supplier_id", 12}, {"account_id", 3}, {"purchase_invoice_id", 41},
                                                        {"voucher_id", 99}});
        exec(QStringLiteral("INSERT INTO supplier_payments (id, server_id, supplier_id, payment_account_id, amount, purchase_invoice_id, "
                            "voucher_id, synced) VALUES ('sp-1', ?, 'c-12', 'a-cash', 5, 'pi-1', 'v-local', 1)"),
                {linked});
        const QString fresh = serverRecord(kPayments, {{"supplier_id", 12}, {"account_id", 3}, {"voucher_id", 98}});

        QVERIFY(!pull(kPayments).failed());
        QCOMPARE(single(QStringLiteral("SELECT purchase_invoice_id || ' ' || voucher_id AS links FROM supplier_payments WHERE id = 'sp-1'"))
                     .read<QString>(u"links"),
                 QStringLiteral("pi-1 v-local"));
        QCOMPARE(single(QStringLiteral("SELECT voucher_id FROM supplier_payments WHERE server_id = ?"), {fresh}).read<QString>(u"voucher_id"),
                 QStringLiteral("98"));

        // The vouchers come down; the server touches both payments again.
        exec(QStringLiteral("INSERT INTO vouchers (id, server_id, voucher_number, type, voucher_date) VALUES ('v-99', '99', 'PV-99', 'PV', 0), "
                            "('v-98', '98', 'PV-98', 'PV', 0)"));
        QVERIFY(store(kPayments).update(linked.toLongLong(), Json{{"notes", "again"}}));
        QVERIFY(store(kPayments).update(fresh.toLongLong(), Json{{"notes", "again"}}));
        QVERIFY(!pull(kPayments).failed());
        QCOMPARE(single(QStringLiteral("SELECT voucher_id FROM supplier_payments WHERE id = 'sp-1'")).read<QString>(u"voucher_id"),
                 QStringLiteral("v-99"));
        QCOMPARE(single(QStringLiteral("SELECT voucher_id FROM supplier_payments WHERE server_id = ?"), {fresh}).read<QString>(u"voucher_id"),
                 QStringLiteral("v-98"));
    }

    // A run that writes no payment keeps the cursor and says why.
    void supplierPaymentsAllSkippedKeepTheCursor()
    {
        setCursor(kPayments.store, kStored);
        serverRecord(kPayments, {{"contact_id", 12}, {"account_id", 3}});
        DebugLogCapture log;

        const auto done = pull(kPayments);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(cursor(kPayments.store), std::optional<QString>(kStored));
        QVERIFY(log.contains(QStringLiteral("DataSync: supplier payments — no rows processed, keeping cursor at ") + kStored
                             + QStringLiteral(" so FK-blocked items retry on next sync")));
        QVERIFY(log.contains(QStringLiteral("DataSync: synced 0/1 supplier payments (delta=true)")));
    }

    // ---- payroll ----

    // A payroll's lines are matched by employee: a server-known line of an employee the server no
    // longer lists goes, a line the device made stays, a listed employee's line is updated in place
    // or added. A line whose employee is not local is left out and holds the cursor.
    void payrollLinesFollowTheEmployees()
    {
        for (const char *e : {"a", "b", "c", "d"})
            addContact(QStringLiteral("e-") + QLatin1String(e), QString::number(e[0] - 'a' + 1));
        setCursor(kPayrolls.store, kStored);
        const QString serverId = serverRecord(
            kPayrolls, {{"reference", "PAY-2026-02"},
                        {"total", 300},
                        {"items",
                         {{{"id", 71}, {"admin_id", 1}, {"basic_salary", 100}, {"net_salary", 90}, {"days_worked", "20"}},
                          {{"id", 72}, {"admin_id", 99}, {"contact_id", 2}, {"base_salary", 200}, {"net_salary", 200}},
                          {{"id", 73}, {"admin_id", 98}}}}});
        exec(QStringLiteral("INSERT INTO payrolls (id, server_id, reference, month, year, created_at) VALUES ('pr-1', ?, 'OLD', 2, 2026, 7)"),
             {serverId});
        exec(QStringLiteral("INSERT INTO payroll_items (id, server_id, payroll_id, contact_id, base_salary, net_salary) VALUES "
                            "('li-a', '61', 'pr-1', 'e-a', 1, 1), ('li-c', '63', 'pr-1', 'e-c', 1, 1), "
                            "('li-d', NULL, 'pr-1', 'e-d', 1, 1)"));
        DebugLogCapture log;

        const auto done = pull(kPayrolls);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        const QueryRow payroll = single(QStringLiteral("SELECT * FROM payrolls WHERE id = 'pr-1'"));
        QCOMPARE(payroll.read<QString>(u"reference"), QStringLiteral("PAY-2026-02"));
        QCOMPARE(payroll.read<qint64>(u"month"), qint64(1));
        QCOMPARE(payroll.read<qint64>(u"year"), qint64(2026));
        QCOMPARE(payroll.read<double>(u"total_amount"), 300.0);
        QCOMPARE(payroll.read<qint64>(u"created_at"), qint64(7));
        QStringList lines;
        for (const QueryRow &line : rows(QStringLiteral("SELECT * FROM payroll_items WHERE payroll_id = 'pr-1' ORDER BY contact_id")))
            lines << line.read<QString>(u"contact_id") + QLatin1Char(':') + line.read<QString>(u"id").left(4) + QLatin1Char(':')
                         + line.readNullable<QString>(u"server_id").value_or(QStringLiteral("-")) + QLatin1Char(':')
                         + QString::number(line.read<double>(u"base_salary")) + QLatin1Char(':')
                         + QString::number(line.read<qint64>(u"days_worked"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("e-a:li-a:71:100:20"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("e-b:")) && lines[1].endsWith(QStringLiteral(":72:200:0")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("e-d:li-d:-:1:0"));
        QCOMPARE(cursor(kPayrolls.store), std::optional<QString>(kStored));
        QVERIFY2(log.contains(QStringLiteral("DataSync: payroll — 1 child items were skipped (contact FK not yet synced); keeping cursor at ")
                              + kStored + QStringLiteral(" so next sync retries them")),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        QVERIFY(log.contains(QStringLiteral("DataSync: synced 1 payrolls (delta=true)")));
    }

    // One request of at most 500 payrolls: when the server has more, the cursor stops before the
    // last time read, so the next pull brings the rest; a list not in the order of its changes
    // leaves the cursor where it was.
    // A server that works a day's pay out may send it unrounded: the device keeps the payroll's
    // money at the base currency's places, the net and the total as the till itself works them out.
    void payrollMoneyIsKeptAtTheCurrencysPlaces_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("net");
        QTest::newRow("three places") << 3 << 4222.208;
        QTest::newRow("two places") << 2 << 4222.21;
    }
    void payrollMoneyIsKeptAtTheCurrencysPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, net);
        exec(QStringLiteral("INSERT INTO currencies (id, currency_code, name, currency_symbol, exchange_rate, is_base, decimal_places) "
                            "VALUES ('cur-1', 'XXX', 'Base', 'X', 1, 1, ?)"),
             {places});
        addContact(QStringLiteral("e-a"), QStringLiteral("1"));
        const QString serverId = serverRecord(kPayrolls, {{"reference", "PAY-2026-03"},
                                                          {"month", 3},
                                                          {"year", 2026},
                                                          {"total_amount", 4222.208333333334},
                                                          {"items", {{{"id", 71}, {"contact_id", 1}, {"basic_salary", 4500},
                                                                      {"deductions", 277.791666666666}, {"net_salary", 4222.208333333334}}}}});
        const auto done = pull(kPayrolls);
        QVERIFY2(!done.failed(), qPrintable(done.message));
        QCOMPARE(single(QStringLiteral("SELECT total_amount FROM payrolls WHERE server_id = ?"), {serverId}).read<double>(u"total_amount"), net);
        const QueryRow line = single(QStringLiteral("SELECT net_salary, deductions FROM payroll_items"));
        QCOMPARE(line.read<double>(u"net_salary"), net);
        QCOMPARE(line.read<double>(u"deductions"), places == 3 ? 277.792 : 277.79);
    }

    void payrollCappedPageNeverSkipsUnreadRows()
    {
        for (int i = 0; i < 501; ++i)
            serverRecord(kPayrolls, {{"month", 1 + i % 12}, {"year", 2000 + i / 12}});
        const std::vector<Json> all = store(kPayrolls).records();

        const auto first = pull(kPayrolls);
        QVERIFY2(!first.failed(), qPrintable(first.message));
        QCOMPARE(count(QStringLiteral("payrolls")), qint64(500));
        QCOMPARE(_tenant->requestsTo(listPath(kPayrolls)).first().query.queryItemValue(QStringLiteral("limit")), QStringLiteral("500"));
        QCOMPARE(cursor(kPayrolls.store), std::optional<QString>(text(all[498]["updated_at"])));

        const auto second = pull(kPayrolls);
        QVERIFY2(!second.failed(), qPrintable(second.message));
        QCOMPARE(count(QStringLiteral("payrolls")), qint64(501));
        QCOMPARE(cursor(kPayrolls.store), std::optional<QString>(text(all[500]["updated_at"])));

        // Newest first: nothing says where the unread rows lie.
        exec(QStringLiteral("DELETE FROM payrolls"));
        setCursor(kPayrolls.store, kStored);
        script(kPayrolls, [all](int) {
            Json list = Json::array();
            for (size_t i = all.size() - 1; list.size() < 500; --i)
                list.push_back(all[i]);
            return Json{{"payrolls", list}};
        });
        const auto reversed = pull(kPayrolls);
        QVERIFY2(!reversed.failed(), qPrintable(reversed.message));
        QCOMPARE(count(QStringLiteral("payrolls")), qint64(500));
        QCOMPARE(cursor(kPayrolls.store), std::optional<QString>(kStored));
    }
};

VELMORA_TEST_GUILESS_MAIN(DocumentPullsTest)
#include "tst_document_pulls.moc"
