// A new database file: every table, column and index of the current version, made once and
// harmless to make again; the merge of rows that share a server id; the queue's one-active-create rule.
#include "core/db/app_database.h"
#include "core/db/migration/raw_tables.h"
#include "core/db/migration/schema_migration.h"
#include "shared/filters/saved_filters_repository.h"
#include "expected_schema.h"
#include "migration_test_support.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Builds one column's text in the exact form columnLayout gives, because the two are compared as
// plain strings: name, type, NOT NULL, DEFAULT, PK, one space between them. A column qty of type
// REAL that is not nullable and defaults to 0 becomes "qty REAL NOT NULL DEFAULT 0". A change in
// the order of the parts here has to be made in columnLayout too.
QString expectedTypedColumn(const ColumnSchema &c)
{
    QString out = c.name() + QLatin1Char(' ') + c.sqlType();
    // An auto-increment column is expected as NOT NULL whatever its nullable flag says.
    if (!c.nullable || c.autoIncrement)
        out += QStringLiteral(" NOT NULL");
    if (c.hasDefault())
        out += QStringLiteral(" DEFAULT ") + QString::fromUtf8(c.defaultSql);
    // The key is told by the column's name and not by a flag, so a typed table whose primary key
    // is not called id would fail the layout test.
    if (QLatin1String(c.sqlName) == QLatin1String("id"))
        out += QStringLiteral(" PK");
    return out;
}

// Joins name and definition with one space, the form of the entries of sqlTextColumnsOf, so that
// the two lists can be compared with == and their order counts as well.
QStringList sqlOnlyColumnsOfDescription(const TableSchema &schema)
{
    QStringList out;
    for (const SqlOnlyPart &part : schema.sqlOnlyColumns)
        out << QString::fromUtf8(part.name) + QLatin1Char(' ') + QString::fromUtf8(part.definition);
    return out;
}

} // namespace

class SchemaCreationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;
    std::unique_ptr<ProviderScope> _scope;
    std::shared_ptr<AppDatabase> _db;

    // The select is there for its side effect: the first statement opens the file and makes the
    // schema. The reference stays good until cleanup() lets go of _db.
    AppDatabase &newFile()
    {
        result(_db->customSelect(QStringLiteral("SELECT 1")).get());
        return *_db;
    }

    // Closes the program's database before a second connection reads the version. Nothing can be
    // asked of _db after this call, so a test makes it its last step.
    int closedFileVersion()
    {
        finish(_db->close());
        RawDatabase raw(appDatabaseFilePath());
        return raw.userVersion();
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        _scope = std::make_unique<ProviderScope>();
        _db = _scope->read(appDatabaseProvider);
    }

    // Takes things down in the reverse of init(): the shared database first, then the scope that
    // handed it out, then the environment the file lives in.
    void cleanup()
    {
        _db.reset();
        _scope.reset();
        _env.reset();
    }

    void theProgramCreatesItsTypedTablesInTheirOrder()
    {
        QStringList registered;
        for (const TableSchema *schema : AppDatabase::allSchemaEntities())
            registered << schema->name();
        // The lists are compared unsorted, so a table that only changed its place fails as well.
        // No file is opened for this.
        QCOMPARE(registered, expectedTypedTables());
    }

    void aNewFileHasEveryTableOfTheCurrentVersion()
    {
        auto &db = newFile();
        QStringList expected = expectedTypedTables() + expectedRawTables();
        // objectNames answers sorted by name, so the joined list is sorted too before the
        // comparison. SQLite's own tables are left out there and need no entry here.
        expected.sort();
        QCOMPARE(objectNames(db, QStringLiteral("table")), expected);
        // Counts the expectation itself: a table taken out of both the program and the expected
        // lists would pass the comparison above, but not this fixed number.
        QCOMPARE(expected.size(), 62);
        QCOMPARE(closedFileVersion(), SchemaMigration::kTargetVersion);
    }

    void aNewFileHasTheTypedLayoutThenTheColumnsOfSqlText()
    {
        auto &db = newFile();
        for (const TableSchema *schema : AppDatabase::allSchemaEntities()) {
            QStringList expected;
            for (const ColumnSchema &c : schema->columns)
                expected << expectedTypedColumn(c);
            // The columns made by SQL text come after the typed ones. The comparison is by
            // position, so a column that turns up among the typed ones is an error even with the
            // right type.
            expected << sqlTextColumnsOf(schema->name());
            const QStringList actual = columnLayout(db, schema->name());
            QVERIFY2(actual == expected, qPrintable(schema->name() + QStringLiteral(":\n  file:     ") + actual.join(u", ")
                                                    + QStringLiteral("\n  expected: ") + expected.join(u", ")));
        }
    }

    void theTableDescriptionsNameTheColumnsAndIndexesOfSqlText()
    {
        auto &db = newFile();
        const QStringList indexes = indexDescriptions(db);
        // Disagreements are gathered over all tables and reported together at the end, so one run
        // shows the whole difference instead of the first table's.
        QStringList disagreements;
        for (const TableSchema *schema : AppDatabase::allSchemaEntities()) {
            const QStringList described = sqlOnlyColumnsOfDescription(*schema);
            const QStringList made = sqlTextColumnsOf(schema->name());
            if (described != made)
                disagreements << schema->name() + QStringLiteral(": described [") + described.join(u", ")
                                     + QStringLiteral("], made [") + made.join(u", ") + QLatin1Char(']');
            for (const SqlOnlyPart &index : schema->sqlOnlyIndexes) {
                const QString name = QString::fromUtf8(index.name);
                // The blank after the name makes the match a whole name: an index ix_a is not
                // found in the line of ix_a_b.
                const bool present = std::any_of(indexes.begin(), indexes.end(),
                                                 [&](const QString &d) { return d.startsWith(name + QLatin1Char(' ')); });
                // The upgrade-only ones are described too; a new file must not have them.
                if (present == upgradeOnlyIndexes().contains(name))
                    disagreements << schema->name() + QStringLiteral(": index ") + name
                                         + (present ? QStringLiteral(" is made") : QStringLiteral(" is not made"));
            }
        }
        QVERIFY2(disagreements.isEmpty(), qPrintable(disagreements.join(u'\n')));
    }

    void theRawTablesHaveTheirExactLayout()
    {
        auto &db = newFile();
        for (const auto &[table, layout] : expectedRawLayouts())
            QCOMPARE(columnLayout(db, table), layout);
        const QString pools = scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'number_pools'"));
        QVERIFY2(pools.contains(QStringLiteral("UNIQUE(entity, range_start)")), qPrintable(pools));
        const QString audit = scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'number_pool_audit'"));
        QVERIFY2(audit.contains(QStringLiteral("UNIQUE(entity, number)")), qPrintable(audit));
    }

    void aNewFileHasTheIndexesOfCreationAndNoneOfTheUpgrades()
    {
        auto &db = newFile();
        const QStringList actual = indexDescriptions(db);
        const QStringList expected = expectedNewFileIndexes();
        QStringList missing;
        QStringList extra;
        for (const QString &e : expected) {
            if (!actual.contains(e))
                missing << e;
        }
        for (const QString &a : actual) {
            if (!expected.contains(a))
                extra << a;
        }
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable(QStringLiteral("missing: ") + missing.join(u"; ") + QStringLiteral("\nextra: ") + extra.join(u"; ")));
        // Looks for the bare name anywhere in the joined text, which is stricter than the check of
        // whole lines above: the name is refused whatever its table, columns or flags.
        for (const QString &name : upgradeOnlyIndexes())
            QVERIFY2(!actual.join(u'\n').contains(name), qPrintable(name));
    }

    void theRawDefaultsFillANewRow()
    {
        auto &db = newFile();
        finish(db.customStatement(QStringLiteral("INSERT INTO saved_filters (id, screen_key, name) VALUES ('f', 'orders', 'Mine')")));
        // Creation times differ from run to run, so only their type and their being equal are
        // compared. A NULL in any of these columns would turn the whole joined text into NULL and
        // fail the test.
        QCOMPARE(scalar(db, QStringLiteral("SELECT filter_json || '|' || is_pinned || '|' || typeof(created_at) || '|' || "
                                           "(created_at = updated_at) FROM saved_filters")),
                 QStringLiteral("{}|0|integer|1"));
        // The expected text begins with the bar because inventory_number defaults to the empty
        // text; 0.0 shows that the total is stored as a real number.
        finish(db.customStatement(QStringLiteral("INSERT INTO opening_inventories (id, inventory_date) VALUES ('o', 0)")));
        QCOMPARE(scalar(db, QStringLiteral("SELECT inventory_number || '|' || total_value || '|' || status || '|' || synced "
                                           "|| '|' || typeof(created_at) FROM opening_inventories")),
                 QStringLiteral("|0.0|draft|0|integer"));
    }

    void runningTheRoutinesAgainChangesNothing()
    {
        auto &db = newFile();
        const QStringList before = schemaSnapshot(db);
        finish(db.close());
        // withMigrator opens the file one version higher, so the routines run as upgrade work on a
        // finished schema. The raised version number does not disturb the comparison, as the
        // snapshot holds only what sqlite_master lists.
        withMigrator(appDatabaseFilePath(), [](Migrator &m) {
            SchemaMigration::createSqlTextParts(m);
            SchemaMigration::_ensureOpeningInventoryTables(m);
            SchemaMigration::_ensureNumberPoolTables(m);
            SchemaMigration::_ensureRawOnlyTables(m);
            SchemaMigration::_ensureDocumentWarehouseColumns(m);
            SchemaMigration::_ensureLineWarehouseCurrencyColumns(m);
            SchemaMigration::_ensureOrderLineWarehouseColumn(m);
            SchemaMigration::_ensureItemBatchColumns(m);
            SchemaMigration::_ensureSafeDeleteColumns(m);
            SchemaMigration::_ensureIdempotencyKeyColumns(m);
            SchemaMigration::_ensureRejectionColumns(m);
            SchemaMigration::_ensureServerIdUniqueIndexes(m);
            SchemaMigration::_ensureChildFkIndexes(m);
            SchemaMigration::_ensureAccountingLinkColumns(m);
            SchemaMigration::_ensureReturnVoucherLinkColumn(m);
        });
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(schemaSnapshot(raw), before);
    }

    void oneActiveCreatePerRecord_data()
    {
        QTest::addColumn<QString>("firstStatus");
        QTest::addColumn<bool>("secondAccepted");
        // An entry blocks a second create for its record as long as it is unfinished, failed ones
        // included; only a completed one makes room for the next.
        QTest::newRow("pending") << "pending" << false;
        QTest::newRow("in progress") << "in_progress" << false;
        QTest::newRow("failed") << "failed" << false;
        QTest::newRow("completed") << "completed" << true;
    }

    void oneActiveCreatePerRecord()
    {
        QFETCH(QString, firstStatus);
        QFETCH(bool, secondAccepted);
        auto &db = newFile();
        const QString insert = QStringLiteral(
            "INSERT INTO sync_queue (entity_type, entity_id, operation, payload, endpoint, method, status) VALUES (?, ?, "
            "?, '{}', '/products', 'POST', ?)");
        finish(db.customStatement(insert, {"product", "p1", "create", firstStatus}));
        // Other operations and other entity types never conflict.
        finish(db.customStatement(insert, {"product", "p1", "update", "pending"}));
        finish(db.customStatement(insert, {"variant", "p1", "create", "pending"}));
        // outcome keeps the error as a value, so a refused insert can be examined instead of
        // ending the test. The text must name UNIQUE, or an insert refused for some other reason
        // would pass as the rule at work.
        const auto second = outcome(db.customStatement(insert, {"product", "p1", "create", "pending"}));
        QCOMPARE(!second.failed(), secondAccepted);
        if (!secondAccepted)
            QVERIFY2(second.message.contains(QStringLiteral("UNIQUE")), qPrintable(second.message));
    }

    // The merge on a small table of its own: parents that share server ids and children that name them.
    void rowsSharingAServerIdMergeIntoTheFirst_data()
    {
        QTest::addColumn<QStringList>("parents"); // id:server_id ("-" for NULL), in insert order
        QTest::addColumn<QStringList>("children"); // id:parent
        QTest::addColumn<bool>("childrenLocked");
        QTest::addColumn<QString>("parentsAfter");
        QTest::addColumn<QString>("childrenAfter");
        QTest::addColumn<bool>("indexMade");

        QTest::newRow("all distinct") << QStringList{"a:1", "b:2"} << QStringList{"k1:b"} << false << "a:1,b:2"
                                      << "k1:b" << true;
        // The row c goes in first although a sorts before it, so the case tells "first inserted"
        // from "smallest id". Children of a and b move to c, and d with its own server id is left
        // alone.
        QTest::newRow("three share one") << QStringList{"c:7", "a:7", "b:7", "d:8"}
                                         << QStringList{"k1:a", "k2:b", "k3:c", "k4:d"} << false << "c:7,d:8"
                                         << "k1:c,k2:c,k3:c,k4:d" << true;
        QTest::newRow("no server id is never merged") << QStringList{"a:-", "b:-"} << QStringList{"k1:b"} << false
                                                      << "a:-,b:-" << "k1:b" << true;
        // The child cannot be changed, so b has to stay for it. Two rows then still share server
        // id 7, and a unique index over them is impossible, hence no index.
        QTest::newRow("a reference that cannot move keeps its row")
            << QStringList{"a:7", "b:7"} << QStringList{"k1:b"} << true << "a:7,b:7" << "k1:b" << false;
    }

    void rowsSharingAServerIdMergeIntoTheFirst()
    {
        QFETCH(QStringList, parents);
        QFETCH(QStringList, children);
        QFETCH(bool, childrenLocked);
        QFETCH(QString, parentsAfter);
        QFETCH(QString, childrenAfter);
        QFETCH(bool, indexMade);

        const QString path = _env->root() + QStringLiteral("/merge.db");
        {
            RawDatabase raw(path);
            finish(raw.customStatement(QStringLiteral("CREATE TABLE parents (id TEXT NOT NULL PRIMARY KEY, server_id TEXT); "
                                                      "CREATE TABLE kids (id TEXT NOT NULL PRIMARY KEY, parent_id TEXT, "
                                                      "other_parent_id TEXT)")));
            for (const QString &p : parents) {
                const QStringList parts = p.split(u':');
                finish(raw.customStatement(QStringLiteral("INSERT INTO parents VALUES (?, ?)"),
                                           {parts[0], parts[1] == u"-" ? SqlValue() : SqlValue(parts[1])}));
            }
            for (const QString &k : children) {
                const QStringList parts = k.split(u':');
                // Both reference columns get the same parent, so a merge that moves just one of
                // them shows up as a difference between the two at the end.
                finish(raw.customStatement(QStringLiteral("INSERT INTO kids VALUES (?, ?, ?)"), {parts[0], parts[1], parts[1]}));
            }
            // The trigger is made after the rows are in and refuses each later UPDATE of kids,
            // which stands for a reference that cannot be moved.
            if (childrenLocked)
                finish(raw.customStatement(QStringLiteral("CREATE TRIGGER kids_locked BEFORE UPDATE ON kids BEGIN SELECT "
                                                          "RAISE(ABORT, 'locked'); END")));
            finish(raw.close());
        }
        // Static, so the lambda below can use the array without capturing it. The last entry names
        // a table this file does not have, and the merge has to get past it and still make the
        // index.
        static constexpr SchemaMigration::ChildFk kids[] = {
            {"kids", "parent_id"}, {"kids", "other_parent_id"}, {"absent_table", "parent_id"}};
        withMigrator(path, [](Migrator &m) { SchemaMigration::_dedupeAndIndex(m, "parents", kids); });

        RawDatabase raw(path);
        // The inner ORDER BY fixes the order in which group_concat sees the rows, so the result
        // can be compared as one text, such as "c:7,d:8".
        QCOMPARE(scalar(raw, QStringLiteral("SELECT group_concat(id || ':' || COALESCE(server_id, '-'), ',') FROM (SELECT * "
                                            "FROM parents ORDER BY id)")),
                 parentsAfter);
        QCOMPARE(scalar(raw, QStringLiteral("SELECT group_concat(id || ':' || parent_id, ',') FROM (SELECT * FROM kids ORDER BY "
                                            "id)")),
                 childrenAfter);
        // Both reference columns moved together.
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM kids WHERE parent_id != other_parent_id")), QStringLiteral("0"));
        QCOMPARE(scalar(raw, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'uq_parents_server_id'")),
                 indexMade ? QStringLiteral("1") : QStringLiteral("0"));
    }
};

VELMORA_TEST_GUILESS_MAIN(SchemaCreationTest)
#include "tst_schema_creation.moc"
