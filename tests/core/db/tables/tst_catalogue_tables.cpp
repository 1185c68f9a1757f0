// The catalogue and stock tables as a new database holds them: what a bare insert reads back, the
// columns an insert cannot do without, the unique server ids (and that nothing else is unique),
// and the columns and indexes that only migration SQL adds.
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "table_test_support.h"
#include "support/test_main.h"

#include <QTest>

#include <functional>

using namespace velmora;
using namespace velmora::test;

namespace {

using Inserted = Outcome<qint64>;

// Ties the table to its own companion type, so a row for one table cannot be sent to another.
// Gives back the insert's task; callers pass it to result() when the insert must succeed, or to
// outcome() when a failure is what they want to look at.
template <typename T> QCoro::Task<qint64> insertInto(AppDatabase &db, typename T::Companion row)
{
    return db.into(db.table<T>()).insert(row);
}

// One table under test: its bare row and what it reads back, how to make a valid row with a given
// key and server id (every other value the same for all keys), and what the description must give.
struct TableCase {
    // Labels the test's data row; SQL text takes the table's name from schema instead.
    const char *name;
    const TableSchema *schema;
    // Reads back without a filter and expects a single row, so the table must be empty before the
    // call.
    std::function<Json(AppDatabase &)> insertBareAndRead;
    // The keys stand in column order, because the first test turns them into SQL names and
    // compares them with the table's leading columns.
    QString bareJson; // "NOW" marks a column that takes the time of the insert
    std::function<Inserted(AppDatabase &)> insertEmpty;
    // Takes the key and the optional server id; calling it twice with different keys and no server
    // id must give two rows that SQLite accepts.
    std::function<Inserted(AppDatabase &, QString, std::optional<QString>)> insertKeyed;
    // Field names, not SQL names ("sellingPrice", not "selling_price"), in the order the integrity
    // check reports them.
    QStringList required;
    // Listed in the order of the description's sqlOnlyColumns; an empty list states that the table
    // has none.
    QStringList sqlOnlyOnBareRow; // "column=quote(value)" after a bare insert
    QStringList indexes;          // the SQL-only indexes a new file has, sorted
};

// Binds the table type into lambdas, so that tables with unrelated row and companion types fit one
// plain struct and can share a vector. T is known only in here; the tests see Json, Outcome and
// the schema pointer.
template <typename T>
TableCase tableCase(const char *name, typename T::Companion bare, QString bareJson,
                    std::function<typename T::Companion(QString, std::optional<QString>)> keyed, QStringList required,
                    QStringList sqlOnlyOnBareRow, QStringList indexes)
{
    // Only the address of the description is kept, so tableSchema() must go on returning a
    // reference that outlives the list of cases.
    return TableCase{
        name,
        &T::tableSchema(),
        [bare](AppDatabase &db) {
            // result() completes the insert before the select is built, and lets a failure surface
            // here rather than as a missing row.
            result(insertInto<T>(db, bare));
            return result(db.select(db.table<T>()).getSingle()).toJson();
        },
        std::move(bareJson),
        [](AppDatabase &db) { return outcome(insertInto<T>(db, {})); },
        [keyed](AppDatabase &db, QString key, std::optional<QString> serverId) {
            // The outcome is returned unjudged: the same closure serves the inserts that must pass
            // and the duplicate that must fail.
            return outcome(insertInto<T>(db, keyed(std::move(key), std::move(serverId))));
        },
        std::move(required),
        std::move(sqlOnlyOnBareRow),
        std::move(indexes),
    };
}

// Takes whole seconds, so the date-time carries no millisecond part.
QDateTime at(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs);
}

// Written as SQLite's quote() prints the values: a number bare, an SQL NULL as the word NULL,
// while a text value would come in single quotes. The order must match the order of the columns in
// the descriptions that share this list.
const QStringList kSafeDeleteAndKey{"pending_deletion=0", "deletion_enqueued_at=NULL", "idempotency_key=NULL"};

// The tests address a case by its index here, so the list must not change while they run. It is
// built once, on the first call, and the references handed out stay valid until the program ends.
const std::vector<TableCase> &tableCases()
{
    static const std::vector<TableCase> cases{
        tableCase<TaxConfigurationsTable>(
            "tax_configurations", TaxConfigurationsCompanion::insert("t1", "VAT"),
            R"({"id":"t1","serverId":null,"name":"VAT","nameAr":null,"type":"vat","rate":0.0,"scope":"all",
                "isDefault":false,"isActive":true,"isInclusive":false,"outputAccountId":null,"inputAccountId":null,
                "synced":false,"createdAt":"NOW","version":1})",
            [](QString key, std::optional<QString> sid) {
                // The rate differs from the bare row's 0.0 but is the same for all keys, so four
                // rows with equal names and rates must be able to stand together.
                return TaxConfigurationsCompanion::insert(key, "VAT", {.serverId = sid, .rate = 15.0});
            },
            {"id", "name"}, {}, {"uq_tax_configurations_server_id"}),
        tableCase<WarehousesTable>(
            "warehouses", WarehousesCompanion::insert("w1", "Main", "W1"),
            R"({"id":"w1","serverId":null,"name":"Main","code":"W1","address":null,"phone":null,"isDefault":false,
                "isActive":true,"sortOrder":0,"notes":null,"version":1,"synced":false,"idempotencyKey":null,
                "createdAt":"NOW","updatedAt":"NOW","deletedAt":null})",
            // Every key gets the same code: the table leaves that rule to the repository.
            [](QString key, std::optional<QString> sid) {
                // The name is JSON text held in an ordinary text column; nothing here parses it.
                return WarehousesCompanion::insert(key, R"({"ar":"رئيسي","en":"Main"})", "W1", {.serverId = sid});
            },
            {"id", "name", "code"}, {}, {"ix_warehouses_idempotency_key", "uq_warehouses_server_id"}),
        tableCase<WarehouseStocksTable>(
            "warehouse_stocks", WarehouseStocksCompanion::insert("s1", "w1", "p1"),
            R"({"id":"s1","serverId":null,"warehouseId":"w1","productId":"p1","variantId":null,"quantity":0.0,
                "synced":true,"updatedAt":"NOW"})",
            // One warehouse, product and variant for every key: nothing in SQL keeps the row single.
            [](QString key, std::optional<QString> sid) {
                // The variant is left out and so stays NULL. Even with a variant given the test
                // would ask the same: equal references must not clash.
                return WarehouseStocksCompanion::insert(key, "w1", "p1", {.serverId = sid, .quantity = 2.0});
            },
            {"id", "warehouseId", "productId"}, {},
            {"ix_warehouse_stocks_warehouse_id", "uq_warehouse_stocks_server_id"}),
        tableCase<ProductBatchesTable>(
            "product_batches", ProductBatchesCompanion::insert("b1", "p1"),
            R"({"id":"b1","serverId":null,"uuid":null,"version":1,"idempotencyKey":null,"productId":"p1",
                "variantId":null,"warehouseId":null,"batchNumber":null,"expiryDate":null,"manufactureDate":null,
                "receivedQuantity":0.0,"remainingQuantity":0.0,"unitCost":0.0,"sourceType":null,"sourceId":null,
                "synced":false,"createdAt":"NOW","updatedAt":"NOW","deletedAt":null})",
            // One product, batch number and expiry for every key.
            [](QString key, std::optional<QString> sid) {
                // The batch number and expiry are filled in on purpose: left NULL they could not
                // reveal a unique index over them, since SQLite treats NULLs as distinct from one
                // another.
                return ProductBatchesCompanion::insert(
                    key, "p1", {.serverId = sid, .batchNumber = QStringLiteral("LOT-7"), .expiryDate = at(1'800'000'000)});
            },
            {"id", "productId"}, {},
            {"ix_product_batches_fefo", "ix_product_batches_idempotency_key", "uq_product_batches_server_id"}),
        tableCase<ProductsTable>(
            "products", ProductsCompanion::insert("p1", "Tea", 12.5),
            R"({"id":"p1","serverId":null,"name":"Tea","nameAr":null,"code":null,"sellingPrice":12.5,
                "purchasePrice":0.0,"quantity":0.0,"tax":0.0,"discount":0.0,"discountType":"flat","categoryId":null,
                "brandId":null,"unitId":null,"supplierId":null,"image":null,"productType":"physical","active":true,
                "reorderLevel":0,"expiryDate":null,"expiryAlertDays":null,"hasVariants":false,"multiUnitEnabled":false,
                "pricingCurrencyId":null,"priceInPricingCurrency":null,"version":1,"synced":false,"lastSynced":null,
                "createdAt":"NOW","updatedAt":"NOW"})",
            [](QString key, std::optional<QString> sid) {
                // All rows share the code "6291", so the test fails if ix_products_code is ever
                // made unique.
                return ProductsCompanion::insert(key, "Tea", 12.5, {.serverId = sid, .code = QStringLiteral("6291")});
            },
            {"id", "name", "sellingPrice"}, kSafeDeleteAndKey,
            // With the newest-first and the sale grid's indexes that every open makes.
            {"ix_products_active_created_at", "ix_products_code", "ix_products_grid_category", "ix_products_grid_name",
             "ix_products_idempotency_key", "uq_products_server_id"}),
        tableCase<ProductVariantsTable>(
            "product_variants", ProductVariantsCompanion::insert("v1", "p1", "Large"),
            R"({"id":"v1","serverId":null,"productId":"p1","name":"Large","nameAr":null,"code":null,"barcode":null,
                "sellingPrice":0.0,"purchasePrice":0.0,"quantity":0.0,"tax":0.0,"discount":0.0,"discountType":"flat",
                "reorderLevel":0,"image":null,"variantAttributes":null,"active":true,"sortOrder":0,"version":1,
                "synced":false,"lastSynced":null,"createdAt":"NOW","updatedAt":"NOW"})",
            [](QString key, std::optional<QString> sid) {
                // A shared barcode, set for the same reason as the product's code: a unique index
                // on it would refuse the second row.
                return ProductVariantsCompanion::insert(key, "p1", "Large", {.serverId = sid, .barcode = QStringLiteral("123")});
            },
            {"id", "productId", "name"}, kSafeDeleteAndKey,
            {"ix_product_variants_barcode", "ix_product_variants_code", "ix_product_variants_idempotency_key",
             "uq_product_variants_server_id"}),
        tableCase<CategoriesTable>(
            "categories", CategoriesCompanion::insert("c1", "Drinks"),
            R"({"id":"c1","serverId":null,"name":"Drinks","nameAr":null,"parentId":null,"image":null,"sortOrder":0,
                "active":true,"version":1,"synced":false,"createdAt":"NOW"})",
            // The same name under the same parent for every key.
            [](QString key, std::optional<QString> sid) {
                return CategoriesCompanion::insert(key, "Drinks", {.serverId = sid, .parentId = QStringLiteral("c0")});
            },
            {"id", "name"}, kSafeDeleteAndKey,
            {"ix_categories_idempotency_key", "ix_categories_parent_id", "uq_categories_server_id"}),
        tableCase<BrandsTable>(
            "brands", BrandsCompanion::insert("b1", "Acme"),
            R"({"id":"b1","serverId":null,"name":"Acme","nameAr":null,"active":true,"version":1,"synced":false,
                "createdAt":"NOW"})",
            [](QString key, std::optional<QString> sid) { return BrandsCompanion::insert(key, "Acme", {.serverId = sid}); },
            {"id", "name"}, kSafeDeleteAndKey, {"ix_brands_idempotency_key", "uq_brands_server_id"}),
        tableCase<UnitsTable>(
            "units", UnitsCompanion::insert("u1", "Piece"),
            R"({"id":"u1","serverId":null,"name":"Piece","nameAr":null,"shortName":null,"active":true,"version":1,
                "synced":false,"createdAt":"NOW"})",
            [](QString key, std::optional<QString> sid) {
                // Name and short name both repeat, so neither may become unique without this case
                // failing.
                return UnitsCompanion::insert(key, "Piece", {.serverId = sid, .shortName = QStringLiteral("pc")});
            },
            {"id", "name"}, kSafeDeleteAndKey, {"ix_units_idempotency_key", "uq_units_server_id"}),
        tableCase<UnitConversionsTable>(
            "unit_conversions", UnitConversionsCompanion::insert("u1", "u2", 12.0),
            R"({"id":1,"serverId":null,"fromUnitId":"u1","toUnitId":"u2","conversionFactor":12.0,"synced":false,
                "createdAt":"NOW"})",
            // The key is SQLite's: every row relates the same two units.
            [](QString, std::optional<QString> sid) {
                // With the id left to SQLite, the bare row in an empty table gets id 1, which is
                // why the expected JSON above can name it.
                return UnitConversionsCompanion::insert("u1", "u2", 12.0, {.serverId = sid});
            },
            {"fromUnitId", "toUnitId", "conversionFactor"}, {"pending_deletion=0", "deletion_enqueued_at=NULL"},
            {"uq_unit_conversions_server_id"}),
    };
    return cases;
}

} // namespace

// Runs the same four checks over the list of table cases, then two checks of behaviour peculiar to
// one table. Qt Test calls init and cleanup around each data row, so every table is tested in a
// newly copied database and no test sees another's rows.
class CatalogueTablesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnvironment> _env;
    // Must live as long as the test uses the database it was read from.
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    AppDatabase &db() { return *_db; }

    // The table name is joined into the text because SQLite binds values, not identifiers; pass
    // only names that come from a description.
    qint64 count(const QString &table)
    {
        return result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).getSingle()).read<qint64>(u"n");
    }

    // Gives a test one data row per table. The column carries the index, a plain int, so TableCase
    // need not be registered as a Qt metatype; the test fetches it and looks the case up again.
    static void addTableRows()
    {
        QTest::addColumn<int>("table");
        for (int i = 0; i < int(tableCases().size()); ++i)
            QTest::newRow(tableCases()[size_t(i)].name) << i;
    }

private Q_SLOTS:
    // The order matters: the environment first, then the migrated file put in place, and only then
    // the scope whose provider opens the database.
    void init()
    {
        _env = std::make_unique<test::TestEnvironment>();
        // A failed copy returns at once, before the scope and the database exist; cleanup copes
        // with that, since resetting an empty pointer does nothing.
        QVERIFY(test::copyMigratedDatabase());
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    void cleanup()
    {
        // Released in the reverse order of init: this handle, then the scope that provided it, and
        // the environment last, so that nothing still holds the database when its surroundings go.
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    // Pins the positions of selected tables. Tables not listed here may be added or moved without
    // failing it.
    void theTablesTakeTheirPlacesInTheCreationOrder()
    {
        // Position and name are joined into one string, so a table that exists at another position
        // counts as missing.
        QStringList order;
        for (const TableSchema *schema : AppDatabase::allSchemaEntities())
            order << QString::number(schema->position) + QLatin1Char(' ') + schema->name();
        // The list's contains() compares whole entries: "1 products" is not satisfied by an entry
        // such as "11 products".
        for (const char *expected : {"1 products", "2 product_variants", "3 categories", "10 sync_queue", "11 brands",
                                        "12 units", "13 unit_conversions", "32 sync_archive", "35 tax_configurations",
                                        "41 warehouses", "42 warehouse_stocks", "45 product_batches"})
            QVERIFY2(order.contains(QString::fromUtf8(expected)), expected);
        // The spelling is compared exactly, so tidying the name to "ProductBatch" fails here.
        QCOMPARE(QString::fromUtf8(ProductBatchesTable::tableSchema().rowTypeName), QStringLiteral("ProductBatche"));
    }

    void aBareInsertReadsBackTheDefaults_data() { addTableRows(); }

    void aBareInsertReadsBackTheDefaults()
    {
        QFETCH(int, table);
        const TableCase &c = tableCases()[size_t(table)];
        const Json expected = parseJson(c.bareJson).value();

        // The two clock readings enclose the insert, in whole seconds. With before = 1000 and
        // after = 1001, a createdAt of 1000000 or 1001000 ms is accepted and becomes "NOW"; 999000
        // or 1000500 stays a number and shows up in the comparison.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const Json read = c.insertBareAndRead(db());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(jsonWithNow(read, expected, before, after), toJsonText(expected));

        // The SQL names behind the fields, in the same order: custom SQL elsewhere relies on them.
        QStringList fromFields;
        // For example serverId gives server_id and nameAr gives name_ar. Brands has eight fields,
        // so the first eight SQL names are compared and pending_deletion, if present after them,
        // is cut off by mid().
        for (auto it = expected.begin(); it != expected.end(); ++it)
            fromFields << snakeCase(QString::fromStdString(it.key()));
        // (The creation steps of a new file may add SQL-only columns after them.)
        QCOMPARE(sqlColumnNames(db(), c.schema->name()).mid(0, fromFields.size()), fromFields);
    }

    void anInsertWithoutARequiredColumnIsRefused_data() { addTableRows(); }

    void anInsertWithoutARequiredColumnIsRefused()
    {
        QFETCH(int, table);
        const TableCase &c = tableCases()[size_t(table)];

        // The companion has no value set at all, so every required column is missing at once and
        // one insert yields the complete list.
        const Inserted o = c.insertEmpty(db());
        QVERIFY(o.failed());
        QStringList missing;
        try {
            // Rethrowing is how the stored exception's type is found. The check above returns
            // first if the insert went through, because rethrowing an empty exception_ptr is
            // undefined.
            std::rethrow_exception(o.error);
        } catch (const InvalidDataException &e) {
            // The order is kept: for products the list must read id, name, sellingPrice.
            for (const auto &f : e.failures())
                missing << f.field;
        } catch (...) {
            // Any other exception, such as SQLite's own NOT NULL error, means the row got past the
            // integrity check.
            QFAIL(qPrintable(QStringLiteral("not an integrity failure: ") + o.message));
        }
        QCOMPARE(missing, c.required);
        // The refusal must leave nothing behind.
        QCOMPARE(count(c.schema->name()), qint64(0));
        // An update needs none of them.
        QVERIFY(c.schema->validateIntegrity(ColumnMap(c.schema), false).isValid());
    }

    void serverIdsAreUniqueWhenPresentAndNothingElseIs_data() { addTableRows(); }

    void serverIdsAreUniqueWhenPresentAndNothingElseIs()
    {
        QFETCH(int, table);
        const TableCase &c = tableCases()[size_t(table)];
        const QString name = c.schema->name();
        // The indexes must be there before duplicates are tried, whether or not the copied
        // database already holds them.
        applySqlOnlyParts(db(), *c.schema);

        // Rows alike in every column but id and server id: names, codes and references repeat freely.
        for (const auto &[key, serverId] : std::vector<std::pair<QString, std::optional<QString>>>{
                 {"a", std::nullopt}, {"b", std::nullopt}, {"c", QStringLiteral("S1")}, {"d", QStringLiteral("S2")}}) {
            // Rows a and b both lack a server id and must both pass: a unique index in SQLite does
            // not count two NULLs as equal.
            const Inserted o = c.insertKeyed(db(), key, serverId);
            QVERIFY2(!o.failed(), qPrintable(key + QStringLiteral(": ") + o.message));
        }

        // A new key with a server id already taken by row c, so the server id is the one value
        // that can clash.
        const Inserted again = c.insertKeyed(db(), "e", QStringLiteral("S1"));
        QVERIFY(again.failed());
        // SQLite's full text names the column, which proves that server_id was refused and not the
        // primary key or some other column.
        QCOMPARE(again.message, QStringLiteral("UNIQUE constraint failed: ") + name + QStringLiteral(".server_id"));
        // The rule must hold for plain SQL updates too: row c would move from S1 to S2, which row
        // d already has.
        const auto update = outcome(
            db().customStatement(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET server_id = 'S2' WHERE server_id = 'S1'")));
        QVERIFY(update.failed());
        QVERIFY2(update.message.contains(QStringLiteral("UNIQUE")), qPrintable(update.message));
        // Rows a to d remain; the refused fifth insert added none.
        QCOMPARE(count(name), qint64(4));
        // Rows a and b still hold a real NULL, not an empty text, which would have clashed on the
        // second insert.
        QCOMPARE(result(db().customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + name
                                          + QStringLiteral(" WHERE server_id IS NULL"))
                            .getSingle())
                     .read<qint64>(u"n"),
                 qint64(2));
    }

    void theSqlOnlyColumnsAndIndexesApplyToTheTypedTable_data() { addTableRows(); }

    void theSqlOnlyColumnsAndIndexesApplyToTheTypedTable()
    {
        QFETCH(int, table);
        const TableCase &c = tableCases()[size_t(table)];
        const QString name = c.schema->name();
        applySqlOnlyParts(db(), *c.schema);
        // SQLite's ADD COLUMN has no IF NOT EXISTS form, so on this second pass the columns rely
        // on the helper skipping names already present.
        applySqlOnlyParts(db(), *c.schema); // the index statements are harmless twice
        // SQLite returns the names sorted, so a new index must be put at its sorted place in the
        // case's list.
        QCOMPARE(indexNames(db(), name), c.indexes);

        const Json expected = parseJson(c.bareJson).value();
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        // The row goes in after the extra columns exist and names none of them, so what they hold
        // below comes from their SQL definitions.
        const Json read = c.insertBareAndRead(db());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        // A typed read never sees the extra columns.
        QCOMPARE(jsonWithNow(read, expected, before, after), toJsonText(expected));

        QStringList values;
        for (const SqlOnlyPart &column : c.schema->sqlOnlyColumns) {
            const QString col = QString::fromUtf8(column.name);
            // quote() keeps kinds apart that a plain text read could blur: an SQL NULL reads NULL,
            // the text 'NULL' keeps its quotes. The single row is the bare one just inserted.
            const QueryRow row = result(
                db().customSelect(QStringLiteral("SELECT quote(") + col + QStringLiteral(") AS v FROM ") + name).getSingle());
            values << col + QLatin1Char('=') + row.read<QString>(u"v");
        }
        // Also catches a column newly added to a description, since the case's list would then be
        // one entry short.
        QCOMPARE(values, c.sqlOnlyOnBareRow);
    }

    // Two rows for the same warehouse and product, -3.5 and 5.0: the first is stored as it is, and
    // a reader who wants the stock has to sum them to 1.5.
    void aStockRowMayGoNegativeAndRepeatedRowsAddUp()
    {
        auto &stocks = db().warehouseStocks();
        result(db().into(stocks).insert(WarehouseStocksCompanion::insert("s1", "w1", "p1", {.quantity = -3.5})));
        result(db().into(stocks).insert(WarehouseStocksCompanion::insert("s2", "w1", "p1", {.quantity = 5.0})));
        auto query = db().select(stocks);
        // The filter is needed because the table holds two rows and getSingle() is for one.
        query.where(stocks.id.equals(QStringLiteral("s1")));
        QCOMPARE(result(query.getSingle()).quantity, -3.5);
        // The variant is tested with IS NULL because in SQL "= NULL" matches no row; the sum would
        // then be NULL.
        const QueryRow total = result(
            db().customSelect(QStringLiteral("SELECT SUM(quantity) AS q FROM warehouse_stocks WHERE warehouse_id = ? AND "
                                             "product_id = ? AND variant_id IS NULL"),
                              {QStringLiteral("w1"), QStringLiteral("p1")})
                .getSingle());
        QCOMPARE(total.read<double>(u"q"), 1.5);
    }

    // Deletes the row with the highest id and inserts again. A plain INTEGER PRIMARY KEY would
    // take the highest remaining id plus one, 1 + 1 = 2, and hand the deleted id to a different
    // conversion; here the next must be 3.
    void unitConversionIdsAreNeverReused()
    {
        auto &conversions = db().unitConversions();
        QCOMPARE(result(db().into(conversions).insert(UnitConversionsCompanion::insert("u1", "u2", 12.0))), qint64(1));
        QCOMPARE(result(db().into(conversions).insert(UnitConversionsCompanion::insert("u1", "u3", 0.5))), qint64(2));
        auto remove = db().deleteFrom(conversions);
        remove.where(conversions.id.equals(2));
        // The 1 is the number of rows deleted, not an id.
        QCOMPARE(result(remove.go()), 1);
        QCOMPARE(result(db().into(conversions).insert(UnitConversionsCompanion::insert("u2", "u3", 4.0))), qint64(3));
        auto query = db().select(conversions);
        // Sorted explicitly, as SQL promises no order without it and the list below is compared in
        // order.
        query.orderBy({conversions.id.asc()});
        QList<qint64> ids;
        for (const UnitConversion &row : result(query.get()))
            ids << row.id;
        QCOMPARE(ids, (QList<qint64>{1, 3}));
        QVERIFY(!UnitConversionsTable::tableSchema().hasRowId());
    }
};

VELMORA_TEST_GUILESS_MAIN(CatalogueTablesTest)
#include "tst_catalogue_tables.moc"
