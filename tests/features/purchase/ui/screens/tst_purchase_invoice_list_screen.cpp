// The purchase invoice list in a signed-in session against the fake tenant on 127.0.0.1: its two
// empty states, what a card shows, starting a return by swipe (refused for a fully returned
// invoice), the creation choice with the order pick sheet, and the preset name a filter suggests.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/purchase/ui/screens/purchase_invoice_list_screen.h"
#include "features/purchase/ui/widgets/purchase_filter_labels.h"
#include "features/purchase/ui/widgets/purchase_invoice_card.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "../purchase_invoice_session.h"
#include "support/test_main.h"

#include <QMouseEvent>
using namespace velmora;
using namespace velmora::test;

namespace {

// Drags from the card's middle towards the reading start by a share of its width, then lets go.
void swipe(QWidget *card, qreal share, bool rtl)
{
    // The path is kept in global coordinates and mapped back into the card for each event, so a
    // card that shifts under the drag still receives the pointer's true position.
    const QPoint start = card->mapToGlobal(QPoint(card->width() / 2, card->height() / 2));
    // The reading start is on the left in a left-to-right layout and on the right in a
    // right-to-left one, hence the sign. On a card 400 wide, a share of 0.6 gives -240 for English
    // and +240 for Arabic.
    const int dx = int(card->width() * share) * (rtl ? 1 : -1);
    QTest::mousePress(card, Qt::LeftButton, {}, card->mapFromGlobal(start));
    // Six moves make the drag gradual instead of one jump. Multiplying before the integer division
    // makes the last step land exactly on dx: for 240 the steps are 40, 80, 120, 160, 200 and 240.
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(card, card->mapFromGlobal(start + QPoint(dx * step / 6, 0)), 10);
    // The release is at the same point as the last move, so letting go adds no distance of its
    // own.
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(start + QPoint(dx, 0)));
}

// Only the id and the status are filled in, which is enough to check which orders are kept and in
// what sequence; the other fields stay at their defaults.
PurchaseOrder order(const QString &id, const QString &status)
{
    PurchaseOrder o;
    o.id = id;
    o.status = status;
    return o;
}

} // namespace

// The tests that need the screen build their own session, so no rows carry over between them. They
// seed it through the session's helpers, open the list by its route and then poll with QTRY
// checks, because the list and the names on its cards arrive after the page does. The pick order
// and the preset name are checked by direct calls without a session.
class PurchaseInvoiceListScreenTest : public QObject {
    Q_OBJECT

    static PurchaseInvoiceListScreen *open(PurchaseInvoiceSession &s)
    {
        // The screen is reached through its route, as a user would reach it. If another page is
        // current, the cast gives nullptr, and callers must check the result before using it.
        s.go(QStringLiteral("/purchase-invoices"));
        auto *screen = qobject_cast<PurchaseInvoiceListScreen *>(s.currentScreen());
        // The result of the wait is dropped on purpose: if loading never ends, the caller's own
        // check fails and says what was missing.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // Gives the card now showing this invoice, or nullptr while there is none. Don't hold the
    // pointer across a rebuild of the list; look the card up again.
    static PurchaseInvoiceCard *cardOf(PurchaseInvoiceListScreen *screen, const QString &id)
    {
        for (PurchaseInvoiceCard *card : screen->cards())
            if (card->invoice().id == id)
                return card;
        return nullptr;
    }
    // Sets the layout stored under this screen's key and blocks until the change is done. The
    // tests call it before open(), so that the screen is built in the wanted layout from the
    // start.
    static void listMode(PurchaseInvoiceSession &s, ListViewMode mode)
    {
        QCoro::waitFor(s.scope().notifier(listViewModeProvider(PurchaseInvoiceListScreen::screenKey))->setMode(mode));
    }

private Q_SLOTS:
    // The first pair of texts belongs to a list with no invoices, the second to a filter that
    // matches none of them. The button differs too: one offers to create an invoice, the other to
    // clear the filter.
    void bothEmptyStates_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("noData");
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("noMatch");
        QTest::addColumn<QString>("clear");
        QTest::newRow("English") << "en" << "No data available" << "Create Invoice" << "No matching results" << "Clear filters";
        QTest::newRow("Arabic") << "ar" << "لا توجد بيانات" << "إنشاء فاتورة" << "لا نتائج مطابقة" << "مسح الفلاتر";
    }
    void bothEmptyStates()
    {
        QFETCH(QString, language);
        QFETCH(QString, noData);
        QFETCH(QString, create);
        QFETCH(QString, noMatch);
        QFETCH(QString, clear);
        PurchaseInvoiceSession s({.language = language});
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        // No invoice has been added yet, so this is the empty state without a filter.
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), noData);
        QCOMPARE(screen->emptyState()->actionButton()->label(), create);
        s.screenshot(QStringLiteral("purchase-invoice-list-empty-") + language);

        // The invoice is added while the screen is already open, so the list has to pick up the
        // new row without being opened again.
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 100, 40);
        QTRY_COMPARE(screen->invoices().size(), size_t(1));
        // One invoice exists, but its number doesn't match this query. The list is empty because
        // of the filter alone, which must bring up the second pair of texts.
        PurchaseInvoicesFilterState nothing;
        nothing.invoiceNumber.query = QStringLiteral("no-such-number");
        screen->_applyFilter(nothing);
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), noMatch);
        QCOMPARE(screen->emptyState()->actionButton()->label(), clear);
        s.screenshot(QStringLiteral("purchase-invoice-list-no-match-") + language);
        screen->emptyState()->actionButton()->click();
        // The filter must be empty as soon as the click returns, while the invoice may take a
        // moment to come back; hence a plain check here and a polling one on the next line.
        QVERIFY(screen->filter().isEmpty());
        QTRY_COMPARE(screen->invoices().size(), size_t(1));
        QVERIFY(!screen->showsEmptyState());
    }

    // The remaining amount is the total less what was paid, never below zero: 100 - 40 gives
    // 60.00, and 100 - 120 gives 0.00 rather than -20.00. The return status changes only the
    // badge: a fully returned invoice with nothing paid still shows its whole 1234.50 as
    // remaining.
    void aCardShowsTheInvoice_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("returnStatus");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<bool>("owed");
        QTest::newRow("overpaid reads 0.00, muted") << "paid" << "none" << 100.0 << 120.0 << "Paid" << "" << "0.00" << false;
        QTest::newRow("part paid is owed") << "approved" << "partial" << 100.0 << 40.0 << "Approved" << "Partially returned" << "60.00" << true;
        QTest::newRow("fully returned") << "approved" << "full" << 1234.5 << 0.0 << "Approved" << "Fully returned" << "1234.50" << true;
        // A status without a label of its own is shown as stored, so a card never loses its status
        // text when a new key turns up.
        QTest::newRow("unknown status reads as itself") << "reversed" << "none" << 10.0 << 10.0 << "reversed" << "" << "0.00" << false;
    }
    void aCardShowsTheInvoice()
    {
        QFETCH(QString, status);
        QFETCH(QString, returnStatus);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QString, label);
        QFETCH(QString, badge);
        QFETCH(QString, remaining);
        QFETCH(bool, owed);
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-0001"), status, total, paid, returnStatus);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        // Cards are rebuilt as the list and the names arrive: each look finds the card anew.
        const auto supplier = [screen]() -> QString {
            PurchaseInvoiceCard *c = cardOf(screen, QStringLiteral("inv-1"));
            return c ? c->supplierText() : QString();
        };
        // The supplier's name comes in later than the card itself, so waiting for it also shows
        // that the card has its final content before the other texts are read.
        QTRY_COMPARE(supplier(), QStringLiteral("Acme Supplies"));
        settle(2);
        // The card is fetched again after settling, since one found during the wait may have been
        // replaced by a rebuild.
        PurchaseInvoiceCard *card = cardOf(screen, QStringLiteral("inv-1"));
        QVERIFY(card);
        QCOMPARE(card->statusText(), label);
        QCOMPARE(card->returnBadgeText(), badge);
        QCOMPARE(card->dateText(), QStringLiteral("2024-03-07"));
        QCOMPARE(card->remaining().amountText, remaining);
        // The remaining amount never shares the paid amount's colour, whether it is owed or muted.
        QCOMPARE(card->remaining().color == card->paid().color, false);
        // Owed means a strong red: a red part above 200 with a green part below 100. Testing
        // ranges lets the exact shade change without breaking the test, while a muted grey fails
        // at least one of the two conditions.
        QCOMPARE(card->remaining().color.red() > 200 && card->remaining().color.green() < 100, owed);
        // Just one data row has both values, so the picture is taken once and shows a card with a
        // badge and an amount owed.
        if (status == u"approved" && returnStatus == u"partial")
            s.screenshot(QStringLiteral("purchase-invoice-list-en"));
    }

    // The figures are money at the shop's places: a total paid in full reads nothing owed however
    // its parts were added, and a three-place shop keeps its thousandths.
    void aCardsFiguresAreExactAtTheShopsPlaces_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<bool>("owed");
        // In doubles 0.1 + 0.2 is 0.30000000000000004, so a plain subtraction of 0.3 leaves about
        // 5.6e-17. That is above zero and would colour the amount as owed although it reads 0.00.
        QTest::newRow("a total of 0.1 + 0.2, paid 0.3") << 2 << 0.1 + 0.2 << 0.3 << QStringList{"0.30", "0.30", "0.00"} << false;
        // The same sum on the paid side leaves a tiny negative remainder, which must read neither
        // as owed nor as minus zero.
        QTest::newRow("a total of 0.3, paid 0.1 + 0.2") << 2 << 0.3 << 0.1 + 0.2 << QStringList{"0.30", "0.30", "0.00"} << false;
        QTest::newRow("three places, part paid") << 3 << 10.125 << 2.5 << QStringList{"10.125", "2.500", "7.625"} << true;
        // As doubles, 1.001 - 1.0 comes out slightly under 0.001. Cutting it off at three places
        // would give 0.000 and hide the debt; it has to be rounded to 0.001 and count as owed.
        QTest::newRow("three places, a thousandth left") << 3 << 1.001 << 1.0 << QStringList{"1.001", "1.000", "0.001"} << true;
    }
    void aCardsFiguresAreExactAtTheShopsPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QStringList, figures);
        QFETCH(bool, owed);
        PurchaseInvoiceSession s({});
        // The number of places is set before the invoice is added and the screen opened, so the
        // first cards are already written with it.
        s.basePlaces(places);
        // All rows use the same status, even those with nothing left to pay, so the colour checked
        // below can only come from the amounts.
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-0001"), QStringLiteral("partial_paid"), total, paid);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, QStringLiteral("inv-1")));
        PurchaseInvoiceCard *card = cardOf(screen, QStringLiteral("inv-1"));
        // The outer parentheses are needed: QCOMPARE is a macro, and the commas inside the braces
        // would otherwise split the list into separate macro arguments.
        QCOMPARE((QStringList{card->total().amountText, card->paid().amountText, card->remaining().amountText}), figures);
        QCOMPARE(card->remaining().color.red() > 200 && card->remaining().color.green() < 100, owed);
    }

    // Two cases are kept apart: a supplier id that matches no contact reads as dots, as if the
    // name might still come, while an invoice without a supplier reads as a dash.
    void aMissingSupplierReadsAsDots()
    {
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("draft"), 5, 0, QStringLiteral("none"), std::nullopt,
                  QStringLiteral("nobody"));
        s.invoice(QStringLiteral("inv-2"), QStringLiteral("PI-2"), QStringLiteral("draft"), 5, 0, QStringLiteral("none"), std::nullopt, std::nullopt);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, QStringLiteral("inv-2")));
        // The extra rounds give the name lookup time to finish, so the dots are checked as the
        // lasting text and not just as what shows before the names arrive.
        settle(3);
        QCOMPARE(cardOf(screen, QStringLiteral("inv-1"))->supplierText(), QStringLiteral("..."));
        QCOMPARE(cardOf(screen, QStringLiteral("inv-2"))->supplierText(), QStringLiteral("—"));
    }

    // The lists that offer suppliers drop one whose delete waits for the server; the invoices made
    // with it keep its name.
    void aSupplierWhoseDeleteWaitsIsStillNamed()
    {
        PurchaseInvoiceSession s({});
        // The contact row stays in the table with its deletion marked as pending. This is the
        // supplier that an invoice gets here when the test names none.
        s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {QStringLiteral("sup-1")});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("draft"), 5, 0);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        // The card may not exist on the first tries and may be rebuilt between them, so each try
        // looks it up again and counts a missing card as an empty text.
        QTRY_COMPARE(cardOf(screen, QStringLiteral("inv-1")) ? cardOf(screen, QStringLiteral("inv-1"))->supplierText() : QString(),
                     QStringLiteral("Acme Supplies"));
    }

    // Runs in Arabic, so it also covers the mirrored direction: the card has to be dragged to the
    // right.
    void aFullyReturnedInvoiceRefusesTheSwipe()
    {
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        listMode(s, ListViewMode::list);
        s.invoice(QStringLiteral("inv-full"), QStringLiteral("PI-9"), QStringLiteral("approved"), 100, 100, QStringLiteral("full"));
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->swipeSurfaces().size(), 1);
        InvoiceSwipeSurface *surface = screen->swipeSurfaces().front();
        // The key is the prefix pi_ followed by the invoice's id, which ties the surface to its
        // invoice and not to its position in the list.
        QCOMPARE(surface->key(), QStringLiteral("pi_inv-full"));
        // The same share opens the question in aConfirmedSwipeOpensTheReturnAndKeepsTheCard, so
        // the drag is long enough and the refusal is due to the return status.
        swipe(surface->card(), 0.6, true);
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("تم ارتجاع هذه الفاتورة بالكامل — لا يمكن إنشاء مرتجع جديد")));
        // The refusal comes in place of the question, not after it: no dialog is open, the route
        // is unchanged and the invoice is still listed.
        QVERIFY(s.openModals<VConfirmDialog>().isEmpty());
        QCOMPARE(s.router().currentPath(), QStringLiteral("/purchase-invoices"));
        QCOMPARE(screen->invoices().size(), size_t(1));
        s.screenshot(QStringLiteral("purchase-invoice-list-ar"));
    }

    // Follows one invoice through both outcomes of a drag. The limit for asking lies somewhere
    // between the two shares used, 0.2 and 0.6 of the card's width.
    void aConfirmedSwipeOpensTheReturnAndKeepsTheCard()
    {
        PurchaseInvoiceSession s({});
        listMode(s, ListViewMode::list);
        s.invoice(QStringLiteral("inv-d"), QStringLiteral("PI-3"), QStringLiteral("draft"), 50, 0);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->swipeSurfaces().size(), 1);
        InvoiceSwipeSurface *surface = screen->swipeSurfaces().front();
        // A short drag springs back without asking.
        swipe(surface->card(), 0.2, false);
        // The pull must be back at zero right after the release; there is no waiting here, so a
        // slow spring back would fail the check.
        QCOMPARE(surface->pull(), 0.0);
        QVERIFY(s.openModals<VConfirmDialog>().isEmpty());
        swipe(surface->card(), 0.6, false);
        auto *ask = s.waitModal<VConfirmDialog>();
        QVERIFY(ask);
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("تحويل الفاتورة #PI-3 إلى مرتجع مشتريات؟"));
        QCOMPARE(ask->headingText()->text(), QStringLiteral("Purchase Returns"));
        s.screenshotShown(ask, QStringLiteral("purchase-invoice-return-dialog-en"));
        ask->confirmButton()->click();
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/returns/purchase/create"));
        // The invoice's id travels in the page's extra data and not in the path, so the create
        // page depends on this exact key.
        const QVariantMap extra = s.router().currentPage()->extra.toMap();
        QCOMPARE(extra.value(QStringLiteral("purchase_invoice_id")).toString(), QStringLiteral("inv-d"));
        // Going back must find the invoice still in the list: swiping starts a return and does not
        // dismiss the card as a swipe to delete would.
        s.router().pop();
        settle(2);
        QCOMPARE(screen->invoices().size(), size_t(1));
    }

    // The grid shows the same cards without swipe surfaces around them, so there a tap is what
    // must still work.
    void onlyTheListLayoutSwipes()
    {
        PurchaseInvoiceSession s({});
        listMode(s, ListViewMode::grid2);
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 10, 0);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 1);
        QVERIFY(screen->swipeSurfaces().isEmpty());
        // A tap opens the invoice.
        QTest::mouseClick(screen->cards().front(), Qt::LeftButton);
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/purchase-invoices/inv-1"));
    }

    // Approved orders come first, then drafts, then sent ones; cancelled and received orders are
    // left out. Orders of equal status keep their incoming sequence, so a to g come out as d, f,
    // b, g, a.
    void thePickSheetOrdersAndLeavesOutClosedOrders()
    {
        const std::vector<PurchaseOrder> picked = purchaseInvoicePickableOrders(
            {order("a", "sent"), order("b", "draft"), order("c", "cancelled"), order("d", "approved"), order("e", "received"),
             order("f", "approved"), order("g", "draft")});
        QStringList ids;
        for (const PurchaseOrder &o : picked)
            ids << o.id;
        QCOMPARE(ids, (QStringList{"d", "f", "b", "g", "a"}));
    }

    // Only an approved order goes straight to invoicing. A draft or sent one opens the order
    // itself.
    void aPickedOrderLeadsOn_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("path");
        QTest::newRow("approved: the invoice screen") << "approved" << "/purchase-orders/po-1/invoice";
        QTest::newRow("draft: the order") << "draft" << "/purchase-orders/po-1";
        QTest::newRow("sent: the order") << "sent" << "/purchase-orders/po-1";
    }
    void aPickedOrderLeadsOn()
    {
        QFETCH(QString, status);
        QFETCH(QString, path);
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-0001"), status, 150.5);
        // A cancelled order is stored next to the one wanted, so the count of one below proves
        // that the sheet filters and that its front entry is po-1.
        s.order(QStringLiteral("po-x"), QStringLiteral("PO-0002"), QStringLiteral("cancelled"), 10, QStringLiteral("sup-1"), 2);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        // Opens the sheet directly, skipping the creation choice, which has its own test.
        screen->_showSelectPO();
        auto *sheet = s.waitModal<PurchaseOrderPickSheet>();
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->orders().size(), size_t(1));
        if (status == u"approved")
            s.screenshotShown(sheet, QStringLiteral("purchase-invoice-order-pick-ar"));
        sheet->pick(sheet->orders().front());
        QTRY_COMPARE(s.router().currentPath(), path);
    }

    // These are the order's own words: an approved order is معتمد here, while the invoice filter
    // names the same status معتمدة, in the feminine. The two sets of labels must not be merged.
    void anOrderTagReadsInTheUserLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tag");
        QTest::newRow("Arabic, approved") << "ar" << "approved" << "معتمد";
        QTest::newRow("Arabic, draft") << "ar" << "draft" << "مسودة";
        QTest::newRow("English, approved") << "en" << "approved" << "Approved";
        QTest::newRow("English, draft") << "en" << "draft" << "Draft";
    }
    void anOrderTagReadsInTheUserLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, tag);
        PurchaseInvoiceSession s({.language = language});
        s.order(QStringLiteral("po-1"), QStringLiteral("PO-0001"), status, 150.5);
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        screen->_showSelectPO();
        auto *sheet = s.waitModal<PurchaseOrderPickSheet>();
        QVERIFY(sheet);
        QWidget *row = nullptr;
        // The search is repeated until the sheet has loaded its row, and the assignment keeps the
        // row for the next lookup. The inner parentheses mark the assignment inside the condition
        // as intended.
        QTRY_VERIFY((row = sheet->findChild<QWidget *>(QStringLiteral("pickOrder"))));
        auto *pill = row->findChild<VText *>(QStringLiteral("invoicePillText"));
        QVERIFY(pill);
        QCOMPARE(pill->text(), tag);
    }

    void theCreationChoiceOpensTheDirectInvoice()
    {
        PurchaseInvoiceSession s({});
        PurchaseInvoiceListScreen *screen = open(s);
        QVERIFY(screen);
        screen->createButton()->click();
        QWidget *options = nullptr;
        // The search starts at the window because the options need not be children of the list
        // screen.
        QTRY_VERIFY((options = s.window()->findChild<QWidget *>(QStringLiteral("purchaseInvoiceCreateOptions"))));
        s.screenshotShown(options, QStringLiteral("purchase-invoice-create-options-en"));
        QList<QWidget *> rows = options->findChildren<QWidget *>(QStringLiteral("createOption"));
        QCOMPARE(rows.size(), 2);
        // The direct invoice is expected as the first of the two options, so changing their order
        // breaks this test.
        QTest::mouseClick(rows.front(), Qt::LeftButton);
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/purchase-invoices/new"));
    }

    // The status reads as its chip names it, in the screen's language, never as its stored key.
    void aPresetNameFollowsTheFilter_data()
    {
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("name");
        // Each active filter adds one part, joined by a middle dot. The status gives its label,
        // while the date range and the number give only a general word and not their values: 42
        // does not appear in the name.
        QTest::newRow("English, approved") << false << "approved" << "Approved · period · number";
        QTest::newRow("Arabic, approved") << true << "approved" << "معتمدة · فترة · رقم";
        QTest::newRow("English, partly paid") << false << "partial_paid" << "Partial · period · number";
        QTest::newRow("Arabic, partly paid") << true << "partial_paid" << "مدفوعة جزئياً · فترة · رقم";
    }
    void aPresetNameFollowsTheFilter()
    {
        QFETCH(bool, arabic);
        QFETCH(QString, status);
        QFETCH(QString, name);
        PurchaseInvoicesFilterState filter;
        filter.status = status;
        // A start date without an end date is enough for the period part.
        filter.dateRange.from = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        filter.invoiceNumber.query = QStringLiteral(" 42 ");
        // A query of blanks counts as no filter, so the supplier adds no part to the name.
        filter.supplierName.query = QStringLiteral("   ");
        QCOMPARE(PurchaseFilterText::invoicePresetName(filter, arabic), name);
        // With no filter set there is nothing to suggest, and the name is empty in both languages.
        QCOMPARE(PurchaseFilterText::invoicePresetName(PurchaseInvoicesFilterState{}, arabic), QString());
    }
};

VELMORA_TEST_MAIN(PurchaseInvoiceListScreenTest)
#include "tst_purchase_invoice_list_screen.moc"
