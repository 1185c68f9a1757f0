// A scanned code finds its product through the sale's own lookup, also after the database was
// closed and opened again (a restore while the program runs).
#include "core/db/database_test_support.h"
#include "core/scanner/scanner_service.h"
#include "support/migrated_database.h"
#include "support/test_environment.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;

class ScannerServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheProductInTheReopenedDatabase()
    {
        test::TestEnvironment env;
        QVERIFY(test::copyMigratedDatabase());
        ProviderScope scope;
        auto scanner = scope.read(scannerServiceProvider);
        {
            auto db = scope.read(appDatabaseProvider);
            test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-1", "Tea", 5, {.code = QStringLiteral("111")})));
        }
        auto first = test::result(scanner->findProduct(QStringLiteral("111")));
        QVERIFY(first);
        QCOMPARE(first->id, QStringLiteral("p-1"));

        // The old database object is closed; the service the screens hold goes on with the new one.
        scope.invalidate(appDatabaseProvider);
        auto db = scope.read(appDatabaseProvider);
        test::result(db->into(db->products()).insert(ProductsCompanion::insert("p-2", "Mint", 5, {.code = QStringLiteral("222")})));
        auto second = test::outcome(scanner->findProduct(QStringLiteral("222")));
        QVERIFY2(!second.failed(), qPrintable(second.message));
        QVERIFY(*second.value);
        QCOMPARE((*second.value)->id, QStringLiteral("p-2"));
        QVERIFY(!test::result(scanner->findProduct(QStringLiteral("333"))));
        scope.disposeAll();
    }
};

VELMORA_TEST_GUILESS_MAIN(ScannerServiceTest)
#include "tst_scanner_service.moc"
