// The purchase order list and the purchase hub over a signed-in, offline session: the empty
// texts with and without a filter, the card's status colours and badge, a supplier that is gone,
// the suggested preset name, an order changed elsewhere, and the hub's tiles.
#include "core/theme/purchase_order_colors.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/screens/purchase_list_screen.h"
#include "features/purchase/ui/screens/purchase_order_list_screen.h"
#include "features/purchase/ui/widgets/po_card.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "../purchase_order_session.h"
#include "support/test_main.h"
#include "support/ui/drawn_text.h"

#include <limits>

using namespace velmora;
using namespace velmora::test;

// Drives the purchase order list and the purchase hub through a session object that holds the
// database and the router. A test writes its orders first, then open() goes to the list's route,
// waits for loading to end and hands back the screen, whose cards, badge texts and filter state
// are then compared. Reads may land after open() returns, so card counts and supplier names are
// polled. Theme colours, Arabic badge labels and suggested preset names come from static functions
// and are tested without a session.
class PurchaseOrderListScreenTest : public QObject {
    Q_OBJECT

    static PurchaseOrderListScreen *open(PurchaseOrderSession &s)
    {
        s.go(QStringLiteral("/purchase-orders"));
        // The cast gives null when the route led to some other screen, and the wait below is then
        // skipped, so a test that checks the result fails there instead of crashing.
        auto *screen = qobject_cast<PurchaseOrderListScreen *>(s.currentScreen());
        if (screen)
            QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // Stores one order whose number is built from its id, so id 1 becomes PO-1. The default
    // supplier is the one the tests expect to read as Acme Trading, and the fixed total of 1250.5
    // is what the card's amount is compared with.
    static void addOrder(PurchaseOrderSession &s, const QString &id, const QString &status, const QString &supplier = QStringLiteral("sup-1"))
    {
        s.write(QStringLiteral("purchase_orders"),
                QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount) "
                               "VALUES (?, ?, ?, ?, 1700000000, 1250.5)"),
                {id, QString(QStringLiteral("PO-") + id), supplier, status});
    }
    // Where a named child of the card draws its text, from the start of its first run to the end
    // of its last, in the card's coordinates.
    static QPair<qreal, qreal> drawnSpan(QWidget *card, const QString &name)
    {
        // Finds the child by its object name, so renaming poCardNumber, poCardDate or
        // poStatusBadge in the card breaks the measurement. A missing child gives a span of 0 to
        // 0.
        auto *child = card->findChild<QWidget *>(name);
        if (!child)
            return {};
        // Both ends start at the far extreme so that the first run replaces them. The right end
        // needs lowest(), because min() of a floating type is the smallest positive value, not the
        // most negative one.
        qreal left = std::numeric_limits<qreal>::max();
        qreal right = std::numeric_limits<qreal>::lowest();
        // Runs may come in any order, since the span just grows to cover them: a run at 0 that is
        // 40 wide and one at 40 that is 30 wide give 0 to 70.
        for (const DrawnRun &run : drawnRuns(child)) {
            left = std::min(left, run.left);
            right = std::max(right, run.left + run.width);
        }
        // Runs are measured from the child's own left edge, so its offset in the card is added
        // before spans of different children can be compared. A child at 12 with runs over 0 to 70
        // spans 12 to 82.
        const qreal x = child->mapTo(card, QPoint()).x();
        return {x + left, x + right};
    }

private Q_SLOTS:
    // Each row pairs a reason for the empty list with the title expected for it. An empty book and
    // a filter that matches nothing must read differently.
    void emptyListSaysWhy_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("text");
        QTest::newRow("no orders") << "en" << false << "No purchase orders found";
        QTest::newRow("no orders, Arabic") << "ar" << false << "لا توجد أوامر شراء";
        QTest::newRow("a filter matching none") << "en" << true << "No matching results";
    }
    void emptyListSaysWhy()
    {
        QFETCH(QString, language);
        QFETCH(bool, filtered);
        QFETCH(QString, text);
        PurchaseOrderSession s({.language = language});
        // The filtered row needs one order in the book; without it the list would be empty before
        // the filter had hidden anything.
        if (filtered)
            addOrder(s, QStringLiteral("1"), QStringLiteral("draft"));
        PurchaseOrderListScreen *screen = open(s);
        QVERIFY(screen);
        if (filtered) {
            PurchaseOrdersFilterState state;
            // The one order is a draft, so asking for cancelled ones leaves nothing to show, and
            // the filter button must report a single active filter.
            state.status = QStringLiteral("cancelled");
            screen->_applyFilter(state);
            QTRY_VERIFY(screen->showsEmptyState());
            QVERIFY(screen->filterAction()->isActive());
            QCOMPARE(screen->filterAction()->activeCount(), 1);
        }
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), text);
        s.screenshot(QStringLiteral("po_list_empty_") + language + (filtered ? QStringLiteral("_filtered") : QString()));
    }

    // Gives the badge label and tile colour expected for each stored status. The label isn't
    // simply the key with a capital: received reads Delivered.
    void cardFollowsTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("tile");
        QTest::newRow("draft") << "draft" << "Draft" << QColor(0xF5, 0x9E, 0x0B);
        QTest::newRow("approved") << "approved" << "Approved" << QColor(0x3B, 0x82, 0xF6);
        QTest::newRow("received reads Delivered") << "received" << "Delivered" << QColor(0x22, 0xC5, 0x5E);
        QTest::newRow("cancelled") << "cancelled" << "Cancelled" << QColor(0xEF, 0x44, 0x44);
        // A status without a label of its own is shown as it is stored, in lower case, and takes
        // the slate tile.
        QTest::newRow("partial: slate, as stored") << "partial" << "partial" << QColor(0x64, 0x74, 0x8B);
    }
    void cardFollowsTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QColor, tile);
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("1"), status);
        PurchaseOrderListScreen *screen = open(s);
        // Polled because the order may arrive after open() returns. It also guards the index
        // below, which needs a card to be there.
        QTRY_COMPARE(screen->cards().size(), 1);
        PoCard *card = screen->cards()[0];
        QCOMPARE(card->badge()->text(), label);
        QCOMPARE(card->tileColor(), tile);
        // The card looks up the supplier's name by itself and may still show sup-1 at first, so
        // the name is polled, while the status and total come with the order and are compared at
        // once.
        QTRY_COMPARE(card->supplierText(), QStringLiteral("Acme Trading"));
        // Formatting the expected value with the same function keeps the test independent of how
        // amounts are written.
        QCOMPARE(card->totalText(), Formatters::amount(1250.5));
    }

    // The number reads left to right in both languages, yet starts its line by the icon as the
    // date below it does: on the left in English, on the right in Arabic.
    void numberStandsByTheIcon_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void numberStandsByTheIcon()
    {
        QFETCH(QString, language);
        PurchaseOrderSession s({.language = language});
        addOrder(s, QStringLiteral("1"), QStringLiteral("draft"));
        PurchaseOrderListScreen *screen = open(s);
        QTRY_COMPARE(screen->cards().size(), 1);
        PoCard *card = screen->cards()[0];
        settle(2);
        const QPair<qreal, qreal> number = drawnSpan(card, QStringLiteral("poCardNumber"));
        const QPair<qreal, qreal> date = drawnSpan(card, QStringLiteral("poCardDate"));
        // A line starts at its right end in Arabic and at its left end in English, so the edge to
        // compare depends on the language. In Arabic, a number over 60 to 130 and a date over 90
        // to 130 both start at 130, though their left ends are 30 apart.
        const bool arabic = language == QLatin1String("ar");
        const qreal numberStart = arabic ? number.second : number.first;
        const qreal dateStart = arabic ? date.second : date.first;
        // Up to two units of difference are accepted between the drawn edges. On failure the
        // message prints both spans, which tells a shifted number from a shifted date.
        QVERIFY2(std::abs(numberStart - dateStart) <= 2,
                 qPrintable(QStringLiteral("number %1-%2, date %3-%4").arg(number.first).arg(number.second).arg(date.first).arg(date.second)));
        // And the badge stays at the line's far end.
        const QPair<qreal, qreal> badge = drawnSpan(card, QStringLiteral("poStatusBadge"));
        // The far end is also mirrored: in Arabic the whole badge must lie left of the number, in
        // English right of it, without overlap.
        QVERIFY(arabic ? badge.second < number.first : badge.first > number.second);
        s.screenshot(QStringLiteral("po_card_number_") + language);
    }

    // Expected badge colours by status and theme. The draft pair has the same status in both
    // themes, so it fails if the dark flag is ignored.
    void badgeColoursFollowTheTheme_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("text");
        QTest::newRow("draft, light") << "draft" << false << QColor(0xFE, 0xF3, 0xC7) << QColor(0x92, 0x40, 0x0E);
        QTest::newRow("draft, dark") << "draft" << true << QColor(0x78, 0x35, 0x0F) << QColor(0xFD, 0xE6, 0x8A);
        QTest::newRow("received, dark") << "received" << true << QColor(0x14, 0x53, 0x2D) << QColor(0x86, 0xEF, 0xAC);
        QTest::newRow("partial, light") << "partial" << false << QColor(0xF1, 0xF5, 0xF9) << QColor(0x47, 0x55, 0x69);
        QTest::newRow("sent, dark") << "sent" << true << QColor(0x1E, 0x29, 0x3B) << QColor(0x94, 0xA3, 0xB8);
    }
    void badgeColoursFollowTheTheme()
    {
        QFETCH(QString, status);
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, text);
        // Asks the palette directly, so a failure here points at the colour table and not at the
        // card that paints it.
        const PurchaseOrderColors::BadgeColors colors = PurchaseOrderColors::badgeFor(status, dark);
        QCOMPARE(colors.background, background);
        QCOMPARE(colors.text, text);
    }

    void arabicBadgeOfReceived()
    {
        // The second argument selects Arabic. Received must be worded as delivered here too,
        // matching the English label on the card.
        QCOMPARE(PoStatusBadge::labelOf(QStringLiteral("received"), true), QStringLiteral("تم التسليم"));
        QCOMPARE(PoStatusBadge::labelOf(QStringLiteral("draft"), true), QStringLiteral("مسودة"));
    }

    void goneSupplierShowsItsId()
    {
        PurchaseOrderSession s({.language = QStringLiteral("ar")});
        // The first order names a supplier expected to have no name to show, so its id must stay
        // on the card; the second has a known one and proves that names are read at all.
        addOrder(s, QStringLiteral("1"), QStringLiteral("draft"), QStringLiteral("sup-deleted"));
        addOrder(s, QStringLiteral("2"), QStringLiteral("approved"), QStringLiteral("sup-2"));
        PurchaseOrderListScreen *screen = open(s);
        QTRY_COMPARE(screen->cards().size(), 2);
        // Each card reads its supplier's name on its own; a card shows the id until the read answers.
        const auto shownSuppliers = [screen] {
            QStringList suppliers;
            for (PoCard *card : screen->cards())
                suppliers << card->supplierText();
            // Sorting makes the comparison independent of card order. Strings compare by character
            // code, so the Latin id comes before the Arabic name, as in the expected list.
            suppliers.sort();
            return suppliers;
        };
        // The lambda runs again on every poll, so a name that arrives late is picked up. The
        // parentheses around the expected list keep its comma from splitting the macro's
        // arguments.
        QTRY_COMPARE(shownSuppliers(), (QStringList{"sup-deleted", "بيت التوريد"}));
        s.screenshot(QStringLiteral("po_list_ar"));
    }

    // The lists that offer suppliers drop one whose delete waits for the server; the orders made
    // with it keep its name.
    void aSupplierWhoseDeleteWaitsIsStillNamed()
    {
        PurchaseOrderSession s({});
        // The contact's row stays in the table and is just marked as waiting for deletion. This is
        // done before the list opens, so the card's first read already meets the mark.
        s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {QStringLiteral("sup-1")});
        addOrder(s, QStringLiteral("1"), QStringLiteral("draft"));
        PurchaseOrderListScreen *screen = open(s);
        QTRY_COMPARE(screen->cards().size(), 1);
        QTRY_COMPARE(screen->cards().front()->supplierText(), QStringLiteral("Acme Trading"));
    }

    void orderChangedElsewhereShowsAtOnce()
    {
        PurchaseOrderSession s({});
        addOrder(s, QStringLiteral("1"), QStringLiteral("draft"));
        PurchaseOrderListScreen *screen = open(s);
        QTRY_COMPARE(screen->cards().size(), 1);
        // There is no WHERE clause because the book holds a single order. The screen is already
        // open and nobody refreshes it, so the change has to reach it through the write itself.
        s.write(QStringLiteral("purchase_orders"), QStringLiteral("UPDATE purchase_orders SET status = 'approved'"));
        // The cards are fetched afresh on every poll instead of keeping a pointer, since the list
        // may replace them when the order changes. The emptiness check keeps the index valid
        // meanwhile.
        QTRY_VERIFY(!screen->cards().isEmpty() && screen->cards()[0]->badge()->text() == QStringLiteral("Approved"));
        s.screenshot(QStringLiteral("po_list_en"));
    }

    // The statuses read as the chips name them, in the screen's language, never as stored keys.
    void suggestedPresetName_data()
    {
        // An empty invoice status stands for a filter that doesn't use it, and its part is then
        // left out of the expected name along with its separator.
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("invoiceStatus");
        QTest::addColumn<QString>("name");
        QTest::newRow("English") << false << QString() << "Draft · period";
        QTest::newRow("Arabic") << true << QString() << "مسودة · فترة";
        QTest::newRow("English, to invoice") << false << "to_invoice" << "Draft · To invoice · period";
        QTest::newRow("Arabic, to invoice") << true << "to_invoice" << "مسودة · للفوترة · فترة";
    }
    void suggestedPresetName()
    {
        QFETCH(bool, arabic);
        QFETCH(QString, invoiceStatus);
        QFETCH(QString, name);
        PurchaseOrdersFilterState state;
        state.status = QStringLiteral("draft");
        if (!invoiceStatus.isEmpty())
            state.invoiceStatus = invoiceStatus;
        // Just the start of the range is set; a range open at one end is still enough for the name
        // to mention a period.
        state.dateRange.from = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        state.brandIds = QStringList{QStringLiteral("b-1")}; // brands alone add nothing
        QCOMPARE(PurchaseFilterText::orderPresetName(state, arabic), name);
        // With nothing chosen there is nothing to suggest, so the name is empty and not a lone
        // separator.
        QCOMPARE(PurchaseFilterText::orderPresetName(PurchaseOrdersFilterState(), arabic), QString());
        state.supplierIds = QStringList{QStringLiteral("sup-1")};
        state.amountRange.min = 10;
        // Supplier and amount are added after the period. Only the ending is compared, because the
        // start differs between rows: the full name is either "Draft · period · supplier · amount"
        // or the same with "To invoice" after "Draft".
        QVERIFY(PurchaseFilterText::orderPresetName(state, false).endsWith(QStringLiteral("period · supplier · amount")));
    }

    void hubOffersFourTiles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "Purchase Orders";
        QTest::newRow("ar") << "ar" << "أوامر الشراء";
    }
    void hubOffersFourTiles()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        PurchaseOrderSession s({.language = language});
        s.go(QStringLiteral("/purchase"));
        auto *hub = qobject_cast<PurchaseListScreen *>(s.currentScreen());
        QVERIFY(hub);
        QCOMPARE(hub->tileCards().size(), 4);
        // The first tile must be the purchase orders one, since opening index 0 below is expected
        // to lead to the order list. Reordering the tiles breaks both checks.
        QCOMPARE(PurchaseListScreen::tiles(language == QStringLiteral("ar"))[0].title, title);
        QCOMPARE(hub->layoutDirection(), language == QStringLiteral("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        s.screenshot(QStringLiteral("purchase_hub_") + language);
        hub->open(0);
        settle(4);
        QVERIFY(qobject_cast<PurchaseOrderListScreen *>(s.currentScreen()));
        // The list must be pushed on top of the hub, not put in its place, so that going back
        // returns to the hub.
        QVERIFY(s.router().canPop());
    }
};

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file; without it the class has no meta-object code to link with.
VELMORA_TEST_MAIN(PurchaseOrderListScreenTest)
#include "tst_purchase_order_list_screen.moc"
