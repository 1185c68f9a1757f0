// The purchase return form in the shell: lines added through the product picker and the quantity
// dialog, the supplier picker, an invoice's preload and its unlinking, the messages of a returned
// invoice, and Save and Approve, also when the approval fails after the draft was stored.
#include "core/utils/formatters.h"
#include "features/returns/ui/widgets/return_contact_picker_sheet.h"
#include "features/returns/ui/widgets/return_form_parts.h"
#include "features/returns/ui/widgets/return_item_quantity_dialog.h"
#include "features/returns/ui/widgets/return_pick_list.h"
#include "features/returns/ui/widgets/return_product_picker_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"
#include "support/ui/calendar_support.h"
#include "../return_session.h"

#include <QCalendarWidget>
#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;

namespace {

const QString kInvoice = QStringLiteral("1f000000-0000-4000-8000-000000000001");
// The toast for an invoice returned in full, saying that no new return can be made. It is this
// Arabic text in an English session as well.
const QString kFullyReturned = QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد");

// Titles in the order shown, so comparing with a list checks both the rows offered and their
// sorting.
QStringList titles(ReturnPickList *list)
{
    QStringList out;
    for (int i = 0; i < list->rowCount(); ++i)
        out << list->rowAt(i).title;
    return out;
}

} // namespace

// The tests build a ReturnSession of their own and seed what they need, which is why they can
// expect exact counts over whole tables.
class CreatePurchaseReturnScreenTest : public QObject {
    Q_OBJECT

    static bool canSave(ReturnFormScreen *screen)
    {
        // True when both buttons can act. Its negation therefore says that at least one of them
        // cannot.
        return screen->saveButton()->hasAction() && screen->approveButton()->hasAction();
    }
    // Blocks the approval of any purchase return until the trigger is dropped.
    static void blockApprovals(ReturnSession &s, bool blocked)
    {
        // A draft is stored by INSERT, which this trigger does not see; the later UPDATE of status
        // to 'approved' is aborted with an error. That separates the two halves of Approve. DROP
        // TRIGGER fails when the trigger is absent, so a call with false has to follow one with
        // true.
        s.exec(blocked ? QStringLiteral("CREATE TRIGGER block_approval BEFORE UPDATE OF status ON purchase_returns "
                                        "WHEN NEW.status = 'approved' BEGIN SELECT RAISE(ABORT, 'approval blocked'); END")
                       : QStringLiteral("DROP TRIGGER block_approval"));
    }

private Q_SLOTS:
    // Runs the whole path once per language; the column name has to match the one QFETCH asks for.
    void linesComeFromThePickersAndGate_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    // Takes an empty form to one that can be saved and back again. The line is what opens the
    // gate: savedDraftClosesTheForm saves without a supplier.
    void linesComeFromThePickersAndGate()
    {
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        ReturnSession s(language);
        s.open(QStringLiteral("/returns/purchase/create"));
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QVERIFY(!screen->sourceBanner()->isVisible());
        QVERIFY(screen->partyField()->showsPlaceholder());
        QCOMPARE(screen->partyField()->shownText(), arabic ? QStringLiteral("اختر مورد") : QStringLiteral("Select Supplier"));
        QCOMPARE(screen->returnDate().date(), QDate::currentDate());
        QCOMPARE(screen->lineList()->lineCount(), 0);
        // No line yet, so neither a save nor an approval may start.
        QVERIFY(!canSave(screen));
        s.screenshot(QStringLiteral("purchase-return-empty-") + language);

        // The supplier picker offers suppliers only.
        screen->partyField()->tap();
        test::settle(2);
        ReturnContactPickerSheet *suppliers = nullptr;
        // The assignment inside the macro is repeated until the sheet exists, leaving the pointer
        // set for the lines below. The inner parentheses mark it as intended.
        QTRY_VERIFY((suppliers = s.openModal<ReturnContactPickerSheet>()));
        // Sara Khalil is a customer and must be missing here.
        QCOMPARE(titles(suppliers->list()), QStringList{"Nile Traders"});
        s.screenshotShown(suppliers, QStringLiteral("purchase-return-supplier-picker-") + language);
        suppliers->list()->pick(0);
        test::settle(3);
        // partyId() is an optional, and QCOMPARE wants both sides of one type.
        QTRY_COMPARE(screen->partyId(), std::optional<QString>(ReturnSession::kSupplier));
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Nile Traders"));

        // A product found by its code, then its quantity and price.
        screen->addItemButton()->click();
        test::settle(2);
        ReturnProductPickerSheet *products = nullptr;
        QTRY_VERIFY((products = s.openModal<ReturnProductPickerSheet>()));
        // Sorted by name: Widget was inserted first but comes second. The outer parentheses keep
        // the comma in the braces from splitting the macro's arguments.
        QCOMPARE(titles(products->list()), (QStringList{"Bolt", "Widget"}));
        // Matches neither a name nor a code, so the list empties and the empty text takes its
        // place.
        QTest::keyClicks(products->searchField()->editor(), QStringLiteral("zz"));
        QCOMPARE(products->list()->rowCount(), 0);
        QVERIFY(products->emptyText()->isVisible());
        // Cleared first, as the next keys would otherwise be added to "zz".
        products->searchField()->setText(QString());
        // Small letters find the code W-100, so this search ignores case.
        QTest::keyClicks(products->searchField()->editor(), QStringLiteral("w-1"));
        QCOMPARE(titles(products->list()), QStringList{"Widget"});
        QVERIFY(!products->emptyText()->isVisible());
        // The purchase form shows the purchase price, 12.5, and not the selling price of 15.
        QCOMPARE(products->list()->rowAt(0).subtitle, QStringLiteral("W-100 - ") + Formatters::amount(12.5));
        s.screenshotShown(products, QStringLiteral("purchase-return-product-picker-") + language);
        products->list()->pick(0);
        test::settle(3);
        ReturnItemQuantityDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnItemQuantityDialog>()));
        QCOMPARE(dialog->quantityField()->text(), QStringLiteral("1"));
        // The price is prefilled from the product and written with two decimals.
        QCOMPARE(dialog->priceField()->text(), QStringLiteral("12.50"));
        dialog->quantityField()->setText(QStringLiteral("4"));
        s.screenshotShown(dialog, QStringLiteral("purchase-return-quantity-dialog-") + language);
        dialog->addButton()->click();
        // Adding passes through the closing dialog, so the line is waited for.
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        QTRY_VERIFY(s.window()->findChildren<VModalLayer *>().isEmpty()); // faded out
        // The quantity typed and the price left as prefilled both reach the form's state.
        QCOMPARE(screen->lines()[0].quantity, 4.0);
        QCOMPARE(screen->lines()[0].unitPrice, 12.5);
        QVERIFY(canSave(screen));
        s.screenshot(QStringLiteral("purchase-return-with-line-") + language);

        // The line's delete button takes it out and the form can no longer be saved.
        auto *remove = screen->lineList()->findChild<VIconButton *>();
        // With one line on the form, the first icon button inside the list is that line's delete
        // button.
        QVERIFY(remove);
        remove->click();
        test::settle(2);
        QCOMPARE(screen->lineList()->lineCount(), 0);
        QVERIFY(!canSave(screen));
        // Pressing Save without an action must do nothing, which the count of zero below confirms.
        screen->saveButton()->click();
        test::settle(2);
        QCOMPARE(s.count(QStringLiteral("purchase_returns")), qint64(0));
    }

    // A return without supplier or notes is enough for a draft. The test follows it into the
    // tables, then checks that the form has left for the list of returns.
    void savedDraftClosesTheForm()
    {
        ReturnSession s;
        s.open(QStringLiteral("/returns/purchase/create"));
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        screen->addItemButton()->click();
        test::settle(2);
        QTRY_VERIFY(s.openModal<ReturnProductPickerSheet>());
        s.openModal<ReturnProductPickerSheet>()->list()->pick(0); // Bolt
        ReturnItemQuantityDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnItemQuantityDialog>()));
        dialog->quantityField()->setText(QStringLiteral("3"));
        // Differs from Bolt's own 0.75, so the stored total shows that the edited price was used.
        dialog->priceField()->setText(QStringLiteral("0.8"));
        dialog->addButton()->click();
        test::settle(3);
        screen->reasonField()->setText(QStringLiteral("rusty"));

        screen->saveButton()->click();
        // The row, the change of route and the toast arrive one after another, so each is waited
        // for on its own.
        QTRY_COMPARE(s.count(QStringLiteral("purchase_returns")), qint64(1));
        QTRY_COMPARE(s.location(), QStringLiteral("/returns/purchase"));
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("Return created successfully")));
        const QueryRow row = s.single(QStringLiteral("SELECT * FROM purchase_returns"));
        QCOMPARE(row.read<QString>(u"status"), QStringLiteral("draft"));
        // No supplier was chosen, and the column holds NULL rather than an empty string. The
        // untouched notes below behave the same.
        QVERIFY(row.value(u"contact_id").isNull());
        QCOMPARE(row.read<QString>(u"reason"), QStringLiteral("rusty"));
        QVERIFY(row.value(u"notes").isNull());
        // 3 × 0.8 is not exactly 2.4 in binary floating point, hence the tolerance.
        QVERIFY(qAbs(row.read<double>(u"total_amount") - 2.4) < 1e-9);
        // The condition travels inside the text given to count(), so this checks the item's
        // quantity as well as its existence.
        QCOMPARE(s.count(QStringLiteral("purchase_return_items WHERE quantity = 3")), qint64(1));
    }

    void invoicePreloadAndUnlink_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    // Opens the form from an invoice and then unlinks it, which has to bring back the state of an
    // empty form: no lines, no supplier, nothing to save.
    void invoicePreloadAndUnlink()
    {
        QFETCH(QString, language);
        ReturnSession s(language);
        s.addInvoice(kInvoice, QStringLiteral("PI-77"), {{ReturnSession::kWidget, 5, 12.5}, {ReturnSession::kBolt, 8, 0.75}});
        // The form finds its invoice under this key of the extra map.
        s.open(QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase_invoice_id"), kInvoice);
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        // The preload runs on after open() returns; the checks below rely on its having finished.
        QTRY_COMPARE(screen->lineList()->lineCount(), 2);
        QVERIFY(screen->linkedInvoice().has_value());
        QCOMPARE(screen->partyField()->shownText(), QStringLiteral("Nile Traders"));
        QVERIFY(screen->sourceBanner()->isVisible());
        // The banner's title is in Arabic in both sessions, so the expected text does not depend
        // on `language`.
        QCOMPARE(screen->sourceBanner()->title()->text(), QStringLiteral("مرتجع للفاتورة #PI-77"));
        QVERIFY(canSave(screen));
        s.screenshot(QStringLiteral("purchase-return-from-invoice-") + language);

        screen->sourceBanner()->unlinkButton()->click();
        test::settle(2);
        // Link, banner, lines and supplier go together, since the lines and the supplier came from
        // the invoice.
        QVERIFY(!screen->linkedInvoice().has_value());
        QVERIFY(!screen->sourceBanner()->isVisible());
        QCOMPARE(screen->lineList()->lineCount(), 0);
        QVERIFY(!screen->partyId().has_value());
        QVERIFY(screen->partyField()->showsPlaceholder());
        QVERIFY(!canSave(screen));
    }

    void fullyReturnedInvoiceIsRefusedOnOpening()
    {
        ReturnSession s;
        // No return is stored, just the status 'full' on the invoice. The refusal therefore has to
        // come from that column.
        s.addInvoice(kInvoice, QStringLiteral("PI-78"), {{ReturnSession::kWidget, 5, 12.5}}, QStringLiteral("full"));
        s.open(QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase_invoice_id"), kInvoice);
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        // The toast marks the end of the preload. Checked earlier, the empty form below would
        // prove nothing.
        QTRY_VERIFY(s.toasts().contains(kFullyReturned));
        QCOMPARE(screen->lineList()->lineCount(), 0);
        QVERIFY(!screen->linkedInvoice().has_value());
        QVERIFY(!screen->partyId().has_value());
        QVERIFY(!canSave(screen));
    }

    // The invoice was returned in full by another return while the form was open.
    void saveAgainstAnInvoiceReturnedMeanwhile()
    {
        ReturnSession s;
        s.addInvoice(kInvoice, QStringLiteral("PI-79"), {{ReturnSession::kWidget, 5, 12.5}});
        s.open(QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase_invoice_id"), kInvoice);
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        // Changes the database behind the open form. No WHERE is needed, as the session holds one
        // invoice.
        s.exec(QStringLiteral("UPDATE purchase_invoices SET return_status = 'full'"));

        screen->saveButton()->click();
        // An Arabic lead followed by an English sentence, also in this English session.
        QTRY_VERIFY(s.toasts().contains(
            QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل: This purchase invoice has already been fully returned.")));
        QCOMPARE(s.count(QStringLiteral("purchase_returns")), qint64(0));
        QCOMPARE(s.purchaseScreen(), screen); // still open
        // After the refusal the buttons act again, so the user can correct the form and retry.
        QVERIFY(canSave(screen));
    }

    // Another return of the invoice, or a change of its lines, stored while the form was open: the
    // save is refused in the form's language and nothing is stored.
    void saveOverWhatTheInvoiceHasLeftSaysSoInItsLanguage_data()
    {
        // Two causes in two languages. `after` is joined to the product's name, which the test
        // reads from the form.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("lineGone"); // the invoice no longer holds the product
        QTest::addColumn<QString>("after"); // what follows the line's name
        // The invoice holds 5 and the other return takes 2, which leaves 3, while the form still
        // asks for 5.
        QTest::newRow("English, returned meanwhile") << QStringLiteral("en") << false << QStringLiteral(": only 3 left to give back");
        QTest::newRow("Arabic, returned meanwhile") << QStringLiteral("ar") << false << QStringLiteral(": تبقّى 3 فقط للإرجاع");
        QTest::newRow("English, not on the invoice") << QStringLiteral("en") << true << QStringLiteral(": not on this invoice");
        QTest::newRow("Arabic, not on the invoice") << QStringLiteral("ar") << true << QStringLiteral(": ليس في هذه الفاتورة");
    }
    // Both branches alter the database after the preload, so the form's line of 5 Widgets is out
    // of date when Save is pressed. The check has to be made against the stored invoice at that
    // moment.
    void saveOverWhatTheInvoiceHasLeftSaysSoInItsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(bool, lineGone);
        QFETCH(QString, after);
        ReturnSession s(language);
        s.addInvoice(kInvoice, QStringLiteral("PI-80"), {{ReturnSession::kWidget, 5, 12.5}});
        s.open(QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase_invoice_id"), kInvoice);
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        // Read before the save, as the message begins with the name the form shows.
        const QString name = screen->lines().front().productName;
        if (lineGone) {
            // The invoice's one line now belongs to Bolt, so the form's Widget is no longer found
            // on it.
            s.exec(QStringLiteral("UPDATE purchase_invoice_items SET product_id = ?"), {ReturnSession::kBolt});
        } else {
            // The other return is still a draft, which shows that drafts reduce what is left as
            // approved returns do.
            s.exec(QStringLiteral("INSERT INTO purchase_returns (id, return_number, purchase_invoice_id, return_date, status, total_amount, synced) "
                                  "VALUES ('pr-other', 'PR-9', ?, 1709652600, 'draft', 25, 1)"),
                   {kInvoice});
            // 2 Widgets at 12.5 make the 25 that the return above carries as its total.
            s.exec(QStringLiteral("INSERT INTO purchase_return_items (id, purchase_return_id, product_id, product_name, quantity, unit_price, total) "
                                  "VALUES ('pri-other', 'pr-other', ?, 'Widget', 2, 12.5, 25)"),
                   {ReturnSession::kWidget});
        }

        screen->saveButton()->click();
        // On failure the report lists the toasts that were shown, joined by a bar.
        QTRY_VERIFY2(s.toasts().contains(name + after), qPrintable(s.toasts().join(QLatin1Char('|'))));
        // The one row in the second case is 'pr-other' itself; the refused save added none.
        QCOMPARE(s.count(QStringLiteral("purchase_returns")), qint64(lineGone ? 0 : 1));
        QCOMPARE(s.purchaseScreen(), screen); // still open
    }

    // A second press after a failed approval approves the stored draft; it does not store another.
    void failedApprovalKeepsTheDraftForTheNextPress()
    {
        ReturnSession s;
        s.addInvoice(kInvoice, QStringLiteral("PI-80"), {{ReturnSession::kWidget, 5, 12.5}});
        s.open(QStringLiteral("/returns/purchase/create"), QStringLiteral("purchase_invoice_id"), kInvoice);
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineList()->lineCount(), 1);
        // Set after the preload and before the press, so that storing the draft succeeds and the
        // approval alone fails.
        blockApprovals(s, true);

        screen->approveButton()->click();
        // The form remembers the draft's id, and that is what the second press approves.
        QTRY_VERIFY(screen->storedDraftId().has_value());
        // The next press must not fall into a save that is still running.
        QTRY_VERIFY(!screen->isSaving());
        QCOMPARE(s.count(QStringLiteral("purchase_returns WHERE status = 'draft'")), qint64(1));
        QVERIFY(!s.toasts().isEmpty());
        QCOMPARE(s.purchaseScreen(), screen);
        // Stock is untouched: the failed approval left no part of its work behind.
        QCOMPARE(s.single(QStringLiteral("SELECT quantity FROM products WHERE name = 'Widget'")).read<double>(u"quantity"), 40.0);

        blockApprovals(s, false);
        // The toasts of the failed attempt go first, so that the success message below belongs to
        // the second press.
        s.clearToasts();
        screen->approveButton()->click();
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("Return approved successfully")));
        // Still one row: the second press turned the draft into the approved return.
        QCOMPARE(s.count(QStringLiteral("purchase_returns")), qint64(1));
        QCOMPARE(s.count(QStringLiteral("purchase_returns WHERE status = 'approved'")), qint64(1));
        // Goods sent back to a supplier leave the stock: 40 − 5 = 35.
        QCOMPARE(s.single(QStringLiteral("SELECT quantity FROM products WHERE name = 'Widget'")).read<double>(u"quantity"), 35.0);
        // 5 of the 5 invoiced came back, so approval marks the invoice as returned in full.
        QCOMPARE(s.single(QStringLiteral("SELECT return_status FROM purchase_invoices")).read<QString>(u"return_status"),
                 QStringLiteral("full"));
    }

    void returnDateRunsFrom2020ToToday()
    {
        ReturnSession s;
        s.open(QStringLiteral("/returns/purchase/create"));
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        screen->dateField()->tap();
        test::settle(2);
        ReturnDateDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnDateDialog>()));
        QCOMPARE(dialog->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(dialog->calendar()->maximumDate(), QDate::currentDate());
        // Chosen through the calendar's own setter; the form takes the day when confirm() closes
        // the dialog.
        dialog->calendar()->setSelectedDate(QDate(2021, 6, 15));
        dialog->confirm();
        test::settle(3);
        // A chosen day is kept as its midnight, without the time at which it was picked.
        QCOMPARE(screen->returnDate(), QDateTime(QDate(2021, 6, 15), QTime(0, 0)));
        QCOMPARE(screen->dateField()->shownText(), Formatters::date(QDateTime(QDate(2021, 6, 15), QTime(0, 0))));
    }

    // The calendar highlights the day it holds in either language (whose weeks start on different
    // days), when it opens and after another day is chosen.
    void returnDateHighlightsItsDay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    // Compares the day number of the highlighted cell with the date the calendar holds. A
    // highlight worked out with the wrong first day of the week would land on another cell.
    void returnDateHighlightsItsDay()
    {
        QFETCH(QString, language);
        ReturnSession s(language);
        s.open(QStringLiteral("/returns/purchase/create"));
        CreatePurchaseReturnScreen *screen = s.purchaseScreen();
        QVERIFY(screen);
        screen->dateField()->tap();
        test::settle(2);
        ReturnDateDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = s.openModal<ReturnDateDialog>()));
        QCalendarWidget *calendar = dialog->calendar();
        // On opening this is the form's own return date, before any choice.
        QCOMPARE(test::highlightedDay(calendar), calendar->selectedDate().day());
        // Also turns the calendar to June 2021, so the highlight has to be right on a newly laid
        // out month.
        calendar->setSelectedDate(QDate(2021, 6, 15));
        QCOMPARE(test::highlightedDay(calendar), 15);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a source file and not
// in a header.
VELMORA_TEST_MAIN(CreatePurchaseReturnScreenTest)
#include "tst_create_purchase_return_screen.moc"
