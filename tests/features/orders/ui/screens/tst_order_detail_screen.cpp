// The order detail screen driven offscreen inside the signed-in shell, on the session's own
// database: the title, the bill's tax, discount and profit worked out from the lines, the paid
// share (also in a currency of three places), the buttons each status offers, the status changed
// through its dialog (and an order gone meanwhile), the receipt printed again, and the customer
// section with its figures; with pictures of a phone and a tablet, in both languages.
#include "core/db/app_database.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "core/utils/formatters.h"
#include "features/currency/data/currency_repository.h"
#include "features/orders/ui/screens/order_detail_screen.h"
#include "features/orders/ui/widgets/order_customer_card.h"
#include "features/orders/ui/widgets/order_detail_parts.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "features/pos/ui/widgets/print_dialog.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QScopeGuard>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// The tests read several parts of this id. Its first eight characters in upper case, 5A1E0000, are
// the expected title, header reference and receipt number, and addOrder gives a server number to
// this id alone.
const QString kDetailSale = QStringLiteral("5a1e0000-0000-4000-8000-0000c0ffee12");

} // namespace

// Each test that needs the store builds its own SessionFixture, fills the tables with exec and
// addOrder, and only then calls open, so the page's first read already finds the rows. Qt Test
// runs a slot once for each row of the slot named the same with _data added, so the same order id
// is inserted afresh for each row. The check macros return from the slot on failure, so clean-up
// has to sit in destructors.
class OrderDetailScreenTest : public QObject {
    Q_OBJECT

    static void exec(SessionFixture &f, const QString &sql, SqlArgs args = {})
    {
        // Blocks until the statement has finished, so the next line of a test can rely on it. No
        // table set is passed here, unlike the customUpdate call in theSyncStateFollowsTheStore,
        // which names the table it changed.
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(sql, std::move(args)));
    }
    // Reads straight from the database, so a test can compare what was stored with what the page
    // shows. Callers take the first row with at(0), which throws on an empty result instead of
    // reading past its end.
    static std::vector<QueryRow> rows(SessionFixture &f, const QString &sql, SqlArgs args = {})
    {
        return QCoro::waitFor(f.scope().read(appDatabaseProvider)->customSelect(sql, std::move(args)).get());
    }
    // An order of the given status, total and payment; lines "name:quantity:price:cost:tax:discount".
    static void addOrder(SessionFixture &f, const QString &id, const QString &status, double total, double paid,
                         const QStringList &lines, double totalTax = 0, const QString &customer = QString())
    {
        // The coupon, the source and synced = 1 are the same for every order made here, so a test
        // that needs other values updates the row afterwards. No payment method is written, and an
        // empty customer is stored as NULL. Only kDetailSale gets the server number 1234, which
        // later appears in the queued endpoint.
        exec(f, QStringLiteral("INSERT INTO orders (id, server_id, order_amount, paid_amount, total_tax, order_status, customer_id, "
                               "coupon_code, source, synced, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'SPRING', 'pos_web', 1, ?)"),
             {id, id == kDetailSale ? SqlValue(QStringLiteral("1234")) : SqlValue(), total, paid, totalTax, status, customer.isEmpty() ? SqlValue() : SqlValue(customer),
              QDateTime(QDate(2024, 5, 1), QTime(9, 30)).toSecsSinceEpoch()});
        int n = 0;
        for (const QString &line : lines) {
            // All six fields must be present, because p[5] is read without a length check, and a
            // product name cannot contain a colon. "Tea:3:10:6:0:3" is three teas at 10 that cost
            // 6 each, with no tax and 3 off the whole line.
            const QStringList p = line.split(u':');
            // The line ids count up from the order id, as in ab12-l1 and ab12-l2, so lines of
            // different orders do not clash. Every line shares the product id 'p'; only the names
            // differ.
            exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price, tax, "
                                   "discount) VALUES (?, ?, 'p', ?, ?, ?, ?, ?, ?)"),
                 {QString(id + QStringLiteral("-l") + QString::number(++n)), id, p[0], p[1].toDouble(), p[2].toDouble(), p[3].toDouble(),
                  p[4].toDouble(), p[5].toDouble()});
        }
    }
    // Goes to the order's route and waits up to five seconds for the page to finish its first
    // read. The result is null when another screen is showing or the wait runs out. A screen that
    // is returned may still be showing an error or the empty state, so tests that press buttons
    // check actions() as well.
    static OrderDetailScreen *open(SessionFixture &f, const QString &id = kDetailSale)
    {
        f.go(QStringLiteral("/orders/") + id);
        auto *screen = qobject_cast<OrderDetailScreen *>(f.view()->currentScreen());
        if (screen && !QTest::qWaitFor([&] { return ready(screen); }, 5000))
            return nullptr;
        return screen;
    }
    // A read can end in three ways: the order with its buttons, the empty state for an id that is
    // not found, or an error with Retry. Waiting for the buttons alone would make the missing and
    // failed cases run out of time.
    static bool ready(OrderDetailScreen *screen)
    {
        return screen->actions() != nullptr || screen->findChild<VEmptyState *>() != nullptr
               || screen->findChild<VButton *>(QStringLiteral("retry")) != nullptr;
    }
    // Returns a marker for a row that does not exist, so the data tables can expect a row to be
    // left out, which is different from a row showing 0.00 or an empty text.
    static QString rowValue(QWidget *screen, const char *name)
    {
        auto *row = screen->findChild<_SummaryRow *>(QLatin1String(name));
        return row ? row->valueText()->text() : QStringLiteral("<none>");
    }

private Q_SLOTS:
    void title_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        // An id shorter than eight characters is shown whole: ab12 becomes AB12. The plain
        // literals in these rows are turned into QString from UTF-8 by Qt Test, which is why they
        // can feed QString columns and carry Arabic text.
        QTest::newRow("short id") << "en" << "ab12" << "Order #AB12";
        QTest::newRow("long id") << "en" << kDetailSale << "Order #5A1E0000";
        QTest::newRow("Arabic") << "ar" << kDetailSale << "طلب #5A1E0000";
    }
    void title()
    {
        QFETCH(QString, language);
        QFETCH(QString, id);
        QFETCH(QString, title);
        SessionFixture f({.language = language, .width = 1000});
        addOrder(f, id, QStringLiteral("completed"), 10, 10, {QStringLiteral("Tea:1:10:6:0:0")});
        OrderDetailScreen *screen = open(f, id);
        QVERIFY(screen);
        // The title is checked both on the app bar and among the texts of the page, so neither
        // place can lose it unnoticed.
        QCOMPARE(screen->appBar()->title(), title);
        QVERIFY(screen->texts().contains(title));
        QCOMPARE(screen->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    }

    void billFromTheLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("totalTax");
        QTest::addColumn<QString>("tax");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("profit");
        QTest::addColumn<QStringList>("shown");
        // The line taxes add up to 2 + 3 = 5.00, and the order's own 9.00 is ignored. Both lines
        // sell at cost, so the profit is zero and its row is expected to be absent.
        QTest::newRow("line tax wins over the order's")
            << QStringList{"Tea:1:10:10:2:0", "Cups:1:5:5:3:0"} << 9.0 << "5.00" << "<none>" << "<none>" << QStringList{"Tax: 2.00", "Tax: 3.00"};
        // With no tax on any line the order's total_tax of 5 is the one shown, so old or imported
        // figures kept only on the order still reach the bill.
        QTest::newRow("no line tax: the order's") << QStringList{"Tea:1:10:10:0:0"} << 5.0 << "5.00" << "<none>" << "<none>" << QStringList{};
        // The sale is 3 x 10 = 30.00 and the cost 3 x 6 = 18.00. The discount of 3 counts once for
        // the line, not once for each unit, which leaves a profit of 30 - 18 - 3 = 9.00. The last
        // text, 3, is the quantity.
        QTest::newRow("profit after the line discount")
            << QStringList{"Tea:3:10:6:0:3"} << 0.0 << "0.00" << "-3.00" << "9.00" << QStringList{"30.00", "Profit: 9.00", "3"};
        // One tea sold at 5 that cost 8 gives -3.00. A negative profit is shown with its sign;
        // only a profit of zero drops the row.
        QTest::newRow("a loss") << QStringList{"Tea:1:5:8:0:0"} << 0.0 << "0.00" << "<none>" << "-3.00" << QStringList{"Profit: -3.00"};
    }
    void billFromTheLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(double, totalTax);
        QFETCH(QString, tax);
        QFETCH(QString, discount);
        QFETCH(QString, profit);
        QFETCH(QStringList, shown);
        SessionFixture f({.width = 1000});
        // The total is 27 whatever the lines add up to, 15 in the first row for example. The grand
        // total must therefore come from the stored order amount and not from a sum of the lines.
        addOrder(f, kDetailSale, QStringLiteral("completed"), 27, 27, lines, totalTax);
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        QCOMPARE(rowValue(screen, "billTax"), tax);
        QCOMPARE(rowValue(screen, "billDiscount"), discount);
        QCOMPARE(rowValue(screen, "billProfitRow"), profit);
        QCOMPARE(rowValue(screen, "billGrandTotal"), QStringLiteral("27.00"));
        const QStringList texts = screen->texts();
        // The contains call on a string list matches whole strings, so "3" is found only as a text
        // of its own and not inside "30.00".
        for (const QString &text : shown)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
    }

    void paidShare_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("share");
        QTest::addColumn<QString>("remaining");
        // With a total of zero there is nothing to divide by, so the share stays at 0.0% while the
        // state still says fully paid.
        QTest::newRow("nothing to pay") << 0.0 << 0.0 << "Fully paid" << "0.0%" << "0.00";
        // 25 paid of 20 would be 125% with -5.00 left. The share stops at 100%, written without a
        // decimal, and the remainder stops at 0.00.
        QTest::newRow("overpaid") << 20.0 << 25.0 << "Fully paid" << "100%" << "0.00";
        // 30 / 80 is 37.5%, and 80 - 30 leaves 50.00.
        QTest::newRow("partly") << 80.0 << 30.0 << "Partially paid" << "37.5%" << "50.00";
        QTest::newRow("unpaid") << 80.0 << 0.0 << "Unpaid" << "0.0%" << "80.00";
    }
    void paidShare()
    {
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QString, state);
        QFETCH(QString, share);
        QFETCH(QString, remaining);
        SessionFixture f({.width = 1000});
        // No lines are added, so the payment figures can only come from the order's own total and
        // paid amount.
        addOrder(f, kDetailSale, QStringLiteral("completed"), total, paid, {});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        auto *pill = screen->findChild<_InfoChip *>(QStringLiteral("paymentState"));
        QVERIFY(pill);
        QCOMPARE(pill->text(), state);
        QCOMPARE(screen->findChild<VText *>(QStringLiteral("paidShare"))->text(), share);
        QCOMPARE(rowValue(screen, "billRemaining"), remaining);
    }

    // In a shop whose base currency has three places, five fils still owed are owed.
    void paidShareInAThreePlaceCurrency()
    {
        SessionFixture f({.width = 1000});
        exec(f, QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, is_base, exchange_rate, decimal_places) "
                               "VALUES ('base', 'KWD', 'KD', 1, 1, 3)"));
        // The currency row was inserted behind the repository's back, so it has to load its
        // currencies again before the page formats any amount.
        QCoro::waitFor(f.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
        // The number of decimals is static state that outlives this fixture. Without the guard a
        // later test would see 27.000 where it expects 27.00, and the guard also runs when a check
        // below fails and returns early.
        const auto restore = qScopeGuard([] { Formatters::setAmountDecimals(Money::kDefaultScale); });
        // 1.000 - 0.995 leaves 0.005, and 0.995 of 1 is 99.5%. Rounding to two places before
        // comparing could lose that remainder or show a wrong one, so both the state and the
        // amount are checked.
        addOrder(f, kDetailSale, QStringLiteral("completed"), 1.0, 0.995, {});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        auto *pill = screen->findChild<_InfoChip *>(QStringLiteral("paymentState"));
        QVERIFY(pill);
        QCOMPARE(pill->text(), QStringLiteral("Partially paid"));
        QCOMPARE(screen->findChild<VText *>(QStringLiteral("paidShare"))->text(), QStringLiteral("99.5%"));
        QCOMPARE(rowValue(screen, "billRemaining"), QStringLiteral("0.005"));
    }

    // Changing and refunding are separate rights: pending allows only a change, delivered only a
    // refund, and confirmed both. Completed, cancelled and refunded orders allow neither, and
    // printing is offered in every row.
    void buttonsByStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("change");
        QTest::addColumn<bool>("refund");
        QTest::newRow("completed at the counter") << "completed" << false << false;
        QTest::newRow("pending") << "pending" << true << false;
        QTest::newRow("confirmed") << "confirmed" << true << true;
        QTest::newRow("delivered") << "delivered" << false << true;
        QTest::newRow("cancelled") << "cancelled" << false << false;
        QTest::newRow("refunded") << "refunded" << false << false;
    }
    void buttonsByStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, change);
        QFETCH(bool, refund);
        SessionFixture f({.width = 1000});
        addOrder(f, kDetailSale, status, 10, 10, {QStringLiteral("Tea:1:10:6:0:0")});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        _ActionButtons *a = screen->actions();
        QVERIFY(a->printButton());
        QCOMPARE(a->statusButton() != nullptr, change);
        QCOMPARE(a->refundButton() != nullptr, refund);
        // The widths below mean something only once the layout has run, so pending events are
        // worked off first.
        test::settle();
        // Print and Change status share their row in equal halves. When there is no status button,
        // print must fill the whole width and leave no gap.
        if (change)
            QCOMPARE(a->printButton()->width(), a->statusButton()->width());
        else
            QCOMPARE(a->printButton()->width(), a->width());
        if (refund) {
            QCOMPARE(a->refundButton()->width(), a->width());
            a->refundButton()->click();
            // The refund button does not open a dialog; it leads to a route below this order's
            // own, so the id has to be carried in the path.
            QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/orders/") + kDetailSale + QStringLiteral("/refund"));
        }
    }

    // A pending order offers Confirmed then Cancelled; the one chosen is written and shown.
    void statusChangedThroughTheDialog()
    {
        SessionFixture f({.width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("pending"), 10, 10, {QStringLiteral("Tea:1:10:6:0:0")});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        screen->actions()->statusButton()->click();
        _StatusDialogContent *dialog = nullptr;
        // The assignment sits inside the macro because the expression is evaluated again until the
        // dialog turns up; the extra brackets mark the assignment as intended. The search starts
        // at the window, since the dialog is not looked for inside the screen.
        QTRY_VERIFY((dialog = f.window()->findChild<_StatusDialogContent *>()));
        QCOMPARE(dialog->statuses(), (QStringList{"confirmed", "cancelled"}));
        // The opening animation has to end before the mouse click and the picture, otherwise the
        // option could still be moving away from the point that is clicked.
        QTRY_COMPARE(VModalLayer::of(dialog)->progress(), 1.0);
        f.screenshot(QStringLiteral("order-status-dialog-en"));
        QTest::mouseClick(dialog->options().at(0), Qt::LeftButton);
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(f.window()->findChildren<VToast *>().last()->message(), QStringLiteral("Status updated successfully"));
        QCOMPARE(rows(f, QStringLiteral("SELECT order_status FROM orders WHERE id = ?"), {kDetailSale}).at(0).read<QString>(u"order_status"),
                 QStringLiteral("confirmed"));
        // The queued request addresses the order by its server number, 1234 from addOrder, and not
        // by the local id that entity_id holds.
        QCOMPARE(rows(f, QStringLiteral("SELECT endpoint FROM sync_queue WHERE entity_id = ?"), {kDetailSale}).at(0).read<QString>(u"endpoint"),
                 QStringLiteral("/order/status/1234"));
        // Read again: a confirmed order can now be refunded.
        QTRY_VERIFY(screen->actions() && screen->actions()->refundButton());
        // addOrder stored the order as synced, so this text shows that the change marked it as
        // waiting to be sent again.
        QVERIFY(screen->texts().contains(QStringLiteral("Pending sync")));
    }

    // The push (or the pull) syncs the sale while its detail is open: the page reads it again, and
    // its sync state and server number are the store's, not those of the first read.
    void theSyncStateFollowsTheStore_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("synced");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("Pending sync") << QStringLiteral("Synced · #1234");
        QTest::newRow("Arabic") << QStringLiteral("ar") << QStringLiteral("قيد المزامنة") << QStringLiteral("متزامن · #1234");
    }
    void theSyncStateFollowsTheStore()
    {
        QFETCH(QString, language);
        QFETCH(QString, pending);
        QFETCH(QString, synced);
        SessionFixture f({.language = language, .width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("completed"), 10, 10, {QStringLiteral("Tea:1:10:6:0:0")});
        // Turns the order into one the server has not seen yet, since addOrder writes it as synced
        // and with a number.
        exec(f, QStringLiteral("UPDATE orders SET synced = 0, server_id = NULL WHERE id = ?"), {kDetailSale});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        QVERIFY(screen->texts().contains(pending));
        // Written as the push writes it, telling the table's watchers.
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customUpdate(QStringLiteral("UPDATE orders SET synced = 1, server_id = '1234' WHERE id = ?"),
                                                                          {kDetailSale}, TableSet{QStringLiteral("orders")}));
        QTRY_VERIFY2(screen->texts().contains(synced), qPrintable(screen->texts().join(QStringLiteral(" | "))));
        QVERIFY(!screen->texts().contains(pending));
        // After the second read the order is still on the page with its buttons, and has not given
        // way to an error or the empty state.
        QVERIFY(screen->actions());
    }

    // The customer's figures are read again after a change: a cancelled order no longer counts.
    void customerFiguresFollowAStatusChange()
    {
        SessionFixture f({.width = 1000});
        exec(f, QStringLiteral("INSERT INTO contacts (id, server_id, name, is_customer) VALUES ('ct-samir', '9001', 'Samir', 1)"));
        // The two orders leave 100 - 40 = 60 and 50 - 20 = 30 unpaid, so 90 is outstanding at
        // first. Cancelling this one must leave one order and 30.
        addOrder(f, kDetailSale, QStringLiteral("pending"), 100, 40, {}, 0, QStringLiteral("ct-samir"));
        addOrder(f, QStringLiteral("o-2"), QStringLiteral("completed"), 50, 20, {}, 0, QStringLiteral("ct-samir"));
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        // The card is looked up afresh in each check instead of being kept in a pointer, so
        // nothing here depends on the same widget surviving a new read of the page.
        QTRY_VERIFY(screen->findChild<_CustomerInfoCard *>() && screen->findChild<_CustomerInfoCard *>()->balance().orderCount == 2);
        QCOMPARE(screen->findChild<_CustomerInfoCard *>()->balance().outstanding, 90.0);
        screen->actions()->statusButton()->click();
        _StatusDialogContent *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window()->findChild<_StatusDialogContent *>()));
        QTRY_COMPARE(VModalLayer::of(dialog)->progress(), 1.0);
        QTest::mouseClick(dialog->options().at(1), Qt::LeftButton); // cancelled
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QTRY_VERIFY(screen->findChild<_CustomerInfoCard *>() && screen->findChild<_CustomerInfoCard *>()->balance().orderCount == 1);
        QCOMPARE(screen->findChild<_CustomerInfoCard *>()->balance().outstanding, 30.0);
    }

    // An order deleted while its dialog was open is not reported as updated.
    void changeOfAnOrderGoneSaysSo()
    {
        SessionFixture f({.language = QStringLiteral("ar"), .width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("confirmed"), 10, 10, {});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        screen->actions()->statusButton()->click();
        _StatusDialogContent *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window()->findChild<_StatusDialogContent *>()));
        QCOMPARE(dialog->statuses(), (QStringList{"delivered", "cancelled"}));
        QTRY_COMPARE(VModalLayer::of(dialog)->progress(), 1.0);
        f.screenshot(QStringLiteral("order-status-dialog-ar"));
        // The order goes while the dialog is still open, so the choice made next refers to a row
        // that no longer exists.
        exec(f, QStringLiteral("DELETE FROM orders WHERE id = ?"), {kDetailSale});
        dialog->choose(1);
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(f.window()->findChildren<VToast *>().last()->message(), QStringLiteral("لم يُعثر على الطلب"));
        // An update that found no order must not leave a request behind, as the server would then
        // be told of a change that never took place.
        QVERIFY(rows(f, QStringLiteral("SELECT id FROM sync_queue")).empty());
    }

    // A queue that cannot take the request: the error is shown and the order keeps its status.
    void failedChangeShowsTheError()
    {
        SessionFixture f({.width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("pending"), 10, 10, {});
        // ABORT undoes only the failing insert and leaves an open transaction standing. The
        // pending status checked below therefore depends on the code that changes the order: its
        // own write must be undone, or not made, when queueing fails.
        exec(f, QStringLiteral("CREATE TRIGGER no_queue BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'queue is full'); END"));
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        screen->actions()->statusButton()->click();
        _StatusDialogContent *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window()->findChild<_StatusDialogContent *>()));
        dialog->choose(0);
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        const QString message = f.window()->findChildren<VToast *>().last()->message();
        QVERIFY2(message.startsWith(QStringLiteral("Error: ")) && message.contains(QStringLiteral("queue is full")), qPrintable(message));
        // No id is needed in this query, because this test adds a single order.
        QCOMPARE(rows(f, QStringLiteral("SELECT order_status FROM orders")).at(0).read<QString>(u"order_status"), QStringLiteral("pending"));
        QVERIFY(screen->actions() && screen->actions()->statusButton());
    }

    // Quantities with their decimals beside the exact line totals, the last eight characters of the id.
    void reprintedReceipt()
    {
        SessionFixture f({.width = 1000});
        // 1.5 x 10 gives a line total of 15.00, or 1500 in minor units. The line carries no tax,
        // so the receipt takes the order's 0.50, the same fallback as on the bill.
        addOrder(f, kDetailSale, QStringLiteral("completed"), 15, 15, {QStringLiteral("Tea:1.5:10:6:0:0")}, 0.5);
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen && screen->actions());
        screen->actions()->printButton()->click();
        PrintDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window()->findChild<PrintDialog *>()));
        // This is a reference into the dialog, so the checks below hold only while the dialog
        // lives; nothing between here and the end closes it.
        const ReceiptData &r = dialog->receipt();
        QCOMPARE(r.receiptNumber, QStringLiteral("5A1E0000"));
        QCOMPARE(r.items.size(), size_t(1));
        QCOMPARE(r.items[0].quantity, 1.5);
        QCOMPARE(r.items[0].unitPrice, Money::fromMinor(1000));
        QCOMPARE(r.items[0].total, Money::fromMinor(1500));
        QCOMPARE(r.subtotal, Money::fromMinor(1500));
        QCOMPARE(r.totalTax, Money::fromMinor(50));
        QCOMPARE(r.grandTotal, Money::fromMinor(1500));
        // addOrder stores no payment method, so this label is what a receipt shows for an order
        // written without one.
        QCOMPARE(r.paymentMethodLabel, QStringLiteral("Cash"));
        QCOMPARE(r.couponCode, std::optional<QString>(QStringLiteral("SPRING")));
        // A receipt printed again has no cash received and no change to show, and this order has
        // no customer. These fields must be absent, not zero or empty.
        QVERIFY(!r.receivedAmount && !r.changeAmount && !r.customerName);
        // Empty print settings are left off rather than printed empty.
        QVERIFY(!r.header && !r.footer && !r.taxNumber);
    }

    void customerSection_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        // The order's customer_id holds the server id 9001 instead of ct-samir, and the contact
        // must still be found. The counted orders come to 100 + 50 = 150.00 with 100 + 20 = 120.00
        // paid, so 30.00 is owed. The cancelled order of 70 is left out of the count and the sums.
        QTest::newRow("owes, found by server id")
            << "9001" << "Samir"
            << QStringList{"2 orders", "150.00", "120.00", "Owes", "30.00", "Has dues", "1 open", "samir@example.com"}
            << QStringList{"Settled"};
        // 22.50 paid on an order of 10 gives a balance of -12.50. It is shown without its sign,
        // and the label tells the direction instead.
        QTest::newRow("owed to") << "ct-huda" << "Huda" << QStringList{"Owed to", "12.50", "1 orders"}
                                 << QStringList{"Has dues", "Owes"};
        // No contact matches this id, yet the card still appears and its figures are worked out
        // from the order: 10 - 10 = 0, which is settled.
        QTest::newRow("unknown customer") << "ct-nobody" << "Unknown customer" << QStringList{"Settled", "1 orders"}
                                          << QStringList{"Has dues"};
    }
    void customerSection()
    {
        QFETCH(QString, customer);
        QFETCH(QString, name);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        SessionFixture f({.width = 1000});
        exec(f, QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, email, is_customer) VALUES "
                               "('ct-samir', '9001', 'Samir', '', 'samir@example.com', 1), ('ct-huda', NULL, 'Huda', '0555', NULL, 1)"));
        if (customer == u"9001") {
            addOrder(f, kDetailSale, QStringLiteral("pending"), 100, 100, {}, 0, customer);
            addOrder(f, QStringLiteral("o-2"), QStringLiteral("completed"), 50, 20, {}, 0, customer);
            addOrder(f, QStringLiteral("o-3"), QStringLiteral("cancelled"), 70, 0, {}, 0, customer);
        } else if (customer == u"ct-huda") {
            addOrder(f, kDetailSale, QStringLiteral("completed"), 10, 22.5, {}, 0, customer);
        } else {
            addOrder(f, kDetailSale, QStringLiteral("completed"), 10, 10, {}, 0, customer);
        }
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        _CustomerInfoCard *card = screen->findChild<_CustomerInfoCard *>();
        QVERIFY(card);
        QTRY_COMPARE(card->findChild<VText *>(QStringLiteral("customerName"))->text(), name);
        // The figures can arrive after the name. Without this wait the texts could be collected
        // too early, and the check for absent texts would pass only because nothing had been
        // filled in yet.
        QTRY_VERIFY(card->balance().orderCount > 0);
        test::settle();
        const QStringList texts = card->texts();
        for (const QString &text : shown)
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in ") + texts.join(u'|')));
        for (const QString &text : absent)
            QVERIFY2(!texts.contains(text), qPrintable(text));
        // An empty phone gives no phone line.
        QCOMPARE(card->findChild<VText *>(QStringLiteral("customerPhone")) != nullptr, customer == u"ct-huda");
    }

    void noCustomerNoSection()
    {
        SessionFixture f({.width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("completed"), 10, 10, {});
        // addOrder would turn an empty customer into NULL, so the empty string is written here by
        // hand: it too must count as no customer. The coupon is cleared because addOrder always
        // sets one.
        exec(f, QStringLiteral("UPDATE orders SET customer_id = '', coupon_code = NULL"));
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        QVERIFY(!screen->findChild<_CustomerInfoCard *>());
        QVERIFY(!screen->findChild<_InfoChip *>(QStringLiteral("couponChip")));
    }

    // A read that fails shows its error; Retry reads the order again.
    void failedReadOffersRetry()
    {
        SessionFixture f({.width = 1000});
        addOrder(f, kDetailSale, QStringLiteral("completed"), 10, 10, {QStringLiteral("Tea:1:10:6:0:0")});
        // Renaming the table makes the read of the lines fail while the order row itself stays
        // readable. The rows are kept, so renaming it back lets Retry find the same tea line.
        exec(f, QStringLiteral("ALTER TABLE order_items RENAME TO order_items_away"));
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        VButton *retry = nullptr;
        QTRY_VERIFY((retry = screen->findChild<VButton *>(QStringLiteral("retry"))));
        QVERIFY(screen->texts().contains(QStringLiteral("Error")));
        // The message must carry the cause, here the name of the table that could not be read, and
        // not just the heading.
        QVERIFY2(screen->texts().join(u'|').contains(QStringLiteral("order_items")), qPrintable(screen->texts().join(u'|')));
        exec(f, QStringLiteral("ALTER TABLE order_items_away RENAME TO order_items"));
        retry->click();
        QTRY_VERIFY(screen->actions());
        QVERIFY(screen->texts().contains(QStringLiteral("Tea")));
    }

    void missingOrder()
    {
        SessionFixture f({.width = 1000});
        // No order was added, so the read succeeds but finds nothing. open returns the screen
        // because the empty state also counts as ready.
        OrderDetailScreen *screen = open(f, QStringLiteral("nope"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->findChild<VEmptyState *>());
        QCOMPARE(screen->findChild<VEmptyState *>()->titleText()->text(), QStringLiteral("No orders found"));
        QVERIFY(!screen->actions());
    }

    void spinnerLimits_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("plus");
        QTest::newRow("at the minimum") << 1 << 5 << false << true;
        QTest::newRow("at the maximum") << 5 << 5 << true << false;
        QTest::newRow("maximum 1") << 1 << 1 << false << false;
        QTest::newRow("between") << 3 << 5 << true << true;
    }
    void spinnerLimits()
    {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(bool, minus);
        QFETCH(bool, plus);
        QList<int> changes;
        // The lambda writes into changes by reference, so the list is declared first and outlives
        // the spinner. The minimum is 1 in every row; only the value and the maximum vary.
        _QuantitySpinner spinner(value, 1, maximum, [&](int v) { changes << v; });
        spinner.show();
        QCOMPARE(spinner.minusButton()->isActive(), minus);
        QCOMPARE(spinner.plusButton()->isActive(), plus);
        QTest::mouseClick(spinner.minusButton(), Qt::LeftButton);
        QTest::mouseClick(spinner.plusButton(), Qt::LeftButton);
        // The spinner reports the value it is asked for but does not take it over itself. Starting
        // at 3, the two clicks give 2 and then 4, not 2 and 3, and value() is still 3 at the end.
        // A button at its limit reports nothing.
        QList<int> expected;
        if (minus)
            expected << value - 1;
        if (plus)
            expected << value + 1;
        QCOMPARE(changes, expected);
        QCOMPARE(spinner.value(), value);
    }

    void headerReference_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("reference");
        QTest::newRow("36 characters") << kDetailSale << "5A1E0000";
        QTest::newRow("five characters") << "ab12c" << "AB12C";
    }
    void headerReference()
    {
        QFETCH(QString, id);
        QFETCH(QString, reference);
        // Called without a fixture or a screen, as the reference depends on the id alone. Ids of
        // fewer than eight characters come back whole, in upper case.
        QCOMPARE(_OrderInfoHeader::orderReference(id), reference);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("phone en") << "en" << 400;
        QTest::newRow("phone ar") << "ar" << 400;
        QTest::newRow("tablet en") << "en" << 1100;
        QTest::newRow("tablet ar") << "ar" << 1100;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        SessionFixture f({.language = language, .width = width, .height = 1600});
        exec(f, QStringLiteral("INSERT INTO contacts (id, server_id, name, phone, email, is_customer) VALUES "
                               "('ct-samir', '9001', 'Samir Haddad', '0555 123 456', 'samir@example.com', 1)"));
        // This order fills as many parts of the page as it can: two lines with tax, one of them
        // discounted, a part payment that leaves 17.50, and a customer found by server id.
        addOrder(f, kDetailSale, QStringLiteral("confirmed"), 47.5, 30,
                 {QStringLiteral("Green tea 250 g:3:10:6:1.5:3"), QStringLiteral("Ceramic cup:2:7.5:4:1:0")}, 2.5, QStringLiteral("9001"));
        // addOrder has no parameters for a partial return or a coupon discount, so they are set
        // here, before the page is opened.
        exec(f, QStringLiteral("UPDATE orders SET return_status = 'partial', coupon_discount = 2 WHERE id = ?"), {kDetailSale});
        OrderDetailScreen *screen = open(f);
        QVERIFY(screen);
        // Waits for the customer's figures so that the picture shows the finished card. The test
        // compares no pixels itself; its own checks end with this line.
        QTRY_VERIFY(screen->findChild<_CustomerInfoCard *>() && screen->findChild<_CustomerInfoCard *>()->balance().orderCount > 0);
        test::settle();
        // The language and the kind of device go into the name, so the four rows do not overwrite
        // each other's pictures.
        f.screenshot(QStringLiteral("order-detail-") + (width < 600 ? QStringLiteral("phone-") : QStringLiteral("tablet-")) + language);
    }
};

// The class is declared in this .cpp file, so the moc output has to be included after it; without
// that the code behind Q_OBJECT would be missing when linking.
VELMORA_TEST_MAIN(OrderDetailScreenTest)
#include "tst_order_detail_screen.moc"
