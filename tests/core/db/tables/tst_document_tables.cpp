// The sales, purchase, return and stock document tables: what a bare insert stores, which columns
// an insert must carry, the columns and indexes added by SQL text, the text form and the hash of
// their rows, and the placeholder numbers of documents that the number pool could not serve.
#include "core/db/app_database.h"
#include "core/db/document_placeholders.h"
#include "core/platform/json.h"
#include "../database_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

// A fixed, whole-second local date-time for required date-time columns.
const QDateTime kDay = QDateTime::fromSecsSinceEpoch(1'714'572'187);
// The same instant as kDay, in milliseconds: 1'714'572'187 s times 1000. Rows give date-times in
// JSON as epoch milliseconds, so this number is what a column filled with kDay must read back as.
// The two constants have to be changed together.
constexpr qint64 kDayMs = 1'714'572'187'000;

// One document table, reached through its accessor on the database object.
struct DocumentTable {
    // Not owned: it points at the schema that the table class hands out by reference. The tests
    // take the table name, the column list and the SQL-only columns and indexes from it.
    const TableSchema *schema = nullptr;
    // Inserts a row with the required columns alone.
    std::function<void(AppDatabase &, QString id)> insertBare;
    // Reads the table with getSingle, so the caller must have left exactly one row in it.
    std::function<Json(AppDatabase &)> readOnlyRow;
    // Inserts a partial row with every column absent; yields the failing fields.
    std::function<QStringList(AppDatabase &)> insertEmpty;
};

// The accessor is a pointer to a member function of AppDatabase given as a template argument. The
// lambdas in documentTable can therefore use it without capturing it. It must return a reference,
// as the result binds to auto &.
template <auto accessor> auto &tableOf(AppDatabase &db)
{
    return (db.*accessor)();
}

// Hides the table, row and companion types of one table behind std::function members, so that
// tables of different types fit in one test data column. Only the accessor is written out at the
// call; Companion is deduced from the function passed as bare.
template <auto accessor, typename Companion> DocumentTable documentTable(Companion (*bare)(QString id))
{
    using Table = std::remove_reference_t<decltype(tableOf<accessor>(std::declval<AppDatabase &>()))>;
    // Stops the build when an accessor is paired with the wrong function, for example orders with
    // bareOrderItem.
    static_assert(std::is_same_v<typename Table::Companion, Companion>);
    DocumentTable t;
    t.schema = &Table::tableSchema();
    // The insert states only the columns that bare fills in; the others are left to the defaults,
    // which is what the default test measures.
    t.insertBare = [bare](AppDatabase &db, QString id) { result(db.into(tableOf<accessor>(db)).insert(bare(std::move(id)))); };
    t.readOnlyRow = [](AppDatabase &db) { return result(db.select(tableOf<accessor>(db)).getSingle()).toJson(); };
    t.insertEmpty = [](AppDatabase &db) {
        QStringList fields;
        // Companion{} has no field set, so the insert is expected to be refused. The refusal is
        // kept in the outcome instead of leaving the lambda as an exception.
        auto o = outcome(db.into(tableOf<accessor>(db)).insert(Companion{}));
        // An accepted insert yields a marker text, so that the comparison with the required fields
        // fails and shows why.
        if (!o.failed())
            return QStringList{QStringLiteral("<inserted>")};
        // The error is held as an exception pointer, and rethrowing it is the way to learn its
        // type. InvalidDataException gives the field names in the order it reports them; another
        // std::exception becomes one marked text that cannot equal a list of field names.
        try {
            std::rethrow_exception(o.error);
        } catch (const InvalidDataException &e) {
            for (const auto &f : e.failures())
                fields << f.field;
        } catch (const std::exception &e) {
            fields << QStringLiteral("<other error> ") + QString::fromUtf8(e.what());
        }
        return fields;
    };
    return t;
}

OrdersCompanion bareOrder(QString id) { return OrdersCompanion::insert(id, 12.5); }
OrderItemsCompanion bareOrderItem(QString id)
{
    // The ids "o1" and "p1" name parents that the tests do not insert. The insert of a line
    // therefore succeeds only while references to parents are not enforced; the same holds for the
    // other line functions below.
    return OrderItemsCompanion::insert(id, QStringLiteral("o1"), QStringLiteral("p1"), QStringLiteral("Tea"), 2.0, 3.5);
}
PurchaseOrdersCompanion barePurchaseOrder(QString id)
{
    return PurchaseOrdersCompanion::insert(id, QStringLiteral("PO-1"), QStringLiteral("s1"), kDay);
}
PurchaseOrderItemsCompanion barePurchaseOrderItem(QString id)
{
    // Quantity 4.0 times unit price 2.5 gives the total of 10.0. The total is a required column of
    // its own and is passed in, not worked out by the insert.
    return PurchaseOrderItemsCompanion::insert(id, QStringLiteral("po1"), QStringLiteral("p1"), 4.0, 2.5, 10.0);
}
StockTakesCompanion bareStockTake(QString id) { return StockTakesCompanion::insert(id, QStringLiteral("ST-1"), kDay); }
StockTakeItemsCompanion bareStockTakeItem(QString id)
{
    return StockTakeItemsCompanion::insert(id, QStringLiteral("st1"), QStringLiteral("p1"), QStringLiteral("Tea"), 7.0);
}
SalesReturnsCompanion bareSalesReturn(QString id) { return SalesReturnsCompanion::insert(id, QStringLiteral("SR-1"), kDay); }
SalesReturnItemsCompanion bareSalesReturnItem(QString id)
{
    return SalesReturnItemsCompanion::insert(id, QStringLiteral("sr1"), QStringLiteral("p1"), QStringLiteral("Tea"), 1.0,
                                             3.5, 3.5);
}
PurchaseReturnsCompanion barePurchaseReturn(QString id)
{
    return PurchaseReturnsCompanion::insert(id, QStringLiteral("PR-1"), kDay);
}
// Writers of purchase return lines build the general form; an empty product name is accepted.
PurchaseReturnItemsCompanion barePurchaseReturnItem(QString id)
{
    // Fields not named here, such as the variant, the tax and the discount, stay absent and take
    // their defaults. Designated initializers must follow the order in which the companion
    // declares its fields.
    return {.id = id,
            .purchaseReturnId = QStringLiteral("pr1"),
            .productId = QStringLiteral("p1"),
            .productName = QString(),
            .quantity = 1.0,
            .unitPrice = 3.5,
            .total = 3.5};
}
// A pulled note whose order and supplier are not held locally keeps empty references.
GoodsReceivedNotesCompanion bareGoodsReceivedNote(QString id)
{
    // Both references are required, so they are passed although they are empty. QString() is a
    // null string in Qt, yet the expected JSON has "" and not null for them.
    return GoodsReceivedNotesCompanion::insert(id, QStringLiteral("GRN-1"), QString(), QString(), kDay);
}
GoodsReceivedNoteItemsCompanion bareGoodsReceivedNoteItem(QString id)
{
    // The received quantity is a whole number here, unlike the real quantities of the other line
    // tables, and so appears in JSON as 5 and not 5.0.
    return GoodsReceivedNoteItemsCompanion::insert(id, QStringLiteral("g1"), QStringLiteral("p1"), 5);
}
// The invoice date is not passed although it can't be null: it defaults to the time of the insert,
// which the expected JSON marks with "<now>".
PurchaseInvoicesCompanion barePurchaseInvoice(QString id) { return PurchaseInvoicesCompanion::insert(id, QStringLiteral("PI-1")); }
PurchaseInvoiceItemsCompanion barePurchaseInvoiceItem(QString id)
{
    return PurchaseInvoiceItemsCompanion::insert(id, QStringLiteral("pi1"), QStringLiteral("p1"), 2.0, 5.0, 10.0);
}
StockTransfersCompanion bareStockTransfer(QString id)
{
    return StockTransfersCompanion::insert(id, QStringLiteral("TRF-1"), QStringLiteral("w1"), QStringLiteral("w2"), kDay);
}
StockTransferItemsCompanion bareStockTransferItem(QString id)
{
    return StockTransferItemsCompanion::insert(id, QStringLiteral("t1"), QStringLiteral("p1"), 2.0);
}

QStringList words(const char *text)
{
    // Splits at spaces and drops empty parts, so "id orderAmount" gives two names and a doubled
    // space adds none. Long lists made of several literals need the space at the end of each
    // piece, or two names would run together.
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Every document table with: the fields an insert must carry, the JSON of a bare insert read back
// ("<now>" where the insert time goes, the date-times of kDay as kDayMs) and the nullable fields.
void addDocumentTables()
{
    // The columns are declared before the first row, and each row must supply its values in this
    // order. A test may fetch only the columns it needs.
    QTest::addColumn<DocumentTable>("table");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("nullable");

    const auto row = [](const char *name, DocumentTable table, const char *required, const char *json,
                        const char *nullable) {
        // DAY stands in the text without quotes and is replaced by a number: "returnDate":DAY
        // becomes "returnDate":1714572187000. Before that the text is not valid JSON. The
        // replacement acts on the whole text, so DAY must not occur in a key or another value.
        QString expected = QString::fromUtf8(json);
        expected.replace(QStringLiteral("DAY"), QString::number(kDayMs));
        QTest::newRow(name) << table << words(required) << expected << words(nullable);
    };

    // In each row the JSON keys, the required fields and the nullable fields must follow the
    // column order of the table, because they are compared as ordered text or lists. A column
    // added to a table must be added here at its place, and to the last list too if it is
    // nullable.
    row("orders", documentTable<&AppDatabase::orders>(bareOrder), "id orderAmount",
        R"({"id":"d1","serverId":null,"orderAmount":12.5,"totalTax":0.0,"totalDiscount":0.0,"orderStatus":"pending",)"
        R"("returnStatus":"none","returnedAt":null,"paymentMethod":"cash","customerId":null,"couponCode":null,)"
        R"("couponDiscount":0.0,"paidAmount":0.0,"source":"pos","currencyId":null,"exchangeRate":null,"synced":false,)"
        R"("createdAt":"<now>"})",
        "serverId returnedAt customerId couponCode currencyId exchangeRate");
    row("order_items", documentTable<&AppDatabase::orderItems>(bareOrderItem),
        "id orderId productId productName quantity price",
        R"({"id":"d1","orderId":"o1","productId":"p1","variantId":null,"productName":"Tea","quantity":2.0,"price":3.5,)"
        R"("purchasePrice":0.0,"tax":0.0,"discount":0.0,"unitId":null,"unitQuantity":null,"conversionFactor":null})",
        "variantId unitId unitQuantity conversionFactor");
    // A new order starts at version 1, not 0. Both createdAt and updatedAt take the insert time,
    // and each is checked against the time range on its own.
    row("purchase_orders", documentTable<&AppDatabase::purchaseOrders>(barePurchaseOrder), "id poNumber supplierId date",
        R"({"id":"d1","serverId":null,"poNumber":"PO-1","supplierId":"s1","status":"draft","invoiceStatus":"no",)"
        R"("date":DAY,"expectedDate":null,"notes":null,"totalAmount":0.0,"version":1,"synced":false,)"
        R"("createdAt":"<now>","updatedAt":"<now>"})",
        "serverId expectedDate notes");
    row("purchase_order_items", documentTable<&AppDatabase::purchaseOrderItems>(barePurchaseOrderItem),
        "id purchaseOrderId productId quantity unitPrice total",
        R"({"id":"d1","purchaseOrderId":"po1","productId":"p1","variantId":null,"quantity":4.0,"unitPrice":2.5,)"
        R"("tax":0.0,"discount":0.0,"total":10.0,"receivedQuantity":0.0,"qtyInvoiced":0.0,"unitId":null,)"
        R"("unitQuantity":null,"conversionFactor":null,"version":1,"synced":false})",
        "variantId unitId unitQuantity conversionFactor");
    row("stock_takes", documentTable<&AppDatabase::stockTakes>(bareStockTake), "id reference date",
        R"({"id":"d1","serverId":null,"reference":"ST-1","status":"draft","notes":null,"date":DAY,"scopeType":"full",)"
        R"("scopeValue":null,"synced":false,"createdAt":"<now>","deletedAt":null})",
        "serverId notes scopeValue deletedAt");
    row("stock_take_items", documentTable<&AppDatabase::stockTakeItems>(bareStockTakeItem),
        "id stockTakeId productId productName systemQuantity",
        R"({"id":"d1","stockTakeId":"st1","productId":"p1","variantId":null,"productName":"Tea","systemQuantity":7.0,)"
        R"("countedQuantity":0.0,"variance":0.0,"notes":null,"synced":false,"countedAt":null})",
        "variantId notes countedAt");
    row("sales_returns", documentTable<&AppDatabase::salesReturns>(bareSalesReturn), "id returnNumber returnDate",
        R"({"id":"d1","serverId":null,"returnNumber":"SR-1","orderId":null,"contactId":null,"returnDate":DAY,)"
        R"("status":"draft","totalAmount":0.0,"taxAmount":0.0,"reason":null,"notes":null,"refundMethod":"cash",)"
        R"("voucherId":null,"synced":false,"createdAt":"<now>"})",
        "serverId orderId contactId reason notes voucherId");
    row("sales_return_items", documentTable<&AppDatabase::salesReturnItems>(bareSalesReturnItem),
        "id salesReturnId productId productName quantity unitPrice total",
        R"({"id":"d1","salesReturnId":"sr1","productId":"p1","variantId":null,"productName":"Tea","quantity":1.0,)"
        R"("unitPrice":3.5,"purchasePrice":0.0,"tax":0.0,"discount":0.0,"total":3.5})",
        "variantId");
    row("purchase_returns", documentTable<&AppDatabase::purchaseReturns>(barePurchaseReturn), "id returnNumber returnDate",
        R"({"id":"d1","serverId":null,"returnNumber":"PR-1","purchaseInvoiceId":null,"contactId":null,)"
        R"("returnDate":DAY,"status":"draft","totalAmount":0.0,"taxAmount":0.0,"reason":null,"notes":null,)"
        R"("voucherId":null,"synced":false,"createdAt":"<now>"})",
        "serverId purchaseInvoiceId contactId reason notes voucherId");
    // The product name is a required column here and is stored as the empty text that the insert
    // passes.
    row("purchase_return_items", documentTable<&AppDatabase::purchaseReturnItems>(barePurchaseReturnItem),
        "id purchaseReturnId productId productName quantity unitPrice total",
        R"({"id":"d1","purchaseReturnId":"pr1","productId":"p1","variantId":null,"productName":"","quantity":1.0,)"
        R"("unitPrice":3.5,"tax":0.0,"discount":0.0,"total":3.5})",
        "variantId");
    row("goods_received_notes", documentTable<&AppDatabase::goodsReceivedNotes>(bareGoodsReceivedNote),
        "id grnNumber purchaseOrderId supplierId receivedDate",
        R"({"id":"d1","serverId":null,"grnNumber":"GRN-1","purchaseOrderId":"","supplierId":"","receivedDate":DAY,)"
        R"("status":"draft","notes":null,"version":1,"synced":false,"createdAt":"<now>","updatedAt":"<now>"})",
        "serverId notes");
    // Both quantities are integers in this table, so they must be written without a decimal part;
    // 5.0 would not match the text of the row.
    row("goods_received_note_items", documentTable<&AppDatabase::goodsReceivedNoteItems>(bareGoodsReceivedNoteItem),
        "id goodsReceivedNoteId productId quantityReceived",
        R"({"id":"d1","goodsReceivedNoteId":"g1","productId":"p1","variantId":null,"quantityReceived":5,)"
        R"("quantityRejected":0,"batchNumber":null,"expiryDate":null,"version":1,"synced":false})",
        "variantId batchNumber expiryDate");
    // The only header here whose main date is defaulted: invoiceDate and createdAt both carry
    // "<now>", and the number is the one field required besides the id.
    row("purchase_invoices", documentTable<&AppDatabase::purchaseInvoices>(barePurchaseInvoice), "id invoiceNumber",
        R"({"id":"d1","serverId":null,"invoiceNumber":"PI-1","supplierInvoiceNumber":null,"supplierId":null,)"
        R"("purchaseOrderId":null,"goodsReceivedNoteId":null,"status":"draft","sourceType":"direct",)"
        R"("invoiceDate":"<now>","dueDate":null,"subtotal":0.0,"taxAmount":0.0,"discount":0.0,"total":0.0,)"
        R"("paidAmount":0.0,"notes":null,"returnStatus":"none","returnedAt":null,"version":1,"synced":false,)"
        R"("createdAt":"<now>","deletedAt":null})",
        "serverId supplierInvoiceNumber supplierId purchaseOrderId goodsReceivedNoteId dueDate notes returnedAt "
        "deletedAt");
    row("purchase_invoice_items", documentTable<&AppDatabase::purchaseInvoiceItems>(barePurchaseInvoiceItem),
        "id purchaseInvoiceId productId quantity unitPrice total",
        R"({"id":"d1","purchaseInvoiceId":"pi1","productId":"p1","variantId":null,"purchaseOrderItemId":null,)"
        R"("quantity":2.0,"unitPrice":5.0,"taxRate":0.0,"discount":0.0,"total":10.0,"version":1})",
        "variantId purchaseOrderItemId");
    row("stock_transfers", documentTable<&AppDatabase::stockTransfers>(bareStockTransfer),
        "id transferNumber fromWarehouseId toWarehouseId transferDate",
        R"({"id":"d1","serverId":null,"transferNumber":"TRF-1","fromWarehouseId":"w1","toWarehouseId":"w2",)"
        R"("status":"draft","transferDate":DAY,"notes":null,"receivedAt":null,"version":1,"synced":false,)"
        R"("idempotencyKey":null,"createdAt":"<now>","deletedAt":null})",
        "serverId notes receivedAt idempotencyKey deletedAt");
    // Here the empty product name comes from the column default, as the bare insert does not pass
    // one and the required list leaves it out. This is also the only line table with a serverId.
    row("stock_transfer_items", documentTable<&AppDatabase::stockTransferItems>(bareStockTransferItem),
        "id stockTransferId productId quantity",
        R"({"id":"d1","stockTransferId":"t1","serverId":null,"productId":"p1","variantId":null,"productName":"",)"
        R"("quantity":2.0,"unitCost":0.0,"synced":false})",
        "serverId variantId");
}

// The CREATE statement of an index given as "[UNIQUE ]ON table(columns)[ WHERE …]".
QString createIndexStatement(const SqlOnlyPart &index)
{
    // The index name goes between the head and the ON part. For an index named i, "UNIQUE ON t(c)"
    // becomes "CREATE UNIQUE INDEX IF NOT EXISTS i ON t(c)", and "ON t(c)" becomes "CREATE INDEX
    // IF NOT EXISTS i ON t(c)".
    QString definition = QString::fromUtf8(index.definition);
    QString head = QStringLiteral("CREATE INDEX IF NOT EXISTS ");
    if (definition.startsWith(QStringLiteral("UNIQUE "))) {
        head = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ");
        // Drops the seven characters of "UNIQUE ", which have moved into the head.
        definition = definition.mid(7);
    }
    return head + QString::fromUtf8(index.name) + QLatin1Char(' ') + definition;
}

// A purchase invoice with every field set, so that every field can be changed on its own.
PurchaseInvoice fullPurchaseInvoice()
{
    // The nullable fields must all hold a value: some changes set them to null, which would
    // otherwise change nothing, and the changes of returnedAt and deletedAt read the stored value
    // first. The amounts fit together: 100 plus 15 tax less 0 discount is 115.
    return {.id = QStringLiteral("pi1"),
            .serverId = QStringLiteral("41"),
            .invoiceNumber = QStringLiteral("PI-7"),
            .supplierInvoiceNumber = QStringLiteral("S-9"),
            .supplierId = QStringLiteral("c1"),
            .purchaseOrderId = QStringLiteral("po1"),
            .goodsReceivedNoteId = QStringLiteral("g1"),
            .status = QStringLiteral("approved"),
            .sourceType = QStringLiteral("direct"),
            .invoiceDate = kDay,
            .dueDate = kDay.addDays(30),
            .subtotal = 100.0,
            .taxAmount = 15.0,
            .discount = 0.0,
            .total = 115.0,
            .paidAmount = 20.0,
            .notes = QStringLiteral("n"),
            .returnStatus = QStringLiteral("none"),
            .returnedAt = kDay.addDays(2),
            .version = 3,
            .synced = true,
            .createdAt = kDay,
            .deletedAt = kDay.addDays(5)};
}

using Change = std::function<void(PurchaseInvoice &)>;

} // namespace

// Lets Qt carry the type in a test data column. The macro has to stand outside any namespace,
// which is why it follows the unnamed one, and before the code that uses the type as test data.
Q_DECLARE_METATYPE(DocumentTable)
Q_DECLARE_METATYPE(Change)

class DocumentTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> _env;
    // Members are destroyed in reverse order, so even without cleanup the database handle would go
    // first, then the scope, then the environment.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    // Valid only between init and cleanup, while _db is set.
    AppDatabase &db() { return *_db; }

    // For queries that yield one row, such as a count or the lookup of an index by its name.
    QueryRow selectOne(const QString &sql, const SqlArgs &args = {})
    {
        return result(db().customSelect(sql, args).getSingle());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each of its data rows. Every
    // row of data thus starts from its own copy of the migrated database, which is why "d1" can be
    // inserted again and again and the tables can be expected to be empty.
    void init()
    {
        _env = std::make_unique<test::TestEnvironment>();
        // The copy is made before the provider is read below, since that read is what hands out
        // the database.
        QVERIFY(test::copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    void cleanup()
    {
        // Releases in the reverse order of init: first the test's own share of the database, then
        // the scope that supplied it, then the environment around both.
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    void aNewDatabaseCreatesTheDocumentTablesInTheirPlaces()
    {
        // Each entry is the table name and its position in the whole schema. The numbers have gaps
        // because the schema also holds tables that are not documents; a table put in before one
        // of these shifts the positions after it.
        const QStringList documents{
            "orders@6",
            "order_items@7",
            "purchase_orders@14",
            "purchase_order_items@15",
            "stock_takes@16",
            "stock_take_items@17",
            "sales_returns@23",
            "sales_return_items@24",
            "purchase_returns@25",
            "purchase_return_items@26",
            "goods_received_notes@33",
            "goods_received_note_items@34",
            "purchase_invoices@37",
            "purchase_invoice_items@38",
            "stock_transfers@43",
            "stock_transfer_items@44",
        };
        QStringList names;
        // Takes the part before the sign: "orders@6" gives "orders".
        for (const QString &d : documents)
            names << d.section(QLatin1Char('@'), 0, 0);

        QStringList created;
        // Walks the schema in its own order and keeps that order in the list. The comparison below
        // therefore checks both the position stored in each schema and the sequence in which the
        // schemas are listed.
        for (const TableSchema *schema : AppDatabase::allSchemaEntities()) {
            if (names.contains(schema->name()))
                created << schema->name() + QLatin1Char('@') + QString::number(schema->position);
        }
        QCOMPARE(created, documents);

        QStringList inFile;
        // The check above looks at the declarations alone; this one asks SQLite which tables the
        // opened database really has.
        for (const auto &row : result(db().customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")).get()))
            inFile << row.read<QString>(u"name");
        for (const QString &name : names)
            QVERIFY2(inFile.contains(name), qPrintable(name));

        // The form of a typed create statement, on the line table whose text default is empty.
        QCOMPARE(db().stockTransferItems().createTableStatement(),
                 QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "stock_transfer_items" ("id" TEXT NOT NULL, )"
                                R"("stock_transfer_id" TEXT NOT NULL, "server_id" TEXT NULL, "product_id" TEXT NOT NULL, )"
                                R"("variant_id" TEXT NULL, "product_name" TEXT NOT NULL DEFAULT '', )"
                                R"("quantity" REAL NOT NULL, "unit_cost" REAL NOT NULL DEFAULT 0.0, )"
                                R"("synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), PRIMARY KEY ("id"));)"));
    }

    void anInsertMustCarryTheRequiredColumns_data() { addDocumentTables(); }
    void anInsertMustCarryTheRequiredColumns()
    {
        QFETCH(DocumentTable, table);
        QFETCH(QStringList, required);

        // The lists are compared in order, so the failing fields must be reported in column order
        // and all at once, not just the first one.
        QCOMPARE(table.insertEmpty(db()), required);
        const QString countSql = QStringLiteral("SELECT COUNT(*) AS n FROM ") + table.schema->name();
        // A refused insert must leave no row behind. The table name is joined into the SQL because
        // a name cannot be bound as a parameter.
        QCOMPARE(selectOne(countSql).read<qint64>(u"n"), qint64(0));
    }

    void aBareInsertTakesTheDeclaredDefaults_data() { addDocumentTables(); }
    void aBareInsertTakesTheDeclaredDefaults()
    {
        QFETCH(DocumentTable, table);
        QFETCH(QString, json);
        QFETCH(QStringList, nullable);

        // Whole seconds taken on both sides of the insert enclose the default time. They suit a
        // default that is itself a whole second: with before and after both at 100, only 100000 ms
        // passes, while 100250 ms would be refused.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        table.insertBare(db(), QStringLiteral("d1"));
        const qint64 after = QDateTime::currentSecsSinceEpoch();

        Json read = table.readOnlyRow(db());
        const std::optional<Json> parsed = parseJson(json);
        // Ends the test with the text itself if an expected row is not valid JSON, before the
        // optional is read.
        QVERIFY2(parsed.has_value(), qPrintable(json));
        const Json &expected = *parsed;
        // Only the fields marked "<now>" are handled here; all others wait for the text comparison
        // below.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            if (*it != "<now>")
                continue;
            const Json &value = read[it.key()];
            QVERIFY2(value.is_number_integer(), it.key().c_str());
            const qint64 ms = value.get<qint64>();
            QVERIFY2(ms >= before * 1000 && ms <= after * 1000, it.key().c_str());
            // Once its range is checked, the real time is replaced by the marker, so that the
            // whole row can be compared as one text.
            read[it.key()] = "<now>";
        }
        // Keys in column order, so the order of the columns is checked too.
        QCOMPARE(toJsonText(read), toJsonText(expected));

        QStringList nullableFields;
        // Compares the declared nullability by field name (serverId), not by column name
        // (server_id). The JSON alone cannot show it, since a default value hides whether a column
        // would accept null.
        for (const auto &c : table.schema->columns) {
            if (c.nullable)
                nullableFields << c.field();
        }
        QCOMPARE(nullableFields, nullable);
    }

    void theSqlOnlyColumnsAndIndexesApplyToTheirTables_data() { addDocumentTables(); }
    void theSqlOnlyColumnsAndIndexesApplyToTheirTables()
    {
        QFETCH(DocumentTable, table);
        const TableSchema &schema = *table.schema;
        const QString name = schema.name();

        // A create step may already have added them; the statements then fail harmlessly.
        for (const auto &column : schema.sqlOnlyColumns) {
            // SQLite has no IF NOT EXISTS for ADD COLUMN, so a column that is already there makes
            // the statement fail. The outcome is dropped on purpose; a statement that failed for
            // another reason shows up below, when the column is missing from the table.
            const QString sql = QStringLiteral("ALTER TABLE ") + name + QStringLiteral(" ADD COLUMN ")
                                + QString::fromUtf8(column.name) + QLatin1Char(' ') + QString::fromUtf8(column.definition);
            outcome(db().customStatement(sql));
        }
        // The indexes come after the columns because an index may name one of them. Their
        // statements carry IF NOT EXISTS, so an index that already exists is no error and any
        // failure counts.
        for (const auto &index : schema.sqlOnlyIndexes) {
            auto created = outcome(db().customStatement(createIndexStatement(index)));
            QVERIFY2(!created.failed(), qPrintable(created.message));
        }

        QStringList stored;
        for (const auto &row : result(db().customSelect(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {name}).get()))
            stored << row.read<QString>(u"name");
        for (const auto &column : schema.sqlOnlyColumns) {
            const QString c = QString::fromUtf8(column.name);
            // A negative index means that the typed schema does not know the column. It must be
            // declared in one of the two places only, or adding it would clash with the typed
            // create statement.
            QVERIFY2(schema.columnIndex(c) < 0, qPrintable(c + QStringLiteral(" is a typed column too")));
            QVERIFY2(stored.contains(c), qPrintable(c));
        }
        for (const auto &index : schema.sqlOnlyIndexes) {
            // IF NOT EXISTS looks at the index name alone: had another table already used that
            // name, the statement above would succeed without creating anything. Asking for the
            // owner of the index catches this.
            const auto owner = selectOne(QStringLiteral("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = ?"),
                                         {QString::fromUtf8(index.name)});
            QCOMPARE(owner.read<QString>(u"tbl_name"), name);
        }

        // Headers are unique by server id, while any number of them wait for one; lines are not.
        table.insertBare(db(), QStringLiteral("a"));
        // Both rows have a null server id, which a unique index in SQLite accepts any number of
        // times. They also share the same document number, so only the server id set below can
        // bring them into conflict.
        table.insertBare(db(), QStringLiteral("b"));
        // Tables without a typed server id end here. Of the line tables only stock_transfer_items
        // goes on, next to all the headers.
        if (schema.columnIndex(u"server_id") < 0)
            return;
        const QString setServerId = QStringLiteral("UPDATE ") + name + QStringLiteral(" SET server_id = ? WHERE id = ?");
        // The first use of "77" must succeed; the second, on the other row, is the one under test.
        finish(db().customStatement(setServerId, {QStringLiteral("77"), QStringLiteral("a")}));
        auto second = outcome(db().customStatement(setServerId, {QStringLiteral("77"), QStringLiteral("b")}));
        const bool isLine = name.endsWith(QStringLiteral("_items"));
        // In orders the second update must fail; in stock_transfer_items it must pass, so two
        // lines may hold the same server id.
        QCOMPARE(second.failed(), !isLine);
        if (second.failed())
            QVERIFY2(second.message.contains(QStringLiteral("UNIQUE")), qPrintable(second.message));
    }

    void everyFieldTakesPartInEqualityAndHash_data()
    {
        // Each data row changes one field and bears its name, so a failure names the field that
        // equality or the hash leaves out. A field added to PurchaseInvoice needs a row here and a
        // value in fullPurchaseInvoice.
        QTest::addColumn<Change>("change");
        // The widest row type: its 23 fields hash by the same rule as the narrower ones.
        QTest::newRow("id") << Change([](PurchaseInvoice &r) { r.id += QLatin1Char('x'); });
        // Going from a value to null must count as a change, just as going from one value to
        // another does.
        QTest::newRow("serverId") << Change([](PurchaseInvoice &r) { r.serverId = std::nullopt; });
        QTest::newRow("invoiceNumber") << Change([](PurchaseInvoice &r) { r.invoiceNumber += QLatin1Char('x'); });
        QTest::newRow("supplierInvoiceNumber") << Change([](PurchaseInvoice &r) { r.supplierInvoiceNumber = QStringLiteral("S-0"); });
        QTest::newRow("supplierId") << Change([](PurchaseInvoice &r) { r.supplierId = std::nullopt; });
        QTest::newRow("purchaseOrderId") << Change([](PurchaseInvoice &r) { r.purchaseOrderId = QStringLiteral("po2"); });
        QTest::newRow("goodsReceivedNoteId") << Change([](PurchaseInvoice &r) { r.goodsReceivedNoteId = QStringLiteral("g2"); });
        QTest::newRow("status") << Change([](PurchaseInvoice &r) { r.status = QStringLiteral("paid"); });
        QTest::newRow("sourceType") << Change([](PurchaseInvoice &r) { r.sourceType = QStringLiteral("order"); });
        // One second is the smallest step that a whole-second date-time can take.
        QTest::newRow("invoiceDate") << Change([](PurchaseInvoice &r) { r.invoiceDate = r.invoiceDate.addSecs(1); });
        QTest::newRow("dueDate") << Change([](PurchaseInvoice &r) { r.dueDate = std::nullopt; });
        QTest::newRow("subtotal") << Change([](PurchaseInvoice &r) { r.subtotal += 1; });
        QTest::newRow("taxAmount") << Change([](PurchaseInvoice &r) { r.taxAmount += 1; });
        QTest::newRow("discount") << Change([](PurchaseInvoice &r) { r.discount = 0.5; });
        QTest::newRow("total") << Change([](PurchaseInvoice &r) { r.total += 1; });
        QTest::newRow("paidAmount") << Change([](PurchaseInvoice &r) { r.paidAmount += 1; });
        QTest::newRow("notes") << Change([](PurchaseInvoice &r) { r.notes = std::nullopt; });
        QTest::newRow("returnStatus") << Change([](PurchaseInvoice &r) { r.returnStatus = QStringLiteral("full"); });
        // Reads through the optional, so the starting row must have a return date.
        QTest::newRow("returnedAt") << Change([](PurchaseInvoice &r) { r.returnedAt = r.returnedAt->addSecs(1); });
        QTest::newRow("version") << Change([](PurchaseInvoice &r) { r.version += 1; });
        QTest::newRow("synced") << Change([](PurchaseInvoice &r) { r.synced = !r.synced; });
        QTest::newRow("createdAt") << Change([](PurchaseInvoice &r) { r.createdAt = r.createdAt.addSecs(1); });
        QTest::newRow("deletedAt") << Change([](PurchaseInvoice &r) { r.deletedAt = r.deletedAt->addSecs(1); });
    }

    void everyFieldTakesPartInEqualityAndHash()
    {
        QFETCH(Change, change);
        const PurchaseInvoice stored = fullPurchaseInvoice();
        // Two rows built apart must be equal and share a hash, which shows that both go by the
        // values and not by the object.
        QVERIFY(stored == fullPurchaseInvoice());
        QCOMPARE(stored.hash(), fullPurchaseInvoice().hash());

        PurchaseInvoice changed = stored;
        change(changed);
        QVERIFY(!(changed == stored));
        // Different rows may in general share a hash. This check asks for a difference on these
        // particular values, so a new hash rule could need other sample values.
        QVERIFY(changed.hash() != stored.hash());
        // The hash must fit in 29 bits, that is, be at most 536'870'911.
        QVERIFY(stored.hash() < (size_t(1) << 29) && changed.hash() < (size_t(1) << 29));
    }

    void textFormsOfRowsAndPartialRows()
    {
        result(db().into(db().stockTransferItems()).insert(bareStockTransferItem(QStringLiteral("l1"))));
        const StockTransferItem line = result(db().select(db().stockTransferItems()).getSingle());
        // The same row is read a second time into a separate object, so equality is also checked
        // on values that have come from the database.
        const StockTransferItem again = result(db().select(db().stockTransferItems()).getSingle());
        QVERIFY(line == again);
        QCOMPARE(line.hash(), again.hash());
        // The text names each field in column order. A null is written as the word null, while the
        // empty product name leaves nothing between the colon and the comma.
        QCOMPARE(line.toString(), QStringLiteral("StockTransferItem(id: l1, stockTransferId: t1, serverId: null, productId: p1, "
                                                 "variantId: null, productName: , quantity: 2.0, unitCost: 0.0, synced: false)"));

        // A field left out and a field set to null are two different things: status and receivedAt
        // are set, and receivedAt must read Value(null), while the rest read Value.absent(). The
        // rowid is part of the partial row's text but not of a full row's text.
        const StockTransfersCompanion change{.status = QStringLiteral("received"), .receivedAt = std::nullopt};
        QCOMPARE(change.toString(),
                 QStringLiteral("StockTransfersCompanion(id: Value.absent(), serverId: Value.absent(), "
                                "transferNumber: Value.absent(), fromWarehouseId: Value.absent(), "
                                "toWarehouseId: Value.absent(), status: Value(received), transferDate: Value.absent(), "
                                "notes: Value.absent(), receivedAt: Value(null), version: Value.absent(), "
                                "synced: Value.absent(), idempotencyKey: Value.absent(), createdAt: Value.absent(), "
                                "deletedAt: Value.absent(), rowid: Value.absent())"));

        // A local time, so its text carries no zone mark, and it always shows three digits of
        // milliseconds.
        const QDateTime local(QDate(2024, 5, 1), QTime(14, 3, 7));
        const OrdersCompanion order{.returnedAt = local, .exchangeRate = 3.75};
        QVERIFY2(order.toString().contains(QStringLiteral("returnedAt: Value(2024-05-01 14:03:07.000)")), qPrintable(order.toString()));
        QVERIFY2(order.toString().contains(QStringLiteral("exchangeRate: Value(3.75)")), qPrintable(order.toString()));
    }

    void realText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("a whole number keeps one decimal") << 2.0 << "2.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        // Only the text comparison can see the sign, because -0.0 and 0.0 are equal as numbers.
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("a short fraction") << 0.1 << "0.1";
        QTest::newRow("negative") << -75.5 << "-75.5";
        // Sixteen digits are enough to get the same double back; further digits would not be the
        // shortest form.
        QTest::newRow("the shortest text that reads back") << 1.0 / 3.0 << "0.3333333333333333";
        // The largest power of ten still written out in full: 21 digits and then ".0". The next
        // row is ten times as large and switches to the exponent, without a ".0".
        QTest::newRow("large whole numbers stay plain") << 1e20 << "100000000000000000000.0";
        QTest::newRow("from 1e21 in exponent form") << 1e21 << "1e+21";
        QTest::newRow("1e-6 stays plain") << 1e-6 << "0.000001";
        // The limit at the small end: 0.000001 in the row above is still plain, and a smaller
        // value takes the exponent form.
        QTest::newRow("below 1e-6 in exponent form") << 1.5e-7 << "1.5e-7";
    }

    void realText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(dbText(value), text);
        // The text must also turn back into the number. QCOMPARE allows doubles a tiny relative
        // difference, so the exact demand lies in the text comparison above.
        QCOMPARE(dbText(value).toDouble(), value);
    }

    void dateTimeText_data()
    {
        QTest::addColumn<QDateTime>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("local, as read from the store")
            << QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7)) << "2024-05-01 14:03:07.000";
        // UTC values end in Z and local ones do not, so the text alone tells them apart. The 250
        // ms must be kept.
        QTest::newRow("UTC with milliseconds")
            << QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0, 250), Qt::UTC) << "2024-05-01 09:00:00.250Z";
        // The year is filled up to four digits, 987 to 0987, which keeps the texts the same length
        // and in date order.
        QTest::newRow("an early year is padded") << QDateTime(QDate(987, 1, 2), QTime(3, 4, 5), Qt::UTC) << "0987-01-02 03:04:05.000Z";
    }

    void dateTimeText()
    {
        QFETCH(QDateTime, value);
        QFETCH(QString, text);
        QCOMPARE(dbText(value), text);
    }

    void placeholderNumbers_data()
    {
        // The pattern is tied to both ends: the prefix, then -DRAFT-, then exactly eight
        // hexadecimal digits in upper case. Lower-case digits or text after them would not match.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("purchase order") << DocumentPrefix::purchaseOrder.toString() << "^PO-DRAFT-[0-9A-F]{8}$";
        QTest::newRow("goods received note") << DocumentPrefix::goodsReceivedNote.toString() << "^GRN-DRAFT-[0-9A-F]{8}$";
        QTest::newRow("sales return") << DocumentPrefix::salesReturn.toString() << "^SR-DRAFT-[0-9A-F]{8}$";
        QTest::newRow("purchase return") << DocumentPrefix::purchaseReturn.toString() << "^PR-DRAFT-[0-9A-F]{8}$";
        QTest::newRow("stock take") << DocumentPrefix::stockTake.toString() << "^ST-DRAFT-[0-9A-F]{8}$";
        QTest::newRow("stock transfer") << DocumentPrefix::stockTransfer.toString() << "^TRF-DRAFT-[0-9A-F]{8}$";
        // A prefix need not come from DocumentPrefix; any code given as a string is put in front
        // in the same way.
        QTest::newRow("a voucher's type code") << QStringLiteral("PV") << "^PV-DRAFT-[0-9A-F]{8}$";
    }

    void placeholderNumbers()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, pattern);
        const QRegularExpression format(pattern);
        QSet<QString> seen;
        // Each of the 20 numbers is checked for its form, and the set keeps the distinct ones.
        // Eight hexadecimal digits allow 4'294'967'296 values, so a repeat is possible though very
        // unlikely. Asking for more than one distinct number catches a constant result without
        // failing on a chance repeat.
        for (int i = 0; i < 20; ++i) {
            const QString number = draftDocumentNumber(prefix);
            QVERIFY2(format.match(number).hasMatch(), qPrintable(number));
            seen.insert(number);
        }
        QVERIFY(seen.size() > 1); // a new UUID each time
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code that
// moc generates for it has to be included after it. Qt Test finds the test functions through that
// code.
VELMORA_TEST_GUILESS_MAIN(DocumentTablesTest)
#include "tst_document_tables.moc"
