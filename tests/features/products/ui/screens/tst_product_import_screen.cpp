// The product import screen: a file with many refused rows in both languages (the first 50
// errors listed, the rest counted), the progress while it runs, the picker, a file that cannot be
// read, and the template action.
#include "features/products/ui/screens/product_csv_screen_fixture.h"
#include "features/products/ui/screens/product_import_screen.h"
#include "features/products/ui/widgets/product_csv_notice.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using test::ProductCsvScreenFixture;

namespace {

// The column order used in both directions: writeCsv() puts this line at the top of its files, and
// theTemplateAction() expects the template to hold exactly this line after a byte order mark. The
// rows in writeCsv() are written by position, so moving a column here means moving its value
// there.
const QByteArray kHeader = "Code,Name (EN),Name (AR),Selling Price,Purchase Price,Quantity,Tax%,Discount,Discount Type,Category,Brand,Unit";

// A file of `good` valid rows followed by `nameless` rows without a name.
QString writeCsv(ProductCsvScreenFixture &f, int good, int nameless)
{
    QByteArray text = kHeader;
    // Each good row has a code and a name of its own, such as "C0,Product
    // 0,,10,5,2,0,0,flat,Tea,,": twelve fields, with the Arabic name, brand and unit left empty.
    for (int i = 0; i < good; ++i)
        text += "\r\nC" + QByteArray::number(i) + ",Product " + QByteArray::number(i) + ",,10,5,2,0,0,flat,Tea,,";
    // These rows also have all twelve fields, so the empty name is what gets them refused and not
    // a short line.
    for (int i = 0; i < nameless; ++i)
        text += "\r\n,,,10,5,2,0,0,flat,,,";
    const QString path = f.environment().documentsDir() + QStringLiteral("/catalogue.csv");
    QFile file(path);
    // An empty path tells the caller that the file could not be made.
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    // The QFile is destroyed on return, which flushes and closes it, so the screen finds the whole
    // text on disk.
    return path;
}

// Waits up to 20 seconds for a run to end. Not being busy is not enough, since that also holds
// before a run, so one of the two outcomes must be on show as well; the caller checks which one.
bool finished(ProductImportScreen *screen)
{
    return QTest::qWaitFor([&] { return !screen->isBusy() && (screen->resultCard()->isVisible() || screen->errorNotice()->isVisible()); },
                           20000);
}

} // namespace

// Each test builds its own fixture, opens the screen by its route and mostly hands a path straight
// to choose(), which leaves the file dialog to the one test about it. A run is then a press on the
// import button followed by finished().
class ProductImportScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFileWithManyRefusedRows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QStringList>("firstLine");
        QTest::newRow("English") << "en" << "File Selected" << "2 Imported" << "120 Errors"
                                 << QStringList{"4", "Name (EN)", "This field is required"};
        // The field keeps its English header.
        QTest::newRow("Arabic") << "ar" << "تم اختيار الملف" << "2 تم الاستيراد" << "120 أخطاء"
                                << QStringList{"4", "Name (EN)", "هذا الحقل مطلوب"};
    }
    void aFileWithManyRefusedRows()
    {
        QFETCH(QString, language);
        QFETCH(QString, chosen);
        QFETCH(QString, imported);
        QFETCH(QString, errors);
        QFETCH(QStringList, firstLine);
        ProductCsvScreenFixture f(language);
        auto *screen = f.open<ProductImportScreen>(QStringLiteral("/products/import"));
        QVERIFY(screen);
        // With no file chosen there is nothing to import, so the button must refuse a press.
        QVERIFY(!screen->importButton()->canPress());
        const QString path = writeCsv(f, 2, 120);
        QVERIFY(!path.isEmpty());
        screen->choose(path);
        QCOMPARE(screen->fileTitle()->text(), chosen);
        QCOMPARE(screen->fileName()->text(), QStringLiteral("catalogue.csv"));
        QVERIFY(screen->importButton()->canPress());

        screen->importButton()->click();
        QVERIFY(finished(screen));
        QVERIFY(!screen->errorNotice()->isVisible());
        QCOMPARE(screen->importedText()->text(), imported);
        QCOMPARE(screen->errorCountText()->text(), errors);
        QVERIFY(screen->errorTable()->isVisible());
        const QList<QStringList> lines = screen->errorLines();
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines.first(), firstLine);
        QCOMPARE(lines.last().first(), QStringLiteral("53"));
        // 120 refused rows less the 50 listed leaves 70.
        QCOMPARE(screen->moreErrorsLine(), QStringLiteral("... +70"));
        // The refused rows do not hold back the good ones: both are stored.
        QCOMPARE(f.value(QStringLiteral("SELECT COUNT(*) FROM products")), QStringLiteral("2"));
        // The file stays chosen for another run.
        QVERIFY(screen->importButton()->canPress());
        f.screenshot(QStringLiteral("import-errors-") + language);
    }

    void theProgressMovesWhileItRuns()
    {
        ProductCsvScreenFixture f;
        auto *screen = f.open<ProductImportScreen>(QStringLiteral("/products/import"));
        screen->choose(writeCsv(f, 400, 0));
        // The spy and the lambda are connected before the press, so they also catch the first
        // move.
        QSignalSpy moves(screen->progressBar(), &QProgressBar::valueChanged);
        QStringList lines;
        // The text is read at the moment the bar moves, so the label must already hold the new
        // percentage by then; otherwise the last entry would lag behind 100%.
        connect(screen->progressBar(), &QProgressBar::valueChanged, this, [&] { lines << screen->progressText()->text(); });
        screen->importButton()->click();
        // No waiting lies between the press and this check, so the screen has to turn busy within
        // the press itself.
        QVERIFY(screen->isBusy());
        QVERIFY(!screen->importButton()->canPress());
        QVERIFY(screen->progressBar()->isVisible());
        QVERIFY(finished(screen));
        QVERIFY(moves.size() >= 10);
        // Starting below zero lets a first value of 0 pass.
        int last = -1;
        for (const QList<QVariant> &move : moves) {
            QVERIFY(move.at(0).toInt() >= last);
            last = move.at(0).toInt();
        }
        // The bar ends at 1000 where the text says 100%, so its value is not the percentage
        // itself.
        QCOMPARE(last, 1000);
        QCOMPARE(lines.last(), QStringLiteral("Importing...  100%"));
        QVERIFY(lines.contains(QStringLiteral("Importing...  50%")));
        QVERIFY(!screen->progressBar()->isVisible());
        QCOMPARE(screen->importedText()->text(), QStringLiteral("400 Imported"));
        QVERIFY(!screen->errorTable()->isVisible());
    }

    void thePickerAsksForCsvFiles()
    {
        ProductCsvScreenFixture f;
        auto *screen = f.open<ProductImportScreen>(QStringLiteral("/products/import"));
        QTest::mouseClick(screen->fileArea(), Qt::LeftButton, {}, screen->fileArea()->rect().center());
        QFileDialog *dialog = nullptr;
        // The assignment sits inside the polled condition, so the pointer is set once the dialog
        // exists as a descendant of the screen.
        QTRY_VERIFY((dialog = screen->findChild<QFileDialog *>()) != nullptr);
        QVERIFY(dialog->nameFilters().join(u';').contains(QStringLiteral("*.csv")));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        // Rejecting the dialog must leave the screen as it was, with no path and the original
        // title.
        dialog->reject();
        test::settle(2);
        QVERIFY(!screen->chosenPath());
        QCOMPARE(screen->fileTitle()->text(), QStringLiteral("Choose CSV File"));
    }

    void aFileThatCannotBeRead()
    {
        ProductCsvScreenFixture f;
        auto *screen = f.open<ProductImportScreen>(QStringLiteral("/products/import"));
        screen->choose(f.environment().documentsDir() + QStringLiteral("/missing.csv"));
        screen->importButton()->click();
        QVERIFY(finished(screen));
        QVERIFY(screen->errorNotice()->isVisible());
        QVERIFY2(screen->errorNotice()->text().startsWith(QStringLiteral("Error: ")), qPrintable(screen->errorNotice()->text()));
        QVERIFY(!screen->resultCard()->isVisible());

        // Choosing another file clears the error.
        screen->choose(writeCsv(f, 1, 0));
        QVERIFY(!screen->errorNotice()->isVisible());
    }

    void theTemplateAction()
    {
        ProductCsvScreenFixture f;
        auto *screen = f.open<ProductImportScreen>(QStringLiteral("/products/import"));
        screen->templateButton()->click();
        const QString path = f.environment().documentsDir() + QStringLiteral("/products_import_template.csv");
        // The toast is waited for first; only then are the opened path and the file's content
        // checked.
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Template: ") + path);
        QCOMPARE(f.exportService()->opened, QStringList{path});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The three bytes are the UTF-8 byte order mark. The comparison is exact, so a line break
        // after the header would fail it.
        QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") + kHeader);
    }
};

// The include below brings in the generated meta-object code, which a Q_OBJECT class declared in a
// .cpp file needs to link.
VELMORA_TEST_MAIN(ProductImportScreenTest)
#include "tst_product_import_screen.moc"
