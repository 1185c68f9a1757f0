// The four quick vouchers in the signed-in shell: the accounts they start from, the counterpart
// locked behind the expert warning, the contact they carry, and the save, which against the fake
// tenant creates, approves and (from the detail) reverses the voucher on device and server alike.
#include "../voucher_ui_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "features/currency/providers/currency_providers.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/purchase/ui/widgets/record_supplier_payment_sheet.h"
#include "features/vouchers/ui/screens/quick_voucher_screen.h"
#include "features/vouchers/ui/screens/voucher_detail_screen.h"
#include "features/vouchers/ui/screens/voucher_list_screen.h"
#include "features/vouchers/ui/widgets/amount_input_field.h"
#include "features/vouchers/ui/widgets/confirm_action_dialog.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"
#include "features/vouchers/ui/widgets/voucher_action_buttons.h"
#include "features/vouchers/ui/widgets/voucher_currency_picker.h"
#include "features/vouchers/ui/widgets/voucher_reversal_link_banner.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "shared/widgets/v_text_field.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace velmora;
using test::VoucherSession;

// QTest::addColumn and QFETCH below carry the kind through Qt's meta-type system, so the enum has
// to be known there. The macro specialises a Qt template, which is why it stands at global scope
// with the qualified name instead of inside the anonymous namespace.
Q_DECLARE_METATYPE(velmora::QuickVoucherKind)

namespace {

QString pathOf(QuickVoucherKind kind)
{
    switch (kind) {
    case QuickVoucherKind::receipt:
        return QStringLiteral("/vouchers/quick-receipt");
    case QuickVoucherKind::payment:
        return QStringLiteral("/vouchers/quick-payment");
    case QuickVoucherKind::income:
        return QStringLiteral("/vouchers/quick-income");
    case QuickVoucherKind::expense:
        return QStringLiteral("/vouchers/quick-expense");
    }
    // Reached only by a value outside the four kinds. With no default case, a compiler can warn
    // here when a new enumerator is left without a path.
    return {};
}

// The form at its path once its default accounts are in.
QuickVoucherScreen *openForm(VoucherSession &s, QuickVoucherKind kind, QVariant extra = {})
{
    // Any valid QVariant takes this branch, even one holding an empty map: the voucher list goes
    // underneath and the form is pushed on top of it. Without an extra, the form is reached by go
    // alone, and tests that count pages depend on that difference.
    if (extra.isValid()) {
        s.f->go(QStringLiteral("/vouchers"));
        s.f->router().push(pathOf(kind), extra);
        test::settle(2);
    } else {
        s.f->go(pathOf(kind));
    }
    auto *form = s.screen<QuickVoucherScreen>();
    // The accounts arrive after the screen is built, so finding the form is not enough. A missing
    // form and a timed-out wait both give null, which callers check with QVERIFY before they use
    // the pointer.
    if (!form || !QTest::qWaitFor([form] { return form->source().has_value(); }))
        return nullptr;
    // Only receipts and payments are expected to preset a counterpart; waiting for one on the
    // other kinds could use up the whole timeout. The result is dropped, so a form whose
    // counterpart never came is still returned and the test's own checks have to catch it.
    if (kind == QuickVoucherKind::receipt || kind == QuickVoucherKind::payment)
        (void)QTest::qWaitFor([form] { return form->counterpart().has_value(); });
    test::settle();
    return form;
}

void typeAmount(QuickVoucherScreen *form, const QString &text)
{
    // Real key events go to the editor, so the text passes through the field's input handling one
    // character at a time, as typing does, instead of being set in one step.
    QTest::keyClicks(form->amountField()->editor(), text);
}

// Saves and waits for the voucher's detail to show.
VoucherDetailScreen *saveAndOpenDetail(VoucherSession &s, QuickVoucherScreen *form)
{
    form->saveButton()->click();
    VoucherDetailScreen *detail = nullptr;
    (void)QTest::qWaitFor([&] {
        // Looked up again on each poll because the detail does not exist yet when Save is clicked.
        // Finding it is not enough either: shown() stays empty until the voucher itself is loaded.
        detail = s.screen<VoucherDetailScreen>();
        return detail && detail->shown().has_value();
    });
    test::settle();
    // The wait's result was dropped, so the condition is tested again: a detail that appeared but
    // never loaded its voucher counts as a failure and gives null.
    return detail && detail->shown() ? detail : nullptr;
}

// Answers the confirmation the detail asks and waits for the action to end.
bool confirm(VoucherSession &s)
{
    auto *dialog = s.openModal<ConfirmActionDialog>();
    if (!dialog)
        return false;
    // True means only that a dialog was open and its button was clicked. The function returns
    // right after the click, so the caller has to poll for the outcome, as the reversal test does
    // with QTRY_VERIFY.
    dialog->confirmButton()->click();
    return true;
}

std::vector<QueryRow> localVouchers(VoucherSession &s)
{
    // Reads the table directly with no filter on status, so drafts and cancelled vouchers count
    // too. Tests use the size to prove that an action stored exactly as many rows as it should.
    return s.tables().rows(QStringLiteral("SELECT * FROM vouchers ORDER BY created_at, voucher_number"));
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test builds its own VoucherSession and chart, so no accounts,
// vouchers or screens pass from one row to the next.
class QuickVoucherScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Saved with "approve at once", then reversed from its detail: both sides hold the original,
    // cancelled, and its approved reversal, which links back by the original's number.
    void paymentSavedApprovedAndReversed_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("reversalOf");
        QTest::addColumn<QString>("reversedBy");
        QTest::addColumn<QString>("reversedHead");
        // The trailing blanks in the second and third values matter: the voucher number is
        // appended directly to them to form the expected banner text.
        QTest::newRow("en") << "en" << "Reversal of " << "Reversed by " << "Reversed";
        QTest::newRow("ar") << "ar" << "عكس " << "تم عكسه بواسطة " << "معكوس";
    }
    void paymentSavedApprovedAndReversed()
    {
        QFETCH(QString, language);
        QFETCH(QString, reversalOf);
        QFETCH(QString, reversedBy);
        QFETCH(QString, reversedHead);
        VoucherSession s(language, true);
        // The chart is stored before the form opens, since the form takes its default accounts,
        // here cash and payable, while it loads.
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, QuickVoucherKind::payment);
        QVERIFY(form);
        QCOMPARE(form->source()->id, QStringLiteral("cash"));
        QCOMPARE(form->counterpart()->id, QStringLiteral("payable"));
        QVERIFY(!form->approveNow()); // a payment stays a draft unless asked
        typeAmount(form, QStringLiteral("250"));
        form->approveSwitch()->setChecked(true);
        form->descriptionText()->setText(QStringLiteral("Shop rent"));

        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        // The form is gone from the stack: going back cannot return to it.
        QCOMPARE(s.f->router().pages().size(), 1);
        // Kept as a plain string because the detail pointer is replaced later. It finds the
        // reversal through reverse_of_id and tells the two detail screens apart at the end.
        const QString original = detail->voucherId();
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("approved"));
        QCOMPARE(detail->actionButtons()->shownLabels().size(), 1);
        QCOMPARE(s.tenant.store("vouchers").size(), 1);
        QCOMPARE(jsonString(s.tenant.store("vouchers").records()[0]["status"]), QStringLiteral("approved"));
        // Read while the original is on screen; the reversal's banner is compared with it at the
        // end of the test.
        const QString number = detail->shown()->voucher.voucherNumber;
        s.f->screenshot(QStringLiteral("detail-approved-") + language);

        detail->actionButtons()->reverseButton()->click();
        QVERIFY(confirm(s));
        // The screen is fetched anew on each poll, and detail is reassigned afterwards, so the
        // test does not rely on the widget surviving the reversal. The list comparison also
        // demands that the head label is the only one.
        QTRY_VERIFY(s.screen<VoucherDetailScreen>()->shown() && s.screen<VoucherDetailScreen>()->headLabels() == QStringList{reversedHead});
        detail = s.screen<VoucherDetailScreen>();
        QVERIFY(detail->actionButtons()->shownLabels().isEmpty());
        QVERIFY(detail->banner());

        const auto rows = localVouchers(s);
        // A reversal adds a second voucher beside the original instead of rewriting it, so both
        // sides go from one record to two.
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(s.tenant.store("vouchers").size(), 2);
        const auto server = s.tenant.store("vouchers").records();
        // The checks rely on the store's order: record 0 is the original, created first, and
        // record 1 is the reversal.
        QCOMPARE(jsonString(server[0]["status"]), QStringLiteral("cancelled"));
        QCOMPARE(jsonString(server[1]["status"]), QStringLiteral("approved"));
        // The server's answer names the reversal by the server's id, which the local reversal
        // took: the original's banner names the reversal by its number and opens it.
        const QString serverReversal = QString::number(server[1]["id"].get<qint64>());
        // The local id is found through the link to the original, not through the server's id, so
        // the next query can prove that this same row carries the server's id. If no row matches,
        // at(0) throws instead of reading past the end.
        const QString reversalId =
            s.tables().rows(QStringLiteral("SELECT id FROM vouchers WHERE reverse_of_id = ?"), {original}).at(0).read<QString>(u"id");
        // Matching on both ids makes this query a check as well as a lookup: it finds nothing if
        // the local reversal did not take over the id the server gave it.
        const QString reversalNumber =
            s.tables().rows(QStringLiteral("SELECT voucher_number FROM vouchers WHERE id = ? AND server_id = ?"), {reversalId, serverReversal})
                .at(0)
                .read<QString>(u"voucher_number");
        // Polled because the number can reach the banner after the status has already changed.
        QTRY_COMPARE(detail->banner()->text(), reversedBy + reversalNumber);
        QVERIFY(detail->banner()->isTappable());
        s.f->screenshot(QStringLiteral("detail-reversed-") + language);

        // The reversal names the original by its number.
        s.f->router().push(QStringLiteral("/vouchers/") + reversalId);
        VoucherDetailScreen *reversal = nullptr;
        // The original's detail is a screen of the same type, so the lookup may still return it
        // just after the push. Comparing the ids keeps the test from checking the wrong voucher,
        // and shown() waits for the load.
        QTRY_VERIFY((reversal = s.screen<VoucherDetailScreen>()) && reversal->voucherId() != original && reversal->shown());
        QCOMPARE(reversal->shown()->voucher.reverseOfId, std::optional<QString>(original));
        QCOMPARE(reversal->headLabels().size(), 2); // its status and "Reversal Entry"
        QVERIFY(reversal->actionButtons()->shownLabels().isEmpty());
        QTRY_COMPARE(reversal->banner()->text(), reversalOf + number);
        test::settle();
        s.f->screenshot(QStringLiteral("detail-reversal-") + language);
    }

    // A form opened over a page (the dashboard's F3, the list's button) gives its place to the
    // saved voucher's detail: its bar leads back past the form to the page it was opened from.
    void detailTakesTheFormsPlace_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QuickVoucherKind>("kind");
        QTest::addColumn<QString>("below");
        // Two rows cover both kinds that preset a counterpart, both pages a form is opened from
        // here, and both layout directions.
        QTest::newRow("receipt over the dashboard") << "en" << QuickVoucherKind::receipt << "/dashboard";
        QTest::newRow("payment over the list, ar") << "ar" << QuickVoucherKind::payment << "/vouchers";
    }
    void detailTakesTheFormsPlace()
    {
        QFETCH(QString, language);
        QFETCH(QuickVoucherKind, kind);
        QFETCH(QString, below);
        VoucherSession s(language, false);
        test::addVoucherChart(s.tables());
        // openForm does not fit here: without an extra it puts no page underneath, and with one it
        // always puts the voucher list there. This test needs the page named by its row.
        s.f->go(below);
        s.f->router().push(pathOf(kind));
        auto *form = s.screen<QuickVoucherScreen>();
        QVERIFY(form);
        // Both accounts must be in before Save is used; the amount typed below is then the only
        // thing the form still lacks.
        QTRY_VERIFY(form->source().has_value() && form->counterpart().has_value());
        test::settle();
        typeAmount(form, QStringLiteral("6.90"));
        form->approveSwitch()->setChecked(true);

        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("approved"));
        // The page below and the detail make two. Had the detail been pushed over the form instead
        // of replacing it, there would be three.
        QCOMPARE(s.f->router().pages().size(), 2);
        QCOMPARE(s.f->router().currentLocation(), QStringLiteral("/vouchers/") + detail->voucherId());
        QVERIFY(detail->appBar()->backButton()->isVisible());
        detail->appBar()->backButton()->click();
        test::settle(2);
        // A single step back lands on the starting page, which shows that the form is not waiting
        // in between.
        QCOMPARE(s.f->router().currentLocation(), below);
        QCOMPARE(s.f->router().pages().size(), 1);
        QCOMPARE(localVouchers(s).size(), size_t(1));
    }

    // The server refuses the approval after the draft is stored: the draft's detail takes the
    // form's place with the refusal shown, and one voucher exists on each side.
    void refusedApprovalLeadsToTheDraft()
    {
        VoucherSession s(QStringLiteral("en"), true);
        test::addVoucherChart(s.tables());
        // The tags are deliberate. A QLabel's default format is AutoText, which would render such
        // a string as bold text, so the toast must return it unchanged and the labels showing it
        // must be set to PlainText.
        const QString refusal = QStringLiteral("<b>Closed</b> period");
        // Only approvals are refused, so creating the draft still succeeds and the save fails
        // halfway, after a voucher already exists.
        s.endpoints.refuseApprovals(422, refusal);
        auto *form = openForm(s, QuickVoucherKind::expense);
        QVERIFY(form);
        // An expense starts with approval switched on, so this test reaches the refusal without
        // touching the switch.
        QVERIFY(form->approveNow());
        typeAmount(form, QStringLiteral("40"));
        // The second chip is the bank, as approvesAtOnceByKind checks, so this voucher is paid
        // from a source other than the preselected one.
        form->sourceChips()[1]->tap();
        // An expense offers expense accounts only.
        form->counterpartField()->activate();
        // The picker opens on the first activation: an expense's counterpart is not locked, so no
        // expert warning comes first.
        auto *sheet = s.openModal<AccountSearchSheet>();
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->listedCodes(), QStringList{"5101"});
        sheet->choose(0);
        QTRY_COMPARE(form->counterpart()->id, QStringLiteral("rent"));

        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        QCOMPARE(s.toast(), refusal);
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("draft"));
        QCOMPARE(detail->actionButtons()->shownLabels(), (QStringList{"Approve", "Delete"}));
        // One voucher on each side shows that the refused approval neither removed the stored
        // draft nor led to a second one.
        QCOMPARE(localVouchers(s).size(), size_t(1));
        QCOMPARE(s.tenant.store("vouchers").size(), 1);
        // A server's text is shown as it is, never read as markup.
        for (QLabel *label : s.f->window()->findChildren<QLabel *>())
            if (label->text().contains(QStringLiteral("<b>")))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        s.f->screenshot(QStringLiteral("detail-refused-approval-en"));
    }

    void saveNeedsAnAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("0.00") << "0.00" << false;
        // A lone point holds no digits and so gives no amount, while .5 two rows down reads as 0.5
        // and is enough to save.
        QTest::newRow("a point") << "." << false;
        QTest::newRow("5") << "5" << true;
        QTest::newRow(".5") << ".5" << true;
    }
    void saveNeedsAnAmount()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enabled);
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, QuickVoucherKind::receipt);
        QVERIFY(form);
        typeAmount(form, typed);
        // The form already has its default accounts, so the typed amount alone decides whether the
        // button is enabled.
        QCOMPARE(form->saveButton()->isEnabled(), enabled);
    }

    void approvesAtOnceByKind_data()
    {
        QTest::addColumn<QuickVoucherKind>("kind");
        QTest::addColumn<bool>("approve");
        QTest::addColumn<int>("chips");
        // Receipt and income, which bring money in, offer two accounts; payment and expense, which
        // pay out, offer three. Approval follows another split: it starts on for income and
        // expense only.
        QTest::newRow("receipt") << QuickVoucherKind::receipt << false << 2;
        QTest::newRow("payment") << QuickVoucherKind::payment << false << 3;
        QTest::newRow("income") << QuickVoucherKind::income << true << 2;
        QTest::newRow("expense") << QuickVoucherKind::expense << true << 3;
    }
    void approvesAtOnceByKind()
    {
        QFETCH(QuickVoucherKind, kind);
        QFETCH(bool, approve);
        QFETCH(int, chips);
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, kind);
        QVERIFY(form);
        QCOMPARE(form->approveNow(), approve);
        // The form's flag and the visible switch are compared separately, so a default that
        // reached only one of them would fail.
        QCOMPARE(form->approveSwitch()->isChecked(), approve);
        QCOMPARE(form->sourceChips().size(), chips);
        // The cash box is chosen; tapping it again keeps it, another chip changes it.
        QVERIFY(form->sourceChips()[0]->isSelected());
        form->sourceChips()[0]->tap();
        QVERIFY(form->sourceChips()[0]->isSelected());
        form->sourceChips()[1]->tap();
        QCOMPARE(form->source()->id, QStringLiteral("bank"));
        QVERIFY(!form->sourceChips()[0]->isSelected());
        // Income and expense have no contact and nothing locked.
        const bool withContact = kind == QuickVoucherKind::receipt || kind == QuickVoucherKind::payment;
        // The form has no contact field at all for income and expense, so contactField() is null
        // there and code using it has to check first.
        QCOMPARE(form->contactField() != nullptr, withContact);
        QCOMPARE(form->isCounterpartLocked(), withContact);
    }

    // The counterpart of a receipt starts on the receivables and is locked; only the expert
    // warning unlocks it, and a new visit locks it again.
    void counterpartLockedBehindTheWarning()
    {
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, QuickVoucherKind::receipt);
        QVERIFY(form);
        QCOMPARE(form->counterpartField()->shownText(), QStringLiteral("Receivables"));
        QVERIFY(form->isCounterpartLocked());
        QVERIFY(form->counterpartNotice()->isVisible());
        s.f->screenshot(QStringLiteral("quick-receipt-en"));

        form->counterpartField()->activate();
        auto *warning = s.openModal<ExpertWarningDialog>();
        QVERIFY(warning);
        QVERIFY(s.f->window()->findChildren<AccountSearchSheet *>().isEmpty()); // the tap opens no picker
        warning->cancelButton()->click();
        test::settle(2);
        // Cancelling must leave both the form's state and the field's own lock in place; they are
        // read separately here and again after the unlock.
        QVERIFY(form->isCounterpartLocked());
        QVERIFY(form->counterpartField()->isLocked());

        // A cancelled warning is not remembered: the next activation has to ask again before
        // anything unlocks.
        form->counterpartField()->activate();
        warning = s.openModal<ExpertWarningDialog>();
        QVERIFY(warning);
        s.f->screenshot(QStringLiteral("quick-receipt-expert-warning-en"));
        warning->proceedButton()->click();
        // Polled because the form unlocks only once the dialog's answer has come back to it.
        QTRY_VERIFY(!form->isCounterpartLocked());
        QVERIFY(!form->counterpartField()->isLocked());
        QVERIFY(!form->counterpartNotice()->isVisible());

        // The path is opened again and the pointer replaced, since the unlock belongs to one visit
        // and must not carry over to the next form.
        form = openForm(s, QuickVoucherKind::receipt);
        QVERIFY(form);
        QVERIFY(form->isCounterpartLocked());
    }

    // The cash box is made inactive while a payment form offers it: Save refuses it and stores
    // nothing, and the next form neither offers nor preselects it.
    void inactiveAccountNeitherOfferedNorUsed()
    {
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, QuickVoucherKind::payment);
        QVERIFY(form);
        QCOMPARE(form->source()->id, QStringLiteral("cash"));
        // Written straight to the table while the open form still has the cash box as its source,
        // so the save has to notice the change itself.
        s.tables().exec(QStringLiteral("UPDATE accounts SET active = 0 WHERE id = 'cash'"));
        typeAmount(form, QStringLiteral("60"));
        form->saveButton()->click();
        QTRY_COMPARE(s.toast(), QStringLiteral("Account is inactive: Cash box"));
        QVERIFY(localVouchers(s).empty());
        // The same pointer means that the form stayed open after the refusal and was not rebuilt,
        // so the user can choose another account.
        QCOMPARE(s.screen<QuickVoucherScreen>(), form);

        // Going to the list first takes the old form off the screen, so the next visit builds a
        // new one that reads the accounts again.
        s.f->go(QStringLiteral("/vouchers"));
        s.f->go(pathOf(QuickVoucherKind::payment));
        form = s.screen<QuickVoucherScreen>();
        QVERIFY(form);
        // openForm would give up here, because it waits for a source and this form is meant to
        // have none. The second chip's account shows instead that loading is done.
        QTRY_VERIFY(form->sourceChips()[1]->account().has_value() && form->counterpart().has_value());
        test::settle();
        QVERIFY(!form->sourceChips()[0]->account());
        // The chip keeps its place in the list, empty and hidden, so the bank is still at index 1.
        QVERIFY(form->sourceChips()[0]->isHidden());
        // The form does not fall back to the bank when the cash box is unavailable; the source
        // stays empty until one is chosen.
        QVERIFY(!form->source());
    }

    // A receipt opened from a customer's page carries the customer; cleared, it carries none.
    void contactFromTheRoute_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::newRow("kept") << false;
        QTest::newRow("cleared") << true;
    }
    void contactFromTheRoute()
    {
        QFETCH(bool, cleared);
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        // The two flags mark a customer and a supplier, in that order; this contact is a customer
        // only.
        s.tables().contact("c1", "Layla Haddad", true, false);
        auto *form = openForm(s, QuickVoucherKind::receipt,
                              QVariantMap{{QStringLiteral("contactId"), QStringLiteral("c1")},
                                          {QStringLiteral("contactName"), QStringLiteral("Layla Haddad")}});
        QVERIFY(form);
        QCOMPARE(form->contactText(), QStringLiteral("Layla Haddad"));
        if (cleared) {
            form->clearContact();
            QCOMPARE(form->contactText(), QStringLiteral("Select Customer"));
        }
        typeAmount(form, QStringLiteral("75.5"));
        form->descriptionText()->setText(QStringLiteral("  "));
        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        // After clearing, the voucher must hold no contact at all, not an empty id.
        QCOMPARE(detail->shown()->voucher.contactId, cleared ? std::nullopt : std::optional<QString>(QStringLiteral("c1")));
        // Blanks are passed as typed.
        QCOMPARE(detail->shown()->voucher.description, std::optional<QString>(QStringLiteral("  ")));
        QCOMPARE(detail->shown()->voucher.type, QStringLiteral("RV"));
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("draft"));
        QCOMPARE(detail->shown()->items.size(), size_t(2));
        QCOMPARE(detail->shown()->items[0].accountId, QStringLiteral("cash"));
        // A receipt debits the account the money goes into: typing 75.5 with the cash box as
        // source gives a first item on cash with a debit of 75.5.
        QCOMPARE(detail->shown()->items[0].debit, 75.5);
    }

    // A supplier picked in the payment is handed to the supplier payment sheet and never becomes
    // the voucher's contact: a dismissed sheet leaves the form as it was, a recorded payment closes it.
    void supplierPickedGoesToTheSupplierPayment_data()
    {
        QTest::addColumn<bool>("recorded");
        QTest::newRow("dismissed") << false;
        QTest::newRow("recorded") << true;
    }
    void supplierPickedGoesToTheSupplierPayment()
    {
        QFETCH(bool, recorded);
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        s.tables().contact("c1", "Layla Haddad", true, false);
        s.tables().contact("s1", "Atlas Supplies", false, true, QStringLiteral("+965 5550 1234"));
        // Opened over the voucher list, as every opener pushes it.
        auto *form = openForm(s, QuickVoucherKind::payment, QVariantMap{});
        QVERIFY(form);
        QCOMPARE(form->contactText(), QStringLiteral("Select Supplier"));
        form->showContactPicker();
        auto *picker = s.openModal<ContactPickerSheet>();
        QVERIFY(picker);
        // Two contacts are stored, but a payment's picker lists suppliers only, so index 0 chosen
        // below is s1.
        QTRY_COMPARE(picker->listedNames(), QStringList{"Atlas Supplies"});
        picker->choose(0);
        auto *payment = s.openModal<RecordSupplierPaymentSheet>();
        QVERIFY(payment);
        QCOMPARE(s.toast(), QStringLiteral("تم تحويلك لشاشة تسديد المورد الموحّدة — تضمن دقة الحسابات"));
        QTRY_COMPARE(payment->supplierName()->text(), QStringLiteral("Atlas Supplies"));
        QVERIFY(payment->prepaymentBanner()); // no invoice: a payment in advance
        // Checked while the sheet is still open: the picked supplier went to the sheet and never
        // passed through the form.
        QCOMPARE(form->contactId(), std::nullopt);
        if (!recorded) {
            VModalLayer::of(payment)->dismiss();
            test::settle(2);
            QCOMPARE(s.screen<QuickVoucherScreen>(), form);
            QCOMPARE(form->contactId(), std::nullopt);
            QCOMPARE(form->contactText(), QStringLiteral("Select Supplier"));
            // The dismissed row ends here; what follows applies only to a payment that is
            // recorded.
            return;
        }
        payment->setAccount(QStringLiteral("cash"), QStringLiteral("Cash"));
        QTest::keyClicks(payment->amountField()->editor(), QStringLiteral("40"));
        payment->submit();
        // Recording closes the form as well as the sheet, and the voucher list shows because
        // openForm, given an empty map, had put it underneath.
        QTRY_VERIFY(!s.screen<QuickVoucherScreen>());
        QVERIFY(s.screen<VoucherListScreen>());
        const auto rows = s.tables().rows(QStringLiteral("SELECT supplier_id, amount FROM supplier_payments"));
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0].read<QString>(u"supplier_id"), QStringLiteral("s1"));
        QCOMPARE(rows[0].read<double>(u"amount"), 40.0);
    }

    void currencySection()
    {
        VoucherSession s(QStringLiteral("en"), false);
        test::addVoucherChart(s.tables());
        s.tables().currency("kwd", "KWD", "KD", 1, true);
        auto *form = openForm(s, QuickVoucherKind::income);
        QVERIFY(form);
        // With a single currency there is nothing to choose, so the section stays hidden.
        QVERIFY(form->currencySection()->isHidden());

        s.tables().currency("usd", "USD", "$", 0.31, false);
        // A row inserted straight into the table is not seen by the repository until it reloads.
        // QCoro::waitFor runs an event loop until that load has finished, so the form can react
        // afterwards.
        QCoro::waitFor(s.scope().notifier(currencyRepositoryProvider)->_loadFromDb()); // as a pull does
        QTRY_VERIFY(!form->currencySection()->isHidden());
        form->currencyPicker()->choose(1);
        QCOMPARE(form->currency()->id, QStringLiteral("usd"));
        // Index 1 gave usd, while index 0, the first currency, reads back as no currency at all.
        // Code using currency() has to take an empty value as that default.
        form->currencyPicker()->choose(0);
        QVERIFY(!form->currency());
    }

    void theFourForms_data()
    {
        QTest::addColumn<QuickVoucherKind>("kind");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("sections");
        // Each form ends with the same two sections, so they are written once per language and
        // appended to each row.
        const QStringList tail{"Voucher Date", "Narration"};
        // The lists are compared in order as well as content. A receipt names the counterpart
        // before the account the money goes into, while a payment starts with the account it is
        // paid from.
        QTest::newRow("receipt-en") << QuickVoucherKind::receipt << "en" << "Quick Receipt"
                                    << (QStringList{"Received From", "Deposit Into", "Customer (None)"} + tail);
        QTest::newRow("payment-en") << QuickVoucherKind::payment << "en" << "Quick Payment"
                                    << (QStringList{"Pay From", "Pay To / For", "Supplier (None)"} + tail);
        QTest::newRow("income-en") << QuickVoucherKind::income << "en" << "Quick Income"
                                   << (QStringList{"Income Account", "Deposit Into"} + tail);
        QTest::newRow("expense-en") << QuickVoucherKind::expense << "en" << "Quick Expense"
                                    << (QStringList{"Expense Account", "Pay From"} + tail);
        const QStringList arTail{"تاريخ القيد", "البيان"};
        QTest::newRow("receipt-ar") << QuickVoucherKind::receipt << "ar" << "سند قبض سريع"
                                    << (QStringList{"مستلم من", "إيداع في", "عميل (بدون)"} + arTail);
        QTest::newRow("payment-ar") << QuickVoucherKind::payment << "ar" << "سند صرف سريع"
                                    << (QStringList{"الدفع من", "الدفع إلى / لأجل", "مورد (بدون)"} + arTail);
        QTest::newRow("income-ar") << QuickVoucherKind::income << "ar" << "دخل سريع" << (QStringList{"حساب الدخل", "إيداع في"} + arTail);
        QTest::newRow("expense-ar") << QuickVoucherKind::expense << "ar" << "مصروف سريع"
                                    << (QStringList{"حساب المصروف", "الدفع من"} + arTail);
    }
    void theFourForms()
    {
        QFETCH(QuickVoucherKind, kind);
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QStringList, sections);
        VoucherSession s(language, false, 420, 900);
        test::addVoucherChart(s.tables());
        auto *form = openForm(s, kind);
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), title);
        QCOMPARE(form->sectionLabels(), sections);
        // The direction is set explicitly for each language, so a form that ignored the session's
        // language would fail in the Arabic rows.
        QCOMPARE(form->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // Account names follow the layout.
        QCOMPARE(form->sourceChips()[0]->label(), language == u"ar" ? QStringLiteral("الصندوق") : QStringLiteral("Cash box"));
        typeAmount(form, QStringLiteral("1250.75"));
        test::settle();
        // The row's tag keeps the pictures apart: payment-ar is saved as quick-payment-ar.
        s.f->screenshot(QStringLiteral("quick-") + QString::fromUtf8(QTest::currentDataTag()));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included at the end of
// this same file; without that include the class's meta-object code would be missing when linking.
VELMORA_TEST_MAIN(QuickVoucherScreenTest)
#include "tst_quick_voucher_screen.moc"
