// The invoice-from-order screen in a signed-in session against the fake tenant on 127.0.0.1: the
// error view of an order with nothing left, the paid amount as shown and as sent, the accounting
// preview, and the confirmation before anything is made.
#include "core/router/app_router.h"
#include "features/purchase/ui/screens/purchase_invoice_screen.h"
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"
#include "shared/widgets/v_button.h"
#include "../purchase_invoice_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

// Each test seeds an order with its lines, opens the screen for it and then compares what is shown
// with what was queued for the server. A row for the invoice endpoint in sync_queue is the sign
// that an invoice was made, so the tests that expect none look there too.
class PurchaseInvoiceScreenTest : public QObject {
    Q_OBJECT

    static PurchaseInvoiceScreen *open(PurchaseInvoiceSession &s, const QString &orderId)
    {
        // The list is opened first and the invoice screen pushed on top of it, so there is a page
        // to return to once the invoice has been created.
        s.go(QStringLiteral("/purchase-invoices"));
        s.router().pushNamed(QStringLiteral("purchase-invoice"), {{QStringLiteral("id"), orderId}});
        settle(3);
        auto *screen = qobject_cast<PurchaseInvoiceScreen *>(s.currentScreen());
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // Gives the payload of the first queued invoice, or a null value if none is queued or its text
    // can't be parsed. Callers that expect an invoice must therefore check is_object() before
    // reading fields.
    static Json queuedInvoice(PurchaseInvoiceSession &s)
    {
        const auto found = s.rows(QStringLiteral("SELECT payload FROM sync_queue WHERE endpoint = '/purchase/invoice/store'"));
        return found.empty() ? Json() : parseJson(found.front().read<QString>(u"payload")).value_or(Json());
    }

private Q_SLOTS:
    void anOrderWithNothingLeftShowsTheRefusal()
    {
        PurchaseInvoiceSession s({});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 100);
        // Everything on this line has already been invoiced, so the screen has no quantity left to
        // offer.
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, 50, 0, 2, 2);
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        // Only the start of the message is compared, so whatever detail follows it may change.
        QTRY_VERIFY(screen->errorText().startsWith(QStringLiteral("PurchaseInvoiceException: Nothing to invoice")));
        s.screenshot(QStringLiteral("purchase-invoice-from-order-error-en"));
        // Retry computes the summary again: once goods are received it shows.
        s.exec(QStringLiteral("UPDATE purchase_order_items SET quantity = 3, received_quantity = 3 WHERE id = 'pl-1'"));
        screen->retryButton()->click();
        QTRY_VERIFY(screen->summary().has_value());
        // Three units are now received and two were invoiced before, so one unit at 50 remains and
        // the total is 50.00, not the 150 of the whole line.
        QCOMPARE(screen->summary()->grandTotal, 50.0);
    }

    // The order is worth 100, two units at 50. A typed 150 is cut to 100.00 both on screen and in
    // the payload, and never leaves a negative remainder.
    void thePaidAmountIsShownAndSentKeptToTheTotal_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<bool>("owed");
        QTest::addColumn<double>("sent"); // 0: no paid amount sent; -1: refused at the field
        QTest::newRow("more than the total") << "150" << "100.00" << "0.00" << false << 100.0;
        QTest::newRow("part") << "40" << "40.00" << "60.00" << true << 40.0;
        QTest::newRow("a cent short") << "99.99" << "99.99" << "0.01" << true << 99.99;
        // A paid amount that is no amount at the base currency's places is refused at its field;
        // no invoice is made with it taken as 0 or rounded.
        QTest::newRow("a place more than the currency keeps") << "99.999" << "0.00" << "100.00" << true << -1.0;
        QTest::newRow("letters") << "abc" << "0.00" << "100.00" << true << -1.0;
        // An empty field is valid, unlike letters: the invoice is made, and the payload leaves out
        // paid_amount altogether instead of sending a zero.
        QTest::newRow("cleared") << "" << "0.00" << "100.00" << true << 0.0;
    }
    void thePaidAmountIsShownAndSentKeptToTheTotal()
    {
        QFETCH(QString, typed);
        QFETCH(QString, paid);
        QFETCH(QString, remaining);
        QFETCH(bool, owed);
        QFETCH(double, sent);
        PurchaseInvoiceSession s({});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 100);
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, 50, 0);
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        // The field exists only once the summary has been loaded, so typing has to wait for it.
        QTRY_VERIFY(screen->paidField());
        PurchaseInvoiceSession::type(screen->paidField(), typed);
        QCOMPARE(screen->shownPaidText(), paid);
        QCOMPARE(screen->remainingText(), remaining);
        QCOMPARE(screen->remainingIsOwed(), owed);
        if (typed == u"150")
            s.screenshot(QStringLiteral("purchase-invoice-from-order-en"));

        screen->createButton()->click();
        // For a refused amount the error must show at the field and nothing may be queued. The
        // test ends here because no question is asked.
        if (sent < 0) {
            QTRY_VERIFY(screen->paidField()->errorText().has_value());
            QVERIFY(!queuedInvoice(s).is_object());
            return;
        }
        auto *ask = s.waitModal<ConfirmActionDialog>();
        QVERIFY(ask);
        QCOMPARE(ask->title(), QStringLiteral("Create Invoice"));
        ask->confirmButton()->click();
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("Purchase invoice created successfully")));
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/purchase-invoices"));
        // The queue is read after the success message and the return to the list, when the invoice
        // has certainly been stored.
        const Json payload = queuedInvoice(s);
        QVERIFY(payload.is_object());
        // The fallback of 0.0 turns a missing key into a failed comparison that shows both
        // numbers, instead of an exception.
        if (sent > 0)
            QCOMPARE(payload.value("paid_amount", 0.0), sent);
        else
            QVERIFY(!payload.contains("paid_amount"));
    }

    // The preview follows the tax and the order's discount, and a line's rate reads as a shop
    // reads it: 31 on 207 is 14.98 %, not its binary tail.
    void theAccountingPreviewFollowsTheTax_data()
    {
        // Each expected row reads account, debit and credit, separated by bars, with a dash for
        // the side that is not used. The price is for one unit and the line has two, while tax and
        // discount are amounts for the whole line.
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("no tax: no VAT Input") << 50.0 << 0.0 << 0.0
                                             << QStringList{"Inventory|100.00|-", "Accounts Payable|-|100.00", "Total|100.00|100.00"}
                                             << QStringList{};
        // A tax of 15 on 100 gives the 15 % in the note. The tax gets a debit row of its own, and
        // the supplier is owed both together, 115.00.
        QTest::newRow("taxed") << 50.0 << 15.0 << 0.0
                               << QStringList{"Inventory|100.00|-", "VAT Input|15.00|-", "Accounts Payable|-|115.00", "Total|115.00|115.00"}
                               << QStringList{"Tax: 15% = 15.00"};
        // Two units at 103.5 make 207, and 31 / 207 is 14.9758 %, shown with two places. Only the
        // rate is rounded for display; the amounts stay 207.00 + 31.00 = 238.00.
        QTest::newRow("a rate of many places") << 103.5 << 31.0 << 0.0
                                               << QStringList{"Inventory|207.00|-", "VAT Input|31.00|-", "Accounts Payable|-|238.00",
                                                              "Total|238.00|238.00"}
                                               << QStringList{"Tax: 14.98% = 31.00"};
        // The discount is taken off the inventory value, 100 - 4 = 96.00, and gets no row of its
        // own.
        QTest::newRow("discounted") << 50.0 << 0.0 << 4.0
                                    << QStringList{"Inventory|96.00|-", "Accounts Payable|-|96.00", "Total|96.00|96.00"} << QStringList{};
    }
    void theAccountingPreviewFollowsTheTax()
    {
        QFETCH(double, price);
        QFETCH(double, tax);
        QFETCH(double, discount);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, notes);
        PurchaseInvoiceSession s({});
        // The order's stored total is kept in step with its line; for the third row it is 2 *
        // 103.5 + 31 - 0 = 238.
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 2 * price + tax - discount);
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, price, tax);
        s.exec(QStringLiteral("UPDATE purchase_order_items SET discount = ?"), {discount});
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->summary().has_value());
        QCOMPARE(screen->accountingRows(), rows);
        // Debits and credits must agree on the total row for every combination of tax and
        // discount.
        QVERIFY(screen->totalRowBalanced());
        QCOMPARE(screen->itemNotes(), notes);
    }

    // The cases come from the shared session helper. Its column names must stay the same as those
    // fetched below, since QFETCH looks them up by name at run time.
    void linesNameTheProductInTheProgramsLanguage_data() { PurchaseInvoiceSession::productNameRows(); }
    void linesNameTheProductInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, arabicName);
        QFETCH(QString, shown);
        PurchaseInvoiceSession s({.language = language});
        s.exec(QStringLiteral("UPDATE products SET name_ar = NULLIF(?, '') WHERE id = 'p-1'"), {arabicName});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 100);
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, 50, 0);
        // No product has this id, so the line has to fall back to showing the id itself. It must
        // still be listed, in its place after the first line.
        s.orderLine(QStringLiteral("pl-2"), QStringLiteral("po-1"), QStringLiteral("p-gone"), 1, 10, 0);
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->summary().has_value());
        QTRY_COMPARE(screen->itemNames(), (QStringList{shown, "p-gone"}));
    }

    // Checks both halves of what creating an invoice would change: the queue for the server and
    // the invoiced quantity on the order's line. Neither may be touched before the question is
    // confirmed.
    void cancellingTheQuestionMakesNothing()
    {
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 100);
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, 50, 15);
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->summary().has_value());
        s.screenshot(QStringLiteral("purchase-invoice-from-order-ar"));
        screen->createButton()->click();
        auto *ask = s.waitModal<ConfirmActionDialog>();
        QVERIFY(ask);
        s.screenshotShown(ask, QStringLiteral("purchase-invoice-from-order-confirm-ar"));
        ask->cancelButton()->click();
        // Gives any work wrongly started by the cancel time to show up before the checks below.
        settle(3);
        QVERIFY(!screen->isProcessing());
        // The button must work again after a cancel, or the user would have to leave the screen to
        // try once more.
        QVERIFY(screen->createButton()->canPress());
        QVERIFY(queuedInvoice(s).is_null());
        QCOMPARE(s.rows(QStringLiteral("SELECT qty_invoiced FROM purchase_order_items WHERE id = 'pl-1'")).front().read<double>(u"qty_invoiced"), 0.0);
    }

    void aMissingDefaultAccountKeepsTheScreenOpen()
    {
        PurchaseInvoiceSession s({});
        // The account is removed before the screen opens. The summary still loads without it, so
        // the failure appears only after the question has been confirmed.
        s.exec(QStringLiteral("DELETE FROM accounts WHERE id = 'acc-inv'"));
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-1"), QStringLiteral("approved"), 100);
        s.orderLine(QStringLiteral("pl-1"), QStringLiteral("po-1"), QStringLiteral("p-1"), 2, 50, 0);
        PurchaseInvoiceScreen *screen = open(s, QStringLiteral("po-1"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->summary().has_value());
        screen->createButton()->click();
        auto *ask = s.waitModal<ConfirmActionDialog>();
        QVERIFY(ask);
        ask->confirmButton()->click();
        QTRY_VERIFY(!screen->isProcessing());
        // On failure this prints the messages that were shown instead, which tells a different
        // error apart from none at all.
        QTRY_VERIFY2(s.toasts().contains(QStringLiteral("Default inventory account not found. Please configure account defaults.")),
                     qPrintable(s.toasts().join(QStringLiteral(" | "))));
        // The same screen must still be current with its button enabled, so the user can try again
        // once the account has been set up.
        QCOMPARE(s.currentScreen(), screen);
        QVERIFY(screen->createButton()->canPress());
    }
};

VELMORA_TEST_MAIN(PurchaseInvoiceScreenTest)
#include "tst_purchase_invoice_screen.moc"
