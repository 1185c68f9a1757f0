// The repair sheet of a sale the server lacks, offscreen over a signed-in window: its notice by
// the order's rejection columns (the server's reason as plain text), the button hidden where no
// repair applies, a second tap ignored while a repair runs, and a cancelled recreate.
#include "core/db/app_database.h"
#include "core/db/tables/orders_table.h"
#include "features/orders/ui/widgets/order_sync_actions_sheet.h"
#include "shared/widgets/v_bottom_sheet.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_toast.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::SessionFixture;


namespace {

// Opens the repair sheet for one sale and checks what it shows and what its two actions leave
// behind. Tests that need a stored sale call addSale, which writes a product, an order and an
// order line and reads the order back; openSheet then puts a button for that order in the
// fixture's window, clicks it and hands over the sheet's body. From there the tests read the
// body's texts, or click its tiles and look at the window's dialogs and toasts and at the tables.
// This id ties them together: it is written by addSale, set on the hand-built order of the button
// test and expected again after a cancelled recreate.
const QString kSheetSale = QStringLiteral("5a1e0000-0000-4000-8000-00000000cafe");

} // namespace

class OrderSyncActionsSheetTest : public QObject {
    Q_OBJECT

    static void exec(SessionFixture &f, const QString &sql, SqlArgs args = {})
    {
        // Blocks until the statement has finished, so a read that follows sees its rows.
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(sql, std::move(args)));
    }
    // A default SqlValue leaves its column without a value, which is how the tests say "not
    // rejected" or "no reason".
    static Order addSale(SessionFixture &f, const SqlValue &rejectedAt, const SqlValue &reason)
    {
        exec(f, QStringLiteral("INSERT INTO products (id, name, selling_price) VALUES ('p-tea', 'Tea', 10)"));
        exec(f, QStringLiteral("INSERT INTO orders (id, order_amount, order_status, rejected_at, rejection_reason) VALUES (?, 10, 'completed', ?, ?)"),
             {kSheetSale, rejectedAt, reason});
        exec(f, QStringLiteral("INSERT INTO order_items (id, order_id, product_id, product_name, quantity, price) VALUES ('l-1', ?, 'p-tea', 'Tea', 1, 10)"),
             {kSheetSale});
        auto db = f.scope().read(appDatabaseProvider);
        // The select has no condition, so it relies on this sale being the only order in the
        // database.
        return QCoro::waitFor(db->select(db->orders()).getSingle());
    }
    // Gives null when the order gets no inner button, or when no sheet appears within two seconds,
    // so callers must check the result before using it.
    static _OrderSyncActionsBody *openSheet(SessionFixture &f, const Order &order)
    {
        auto *button = new OrderSyncActionsButton(order, f.window());
        button->show();
        if (!button->button())
            return nullptr;
        button->button()->click();
        _OrderSyncActionsBody *body = nullptr;
        // The lambda stores what it finds on each pass, so body is set once the wait succeeds and
        // stays null if it runs out.
        QTest::qWaitFor([&] { return (body = f.window()->findChild<_OrderSyncActionsBody *>()) != nullptr; }, 2000);
        return body;
    }

private Q_SLOTS:
    // Two things vary separately. The rejected flag picks the heading, the reason picks the
    // banner: a refusal without a reason has the refused heading over the "saved locally" banner,
    // while "superseded_by:new-copy-1" without a refusal keeps the "not sent" heading and shows
    // only the part after the colon.
    void noticeFollowsTheRejection_data()
    {
        QTest::addColumn<bool>("rejected");
        QTest::addColumn<QString>("reason"); // empty: none
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        const QString local = QStringLiteral("الفاتورة محفوظة محلياً فقط");
        const QString localText = QStringLiteral("لم تُرفَع إلى السيرفر بعد. اضغط «إعادة المزامنة» لمحاولة الرفع الآن.");
        QTest::newRow("never sent") << false << "" << "الفاتورة لم تُرفَع" << local << localText;
        QTest::newRow("refused with a reason, shown as text")
            << true << "<b>Duplicate</b> invoice"
            << "السيرفر رفض الحفظ" << "سبب الرفض من السيرفر" << "<b>Duplicate</b> invoice";
        QTest::newRow("refused without a reason") << true << "" << "السيرفر رفض الحفظ" << local << localText;
        QTest::newRow("replaced by a copy")
            << false << "superseded_by:new-copy-1" << "الفاتورة لم تُرفَع"
            << "تم استبدال هذه الفاتورة" << "نسخة جديدة أُنشئت محلياً بالمعرّف: new-copy-1";
    }
    void noticeFollowsTheRejection()
    {
        QFETCH(bool, rejected);
        QFETCH(QString, reason);
        QFETCH(QString, heading);
        QFETCH(QString, title);
        QFETCH(QString, message);
        SessionFixture f({.width = 1000, .height = 760});
        const Order order = addSale(f, rejected ? SqlValue(qint64(1714555800000)) : SqlValue(),
                                    reason.isEmpty() ? SqlValue() : SqlValue(reason));
        _OrderSyncActionsBody *body = openSheet(f, order);
        QVERIFY(body);
        QTRY_COMPARE(body->headingText()->text(), heading);
        QTRY_COMPARE(body->banner()->titleText()->text(), title);
        QTRY_COMPARE(body->banner()->messageText()->text(), message);
        QCOMPARE(body->layoutDirection(), Qt::RightToLeft);
        test::settle();
        // The wait is spent only when pictures are wanted; an ordinary run does not pay for it.
        if (!qEnvironmentVariableIsEmpty("VELMORA_SCREENSHOT_DIR"))
            QTest::qWait(400); // the sheet slides in
        // The row's tag names the picture, so "never sent" becomes sync-sheet-never-sent and rows
        // do not overwrite one another.
        f.screenshot(QStringLiteral("sync-sheet-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    // The synced flag alone does not hide the button, a server id must be there too. The refund
    // row matches "never sent" except for its customer id, and that alone takes the button away.
    void buttonOnlyWhereARepairApplies_data()
    {
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<bool>("offered");
        QTest::newRow("on the server") << true << "900" << "" << false;
        QTest::newRow("synced without a server id") << true << "" << "" << true;
        QTest::newRow("never sent") << false << "" << "" << true;
        QTest::newRow("a refund") << false << "" << "refund:x" << false;
    }
    void buttonOnlyWhereARepairApplies()
    {
        QFETCH(bool, synced);
        QFETCH(QString, serverId);
        QFETCH(QString, customer);
        QFETCH(bool, offered);
        Order order{};
        order.id = kSheetSale;
        order.synced = synced;
        if (!serverId.isEmpty())
            order.serverId = serverId;
        if (!customer.isEmpty())
            order.customerId = customer;
        // The static rule and the built widget are checked against the same expectation, so
        // neither can change without the other.
        QCOMPARE(OrderSyncActionsButton::isOffered(order), offered);
        SessionFixture f({.width = 1000});
        // Declared after the fixture, so it is destroyed first; a stack widget still parented to
        // the window would be deleted a second time with it.
        OrderSyncActionsButton button(order, f.window());
        QCOMPARE(button.button() != nullptr, offered);
        if (offered)
            QCOMPARE(button.button()->label(), QStringLiteral("إعادة المزامنة"));
    }

    // The first tap disables both actions at once; the second finds no action to run, and the
    // sheet closes with the retry's message.
    void secondTapIsIgnored()
    {
        SessionFixture f({.width = 1000});
        const Order order = addSale(f, SqlValue(), SqlValue());
        _OrderSyncActionsBody *body = openSheet(f, order);
        QVERIFY(body);
        // A click before the tile has its action would do nothing, hence the wait.
        QTRY_VERIFY(body->retryTile()->hasAction());
        QTest::mouseClick(body->retryTile(), Qt::LeftButton);
        // Plain checks without retries: the busy state must already be set when the click returns,
        // or a quick second tap could get through.
        QVERIFY(body->isBusy());
        QVERIFY(!body->retryTile()->hasAction());
        QVERIFY(!body->recreateTile()->hasAction());
        // The second tap goes to the other tile, whose action normally asks through a
        // VConfirmDialog; no dialog means nothing was started.
        QTest::mouseClick(body->recreateTile(), Qt::LeftButton);
        QVERIFY(!f.window()->findChild<VConfirmDialog *>());
        // A closed sheet may be deleted or merely hidden. The body is looked up afresh because the
        // earlier pointer may be dangling by now.
        QTRY_VERIFY(!f.window()->findChild<_OrderSyncActionsBody *>() || !f.window()->findChild<_OrderSyncActionsBody *>()->isVisible());
        QTRY_VERIFY(!f.window()->findChildren<VToast *>().isEmpty());
        QCOMPARE(f.window()->findChildren<VToast *>().last()->message(), QStringLiteral("تمت إعادة الإرسال — انتظر المزامنة"));
        const auto entries = QCoro::waitFor(f.scope().read(appDatabaseProvider)->customSelect(
                                                QStringLiteral("SELECT id FROM sync_queue WHERE entity_type = 'order'")).get());
        // One entry shows both that the retry queued the sale and that it was not queued twice.
        QCOMPARE(entries.size(), size_t(1));
    }

    void cancelledRecreateChangesNothing()
    {
        SessionFixture f({.width = 1000});
        const Order order = addSale(f, SqlValue(), SqlValue());
        _OrderSyncActionsBody *body = openSheet(f, order);
        QVERIFY(body);
        QTRY_VERIFY(body->recreateTile()->hasAction());
        QTest::mouseClick(body->recreateTile(), Qt::LeftButton);
        VConfirmDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.window()->findChild<VConfirmDialog *>()));
        QCOMPARE(dialog->confirmButton()->label(), QStringLiteral("إنشاء نسخة جديدة"));
        QCOMPARE(dialog->cancelButton()->label(), QStringLiteral("إلغاء"));
        dialog->cancelButton()->click();
        // Lets the sheet take in the answer, so that the checks below see the state after the
        // cancel.
        test::settle();
        QVERIFY(body->isVisible());
        QVERIFY(!body->isBusy());
        QVERIFY(body->recreateTile()->hasAction());
        const auto orders = QCoro::waitFor(f.scope().read(appDatabaseProvider)->customSelect(QStringLiteral("SELECT id FROM orders")).get());
        // One order with the old id: no copy was added and the sale was not replaced.
        QCOMPARE(orders.size(), size_t(1));
        QCOMPARE(orders[0].read<QString>(u"id"), kSheetSale);
    }
};

VELMORA_TEST_MAIN(OrderSyncActionsSheetTest)
#include "tst_order_sync_actions_sheet.moc"
