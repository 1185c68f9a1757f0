// The indexes the reports and lists read by: a file that lacks them gains them when it opens, at the same
// version and with the same rows, and a file where one cannot be made opens all the same.
#include "core/db/app_database.h"
#include "migration_test_support.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// Sorted by name, as reportIndexes answers.
const QStringList kNames{"ix_orders_created_at", "ix_products_active_created_at", "ix_purchase_returns_status_date",
                         "ix_sales_returns_status_date", "ix_voucher_items_account_id", "ix_vouchers_status_date"};

QStringList reportIndexes(Database &db)
{
    QStringList out;
    const QString names = QStringLiteral("'") + kNames.join(QStringLiteral("', '")) + QStringLiteral("'");
    for (const QueryRow &row :
         result(db.customSelect(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN (") + names
                                + QStringLiteral(") ORDER BY name"))
                    .get()))
        out << row.read<QString>(u"name");
    return out;
}

} // namespace

class ReportIndexesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> _env;

    // Runs `sql` on the program's file as it is, no open step included.
    void onTheFile(const QStringList &sql)
    {
        RawDatabase raw(appDatabaseFilePath());
        for (const QString &statement : sql)
            finish(raw.customStatement(statement));
        finish(raw.close());
    }

private Q_SLOTS:
    void init()
    {
        _env = std::make_unique<TestEnvironment>();
        QVERIFY(copyMigratedDatabase());
    }
    void cleanup() { _env.reset(); }

    void aFileWithoutThemGainsThemAndKeepsItsVersionAndRows()
    {
        int version = 0;
        onTheFile({QStringLiteral("INSERT INTO orders (id, order_amount, created_at) VALUES ('o1', 12.5, 100)"),
                   QStringLiteral("DROP INDEX ix_orders_created_at"), QStringLiteral("DROP INDEX ix_voucher_items_account_id"),
                   QStringLiteral("DROP INDEX ix_vouchers_status_date"), QStringLiteral("DROP INDEX ix_sales_returns_status_date"),
                   QStringLiteral("DROP INDEX ix_purchase_returns_status_date"),
                   QStringLiteral("DROP INDEX ix_products_active_created_at")});
        {
            RawDatabase raw(appDatabaseFilePath());
            QVERIFY(reportIndexes(raw).isEmpty());
            version = raw.userVersion();
            finish(raw.close());
        }
        AppDatabase db(openAppDatabaseConnection());
        QCOMPARE(reportIndexes(db), kNames);
        QCOMPARE(scalar(db, QStringLiteral("SELECT id || ' ' || order_amount || ' ' || created_at FROM orders")),
                 QStringLiteral("o1 12.5 100"));
        finish(db.close());
        RawDatabase raw(appDatabaseFilePath());
        QCOMPARE(raw.userVersion(), version);
        finish(raw.close());
    }

    void anIndexThatCannotBeMadeLeavesTheFileOpen()
    {
        // A column the index needs is gone: that index fails, the others are still made.
        onTheFile({QStringLiteral("DROP INDEX ix_vouchers_status_date"), QStringLiteral("DROP INDEX ix_orders_created_at"),
                   QStringLiteral("ALTER TABLE vouchers RENAME COLUMN voucher_date TO dated")});
        AppDatabase db(openAppDatabaseConnection());
        QCOMPARE(reportIndexes(db), (QStringList{"ix_orders_created_at", "ix_products_active_created_at", "ix_purchase_returns_status_date",
                                                 "ix_sales_returns_status_date", "ix_voucher_items_account_id"}));
        QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM vouchers")), QStringLiteral("0"));
        finish(db.close());
    }
};

VELMORA_TEST_MAIN(ReportIndexesTest)
#include "tst_report_indexes.moc"
