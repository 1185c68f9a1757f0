// The refund screen driven offscreen inside the signed-in shell, on the session's own database: the
// lines a sale can still give back, the units within what remains, the button that needs a line
// and a reason, the states of an order that cannot be refunded, and a refund processed to the end.
#include "core/db/app_database.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/router/ui/router_view.h"
#include "features/orders/providers/refund_providers.h"
#include "features/orders/ui/screens/refund_screen.h"
#include "features/orders/ui/widgets/refund_pieces.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_card.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/box_bevel.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

using namespace velmora;
using test::SessionFixture;


namespace {

// A refund is stored as an order of its own, tied to the sale by a customer_id of "refund:"
// followed by this id. The tests use that text both to add refunds and to count them.
const QString kScreenSale = QStringLiteral("5a1e0000-0000-4000-8000-00000000beef");

} // namespace

// The chosen reason and the loading flag live in providers, not in the screen, so tests set and
// read them through the scope. Tests that choose a reason clear it at their end.
class RefundScreenTest : public QObject {
    Q_OBJECT

    static void exec(SessionFixture &f, const QString &sql, SqlArgs args = {})
    {
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(sql, std::move(args)));
    }
    // Three mugs (all given back before), 2.5 kg of tea at 10.00 with 3.75 tax, a line of nothing.
    static void addSale(SessionFixture &f, const QString &status = QStringLiteral("confirmed"))
    {
        // Tests address the lines by position: box 0 is the mugs, box 1 the tea. The lines add up
        // to the order: 3 × 7 + 2.5 × 10 + 3.75 of tax = 49.75.
        exec(f, QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p-mug', 'Mug', 7, 0), ('p-tea', 'Tea', 10, 5)"));
        exec(f, QStringLiteral("INSERT INTO orders (id, order_amount, total_tax, order_status, created_at) VALUES (?, 49.75, 3.75, ?, ?)"),
             {kScreenSale, status, QDateTime(QDate(2024, 5, 1), QTime(9, 30)).toSecsSinceEpoch()});
        exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price, tax) VALUES "
                               "('l-1', ?, 'p-mug', 'Mug', 3, 7, 0), ('l-2', ?, 'p-tea', 'Tea', 2.5, 10, 3.75)"),
             {kScreenSale, kScreenSale});
        exec(f, QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES ('r-1', -21, 'refunded', ?)"),
             {QString(QStringLiteral("refund:") + kScreenSale)});
        exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                               "('rl-1', 'r-1', 'p-mug', 'Mug', -3, 7)"));
    }
    static RefundScreen *open(SessionFixture &f, const QString &id = kScreenSale)
    {
        // This goes straight to the refund location; the test that needs a screen underneath to
        // return to pushes the route itself.
        f.go(QStringLiteral("/orders/") + id + QStringLiteral("/refund"));
        auto *screen = qobject_cast<RefundScreen *>(f.view()->currentScreen());
        return screen;
    }
    // Ticks the tea (the mugs being given back already), picks `reason` and presses Process Refund:
    // the confirmation it opens; null when the lines did not come, the button could not be pressed
    // or nothing opened.
    static VConfirmDialog *confirmationForTea(SessionFixture &f, RefundScreen *screen, RefundReason reason)
    {
        // A disabled first box shows that the earlier refund has been taken into account, not just
        // that the lines are there. The size is tested first, so at(0) is never asked of an empty
        // list. The helper returns null because QVERIFY needs a function that returns nothing.
        if (!QTest::qWaitFor([&] { return screen->lineBoxes().size() == 2 && !screen->lineBoxes().at(0)->isEnabled(); }))
            return nullptr;
        // Ticking selects a single unit, which is what the amounts in the calling tests are built
        // on.
        screen->lineBoxes().at(1)->setChecked(true);
        // Set through the provider, which the picker and the button both follow, so no drop-down
        // has to be opened.
        f.scope().notifier(refundReasonProvider)->set(reason);
        test::settle();
        if (!screen->processButton()->canPress())
            return nullptr;
        screen->processButton()->click();
        VConfirmDialog *dialog = nullptr;
        // The lambda stores what it finds in the outer variable. On a timeout that variable is
        // still null, and so is the result.
        QTest::qWaitFor([&] { return (dialog = f.window()->findChild<VConfirmDialog *>()) != nullptr; });
        return dialog;
    }
    static QStringList texts(QWidget *root)
    {
        QStringList out;
        for (VText *t : root->findChildren<VText *>())
            if (t->isVisibleTo(root))
                out << t->text();
        return out;
    }

private Q_SLOTS:
    void linesWithinWhatRemains_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("refundedNote");
        QTest::addColumn<QString>("amount");
        // The note gives the quantity already refunded with one decimal, and the figures keep the
        // same digits in both languages.
        QTest::newRow("English") << "en" << "Refund Order" << "Refund: 3.0" << "23.00";
        QTest::newRow("Arabic") << "ar" << "استرجاع طلب" << "استرجاع: 3.0" << "23.00";
    }
    void linesWithinWhatRemains()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, refundedNote);
        QFETCH(QString, amount);
        SessionFixture f({.language = language, .width = 1000, .height = 800});
        addSale(f);
        RefundScreen *screen = open(f);
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), title);
        // The lines come from the database after the screen is built, so their number is polled.
        QTRY_COMPARE(screen->lineBoxes().size(), 2);
        // Every mug was given back: the line cannot be ticked and is greyed.
        QTRY_VERIFY(!screen->lineBoxes().at(0)->isEnabled());
        // What is left is cut to whole units: the mugs have 3 - 3 = 0, the tea 2.5 becomes 2. The
        // parentheses around the braces keep the macro from splitting the list at its comma.
        QCOMPARE(screen->refundable(), (std::vector<int>{0, 2}));
        QTRY_VERIFY(texts(screen).contains(refundedNote));
        QVERIFY(screen->lineBoxes().at(1)->isEnabled());
        QCOMPARE(screen->layoutDirection(), language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);

        // Nothing ticked and no reason: the button waits for both.
        QVERIFY(!screen->processButton()->canPress());
        // A line alone is not enough: with no reason chosen yet the button has to stay as it was.
        screen->lineBoxes().at(1)->setChecked(true);
        test::settle();
        QVERIFY(!screen->processButton()->canPress());
        auto *spinner = screen->findChild<_QuantitySpinner *>();
        QVERIFY(spinner);
        // A line that has just been ticked starts at one unit, not at all that is left.
        QCOMPARE(spinner->value(), 1);
        QTest::mouseClick(spinner->plusButton(), Qt::LeftButton);
        test::settle();
        // Looked up again, as the change of quantity may have rebuilt the row and the old pointer
        // must not be relied on.
        spinner = screen->findChild<_QuantitySpinner *>();
        QCOMPARE(spinner->value(), 2);
        // 2.5 sold: two whole units at most.
        QVERIFY(!spinner->plusButton()->isActive());
        // At 2 there is still room downwards, so only the plus button has stopped.
        QVERIFY(spinner->minusButton()->isActive());

        f.scope().notifier(refundReasonProvider)->set(RefundReason::defective);
        test::settle();
        QVERIFY(screen->processButton()->canPress());
        // The picker was not touched; it has to show the reason that was set through the provider.
        QCOMPARE(screen->reasonPicker()->currentIndex(), 1);
        // Just the ticked tea comes back; the mugs are left out.
        const std::vector<RefundItem> items = screen->_getSelectedRefundItems();
        QCOMPARE(items.size(), size_t(1));
        QCOMPARE(items[0].quantity, 2);
        // The line's tax is spread over the quantity sold: 3.75 / 2.5 = 1.5 a unit.
        QCOMPARE(items[0].taxPerUnit, 1.5);
        // 2 × 10.00 and 2 × 1.50 of tax, which the sale had on top of its prices.
        auto *total = screen->findChild<_SummaryRow *>(QStringLiteral("refundAmount"));
        // The row is found by its object name, so the wording and the language do not matter to
        // the lookup.
        QVERIFY(total);
        QCOMPARE(total->valueText()->text(), amount);
        f.screenshot(QStringLiteral("refund-") + language);
        // Cleared through the provider, since the reason is not dropped along with the screen.
        f.scope().notifier(refundReasonProvider)->set(std::nullopt);
    }

    // The reason box is the app's rounded box alone: no platform drop-down paints its bevel, a dark
    // edge, along the box's end, in either direction.
    void reasonBoxDrawsNoPlatformBevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void reasonBoxDrawsNoPlatformBevel()
    {
        QFETCH(QString, language);
        SessionFixture f({.language = language, .width = 1000, .height = 800});
        addSale(f);
        RefundScreen *screen = open(f);
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineBoxes().size(), 2);
        // The helper answers with a text, and none is expected. Comparing it, instead of testing
        // for emptiness, prints what it found when the check fails.
        QCOMPARE(test::darkPixelAtBoxEnd(screen->reasonPicker()), QString());
    }

    // What a return of the sale took back is not offered again: one figure per line, refunds and
    // returns (a draft while it stands) alike.
    void returnedUnitsAreNotRefundedAgain_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QList<int>>("refundable");
        // Two units returned from 2.5 leave 0.5, which is cut to 0, so the tea is blocked like the
        // mugs.
        QTest::newRow("approved return") << "approved" << QList<int>{0, 0};
        QTest::newRow("draft return") << "draft" << QList<int>{0, 0};
        // A reversed return took nothing back in the end, so the tea has its two whole units
        // again.
        QTest::newRow("reversed return") << "reversed" << QList<int>{0, 2};
    }
    void returnedUnitsAreNotRefundedAgain()
    {
        QFETCH(QString, status);
        QFETCH(QList<int>, refundable);
        SessionFixture f({.width = 1000});
        addSale(f);
        exec(f, QStringLiteral("INSERT INTO sales_returns (id, return_number, order_id, return_date, status, total_amount) "
                               "VALUES ('sr-1', 'SR-1', ?, 1714550000, ?, 23)"),
             {kScreenSale, status});
        exec(f, QStringLiteral("INSERT INTO sales_return_items (id, sales_return_id, product_id, product_name, quantity, unit_price, total) "
                               "VALUES ('sri-1', 'sr-1', 'p-tea', 'Tea', 2, 10, 23)"));
        RefundScreen *screen = open(f);
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineBoxes().size(), 2);
        // Copied into a QList to match the test column, and read afresh on each try, since the
        // figures may be shown before the returns have been read.
        const auto shown = [screen] {
            const std::vector<int> left = screen->refundable();
            return QList<int>(left.begin(), left.end());
        };
        QTRY_COMPARE(shown(), refundable);
        // A box can be ticked exactly when at least one whole unit is left.
        QCOMPARE(screen->lineBoxes().at(1)->isEnabled(), refundable[1] > 0);
    }

    void ordersThatCannotBeRefunded_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "cancelled" << kScreenSale << "Cannot refund a cancelled order";
        QTest::newRow("already refunded") << "refunded" << kScreenSale << "This order has already been fully refunded";
        // r-1 is the refund that addSale itself writes; here the sale is in order and it is the
        // refund that gets opened.
        QTest::newRow("a refund itself") << "confirmed" << "r-1" << "This order has already been fully refunded";
        QTest::newRow("no such order") << "confirmed" << "nope" << "No orders found";
    }
    void ordersThatCannotBeRefunded()
    {
        QFETCH(QString, status);
        QFETCH(QString, id);
        QFETCH(QString, message);
        SessionFixture f({.width = 1000});
        addSale(f, status);
        RefundScreen *screen = open(f, id);
        QVERIFY(screen);
        QTRY_VERIFY(screen->findChild<VEmptyState *>());
        // The title is polled apart from the widget, and the widget looked up each time, so an
        // empty state that changes on the way does not fail the test.
        QTRY_COMPARE(screen->findChild<VEmptyState *>()->titleText()->text(), message);
        // With nothing to refund the button is not built at all, rather than merely disabled.
        QVERIFY(!screen->processButton());
    }

    // Another refund of the sale came in after the screen read what is left: the refund is
    // refused, nothing more is written, the screen stays, and what is left is told in the user's
    // language.
    void aRefundPastWhatCameInMeanwhileSaysWhatIsLeft_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        // The tea sold was 2.5 and the refund added meanwhile takes 2, so 0.5 remains and is told
        // as 0 whole units.
        QTest::newRow("English") << "en" << "Error: Tea: only 0 left to give back";
        QTest::newRow("Arabic") << "ar" << "خطأ: Tea: تبقّى 0 فقط للإرجاع";
    }
    void aRefundPastWhatCameInMeanwhileSaysWhatIsLeft()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        SessionFixture f({.language = language, .width = 1000, .height = 800});
        addSale(f);
        RefundScreen *screen = open(f);
        QVERIFY(screen);
        // By now the screen has read two units as left, and the dialog asks about one of them.
        VConfirmDialog *dialog = confirmationForTea(f, screen, RefundReason::other);
        QVERIFY(dialog);
        // Written straight to the database while the dialog is open, so the screen's own figures
        // are out of date when the refund is confirmed. The quantity therefore has to be checked
        // again while processing.
        exec(f, QStringLiteral("INSERT INTO orders (id, order_amount, order_status, customer_id) VALUES ('r-2', -23, 'refunded', ?)"),
             {QString(QStringLiteral("refund:") + kScreenSale)});
        exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES "
                               "('rl-2', 'r-2', 'p-tea', 'Tea', -2, 10)"));
        dialog->confirmButton()->click();
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(f.window()->findChildren<VToast *>().last()->message(), message);
        // The same screen object is still current, so the user can correct the choice without
        // starting over.
        QCOMPARE(f.view()->currentScreen(), screen);
        // The loading flag has to be lowered after a refusal too, or the screen would go on
        // looking busy.
        QVERIFY(!f.scope().read(refundLoadingProvider));
        const auto refunds = QCoro::waitFor(f.scope().read(appDatabaseProvider)->customSelect(
                                                QStringLiteral("SELECT id FROM orders WHERE customer_id = ?"),
                                                {QString(QStringLiteral("refund:") + kScreenSale)})
                                                .get());
        // The mugs' refund and the one added above; a third row would mean that the refused refund
        // was written.
        QCOMPARE(refunds.size(), size_t(2));
        f.scope().notifier(refundReasonProvider)->set(std::nullopt);
    }

    // Confirmed, processed, and the screen gone with the success message; the reason stays chosen
    // for the next refund.
    void processedRefundLeavesTheScreen()
    {
        SessionFixture f({.width = 1000});
        addSale(f);
        // The list is opened first and the refund pushed on top, so that leaving the refund screen
        // has a place to return to.
        f.go(QStringLiteral("/orders"));
        // The result of the push is held until the end of the test, though nothing reads it.
        auto pushed = f.router().push(QStringLiteral("/orders/") + kScreenSale + QStringLiteral("/refund"));
        Q_UNUSED(pushed);
        test::settle();
        auto *screen = qobject_cast<RefundScreen *>(f.view()->currentScreen());
        QVERIFY(screen);
        VConfirmDialog *dialog = confirmationForTea(f, screen, RefundReason::other);
        QVERIFY(dialog);
        // One unit is selected, so the amount is 10.00 and its 1.50 of tax.
        QVERIFY(dialog->bodyText()->text().endsWith(QStringLiteral("Refund Amount: 11.50")));
        dialog->confirmButton()->click();
        QTRY_COMPARE(f.router().currentLocation(), QStringLiteral("/orders"));
        QVERIFY(!f.scope().read(refundLoadingProvider));
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(f.window()->findChildren<VToast *>().last()->message(), QStringLiteral("Refund processed successfully"));
        const auto refunds = QCoro::waitFor(f.scope().read(appDatabaseProvider)->customSelect(
                                                QStringLiteral("SELECT order_amount FROM orders WHERE customer_id = ? ORDER BY created_at"),
                                                {QString(QStringLiteral("refund:") + kScreenSale)})
                                                .get());
        // The mugs' refund from addSale and the new one, found by the same customer_id mark.
        QCOMPARE(refunds.size(), size_t(2));
        QCOMPARE(f.scope().read(refundReasonProvider), std::optional<RefundReason>(RefundReason::other));
        // Comes after the check that the reason was kept, and undoes it.
        f.scope().notifier(refundReasonProvider)->set(std::nullopt);
    }
};

VELMORA_TEST_MAIN(RefundScreenTest)
#include "tst_refund_screen.moc"
