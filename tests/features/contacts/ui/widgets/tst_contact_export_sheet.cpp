// The statement export sheet over a signed-in session: the file names it gives, the actions that
// share a PDF and a workbook built from what it was handed, the fit switch, a second tap while one
// action runs, and a failing share that keeps the sheet open with its message.
#include "../contact_ui_fixture.h"
#include "features/contacts/ui/widgets/contact_export_sheet.h"
#include "shared/widgets/v_modal.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QTest>

using namespace velmora;
using test::ContactUiFixture;

namespace {

// Opens the export sheet in a ContactUiFixture window, taps a tile, and then reads what arrived at
// the fixture's recording shareSheet or printDialog. An export finishes some time after the tap,
// so the results are polled with the QTRY macros. A finished export shows itself by the sheet
// leaving the window; a failed one leaves the same sheet in place and raises a toast. openSheet
// supplies the contact and made-up statement lines, and the cases vary its name and line count.
// The file name rules are checked apart, through a static function that needs no window.
Contact contactNamed(const QString &name)
{
    Contact c;
    c.id = QStringLiteral("c1");
    c.name = name;
    c.isSupplier = true;
    return c;
}

std::vector<StatementEntry> someLines(int count)
{
    std::vector<StatementEntry> out;
    for (int i = 0; i < count; ++i) {
        StatementEntry e;
        // The day wraps after 28 to stay inside March: i = 27 gives 28 March and i = 28 gives 1
        // March again. A list of 60 lines is therefore not in date order.
        e.date = QDateTime(QDate(2024, 3, 1 + i % 28), QTime(9, 0));
        e.voucherNumber = QStringLiteral("V-%1").arg(i + 1);
        e.description = QStringLiteral("Purchase");
        e.credit = 10;
        // Each line credits 10, so the balance falls by 10 a line. The default three lines end at
        // -30, the first figure openSheet hands over; with 60 lines the balance ends at -600 while
        // that figure stays -30.
        e.balance = -10.0 * (i + 1);
        out.push_back(e);
    }
    return out;
}

} // namespace

class ContactExportSheetTest : public QObject {
    Q_OBJECT

    _ExportSheet *openSheet(ContactUiFixture &f, const QString &name, int lines = 3)
    {
        QWidget *context = f.view();
        showContactExportSheet(context, {-30, 0, 30}, contactNamed(name), std::nullopt, std::nullopt, someLines(lines));
        // The sheet is looked up in the window's object tree, so the event loop runs a little
        // first to let it be built.
        test::settle(3);
        // Null when no sheet opened. The pointer is borrowed and must not be used once an export
        // has closed the sheet.
        return f.window()->findChild<_ExportSheet *>();
    }

private Q_SLOTS:
    void fileStub_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stub");
        QTest::newRow("spaces") << "Ali Hassan" << "Ali_Hassan";
        // Nothing usable is left of such a name, so a fixed word stands in and the file name is
        // never just "statement-".
        QTest::newRow("symbols only") << "#@! ?" << "contact";
        // Letters outside Latin are kept, and the outer spaces are trimmed instead of turning into
        // underscores.
        QTest::newRow("arabic with spaces around") << "  أحمد علي  " << "أحمد_علي";
        // The hyphen counts as a separator too, and the whole run "__-__" shrinks to one
        // underscore.
        QTest::newRow("runs of underscores") << "a__-__b" << "a_b";
        QTest::newRow("empty") << "" << "contact";
    }
    void fileStub()
    {
        QFETCH(QString, name);
        QFETCH(QString, stub);
        QCOMPARE(_ExportSheet::_safeFileStub(name), stub);
    }

    void sharesThePdfAndTheWorkbookAndCloses()
    {
        ContactUiFixture f;
        _ExportSheet *sheet = openSheet(f, QStringLiteral("Ali Hassan"));
        QVERIFY(sheet);
        QVERIFY(!sheet->fitSwitch()->isChecked());
        // Progress 1.0 means the opening animation is over; an earlier screenshot would catch the
        // sheet half shown.
        QTRY_COMPARE(VModalLayer::of(sheet)->progress(), 1.0);
        test::saveScreenshot(f.window(), QStringLiteral("contact-export-sheet-en"));

        sheet->pdfTile()->tap();
        // Read with no event loop turn after the tap, so the busy state has to be set inside tap()
        // itself. That is what makes the taps below arrive while the first export still runs.
        QVERIFY(sheet->isBusy());
        QVERIFY(sheet->progressBar()->isVisibleTo(sheet));
        // A second tap while the first runs does nothing.
        sheet->excelTile()->tap();
        sheet->pdfTile()->tap();
        // This passes as soon as one request is recorded. A late extra one would still be noticed
        // below, where requests[1] must be the second sheet's workbook.
        QTRY_COMPARE(f.shareSheet->requests.size(), size_t(1));
        // The old sheet must be gone before the next openSheet, whose findChild could otherwise
        // return it.
        QTRY_VERIFY(!f.window()->findChild<_ExportSheet *>());
        QVERIFY(f.shareSheet->requests[0].filePath.endsWith(QStringLiteral("/statement-Ali_Hassan.pdf")));
        QCOMPARE(f.shareSheet->requests[0].mediaType, QStringLiteral("application/pdf"));
        QVERIFY(f.shareSheet->bytes[0].startsWith("%PDF"));
        test::settle(2);

        // Opened again: the switch is off again; the workbook ignores it.
        sheet = openSheet(f, QStringLiteral("#!"));
        QVERIFY(!sheet->fitSwitch()->isChecked());
        sheet->fitSwitch()->setChecked(true);
        sheet->excelTile()->tap();
        QTRY_COMPARE(f.shareSheet->requests.size(), size_t(2));
        QVERIFY(f.shareSheet->requests[1].filePath.endsWith(QStringLiteral("/statement-contact.xlsx")));
        // A workbook in this format is a ZIP archive, and those start with "PK".
        QVERIFY(f.shareSheet->bytes[1].startsWith("PK"));
    }

    void printsTheBuiltPdfUnderTheJobName()
    {
        ContactUiFixture f;
        _ExportSheet *sheet = openSheet(f, QStringLiteral("Ali Hassan"), 60);
        sheet->printTile()->tap();
        // The job name is the file stub without folder or extension.
        QTRY_COMPARE(f.printDialog->jobs, QStringList{QStringLiteral("statement-Ali_Hassan")});
        QTRY_VERIFY(!f.window()->findChild<_ExportSheet *>());
        // Every page of the statement reached the printer.
        QVERIFY(f.printDialog->printed.startsWith("%PDF"));
        // "/Type /Page" is also the beginning of "/Type /Pages", the page tree nodes, so these are
        // subtracted. Three pages under one node count as 4 - 1 = 3.
        const auto pages = f.printDialog->printed.count("/Type /Page") - f.printDialog->printed.count("/Type /Pages");
        QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));
        QVERIFY(f.shareSheet->requests.empty());
    }

    void theFitSwitchChangesThePdf()
    {
        ContactUiFixture f;
        _ExportSheet *sheet = openSheet(f, QStringLiteral("Ali"), 60);
        sheet->pdfTile()->tap();
        QTRY_COMPARE(f.shareSheet->requests.size(), size_t(1));
        QTRY_VERIFY(!f.window()->findChild<_ExportSheet *>());
        test::settle(2);
        sheet = openSheet(f, QStringLiteral("Ali"), 60);
        sheet->fitSwitch()->setChecked(true);
        sheet->pdfTile()->tap();
        QTRY_COMPARE(f.shareSheet->requests.size(), size_t(2));
        // Flowing, 60 lines take more than one page; fitted, one.
        QVERIFY(f.shareSheet->bytes[0] != f.shareSheet->bytes[1]);
    }

    void aFailingShareKeepsTheSheetOpen_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // Only the prefix is translated; the reason given by the share is appended as it came.
        QTest::newRow("English") << "en" << "Export failed: Disk full";
        QTest::newRow("Arabic") << "ar" << "تعذّر التصدير: Disk full";
    }
    void aFailingShareKeepsTheSheetOpen()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        ContactUiFixture f(language);
        // Set before the tap, since the fixture's share reads it when the export reaches it.
        f.shareSheet->failure = QStringLiteral("Disk full");
        _ExportSheet *sheet = openSheet(f, QStringLiteral("علي"));
        QCOMPARE(sheet->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        QTRY_COMPARE(VModalLayer::of(sheet)->progress(), 1.0);
        test::saveScreenshot(f.window(), QStringLiteral("contact-export-sheet-") + language);
        sheet->excelTile()->tap();
        QTRY_COMPARE(f.lastToast(), message);
        // Polled separately because the toast may appear before the busy state is cleared. Were it
        // never cleared, the user could not try again.
        QTRY_VERIFY(!sheet->isBusy());
        // Comparing pointers shows that this is the sheet that was tapped, not a new one opened in
        // its place.
        QVERIFY(f.window()->findChild<_ExportSheet *>() == sheet);
        QVERIFY(!VModalLayer::of(sheet)->isFinished());
        // The failing share still records its request, so the file name can be checked here as
        // well.
        QVERIFY(f.shareSheet->requests[0].filePath.endsWith(QStringLiteral("/statement-علي.xlsx")));
        // Closed by the user: the awaited sheet completes.
        VModalLayer::of(sheet)->dismiss();
        QTRY_VERIFY(!f.window()->findChild<_ExportSheet *>());
    }
};

VELMORA_TEST_MAIN(ContactExportSheetTest)
#include "tst_contact_export_sheet.moc"
