// The supplier payment list in a signed-in session against the fake tenant on 127.0.0.1: what a
// card shows, the empty states, the chips of an applied filter, where a tap leads, and taking a
// payment off by swipe or long press (deleted on the device while the server has never had it,
// reversed there when it has, and put back when the question is answered no, or when the list
// builds the row again under the drag).
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/screens/supplier_payment_list_screen.h"
#include "features/purchase/ui/widgets/pending_payment_sheet.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "features/purchase/ui/widgets/supplier_payment_card.h"
#include "features/purchase/ui/widgets/supplier_payments_active_chips.h"
#include "shared/filters/list_view_mode.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

using namespace velmora;
using namespace velmora::test;

// Lets a whole filter travel as a QTest data column: addColumn<Filter>() and QFETCH in
// theChipsOfAnAppliedFilter store it in a QVariant. The macro has to stand at global scope, so it
// comes before the unnamed namespace.
Q_DECLARE_METATYPE(velmora::SupplierPaymentsFilterState)

namespace {

using Filter = SupplierPaymentsFilterState;

// Drags from the card's middle towards the reading start by a share of its width, then lets go.
void swipe(QWidget *card, qreal share, bool rtl)
{
    // The card follows the pointer, so each point is fixed on the screen, not on the card.
    const QPoint start = card->mapToGlobal(QPoint(card->width() / 2, card->height() / 2));
    // The reading start is the left edge in English and the right edge in Arabic, hence the sign.
    // For a card 300 wide and a share of 0.6, dx is -180 left to right and 180 right to left.
    const int dx = int(card->width() * share) * (rtl ? 1 : -1);
    QTest::mousePress(card, Qt::LeftButton, {}, card->mapFromGlobal(start));
    // Six moves, 10 ms apart: a dx of -180 gives offsets -30, -60 and so on to -180. Multiplying
    // before dividing keeps the integer rounding from adding up, so the last move lands exactly on
    // the release point.
    for (int step = 1; step <= 6; ++step)
        QTest::mouseMove(card, card->mapFromGlobal(start + QPoint(dx * step / 6, 0)), 10);
    // Mapped from the screen once more, because the card may have moved since the last step and
    // its own coordinates with it.
    QTest::mouseRelease(card, Qt::LeftButton, {}, card->mapFromGlobal(start + QPoint(dx, 0)));
}

} // namespace

// Each test builds its own session, writes the payments it needs straight into the tables and then
// calls open(). After that it acts on the cards, surfaces or dialogs and reads the outcome from
// the screen, the toasts, the local tables and, where the server matters, the fake tenant. The
// static helpers return null or -1 when what they look for does not turn up, so callers check the
// result before using it.
class SupplierPaymentListScreenTest : public QObject {
    Q_OBJECT

    static SupplierPaymentListScreen *open(SupplierPaymentSession &s)
    {
        // Goes to the route and returns its screen, or null when another kind of screen is
        // showing, which is why callers start with QVERIFY(screen).
        s.go(QStringLiteral("/supplier-payments"));
        auto *screen = qobject_cast<SupplierPaymentListScreen *>(s.currentScreen());
        // The wait has a time limit and its result is dropped: a list still loading by then is
        // returned as it is, and the caller's own checks fail on it.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // A row the list's watch sees.
    static void payment(SupplierPaymentSession &s, const QString &id, const QString &supplier, double amount, bool synced,
                        std::optional<QString> serverId = std::nullopt, std::optional<QString> number = std::nullopt,
                        const QString &method = QStringLiteral("cash"), std::optional<QString> cheque = std::nullopt,
                        std::optional<QString> invoice = std::nullopt, std::optional<QString> notes = std::nullopt,
                        std::optional<QString> voucher = std::nullopt, int day = 10)
    {
        // The write names the table it changes, which the plain exec() in queued() does not.
        // Arguments left out become NULL, apart from the method (cash) and the day (10 March 2026,
        // 10:00). The day matters where several rows are shown, since the list sorts by payment
        // date.
        s.write(QStringLiteral("supplier_payments"),
                QStringLiteral("INSERT INTO supplier_payments (id, server_id, payment_number, supplier_id, purchase_invoice_id, "
                               "payment_account_id, amount, payment_method, check_number, payment_date, notes, voucher_id, synced) "
                               "VALUES (?, ?, ?, ?, ?, 'acc-cash', ?, ?, ?, ?, ?, ?, ?)"),
                {id, serverId, number, supplier, invoice, amount, method, cheque, QDateTime(QDate(2026, 3, day), QTime(10, 0)), notes,
                 voucher, synced});
    }
    static void queued(SupplierPaymentSession &s, const QString &id)
    {
        // The pending create that a payment made on the device leaves behind until it is sent.
        // payment() does not add it, so a test that checks what becomes of the queue calls both.
        s.exec(QStringLiteral("INSERT INTO sync_queue (entity_type, entity_id, operation, endpoint, method, payload, status) "
                              "VALUES ('supplier_payment', ?, 'create', '/purchase/payment/store', 'POST', '{}', 'pending')"),
               {id});
    }
    static int queueCount(SupplierPaymentSession &s, const QString &id, const QString &operation)
    {
        // Counts entries whatever their status, so 0 means the entry is gone and not merely
        // finished.
        return int(s.rows(QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = 'supplier_payment' AND entity_id = ? AND operation = ?"),
                          {id, operation})
                       .size());
    }
    static bool deleted(SupplierPaymentSession &s, const QString &id)
    {
        // A deleted payment keeps its row and gets a deleted_at. A row missing altogether also
        // gives false, so tests expecting a kept payment check the list's size as well.
        const auto rows = s.rows(QStringLiteral("SELECT deleted_at FROM supplier_payments WHERE id = ?"), {id});
        return !rows.empty() && rows.front().readNullable<qint64>(u"deleted_at").has_value();
    }
    static SupplierPaymentCard *cardOf(SupplierPaymentListScreen *screen, const QString &id)
    {
        // Looks through the cards the list holds at this moment. A rebuild replaces them, so tests
        // look a card up by id again instead of keeping the pointer across a change.
        for (SupplierPaymentCard *card : screen->cards())
            if (card->payment().id == id)
                return card;
        return nullptr;
    }
    // The swipe surface of the only row once the list has read the suppliers' names: the list
    // builds its cards again then, and a surface taken earlier is gone under the drag.
    static SwipeToDeleteSurface *settledSurface(SupplierPaymentListScreen *screen)
    {
        // Waits for the names and for exactly one surface, so it suits tests with a single
        // payment. With two rows it runs into the time limit and returns null.
        if (!QTest::qWaitFor([screen] { return !screen->names().suppliers.isEmpty() && screen->swipeSurfaces().size() == 1; }))
            return nullptr;
        return screen->swipeSurfaces().front();
    }
    // -1 once the list has dropped the surface, so a rebuilt row fails the check instead of being read.
    static qreal pullOf(const QPointer<SwipeToDeleteSurface> &surface) { return surface ? surface->pull() : -1; }
    static VConfirmDialog *dialog(SupplierPaymentSession &s)
    {
        // The question opens some time after the gesture, so this waits for it. Null means that
        // none came, and the callers check that before pressing a button.
        VConfirmDialog *found = nullptr;
        (void)QTest::qWaitFor([&] {
            const auto open = s.openModals<VConfirmDialog>();
            // The last of the open dialogs is taken, should there be more than one.
            found = open.isEmpty() ? nullptr : open.last();
            return found != nullptr;
        });
        return found;
    }

private Q_SLOTS:
    void aCardShowsThePayment_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("chequeBadges");
        QTest::addColumn<QStringList>("prepaymentBadges");
        QTest::addColumn<QString>("unknown");
        // The badges come in a fixed order: invoice or prepayment, method, sync state, then the
        // cheque number if there is one. The checks on index 1 and on the size 3 below rest on
        // that order.
        QTest::newRow("English") << "en" << "Supplier Payments" << QStringList{"Invoice PI-0042", "Check", "Synced", "# CHK-9"}
                                 << QStringList{"Prepayment", "Bank", "Pending"} << "Unknown supplier";
        QTest::newRow("Arabic") << "ar" << "دفعات الموردين" << QStringList{"فاتورة PI-0042", "شيك", "مؤكد", "# CHK-9"}
                                << QStringList{"دفعة مقدّمة", "تحويل بنكي", "قيد الإرسال"} << "مورّد غير معروف";
    }
    void aCardShowsThePayment()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QStringList, chequeBadges);
        QFETCH(QStringList, prepaymentBadges);
        QFETCH(QString, unknown);
        SupplierPaymentSession s({.language = language});
        // The payment carries just the id inv-1. This row supplies the number PI-0042 that the
        // badge is expected to show.
        s.exec(QStringLiteral("INSERT INTO purchase_invoices (id, invoice_number, supplier_id, status, invoice_date, total, paid_amount) "
                              "VALUES ('inv-1', 'PI-0042', 'sup-1', 'partial_paid', 0, 500, 250)"));
        // The row with everything filled in. Day 12 is the latest of the four, which puts it at
        // the front of the list.
        payment(s, "p-cheque", "sup-1", 250, true, "41", "SP-41", "check", "CHK-9", "inv-1", "March goods", "5001", 12);
        // The opposite case: no server id, number, invoice or cheque, and notes that consist of
        // the reversal marker alone.
        payment(s, "0123456789-no-number", "sup-2", 40.5, false, std::nullopt, std::nullopt, "bank", std::nullopt, std::nullopt,
                " [REVERSED-QUEUED]", std::nullopt, 11);
        // Neither the supplier id nor the method is one the app has a text for, which brings out
        // both fallbacks.
        payment(s, "p-other", "nobody", 7, true, "43", "SP-43", "wire", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 9);
        payment(s, "p-cheque-no-number", "sup-1", 3, true, "44", "SP-44", "check", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 8);
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        // Names are read apart from the payments. The rows point to sup-1, sup-2 and nobody, and
        // the last has no name to find, so two entries is the complete set. The cards are built
        // again with the names, hence the settling before they are looked up.
        QTRY_COMPARE(screen->names().suppliers.size(), 2);
        settle(2);

        SupplierPaymentCard *cheque = cardOf(screen, "p-cheque");
        QVERIFY(cheque);
        QCOMPARE(cheque->nameText(), QStringLiteral("Acme Trading"));
        QCOMPARE(cheque->numberText(), QStringLiteral("SP-41"));
        QCOMPARE(cheque->amountText(), Formatters::amount(250));
        QCOMPARE(cheque->badgeTexts(), chequeBadges);
        QCOMPARE(cheque->notesText(), QStringLiteral("March goods"));

        SupplierPaymentCard *pending = cardOf(screen, "0123456789-no-number");
        QVERIFY(pending);
        // Without a payment number the card shows the first eight characters of the id:
        // 0123456789-no-number becomes 01234567.
        QCOMPARE(pending->numberText(), QStringLiteral("01234567"));
        QCOMPARE(pending->badgeTexts(), prepaymentBadges);
        // The marker is bookkeeping for a queued reversal and is kept off the card. Notes made of
        // it alone leave nothing to show.
        QCOMPARE(pending->notesText(), QString());

        SupplierPaymentCard *other = cardOf(screen, "p-other");
        QVERIFY(other);
        QCOMPARE(other->nameText(), unknown);
        // Index 1 is the method badge. A method without a translation appears as stored, in both
        // languages.
        QCOMPARE(other->badgeTexts().at(1), QStringLiteral("wire"));
        // A cheque payment without a cheque number has its three usual badges and no empty "#"
        // one.
        QCOMPARE(cardOf(screen, "p-cheque-no-number")->badgeTexts().size(), 3);
        // Newest payment date first.
        QCOMPARE(screen->payments().front().id, QStringLiteral("p-cheque"));
        s.screenshot(QStringLiteral("supplier-payment-list-") + language);
    }

    void theEmptyListSaysWhy()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        // No payment was written, so the list is empty by itself and the title says so without
        // mentioning a search.
        QVERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No payments found"));
        // The table is as empty as before. The filter alone changes the title, so the user can
        // tell a search without hits from a list without payments.
        screen->_applyFilter(Filter().copyWith({.syncFlag = TernaryFlag::no}));
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No matching results"));
        QCOMPARE(screen->filterAction()->activeCount(), 1);
    }

    void theChipsOfAnAppliedFilter_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<QStringList>("labels");
        // A range with no upper bound is written with a sign and not as a pair.
        QTest::newRow("a minimum alone") << Filter().copyWith({.amountRange = AmountRange{2000.0, {}}})
                                         << QStringList{"Amount: ≥ 2000", "Clear all"};
        // The label rounds to whole numbers, 12.5 to 13 and 99.0 to 99.
        QTest::newRow("both bounds, rounded") << Filter().copyWith({.amountRange = AmountRange{12.5, 99.0}})
                                              << QStringList{"Amount: 13 – 99", "Clear all"};
        // Several suppliers are counted, a single one is named, as the next row shows.
        QTest::newRow("two suppliers") << Filter().copyWith({.supplierIds = QStringList{"sup-1", "sup-2"}})
                                       << QStringList{"Suppliers (2)", "Clear all"};
        QTest::newRow("one supplier, by name") << Filter().copyWith({.supplierIds = QStringList{"sup-1"}})
                                               << QStringList{"Supplier: Acme Trading", "Clear all"};
        // Six criteria give six chips and then the one that clears them. The spaces around SP are
        // trimmed in the label, and the two methods share one chip in the order in which they were
        // chosen.
        QTest::newRow("each kind in order")
            << Filter().copyWith({.number = TextFilter{TextMatchMode::startsWith, " SP "}, .supplierName = TextFilter{TextMatchMode::contains, "ac"},
                                  .paymentMethods = QStringList{"check", "cash"}, .linkFlag = TernaryFlag::no, .syncFlag = TernaryFlag::yes,
                                  .sort = AmountSort::asc})
            << QStringList{"# Starts with 'SP'", "Supplier Contains 'ac'", "Check · Cash", "Prepayment", "Synced", "Lowest", "Clear all"};
    }
    void theChipsOfAnAppliedFilter()
    {
        QFETCH(Filter, filter);
        QFETCH(QStringList, labels);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        screen->_applyFilter(filter);
        // Retried, because a supplier's label needs the name, which is read after the filter has
        // been applied.
        QTRY_COMPARE(screen->activeChips()->labels(), labels);
        QCOMPARE(screen->filterAction()->activeCount(), filter.activeCount());
        // Each chip takes its criterion off; the last takes them all.
        screen->activeChips()->row()->chips().front()->remove();
        // One chip stands for one criterion. In the rows with a single criterion this already
        // leaves the filter empty.
        QCOMPARE(screen->filter().activeCount(), filter.activeCount() - 1);
        // Applied again so that the last chip has the whole filter to clear. Otherwise the
        // single-criterion rows would clear an empty one and prove nothing.
        screen->_applyFilter(filter);
        screen->activeChips()->row()->chips().last()->remove();
        QVERIFY(screen->filter().isEmpty());
        QVERIFY(!screen->activeChips()->isVisible());
    }

    void aTapOpensTheVoucherOrThePendingSheet()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        // Both payments are synced and have a server id. They differ in the voucher id, so that is
        // what decides where the tap leads.
        payment(s, "p-booked", "sup-1", 10, true, "41", "SP-41", "cash", std::nullopt, std::nullopt, std::nullopt, "5001", 12);
        payment(s, "p-no-voucher", "sup-1", 11, true, "42", "SP-42", "cash", std::nullopt, std::nullopt, std::nullopt, std::nullopt, 11);
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, "p-no-voucher"));
        cardOf(screen, "p-no-voucher")->tap();
        QTRY_COMPARE(s.openModals<PendingPaymentSheet>().size(), 1);
        QCOMPARE(s.openModals<PendingPaymentSheet>().front()->payment().id, QStringLiteral("p-no-voucher"));
        // The sheet is closed before the second tap, so that what follows belongs to the other
        // card.
        VModalLayer::of(s.openModals<PendingPaymentSheet>().front())->dismiss();
        settle(2);
        cardOf(screen, "p-booked")->tap();
        // The path is made from the voucher id 5001, not from the payment's server id 41.
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/vouchers/5001"));
    }

    void aCancelledSwipePutsTheRowBack()
    {
        SupplierPaymentSession s({.language = QStringLiteral("ar")});
        // The layout is set, and the setting waited for, before the screen opens, because the grid
        // has no swipe surfaces.
        QCoro::waitFor(s.scope().notifier(listViewModeProvider(SupplierPaymentListScreen::screenKey))->setMode(ListViewMode::list));
        payment(s, "p-unsent", "sup-1", 60, false);
        queued(s, "p-unsent");
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        // A guarded pointer: it turns null when the list drops the surface, and pullOf() then
        // gives -1, which cannot pass for a row that came back to 0.
        QPointer<SwipeToDeleteSurface> surface = settledSurface(screen);
        QVERIFY(surface);
        QCOMPARE(surface->key(), QStringLiteral("sp_p-unsent"));
        // A short drag springs back without asking.
        swipe(surface->card(), 0.2, true);
        QTRY_COMPARE(pullOf(surface), 0.0);
        QVERIFY(s.openModals<VConfirmDialog>().isEmpty());

        // Past the point where the list asks, which the drag over a fifth of the width did not
        // reach.
        swipe(surface->card(), 0.6, true);
        VConfirmDialog *ask = dialog(s);
        QVERIFY(ask);
        // A payment without a server id gets this heading. One the server holds is asked about as
        // a reversal, as in anOfflineReversalStillShowsDeleted.
        QCOMPARE(ask->headingText()->text(), QStringLiteral("حذف الدفعة غير المُرسَلة"));
        s.screenshotShown(ask, QStringLiteral("supplier-payment-delete-dialog-ar"));
        ask->cancelButton()->click();
        QTRY_COMPARE(pullOf(surface), 0.0);
        QVERIFY(!surface->isDismissed());
        QVERIFY(!deleted(s, "p-unsent"));
        // The create is still queued, so the payment is sent later as if nothing had happened.
        QCOMPARE(queueCount(s, "p-unsent", "create"), 1);
        QCOMPARE(screen->payments().size(), size_t(1));
    }

    // The list builds its cards anew whenever the table changes, also under a finger: as the
    // window delivers a user's drag, the row it shows afterwards lies flat, wherever the change
    // lands in the drag.
    void aRefreshDuringADragLeavesNoRowPulled_data()
    {
        QTest::addColumn<bool>("beforeRelease");
        QTest::newRow("while the finger is down") << true;
        QTest::newRow("while the card springs back") << false;
    }
    void aRefreshDuringADragLeavesNoRowPulled()
    {
        QFETCH(bool, beforeRelease);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        QCoro::waitFor(s.scope().notifier(listViewModeProvider(SupplierPaymentListScreen::screenKey))->setMode(ListViewMode::list));
        payment(s, "p-unsent", "sup-1", 60, false);
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QPointer<SwipeToDeleteSurface> dragged = settledSurface(screen);
        QVERIFY(dragged);
        // Events go to the window here, while swipe() hands them to a named card. Qt then picks
        // the widget that gets each one, as it does for a user, and that matters once the card
        // under the pointer is replaced.
        QWindow *window = s.window()->windowHandle();
        QVERIFY(window);
        SupplierPaymentCard *card = dragged->card();
        const QPoint start = window->mapFromGlobal(card->mapToGlobal(card->rect().center()));
        // A tenth of the width towards the left. Two steps come to the fifth that is too short to
        // raise the question: for a card 300 wide, -30 and then -60.
        const int step = -card->width() / 10;
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        QTest::mouseMove(window, start + QPoint(step, 0));
        QTest::mouseMove(window, start + QPoint(2 * step, 0));
        // Makes sure that the drag has begun; without a pull the rest would hold trivially.
        QVERIFY(dragged->pull() > 0);
        // Changes the notes alone. The row keeps its id and its place, yet the changed table makes
        // the list build its card again.
        const auto touchTheRow = [&s] {
            s.write(QStringLiteral("supplier_payments"), QStringLiteral("UPDATE supplier_payments SET notes = 'seen' WHERE id = 'p-unsent'"));
        };
        QPoint end = start + QPoint(2 * step, 0);
        if (beforeRelease) {
            touchTheRow();
            // The guarded pointer turning null shows that the old surface is gone, so what follows
            // meets the new one.
            QTRY_VERIFY(!dragged);
            // The finger goes on moving over the new card.
            end += QPoint(step, 0);
            QTest::mouseMove(window, end);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        if (!beforeRelease) {
            // Here the finger is already up and the old card is on its way back when its row is
            // replaced.
            touchTheRow();
            QTRY_VERIFY(!dragged);
        }
        // The new surface is waited for first, since front() needs a list that is not empty.
        QTRY_COMPARE(screen->swipeSurfaces().size(), 1);
        QTRY_COMPARE(screen->swipeSurfaces().front()->pull(), 0.0);
        // The pull is a number the surface keeps, the position is where the card really lies. Both
        // have to be back at the start.
        QCOMPARE(screen->swipeSurfaces().front()->card()->pos(), QPoint(0, 0));
        // A release that ends a drag is never a tap, on the old card or the new one.
        QVERIFY(s.openModals<PendingPaymentSheet>().isEmpty());
        QVERIFY(s.openModals<VConfirmDialog>().isEmpty());
    }

    void aConfirmedSwipeTakesAnUnsentPaymentOffTheDevice()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        payment(s, "p-unsent", "sup-1", 60, false);
        queued(s, "p-unsent");
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->swipeSurfaces().size(), 1);
        swipe(screen->swipeSurfaces().front()->card(), 0.6, false);
        VConfirmDialog *ask = dialog(s);
        QVERIFY(ask);
        QCOMPARE(ask->headingText()->text(), QStringLiteral("Delete unsynced payment"));
        ask->confirmButton()->click();
        // The removal runs on after the click. The table and the queue are read once the row has
        // left the list.
        QTRY_VERIFY(screen->showsEmptyState());
        QVERIFY(deleted(s, "p-unsent"));
        // The create has to go along with the payment, or the server would later be sent a payment
        // the user deleted.
        QCOMPARE(queueCount(s, "p-unsent", "create"), 0);
        QCOMPARE(s.toasts(), QStringList{"Deleted"});
        QCOMPARE(s.toastKind(), std::optional<VToastKind>(VToastKind::ok));
        QVERIFY(s.tenant.requests().isEmpty() || std::none_of(s.tenant.requests().begin(), s.tenant.requests().end(), [](const auto &r) {
            return r.path.contains(QStringLiteral("/purchase/payment"));
        }));
    }

    void anOfflineReversalStillShowsDeleted()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        // The tenant makes the record and gives it its id. The local row takes that id as its
        // server id, so the two belong together.
        const Json held = s.tenant.store(QStringLiteral("supplier_payments")).create(Json{{"supplier_id", 7}, {"amount", 80.0}});
        const QString serverId = QString::number(held["id"].get<qint64>());
        payment(s, "p-held", "sup-1", 80, true, serverId, "SP-1", "cash", std::nullopt, std::nullopt, std::nullopt, "5001");
        // The next call to the reversal path gets a 503, set up before the question is answered.
        s.tenant.failNext(InjectedFailure::withStatus(503), QStringLiteral("/api/v1/purchase/payment/reverse"));
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, "p-held"));
        // A long press leads to the same question as a swipe.
        cardOf(screen, "p-held")->longPress();
        VConfirmDialog *ask = dialog(s);
        QVERIFY(ask);
        QCOMPARE(ask->headingText()->text(), QStringLiteral("Reverse payment voucher"));
        ask->confirmButton()->click();
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(s.toasts(), QStringList{"Deleted"});
        // The reversal waits in the queue as an update, which lets the list show the payment as
        // deleted right away.
        QCOMPARE(queueCount(s, "p-held", "update"), 1);
        const auto notes = s.rows(QStringLiteral("SELECT notes FROM supplier_payments WHERE id = 'p-held'"));
        // The same marker that aCardShowsThePayment expects the card to hide. The payment had no
        // notes, so the marker is added to nothing here.
        QVERIFY(notes.front().read<QString>(u"notes").endsWith(QStringLiteral(" [REVERSED-QUEUED]")));
    }

    // The list's copy of a row can be older than the table: a payment the server took after the
    // card was drawn is reversed there, not only deleted here.
    void aPaymentTheServerHoldsIsReversedNotDeleted()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        const Json held = s.tenant.store(QStringLiteral("supplier_payments")).create(Json{{"supplier_id", 7}, {"amount", 80.0}});
        const QString serverId = QString::number(held["id"].get<qint64>());
        payment(s, "p-late", "sup-1", 80, false);
        queued(s, "p-late");
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, "p-late"));
        // A copy by value, taken while the payment has no server id. It stays that way when the
        // table changes below.
        const SupplierPayment stale = cardOf(screen, "p-late")->payment();
        // The push lands while the row is on screen.
        s.exec(QStringLiteral("UPDATE supplier_payments SET server_id = ? WHERE id = 'p-late'"), {serverId});
        // The task is kept and not waited for yet: it needs an answer to its dialog, so waiting
        // here would block before the button could be pressed.
        auto removing = screen->_confirmDelete(stale);
        VConfirmDialog *ask = dialog(s);
        QVERIFY(ask);
        ask->confirmButton()->click();
        QVERIFY(QCoro::waitFor(std::move(removing)));
        // The tenant's own record shows the reversal. A record without a status reads as an empty
        // string and fails the comparison.
        QCOMPARE(s.tenant.store(QStringLiteral("supplier_payments")).find(held["id"].get<qint64>())->value("status", std::string()),
                 std::string("reversed"));
        QVERIFY(deleted(s, "p-late"));
    }

    void aRefusedReversalKeepsThePayment()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        // The tenant holds no payment 999999, so it refuses the reversal.
        payment(s, "p-unknown", "sup-1", 80, true, "999999", "SP-9");
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        QTRY_VERIFY(cardOf(screen, "p-unknown"));
        auto removing = screen->_confirmDelete(cardOf(screen, "p-unknown")->payment());
        VConfirmDialog *ask = dialog(s);
        QVERIFY(ask);
        ask->confirmButton()->click();
        // False tells the caller that the row stays.
        QVERIFY(!QCoro::waitFor(std::move(removing)));
        // Unlike the 503 above, which is queued and shown as deleted, a refusal is reported as an
        // error and leaves the payment undeleted.
        QCOMPARE(s.toasts(), QStringList{"Not found"});
        QCOMPARE(s.toastKind(), std::optional<VToastKind>(VToastKind::danger));
        QVERIFY(!deleted(s, "p-unknown"));
        QCOMPARE(screen->payments().size(), size_t(1));
    }

    void onlyTheListLayoutSwipes()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        QCoro::waitFor(s.scope().notifier(listViewModeProvider(SupplierPaymentListScreen::screenKey))->setMode(ListViewMode::grid2));
        payment(s, "p-1", "sup-1", 10, false);
        SupplierPaymentListScreen *screen = open(s);
        QVERIFY(screen);
        // The card is waited for first, because the list of surfaces is also empty before the rows
        // have been read.
        QTRY_COMPARE(screen->cards().size(), 1);
        QVERIFY(screen->swipeSurfaces().isEmpty());
        s.screenshot(QStringLiteral("supplier-payment-list-grid-en"));
    }
};

// Takes the place of main(). The .moc file is included after it because the Q_OBJECT class is
// defined in a .cpp, where moc's output has to be pulled in by hand.
VELMORA_TEST_MAIN(SupplierPaymentListScreenTest)
#include "tst_supplier_payment_list_screen.moc"
