// The two return detail screens: what the header, the lines and the total show, the one step a
// status allows behind its confirmation, the list behind following it, and a step that cannot be
// started twice while it runs (held on the fake tenant on 127.0.0.1).
#include "core/api/api_providers.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/formatters.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/screens/return_detail_screen.h"
#include "features/returns/ui/widgets/return_status_badge.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "shared/widgets/v_text.h"
#include "support/fake_tenant_handles.h"
#include "support/fake_tenant.h"
#include "support/test_main.h"
#include "../return_session.h"

#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;

namespace {

// A return of the kind with two lines, written as the store leaves it.
void addReturn(ReturnSession &s, bool sales, const QString &id, const QString &status, std::optional<QString> reason,
               std::optional<QString> notes, QString refundMethod = QStringLiteral("bank"), std::optional<QString> serverId = std::nullopt)
{
    // SQL cannot bind a table name as a parameter, so it is spliced in from two fixed literals
    // while the values go through placeholders.
    const QString table = sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns");
    // Unset optionals are bound as a default SqlValue rather than as empty text. A server id also
    // marks the row as synced, so the two always agree. At 23:30 on 5 March, a reading shifted
    // forward by an hour would already show 6 March.
    s.exec(QStringLiteral("INSERT INTO ") + table
               + QStringLiteral(" (id, server_id, return_number, return_date, status, total_amount, reason, notes, synced) "
                                "VALUES (?, ?, 'RT-0042', ?, ?, 51.5, ?, ?, ?)"),
           {id, serverId ? SqlValue(*serverId) : SqlValue(), QDateTime(QDate(2024, 3, 5), QTime(23, 30)), status,
            reason ? SqlValue(*reason) : SqlValue(), notes ? SqlValue(*notes) : SqlValue(), serverId.has_value()});
    // The shared INSERT names only columns written for both kinds, so the refund method follows in
    // an update of its own. For a purchase return the argument is ignored.
    if (sales)
        s.exec(QStringLiteral("UPDATE sales_returns SET refund_method = ? WHERE id = ?"), {refundMethod, id});
    // The parent column differs by table, so this part carries the table and the opening of its
    // column list; the statement below closes it with the columns both share.
    const QString lines = sales ? QStringLiteral("sales_return_items (id, sales_return_id, ")
                                : QStringLiteral("purchase_return_items (id, purchase_return_id, ");
    // The amounts add up to the stored total: 2 x 15 = 30 and 2.5 x 8.6 = 21.5, together 51.5.
    // Change a line and the header's total_amount and the expected texts must follow.
    s.exec(QStringLiteral("INSERT INTO ") + lines
               + QStringLiteral("product_id, product_name, quantity, unit_price, total) VALUES (?, ?, ?, 'Widget', 2, 15, 30), "
                                "(?, ?, ?, 'Bolt', 2.5, 8.6, 21.5)"),
           {newUuidV4(), id, ReturnSession::kWidget, newUuidV4(), id, ReturnSession::kBolt});
}

// Reads the status from the store and not from the screen, so a test can tell a step that was
// written from one that is merely displayed. The id is placed between quotes in the statement, so
// pass plain ids such as r1.
QString statusOf(ReturnSession &s, bool sales, const QString &id)
{
    return s.single(QStringLiteral("SELECT status FROM ") + (sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns"))
                    + QStringLiteral(" WHERE id = '") + id + QStringLiteral("'"))
        .read<QString>(u"status");
}

} // namespace

// Each test builds its own ReturnSession, which is why all of them can reuse the id r1. The flag
// sales picks the table, the route, the providers and the expected texts, so one test body serves
// both kinds.
class ReturnDetailScreensTest : public QObject {
    Q_OBJECT

    static ReturnDetailScreen *detail(ReturnSession &s) { return s.screen<ReturnDetailScreen>(); }
    static QString path(bool sales, const QString &id)
    {
        return (sales ? QStringLiteral("/returns/sales/") : QStringLiteral("/returns/purchase/")) + id;
    }
    // The confirmation now open, once it has risen in.
    static VConfirmDialog *question(ReturnSession &s)
    {
        // The waiting predicate assigns this pointer as a side effect, so the dialog it found is
        // the one returned. On a timeout the result is null, and callers must check it before
        // touching a button.
        VConfirmDialog *dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = s.openModal<VConfirmDialog>()) != nullptr; }))
            return nullptr;
        return dialog;
    }

    // Opens the return and confirms the step its button offers; the screen, or none when its
    // button or the question did not show.
    static ReturnDetailScreen *confirmStep(ReturnSession &s, bool sales, const QString &id)
    {
        s.open(path(sales, id));
        ReturnDetailScreen *screen = detail(s);
        // The screen is tested first, so the lambda never dereferences null. The button is waited
        // for because it depends on the return having loaded; a return whose status offers no step
        // runs into the timeout and gives null.
        if (!screen || !QTest::qWaitFor([screen] { return screen->actionButton() != nullptr; }))
            return nullptr;
        screen->actionButton()->click();
        VConfirmDialog *ask = question(s);
        if (!ask)
            return nullptr;
        // The step is only started here, not awaited. Callers wait for its effect themselves, by a
        // toast or by the request reaching the tenant, and one of them relies on getting control
        // back while the step is still running.
        ask->confirmButton()->click();
        return screen;
    }

private Q_SLOTS:
    void headerLinesAndTotal_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("withTexts");
        // The two English rows carry reason, notes and a refund method and the two Arabic rows
        // carry none, so the optional rows are checked as present in English and as absent in
        // Arabic.
        QTest::newRow("sales, English, reason and notes") << true << QStringLiteral("en") << true;
        QTest::newRow("sales, Arabic, neither") << true << QStringLiteral("ar") << false;
        QTest::newRow("purchase, English, reason and notes") << false << QStringLiteral("en") << true;
        QTest::newRow("purchase, Arabic, neither") << false << QStringLiteral("ar") << false;
    }
    void headerLinesAndTotal()
    {
        QFETCH(bool, sales);
        QFETCH(QString, language);
        QFETCH(bool, withTexts);
        const bool arabic = language == QLatin1String("ar");
        ReturnSession s(language);
        // Without texts the refund method is an empty string, so the sales case also proves that
        // an empty method gets no row.
        addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("reversed"), withTexts ? std::optional(QStringLiteral("dented")) : std::nullopt,
                  withTexts ? std::optional(QStringLiteral("box kept")) : std::nullopt, withTexts ? QStringLiteral("bank") : QString());
        s.open(path(sales, QStringLiteral("r1")));
        ReturnDetailScreen *screen = detail(s);
        QVERIFY(screen);
        // The view is filled after the screen opens. The comparisons below do not wait, so they
        // must stay behind this line.
        QTRY_VERIFY(screen->view().has_value());
        QCOMPARE(screen->appBar()->title(), sales ? (arabic ? QStringLiteral("مرتجعات المبيعات") : QStringLiteral("Sales Returns"))
                                                  : (arabic ? QStringLiteral("مرتجعات المشتريات") : QStringLiteral("Purchase Returns")));
        QCOMPARE(screen->numberText(), QStringLiteral("RT-0042"));
        QCOMPARE(screen->statusBadge()->label(), arabic ? QStringLiteral("معكوس") : QStringLiteral("Reversed"));
        // Built with the same formatter and the same moment that addReturn stores, so the test
        // does not depend on how a date is written.
        const QString date = Formatters::date(QDateTime(QDate(2024, 3, 5), QTime(23, 30)));
        // The whole list is compared, so order counts and an extra row fails: date, then refund
        // method for sales only, then reason, then notes.
        QStringList rows{(arabic ? QStringLiteral("تاريخ المرتجع: ") : QStringLiteral("Return Date: ")) + date};
        if (withTexts) {
            if (sales)
                rows << QStringLiteral("Refund Method: bank");
            rows << QStringLiteral("Reason: dented") << QStringLiteral("Notes: box kept");
        }
        QCOMPARE(screen->infoRows(), rows);
        // Lines come in the order they were inserted. Quantities keep one decimal even when whole,
        // so 2 reads as 2.0 beside 2.5, and the product names stay as stored in both languages.
        QCOMPARE(screen->lineTexts(),
                 (QStringList{QStringLiteral("Widget — 2.0 x ") + Formatters::amount(15) + QStringLiteral(" — ") + Formatters::amount(30),
                              QStringLiteral("Bolt — 2.5 x ") + Formatters::amount(8.6) + QStringLiteral(" — ") + Formatters::amount(21.5)}));
        QCOMPARE(screen->totalText(), Formatters::amount(51.5));
        QVERIFY(!screen->actionButton()); // a reversed return offers nothing
        s.screenshot((sales ? QStringLiteral("sales-return-detail-") : QStringLiteral("purchase-return-detail-")) + language);
    }

    // The refund method reads as the form offered it; in English the stored word, as it always has.
    void theRefundMethodReadsInTheUserLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("row");
        QTest::newRow("English") << QStringLiteral("en") << QStringLiteral("bank") << QStringLiteral("Refund Method: bank");
        QTest::newRow("Arabic, bank") << QStringLiteral("ar") << QStringLiteral("bank") << QStringLiteral("طريقة الاسترداد: بنكي");
        QTest::newRow("Arabic, cash") << QStringLiteral("ar") << QStringLiteral("cash") << QStringLiteral("طريقة الاسترداد: نقدي");
        QTest::newRow("Arabic, receivable") << QStringLiteral("ar") << QStringLiteral("receivable") << QStringLiteral("طريقة الاسترداد: ذمة");
        // A method without a translation falls back to the stored word, while its label is still
        // translated.
        QTest::newRow("Arabic, a method the form lacks") << QStringLiteral("ar") << QStringLiteral("wallet")
                                                         << QStringLiteral("طريقة الاسترداد: wallet");
    }
    void theRefundMethodReadsInTheUserLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, method);
        QFETCH(QString, row);
        ReturnSession s(language);
        // Only sales returns have this row, so there is no purchase case. With neither reason nor
        // notes, the refund method is the last row expected.
        addReturn(s, true, QStringLiteral("r1"), QStringLiteral("approved"), std::nullopt, std::nullopt, method);
        s.open(path(true, QStringLiteral("r1")));
        ReturnDetailScreen *screen = detail(s);
        QVERIFY(screen);
        QTRY_VERIFY(screen->view().has_value());
        // Row 0 is the date. value(1) gives an empty string when the row is missing, so the
        // comparison fails cleanly instead of reading past the end of the list.
        QCOMPARE(screen->infoRows().value(1), row);
    }

    void unknownReturnShowsNoData_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("sales") << true;
        // Here the id does exist, but among the sales returns; the purchase screen must look in
        // its own table only and find nothing.
        QTest::newRow("purchase: a sales return's id") << false;
    }
    void unknownReturnShowsNoData()
    {
        QFETCH(bool, sales);
        ReturnSession s(QStringLiteral("ar"));
        addReturn(s, true, QStringLiteral("r1"), QStringLiteral("draft"), std::nullopt, std::nullopt);
        s.open(path(sales, sales ? QStringLiteral("nope") : QStringLiteral("r1")));
        ReturnDetailScreen *screen = detail(s);
        QVERIFY(screen);
        // Having no data is a result of the lookup, so it is waited for rather than expected as
        // soon as the screen opens.
        QTRY_VERIFY(screen->showsNoData());
        QCOMPARE(screen->noDataText(), QStringLiteral("لا توجد بيانات"));
    }

    // Draft: approve after asking, then the approved return offers its reversal; reversed, it
    // offers nothing, and the approved list behind it no longer holds it.
    void approveThenReverse_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("language");
        QTest::newRow("sales, English") << true << QStringLiteral("en");
        QTest::newRow("purchase, Arabic") << false << QStringLiteral("ar");
    }
    void approveThenReverse()
    {
        QFETCH(bool, sales);
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        ReturnSession s(language);
        addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("draft"), std::nullopt, std::nullopt);
        // Owner of the list subscription below. It is declared after the session and so is
        // destroyed before it.
        QObject listWatcher;
        if (sales) {
            // The filter is set before the list is watched. The return starts as a draft, so it
            // should enter this list on approval and leave it on reversal: a count of 1, then 0.
            s.scope().notifier(salesReturnStatusFilterProvider)->set(QStringLiteral("approved"));
            s.scope().watch(&listWatcher, salesReturnListProvider, [](const auto &) {});
        } else {
            s.scope().notifier(purchaseReturnStatusFilterProvider)->set(QStringLiteral("approved"));
            s.scope().watch(&listWatcher, purchaseReturnListProvider, [](const auto &) {});
        }
        // A list that has no data counts as 0, so the number may lag behind a step; compare it
        // with QTRY_COMPARE. Both branches convert to int to match the literals it is compared
        // with.
        auto approvedCount = [&]() -> int {
            return sales ? int(s.scope().read(salesReturnListProvider).data.value_or(std::vector<SalesReturn>{}).size())
                         : int(s.scope().read(purchaseReturnListProvider).data.value_or(std::vector<PurchaseReturn>{}).size());
        };
        s.open(path(sales, QStringLiteral("r1")));
        ReturnDetailScreen *screen = detail(s);
        QVERIFY(screen);
        QTRY_VERIFY(screen->actionButton());
        QCOMPARE(screen->actionButton()->label(), arabic ? QStringLiteral("اعتماد المرتجع") : QStringLiteral("Approve Return"));
        QCOMPARE(screen->actionButton()->variant(), VButtonVariant::primary);
        s.screenshot((sales ? QStringLiteral("sales-return-detail-draft-") : QStringLiteral("purchase-return-detail-draft-")) + language);

        // Cancelled: nothing changes and nothing is said.
        screen->actionButton()->click();
        VConfirmDialog *ask = question(s);
        QVERIFY(ask);
        QCOMPARE(ask->headingText()->text(), arabic ? QStringLiteral("اعتماد المرتجع") : QStringLiteral("Approve Return"));
        ask->cancelButton()->click();
        // That nothing happens cannot be polled for, so pending work gets time to run before the
        // store and the toasts are checked.
        test::settle(4);
        QCOMPARE(statusOf(s, sales, QStringLiteral("r1")), QStringLiteral("draft"));
        QVERIFY(s.toasts().isEmpty());

        // The same button is pressed again, which also shows that cancelling leaves the step
        // available.
        screen->actionButton()->click();
        ask = question(s);
        QVERIFY(ask);
        s.screenshotShown(ask, (sales ? QStringLiteral("sales-return-approve-question-") : QStringLiteral("purchase-return-approve-question-"))
                                   + language);
        ask->confirmButton()->click();
        QTRY_VERIFY(s.toasts().contains(arabic ? QStringLiteral("تم اعتماد المرتجع بنجاح") : QStringLiteral("Return approved successfully")));
        // Read without waiting once the toast is there, so this also requires the status to be
        // stored before success is announced.
        QCOMPARE(statusOf(s, sales, QStringLiteral("r1")), QStringLiteral("approved"));
        // The badge can be missing for a while as the screen follows the change, so a missing
        // badge reads as an empty string and the poll goes on instead of dereferencing null.
        QTRY_COMPARE(screen->statusBadge() ? screen->statusBadge()->status() : QString(), QStringLiteral("approved"));
        QTRY_COMPARE(approvedCount(), 1);
        QVERIFY(screen->actionButton());
        QCOMPARE(screen->actionButton()->label(), arabic ? QStringLiteral("عكس المرتجع") : QStringLiteral("Reverse Return"));
        // The reversal is outlined on the screen, and only its confirmation below uses the danger
        // variant; approval is primary.
        QCOMPARE(screen->actionButton()->variant(), VButtonVariant::outlined);
        // From here on the session holds only what the reversal reports.
        s.clearToasts();

        screen->actionButton()->click();
        ask = question(s);
        QVERIFY(ask);
        QCOMPARE(ask->headingText()->text(), arabic ? QStringLiteral("عكس المرتجع") : QStringLiteral("Reverse Return"));
        QCOMPARE(ask->confirmButton()->variant(), VButtonVariant::danger);
        s.screenshotShown(ask, (sales ? QStringLiteral("sales-return-reverse-question-") : QStringLiteral("purchase-return-reverse-question-"))
                                   + language);
        ask->confirmButton()->click();
        QTRY_VERIFY(s.toasts().contains(arabic ? QStringLiteral("تم عكس المرتجع بنجاح") : QStringLiteral("Return reversed successfully")));
        QCOMPARE(statusOf(s, sales, QStringLiteral("r1")), QStringLiteral("reversed"));
        QTRY_VERIFY(!screen->actionButton());
        QTRY_COMPARE(approvedCount(), 0);
        QCOMPARE(s.location(), path(sales, QStringLiteral("r1"))); // the screen stays open
    }

    // A refusal prints as it is: here another device (or a second window) reversed it first.
    void refusalIsShownAsItPrints()
    {
        ReturnSession s;
        addReturn(s, true, QStringLiteral("r1"), QStringLiteral("approved"), std::nullopt, std::nullopt);
        s.open(path(true, QStringLiteral("r1")));
        ReturnDetailScreen *screen = detail(s);
        QVERIFY(screen);
        QTRY_VERIFY(screen->actionButton());
        // Changed in the store after the button has shown, so the screen still offers a step the
        // stored status no longer allows. Done before opening, there would be no button to press.
        // No WHERE is needed, as r1 is the only return.
        s.exec(QStringLiteral("UPDATE sales_returns SET status = 'reversed'"));
        screen->actionButton()->click();
        VConfirmDialog *ask = question(s);
        QVERIFY(ask);
        ask->confirmButton()->click();
        // The refusal rests on the stored status, not on the one the screen loaded, and the toast
        // keeps the exception's type name in front of the message.
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("ReturnValidationException: Only approved sales returns can be reversed")));
    }

    // An approval its sale or invoice no longer has room for is refused in the screen's language,
    // and the return stays a draft. Its lines: 2 Widget, then 2.5 Bolt.
    void approvalPastWhatIsLeftReadsInTheUserLanguage_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("language");
        QTest::addColumn<double>("boltHeld"); // 0: the source lacks it; the source holds 1 Widget otherwise
        QTest::addColumn<QString>("message");
        // The return wants 2 Widget and the invoice holds 1, so the message states the 1; the 5
        // Bolt cover the 2.5 asked for and raise no complaint.
        QTest::newRow("purchase, English, past it") << false << QStringLiteral("en") << 5.0 << QStringLiteral("Widget: only 1 left to give back");
        QTest::newRow("purchase, Arabic, past it") << false << QStringLiteral("ar") << 5.0 << QStringLiteral("Widget: تبقّى 1 فقط للإرجاع");
        // The invoice now holds 5 Widget, enough for the 2 returned, so the first line passes and
        // the second, Bolt, is the one refused.
        QTest::newRow("purchase, English, not on it") << false << QStringLiteral("en") << 0.0 << QStringLiteral("Bolt: not on this invoice");
        QTest::newRow("purchase, Arabic, not on it") << false << QStringLiteral("ar") << 0.0 << QStringLiteral("Bolt: ليس في هذه الفاتورة");
        // A sale's refusal names the line as it was sold.
        QTest::newRow("sales, Arabic, past it") << true << QStringLiteral("ar") << 5.0 << QStringLiteral("Sold item: تبقّى 1 فقط للإرجاع");
        // With no sold line to take a name from, the message uses the name on the return's own
        // line.
        QTest::newRow("sales, Arabic, not on it") << true << QStringLiteral("ar") << 0.0 << QStringLiteral("Bolt: ليس في هذا البيع");
    }
    void approvalPastWhatIsLeftReadsInTheUserLanguage()
    {
        QFETCH(bool, sales);
        QFETCH(QString, language);
        QFETCH(double, boltHeld);
        QFETCH(QString, message);
        ReturnSession s(language);
        // Each entry is product, quantity and unit price. Just one line is at fault per case:
        // Widget is short at 1 when Bolt is held, and ample at 5 when Bolt is missing.
        std::vector<std::tuple<QString, double, double>> held{{ReturnSession::kWidget, boltHeld ? 1.0 : 5.0, 15}};
        if (boltHeld)
            held.emplace_back(ReturnSession::kBolt, boltHeld, 8.6);
        addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("draft"), std::nullopt, std::nullopt);
        // addReturn leaves the return without a source, and approveThenReverse shows that such a
        // return is approved. Linking it to the order or invoice is what gives the approval a
        // limit to check against.
        if (sales) {
            s.addOrder(QStringLiteral("o1"), held);
            s.exec(QStringLiteral("UPDATE sales_returns SET order_id = 'o1'"));
        } else {
            s.addInvoice(QStringLiteral("i1"), QStringLiteral("PI-1"), held);
            s.exec(QStringLiteral("UPDATE purchase_returns SET purchase_invoice_id = 'i1'"));
        }
        QVERIFY(confirmStep(s, sales, QStringLiteral("r1")));
        // On failure this prints the toasts that did appear, which tells a wrong wording from no
        // refusal at all.
        QTRY_VERIFY2(s.toasts().contains(message), qPrintable(s.toasts().join(QStringLiteral(" | "))));
        QCOMPARE(statusOf(s, sales, QStringLiteral("r1")), QStringLiteral("draft"));
    }

    // While the reversal waits for the server, its button shows the ring and takes no press, and
    // a second run asks nothing: the stock moves once.
    void stepRunsOnceWhileItWaits()
    {
        // Declared before the session, so the tenant outlives the session whose requests it
        // answers. The session reaches it through the overridden API settings.
        test::FakeTenant tenant;
        QVERIFY(tenant.start());
        test::FakeReturnEndpoints endpoints(tenant);
        ReturnSession s(QStringLiteral("en"), 1000, {apiSettingsProvider.overrideWithValue(tenant.apiSettings())});
        s.monitor->setOnline(true);
        // A known starting stock for the check below: reversing a sales return takes its 2 Widget
        // out again, 10 - 2 = 8.
        s.exec(QStringLiteral("UPDATE products SET quantity = 10"));
        // The server id 77 marks the return as synced and is the id in the reverse path below.
        addReturn(s, true, QStringLiteral("r1"), QStringLiteral("approved"), std::nullopt, std::nullopt, QStringLiteral("cash"),
                  QStringLiteral("77"));
        const QString reversePath = QStringLiteral("/api/v1/sales-returns/77/reverse");
        // Must come before the step is confirmed; otherwise the reply could arrive and end the
        // step before its busy state is looked at.
        tenant.holdReplies(reversePath);
        ReturnDetailScreen *screen = confirmStep(s, true, QStringLiteral("r1"));
        QVERIFY(screen);
        // Once the request has arrived and its reply is held, the step stays unfinished until the
        // release below, so the checks in between are not a race.
        QVERIFY(tenant.waitForRequests(reversePath));

        QVERIFY(screen->isBusy());
        QVERIFY(screen->actionButton()->isLoading());
        QVERIFY(!screen->actionButton()->canPress());
        // Called directly because the button already refuses a press; this checks the guard in the
        // step itself. The returned task is kept so that it can be awaited at the end.
        auto again = screen->runStep(ReturnDetailScreen::Step::reverse);
        test::settle(3);
        QVERIFY(!s.openModal<VConfirmDialog>());
        // The local stock has moved although the server has not answered yet. A second run would
        // have taken another 2 and left 6.
        QCOMPARE(s.single(QStringLiteral("SELECT quantity FROM products WHERE id = '") + ReturnSession::kWidget + QStringLiteral("'"))
                     .read<double>(u"quantity"),
                 8.0);

        // Lets the waiting reply through so that the step can finish. Checks on the busy state
        // belong above this point.
        tenant.stopHolding();
        tenant.releaseAll();
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("Return reversed successfully")));
        QTRY_VERIFY(!screen->actionButton());
        QVERIFY(!screen->isBusy());
        // Counted after the step has finished, so a second request sent at any time during the
        // wait would show here.
        QCOMPARE(tenant.requestsTo(reversePath).size(), 1);
        // Sees the second run through to its end before the session it was started in goes out of
        // scope.
        QCoro::waitFor(std::move(again));
    }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included below.
// That name follows this file's name, and renaming one means renaming the other.
VELMORA_TEST_MAIN(ReturnDetailScreensTest)
#include "tst_return_detail_screens.moc"
