// An account's statement in the signed-in shell: the summary and the lines from the journal, the
// server's statement when the journal has none, the empty statement offline, the date range that
// every statement shares until it is cleared, and Retry after a failed read.
#include "../account_screen_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/account_colors.h"
#include "features/accounts/data/account_statement_repository.h"
#include "features/accounts/providers/account_statement_providers.h"
#include "features/accounts/ui/screens/account_statement_screen.h"
#include "features/contacts/ui/widgets/statement_entry_card.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QTest>

using namespace velmora;
using test::AccountSession;

namespace {

// Builds a local-time moment in 2025, at noon unless an hour is given. at(3, 20, 23) is 23:00 on
// 20 March, still inside that local day, which the date range test depends on.
QDateTime at(int month, int day, int hour = 12)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, 0), Qt::LocalTime);
}

// Opens the statement by its route, with the account name handed over as the route's extra value
// and not in the path. The result is null when another screen is current or the loading does not
// end in time, so a caller must check it before use.
AccountStatementScreen *openStatement(AccountSession &s, const QString &id, std::optional<QString> name = std::nullopt)
{
    s.f->router().go(QStringLiteral("/accounts/") + id + QStringLiteral("/statement"), name ? QVariant(*name) : QVariant());
    test::settle(2);
    auto *screen = s.current<AccountStatementScreen>();
    // Leaving the loading block is the one thing waited for, so content, the empty state and the
    // error block all count as done. The caller checks which of them it got.
    if (!screen || !QTest::qWaitFor([screen] { return screen->currentBody() != screen->loadingBlock(); }))
        return nullptr;
    test::settle(2);
    return screen;
}

} // namespace

// Each test builds its own session and seeds accounts and lines before it opens the screen, so the
// first read already finds them. Values that arrive after a later read are checked with the QTRY
// forms, which poll, while a plain QCOMPARE relies on openStatement having waited.
class AccountStatementScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountSession> _s;

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a QVERIFY has
    // returned early. The session is thus gone before the next one is built, and screen pointers
    // must not be kept across tests.
    void cleanup() { _s.reset(); }

    void theJournalsLines_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("receipt");
        QTest::addColumn<QString>("opening");
        QTest::newRow("English") << "en" << "Receipt" << "Opening Balance";
        QTest::newRow("Arabic") << "ar" << "استلام" << "الرصيد الافتتاحي";
    }
    void theJournalsLines()
    {
        QFETCH(QString, language);
        QFETCH(QString, receipt);
        _s = std::make_unique<AccountSession>(language, false, 900, 800);
        _s->account({.id = "cash", .code = "1101", .name = "Cash box", .opening = 500});
        _s->line("v1", "cash", at(3, 1), 200, 0, QStringLiteral("RV"));
        _s->line("v2", "cash", at(3, 2), 0, 250, QStringLiteral("PV"));
        // The draft must not count: its 900 would turn the closing balance from -50 into 850 and
        // add a third card.
        _s->line("draft", "cash", at(3, 3), 900, 0, QStringLiteral("RV"), QStringLiteral("draft"));
        auto *screen = openStatement(*_s, "cash", QStringLiteral("Cash box"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Cash box"));
        QCOMPARE(screen->currentBody(), screen->content());
        // Opening 0 (the stored 500 is not carried in), closing the last running balance.
        QTRY_COMPARE(screen->summaryTexts(), (QStringList{"0.00", "-50.00", "200.00", "250.00"}));
        QCOMPARE(screen->shown()->entries.size(), size_t(2));
        StatementEntryCard *first = screen->cardAt(0);
        StatementEntryCard *second = screen->cardAt(1);
        QVERIFY(first && second);
        QCOMPARE(first->titleText(), receipt);
        QCOMPARE(first->badgeText(), QStringLiteral("RV"));
        QCOMPARE(first->subtitleText(), QStringLiteral("2025/03/01  •  RV-v1"));
        QCOMPARE(first->descriptionText(), QStringLiteral("Monthly entry"));
        QCOMPARE(first->amountText(), QStringLiteral("200.00"));
        QCOMPARE(first->amountColor(), AccountColors::invoiceLine);
        QCOMPARE(first->balanceText(), QStringLiteral("200.00"));
        QCOMPARE(second->amountText(), QStringLiteral("250.00"));
        QCOMPARE(second->amountColor(), AccountColors::paymentLine);
        QCOMPARE(second->balanceText(), QStringLiteral("50.00")); // the running balance without its sign
        // The lines name no voucher: no chevron, and a tap opens nothing.
        QVERIFY(!first->showsChevron());
        first->tap();
        test::settle(2);
        // Comparing the pointer, and not just the type, also shows that the tap did not replace
        // the screen by a new statement.
        QCOMPARE(_s->current<AccountStatementScreen>(), screen);
        _s->f->screenshot(QStringLiteral("account-statement-") + language);
    }

    // The stored account does have a name, "Cash box", yet the title does not fall back on it:
    // without a name in the navigation the general word is shown.
    void withoutAnAccountNameTheTitleIsStatement()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        _s->account({.id = "cash", .code = "1101", .name = "Cash box"});
        auto *screen = openStatement(*_s, "cash");
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Statement"));
        // Offline with no local line: the empty statement, not an error.
        QCOMPARE(screen->currentBody(), screen->emptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No transactions found"));
    }

    void withoutLocalLinesTheServersStatement()
    {
        // This session is online, unlike the others here, so a journal without lines for the
        // account leads to the server's statement and not to the empty state.
        _s = std::make_unique<AccountSession>(QStringLiteral("en"), true);
        _s->account({.id = "sales", .code = "4101", .name = "Sales", .type = "revenue", .nature = "credit", .serverId = QStringLiteral("41")});
        // The statement is filed under the account's server id, 41, not under its local id
        // "sales". No debit total is given, and the summary shows 0.00 in its place.
        _s->statements.setStatement(QStringLiteral("41"),
                                    Json{{"entries", Json::array({Json{{"date", "2025-02-10"}, {"voucher_number", "POS-1"}, {"credit", 75},
                                                                       {"balance", 575}, {"voucher_type", "pos_rv"}}})},
                                         {"opening_balance", 500},
                                         {"closing_balance", 575},
                                         {"total_credit", 75}});
        auto *screen = openStatement(*_s, "sales", QStringLiteral("Sales"));
        QVERIFY(screen);
        QCOMPARE(screen->currentBody(), screen->content());
        // Opening 500 and closing 575 are the server's own figures, with the credit of 75 between
        // them. The journal case above starts from 0 instead.
        QTRY_COMPARE(screen->summaryTexts(), (QStringList{"500.00", "575.00", "0.00", "75.00"}));
        StatementEntryCard *card = screen->cardAt(0);
        QVERIFY(card);
        QCOMPARE(card->titleText(), QStringLiteral("Sale")); // the code in any case
        QCOMPARE(card->badgeText(), QStringLiteral("POS_RV"));
        QCOMPARE(card->amountText(), QStringLiteral("75.00"));
        QVERIFY(!card->showsChevron());
    }

    // One range for every account's statement: chosen on one, applied on the next, cleared for
    // both; each change reads the statement again.
    void theRangeIsShared()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        _s->account({.id = "cash", .code = "1101", .name = "Cash box"});
        _s->account({.id = "bank", .code = "1102", .name = "Bank"});
        _s->line("c1", "cash", at(3, 1), 10, 0);
        _s->line("c2", "cash", at(3, 20, 23), 5, 0);
        _s->line("b1", "bank", at(3, 5), 7, 0);
        _s->line("b2", "bank", at(4, 5), 3, 0);
        auto *screen = openStatement(*_s, "cash");
        QVERIFY(screen);
        QCOMPARE(screen->rangeButton()->label(), QStringLiteral("Date Range"));
        QVERIFY(screen->clearRangeButton()->isHidden());
        QCOMPARE(screen->shown()->entries.size(), size_t(2));

        // The coroutine ends when the picker closes, so waiting for it here would block the test.
        // It is started, the picker is found and answered, and the task is awaited after that.
        auto picking = screen->_pickDateRange();
        auto *picker = _s->waitFor<AccountDateRangePicker>();
        QVERIFY(picker);
        QCOMPARE(picker->firstCalendar()->minimumDate(), QDate(2020, 1, 1));
        QCOMPARE(picker->lastCalendar()->maximumDate(), QDate::currentDate());
        picker->firstCalendar()->setSelectedDate(QDate(2025, 3, 31));
        picker->lastCalendar()->setSelectedDate(QDate(2025, 3, 20)); // given backwards: put in order
        picker->accept();
        QCoro::waitFor(picking);
        QTRY_COMPARE(screen->rangeButton()->label(), QStringLiteral("2025/03/20 - 2025/03/31"));
        QVERIFY(!screen->clearRangeButton()->isHidden());
        // The last line is on the first day of the range, late in the evening.
        QTRY_COMPARE(screen->shown()->entries.size(), size_t(1));
        // The 10.00 of 1 March lies before the range and is not carried into the opening balance:
        // opening 0, closing 5, debit 5, credit 0.
        QTRY_COMPARE(screen->summaryTexts(), (QStringList{"0.00", "5.00", "5.00", "0.00"}));

        // A cancelled picker changes nothing.
        auto cancelled = screen->_pickDateRange();
        auto *again = _s->waitFor<AccountDateRangePicker>();
        QVERIFY(again);
        // Dismissing the modal layer closes the picker without accept(), so the coroutine ends
        // with no range chosen.
        VModalLayer::of(again)->dismiss();
        QCoro::waitFor(cancelled);
        // The provider is read directly, since it holds the range for all statements; the button's
        // label would show just this screen's view of it.
        QCOMPARE(_s->scope().read(accountStatementDateRangeProvider),
                 std::optional<AccountStatementDateRange>(AccountStatementDateRange{QDate(2025, 3, 20), QDate(2025, 3, 31)}));

        // The second account is opened in the same session, and so in the same scope, which is
        // what carries the range over. Its lines of 5 March and 5 April fall on either side of 20
        // to 31 March.
        auto *bank = openStatement(*_s, "bank");
        QVERIFY(bank);
        QCOMPARE(bank->rangeButton()->label(), QStringLiteral("2025/03/20 - 2025/03/31"));
        QCOMPARE(bank->currentBody(), bank->emptyState()); // offline, nothing in the range
        bank->clearRangeButton()->click();
        QTRY_COMPARE(bank->currentBody(), bank->content());
        QCOMPARE(bank->shown()->entries.size(), size_t(2));
        QCOMPARE(_s->scope().read(accountStatementDateRangeProvider), std::optional<AccountStatementDateRange>());
    }

    // The device's journal cannot be read: the error with Retry, which reads again.
    void aFailedReadOffersRetry()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        _s->account({.id = "cash", .code = "1101", .name = "Cash box"});
        _s->line("c1", "cash", at(3, 1), 10, 0);
        // With the table renamed the journal query fails, while the account and its line stay
        // stored. Renaming it back is then enough for Retry to succeed, with no new seeding.
        test::finish(_s->db()->customStatement(QStringLiteral("ALTER TABLE voucher_items RENAME TO voucher_items_away")));
        auto *screen = openStatement(*_s, "cash");
        QVERIFY(screen);
        QCOMPARE(screen->currentBody(), screen->errorBlock());
        // The prefix alone is compared, which leaves the wording of the database's message open.
        QVERIFY(screen->errorText()->text().startsWith(QStringLiteral("Error: ")));
        QCOMPARE(screen->retryButton()->label(), QStringLiteral("Retry"));
        test::finish(_s->db()->customStatement(QStringLiteral("ALTER TABLE voucher_items_away RENAME TO voucher_items")));
        screen->retryButton()->click();
        QTRY_COMPARE(screen->currentBody(), screen->content());
        QCOMPARE(screen->shown()->entries.size(), size_t(1));
    }
};

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included below, after
// the class.
VELMORA_TEST_MAIN(AccountStatementScreenTest)
#include "tst_account_statement_screen.moc"
