// One account's detail in the signed-in shell: its names by the layout, type and nature badges,
// balances, indicators, the edit action a system account lacks, the way to its statement, and an
// id no account has.
#include "../account_screen_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/account_colors.h"
#include "features/accounts/ui/screens/account_detail_screen.h"
#include "features/accounts/ui/screens/account_statement_screen.h"
#include "features/accounts/ui/screens/add_edit_account_screen.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_field.h"
#include "support/test_main.h"

#include <QTest>

using namespace velmora;
using test::AccountSession;
using test::ChartAccount;

// Lets a ChartAccount travel through a QTest data column as a QVariant. The macro belongs outside
// every namespace, with the type's full name.
Q_DECLARE_METATYPE(velmora::test::ChartAccount)

namespace {

// Opens the detail and waits until its body is either the content or the empty state, so callers
// never read a screen that is still loading. Null means another screen came up or neither body
// appeared in time; a caller that expects one of the two must still check which it got.
AccountDetailScreen *openDetail(AccountSession &s, const QString &id)
{
    auto *screen = s.open<AccountDetailScreen>(QStringLiteral("/accounts/detail/") + id);
    if (!screen || !QTest::qWaitFor([screen] { return screen->currentBody() == screen->content() || screen->currentBody() == screen->emptyState(); }))
        return nullptr;
    test::settle(2);
    return screen;
}

} // namespace

class AccountDetailScreenTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccountSession> _s;

private Q_SLOTS:
    // QTest runs this after each test function and each data row, also when a failed check
    // returned early, so every row starts on a session of its own.
    void cleanup() { _s.reset(); }

    void theAccountAsStored_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ChartAccount>("account");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("info"); // code, name, other name, type, nature
        QTest::addColumn<bool>("debitBadge");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QStringList>("indicators");
        QTest::addColumn<bool>("editable");

        // The fixture for both languages. The stored key "main_cash" has to come out as a readable
        // label in the indicators, and 1250.5 as "1,250.50".
        const ChartAccount cash{.id = "cash", .code = "1101", .name = "Cash box", .nameAr = QStringLiteral("الصندوق"), .balance = 1250.5,
                                .opening = 100, .defaultFor = QStringLiteral("main_cash")};
        QTest::newRow("a default account in English")
            << "en" << cash << "Cash box" << QStringList{"1101", "Cash box", "الصندوق", "Assets", "Debit"} << true << "1,250.50" << false
            << QStringList{"Leaf Account", "Default For: Main Cash"} << true;
        // Same row, other layout language: title and first name turn Arabic, and the English name
        // moves to the second place.
        QTest::newRow("the same in Arabic")
            << "ar" << cash << "الصندوق" << QStringList{"1101", "الصندوق", "Cash box", "الأصول", "مدين"} << true << "1,250.50" << false
            << QStringList{"حساب فرعي", "الغرض الافتراضي: الصندوق الرئيسي"} << true;
        const ChartAccount sales{.id = "sales", .code = "4000", .name = "Sales", .type = "revenue", .nature = "credit", .isParent = true,
                                 .isSystem = true, .balance = -20};
        // The balance carries a minus sign here, "-20.00", where the account list puts negatives
        // in parentheses. As a system account it has no edit action.
        QTest::newRow("a system parent with a negative balance")
            << "en" << sales << "Sales" << QStringList{"4000", "Sales", "", "Revenue", "Credit"} << false << "-20.00" << true
            << QStringList{"Parent Account", "System Account"} << false;
        // Without an Arabic name the English one stands in, once.
        const ChartAccount odd{.id = "odd", .code = "9000", .name = "Misc", .type = "expense", .nature = "sideways", .defaultFor = QString()};
        // A nature other than "debit", here "sideways", is shown as credit, in text and colour.
        // The empty default key adds no indicator, so only the leaf label remains.
        QTest::newRow("no Arabic name, another nature, an empty key")
            << "ar" << odd << "Misc" << QStringList{"9000", "Misc", "", "المصروفات", "دائن"} << false << "0.00" << false
            << QStringList{"حساب فرعي"} << true;
    }
    void theAccountAsStored()
    {
        QFETCH(QString, language);
        QFETCH(ChartAccount, account);
        QFETCH(QString, title);
        QFETCH(QStringList, info);
        QFETCH(bool, debitBadge);
        QFETCH(QString, current);
        QFETCH(bool, red);
        QFETCH(QStringList, indicators);
        QFETCH(bool, editable);
        // Offline, in a window taller than the default.
        _s = std::make_unique<AccountSession>(language, false, 900, 900);
        // The row has to be stored before the detail opens, or openDetail() could settle on the
        // empty state.
        _s->account(account);
        auto *screen = openDetail(*_s, account.id);
        QVERIFY(screen);
        // openDetail() also accepts the empty state, so this check makes sure the account was
        // really found.
        QCOMPARE(screen->currentBody(), screen->content());
        QCOMPARE(screen->appBar()->title(), title);
        QCOMPARE(screen->infoTexts(), info);
        QCOMPARE(screen->natureColor(), debitBadge ? AccountColors::debitNature : AccountColors::creditNature);
        QCOMPARE(screen->currentBalanceText(), current);
        QCOMPARE(screen->currentBalanceColor(), red ? AccountColors::negative : AccountColors::positive);
        QCOMPARE(screen->indicators(), indicators);
        // A system account has no edit action at all, a null pointer and not a disabled button.
        QCOMPARE(screen->editAction() != nullptr, editable);
        _s->f->screenshot(QStringLiteral("account-detail-") + account.id + QLatin1Char('-') + language);
    }

    // Walks detail, form, detail, statement, detail in one session and follows a changed name
    // through each of them.
    void leadsToTheFormAndTheStatement()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        _s->account({.id = "cash", .code = "1101", .name = "Cash box", .opening = 100});
        auto *screen = openDetail(*_s, "cash");
        QVERIFY(screen);
        QCOMPARE(screen->openingBalanceText(), QStringLiteral("100.00"));
        screen->editAction()->click();
        QTRY_VERIFY(_s->current<AddEditAccountScreen>());
        auto *form = _s->current<AddEditAccountScreen>();
        // The name is typed only once the form holds the loaded account, so the test does not race
        // the load.
        QTRY_VERIFY(form->loaded().has_value());
        form->nameField()->setText(QStringLiteral("Main till"));
        // Runs the event loop until the save coroutine has ended.
        QCoro::waitFor(form->save());
        // Back on the detail, which reads the account again.
        QTRY_COMPARE(_s->current<AccountDetailScreen>(), screen);
        // Comparing with the old pointer above shows that the detail stayed alive under the form;
        // its title must therefore change in place, not through a new screen.
        QTRY_COMPARE(screen->appBar()->title(), QStringLiteral("Main till"));

        screen->transactionsButton()->click();
        QTRY_VERIFY(_s->current<AccountStatementScreen>());
        // The statement must carry the new name too, not the one the account was seeded with.
        QCOMPARE(_s->current<AccountStatementScreen>()->appBar()->title(), QStringLiteral("Main till"));
        QCOMPARE(_s->current<AccountStatementScreen>()->accountId(), QStringLiteral("cash"));
        QVERIFY(_s->f->router().pop());
        QTRY_COMPARE(_s->current<AccountDetailScreen>(), screen);
    }

    // No account is written, so openDetail() ends its wait on the empty state. The title falls
    // back to the screen's own name, and both actions that need an account are absent.
    void anUnknownIdShowsNoAccount()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        auto *screen = openDetail(*_s, "nobody");
        QVERIFY(screen);
        QCOMPARE(screen->currentBody(), screen->emptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No accounts found"));
        QCOMPARE(screen->appBar()->title(), QStringLiteral("Account Detail"));
        QVERIFY(!screen->editAction());
        QVERIFY(!screen->transactionsButton());
    }
};

// The class with Q_OBJECT lives in a .cpp, so the moc output has to be included below, after its
// definition.
VELMORA_TEST_MAIN(AccountDetailScreenTest)
#include "tst_account_detail_screen.moc"
