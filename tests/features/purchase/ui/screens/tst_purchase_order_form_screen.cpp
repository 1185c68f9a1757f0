// The purchase order form over a signed-in, offline session: what Save refuses before the store is
// asked, what it hands the store (notes as typed, none when empty), an edited order that is no
// longer a draft, the expected date's picker, a scanned code that matches nothing, and the lines
// with their total.
#include "core/utils/formatters.h"
#include "features/purchase/providers/purchase_order_providers.h"
#include "features/purchase/ui/screens/purchase_order_form_screen.h"
#include "features/purchase/ui/widgets/po_form_parts.h"
#include "features/purchase/ui/widgets/po_item_card.h"
#include "features/purchase/ui/widgets/po_item_sheet.h"
#include "features/purchase/ui/widgets/tap_box.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "../purchase_order_session.h"
#include "support/test_main.h"
#include "support/ui/calendar_support.h"

#include <QCalendarWidget>

using namespace velmora;
using namespace velmora::test;

// Drives the form that creates and edits purchase orders, from its fields down to the stored rows.
// A test opens the form by its route, sets the supplier on the screen and puts lines into the
// shared poItemsProvider holder, then runs _save() to its end and reads the toasts and the tables.
// A refusal comes either from the form, before anything is written, or from the store, whose
// message is shown as it is; in both cases the form must be usable again afterwards. The supplier
// picker and the date dialog are opened for real and answered through the session's open modals.
class PurchaseOrderFormScreenTest : public QObject {
    Q_OBJECT

    static PurchaseOrderFormScreen *form(PurchaseOrderSession &s, const QString &path = QStringLiteral("/purchase-orders/new"))
    {
        // The list is put beneath the form, so that a successful save has a page to close to. The
        // path chooses between a new order and the edit route; the cast gives null if another
        // screen came up.
        s.go(QStringLiteral("/purchase-orders"));
        s.router().push(path);
        settle(4);
        return qobject_cast<PurchaseOrderFormScreen *>(s.currentScreen());
    }
    // Tax is an amount added to the line, not a rate: 2 × 50 + 15 makes 115, and one piece at 10
    // makes 25.
    static PurchaseOrderItemInput line(double quantity = 2, double price = 50)
    {
        return {.productId = QStringLiteral("p-plain"), .quantity = quantity, .unitPrice = price, .tax = 15, .discount = 0};
    }
    // Puts the line straight into the holder the form reads, without the item sheet. Call it after
    // form(), because a newly opened form starts with no lines.
    static void addLine(PurchaseOrderSession &s, PurchaseOrderItemInput item)
    {
        s.scope().notifier(poItemsProvider)->addItem(std::move(item));
        settle(2);
    }
    // Despite its name it stores whatever status it is given, which is how a test gets an approved
    // order into the edit form.
    static void addDraft(PurchaseOrderSession &s, const QString &status, std::optional<QString> notes = std::nullopt)
    {
        s.exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, notes, total_amount) VALUES "
                              "('po-1', 'PO-00001', 'sup-1', ?, 1700000000, ?, 115)"),
               {status, notes});
        // The line carries a unit and a factor of 12 so that a test can see whether loading keeps
        // them. Its total is again 2 × 50 + 15 = 115.
        s.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, tax, total, unit_id, "
                              "conversion_factor) VALUES ('poi-1', 'po-1', 'p-units', 2, 50, 15, 115, 'u-box', 12)"));
    }

private Q_SLOTS:
    void saveRefusesAnIncompleteOrder_data()
    {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<QString>("message");
        // With both missing, only the supplier is asked for: the checks run in that order and stop
        // at the first failure.
        QTest::newRow("neither: the supplier first") << false << false << "Select Supplier";
        QTest::newRow("lines but no supplier") << false << true << "Select Supplier";
        QTest::newRow("a supplier, no lines") << true << false << "Add Item";
    }
    void saveRefusesAnIncompleteOrder()
    {
        QFETCH(bool, supplier);
        QFETCH(bool, lines);
        QFETCH(QString, message);
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        QVERIFY(screen);
        // Sets id and name together, as a choice in the picker would, without opening it.
        if (supplier)
            screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        if (lines)
            addLine(s, line());
        finish(screen->_save());
        settle(2);
        // The whole list is compared, so a second message, such as one for the missing lines as
        // well, would fail the test.
        QCOMPARE(s.toasts(), QStringList{message});
        QCOMPARE(int(s.rows(QStringLiteral("SELECT id FROM purchase_orders")).size()), 0);
        // A refusal has to leave the saving state too, or the user could not complete the order
        // and try again.
        QVERIFY(!screen->isSaving());
    }

    void savedOrderKeepsItsNotes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("stored");
        // An invalid QVariant stands for SQL NULL, so an empty field must leave the column null
        // and not store an empty text.
        QTest::newRow("empty: none") << "" << QVariant();
        // Three blanks stay three blanks: the notes are not trimmed, and blanks do not count as
        // empty.
        QTest::newRow("blanks as typed") << "   " << QVariant(QStringLiteral("   "));
        QTest::newRow("text") << "Deliver to the back door" << QVariant(QStringLiteral("Deliver to the back door"));
    }
    void savedOrderKeepsItsNotes()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        addLine(s, line());
        screen->notesField()->setText(typed);
        finish(screen->_save());
        settle(4);
        const auto rows = s.rows(QStringLiteral("SELECT supplier_id, notes, status, total_amount FROM purchase_orders"));
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].at(0).text(), QStringLiteral("sup-1"));
        // Null is compared before the text, because reading a null column as text could hide the
        // difference between no notes and empty ones.
        QCOMPARE(rows[0].at(1).isNull(), stored.isNull());
        if (!stored.isNull())
            QCOMPARE(rows[0].at(1).text(), stored.toString());
        QCOMPARE(rows[0].at(2).text(), QStringLiteral("draft"));
        // The total is worked out from the one line, 2 × 50 + 15 tax, and stored with the order.
        QCOMPARE(rows[0].at(3).real(), 115.0);
        QVERIFY(s.toasts().contains(QStringLiteral("Purchase order saved successfully")));
        // Saved and closed: the list shows again.
        QTRY_VERIFY(!qobject_cast<PurchaseOrderFormScreen *>(s.currentScreen()));
    }

    void storeRefusalIsShownInItsWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar: still English") << "ar";
    }
    void storeRefusalIsShownInItsWords()
    {
        QFETCH(QString, language);
        PurchaseOrderSession s({.language = language});
        PurchaseOrderFormScreen *screen = form(s);
        screen->_setSupplier(QStringLiteral("sup-1"), QStringLiteral("Acme Trading"));
        // A supplier and a line are both present, so the form's own checks pass. It is the store
        // that turns down a quantity of 0.5, being less than 1.
        addLine(s, line(0.5));
        finish(screen->_save());
        settle(2);
        // The same English text is expected for both languages, since the store's message is shown
        // untranslated.
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Quantity must be at least 1")});
        QVERIFY(!screen->isSaving());
        // After the store's refusal the button works again and the line is still there, so the
        // quantity can be corrected without entering the order anew.
        QVERIFY(screen->saveButton()->canPress());
        QCOMPARE(int(screen->lines().size()), 1);
    }

    void editedApprovedOrderIsRefused()
    {
        PurchaseOrderSession s({});
        addDraft(s, QStringLiteral("approved"), QStringLiteral("Keep"));
        PurchaseOrderFormScreen *screen = form(s, QStringLiteral("/purchase-orders/edit/po-1"));
        QVERIFY(screen && screen->isEditing());
        // The screen appears before its order has been loaded. Waiting for the line first means
        // that supplier and notes are compared after the load and not against an empty form.
        QTRY_COMPARE(int(screen->lines().size()), 1);
        QCOMPARE(screen->supplierText(), QStringLiteral("Acme Trading"));
        QCOMPARE(screen->notesField()->text(), QStringLiteral("Keep"));
        // The loaded line keeps its unit and factor, and names its unit.
        QCOMPARE(screen->lines()[0].unitId, std::optional<QString>(QStringLiteral("u-box")));
        QCOMPARE(screen->lines()[0].conversionFactor, std::optional<double>(12));
        QCOMPARE(screen->lines()[0].unitName, std::optional<QString>(QStringLiteral("Box")));
        s.screenshot(QStringLiteral("po_form_edit_en"));
        // The form opens and fills in for an approved order; only saving is refused, and the
        // stored status must come through unchanged.
        finish(screen->_save());
        settle(2);
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Only draft purchase orders can be updated")});
        QCOMPARE(s.rows(QStringLiteral("SELECT status FROM purchase_orders"))[0].at(0).text(), QStringLiteral("approved"));
    }

    // A supplier's name and id are held apart: losing the contact row empties the name, but must
    // not empty the id that is saved.
    void supplierGoneShowsSelectSupplierButKeepsTheId()
    {
        PurchaseOrderSession s({});
        addDraft(s, QStringLiteral("draft"));
        s.exec(QStringLiteral("DELETE FROM contacts WHERE id = 'sup-1'"));
        PurchaseOrderFormScreen *screen = form(s, QStringLiteral("/purchase-orders/edit/po-1"));
        QTRY_COMPARE(int(screen->lines().size()), 1);
        QCOMPARE(screen->supplierText(), QStringLiteral("Select Supplier"));
        QCOMPARE(screen->supplierId(), std::optional<QString>(QStringLiteral("sup-1")));
        // Saving without touching the supplier has to write the same id back. Were the prompt text
        // taken as no supplier, the save would be refused or the link lost.
        finish(screen->_save());
        settle(3);
        QCOMPARE(s.rows(QStringLiteral("SELECT supplier_id FROM purchase_orders"))[0].at(0).text(), QStringLiteral("sup-1"));
    }

    // The supplier's delete waits for the server: the picker no longer offers them, but the order
    // being edited still names them.
    void aSupplierWhoseDeleteWaitsIsStillNamed()
    {
        PurchaseOrderSession s({});
        addDraft(s, QStringLiteral("draft"));
        // The contact row stays in the table and is only marked, unlike in the test before, so its
        // name can still be read for this order.
        s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {QStringLiteral("sup-1")});
        PurchaseOrderFormScreen *screen = form(s, QStringLiteral("/purchase-orders/edit/po-1"));
        QTRY_COMPARE(int(screen->lines().size()), 1);
        QCOMPARE(screen->supplierText(), QStringLiteral("Acme Trading"));
        QCOMPARE(screen->supplierId(), std::optional<QString>(QStringLiteral("sup-1")));
    }

    // The supplier box opens the contact picker over the suppliers alone; the row chosen becomes the
    // order's supplier, and a picker closed without a choice changes nothing.
    void supplierPickerSetsTheChosenSupplier()
    {
        PurchaseOrderSession s({});
        // A customer who is no supplier: if the picker did not filter by role, this name would
        // turn up in the list compared below.
        s.exec(QStringLiteral("INSERT INTO contacts (id, name, is_supplier, is_customer) VALUES ('cus-1', 'Walk-in Buyer', 0, 1)"));
        PurchaseOrderFormScreen *screen = form(s);
        QVERIFY(screen);
        screen->supplierBox()->tap();
        settle(2);
        QList<ContactPickerSheet *> sheets = s.openModals<ContactPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        QTRY_VERIFY(!sheets[0]->isLoading());
        // A sorted copy is compared, so the test does not depend on the order in which the picker
        // lists its contacts.
        QStringList names = sheets[0]->listedNames();
        names.sort();
        QCOMPARE(names, (QStringList{"Acme Trading", "بيت التوريد"}));
        s.screenshotShown(sheets[0], QStringLiteral("po_form_supplier_picker_en"));
        // choose() takes a position in the picker's own list. The index is looked up there again,
        // because positions in the sorted copy may differ.
        sheets[0]->choose(int(sheets[0]->listedNames().indexOf(QStringLiteral("Acme Trading"))));
        settle(2);
        QVERIFY(s.openModals<ContactPickerSheet>().isEmpty());
        QCOMPARE(screen->supplierId(), std::optional<QString>(QStringLiteral("sup-1")));
        QCOMPARE(screen->supplierText(), QStringLiteral("Acme Trading"));

        // The second round starts with a supplier already chosen, so a dismissal that cleared the
        // choice would show.
        screen->supplierBox()->tap();
        settle(2);
        sheets = s.openModals<ContactPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        VModalLayer::of(sheets[0])->dismiss();
        settle(2);
        QCOMPARE(screen->supplierId(), std::optional<QString>(QStringLiteral("sup-1")));
    }

    // A search that cannot be read shows the picker empty rather than leaving it waiting for ever.
    void supplierPickerShowsNoneWhenTheSearchFails()
    {
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        QVERIFY(screen);
        // Renamed only after the form is open, so it is the picker's own search that fails for
        // want of its table.
        s.exec(QStringLiteral("ALTER TABLE contacts RENAME TO contacts_away"));
        screen->supplierBox()->tap();
        settle(2);
        const QList<ContactPickerSheet *> sheets = s.openModals<ContactPickerSheet>();
        QCOMPARE(sheets.size(), 1);
        // A failed search has to end the loading state and show the empty one; this is retried
        // because the search ends some time after the sheet opens.
        QTRY_VERIFY(sheets[0]->showsEmpty());
        QVERIFY(!sheets[0]->isLoading());
    }

    void expectedDatePickerStartsAWeekOn()
    {
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        QCOMPARE(screen->expectedDateText(), QStringLiteral("—"));
        const QDate orderDay = screen->orderDate().date();
        // With no date chosen yet the picker proposes a week after the order's day: an order of
        // the 10th starts on the 17th.
        QCOMPARE(screen->expectedPickerInitial(), orderDay.addDays(7));
        // The task waits for the dialog, so it is held here and finished only after confirm().
        auto picking = screen->_pickExpectedDate();
        settle(2);
        QList<PurchaseDateDialog *> dialogs = s.openModals<PurchaseDateDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCOMPARE(dialogs[0]->calendar()->selectedDate(), orderDay.addDays(7));
        // Goods cannot be expected before they are ordered, so the order's own day is the earliest
        // that can be picked.
        QCOMPARE(dialogs[0]->calendar()->minimumDate(), orderDay);
        s.screenshotShown(dialogs[0], QStringLiteral("po_form_expected_date_en"));
        // Three days on lies within the allowed range and differs from the proposed seven, so the
        // result proves that the choice was taken and not the default.
        dialogs[0]->calendar()->setSelectedDate(orderDay.addDays(3));
        dialogs[0]->confirm();
        finish(std::move(picking));
        QCOMPARE(screen->expectedDate()->date(), orderDay.addDays(3));
        QCOMPARE(screen->expectedDateText(), Formatters::date(*screen->expectedDate()));
    }

    // The calendar highlights the day it holds in either language (whose weeks start on different
    // days), when it opens and after another day is chosen.
    void expectedDatePickerHighlightsItsDay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void expectedDatePickerHighlightsItsDay()
    {
        QFETCH(QString, language);
        PurchaseOrderSession s({.language = language});
        PurchaseOrderFormScreen *screen = form(s);
        const QDate orderDay = screen->orderDate().date();
        auto picking = screen->_pickExpectedDate();
        settle(2);
        QList<PurchaseDateDialog *> dialogs = s.openModals<PurchaseDateDialog>();
        QCOMPARE(dialogs.size(), 1);
        QCalendarWidget *calendar = dialogs[0]->calendar();
        // The helper's answer is compared as a day of the month, so a week that crosses into the
        // next month still works: 28 January plus 7 days expects 4.
        QCOMPARE(test::highlightedDay(calendar), orderDay.addDays(7).day());
        calendar->setSelectedDate(orderDay.addDays(3));
        // Checked again after the change, because the highlight has to move with the selection and
        // not stay on the day it opened with.
        QCOMPARE(test::highlightedDay(calendar), orderDay.addDays(3).day());
        // Nothing more is checked, but the pick is still waiting; confirming lets its task end
        // before the session goes away.
        dialogs[0]->confirm();
        finish(std::move(picking));
    }

    void unknownCodeOpensNoSheet()
    {
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        // result() runs the lookup to its end and gives its value, which is false when no product
        // has the code.
        QVERIFY(!result(screen->_addScanned(QStringLiteral("000-none"))));
        settle(2);
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Product not found")});
        QVERIFY(s.openModals<PoItemSheet>().isEmpty());
    }

    void linesFollowTheHolder()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        PurchaseOrderFormScreen *screen = form(s);
        QVERIFY(screen->showsEmptyLinesCard());
        QCOMPARE(screen->itemsHeaderText(), QStringLiteral("عناصر الطلب (0)"));
        s.screenshot(QStringLiteral("po_form_empty_ar"));
        addLine(s, line(2, 50));
        // The same product as the line above, yet it stays a line of its own: two cards, not one
        // with the quantities merged.
        addLine(s, line(1, 10));
        QVERIFY(!screen->showsEmptyLinesCard());
        QCOMPARE(screen->lineCards().size(), 2);
        QCOMPARE(screen->itemsHeaderText(), QStringLiteral("عناصر الطلب (2)"));
        // The sum of both lines with their tax: 2 × 50 + 15 = 115 and 1 × 10 + 15 = 25, together
        // 140.
        QCOMPARE(screen->totalText(), Formatters::amount(140));
        screen->_setSupplier(QStringLiteral("sup-2"), QStringLiteral("بيت التوريد"));
        settle(2);
        s.screenshot(QStringLiteral("po_form_lines_ar"));
        // Deleting asks nothing; the total follows.
        static_cast<PoItemCard *>(screen->lineCards()[0])->deleteButton()->click();
        settle(2);
        QCOMPARE(screen->lineCards().size(), 1);
        // Deleting the first card takes its 115 away from 140, which also shows that the right one
        // of the two lines went.
        QCOMPARE(screen->totalText(), Formatters::amount(25));
    }

    void lineCardNamesTheProductInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("English") << "en" << "Green Tea";
        QTest::newRow("Arabic") << "ar" << "شاي أخضر";
    }
    void lineCardNamesTheProductInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        PurchaseOrderSession s({.language = language});
        // Set before the form opens, in both rows, so the English row proves that an Arabic name
        // is passed over when the program runs in English.
        s.exec(QStringLiteral("UPDATE products SET name_ar = 'شاي أخضر' WHERE id = 'p-plain'"));
        PurchaseOrderFormScreen *screen = form(s);
        addLine(s, line());
        QCOMPARE(screen->lineCards().size(), 1);
        auto *card = static_cast<PoItemCard *>(screen->lineCards()[0]);
        // The title is retried, as the card may be drawn before its product's name has been read.
        QTRY_COMPARE(card->titleText(), title);
    }

    // Both forms run in one session and so use the same holder. Without a fresh start, lines left
    // in an abandoned order would turn up in the next one.
    void aNewFormStartsWithNoLines()
    {
        PurchaseOrderSession s({});
        PurchaseOrderFormScreen *screen = form(s);
        addLine(s, line());
        QCOMPARE(screen->lineCards().size(), 1);
        // Leaves the form without saving, so the line is dropped by leaving or by opening anew and
        // not by a completed save.
        s.go(QStringLiteral("/purchase"));
        settle(3);
        PurchaseOrderFormScreen *again = form(s);
        QVERIFY(again->lines().empty());
        QVERIFY(again->showsEmptyLinesCard());
    }
};

// As the test class lives in this .cpp file, the moc output included below must follow it and
// carry the file's base name.
VELMORA_TEST_MAIN(PurchaseOrderFormScreenTest)
#include "tst_purchase_order_form_screen.moc"
