// The purchase invoice detail screen in a signed-in session against the fake tenant on 127.0.0.1:
// the approval and each way it can end (accepted, refused, unreachable, pressed again), the refresh
// it runs by itself on an invoice without lines, the totals and actions by state, and what a print
// carries.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/pos/data/receipt_builder.h"
#include "features/purchase/data/purchase_invoice_detail_service.h"
#include "features/purchase/ui/screens/purchase_invoice_detail_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_confirm_dialog.h"
#include "../purchase_invoice_session.h"
#include "support/test_main.h"

using namespace velmora;
using namespace velmora::test;

namespace {

// Used both to find the requests the fake tenant received and to count the sync queue entries with
// this endpoint.
const QString kApprove = QStringLiteral("/purchase/invoice/approve");
// Shared by the server error and the dropped connection, which the user sees as the same thing.
// The text promises an automatic approval later, so the rows that expect it also expect one queued
// entry.
const QString kNoConnection = QStringLiteral("لا يوجد اتصال — سيُعتمد تلقائياً عند عودة الشبكة");

} // namespace

// Opens one seeded invoice per test and follows what the user does with it. Each test writes the
// invoice and its lines through the session, opens the screen with open, presses a button or calls
// a method, then compares the screen with what left the program: requests to the fake tenant, rows
// in the sync queue, the stored status and the calls made to the session's pull. Seeding comes
// before open, and an invoice seeded without lines sets off a refresh of its own, so tests that
// count pulls give theirs a line. The print test goes past the screen and asks the service
// directly.
class PurchaseInvoiceDetailScreenTest : public QObject {
    Q_OBJECT

    static PurchaseInvoiceDetailScreen *open(PurchaseInvoiceSession &s, const QString &id)
    {
        s.go(QStringLiteral("/purchase-invoices/") + id);
        auto *screen = qobject_cast<PurchaseInvoiceDetailScreen *>(s.currentScreen());
        // The result of the wait is dropped on purpose: a screen that never finishes loading shows
        // up in the checks of the calling test.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        settle(2);
        return screen;
    }
    // Presses Approve and answers the question yes; waits for the approval to end.
    static void approve(PurchaseInvoiceSession &s, PurchaseInvoiceDetailScreen *screen)
    {
        // A failed QVERIFY returns from this helper only, so the calling test still runs on to its
        // own checks.
        QVERIFY(screen->approveButton());
        screen->approveButton()->click();
        auto *ask = s.waitModal<VConfirmDialog>();
        QVERIFY(ask);
        // The heading is compared with Arabic text; the one test that uses this helper runs its
        // session in Arabic.
        QCOMPARE(ask->headingText()->text(), QStringLiteral("اعتماد الفاتورة"));
        ask->confirmButton()->click();
        // The approving state ends on failure as well as on success, so this wait suits every
        // outcome in the table.
        QTRY_VERIFY(!screen->isApproving());
        settle(2);
    }

private Q_SLOTS:
    // The server can't be asked about an invoice it has no id for. Approve is still offered, but
    // pressing it ends in the toast before the question is put, and nothing is sent or queued.
    void withoutAServerIdTheApprovalSaysWhy()
    {
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("draft"), 100, 0, QStringLiteral("none"), std::nullopt);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), std::nullopt, 2, 50);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        QVERIFY(screen->approveButton());
        screen->approveButton()->click();
        // The toast is waited for first. Once it is there the press has been dealt with, and the
        // checks that nothing else happened mean something.
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("الفاتورة لم تُزامَن مع السيرفر بعد — يرجى الانتظار ومحاولة المزامنة أولاً")));
        QVERIFY(s.openModals<VConfirmDialog>().isEmpty());
        QVERIFY(s.sent(kApprove).isEmpty());
        QCOMPARE(s.queued(kApprove), 0);
    }

    // The outcomes fall into three groups. A 200 stores approved; a 422 is a final answer, so its
    // body is shown and nothing is queued; a 500 or a dropped connection leaves the draft as it is
    // and queues the approval for later.
    void theApprovalEnds_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("queued");
        QTest::newRow("accepted, a number id") << "55" << 200 << "تم اعتماد الفاتورة" << "approved" << 0;
        QTest::newRow("accepted, a text id") << "S-9" << 200 << "تم اعتماد الفاتورة" << "approved" << 0;
        QTest::newRow("refused") << "55" << 422 << "فشل الاعتماد: {\"message\":\"Period closed\"}" << "draft" << 0;
        QTest::newRow("server error") << "55" << 500 << kNoConnection << "draft" << 1;
        QTest::newRow("no answer") << "55" << 0 << kNoConnection << "draft" << 1;
    }
    void theApprovalEnds()
    {
        QFETCH(QString, serverId);
        QFETCH(int, status);
        QFETCH(QString, toast);
        QFETCH(QString, stored);
        QFETCH(int, queued);
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        // A status of 200 changes nothing here and uses the answer the session starts with. Only
        // the 422 gets a body, because the toast quotes it.
        if (status == 0) {
            s.approveAnswer.drop = true;
        } else if (status != 200) {
            s.approveAnswer = ScriptedResponse::text(status, status == 422 ? QByteArray("{\"message\":\"Period closed\"}") : QByteArray());
        }
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("draft"), 100, 0, QStringLiteral("none"), serverId);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), std::nullopt, 2, 50);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        if (status == 200)
            s.screenshot(QStringLiteral("purchase-invoice-detail-draft-ar"));
        approve(s, screen);
        // On failure the message lists the toasts that did appear.
        QTRY_VERIFY2(s.toasts().contains(toast), qPrintable(s.toasts().join(QStringLiteral(" | "))));
        QVERIFY(!s.sent(kApprove).isEmpty());
        // A body that is not valid JSON becomes a null value and fails the comparison below.
        const Json body = s.sent(kApprove).front().json().value_or(Json());
        bool whole = false;
        // The id is sent as a number when the whole text is one, otherwise as text: "55" gives
        // {"id": 55} and "S-9" gives {"id": "S-9"}.
        const qlonglong number = serverId.toLongLong(&whole);
        Json expected = Json::object();
        if (whole)
            expected["id"] = number;
        else
            expected["id"] = serverId.toStdString();
        // The whole body is compared, so an extra key fails as well as a wrong id.
        QVERIFY2(body == expected, body.dump().c_str());
        QCOMPARE(s.text(QStringLiteral("SELECT status FROM purchase_invoices WHERE id = 'inv-1'")), stored);
        QCOMPARE(s.queued(kApprove), queued);
        if (queued) {
            // The queue count was just found to be 1, so taking the front row is valid. The entry
            // points to the local id inv-1, while its payload has to equal the body already sent,
            // with the server id in it.
            const auto entry = s.rows(QStringLiteral("SELECT entity_type, entity_id, operation, method, priority, payload FROM sync_queue WHERE endpoint = ?"),
                                      {kApprove});
            QCOMPARE(entry.front().read<QString>(u"entity_type"), QStringLiteral("purchase_invoice"));
            QCOMPARE(entry.front().read<QString>(u"entity_id"), QStringLiteral("inv-1"));
            QCOMPARE(entry.front().read<QString>(u"operation"), QStringLiteral("update"));
            QCOMPARE(entry.front().read<QString>(u"method"), QStringLiteral("POST"));
            QCOMPARE(entry.front().read<qint64>(u"priority"), qint64(1));
            QVERIFY(parseJson(entry.front().read<QString>(u"payload")).value_or(Json()) == body);
            // A second press that fails the same way queues nothing more.
            const qsizetype before = s.sent(kApprove).size();
            approve(s, screen);
            // The second press must really reach the server again, so the request count has to
            // grow. Only then does a queue still at 1 show that the entry was not doubled.
            QTRY_VERIFY(s.sent(kApprove).size() > before);
            QCOMPARE(s.queued(kApprove), 1);
        }
        // Approval swaps the buttons: Print appears and Approve goes. In the other outcomes
        // Approve stays, so the user can try again. The first check is retried because the screen
        // may need a moment to follow the stored status.
        if (stored == u"approved") {
            QTRY_VERIFY(screen->printButton());
            QVERIFY(!screen->approveButton());
        } else {
            QVERIFY(screen->approveButton());
        }
    }

    void anInvoiceWithoutLinesIsRefreshedOnce()
    {
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-bare"), QStringLiteral("PI-7"), QStringLiteral("approved"), 30, 30, QStringLiteral("none"), QStringLiteral("70"));
        s.invoice(QStringLiteral("inv-full"), QStringLiteral("PI-8"), QStringLiteral("approved"), 30, 30, QStringLiteral("none"), QStringLiteral("80"));
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-full"), QStringLiteral("p-1"), std::nullopt, 1, 30);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-bare"));
        QVERIFY(screen);
        // The whole list is compared, so this asks for exactly one pull, and of purchase invoices.
        QTRY_COMPARE(s.pull->calls, QStringList{QStringLiteral("entity:purchase_invoices")});
        QTRY_VERIFY(!screen->isRefreshing());
        // The pull brings no lines here, so the list is still empty after it. That must not start
        // another refresh by itself.
        QVERIFY(screen->showsNoLines());
        s.screenshot(QStringLiteral("purchase-invoice-detail-no-lines-en"));
        // The button under the empty list refreshes again.
        screen->refreshLinesButton()->click();
        QTRY_COMPARE(s.pull->calls.size(), 2);

        // Cleared so that the second invoice, which has a line, is counted from zero.
        s.pull->calls.clear();
        PurchaseInvoiceDetailScreen *other = open(s, QStringLiteral("inv-full"));
        QVERIFY(other);
        // Gives an unwanted refresh time to start before its absence is checked.
        settle(3);
        QVERIFY(s.pull->calls.isEmpty());
    }

    void aSecondRefreshWhileOneRunsDoesNothing()
    {
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 30, 30);
        // The line keeps the screen from refreshing by itself, which would add to the count at the
        // end.
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), std::nullopt, 1, 30);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        screen->_forceRefresh();
        // The flag has to be up as soon as the call returns, because the second call is turned
        // away by it.
        QVERIFY(screen->isRefreshing());
        screen->_forceRefresh();
        QTRY_VERIFY(!screen->isRefreshing());
        QCOMPARE(s.pull->calls.size(), 1);
    }

    void pullingDownFromTheTopRefreshes()
    {
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 30, 30);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), std::nullopt, 1, 30);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        QWidget *content = screen->content();
        QVERIFY(content);
        // The drag starts 20 pixels below the top edge, in the middle of the width.
        const QPoint from(content->width() / 2, 20);
        // A short drag does nothing; a long one refreshes once.
        QTest::mousePress(content, Qt::LeftButton, {}, from);
        QTest::mouseMove(content, from + QPoint(0, PurchaseInvoiceDetailScreen::pullToRefreshDistance / 2), 10);
        QTest::mouseRelease(content, Qt::LeftButton, {}, from + QPoint(0, PurchaseInvoiceDetailScreen::pullToRefreshDistance / 2));
        settle(2);
        QVERIFY(s.pull->calls.isEmpty());
        QTest::mousePress(content, Qt::LeftButton, {}, from);
        // The pointer moves in thirds of the distance, reaching it at step 3 and going on to 4/3.
        // Moves past the threshold and the release together must still make a single refresh.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(content, from + QPoint(0, PurchaseInvoiceDetailScreen::pullToRefreshDistance * step / 3), 10);
        QTest::mouseRelease(content, Qt::LeftButton, {}, from + QPoint(0, PurchaseInvoiceDetailScreen::pullToRefreshDistance * 4 / 3));
        QTRY_COMPARE(s.pull->calls.size(), 1);
    }

    // The total is 100 in each row, so the remaining amount is 100 - paid: 120 paid gives -20.00
    // and 40 gives 60.00. It is emphasised only while something is owed. Return and Print belong
    // to approved invoices, a full return takes Return away, and a draft has Approve alone.
    void totalsAndActionsFollowTheState_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("returnStatus");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<bool>("emphasised");
        QTest::addColumn<QString>("buttons"); // r: return, p: print, a: approve
        QTest::addColumn<QString>("badge");
        QTest::newRow("overpaid, not emphasised") << "approved" << "none" << 120.0 << 0.0 << "-20.00" << false << "rp" << "";
        QTest::newRow("owed, emphasised") << "approved" << "partial" << 40.0 << 5.0 << "60.00" << true << "rp" << "Partially returned";
        // Adding these parts as doubles can land a hair off 100. The remaining amount must still
        // read 0.00 and must not count as owed.
        QTest::newRow("paid in parts added as doubles") << "approved" << "none" << 0.08 + 89.32 + 10.6 << 0.0 << "0.00" << false << "rp" << "";
        QTest::newRow("fully returned: print only") << "approved" << "full" << 100.0 << 0.0 << "0.00" << false << "p" << "Fully returned";
        QTest::newRow("draft") << "draft" << "none" << 0.0 << 0.0 << "100.00" << true << "a" << "";
        QTest::newRow("reversed: no action") << "reversed" << "none" << 0.0 << 0.0 << "100.00" << true << "" << "";
        QTest::newRow("cancelled: no action") << "cancelled" << "none" << 0.0 << 0.0 << "100.00" << true << "" << "";
    }
    void totalsAndActionsFollowTheState()
    {
        QFETCH(QString, status);
        QFETCH(QString, returnStatus);
        QFETCH(double, paid);
        QFETCH(double, discount);
        QFETCH(QString, remaining);
        QFETCH(bool, emphasised);
        QFETCH(QString, buttons);
        QFETCH(QString, badge);
        PurchaseInvoiceSession s({});
        // The remaining amount counts from the stored total, not from its parts: without a
        // discount 90 + 15 is 105, yet the rows expect figures based on 100.
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), status, 100, paid, returnStatus, QStringLiteral("5"), QStringLiteral("sup-1"),
                  90, 15, discount, QStringLiteral("Deliver to the back door"), false);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), QStringLiteral("v-1"), 2, 45);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        // value(0) gives an empty string while no lines are loaded, so the retry can't run out of
        // range. The quantity shows one decimal place and the money two: 2.0 × 45.00 = 90.00.
        QTRY_COMPARE(screen->lineTexts().value(0), QStringLiteral("Rice (Large) — 2.0 × 45.00 — 90.00"));
        const auto &rows = screen->totalRows();
        QCOMPARE(rows.back().label, QStringLiteral("Remaining Amount"));
        QCOMPARE(rows.back().value, remaining);
        QCOMPARE(rows.back().emphasised, emphasised);
        // The discount has a row of its own only when it is above zero.
        const bool hasDiscount = std::any_of(rows.begin(), rows.end(), [](const auto &r) { return r.label == u"Discount"; });
        QCOMPARE(hasDiscount, discount > 0);
        // The letters are always added in the order r, p, a, so one comparison proves both which
        // buttons are there and which are not.
        QString shown;
        if (screen->returnButton())
            shown += u'r';
        if (screen->printButton())
            shown += u'p';
        if (screen->approveButton())
            shown += u'a';
        QCOMPARE(shown, buttons);
        QCOMPARE(screen->returnBadgeText(), badge);
        QVERIFY(screen->showsPendingSync());
        if (returnStatus == u"partial")
            s.screenshot(QStringLiteral("purchase-invoice-detail-en"));
        // Reversed has a label of its own, while cancelled is shown as the stored word.
        if (status == u"reversed")
            QCOMPARE(screen->statusText(), QStringLiteral("Reversed"));
        if (status == u"cancelled")
            QCOMPARE(screen->statusText(), QStringLiteral("cancelled"));
    }

    // Each figure is money at the shop's places, rounded from the decimal it stands for: 0.285 is
    // stored as a double a hair below it, and still reads 0.29.
    void theTotalsAreMoneyAtTheShopsPlaces_data()
    {
        QTest::addColumn<int>("places");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QStringList>("values"); // subtotal, tax, total, paid, remaining
        // The remaining amount agrees with the rounded figures beside it. In the second row 1.0005
        // reads 1.001, and 1.001 - 0.500 = 0.501.
        QTest::newRow("half a cent, two places") << 2 << 0.285 << 0.0 << QStringList{"0.29", "0.00", "0.29", "0.00", "0.29"};
        QTest::newRow("half a thousandth, three places") << 3 << 1.0005 << 0.5 << QStringList{"1.001", "0.000", "1.001", "0.500", "0.501"};
    }
    void theTotalsAreMoneyAtTheShopsPlaces()
    {
        QFETCH(int, places);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QStringList, values);
        PurchaseInvoiceSession s({});
        // The number of places is set before the screen opens, so the totals are built with it.
        s.basePlaces(places);
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), total, paid);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        QTRY_VERIFY(!screen->totalRows().empty());
        // The values are compared as a whole list, which also fixes the order of the rows and
        // leaves no room for a discount row.
        QStringList shown;
        for (const auto &row : screen->totalRows())
            shown << row.value;
        QCOMPARE(shown, values);
    }

    void theReturnButtonOpensTheReturn()
    {
        PurchaseInvoiceSession s({.language = QStringLiteral("ar")});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 100, 0);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), QStringLiteral("v-empty"), 1, 100);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        // A variant with an empty name shows no chip.
        QTRY_COMPARE(screen->lineTexts().value(0), QStringLiteral("Rice — 1.0 × 100.00 — 100.00"));
        s.screenshot(QStringLiteral("purchase-invoice-detail-ar"));
        QVERIFY(screen->returnButton());
        screen->returnButton()->click();
        // The return form learns which invoice it is for from the page's extra map, not from the
        // path, so the key checked next is part of the agreement between the two screens.
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/returns/purchase/create"));
        QCOMPARE(s.router().currentPage()->extra.toMap().value(QStringLiteral("purchase_invoice_id")).toString(), QStringLiteral("inv-1"));
    }

    // The rows come from the session class, which also defines the columns fetched below.
    void linesNameTheProductInTheProgramsLanguage_data() { PurchaseInvoiceSession::productNameRows(); }
    void linesNameTheProductInTheProgramsLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, arabicName);
        QFETCH(QString, shown);
        PurchaseInvoiceSession s({.language = language});
        // NULLIF stores an empty name as NULL, so such a row stands for a product with no Arabic
        // name at all.
        s.exec(QStringLiteral("UPDATE products SET name_ar = NULLIF(?, '') WHERE id = 'p-1'"), {arabicName});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 100, 0);
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), std::nullopt, 1, 100);
        PurchaseInvoiceDetailScreen *screen = open(s, QStringLiteral("inv-1"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->lineTexts().value(0), shown + QStringLiteral(" — 1.0 × 100.00 — 100.00"));
    }

    // The label depends on whether the payment covers the total of 100: 100 and 120 give cash, 40
    // and 0 give credit. The parts added as doubles must count as full payment even if their sum
    // falls a hair short.
    void aPrintCarriesTheInvoice_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("label");
        QTest::newRow("paid in full") << 100.0 << "cash";
        QTest::newRow("overpaid") << 120.0 << "cash";
        QTest::newRow("paid in parts added as doubles") << 0.08 + 89.32 + 10.6 << "cash";
        QTest::newRow("paid in part") << 40.0 << "credit";
        QTest::newRow("unpaid") << 0.0 << "credit";
    }
    void aPrintCarriesTheInvoice()
    {
        QFETCH(double, paid);
        QFETCH(QString, label);
        PurchaseInvoiceSession s({});
        s.invoice(QStringLiteral("inv-1"), QStringLiteral("PI-1"), QStringLiteral("approved"), 100, paid, QStringLiteral("none"), QStringLiteral("5"),
                  QStringLiteral("sup-2"), 90, 10, 0);
        // The figures add up: 2.75 × 20 = 55, plus 35 is the subtotal of 90, and 10 tax makes 100.
        s.line(QStringLiteral("l-1"), QStringLiteral("inv-1"), QStringLiteral("p-1"), QStringLiteral("v-1"), 2.75, 20);
        s.line(QStringLiteral("l-2"), QStringLiteral("inv-1"), QStringLiteral("p-gone"), std::nullopt, 1, 35);
        auto service = s.scope().read(purchaseInvoiceDetailServiceProvider);
        // waitFor runs the event loop until the coroutine ends, so the test can use its result
        // like that of a plain call.
        const std::optional<PurchaseInvoice> invoice = QCoro::waitFor(service->invoice(QStringLiteral("inv-1")));
        QVERIFY(invoice);
        const ReceiptData receipt = QCoro::waitFor(service->receipt(*invoice, ReceiptLabels::english(), false));
        QCOMPARE(receipt.paymentMethodLabel, label);
        QCOMPARE(receipt.receiptNumber, QStringLiteral("PI-1"));
        // A purchase has no customer, so the supplier's name takes that place on the receipt.
        QCOMPARE(receipt.customerName, std::optional<QString>(QStringLiteral("بيت التوريد")));
        QCOMPARE(receipt.currencySymbol, QString());
        // Money is given in minor units here: 10000 is 100.00 and 1000 is the tax of 10.00.
        QCOMPARE(receipt.grandTotal, Money::fromMinor(10000));
        QCOMPARE(receipt.totalTax, Money::fromMinor(1000));
        QCOMPARE(receipt.items.size(), size_t(2));
        // A set is used because the order of the items is not part of the check. The size was
        // compared first, so both indexes exist. The variant is joined to the product name, and a
        // missing product shows its id.
        QSet<QString> names{receipt.items[0].name, receipt.items[1].name};
        QCOMPARE(names, (QSet<QString>{QStringLiteral("Rice — Large"), QStringLiteral("p-gone")}));
        for (const ReceiptItem &item : receipt.items)
            if (item.name == u"Rice — Large")
                QCOMPARE(item.quantity, 2.75);
    }
};

// As the test class is declared in this .cpp, the moc file included below has to follow it.
VELMORA_TEST_MAIN(PurchaseInvoiceDetailScreenTest)
#include "tst_purchase_invoice_detail_screen.moc"
