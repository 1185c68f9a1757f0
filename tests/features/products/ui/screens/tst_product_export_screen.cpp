// The product export screen: the file it writes and offers in both languages, a catalogue with
// no active product, and a write that fails.
#include "features/products/ui/screens/product_csv_screen_fixture.h"
#include "features/products/ui/screens/product_export_screen.h"
#include "features/products/ui/widgets/product_csv_notice.h"
#include "core/router/ui/page_app_bar.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmora;
using test::ProductCsvScreenFixture;

namespace {

// Presses the buttons of the product export screen and checks its notices, its result and the file
// on disk against each other. Each test stores products first, opens the screen and then polls
// after the click, since the export ends some time later. A run ends either with a result and a
// success notice or with an error notice and no result. The files land in the documents folder of
// the fixture, which exportedFiles lists so that a test can count them.
QStringList exportedFiles(const ProductCsvScreenFixture &f)
{
    // The cast only serves to reach environment() from a const fixture, and nothing but the
    // folder's path is read through it.
    return QDir(const_cast<ProductCsvScreenFixture &>(f).environment().documentsDir())
        .entryList({QStringLiteral("products_export_*.csv")}, QDir::Files);
}

} // namespace

// Each slot makes its own fixture, so an export in one test leaves no file to be counted in
// another.
class ProductExportScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exportsAndOffersTheFile_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("success");
        QTest::addColumn<QString>("count");
        QTest::newRow("English") << "en" << "Export Products" << "Export completed successfully" << "2 Products";
        QTest::newRow("Arabic") << "ar" << "تصدير المنتجات" << "تم التصدير بنجاح" << "2 المنتجات";
    }
    void exportsAndOffersTheFile()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, success);
        QFETCH(QString, count);
        ProductCsvScreenFixture f(language);
        // Three products with one purpose each: a comma in the name that the CSV has to quote, a
        // stock of 0 and no Arabic name that must not drop the row, and an inactive one that must
        // stay out. Hence the count of 2.
        f.exec(QStringLiteral("INSERT INTO products (id, name, name_ar, selling_price, quantity, active) VALUES "
                              "('p1', 'Tea, green', 'شاي', 10, 3, 1), ('p2', 'Rice', NULL, 7.5, 0, 1), ('p3', 'Old', NULL, 1, 1, 0)"));
        auto *screen = f.open<ProductExportScreen>(QStringLiteral("/products/export"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        // Before the first export there is no outcome, so neither notice nor the folder button may
        // show.
        QVERIFY(!screen->resultCard()->isVisible() && !screen->errorNotice()->isVisible());
        QVERIFY(!screen->openFolderButton()->isVisible());

        screen->exportButton()->click();
        QTRY_VERIFY(screen->result().has_value());
        QVERIFY(!screen->isBusy());
        QVERIFY(screen->successNotice()->isVisible());
        QCOMPARE(screen->successNotice()->text(), success);
        QCOMPARE(screen->countText()->text(), count);
        const QString path = screen->result()->filePath;
        QCOMPARE(screen->pathText()->text(), path);
        // Only the start of the path is compared, because the rest of the file name is not known
        // to the test.
        QVERIFY(path.startsWith(f.environment().documentsDir() + QStringLiteral("/products_export_")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The file starts with the UTF-8 byte order mark, which lets spreadsheet programs
        // recognise the encoding. The literal is in two parts because the C of "Code" is a hex
        // digit and would otherwise be read as part of \xBF.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF" "Code,Name (EN),"));
        QVERIFY(bytes.contains("\"Tea, green\""));
        QVERIFY(!bytes.contains("Old"));
        f.screenshot(QStringLiteral("export-") + language);

        screen->openFolderButton()->click();
        screen->copyPathButton()->click();
        test::settle(2);
        // The fixture's export service records the paths it is given. Comparing whole lists shows
        // that each button passed on this path, and did so exactly once.
        QCOMPARE(f.exportService()->opened, QStringList{path});
        QCOMPARE(f.exportService()->copied, QStringList{path});
    }

    // A new export clears the last outcome before it runs.
    void nothingToExport()
    {
        ProductCsvScreenFixture f;
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, active) VALUES ('p1', 'Tea', 10, 1)"));
        auto *screen = f.open<ProductExportScreen>(QStringLiteral("/products/export"));
        // The first export has to succeed, so that there is a result for the second one to clear.
        screen->exportButton()->click();
        QTRY_VERIFY(screen->result().has_value());

        // The product stays in the table but is no longer active, which is enough to leave nothing
        // to export.
        f.exec(QStringLiteral("UPDATE products SET active = 0"));
        screen->exportButton()->click();
        QTRY_VERIFY(screen->errorNotice()->isVisible());
        QCOMPARE(screen->errorNotice()->text(), QStringLiteral("No products to export"));
        QVERIFY(!screen->result());
        QVERIFY(!screen->resultCard()->isVisible() && !screen->copyPathButton()->isVisible());
        // The one file is that of the first export: the second run wrote none, not even one with
        // only a header.
        QCOMPARE(exportedFiles(f).size(), 1);
    }

    void aFailedWriteIsShown()
    {
        ProductCsvScreenFixture f;
        f.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, active) VALUES ('p1', 'Tea', 10, 1)"));
        // The documents folder is a file now: nothing can be written into it.
        const QString documents = f.environment().documentsDir();
        // The folder has to go first, since a file cannot be created under the name of an existing
        // folder.
        QVERIFY(QDir(documents).removeRecursively());
        QFile blocker(documents);
        // Opening for writing creates the file, and it can stay empty: its presence at that path
        // is what makes the export fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto *screen = f.open<ProductExportScreen>(QStringLiteral("/products/export"));
        screen->exportButton()->click();
        QTRY_VERIFY(screen->errorNotice()->isVisible());
        // Only the prefix is compared, as the reason after it may differ between systems. The full
        // text is printed if the check fails.
        QVERIFY2(screen->errorNotice()->text().startsWith(QStringLiteral("Error: ")), qPrintable(screen->errorNotice()->text()));
        QVERIFY(!screen->result());
        // After a failure the screen must be idle with its button enabled, so that the user can
        // try again.
        QVERIFY(!screen->isBusy() && screen->exportButton()->canPress());
    }
};

VELMORA_TEST_MAIN(ProductExportScreenTest)
#include "tst_product_export_screen.moc"
