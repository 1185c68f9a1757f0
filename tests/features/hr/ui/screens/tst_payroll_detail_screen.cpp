// The payroll detail offscreen on a temporary database: the header's tiles and the buttons the
// payroll's status allows, approving and paying after a confirmation, a refusal told in a snack
// bar, and an item opening its payslip.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/hr/ui/screens/payroll_detail_screen.h"
#include "features/hr/ui/widgets/hr_widgets.h"
#include "features/hr/ui/widgets/payroll_widgets.h"
#include "shared/widgets/v_status_badge.h"
#include "shared/widgets/v_text.h"
#include "../hr_screen_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::HrScreenSession;
using test::settle;

namespace {

// Three employees with an item each in payroll p-1; the first `paid` items are paid.
void addPayroll(HrScreenSession &s, const QString &status, int paid)
{
    // Month 3 of 2026 is what the tests later read as "March 2026" and "PAY-2026-03".
    s.addPayroll(QStringLiteral("p-1"), 3, 2026, status);
    // Names, contact ids and item ids all rise together, so card 2 is item i-2 whether the list
    // goes by name or by id. payingTheLastItemLeavesNoButton depends on that.
    const char *names[] = {"Amal", "Bilal", "Dina"};
    // The nets add up to 4,400.25, the total the header is checked against; the odd quarter shows
    // that decimals survive the sum.
    const double nets[] = {1000, 2500.25, 900};
    for (int i = 0; i < 3; ++i) {
        const QString contact = QStringLiteral("c-%1").arg(i);
        s.addEmployee(contact, QString::fromUtf8(names[i]));
        // The net is stored as given and does not follow from the base, days, allowances and
        // deductions beside it, so a total worked out afresh from those would not match.
        s.addItem(QStringLiteral("i-%1").arg(i), QStringLiteral("p-1"), contact, 3000, nets[i],
                  i < paid ? QStringLiteral("paid") : QStringLiteral("pending"), 20, 2, 100, 50);
    }
}

// Opens a payroll's page and waits until exactly `items` cards are built, because the cards arrive
// after the page does. With 0 it returns at once, for a page that has no cards to wait for. The
// result may be null, and callers that check it do so before use.
PayrollDetailScreen *openDetail(HrScreenSession &s, const QString &id, int items)
{
    auto *screen = s.open<PayrollDetailScreen>(QStringLiteral("/hr/payroll/") + id);
    if (screen && items > 0)
        QTest::qWaitFor([&] { return screen->items()->builtIndexes().size() == size_t(items); });
    return screen;
}

// Returns null when the widget at that index is not a PayrollItemCard.
PayrollItemCard *itemCard(PayrollDetailScreen *screen, int index)
{
    return qobject_cast<PayrollItemCard *>(screen->items()->itemWidget(index));
}

// Counts the built cards that carry a pay button. Cards not built yet are left out, so the number
// means something only once openDetail has waited for them or the caller retries.
int itemButtons(PayrollDetailScreen *screen)
{
    int n = 0;
    for (int index : screen->items()->builtIndexes())
        if (itemCard(screen, index) && itemCard(screen, index)->markPaidButton())
            ++n;
    return n;
}

// Reads the status from the database and not from the screen, so a test can tell a saved change
// from one that is merely displayed. The table name is joined into the text because SQL cannot
// bind it, while the id is bound. A row with that id must exist, since front() is taken without a
// check.
QString statusOf(HrScreenSession &s, const QString &from, const QString &id)
{
    return s.rows(QStringLiteral("SELECT status FROM ") + from + QStringLiteral(" WHERE id = ?"), {id}).front().read<QString>(u"status");
}

} // namespace

// Drives the payroll detail through its buttons and compares three places afterwards: the screen,
// the database rows and the snack bars. Each test starts its own session, stores a payroll in the
// status it needs, opens the page and clicks; the confirmation is then answered through the
// session. Changes reach the screen later than the click, so the first check after an answer
// retries until it holds, and the plain comparisons follow it.
class PayrollDetailScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonsFollowTheStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("paid");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<bool>("markAll");
        QTest::addColumn<int>("itemButtons");
        QTest::addColumn<QString>("badge");
        QTest::newRow("draft") << "draft" << 0 << true << false << 0 << "Draft";
        // One of three is paid, so two cards keep a button and the button for all stays.
        QTest::newRow("approved, one of three paid") << "approved" << 1 << false << true << 2 << "Approved";
        // The status alone does not decide: with nothing pending, an approved payroll offers no
        // payment at all.
        QTest::newRow("approved, all paid") << "approved" << 3 << false << false << 0 << "Approved";
        QTest::newRow("paid") << "paid" << 3 << false << false << 0 << "Paid";
    }
    void buttonsFollowTheStatus()
    {
        QFETCH(QString, status);
        QFETCH(int, paid);
        QFETCH(bool, approve);
        QFETCH(bool, markAll);
        // This local hides the helper of the same name, which is why the helper is called as
        // ::itemButtons below.
        QFETCH(int, itemButtons);
        QFETCH(QString, badge);
        HrScreenSession s;
        addPayroll(s, status, paid);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Payroll Detail"));
        QCOMPARE(screen->periodText(), QStringLiteral("March 2026"));
        QCOMPARE(screen->referenceText(), QStringLiteral("PAY-2026-03"));
        QCOMPARE(screen->badge()->label(), badge);
        // The total covers all three nets, paid or not, so it is the same in each row of the
        // table.
        QCOMPARE(screen->totalTile()->value(), QStringLiteral("4,400.25"));
        QCOMPARE(screen->paidTile()->value(), QString::number(paid));
        QCOMPARE(screen->pendingTile()->value(), QString::number(3 - paid));
        // isVisibleTo asks whether the button would show if the screen did, so the answer does not
        // depend on the window's own visibility.
        QCOMPARE(screen->approveButton()->isVisibleTo(screen), approve);
        QCOMPARE(screen->markAllPaidButton()->isVisibleTo(screen), markAll);
        QCOMPARE(::itemButtons(screen), itemButtons);
        // Only pending items of an approved payroll can be paid one by one.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(bool(itemCard(screen, i)->markPaidButton()), status == u"approved" && i >= paid);
    }

    void approvingAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void approvingAsksFirst()
    {
        QFETCH(bool, confirm);
        HrScreenSession s;
        addPayroll(s, QStringLiteral("draft"), 0);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
        VConfirmDialog *ask = nullptr;
        // The dialog is looked up again on each retry, and ask keeps the one found. The inner
        // parentheses mark the assignment as part of the condition.
        QTRY_VERIFY((ask = s.confirmation()));
        QCOMPARE(ask->headingText()->text(), QStringLiteral("Approve Payroll"));
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("Are you sure you want to approve this payroll?"));
        QVERIFY(s.answer(confirm));
        if (!confirm) {
            // A cancelled approval leaves no change to wait for. Settling first gives an unwanted
            // write or snack bar time to appear before their absence is checked.
            settle(3);
            QCOMPARE(statusOf(s, QStringLiteral("payrolls"), QStringLiteral("p-1")), QStringLiteral("draft"));
            QCOMPARE(s.toasts(), QStringList());
            return;
        }
        // This waits for the approval to arrive; the status and the snack bar after it are read
        // just once and rely on that wait.
        QTRY_COMPARE(screen->badge()->label(), QStringLiteral("Approved"));
        QCOMPARE(statusOf(s, QStringLiteral("payrolls"), QStringLiteral("p-1")), QStringLiteral("approved"));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Payroll approved successfully")});
        QVERIFY(!screen->approveButton()->isVisibleTo(screen));
        QVERIFY(screen->markAllPaidButton()->isVisibleTo(screen));
        // The cards get their buttons from the new status, perhaps after the badge has changed, so
        // the count is retried.
        QTRY_COMPARE(::itemButtons(screen), 3);
    }

    void payingTheLastItemLeavesNoButton()
    {
        HrScreenSession s;
        // With two of three paid, i-2 is the only item left to pay.
        addPayroll(s, QStringLiteral("approved"), 2);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        VButton *pay = itemCard(screen, 2)->markPaidButton();
        QVERIFY(pay);
        QTest::mouseClick(pay, Qt::LeftButton);
        QVERIFY(s.answer(true));
        QTRY_COMPARE(screen->badge()->label(), QStringLiteral("Paid"));
        QCOMPARE(s.toasts(), QStringList{QStringLiteral("Marked as paid successfully")});
        QCOMPARE(statusOf(s, QStringLiteral("payroll_items"), QStringLiteral("i-2")), QStringLiteral("paid"));
        // Paying the last pending item also moves the payroll itself to paid, with no separate
        // step by the user.
        QCOMPARE(statusOf(s, QStringLiteral("payrolls"), QStringLiteral("p-1")), QStringLiteral("paid"));
        QTRY_COMPARE(screen->pendingTile()->value(), QStringLiteral("0"));
        QCOMPARE(screen->paidTile()->value(), QStringLiteral("3"));
        QVERIFY(!screen->markAllPaidButton()->isVisibleTo(screen));
        QCOMPARE(::itemButtons(screen), 0);
    }

    void payingAllAfterConfirmation()
    {
        HrScreenSession s;
        addPayroll(s, QStringLiteral("approved"), 0);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        QTest::mouseClick(screen->markAllPaidButton(), Qt::LeftButton);
        VConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = s.confirmation()));
        QCOMPARE(ask->bodyText()->text(), QStringLiteral("Are you sure you want to mark this as paid?"));
        QVERIFY(s.answer(true));
        QTRY_COMPARE(screen->badge()->label(), QStringLiteral("Paid"));
        // The text passed to count may carry its own WHERE clause, here limiting it to paid items.
        QCOMPARE(s.count(QStringLiteral("payroll_items WHERE status = 'paid'")), 3);
        QTRY_COMPARE(screen->paidTile()->value(), QStringLiteral("3"));
        QCOMPARE(::itemButtons(screen), 0);
    }

    // The screen still shows a draft the store has approved since: the refusal is told and the
    // screen keeps what it read.
    void aRefusalIsToldInASnackBar()
    {
        HrScreenSession s;
        addPayroll(s, QStringLiteral("draft"), 0);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        // The change goes straight to the database, behind the screen's back, so its approve
        // button is still there to click.
        s.exec(QStringLiteral("UPDATE payrolls SET status = 'approved'"));
        QTest::mouseClick(screen->approveButton(), Qt::LeftButton);
        QVERIFY(s.answer(true));
        QTRY_COMPARE(s.toasts(), QStringList{QStringLiteral("PayrollValidationException: Only draft payrolls can be approved")});
        // A retried read of the badge would not help here: the point is that it still says Draft
        // once the refusal has been told.
        QCOMPARE(screen->badge()->label(), QStringLiteral("Draft"));
    }

    void itemsOfTheList()
    {
        HrScreenSession s;
        s.addPayroll(QStringLiteral("p-1"), 3, 2026, QStringLiteral("approved"));
        // An employee without a name must get "?" as the avatar's letter; the lower-case "zaid"
        // below must get a capital Z.
        s.addEmployee(QStringLiteral("c-1"), QString());
        s.addEmployee(QStringLiteral("c-2"), QStringLiteral("zaid"));
        s.addItem(QStringLiteral("i-1"), QStringLiteral("p-1"), QStringLiteral("c-1"), 3000, 1200, QStringLiteral("pending"), 18, 3);
        s.addItem(QStringLiteral("i-2"), QStringLiteral("p-1"), QStringLiteral("c-2"), 3000, 800, QStringLiteral("paid"));
        // Its contact is gone: neither listed nor counted.
        s.addItem(QStringLiteral("i-3"), QStringLiteral("p-1"), QStringLiteral("c-gone"), 3000, 5000);
        // Three items are stored, but two cards are awaited because the one without a contact is
        // not listed.
        auto *screen = openDetail(s, QStringLiteral("p-1"), 2);
        QVERIFY(screen);
        QCOMPARE(screen->items()->itemCount(), 2);
        // 1,200 and 800 make 2,000; counting the item of c-gone would show 7,000.00.
        QCOMPARE(screen->totalTile()->value(), QStringLiteral("2,000.00"));
        QCOMPARE(screen->pendingTile()->value(), QStringLiteral("1"));
        PayrollItemCard *first = itemCard(screen, 0);
        QCOMPARE(first->avatar()->letter(), QStringLiteral("?"));
        QCOMPARE(first->daysText(), QStringLiteral("Days Worked: 18 | Days Absent: 3"));
        QCOMPARE(first->netText(), QStringLiteral("1,200.00"));
        QCOMPARE(first->badge()->label(), QStringLiteral("Pending"));
        PayrollItemCard *second = itemCard(screen, 1);
        QCOMPARE(second->avatar()->letter(), QStringLiteral("Z"));
        QCOMPARE(second->badge()->label(), QStringLiteral("Paid"));
        QVERIFY(second->avatar()->fillColor().isValid());

        // The click goes to the HrCard inside the item, at a point near its leading corner in
        // English, and not to the outer widget.
        QTest::mouseClick(second->findChild<HrCard *>(), Qt::LeftButton, {}, QPoint(60, 20));
        // The route is made of the payroll's id and the contact's id; the item's own id i-2 plays
        // no part.
        QTRY_COMPARE(s.session.router().currentLocation(), QStringLiteral("/hr/payslip/p-1/c-2"));
    }

    void anUnknownPayroll_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << "en" << "No data available";
        QTest::newRow("Arabic") << "ar" << "لا توجد بيانات";
    }
    void anUnknownPayroll()
    {
        QFETCH(QString, language);
        QFETCH(QString, message);
        HrScreenSession s({.language = language});
        // No cards can appear for an unknown id, so nothing is awaited here and the retried check
        // of the message does the waiting.
        auto *screen = openDetail(s, QStringLiteral("nothing"), 0);
        QVERIFY(screen);
        QTRY_COMPARE(screen->messageText(), message);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en tablet") << "en" << 1100;
        QTest::newRow("ar tablet") << "ar" << 1100;
        QTest::newRow("en phone") << "en" << 400;
        QTest::newRow("ar phone") << "ar" << 400;
    }
    void screenshots()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        HrScreenSession s({.language = language, .width = width, .height = 800});
        // One paid item out of three puts both kinds of card in the picture.
        addPayroll(s, QStringLiteral("approved"), 1);
        auto *screen = openDetail(s, QStringLiteral("p-1"), 3);
        QVERIFY(screen);
        // The widths 1100 and 400 fall on either side of 600, giving names such as
        // payroll-detail-ar-phone, one for each row.
        const QString suffix = language + (width < 600 ? QStringLiteral("-phone") : QStringLiteral("-tablet"));
        s.session.screenshot(QStringLiteral("payroll-detail-") + suffix);
    }
};

VELMORA_TEST_MAIN(PayrollDetailScreenTest)
#include "tst_payroll_detail_screen.moc"
