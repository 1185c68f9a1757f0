// One voucher's page in the signed-in shell: its head, details, lines table and totals, the
// actions its status offers, and what an approval, a dismissed question and a deletion do.
#include "../voucher_ui_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/voucher_colors.h"
#include "features/vouchers/ui/screens/voucher_detail_screen.h"
#include "features/vouchers/ui/screens/voucher_list_screen.h"
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"
#include "features/vouchers/ui/widgets/voucher_action_buttons.h"
#include "features/vouchers/ui/widgets/voucher_card.h"
#include "features/vouchers/ui/widgets/voucher_reversal_link_banner.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_text.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::VoucherRow;
using test::VoucherSession;

namespace {

// Goes to the voucher's route and waits for the page to reach one of its two end states. Null
// means the screen did not appear or the wait ran out, so callers check the result before using
// it. A page without a voucher is still returned; noSuchVoucher relies on that.
VoucherDetailScreen *openDetail(VoucherSession &s, const QString &id)
{
    s.f->go(QStringLiteral("/vouchers/") + id);
    auto *detail = s.screen<VoucherDetailScreen>();
    // The null test has to come first, because the lambda dereferences the pointer. Accepting the
    // empty state as well lets an unknown id end the wait at once instead of running into the
    // timeout.
    if (!detail || !QTest::qWaitFor([detail] { return detail->currentBody() == detail->content() || detail->currentBody() == detail->emptyState(); }))
        return nullptr;
    test::settle();
    return detail;
}

// Gives a braced list of rows a type. The streaming operator of a test row cannot deduce one from
// bare braces, and the value's type has to match the QList<QStringList> declared for the column.
QList<QStringList> rowsOf(std::initializer_list<QStringList> rows)
{
    return QList<QStringList>(rows);
}

} // namespace

// Every test builds its own VoucherSession, so stored rows and router state do not carry over from
// one to the next. Qt Test pairs a slot ending in _data with the test of the same name and runs
// that test once per row.
class VoucherDetailScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cells of a row are account, debit, credit and line description. A zero amount is
    // expected as a dash, while a line without a description gives an empty string.
    void aDraft_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QString>("itemsTitle");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("en") << "en" << QStringList{"Draft"} << "Voucher Items (3)"
                            << rowsOf({{"Rent", "1,250.00", "-", "Expense recorded"},
                                       {"Cash box", "-", "1,250.00", ""},
                                       {"Suspense", "-", "-", ""}})
                            << QStringList{"Approve", "Delete"};
        // The stored line text "Expense recorded" is expected in Arabic, while account names,
        // amounts and dashes stay exactly as in the English row.
        QTest::newRow("ar") << "ar" << QStringList{"مسودة"} << "بنود القيد (3)"
                            << rowsOf({{"Rent", "1,250.00", "-", "تسجيل مصروف"}, {"Cash box", "-", "1,250.00", ""}, {"Suspense", "-", "-", ""}})
                            << QStringList{"اعتماد", "حذف"};
    }
    void aDraft()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, head);
        QFETCH(QString, itemsTitle);
        QFETCH(QList<QStringList>, rows);
        QFETCH(QStringList, buttons);
        VoucherSession s(language, false, 420, 900);
        const auto t = s.tables();
        // The description reads like a reversal's, but no reverseOf is set. The text must
        // therefore be translated from its wording alone, and the page must still show no banner.
        // No status is given either: the test counts on the row being a draft by default.
        t.voucher({.id = "v1", .number = "PV-00012", .type = "PV", .total = 1250, .description = QStringLiteral("Reversal of PV-00003")});
        t.item("v1", "rent", "Rent", 1250, 0, QStringLiteral("Expense recorded"));
        t.item("v1", "cash", "Cash box", 0, 1250);
        // With nothing on either side this line still counts towards the 3 in the title, shows a
        // dash in both columns and adds nothing to the totals.
        t.item("v1", "suspense", "Suspense", 0, 0);
        auto *detail = openDetail(s, "v1");
        QVERIFY(detail);
        QCOMPARE(detail->appBar()->title(), language == u"ar" ? QStringLiteral("تفاصيل القيد") : QStringLiteral("Voucher Detail"));
        QCOMPARE(detail->headLabels(), head);
        QCOMPARE(detail->itemsTitle(), itemsTitle);
        QCOMPARE(detail->itemRows(), rows);
        // The extra parentheses keep the comma inside the braces from being read as a separator
        // between macro arguments.
        QCOMPARE(detail->totalsTexts(), (QStringList{"1,250.00", "1,250.00"}));
        // Debits 1250 + 0 + 0 equal credits 0 + 1250 + 0, so the totals take the balanced colour.
        QCOMPARE(detail->totalsColor(), VoucherColors::green);
        QCOMPARE(detail->actionButtons()->shownLabels(), buttons);
        QVERIFY(!detail->banner()); // a draft links nothing
        // infoValue finds a field by its label in the current language, so the English labels work
        // in the English run alone.
        if (language == u"en") {
            QCOMPARE(detail->infoValue("Voucher #"), QStringLiteral("PV-00012"));
            QCOMPARE(detail->infoValue("Voucher Type"), QStringLiteral("Payment"));
            QCOMPARE(detail->infoValue("Voucher Status"), QStringLiteral("Draft"));
            QCOMPARE(detail->infoValue("Description"), QStringLiteral("Reversal of PV-00003"));
            QCOMPARE(detail->infoValue("Total Amount"), QStringLiteral("1,250.00"));
        } else {
            // The phrase is translated, but the voucher number inside it must come through
            // unchanged.
            QCOMPARE(detail->infoValue(QStringLiteral("الوصف")), QStringLiteral("عكس PV-00003"));
        }
        s.f->screenshot(QStringLiteral("detail-draft-") + language);
    }

    void totals_data()
    {
        QTest::addColumn<QList<double>>("debits");
        QTest::addColumn<QList<double>>("credits");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("balanced");
        // The gap of 0.005 is tolerated although the sums are not equal. 99.995 also prints as
        // 100.00, so a reader sees two equal figures in the balanced colour.
        QTest::newRow("apart by less than a cent") << QList<double>{100} << QList<double>{99.995} << QStringList{"100.00", "100.00"} << true;
        // Here the gap is 0.01, which already counts as unbalanced. Together with the row above,
        // this puts the tolerance between half a cent and one cent.
        QTest::newRow("apart by a cent") << QList<double>{100} << QList<double>{99.99} << QStringList{"100.00", "99.99"} << false;
        // Two empty sums are equal, so a voucher without lines is shown as balanced, with zeros
        // rather than blanks.
        QTest::newRow("no lines") << QList<double>{} << QList<double>{} << QStringList{"0.00", "0.00"} << true;
    }
    void totals()
    {
        QFETCH(QList<double>, debits);
        QFETCH(QList<double>, credits);
        QFETCH(QStringList, texts);
        QFETCH(bool, balanced);
        VoucherSession s(QStringLiteral("en"), false);
        const auto t = s.tables();
        // The voucher row is the same in every run while the expected totals differ, so the totals
        // have to be summed from the lines and not taken from the voucher.
        t.voucher({.id = "v1", .number = "JV-00001"});
        for (double d : debits)
            t.item("v1", "a", "A", d, 0);
        for (double c : credits)
            t.item("v1", "b", "B", 0, c);
        auto *detail = openDetail(s, "v1");
        QVERIFY(detail);
        QCOMPARE(detail->totalsTexts(), texts);
        QCOMPARE(detail->totalsColor(), balanced ? VoucherColors::green : VoucherColors::red);
        // One debit and one credit give "Voucher Items (2)"; the row without lines gives "Voucher
        // Items (0)".
        QCOMPARE(detail->itemsTitle(), QStringLiteral("Voucher Items (%1)").arg(debits.size() + credits.size()));
    }

    // The head labels and the status among the details are separate expectations, because a link
    // to another voucher changes the head but not the stored status.
    void headAndActions_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<bool>("reversal");
        QTest::addColumn<QStringList>("head");
        QTest::addColumn<QString>("detailsStatus");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("approved") << "approved" << false << false << QStringList{"Approved"} << "Approved" << QStringList{"Reverse"};
        // Although approved, a reversal offers no button at all, so it cannot itself be reversed
        // from this page.
        QTest::newRow("a reversal") << "approved" << false << true << QStringList{"Approved", "Reversal Entry"} << "Approved"
                                    << QStringList{};
        // The link turns the head into "Reversed", while the details keep the stored status. The
        // next row has the same status without the link and reads "Cancelled" in both places.
        QTest::newRow("a reversed original") << "cancelled" << true << false << QStringList{"Reversed"} << "Cancelled" << QStringList{};
        QTest::newRow("cancelled") << "cancelled" << false << false << QStringList{"Cancelled"} << "Cancelled" << QStringList{};
    }
    void headAndActions()
    {
        QFETCH(QString, status);
        QFETCH(bool, reversed);
        QFETCH(bool, reversal);
        QFETCH(QStringList, head);
        QFETCH(QString, detailsStatus);
        QFETCH(QStringList, buttons);
        VoucherSession s(QStringLiteral("en"), false);
        const auto t = s.tables();
        // Stored in every run so that the banner of a reversal can turn the id "orig" into the
        // number RV-00007.
        t.voucher({.id = "orig", .number = "RV-00007", .type = "RV", .status = "cancelled", .reversedBy = QStringLiteral("rev")});
        // Both arms of each conditional are spelled as std::optional<QString>, since a QString and
        // std::nullopt have no common type.
        t.voucher({.id = "v1", .number = "RV-00008", .type = "RV", .status = status, .total = 10,
                   .reverseOf = reversal ? std::optional<QString>(QStringLiteral("orig")) : std::nullopt,
                   .reversedBy = reversed ? std::optional<QString>(QStringLiteral("rev")) : std::nullopt});
        t.item("v1", "a", "A", 10, 0);
        t.item("v1", "b", "B", 0, 10);
        auto *detail = openDetail(s, "v1");
        QVERIFY(detail);
        QCOMPARE(detail->headLabels(), head);
        QCOMPARE(detail->infoValue("Voucher Status"), detailsStatus);
        QCOMPARE(detail->actionButtons()->shownLabels(), buttons);
        // A link in either direction brings up the banner; the two rows without a link must have
        // none.
        QCOMPARE(detail->banner() != nullptr, reversed || reversal);
        if (reversal) {
            // Polled, because the linked voucher's number may arrive after the page's own content
            // is shown.
            QTRY_COMPARE(detail->banner()->text(), QStringLiteral("Reversal of RV-00007"));
            QVERIFY(detail->banner()->hasChevron());
            detail->banner()->tap();
            test::settle(2);
            QCOMPARE(s.f->router().currentLocation(), QStringLiteral("/vouchers/orig"));
            QCOMPARE(s.f->router().pages().size(), 2);
        }
        // No row sets both links, so the page left by the tap above is not used again here.
        // Without a stored number to show, the banner falls back to the linked id behind a hash
        // sign.
        if (reversed) // the reversal is not stored here
            QTRY_COMPARE(detail->banner()->text(), QStringLiteral("Reversed by #rev"));
    }

    // The server numbers and approves a draft while its detail is open: the page follows the
    // stored row, not the first read, and offers what the approved voucher allows.
    void followsItsStoredRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("numberLabel");
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("approved");
        QTest::addColumn<QString>("reverse");
        QTest::newRow("en") << "en" << "Voucher #" << "Draft" << "Approved" << "Reverse";
        QTest::newRow("ar") << "ar" << "رقم القيد" << "مسودة" << "معتمد" << "عكس";
    }
    void followsItsStoredRow()
    {
        QFETCH(QString, language);
        QFETCH(QString, numberLabel);
        QFETCH(QString, draft);
        QFETCH(QString, approved);
        QFETCH(QString, reverse);
        VoucherSession s(language, false);
        const auto t = s.tables();
        t.voucher({.id = "v1", .number = "VCH-2026-00001", .type = "RV", .total = 6.9, .synced = false});
        t.item("v1", "cash", "Main cash", 6.9, 0);
        t.item("v1", "ar", "Accounts receivable", 0, 6.9);
        auto *detail = openDetail(s, "v1");
        QVERIFY(detail);
        QCOMPARE(detail->infoValue(numberLabel), QStringLiteral("VCH-2026-00001"));
        QCOMPARE(detail->headLabels(), QStringList{draft});

        // Written as the pull writes a voucher the server took, telling the table's watchers.
        t.exec(QStringLiteral("UPDATE vouchers SET voucher_number = 'RV-1019', status = 'approved', synced = 1, "
                              "server_id = '1019' WHERE id = 'v1'"));
        // The wait is on the number alone. The checks after it do not poll, so number, status and
        // synced flag have to reach the page together from the one UPDATE.
        QTRY_COMPARE(detail->infoValue(numberLabel), QStringLiteral("RV-1019"));
        QCOMPARE(detail->headLabels(), QStringList{approved});
        QCOMPARE(detail->infoValue(language == u"en" ? QStringLiteral("Voucher Status") : QStringLiteral("حالة القيد")), approved);
        QCOMPARE(detail->shown()->voucher.synced, true);
        QCOMPARE(detail->actionButtons()->shownLabels(), QStringList{reverse});
        // The update touches the voucher's row only, and the refreshed page must still hold both
        // of its lines.
        QCOMPARE(detail->itemRows().size(), 2);
    }

    // Offline, the approval is the device's own: the page reads the voucher again and offers the
    // reversal. A question dismissed outside its buttons changes nothing.
    void approveOffline()
    {
        VoucherSession s(QStringLiteral("en"), false);
        const auto t = s.tables();
        // Approving posts to accounts, so the ones named by the lines below have to exist first;
        // the cash balance is read back at the end.
        test::addVoucherChart(t);
        t.voucher({.id = "v1", .number = "RV-00001", .type = "RV", .total = 80});
        t.item("v1", "cash", "Cash box", 80, 0);
        t.item("v1", "sales", "Sales", 0, 80);
        auto *detail = openDetail(s, "v1");
        QVERIFY(detail);

        detail->actionButtons()->approveButton()->click();
        auto *dialog = s.openModal<ConfirmActionDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Approve Voucher"));
        QCOMPARE(dialog->confirmColor(), VoucherColors::green);
        s.f->screenshot(QStringLiteral("detail-confirm-approve-en"));
        VModalLayer::of(dialog)->dismiss();
        test::settle(2);
        // Besides the unchanged status, both buttons must be enabled again. One left disabled by
        // the dismissed question would block the second attempt below.
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("draft"));
        QVERIFY(detail->actionButtons()->approveButton()->isEnabled());
        QVERIFY(detail->actionButtons()->deleteButton()->isEnabled());

        detail->actionButtons()->approveButton()->click();
        // The first dialog was dismissed, so the pointer is fetched anew before its button is
        // used.
        dialog = s.openModal<ConfirmActionDialog>();
        QVERIFY(dialog);
        dialog->confirmButton()->click();
        QTRY_COMPARE(detail->headLabels(), QStringList{"Approved"});
        QCOMPARE(detail->actionButtons()->shownLabels(), QStringList{"Reverse"});
        QCOMPARE(s.toast(), QStringLiteral("Voucher approved successfully"));
        // Read from the table rather than the page, to show that approval moved money and not just
        // the status: the cash line's debit of 80 makes the balance 80.
        const auto balance = t.rows(QStringLiteral("SELECT current_balance FROM accounts WHERE id = 'cash'")).at(0);
        QCOMPARE(balance.read<double>(u"current_balance"), 80.0);
    }

    void deleteReturnsToTheList()
    {
        VoucherSession s(QStringLiteral("en"), false);
        const auto t = s.tables();
        t.voucher({.id = "v1", .number = "JV-00001", .total = 5});
        // The list puts the newest first, and this date has to be later than the default one of v1
        // for v2 to be the card at index 0.
        t.voucher({.id = "v2", .number = "JV-00002", .date = QDateTime(QDate(2026, 3, 8), QTime(9, 0)), .total = 7});
        t.item("v2", "a", "A", 7, 0);
        // Starts from the list instead of openDetail, so that the detail is opened by a card and
        // the deletion has a list to return to.
        s.f->go(QStringLiteral("/vouchers"));
        auto *list = s.screen<VoucherListScreen>();
        QVERIFY(list);
        QTRY_COMPARE(list->shownCards().size(), 2);
        list->shownCards().at(0)->tap();
        VoucherDetailScreen *detail = nullptr;
        // The screen is looked up again on each poll. Waiting for shown() as well matters, because
        // the page can exist before its voucher has been read, and the buttons are used next.
        QTRY_VERIFY((detail = s.screen<VoucherDetailScreen>()) && detail->shown());
        QCOMPARE(detail->voucherId(), QStringLiteral("v2"));
        detail->actionButtons()->deleteButton()->click();
        auto *dialog = s.openModal<ConfirmActionDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), QStringLiteral("Are you sure you want to delete this voucher? This action cannot be undone."));
        dialog->confirmButton()->click();
        QTRY_COMPARE(s.f->router().currentLocation(), QStringLiteral("/vouchers"));
        QCOMPARE(s.toast(), QStringLiteral("Voucher deleted successfully"));
        list = s.screen<VoucherListScreen>();
        QTRY_COMPARE(list->shownCards().size(), 1);
        QCOMPARE(list->shownCards().at(0)->voucher().id, QStringLiteral("v1"));
        // The lines must go with their voucher. v2 was given one above; without it this query
        // would be empty even before the deletion.
        QVERIFY(t.rows(QStringLiteral("SELECT id FROM voucher_items WHERE voucher_id = 'v2'")).empty());
    }

    void noSuchVoucher()
    {
        VoucherSession s(QStringLiteral("ar"), false);
        auto *detail = openDetail(s, "missing");
        QVERIFY(detail);
        QCOMPARE(detail->currentBody(), detail->emptyState());
        QCOMPARE(detail->emptyState()->titleText()->text(), QStringLiteral("لا توجد قيود"));
        // Without a voucher there is no button row at all, so code that reads actionButtons() has
        // to know that a voucher is shown.
        QVERIFY(!detail->actionButtons());
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it; otherwise its meta-object code would be missing at link time.
VELMORA_TEST_MAIN(VoucherDetailScreenTest)
#include "tst_voucher_detail_screen.moc"
