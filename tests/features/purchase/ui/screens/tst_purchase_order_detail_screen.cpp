// The purchase order detail over a signed-in, offline session: the actions each status offers,
// approving behind its question (and nothing when declined), deleting and going back, the names of
// missing rows, and an unknown order.
#include "features/purchase/ui/screens/grn_form_screen.h"
#include "features/purchase/ui/screens/purchase_order_detail_screen.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "../purchase_order_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

// Drives the detail page of one purchase order through a real router and database, and compares
// what the page offers with what the tables hold. A test starts a session, inserts its order by
// SQL, then opens the page, so the first read already finds the rows. The page's handlers are
// called directly; each one stops at a confirmation dialog, so a test starts the task, answers the
// dialog through its modal layer, and only then runs the task to its end. Results are checked on
// both sides: labels, badge and buttons on the page, status or absence in the tables.
class PurchaseOrderDetailScreenTest : public QObject {
    Q_OBJECT

    static void addOrder(PurchaseOrderSession &s, const QString &status, std::optional<QString> notes = std::nullopt,
                         std::optional<qint64> expected = std::nullopt)
    {
        // The stored total is the sum of the two lines inserted below: 2 × 50 + 15 tax = 115, and
        // 2.5 × 36.8 + 0 = 92, together 207. Change a line and this figure must follow.
        s.exec(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, expected_date, notes, total_amount) "
                              "VALUES ('po-1', 'PO-00001', 'sup-1', ?, 1700000000, ?, ?, 207)"),
               {status, expected, notes});
        // The received and invoiced quantities are left to the table's defaults, so an order
        // starts with everything still to do. The second line points at a product the tests expect
        // to find no name for, and its fractional quantity keeps whole numbers from being taken
        // for granted.
        s.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, quantity, unit_price, tax, total) VALUES "
                              "('poi-1', 'po-1', 'p-plain', 2, 50, 15, 115), ('poi-2', 'po-1', 'p-gone', 2.5, 36.8, 0, 92)"));
    }
    // Goes to the list first and pushes the detail over it, so that going back has a page to land
    // on. Returns null when the route ends on another kind of screen.
    static PurchaseOrderDetailScreen *open(PurchaseOrderSession &s, const QString &id = QStringLiteral("po-1"))
    {
        s.go(QStringLiteral("/purchase-orders"));
        s.router().push(QStringLiteral("/purchase-orders/") + id);
        settle(4);
        auto *screen = qobject_cast<PurchaseOrderDetailScreen *>(s.currentScreen());
        // The page exists before its order has been read. Without this wait the checks could run
        // against the loading state, where neither the actions nor the not-found view is settled.
        if (screen)
            QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // The handler opens its dialog some time after it is called, so this waits for one to appear.
    // If none comes before the timeout, value(0) gives null instead of reading past an empty list.
    static VConfirmDialog *question(PurchaseOrderSession &s)
    {
        QTest::qWaitFor([&] { return !s.openModals<VConfirmDialog>().isEmpty(); });
        return s.openModals<VConfirmDialog>().value(0);
    }

private Q_SLOTS:
    // An order is received and invoiced until nothing is left of it: what its lines still have to
    // receive and to invoice decides those two, its status the rest.
    void statusDecidesTheActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("lines"); // "": nothing received; "received": all; "invoiced": all received and invoiced
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("draft") << "draft" << "" << QStringList{"Approve", "Edit", "Delete"};
        QTest::newRow("approved") << "approved" << "" << QStringList{"Create Invoice", "Receive Goods", "Mark as Received", "Cancel"};
        QTest::newRow("sent") << "sent" << "" << QStringList{"Create Invoice", "Receive Goods"};
        QTest::newRow("partial") << "partial" << "" << QStringList{"Create Invoice", "Receive Goods"};
        // Same status as the row above, but with nothing left to receive: Receive Goods goes while
        // Create Invoice stays. This shows that the lines, not the status alone, decide those two.
        QTest::newRow("partial, all received") << "partial" << "received" << QStringList{"Create Invoice"};
        QTest::newRow("received") << "received" << "received" << QStringList{"Create Invoice"};
        // With both quantities used up a received order offers nothing, so the expected list is
        // empty and a single leftover button fails the row.
        QTest::newRow("received and invoiced") << "received" << "invoiced" << QStringList{};
        QTest::newRow("cancelled") << "cancelled" << "" << QStringList{};
    }
    void statusDecidesTheActions()
    {
        QFETCH(QString, status);
        QFETCH(QString, lines);
        QFETCH(QStringList, actions);
        PurchaseOrderSession s({});
        addOrder(s, status);
        if (!lines.isEmpty())
            s.exec(QStringLiteral("UPDATE purchase_order_items SET received_quantity = quantity"));
        // An "invoiced" row has passed the update above as well, so its lines are both received
        // and invoiced: 2 of 2 and 2.5 of 2.5. Both updates come before open(), so the first read
        // sees them.
        if (lines == QLatin1String("invoiced"))
            s.exec(QStringLiteral("UPDATE purchase_order_items SET qty_invoiced = quantity"));
        PurchaseOrderDetailScreen *screen = open(s);
        QVERIFY(screen && screen->shown());
        // Comparing whole lists checks the order of the buttons too, and fails on an extra action
        // as well as on a missing one.
        QCOMPARE(screen->actionLabels(), actions);
        QVERIFY(screen->badge()->isLarge());
        s.screenshot(QStringLiteral("po_detail_") + status + QStringLiteral("_en"));
    }

    void approveAsksThenOffersTheNextSteps()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("draft"));
        PurchaseOrderDetailScreen *screen = open(s);
        // The task is kept and not finished here: it waits for an answer that this test has yet to
        // give, so finishing it before the dialog is answered could not succeed.
        auto approving = screen->_handleApprove();
        VConfirmDialog *ask = question(s);
        QVERIFY(ask);
        s.screenshotShown(ask, QStringLiteral("po_detail_approve_question_en"));
        // The answer goes through the dialog's modal layer, which closes it with true as its
        // result and lets the waiting handler go on to the store.
        VModalLayer::of(ask)->finish(true);
        finish(std::move(approving));
        QTRY_COMPARE(screen->actionLabels(), (QStringList{"Create Invoice", "Receive Goods", "Mark as Received", "Cancel"}));
        QCOMPARE(s.rows(QStringLiteral("SELECT status FROM purchase_orders"))[0].at(0).text(), QStringLiteral("approved"));
        QVERIFY(s.toasts().contains(QStringLiteral("Purchase order approved successfully")));
        // Once the task is over the page must have dropped its busy state, or the newly offered
        // buttons would stay disabled.
        QVERIFY(!screen->isBusy());
        for (VButton *b : screen->actionButtons())
            QVERIFY(b->isEnabled());
    }

    // The server numbers and approves a draft while its detail is open: the page follows the stored
    // row, not its first read, and offers what the approved order allows.
    void followsItsStoredRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("en") << "en" << "Approved" << QStringList{"Create Invoice", "Receive Goods", "Mark as Received", "Cancel"};
        QTest::newRow("ar") << "ar" << "معتمد" << QStringList{"إنشاء فاتورة", "استلام البضاعة", "تأكيد الاستلام", "إلغاء"};
    }
    void followsItsStoredRow()
    {
        QFETCH(QString, language);
        QFETCH(QString, approved);
        QFETCH(QStringList, actions);
        PurchaseOrderSession s({.language = language});
        addOrder(s, QStringLiteral("draft"));
        PurchaseOrderDetailScreen *screen = open(s);
        QVERIFY(screen && screen->shown());
        // value(0) gives an empty pair when no rows are shown, so a missing row fails the
        // comparison instead of crashing the test.
        QCOMPARE(screen->infoRows().value(0).second, QStringLiteral("PO-00001"));

        // Written as the pull writes an order the server took, telling the table's watchers.
        s.write(QStringLiteral("purchase_orders"), QStringLiteral("UPDATE purchase_orders SET po_number = 'PO-2026-0042', status = 'approved', "
                                                                  "server_id = '42', synced = 1 WHERE id = 'po-1'"));
        // The page is not reopened or told anything by the test. Only its watch on the table can
        // bring the new number in, which is why the comparison is retried.
        QTRY_COMPARE(screen->infoRows().value(0).second, QStringLiteral("PO-2026-0042"));
        // From here nothing is retried: badge, actions and sync state have to change together with
        // the number, in the same redraw.
        QCOMPARE(screen->badge()->text(), approved);
        QCOMPARE(screen->actionLabels(), actions);
        QVERIFY(screen->shown()->order.synced);
        // The update touched the order's own row only, so following it must not lose the two lines
        // already shown.
        QCOMPARE(screen->itemNames().size(), 2);
    }

    void declinedQuestionChangesNothing()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("approved"));
        PurchaseOrderDetailScreen *screen = open(s);
        auto cancelling = screen->_handleCancel();
        VConfirmDialog *ask = question(s);
        QVERIFY(ask);
        // False is the declined answer; the handler must then end without writing to the store.
        VModalLayer::of(ask)->finish(false);
        finish(std::move(cancelling));
        settle(2);
        QCOMPARE(s.rows(QStringLiteral("SELECT status FROM purchase_orders"))[0].at(0).text(), QStringLiteral("approved"));
        QVERIFY(!screen->isBusy());
        // Four is what an approved order offers. Checking the count first keeps the loop below
        // from passing over an empty list.
        QCOMPARE(screen->actionButtons().size(), 4);
        for (VButton *b : screen->actionButtons())
            QVERIFY(b->isEnabled());
    }

    void actionsAreDisabledWhileOneRuns()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("approved"));
        PurchaseOrderDetailScreen *screen = open(s);
        auto receiving = screen->_handleMarkReceived();
        VConfirmDialog *ask = question(s);
        // It says what it does: the goods are recorded, and stock waits for the invoice.
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("Are you sure you want to mark this purchase order as received? Every ordered "
                                                         "quantity is recorded as received; stock rises when the order is invoiced."));
        VModalLayer::of(ask)->finish(true);
        // The store's write is awaited on the database thread; the buttons are off until it ends.
        QTRY_VERIFY(screen->isBusy() || receiving.isReady());
        // The write may already have ended by the time the wait above returns. The busy state can
        // then no longer be seen, so it is checked only while the task is still running.
        if (!receiving.isReady()) {
            for (VButton *b : screen->actionButtons())
                QVERIFY(!b->isEnabled());
            // Button 0 of an approved order is Create Invoice, so the loading mark is expected on
            // the first button although Mark as Received is the action running.
            QVERIFY(screen->actionButtons()[0]->isLoading());
        }
        finish(std::move(receiving));
        // Received, it is still to be invoiced.
        QTRY_COMPARE(screen->actionLabels(), QStringList{"Create Invoice"});
        QCOMPARE(s.rows(QStringLiteral("SELECT status FROM purchase_orders"))[0].at(0).text(), QStringLiteral("received"));
    }

    // The order's detail leads to its goods receipt, and shows what the receipt recorded.
    void receiveGoodsOpensTheReceiptForm()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("approved"));
        PurchaseOrderDetailScreen *screen = open(s);
        QVERIFY(screen);
        // Labels and buttons are in the same order, so a label's position finds its button. An
        // absent label gives -1, which the next check stops before it reaches at().
        const int receive = int(screen->actionLabels().indexOf(QStringLiteral("Receive Goods")));
        QVERIFY(receive >= 0);
        QTest::mouseClick(screen->actionButtons().at(receive), Qt::LeftButton);
        // Declared outside the macro because QTRY_VERIFY evaluates its expression repeatedly; the
        // attempt that succeeds leaves the form here for the checks that follow.
        GrnFormScreen *form = nullptr;
        QTRY_VERIFY((form = qobject_cast<GrnFormScreen *>(s.currentScreen())) != nullptr);
        QTRY_VERIFY(!form->isLoading());
        QVERIFY(form->order().has_value());
        QCOMPARE(form->order()->id, QStringLiteral("po-1"));
        // Back on the detail, the order is read again.
        s.router().pop();
        // Comparing pointers proves that the detail stayed alive beneath the form and was
        // uncovered by the pop, not built anew.
        QTRY_COMPARE(qobject_cast<PurchaseOrderDetailScreen *>(s.currentScreen()), screen);
        settle(2);
    }

    void deleteGoesBack()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("draft"));
        open(s);
        auto *screen = qobject_cast<PurchaseOrderDetailScreen *>(s.currentScreen());
        auto deleting = screen->_handleDelete();
        VConfirmDialog *ask = question(s);
        VModalLayer::of(ask)->finish(true);
        // The page closes itself after the delete, so from here on the checks ask the session and
        // leave the screen pointer alone.
        finish(std::move(deleting));
        settle(4);
        QVERIFY(s.toasts().contains(QStringLiteral("Purchase order deleted")));
        QTRY_VERIFY(!qobject_cast<PurchaseOrderDetailScreen *>(s.currentScreen()));
        QVERIFY(s.rows(QStringLiteral("SELECT id FROM purchase_orders")).empty());
    }

    void missingRowsShowTheirIds()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        addOrder(s, QStringLiteral("draft"), QStringLiteral("Fragile"), 1700600000);
        // Removed before the page opens, so the supplier's name cannot be found and the row has
        // only the id to show.
        s.exec(QStringLiteral("DELETE FROM contacts WHERE id = 'sup-1'"));
        PurchaseOrderDetailScreen *screen = open(s);
        QVERIFY(screen);
        // The names are read after the order is drawn; a line shows its product id until then.
        QTRY_COMPARE(screen->itemNames(), (QStringList{"Green Tea", "p-gone"}));
        QStringList labels;
        for (const auto &[label, value] : screen->infoRows())
            labels << label;
        // An order with both notes and an expected date has all six rows. The order matters, since
        // the next check takes the supplier by its position.
        QCOMPARE(labels, (QStringList{"رقم أمر الشراء", "مورد", "التاريخ", "تاريخ التسليم المتوقع", "ملاحظات", "الإجمالي النهائي"}));
        QCOMPARE(screen->infoRows()[1].second, QStringLiteral("sup-1"));
        s.screenshot(QStringLiteral("po_detail_draft_ar"));
    }

    // A line names its product in the program's language, as the other documents' lines do; a
    // product without an Arabic name keeps its name in Arabic.
    void linesNameTheProductInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("arabicName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "شاي أخضر" << "Green Tea";
        QTest::newRow("Arabic") << "ar" << "شاي أخضر" << "شاي أخضر";
        QTest::newRow("Arabic, no Arabic name") << "ar" << "" << "Green Tea";
    }
    void linesNameTheProductInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, arabicName);
        QFETCH(QString, shown);
        PurchaseOrderSession s({.language = language});
        // NULLIF stores an empty name as NULL, so that row tests a product with no Arabic name at
        // all.
        s.exec(QStringLiteral("UPDATE products SET name_ar = NULLIF(?, '') WHERE id = 'p-plain'"), {arabicName});
        addOrder(s, QStringLiteral("approved"));
        PurchaseOrderDetailScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->itemNames(), (QStringList{shown, "p-gone"}));
        // The suffix keeps the two Arabic rows from writing to the same picture.
        s.screenshot(QStringLiteral("po_detail_names_") + language + (arabicName.isEmpty() ? QStringLiteral("_plain") : QString()));
    }

    void withoutNotesOrExpectedDateNeitherRowShows()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("draft"), QStringLiteral(""));
        PurchaseOrderDetailScreen *screen = open(s);
        // The full order shows six rows; without the expected date and the notes, four are left.
        QCOMPARE(screen->infoRows().size(), 4);
    }

    void unknownOrderShowsNone()
    {
        PurchaseOrderSession s({});
        PurchaseOrderDetailScreen *screen = open(s, QStringLiteral("po-none"));
        // open() has waited for loading to end, so this is the page's final answer and not a
        // passing state.
        QVERIFY(screen->showsNotFound());
        QVERIFY(screen->actionButtons().isEmpty());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it, under this
// file's own base name.
VELMORA_TEST_MAIN(PurchaseOrderDetailScreenTest)
#include "tst_purchase_order_detail_screen.moc"
