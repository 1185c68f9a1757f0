// The made database file that tests copy: the same schema and version as a file the program makes
// at its first statement, and each copy a file of its own.
#include "core/db/app_database.h"
#include "database_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Every table, index, trigger and view with its SQL, and the version, of a closed file.
QStringList schemaOf(const QString &path)
{
    RawDatabase raw(path);
    QStringList out;
    const auto rows = result(raw.customSelect(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                             "WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"))
                                 .get());
    for (const QueryRow &row : rows)
        out << row.read<QString>(u"type") + QLatin1Char(' ') + row.read<QString>(u"name") + QLatin1Char(' ')
                + row.read<QString>(u"tbl_name") + QLatin1Char(' ') + row.readNullable<QString>(u"sql").value_or(QString());
    out << QStringLiteral("user_version %1").arg(raw.userVersion());
    finish(raw.close());
    return out;
}

} // namespace

class MigratedDatabaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCopyHasTheSchemaOfANewFileAndIsItsOwn()
    {
        TestEnvironment env;
        const QString made = env.root() + QStringLiteral("/made.db");
        {
            AppDatabase db(DatabaseConnection::lazy([made] { return made; }));
            result(db.customSelect(QStringLiteral("SELECT 1")).get());
            finish(db.close());
        }
        const QString copy = env.root() + QStringLiteral("/copies/first.db");
        QVERIFY(copyMigratedDatabase(copy));
        const QStringList expected = schemaOf(made);
        QVERIFY(expected.size() > qsizetype(AppDatabase::allSchemaEntities().size()));
        QCOMPARE(schemaOf(copy), expected);

        // What one test writes is not in the next one's copy.
        {
            ProviderScope scope;
            QVERIFY(copyMigratedDatabase());
            auto db = scope.read(appDatabaseProvider);
            finish(db->customStatement(QStringLiteral("CREATE TABLE left_behind (x)")));
            finish(db->close());
            scope.disposeAll();
        }
        QVERIFY(copyMigratedDatabase(copy)); // replaces the file there
        QCOMPARE(schemaOf(copy), expected);
        QVERIFY(copyMigratedDatabase());
        QCOMPARE(schemaOf(appDatabaseFilePath()), expected);
    }
};

VELMORA_TEST_GUILESS_MAIN(MigratedDatabaseTest)
#include "tst_migrated_database.moc"
