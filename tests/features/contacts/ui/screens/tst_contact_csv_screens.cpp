// The contact export and import pages in a signed-in session: the export's outcome cards in both
// languages and its share, an empty table, a failing share, the template, and the import's
// outcome with its error list cut after twenty lines.
#include "../contact_ui_fixture.h"
#include "core/router/ui/page_app_bar.h"
#include "features/contacts/ui/screens/contact_export_screen.h"
#include "features/contacts/ui/screens/contact_import_screen.h"
#include "features/contacts/ui/widgets/contact_csv_notice.h"
#include "shared/widgets/v_button.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressBar>
#include <QTest>

using namespace velmora;
using test::ContactUiFixture;

// Each test builds a ContactUiFixture of its own, with a fresh recording share sheet, and lays the
// page over the window with show() instead of going through a route. The buttons start
// asynchronous work, so a click is followed by a QTRY_ check that polls until the outcome is
// there, and only then by plain comparisons that read it once. What the screen shows is then held
// against what it left behind: the exported file, the recorded share requests and the rows of the
// contacts table.
class ContactCsvScreensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest pairs this slot with the test by its name and the _data suffix, and runs the test once
    // for each row added here.
    void exportShowsItsOutcomeAndShares_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("success");
        QTest::newRow("English") << "en" << "Export Contacts" << "Export completed successfully — 2 Contacts";
        QTest::newRow("Arabic") << "ar" << "تصدير جهات الاتصال" << "تم التصدير بنجاح — 2 جهات الاتصال";
    }
    void exportShowsItsOutcomeAndShares()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, success);
        ContactUiFixture f(language);
        // The comma in the first name forces quoting in the CSV, and the two rows give the 2 in
        // the success text. Both must be in the table before the export button is clicked.
        f.exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('c1', 'Ali, Hassan', 1), ('c2', 'سارة', 0)"));
        auto *screen = f.show<ContactExportScreen>();
        QCOMPARE(screen->appBar()->title(), title);
        QVERIFY(!screen->successNotice()->isVisible() && !screen->errorNotice()->isVisible() && !screen->shareButton()->isVisible());

        screen->exportButton()->click();
        // The result carries the file's path, so it has to exist before the lines below
        // dereference it.
        QTRY_VERIFY(screen->result().has_value());
        QVERIFY(!screen->isExporting());
        QCOMPARE(screen->successNotice()->text(), success);
        QVERIFY(screen->shareButton()->isVisible());
        QFile file(screen->result()->filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Without the quotes the comma would split the name into two columns and shift the rest of
        // the row.
        QVERIFY(file.readAll().contains("\"Ali, Hassan\""));
        f.screenshot(QStringLiteral("contact-export-") + language);

        screen->shareButton()->click();
        QTRY_COMPARE(f.shareSheet->requests.size(), size_t(1));
        QCOMPARE(f.shareSheet->requests[0].filePath, screen->result()->filePath);
        QCOMPARE(f.shareSheet->requests[0].subject, QStringLiteral("Contacts Export"));
    }

    // Two failures in a row on one screen. The order matters: the error card of the empty export
    // must still be up after the template's share has failed.
    void anEmptyTableAndAFailingShareAreShown()
    {
        ContactUiFixture f;
        auto *screen = f.show<ContactExportScreen>();
        screen->exportButton()->click();
        QTRY_VERIFY(screen->errorNotice()->isVisible());
        QCOMPARE(screen->errorNotice()->text(), QStringLiteral("No contacts to export"));
        QVERIFY(!screen->successNotice()->isVisible());

        // The template is written, then the share sheet refuses it: a snack bar with its text alone.
        f.shareSheet->failure = QStringLiteral("Disk full");
        screen->templateButton()->click();
        QTRY_COMPARE(f.lastToast(), QStringLiteral("Disk full"));
        // The toast can be up before the busy flag is cleared, so the flag is polled too.
        QTRY_VERIFY(!screen->isMakingTemplate());
        // The recording sheet stores the request before it throws, so the refused share counts.
        // One request in all also shows that the empty export offered nothing.
        QCOMPARE(f.shareSheet->requests.size(), size_t(1));
        QVERIFY(f.shareSheet->requests[0].filePath.endsWith(QStringLiteral("/contacts_import_template.csv")));
        // The whole content is compared: the UTF-8 byte order mark, then eight column names with
        // no line end after them. The bytes were read at the moment of the offer, so later changes
        // to the file do not matter.
        QCOMPARE(f.shareSheet->bytes[0], QByteArray("\xEF\xBB\xBF" "Name,Phone,Email,Address,Is Customer (1/0),Is Supplier (1/0),"
                                                    "Is Employee (1/0),Tax Number"));
        // The error card stays.
        QVERIFY(screen->errorNotice()->isVisible());
    }

    void importShowsItsCountsAndTheFirstTwentyErrors_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("imported");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("moreLine");
        // The header is row 1 and the good contact row 2, so the first bad line is row 3. Of 25
        // errors 20 are listed, which leaves 5 for the last line.
        QTest::newRow("English") << "en" << "1 contacts imported" << "25 errors" << "Row 3: Row has 1 columns, expected 8" << "... +5 more";
        QTest::newRow("Arabic") << "ar" << "1 جهة اتصال تم استيرادها" << "25 أخطاء" << "صف 3: Row has 1 columns, expected 8"
                                << "... +5 المزيد";
    }
    void importShowsItsCountsAndTheFirstTwentyErrors()
    {
        QFETCH(QString, language);
        QFETCH(QString, imported);
        QFETCH(QString, errors);
        QFETCH(QString, firstLine);
        QFETCH(QString, moreLine);
        ContactUiFixture f(language);
        // The good row has eight fields, the last one empty after the closing comma. The 25 lines
        // added below have one field each.
        QByteArray bytes = "Name,Phone,Email,Address,C,S,E,Tax\r\nAli,0555,,,1,0,0,";
        for (int i = 0; i < 25; ++i)
            bytes += "\r\nbad";
        const QString path = QDir(f.environment().documentsDir()).filePath(QStringLiteral("contacts.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        // Closing flushes the buffered bytes, so the screen reads the complete file through its
        // own handle.
        file.close();

        auto *screen = f.show<ContactImportScreen>();
        QCOMPARE(screen->appBar()->title(), language == QLatin1String("en") ? QStringLiteral("Import Contacts") : QStringLiteral("استيراد جهات الاتصال"));
        QVERIFY(!screen->progressBar()->isVisible());
        screen->importButton()->click();
        QTRY_VERIFY(screen->fileDialog());
        // Emitting the dialog's signal stands for the user's choice without driving the dialog's
        // own widgets.
        screen->fileDialog()->fileSelected(path);
        screen->fileDialog()->close();
        QTRY_VERIFY(screen->result().has_value());
        QVERIFY(!screen->progressBar()->isVisible());
        QCOMPARE(screen->importedNotice()->text(), imported);
        QCOMPARE(screen->errorCountNotice()->text(), errors);
        const QStringList lines = screen->errorLines();
        // Twenty error lines and the one that counts the rest.
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines.first(), firstLine);
        QCOMPARE(lines.last(), moreLine);
        test::settle(2);
        f.screenshot(QStringLiteral("contact-import-") + language);

        // The bad lines neither stop the import nor leave rows behind: only the good contact is
        // stored.
        const auto rows = test::result(f.db()->customSelect(QStringLiteral("SELECT name, phone FROM contacts")).get());
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].read<QString>(u"phone"), QStringLiteral("0555"));
    }

    void anUnreadableFileShowsItsErrorAlone()
    {
        ContactUiFixture f;
        auto *screen = f.show<ContactImportScreen>();
        const QString path = QDir(f.environment().documentsDir()).filePath(QStringLiteral("bad.csv"));
        QFile file(path);
        // The bytes FF and FE cannot occur in UTF-8, so the text after the valid header cannot be
        // decoded.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Name\n\xff\xfe") > 0);
        file.close();
        // The path is handed over directly, since choosing it in the dialog plays no part here.
        screen->importFile(path);
        QTRY_VERIFY(screen->errorNotice()->isVisible());
        QCOMPARE(screen->errorNotice()->text(), QStringLiteral("The file is not UTF-8 text"));
        QVERIFY(!screen->importedNotice()->isVisible() && !screen->errorCountNotice()->isVisible());
        QVERIFY(!screen->isImporting());
    }
};

// The test class has Q_OBJECT in a .cpp file, so its meta-object code is included below. QTest
// finds the slots through it.
VELMORA_TEST_MAIN(ContactCsvScreensTest)
#include "tst_contact_csv_screens.moc"
