// The goods receipt form over a signed-in, offline session: the lines it shows and what they start
// with, the checks before the service is asked, what reaches the goods receipt tables, an order
// received in full, and an unknown order.
#include "features/purchase/providers/grn_lines.h"
#include "features/purchase/ui/screens/grn_form_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text_field.h"
#include "../purchase_order_session.h"
#include "support/test_main.h"

#include <QPointer>

using namespace velmora;
using namespace velmora::test;

// Drives the goods receipt form through a real router and a database seeded inside each test. The
// usual path is addOrder, then open, which returns the screen once its loading has ended; the test
// then edits the line drafts, calls _save and reads the outcome from the screen's messages, the
// goods received tables and the toasts. Rows have to be in place before open, because the form
// builds its lines while it loads. The last test needs no session: it hands drafts straight to
// checkGrnLines and looks at what comes back.
class GrnFormScreenTest : public QObject {
    Q_OBJECT

    // Line one: 5 ordered, 2.5 received (2.5 left). Line two: 4 ordered and all received. Line
    // three: a product no longer on the device, 3 ordered.
    static void addOrder(PurchaseOrderSession &s)
    {
        s.exec(QStringLiteral("INSERT INTO purchase_orders (id, server_id, po_number, supplier_id, status, date, total_amount) VALUES "
                              "('po-1', '41', 'PO-00041', 'sup-1', 'approved', 1700000000, 500)"));
        // Line two has 4 - 4 = 0 left and gets no line on the form. In the tests below, lines()[0]
        // is therefore poi-1 and lines()[1] is poi-3, not poi-2.
        s.exec(QStringLiteral("INSERT INTO purchase_order_items (id, purchase_order_id, product_id, variant_id, quantity, unit_price, total, "
                              "received_quantity) VALUES "
                              "('poi-1', 'po-1', 'p-var', 'v-red', 5, 20, 100, 2.5), "
                              "('poi-2', 'po-1', 'p-plain', NULL, 4, 50, 200, 4), "
                              "('poi-3', 'po-1', 'p-gone', NULL, 3, 10, 30, 0)"));
    }
    static GrnFormScreen *open(PurchaseOrderSession &s, const QString &id = QStringLiteral("po-1"))
    {
        // The list is opened first and the form pushed on top of it, so that a save which closes
        // the form has a screen to go back to.
        s.go(QStringLiteral("/purchase-orders"));
        s.router().push(QStringLiteral("/purchase-orders/") + id + QStringLiteral("/grn/new"));
        settle(4);
        // The cast gives null when the route ended on some other screen. The wait for loading is
        // then skipped and the null goes back to the caller.
        auto *screen = qobject_cast<GrnFormScreen *>(s.currentScreen());
        if (screen)
            QTest::qWaitFor([screen] { return !screen->isLoading(); });
        settle(2);
        return screen;
    }

private Q_SLOTS:
    void linesStartWithWhatIsLeft()
    {
        PurchaseOrderSession s({});
        addOrder(s);
        GrnFormScreen *screen = open(s);
        QVERIFY(screen && screen->showsSaveButton());
        QCOMPARE(screen->headingText(), QStringLiteral("PO: PO-00041"));
        QCOMPARE(int(screen->lines().size()), 2);
        QCOMPARE(screen->lines()[0].displayName(), QStringLiteral("Cotton Shirt"));
        // 5 - 2.5 leaves 2.5, but the field is filled with whole units, hence 2. The same 2
        // appears in the quantity line and in the "max 2" refusal further down.
        QCOMPARE(screen->lines()[0].received->text(), QStringLiteral("2"));
        QCOMPARE(screen->lines()[0].rejected->text(), QStringLiteral("0"));
        QCOMPARE(GrnFormScreen::quantityLine(screen->lines()[0].orderLine, screen->lines()[0].remaining, false),
                 QStringLiteral("Quantity: 5   المتبقي: 2"));
        // With no product row to take a name from, the line falls back to the product id.
        QCOMPARE(screen->lines()[1].displayName(), QStringLiteral("p-gone"));
        s.screenshot(QStringLiteral("grn_form_en"));
    }

    // The order's lines name their products in the program's language, as on the order itself, and
    // so does the heading that names the order.
    void linesNameTheProductInTheProgramsLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("heading");
        QTest::newRow("English") << "en" << "Cotton Shirt" << "PO: PO-00041";
        QTest::newRow("Arabic") << "ar" << "قميص قطني" << "أمر الشراء: PO-00041";
    }
    void linesNameTheProductInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, heading);
        PurchaseOrderSession s({.language = language});
        // Only p-var gets an Arabic name, and it gets it in the English row too, so that row also
        // shows that a stored Arabic name is not used in an English session.
        s.exec(QStringLiteral("UPDATE products SET name_ar = 'قميص قطني' WHERE id = 'p-var'"));
        addOrder(s);
        GrnFormScreen *screen = open(s);
        QVERIFY(screen && screen->showsSaveButton());
        QCOMPARE(screen->headingText(), heading);
        QCOMPARE(screen->lines()[0].displayName(), name);
        // The fallback to the id is the same in both languages.
        QCOMPARE(screen->lines()[1].displayName(), QStringLiteral("p-gone"));
        s.screenshot(QStringLiteral("grn_form_names_") + language);
    }

    // Two rules are at work, with 2 left on the line. Rejected may not exceed received (5 of 3 is
    // invalid), and received minus rejected may not exceed what is left: 3 - 0 = 3 is refused,
    // while 3 - 1 = 2 just fits.
    void checksBeforeSaving_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("rejected");
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::newRow("3 received, 0 rejected: over what is left") << "3" << "0" << "Cotton Shirt: max 2";
        QTest::newRow("3 received, 1 rejected") << "3" << "1" << "";
        QTest::newRow("3 received, 5 rejected") << "3" << "5" << "Cotton Shirt: invalid quantities";
    }
    void checksBeforeSaving()
    {
        QFETCH(QString, received);
        QFETCH(QString, rejected);
        QFETCH(QString, message);
        PurchaseOrderSession s({});
        addOrder(s);
        // A save that succeeds closes the form, which can delete it. QPointer then turns null
        // instead of dangling.
        QPointer<GrnFormScreen> screen = open(s);
        screen->lines()[0].received->setText(received);
        screen->lines()[0].rejected->setText(rejected);
        screen->lines()[1].received->setText(QString()); // left out
        // The spaces around the batch number are there to be trimmed: the table must hold B-7
        // alone.
        screen->lines()[0].batch->setText(QStringLiteral("  B-7  "));
        finish(screen->_save());
        settle(3);
        const auto grns = s.rows(QStringLiteral("SELECT id FROM goods_received_notes"));
        if (!message.isEmpty()) {
            // A refusal leaves exactly one message, writes no receipt at all and keeps the typed
            // number in its field, so the user can correct it.
            QCOMPARE(screen->messages(), QStringList{message});
            QVERIFY(grns.empty());
            QCOMPARE(screen->lines()[0].received->text(), received);
            return;
        }
        QCOMPARE(int(grns.size()), 1);
        const auto lines = s.rows(QStringLiteral("SELECT product_id, variant_id, quantity_received, quantity_rejected, batch_number "
                                                 "FROM goods_received_note_items"));
        // The second line had its received quantity emptied and adds no row.
        QCOMPARE(int(lines.size()), 1);
        QCOMPARE(lines[0].at(0).text(), QStringLiteral("p-var"));
        QCOMPARE(lines[0].at(1).text(), QStringLiteral("v-red"));
        QCOMPARE(lines[0].at(4).text(), QStringLiteral("B-7"));
        QVERIFY(s.toasts().contains(QStringLiteral("Saved successfully")));
        // Saved and closed: the screen before it shows again.
        QVERIFY(!qobject_cast<GrnFormScreen *>(s.currentScreen()));
    }

    // A blank received quantity with nothing rejected is no error on its own, the line is just
    // left out. When that happens to every line, the save has nothing to send and says so once.
    void nothingReceivedSaysNoItems()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        addOrder(s);
        GrnFormScreen *screen = open(s);
        for (GrnFormScreen::LineDraft &line : screen->lines())
            line.received->setText(QString());
        finish(screen->_save());
        QCOMPARE(screen->messages(), QStringList{QStringLiteral("لا توجد بنود")});
        s.screenshot(QStringLiteral("grn_form_ar"));
    }

    void orderReceivedInFullHasNoItems()
    {
        PurchaseOrderSession s({});
        addOrder(s);
        // There is no WHERE, so all three lines become fully received and the form has none to
        // show.
        s.exec(QStringLiteral("UPDATE purchase_order_items SET received_quantity = quantity"));
        GrnFormScreen *screen = open(s);
        QCOMPARE(screen->centreText(), QStringLiteral("No items"));
        // The Save button stays for a known order with nothing left, unlike for an unknown order;
        // pressing it repeats the text shown in the centre.
        QVERIFY(screen->showsSaveButton());
        finish(screen->_save());
        QCOMPARE(screen->messages(), QStringList{QStringLiteral("No items")});
    }

    // No order is seeded here, so the load finds nothing. The expected text is English although
    // the session runs in Arabic.
    void unknownOrderOffersNoSave()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        GrnFormScreen *screen = open(s, QStringLiteral("po-none"));
        QCOMPARE(screen->centreText(), QStringLiteral("Purchase Order not found"));
        QVERIFY(!screen->showsSaveButton());
        s.screenshot(QStringLiteral("grn_form_not_found_ar"));
    }

    // The check works on accepted units: 6 received with 4 rejected is 6 - 4 = 2, exactly what is
    // left. An unreadable or blank quantity counts as 0, which drops the line when nothing is
    // rejected but is refused when 1 is, since 1 exceeds 0.
    void checkOfLines_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("rejected");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("lines");
        QTest::newRow("not a number counts as 0: left out") << 2.0 << "x" << "0" << "" << 0;
        QTest::newRow("exactly what is left") << 2.0 << "2" << "0" << "" << 1;
        QTest::newRow("rejected beyond what is left is fine") << 2.0 << "6" << "4" << "" << 1;
        QTest::newRow("rejected without received") << 2.0 << "" << "1" << "A: invalid quantities" << 0;
    }
    void checkOfLines()
    {
        QFETCH(double, remaining);
        QFETCH(QString, received);
        QFETCH(QString, rejected);
        QFETCH(QString, refusal);
        QFETCH(int, lines);
        // The result is a variant holding either the refusal text or the lines to send, never
        // both.
        auto checked = checkGrnLines({{.displayName = QStringLiteral("A"), .productId = QStringLiteral("p"), .remaining = remaining,
                                       .received = received, .rejected = rejected}});
        if (!refusal.isEmpty()) {
            // std::get throws if the other alternative is held, so this also proves that the check
            // refused. The lines column plays no part in such a row.
            QCOMPARE(std::get<QString>(checked), refusal);
            return;
        }
        QCOMPARE(int(std::get<std::vector<GrnItemInput>>(checked).size()), lines);
    }
};

// The class with Q_OBJECT lives in this .cpp, so its generated moc code has to be included below,
// after the class is complete.
VELMORA_TEST_MAIN(GrnFormScreenTest)
#include "tst_grn_form_screen.moc"
