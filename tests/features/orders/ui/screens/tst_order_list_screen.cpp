// The order list offscreen inside the signed-in shell, on the session's own database: the view
// mode that outlives the screen, the empty states, a saved preset shown as the one in force, the
// return question with what it opens, and the rows a return is not offered on. Pictures of every
// view mode in both languages when VELMORA_SCREENSHOT_DIR is set.
#include "core/db/app_database.h"
#include "core/router/app_router.h"
#include "core/router/ui/router_view.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/providers/orders_view_mode.h"
#include "features/orders/ui/screens/order_list_screen.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "features/orders/ui/widgets/orders_active_chips.h"
#include "features/orders/ui/widgets/orders_filter_sheet.h"
#include "shared/filters/saved_filters_providers.h"
#include "shared/filters/ui/saved_filters_strip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QMenu>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// Both ids start with the same eight characters, so a number cut from the id would read alike for
// the two sales; their server ids 512 and 513 tell them apart. The tests compare the full text.
const QString kSale512 = QStringLiteral("5a1e0000-0000-4000-8000-0000000512aa");
const QString kReturned = QStringLiteral("5a1e0000-0000-4000-8000-0000000fu11b");

} // namespace

// Slots that show the screen build their own SessionFixture and fill its database before or after
// opening, so the numbers they expect come from addSales alone. A slot that sets a search or a
// view mode through a provider puts it back at its end.
class OrderListScreenTest : public QObject {
    Q_OBJECT

    static void exec(SessionFixture &f, const QString &sql, SqlArgs args = {})
    {
        // Blocks on the coroutine with a running event loop, so the row is in the database before
        // the next line runs. The database is the one read from the fixture's scope, which is how
        // the screen comes to see it.
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(sql, std::move(args)));
    }
    // Sales of several statuses and sources, one fully returned, one not yet on the server.
    static void addSales(SessionFixture &f)
    {
        // The product and the customer that the orders and their lines name go in first.
        exec(f, QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-tea', 'Green tea', 5), ('p-mug', 'Mug', 7)"));
        exec(f, QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('c-ali', 'Ali Hassan', 1)"));
        // Read once, so the five ages below are counted from a single instant and the order of the
        // sales by time is fixed.
        const QDateTime now = QDateTime::currentDateTime();
        struct Sale {
            QString id;
            // An SqlValue and not a QString, so that a sale can go in with no server id at all.
            SqlValue serverId;
            double amount, paid;
            const char *status, *returnStatus, *source, *payment;
            bool synced;
            int minutesAgo;
        };
        // Tests count on these rows: one pending sale, none delivered, five in all, four paid by
        // card or cash and 1200 as the largest amount. A row added or changed here moves those
        // figures.
        const Sale sales[] = {
            {kSale512, QStringLiteral("512"), 250, 250, "completed", "none", "pos", "cash", true, 5},
            {kReturned, QStringLiteral("513"), 80, 80, "completed", "full", "pos_web", "card", true, 30},
            {QStringLiteral("7c0ffee0-0000-4000-8000-00000000aaaa"), SqlValue(), 42.5, 20, "pending", "partial", "pos_mobile",
             "bank_transfer", false, 60},
            {QStringLiteral("9d0ffee0-0000-4000-8000-00000000bbbb"), QStringLiteral("700"), 1200, 0, "cancelled", "none",
             "online_store", "cash", true, 120},
            {QStringLiteral("ad0ffee0-0000-4000-8000-00000000cccc"), QStringLiteral("701"), 15, 15, "confirmed", "none", "pos", "card",
             true, 200},
        };
        for (const Sale &s : sales) {
            // Eleven columns take ten bound values, as the customer is written into the statement.
            // The age becomes seconds since the epoch: 5 minutes gives now minus 300.
            exec(f, QStringLiteral("INSERT INTO orders (id, server_id, order_amount, paid_amount, order_status, return_status, source, "
                                   "payment_method, synced, customer_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'c-ali', ?)"),
                 {s.id, s.serverId, s.amount, s.paid, QString::fromLatin1(s.status), QString::fromLatin1(s.returnStatus),
                  QString::fromLatin1(s.source), QString::fromLatin1(s.payment), s.synced, now.addSecs(-60 * s.minutesAgo).toSecsSinceEpoch()});
            // One line of three units priced at a third of the amount, so the line adds up to its
            // order: 42.5 / 3 is about 14.17, times 3 is 42.5 again. The line's id is the order's
            // with "-l" added, which keeps it unique.
            exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, purchase_price) "
                                   "VALUES (?, ?, 'p-tea', 'Green tea', 3, ?, 1)"),
                 {QString(s.id + QStringLiteral("-l")), s.id, s.amount / 3});
        }
    }
    static OrderListScreen *open(SessionFixture &f)
    {
        // The cast gives null when the router shows some other screen, so callers check the
        // pointer before using it.
        f.go(QStringLiteral("/orders"));
        return qobject_cast<OrderListScreen *>(f.view()->currentScreen());
    }
    static void setMode(SessionFixture &f, OrdersViewMode mode)
    {
        // The change is awaited before the widgets are settled; otherwise a test could look at a
        // body still built for the previous mode.
        QCoro::waitFor(f.scope().notifier(ordersViewModeProvider)->setMode(mode));
        test::settle(3);
    }

private Q_SLOTS:
    void storageKeys_data()
    {
        // A QString column cannot hold "no value", so the dash is turned into nullopt in the test
        // itself.
        QTest::addColumn<QString>("stored"); // "-": nothing stored
        QTest::addColumn<int>("mode");
        QTest::newRow("nothing stored") << "-" << int(OrdersViewMode::list);
        QTest::newRow("kanban") << "kanban" << int(OrdersViewMode::kanban);
        // A stored text that names no mode must still give a usable one, so it falls back to the
        // list, just as when nothing was stored.
        QTest::newRow("a key that names no mode") << "grid9" << int(OrdersViewMode::list);
        // Keys are compared with their letter case, so a capital is enough to end in the fallback.
        QTest::newRow("another letter case") << "Compact" << int(OrdersViewMode::list);
    }
    void storageKeys()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        // Compared as int to match the column; a failure then prints the two numbers.
        QCOMPARE(int(ordersViewModeFromStorageKey(stored == u"-" ? std::nullopt : std::optional<QString>(stored))), mode);
    }

    // Chosen, then read back by a new holder as the next start does.
    void modeSurvivesARestart()
    {
        SessionFixture f({});
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        // The holder reads its stored mode asynchronously. Choosing waits until that read is over,
        // so the two cannot cross.
        QTRY_VERIFY(f.scope().notifier(ordersViewModeProvider)->isLoaded());
        screen->viewModeAction()->choose(OrdersViewMode::kanban);
        test::settle(3);
        // This test adds no sales, so the screen may have no body to ask. A null body passes here,
        // and the mode itself is checked further down.
        QTRY_VERIFY(screen->body() == nullptr || screen->body()->mode() == OrdersViewMode::kanban);
        // Without this the same holder would answer from memory and the test would prove nothing
        // about storage. The database stays, as it belongs to the same fixture.
        f.scope().invalidate(ordersViewModeProvider);
        auto reborn = f.scope().notifier(ordersViewModeProvider);
        // Until the load is done the state need not be the stored one, so the comparison comes
        // after it.
        QTRY_VERIFY(reborn->isLoaded());
        QCOMPARE(reborn->state(), OrdersViewMode::kanban);
    }

    void emptyStates_data()
    {
        QTest::addColumn<bool>("withSales");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("title");
        // The title tells a shop with no orders from a list narrowed to nothing: the first row has
        // neither search nor filter, the other two have sales and one of the two each.
        QTest::newRow("an empty database") << false << "" << false << "No orders found";
        QTest::newRow("a search that matches nothing") << true << "zzz" << false << "No matching results";
        QTest::newRow("a filter that matches nothing") << true << "" << true << "No matching results";
    }
    void emptyStates()
    {
        QFETCH(bool, withSales);
        QFETCH(QString, search);
        QFETCH(bool, filtered);
        QFETCH(QString, title);
        SessionFixture f({});
        if (withSales)
            addSales(f);
        // The search lives in a provider and can be set before the screen exists, while the filter
        // goes through the screen and has to wait until it is open.
        f.scope().notifier(orderSearchProvider)->set(search);
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        // None of the sales from addSales is delivered, so this filter leaves nothing.
        if (filtered)
            screen->_applyFilter(OrdersFilterState::empty().copyWith({.status = QStringLiteral("delivered")}));
        // Polled, since the state only becomes "empty" once the query has answered.
        QTRY_COMPARE(screen->stateName(), QStringLiteral("empty"));
        QVERIFY(screen->emptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), title);
        // The search is held outside the screen, so it is cleared here and not left for whatever
        // reads the provider next.
        f.scope().notifier(orderSearchProvider)->set(QString());
    }

    // Saved, applied again: the list stays, and the strip marks the preset as the one in force.
    void savedPresetShowsAsActive()
    {
        SessionFixture f({});
        addSales(f);
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        const OrdersFilterState pending = OrdersFilterState::empty().copyWith({.status = QStringLiteral("pending")});
        screen->_applyFilter(pending);
        QTRY_COMPARE(screen->stateName(), QStringLiteral("list"));
        // Only the 42.5 sale is pending.
        QCOMPARE(screen->orders().size(), size_t(1));
        auto controller = f.scope().read(savedFiltersControllerProvider);
        // The filter is stored as JSON under the "orders" scope, and the id returned is kept to
        // look the row up at the end.
        const QString id = QCoro::waitFor(controller->create(QStringLiteral("orders"), QStringLiteral("Waiting"), pending.toJson()));
        // The filter is emptied first, so that applying the preset has something to change: from
        // five sales back to one.
        screen->_applyFilter(OrdersFilterState::empty());
        QTRY_COMPARE(screen->orders().size(), size_t(5));
        QTRY_COMPARE(screen->presetsStrip()->presetChips().size(), 1);
        // The preset holds a status and the filter in force holds none, so the chip must not be
        // marked yet.
        QVERIFY(!screen->presetsStrip()->presetChips().front()->isActive());
        // Awaited, so both the filter and the record of its use are done before the checks that
        // follow.
        QCoro::waitFor(screen->_applyPreset(screen->presetsStrip()->presetChips().front()->preset()));
        // The preset went through JSON and back, so this also shows that the filter survives the
        // trip unchanged.
        QCOMPARE(screen->filter(), pending);
        // The chips are fetched again and not kept from before, because the strip may have rebuilt
        // them when the filter changed.
        QTRY_COMPARE(screen->presetsStrip()->presetChips().size(), 1);
        QVERIFY(screen->presetsStrip()->presetChips().front()->isActive());
        QTRY_COMPARE(screen->orders().size(), size_t(1));
        // Its use is recorded, also when it equals the filter in force.
        const auto used = QCoro::waitFor(f.scope().read(appDatabaseProvider)
                                             ->customSelect(QStringLiteral("SELECT last_used_at FROM saved_filters WHERE id = ?"), {id})
                                             .getSingle());
        QVERIFY(used.readNullable<qint64>(u"last_used_at").has_value());
    }

    void returnQuestionAndWhatItOpens()
    {
        SessionFixture f({});
        addSales(f);
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        QTRY_COMPARE(screen->stateName(), QStringLiteral("list"));
        // The iterator points into the screen's own list, so it holds only while that list is not
        // replaced.
        const auto sale = std::find_if(screen->orders().begin(), screen->orders().end(), [](const Order &o) { return o.id == kSale512; });
        QVERIFY(sale != screen->orders().end());
        // The flag picks English when true and Arabic when false. A sale with a server id is named
        // by it, here #512.
        QCOMPARE(OrderListScreen::returnQuestion(*sale, true), QStringLiteral("Create Sales Return\n\nOrders #512\n250.00"));
        Order local = *sale;
        // Without a server id the question names the sale by the first eight characters of its own
        // id in capitals: 5a1e0000 becomes #5A1E0000.
        local.serverId.reset();
        QCOMPARE(OrderListScreen::returnQuestion(local, false), QStringLiteral("إنشاء مرتجع مبيعات\n\nالطلبات #5A1E0000\n250.00"));

        // Cancelled: nothing opens.
        screen->_confirmReturn(*sale);
        // A QPointer turns null when the dialog is destroyed, which is how the test sees it close.
        QPointer<VConfirmDialog> dialog;
        // The assignment is part of the polled condition, so the lookup is repeated until the
        // dialog appears; the doubled parentheses mark it as meant.
        QTRY_VERIFY((dialog = f.window()->findChild<VConfirmDialog *>()));
        QCOMPARE(dialog->bodyText()->text(), QStringLiteral("Create Sales Return\n\nOrders #512\n250.00"));
        QCOMPARE(dialog->headingText()->text(), QStringLiteral("Sales Returns"));
        f.screenshot(QStringLiteral("order-return-question-en"));
        dialog->cancelButton()->click();
        // Waiting for the dialog to be gone also matters for the second round: findChild could
        // otherwise return this one again.
        QTRY_VERIFY(!dialog);
        // There is no event to wait for when nothing should happen, so a wrong navigation is given
        // time to show before the location is read.
        test::settle(2);
        QCOMPARE(f.router().currentLocation(), QStringLiteral("/orders"));

        screen->_confirmReturn(*sale);
        QTRY_VERIFY((dialog = f.window()->findChild<VConfirmDialog *>()));
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/returns/sales/create"));
        // The return form is handed the sale's local id, not its server id 512, so it can also
        // open for a sale the server does not know.
        QCOMPARE(f.router().currentPage()->extra.toMap().value(QStringLiteral("order_id")).toString(), kSale512);
    }

    // In the list mode every row but the fully returned one can start a return; no other mode
    // offers it.
    void fullyReturnedOrderOffersNoReturn()
    {
        SessionFixture f({.height = 1600});
        addSales(f);
        setMode(f, OrdersViewMode::list);
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        QTRY_COMPARE(screen->stateName(), QStringLiteral("list"));
        test::settle(3);
        QTRY_VERIFY(!screen->findChildren<OrderCard *>().isEmpty());
        QStringList swipeable, plain;
        for (OrderCard *card : screen->findChildren<OrderCard *>()) {
            // A row that offers the return has its card wrapped in a _ReturnSwipe, so the card's
            // parent widget tells the two kinds apart.
            if (qobject_cast<_ReturnSwipe *>(card->parentWidget()))
                swipeable << card->order().id;
            else
                plain << card->order().id;
        }
        // Comes before the negative check: if the returned sale had no card at all, looking for it
        // among the swipeable ones would pass without testing anything. The ids found are printed
        // on failure.
        QVERIFY2(plain.contains(kReturned), qPrintable(plain.join(u',')));
        QVERIFY(!swipeable.contains(kReturned));
        QVERIFY(swipeable.contains(kSale512));
        setMode(f, OrdersViewMode::grid2);
        // The body has to be in the new mode first, or the wrappers of the old list would still be
        // found below.
        QTRY_VERIFY(screen->body() && screen->body()->mode() == OrdersViewMode::grid2);
        QVERIFY(screen->findChildren<_ReturnSwipe *>().isEmpty());
        // The chosen mode is stored, so the test ends by choosing the list again.
        setMode(f, OrdersViewMode::list);
    }

    void everyViewMode_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void everyViewMode()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language, .width = 1100, .height = 800});
        addSales(f);
        OrderListScreen *screen = open(f);
        QVERIFY(screen);
        QTRY_COMPARE(screen->stateName(), QStringLiteral("list"));
        for (OrdersViewMode mode : allOrdersViewModes()) {
            setMode(f, mode);
            // Changing the mode may replace the body, so it is asked for anew on each try and
            // checked for null.
            QTRY_VERIFY(screen->body() && screen->body()->mode() == mode);
            test::settle(3);
            if (mode == OrdersViewMode::kanban) {
                QStringList labels;
                // The column headings are read in the session's language, with the completed
                // orders expected first of four.
                for (_KanbanColumn *c : screen->body()->kanbanColumns())
                    labels << c->label();
                QCOMPARE(labels.size(), 4);
                QCOMPARE(labels.front(), language == u"ar" ? QStringLiteral("مكتمل") : QStringLiteral("Completed"));
            }
            // The storage key and the language go into the name, as in "orders-kanban-ar", so no
            // picture overwrites another.
            f.screenshot(QStringLiteral("orders-") + ordersViewModeStorageKey(mode) + QLatin1Char('-') + language);
        }
        setMode(f, OrdersViewMode::list);
        // All five sales belong to this customer, so the payment methods do the narrowing: the
        // bank transfer of 42.5 drops out and 250, 80, 1200 and 15 remain. Sorted by amount
        // downwards, 1200 comes first.
        screen->_applyFilter(OrdersFilterState::empty().copyWith(
            {.customerIds = QStringList{"c-ali"}, .paymentMethods = QStringList{"card", "cash"}, .sort = AmountSort::desc}));
        QTRY_COMPARE(screen->stateName(), QStringLiteral("list"));
        QCOMPARE(screen->orders().size(), size_t(4));
        QCOMPARE(screen->orders().front().orderAmount, 1200.0);
        test::settle(3);
        QTest::qWait(200);
        f.screenshot(QStringLiteral("orders-filtered-") + language);
        // The task is kept and not awaited here: it ends with the sheet, and the sheet is closed
        // by this test further down. Waiting at this point would never return.
        auto opening = screen->_openFilterSheet();
        _FilterSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = f.window()->findChild<_FilterSheet *>()));
        // Both sections are toggled before the picture, since the filter in force has choices in
        // each of them.
        sheet->_toggle(_FilterSheet::_Section::paymentMethod);
        sheet->_toggle(_FilterSheet::_Section::customer);
        test::settle(3);
        QTest::qWait(300);
        f.screenshot(QStringLiteral("orders-filter-sheet-") + language);
        sheet->_apply();
        // Applying closes the sheet, so the task can now finish. It is awaited while the screen
        // and the fixture it works on still exist.
        QCoro::waitFor(std::move(opening));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the code moc generates for it has to be
// included after it.
VELMORA_TEST_MAIN(OrderListScreenTest)
#include "tst_order_list_screen.moc"
