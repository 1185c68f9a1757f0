// The journal entry form in the signed-in shell: the type chips and the default accounts they put
// on the first two lines, the lock behind the expert warning, the booked difference and its
// account, the cards that follow the lines, the contact, and the save with its outcomes.
#include "../voucher_ui_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/voucher_colors.h"
#include "features/accounts/ui/widgets/account_search_field.h"
#include "features/currency/data/currency_repository.h"
#include "features/vouchers/ui/screens/journal_entry_form_screen.h"
#include "features/vouchers/ui/screens/voucher_detail_screen.h"
#include "features/vouchers/ui/widgets/contact_picker_sheet.h"
#include "features/vouchers/ui/widgets/expert_warning_dialog.h"
#include "features/vouchers/ui/widgets/journal_line_card.h"
#include "features/vouchers/ui/widgets/voucher_date_field.h"
#include "features/vouchers/ui/widgets/voucher_type_chip.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text_field.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace velmora;
using test::VoucherSession;

namespace {

// The voucher chart, with the accounts a difference is booked on.
void addChart(const test::VoucherTables &t)
{
    // The shared chart comes first; the tests use its ids, such as "cash", "bank", "receivable",
    // "payable", "sales" and "rent".
    test::addVoucherChart(t);
    // The form finds these two by their default_for role, not by code or name: a gain goes to
    // other_income and a loss to other_expense. The Arabic names are what an Arabic session has to
    // show.
    t.account({.id = "oi", .code = "4201", .name = "Other income", .type = "revenue", .nameAr = QStringLiteral("إيرادات أخرى"),
               .defaultFor = QStringLiteral("other_income"), .serverId = QStringLiteral("42")});
    t.account({.id = "oe", .code = "5201", .name = "Other expenses", .type = "expense", .nameAr = QStringLiteral("مصروفات أخرى"),
               .defaultFor = QStringLiteral("other_expense"), .serverId = QStringLiteral("52")});
}

JournalEntryFormScreen *openForm(VoucherSession &s)
{
    // go() makes the form the only page, which the page count after saving in the gain test
    // depends on. The result is null when the form does not appear with its two starting lines, so
    // callers check it before use.
    s.f->go(QStringLiteral("/vouchers/new"));
    auto *form = s.screen<JournalEntryFormScreen>();
    if (!form || !QTest::qWaitFor([form] { return form->lineCards().size() == 2; }))
        return nullptr;
    test::settle();
    return form;
}

// Lets a test set lines directly in the shared state, without typing. The cards follow that state,
// which is why many tests settle after such a change before they look at the form.
std::shared_ptr<JournalEntryLinesNotifier> lines(VoucherSession &s)
{
    return s.scope().notifier(journalEntryLinesProvider);
}

JournalEntryLine lineOn(const QString &account, const QString &name, double debit, double credit)
{
    // With an empty account id the name is dropped too, so the line counts as having no account
    // even if a name was passed. The amounts keep the places they are given: 1.234 is not cut to
    // 1.23.
    JournalEntryLine l;
    if (!account.isEmpty()) {
        l.accountId = account;
        l.accountName = name;
    }
    l.debit = Money::fromDoubleKeepingPlaces(debit);
    l.credit = Money::fromDoubleKeepingPlaces(credit);
    return l;
}

// The RV form once its default accounts are on the lines.
JournalEntryFormScreen *openReceipt(VoucherSession &s)
{
    auto *form = openForm(s);
    if (!form)
        return nullptr;
    form->chooseType(QStringLiteral("RV"));
    // The default accounts arrive some time after the type is chosen. Waiting for the second line
    // matters, since a test that goes on too early would find fields that are not locked yet.
    if (!QTest::qWaitFor([&s] { return lines(s)->state()[1].hasAccount(); }))
        return nullptr;
    test::settle();
    return form;
}

QStringList accountIds(VoucherSession &s)
{
    QStringList out;
    // A line without an account yields an empty string and is not skipped, so the position in the
    // result is the position of the line.
    for (const auto &l : lines(s)->state())
        out << l.accountId.value_or(QString());
    return out;
}

QList<bool> locks(JournalEntryFormScreen *form)
{
    // One entry per card in the order of the lines, so a comparison with a list also fixes the
    // number of cards.
    QList<bool> out;
    for (JournalLineCard *card : form->lineCards())
        out << card->accountField()->isLocked();
    return out;
}

VoucherDetailScreen *saveAndOpenDetail(VoucherSession &s, JournalEntryFormScreen *form)
{
    form->saveButton()->click();
    VoucherDetailScreen *detail = nullptr;
    (void)QTest::qWaitFor([&] {
        // The screen is looked up again on every round because it does not exist until the save
        // has gone through. Its voucher may come later still, so both are waited for.
        detail = s.screen<VoucherDetailScreen>();
        return detail && detail->shown().has_value();
    });
    // Checked once more because the wait may have run out with a screen that has no voucher yet;
    // the caller then gets null.
    return detail && detail->shown() ? detail : nullptr;
}

} // namespace

class JournalEntryFormScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFreshForm_data()
    {
        // The widths 1000 and 400 lie on either side of the 600 at which the layout check below
        // switches, and each is run in both languages because the Arabic form is mirrored.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("tablet-en") << "en" << 1000 << QStringList{"Journal", "Receipt", "Payment", "Contra"};
        QTest::newRow("tablet-ar") << "ar" << 1000 << QStringList{"قيد يومية", "سند قبض", "سند صرف", "قيد عكسي"};
        QTest::newRow("phone-en") << "en" << 400 << QStringList{"Journal", "Receipt", "Payment", "Contra"};
        QTest::newRow("phone-ar") << "ar" << 400 << QStringList{"قيد يومية", "سند قبض", "سند صرف", "قيد عكسي"};
    }
    void aFreshForm()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(QStringList, chips);
        VoucherSession s(language, false, width, 900);
        addChart(s.tables());
        auto *form = openForm(s);
        QVERIFY(form);
        QCOMPARE(form->appBar()->title(), language == u"ar" ? QStringLiteral("قيد يومية") : QStringLiteral("Journal Entry"));
        QStringList labels;
        for (const auto &o : form->typeOptions())
            labels << o.label;
        QCOMPARE(labels, chips);
        // A fresh form is a journal entry without default accounts, so there is nothing to lock
        // and no notice to show.
        QVERIFY(form->typeChips()[0]->isSelected());
        QCOMPARE(s.scope().read(journalEntryTypeProvider), QStringLiteral("JV"));
        QCOMPARE(locks(form), (QList<bool>{false, false}));
        QVERIFY(form->notice()->isHidden());
        // Both totals are zero and therefore equal, but that alone must not allow saving an empty
        // entry.
        QVERIFY(!form->saveButton()->isEnabled());
        QVERIFY(form->gainLossControl()->isHidden());
        // Two lines are the least an entry may have, so neither can be removed until there is a
        // third.
        QVERIFY(form->lineCards()[0]->removeButton()->isHidden());
        // Date and narration side by side on a tablet, one above the other on a phone.
        const int dateY = form->dateField()->mapTo(form, QPoint()).y();
        // Both positions are mapped to the form because the fields may sit in different
        // containers, where their own y values could not be compared.
        const int narrationY = form->findChild<VTextField *>(QStringLiteral("journalNarration"))->mapTo(form, QPoint()).y();
        // Compares two truths, so it tests both layouts: at 1000 the y values must be equal, at
        // 400 they must differ.
        QCOMPARE(dateY == narrationY, width >= 600);
        s.f->screenshot(QStringLiteral("journal-entry-") + QString::fromUtf8(QTest::currentDataTag()));
    }

    void defaultAccountsOfAType_data()
    {
        // The ids and names are listed in line order. An empty string stands for a line that gets
        // no default account.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("withPayable");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("receipt") << "RV" << "en" << true << QStringList{"cash", "receivable"} << QStringList{"Cash box", "Receivables"};
        QTest::newRow("receipt in Arabic") << "RV" << "ar" << true << QStringList{"cash", "receivable"}
                                           << QStringList{"الصندوق", "الذمم المدينة"};
        QTest::newRow("payment") << "PV" << "en" << true << QStringList{"payable", "cash"} << QStringList{"Payables", "Cash box"};
        QTest::newRow("payment without a payable") << "PV" << "en" << false << QStringList{"", "cash"} << QStringList{"", "Cash box"};
        QTest::newRow("contra") << "CV" << "en" << true << QStringList{"cash", "bank"} << QStringList{"Cash box", "Bank"};
    }
    void defaultAccountsOfAType()
    {
        QFETCH(QString, type);
        QFETCH(QString, language);
        QFETCH(bool, withPayable);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, names);
        VoucherSession s(language, false);
        addChart(s.tables());
        // Deleted before the form opens, so that the payment type finds no account for its first
        // line but still finds the cash account for the second.
        if (!withPayable)
            s.tables().exec(QStringLiteral("DELETE FROM accounts WHERE id = 'payable'"));
        auto *form = openForm(s);
        QVERIFY(form);
        // A third line is added first to show that choosing a type starts over: the comparison
        // below expects exactly two ids, so a leftover line would fail it.
        lines(s)->addLine();
        form->chooseType(type);
        QTRY_COMPARE(accountIds(s), ids);
        QStringList shown;
        // A field that shows its prompt counts as empty, or the prompt's wording would be taken
        // for an account name.
        for (JournalLineCard *card : form->lineCards())
            shown << (card->accountField()->showsPrompt() ? QString() : card->accountField()->shownText());
        QCOMPARE(shown, names);
        // A line is locked only where a default account was put on it. For the payment without a
        // payable this gives false and true: the user can still choose the first account, while
        // cash stays locked.
        QCOMPARE(locks(form), (QList<bool>{!ids[0].isEmpty(), true}));
        QVERIFY(!form->notice()->isHidden());
        if (type == u"RV")
            s.f->screenshot(QStringLiteral("journal-entry-receipt-") + language);
    }

    // Locked accounts open the warning instead of the picker; "Cancel" keeps them locked, the
    // expert's answer unlocks every line, and a new choice of type locks them again.
    void expertWarningUnlocks()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        auto *form = openReceipt(s);
        QVERIFY(form);
        form->lineCards()[0]->accountField()->activate();
        auto *warning = s.openModal<ExpertWarningDialog>();
        QVERIFY(warning);
        QCOMPARE(warning->titleText(), QStringLiteral("Warning - Advanced Account Change"));
        // The warning must come instead of the account picker, so no search sheet may exist behind
        // it.
        QVERIFY(s.f->window()->findChildren<AccountSearchSheet *>().isEmpty());
        warning->cancelButton()->click();
        test::settle(2);
        QCOMPARE(locks(form), (QList<bool>{true, true}));

        // This time the second line is used, to show that the answer holds for the whole form:
        // both fields unlock, not just the one that was activated.
        form->lineCards()[1]->accountField()->activate();
        warning = s.openModal<ExpertWarningDialog>();
        QVERIFY(warning);
        warning->proceedButton()->click();
        QTRY_COMPARE(locks(form), (QList<bool>{false, false}));
        QVERIFY(form->isExpert());
        QVERIFY(form->notice()->isHidden());

        // The type is already "RV". Choosing it again still counts as a new choice, which ends the
        // expert mode and brings the locks back.
        form->chooseType(QStringLiteral("RV"));
        QTRY_COMPARE(locks(form), (QList<bool>{true, true}));
        QVERIFY(!form->isExpert());
        // A third line that gets an account is locked too.
        form->addLine();
        QTRY_COMPARE(form->lineCards().size(), size_t(3));
        // The new line is empty and so stays open, although the form is locked: the user must be
        // able to give it an account.
        QCOMPARE(locks(form), (QList<bool>{true, true, false}));
        // Set through the shared state, since the point is the lock that follows once the line has
        // an account, however it got there.
        lines(s)->updateLine(2, lineOn("sales", "Sales", 0, 5));
        QTRY_COMPARE(locks(form), (QList<bool>{true, true, true}));
    }

    // Opened from the voucher list, the saved entry's detail takes the form's place: its bar leads
    // back to the list, not to the form that would store the entry again.
    void detailTakesTheFormsPlace()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        // go() puts the list down as the only page and push() lays the form over it, which gives
        // the two pages that the counts below start from.
        s.f->go(QStringLiteral("/vouchers"));
        s.f->router().push(QStringLiteral("/vouchers/new"));
        auto *form = s.screen<JournalEntryFormScreen>();
        QVERIFY(form);
        QTRY_COMPARE(form->lineCards().size(), 2);
        // 25 against 25 balances, and both lines have an account, so the entry can be saved
        // without booking a difference.
        lines(s)->updateLine(0, lineOn("cash", "Cash box", 25, 0));
        lines(s)->updateLine(1, lineOn("sales", "Sales", 0, 25));
        test::settle();
        QVERIFY(form->saveButton()->isEnabled());

        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        // Still two pages: the detail has replaced the form. Had it been laid on top there would
        // be three, and going back would reach the form again.
        QCOMPARE(s.f->router().pages().size(), 2);
        QVERIFY(detail->appBar()->backButton()->isVisible());
        detail->appBar()->backButton()->click();
        test::settle(2);
        QCOMPARE(s.f->router().currentLocation(), QStringLiteral("/vouchers"));
        QCOMPARE(s.f->router().pages().size(), 1);
    }

    // Debits 100 against credits 90: the remainder booked as a gain on the income account the
    // form proposes, then saved as the voucher's third line.
    void aGainBookedAndSaved()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        auto *form = openForm(s);
        QVERIFY(form);
        // Typed into the fields, not set in the state, so that the way from the editor to the line
        // and on to the totals is tested as well.
        QTest::keyClicks(form->lineCards()[0]->debitField()->editor(), QStringLiteral("100"));
        QTest::keyClicks(form->lineCards()[1]->creditField()->editor(), QStringLiteral("90"));
        // copyWith changes the account and keeps the amount just typed; a line built anew would
        // have to repeat it.
        lines(s)->updateLine(0, lines(s)->state()[0].copyWith({.accountId = QStringLiteral("cash"), .accountName = QStringLiteral("Cash box")}));
        lines(s)->updateLine(1, lines(s)->state()[1].copyWith({.accountId = QStringLiteral("sales"), .accountName = QStringLiteral("Sales")}));
        test::settle();
        QVERIFY(!form->gainLossControl()->isHidden());
        // Debits of 100 less credits of 90 leave 10. Debits are the larger side, so the missing
        // part is a credit, which makes it a gain.
        QCOMPARE(form->gainLossBadge(), QStringLiteral("Gain"));
        QCOMPARE(form->gainLossSubtitle(), QStringLiteral("Difference: 10.00"));
        // The three texts are the total of the debits, the total of the credits and what lies
        // between them.
        QCOMPARE(form->footerTexts(), (QStringList{"100.00", "90.00", "10.00"}));
        QCOMPARE(form->footerBadgeColor(), VoucherColors::red);
        QVERIFY(!form->saveButton()->isEnabled());

        form->bookDiffSwitch()->click();
        // The account is found some time after the switch is set. The empty default keeps the
        // comparison valid while there is none yet, where reading the optional directly would not
        // be.
        QTRY_COMPARE(s.scope().read(journalEntryDiffAccountProvider).value_or(JournalDiffAccount{}).id, QStringLiteral("oi"));
        test::settle();
        QCOMPARE(form->footerDiffLine(), QStringLiteral("Difference 10.00 → Other income (Gain)"));
        QVERIFY(form->saveButton()->isEnabled());
        s.f->screenshot(QStringLiteral("journal-entry-gain-en"));

        VoucherDetailScreen *detail = saveAndOpenDetail(s, form);
        QVERIFY(detail);
        // The form was the only page, and the detail has taken its place, so the count stays at
        // one.
        QCOMPARE(s.f->router().pages().size(), 1);
        const auto &items = detail->shown()->items;
        QCOMPARE(items.size(), size_t(3));
        // The booked line comes after the user's own. Its credit of 10 brings the credits from 90
        // to 100, equal to the debits.
        QCOMPARE(items[2].accountId, QStringLiteral("oi"));
        QCOMPARE(items[2].credit, 10.0);
        // Saving from this form leaves the voucher a draft; it is not approved on the way.
        QCOMPARE(detail->shown()->voucher.status, QStringLiteral("draft"));
        QCOMPARE(detail->shown()->voucher.type, QStringLiteral("JV"));
        QCOMPARE(s.toast(), QStringLiteral("Voucher saved successfully"));
    }

    // The proposed account follows the remainder to the other side; one the user picked stays.
    void theProposedAccountFollowsTheSide()
    {
        VoucherSession s(QStringLiteral("ar"), false);
        addChart(s.tables());
        auto *form = openForm(s);
        QVERIFY(form);
        lines(s)->updateLine(0, lineOn("cash", "Cash box", 100, 0));
        lines(s)->updateLine(1, lineOn("sales", "Sales", 0, 90));
        form->setBookDifference(true);
        QTRY_COMPARE(s.scope().read(journalEntryDiffAccountProvider).value_or(JournalDiffAccount{}).id, QStringLiteral("oi"));
        // The name is taken in the language of the session, here from the account's Arabic name.
        QCOMPARE(s.scope().read(journalEntryDiffAccountProvider)->name, QStringLiteral("إيرادات أخرى"));

        // Credits of 110 against debits of 100 turn the remainder round to a loss of 10, so the
        // proposal must change from the income account to the expense account.
        lines(s)->updateLine(1, lineOn("sales", "Sales", 0, 110));
        QTRY_COMPARE(s.scope().read(journalEntryDiffAccountProvider).value_or(JournalDiffAccount{}).id, QStringLiteral("oe"));
        test::settle();
        QCOMPARE(form->gainLossBadge(), QStringLiteral("خسارة"));
        s.f->screenshot(QStringLiteral("journal-entry-loss-ar"));

        // Picked by hand in the field under the switch.
        form->diffAccountField()->activate();
        auto *sheet = s.openModal<AccountSearchSheet>();
        QVERIFY(sheet);
        sheet->searchBox()->insert(QStringLiteral("5101"));
        // The list must have narrowed to the one match before the first entry is chosen, or index
        // 0 could still be a different account.
        QTRY_COMPARE(sheet->listedCodes(), QStringList{"5101"});
        sheet->choose(0);
        QTRY_COMPARE(s.scope().read(journalEntryDiffAccountProvider).value_or(JournalDiffAccount{}).id, QStringLiteral("rent"));
        // Back to a gain, for which the form would propose "oi" by itself. The account picked by
        // hand has to survive this.
        lines(s)->updateLine(1, lineOn("sales", "Sales", 0, 90));
        // The state is already right at this point, so a retrying comparison would pass at once.
        // Settling first gives a wrong replacement the time to show itself.
        test::settle(3);
        QCOMPARE(s.scope().read(journalEntryDiffAccountProvider).value_or(JournalDiffAccount{}).id, QStringLiteral("rent"));
    }

    void saveOutcomes_data()
    {
        QTest::addColumn<double>("debit");
        QTest::addColumn<double>("credit");
        QTest::addColumn<bool>("secondAccount");
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("items"); // 0: the form stays
        QTest::newRow("balanced") << 100.0 << 100.0 << true << false << "Voucher saved successfully" << 2;
        // The totals agree, so the button is enabled, but with one account missing only one line
        // is valid and the save is refused.
        QTest::newRow("balanced, one line without an account")
            << 100.0 << 100.0 << false << false << "Voucher must have at least 2 valid line items" << 0;
        // The store books only what balances to the minor unit: a single cent is booked as a third
        // line, where once it was left unbooked and the store refused the entry.
        QTest::newRow("a cent apart, booked") << 100.0 << 99.99 << true << true << "Voucher saved successfully" << 3;
    }
    void saveOutcomes()
    {
        QFETCH(double, debit);
        QFETCH(double, credit);
        QFETCH(bool, secondAccount);
        QFETCH(bool, book);
        QFETCH(QString, toast);
        QFETCH(int, items);
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        auto *form = openForm(s);
        QVERIFY(form);
        lines(s)->updateLine(0, lineOn("cash", "Cash box", debit, 0));
        // The name is passed in both cases, but lineOn drops it when the id is empty, so the
        // second line then has an amount and no account.
        lines(s)->updateLine(1, lineOn(secondAccount ? QStringLiteral("sales") : QString(), QStringLiteral("Sales"), 0, credit));
        if (book) {
            form->setBookDifference(true);
            // The difference can be stored only once it has an account, so the test waits for the
            // proposal before it looks at the button.
            QTRY_VERIFY(s.scope().read(journalEntryDiffAccountProvider).has_value());
        }
        test::settle();
        // The rows that book nothing are the ones whose totals agree; the row a cent apart is left
        // out of this check.
        if (!book) {
            QCOMPARE(form->footerTexts().last(), QStringLiteral("Balanced"));
            QCOMPARE(form->footerBadgeColor(), VoucherColors::green);
        }
        // Enabled in every row, including the one without a second account: that shortcoming is
        // reported on saving and does not disable the button.
        QVERIFY(form->saveButton()->isEnabled());
        form->saveButton()->click();
        QTRY_COMPARE(s.toast(), toast);
        if (items == 0) {
            test::settle();
            // The same form object must still be on screen, not a new one, since a new form would
            // have lost what was entered.
            QCOMPARE(s.screen<JournalEntryFormScreen>(), form);
            QVERIFY(form->saveButton()->isEnabled()); // nothing of the entry is lost
            QCOMPARE(lines(s)->state()[0].debit, Money::fromDoubleKeepingPlaces(debit));
            return;
        }
        VoucherDetailScreen *detail = nullptr;
        // The assignment inside the condition fetches the screen anew on each attempt, and its
        // voucher is asked for only if there is a screen.
        QTRY_VERIFY((detail = s.screen<VoucherDetailScreen>()) && detail->shown());
        QCOMPARE(int(detail->shown()->items.size()), items);
    }

    // Cards edit whatever line is at their position: removing the second of three moves the third
    // up, and a new type clears what the cards show.
    void cardsFollowTheLines()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        auto *form = openForm(s);
        QVERIFY(form);
        form->addLine();
        QTRY_COMPARE(form->lineCards().size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            JournalLineCard *card = form->lineCards()[size_t(i)];
            QTest::keyClicks(card->descriptionField()->editor(), QStringLiteral("line %1").arg(i));
            QTest::keyClicks(card->creditField()->editor(), QString::number(10 * (i + 1)));
        }
        // With three lines any one may go, so every card offers removal; back at two lines the
        // buttons are hidden again.
        for (JournalLineCard *card : form->lineCards())
            QVERIFY(!card->removeButton()->isHidden());
        QTest::qWait(150); // the editing flags end 100 ms after the last key
        form->lineCards()[1]->removeButton()->click();
        QTRY_COMPARE(form->lineCards().size(), size_t(2));
        QCOMPARE(form->lineCards()[1]->descriptionField()->text(), QStringLiteral("line 2"));
        // The second card held "20" and the removed line's text. "30.0", where "30" was typed,
        // shows that the field was filled from the line that moved up and not left as it was.
        QCOMPARE(form->lineCards()[1]->creditField()->text(), QStringLiteral("30.0"));
        // 30 at two places is 3000 minor units.
        QCOMPARE(lines(s)->state()[1].credit, Money::fromMinor(3000));
        QVERIFY(form->lineCards()[0]->removeButton()->isHidden());

        // "JV" is already the type, and choosing it again still clears the entry. The fields are
        // checked as well as the state because they hold text of their own.
        form->chooseType(QStringLiteral("JV"));
        test::settle();
        for (JournalLineCard *card : form->lineCards()) {
            QCOMPARE(card->descriptionField()->text(), QString());
            QCOMPARE(card->creditField()->text(), QString());
        }
    }

    void contact()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        // The two contacts differ in their flags, and the picker must offer both, sorted by name
        // and not in the order they were added.
        s.tables().contact("c1", "Layla Haddad", true, false, QStringLiteral("+965 5550 1111"));
        s.tables().contact("s1", "Atlas Supplies", false, true, QStringLiteral("+965 2220 9999"));
        auto *form = openForm(s);
        QVERIFY(form);
        QCOMPARE(form->contactText(), QStringLiteral("Select Contact"));
        form->showContactPicker();
        auto *sheet = s.openModal<ContactPickerSheet>();
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->listedNames(), (QStringList{"Atlas Supplies", "Layla Haddad"}));
        // These digits occur in one phone number and in neither name, so the search has to cover
        // the number too.
        sheet->searchBox()->insert(QStringLiteral("5550"));
        QTRY_COMPARE(sheet->listedNames(), QStringList{"Layla Haddad"});
        sheet->choose(0);
        QTRY_COMPARE(form->contactText(), QStringLiteral("Layla Haddad"));
        // The entry keeps the contact's id, while the form shows the name. Clearing must undo
        // both, as the last two checks require.
        QCOMPARE(s.scope().read(journalEntryContactIdProvider), std::optional<QString>(QStringLiteral("c1")));
        form->clearContact();
        test::settle();
        QCOMPARE(form->contactText(), QStringLiteral("Select Contact"));
        QVERIFY(!s.scope().read(journalEntryContactIdProvider));
    }

    void dateRange()
    {
        // A time late in the day must not push the limit on by a day. The end is 365 days after 17
        // December 2026, which is 17 December 2027, as no leap day lies between.
        const auto range = voucherDateRange(QDateTime(QDate(2026, 12, 17), QTime(23, 30)));
        QCOMPARE(range.first, QDate(2020, 1, 1));
        QCOMPARE(range.last, QDate(2027, 12, 17));
        VoucherSession s(QStringLiteral("en"), false);
        auto *form = openForm(s);
        QVERIFY(form);
        auto *picker = VoucherDatePicker::open(form, QDate::currentDate());
        QCOMPARE(picker->calendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(picker->calendar()->maximumDate(), QDate::currentDate().addDays(365));
        // Dismissed through its modal layer, so that the picker is not still open over the form
        // when the session is torn down.
        VModalLayer::of(picker)->dismiss();
    }

    // A three-place shop: four thousandths apart are no balance, the totals keep their third place,
    // and the difference is offered for booking; booked, the entry can be saved.
    void aThreePlaceShopShowsItsThousandths()
    {
        VoucherSession s(QStringLiteral("en"), false);
        addChart(s.tables());
        // The base currency decides how many places the shop's amounts have; here it is given
        // three.
        s.tables().exec(QStringLiteral("INSERT INTO currencies (id, currency_code, currency_symbol, exchange_rate, is_base, "
                                       "decimal_places) VALUES ('kwd', 'KWD', 'KD', 1, 1, 3)"));
        // The row was written with plain SQL, so the repository is told to load it, and the test
        // waits for that before the form opens and formats its first amounts.
        QCoro::waitFor(s.scope().notifier(currencyRepositoryProvider)->_loadFromDb());
        auto *form = openForm(s);
        QVERIFY(form);
        // 1.234 less 1.230 is 0.004. Rounded to two places both sides would read 1.23 and the
        // entry would wrongly look balanced.
        lines(s)->updateLine(0, lineOn("cash", "Cash box", 1.234, 0));
        lines(s)->updateLine(1, lineOn("sales", "Sales", 0, 1.23));
        test::settle();
        QCOMPARE(form->footerTexts(), (QStringList{"1.234", "1.230", "0.004"}));
        // Even so small a remainder blocks saving until it is booked as a line of its own.
        QVERIFY(!form->saveButton()->isEnabled());
        s.f->screenshot(QStringLiteral("journal-entry-three-places-en"));
        form->setBookDifference(true);
        QTRY_VERIFY(s.scope().read(journalEntryDiffAccountProvider).has_value());
        test::settle();
        QVERIFY(form->saveButton()->isEnabled());
        form->saveButton()->click();
        QTRY_COMPARE(s.toast(), QStringLiteral("Voucher saved successfully"));
    }
};

// The test class is defined in this source file, so its generated moc code is included below,
// after the class it refers to.
VELMORA_TEST_MAIN(JournalEntryFormScreenTest)
#include "tst_journal_entry_form_screen.moc"
