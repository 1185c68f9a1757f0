// The chart of accounts in the signed-in shell: the tree that opens level by level, the search
// that shows a flat list within the chosen type and gives the tree back when cleared, the balance
// as the list writes it, the lock of a system account at every depth, and the delete that asks
// first and explains a refusal.
#include "../account_screen_fixture.h"
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/account_colors.h"
#include "features/accounts/providers/account_providers.h"
#include "features/accounts/ui/screens/account_detail_screen.h"
#include "features/accounts/ui/screens/account_list_screen.h"
#include "features/accounts/ui/widgets/account_tree_tile.h"
#include "features/accounts/ui/widgets/account_ui_support.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_list_states.h"
#include "shared/widgets/v_search_bar.h"
#include "shared/widgets/v_text.h"
#include "shared/widgets/v_text_controller.h"
#include "support/test_main.h"

#include <QApplication>
#include <QTest>

using namespace velmora;
using test::AccountSession;

namespace {

// Assets (parent) > Cash (parent) > Till; an empty parent; a system revenue root with a system
// child; an expense leaf with blank names; a deleted root.
void addChart(const AccountSession &s)
{
    // Ids double as parent links, so assets, cash and till form three levels. The Arabic names are
    // given to some accounts only, to cover the fallback to the English one.
    s.account({.id = "assets", .code = "1000", .name = "Assets", .nameAr = QStringLiteral("الأصول"), .isParent = true});
    s.account({.id = "cash", .code = "1100", .name = "Cash", .nameAr = QStringLiteral("النقدية"), .parentId = QStringLiteral("assets"),
               .isParent = true});
    // The deepest row, and a leaf, so its balance is shown: 1234567.891 reads "1,234,567.89".
    s.account({.id = "till", .code = "1101", .name = "Till", .nameAr = QStringLiteral("الدرج"), .parentId = QStringLiteral("cash"),
               .balance = 1234567.891});
    s.account({.id = "empty", .code = "1900", .name = "Reserve", .isParent = true});
    // Not flagged as a parent although shop hangs below it, so this one row has both a child to
    // open and a balance to show.
    s.account({.id = "sales", .code = "4000", .name = "Sales", .type = "revenue", .nature = "credit", .nameAr = QStringLiteral("المبيعات"),
               .isSystem = true, .balance = -1500});
    s.account({.id = "shop", .code = "4100", .name = "Shop sales", .type = "revenue", .nature = "credit",
               .parentId = QStringLiteral("sales"), .isSystem = true});
    // A name of two spaces counts as blank and gives way to the code. The negative zero must read
    // "0.00", without parentheses.
    s.account({.id = "blank", .code = "5100", .name = "  ", .type = "expense", .balance = -0.0});
    // A deleted account is a row with active = 0; it stays in the table and must not turn up in
    // the tree.
    s.account({.id = "gone", .code = "1800", .name = "Gone", .active = false});
}

// The labels in tile order, so that one comparison checks both the texts and the sorting.
QStringList labels(const QList<AccountTreeTile *> &tiles)
{
    QStringList out;
    for (AccountTreeTile *t : tiles)
        out << t->label();
    return out;
}

// Searches the top level only; deeper tiles are reached through childTiles(). Null while the tile
// is not there yet, so tests wait for the roots before they use the result.
AccountTreeTile *root(AccountListScreen *screen, const QString &id)
{
    for (AccountTreeTile *t : screen->rootTiles()) {
        if (t->account().id == id)
            return t;
    }
    return nullptr;
}

QStringList flatCodes(AccountListScreen *screen)
{
    QStringList out;
    for (const Account &a : screen->flatAccounts())
        out << a.code;
    return out;
}

// Sets the text through the controller, with no key events. The list follows later, so callers
// wait for the result with the QTRY macros.
void search(AccountListScreen *screen, const QString &text)
{
    screen->searchBar()->controller()->setText(text);
}

} // namespace

// Apart from the formatting test, each test builds its own session, writes its accounts, opens
// /accounts and works on the real tiles. Lists and child counts arrive asynchronously, so a first
// look at them goes through QTRY macros; a plain QCOMPARE is kept for what must hold at once. Tile
// pointers are often held across changes, which works only as long as the screen updates its tiles
// in place.
class AccountListScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Drops the session after each test and data row, also after a failed check, so no rows or
    // filters leak into the next one.
    void cleanup() { _s.reset(); }

    void formatBalance_data()
    {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("grouped, two decimals") << 1234567.891 << "1,234,567.89" << false;
        QTest::newRow("negative in parentheses") << -1500.0 << "(1,500.00)" << true;
        QTest::newRow("negative zero") << -0.0 << "0.00" << false;
        QTest::newRow("zero") << 0.0 << "0.00" << false;
        // Rounds to zero at two decimals, so it must lose both the parentheses and the red; -0.01
        // in the next row is the first amount that keeps them.
        QTest::newRow("below a cent") << -0.004 << "0.00" << false;
        QTest::newRow("a cent short") << -0.01 << "(0.01)" << true;
    }
    // Text and colour come from two separate functions. Checking them on the same value keeps them
    // agreed on where an amount starts to count as negative.
    void formatBalance()
    {
        QFETCH(double, balance);
        QFETCH(QString, text);
        QFETCH(bool, red);
        QCOMPARE(AccountListScreen::_formatBalance(balance), text);
        QCOMPARE(accountBalanceColor(balance), red ? AccountColors::negative : AccountColors::positive);
    }

    void treeOpensLevelByLevel_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("roots");
        // Assets 1000 and 1900 come first, then the expense 5100, then the revenue 4000: sorting
        // by code alone would swap the last two.
        QTest::newRow("English") << "en" << QStringList{"Assets", "Reserve", "5100", "Sales"};
        // Reserve has no Arabic name and keeps its English one; the order does not change with the
        // language.
        QTest::newRow("Arabic") << "ar" << QStringList{"الأصول", "Reserve", "5100", "المبيعات"};
    }
    void treeOpensLevelByLevel()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, roots);
        _s = std::make_unique<AccountSession>(language);
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), language == u"ar" ? QStringLiteral("شجرة الحسابات") : QStringLiteral("Chart of Accounts"));
        // Roots by type, then code; a deleted one is not there; blank names show the code.
        QTRY_COMPARE(labels(screen->rootTiles()), roots);
        QVERIFY(screen->showsTree());
        AccountTreeTile *assets = root(screen, "assets");
        // The count is optional: it stays unset until the children have been counted, hence the
        // wait. Only cash is counted, not till one level further down.
        QTRY_COMPARE(assets->childCount(), std::optional<int>(1));
        QVERIFY(assets->showsArrow());
        QCOMPARE(assets->countText(), QStringLiteral("1"));
        QVERIFY(assets->showsParentLine());
        QCOMPARE(assets->balanceText(), QString()); // a parent shows no balance
        QVERIFY(assets->typeBadge());
        // A parent without children still shows the arrow and opens to nothing.
        AccountTreeTile *reserve = root(screen, "empty");
        // Zero is a known count and differs from an unset one; the tile then leaves the count text
        // empty instead of writing "0".
        QTRY_COMPARE(reserve->childCount(), std::optional<int>(0));
        QVERIFY(reserve->showsArrow());
        QCOMPARE(reserve->countText(), QString());
        reserve->tap();
        QVERIFY(reserve->isExpanded());
        QVERIFY(reserve->childTiles().isEmpty());

        assets->tap();
        // QCOMPARE wants the same type on both sides, and size() returns qsizetype.
        QTRY_COMPARE(assets->childTiles().size(), qsizetype(1));
        AccountTreeTile *cash = assets->childTiles().front();
        // Roots have depth 0, so cash is at 1 and till at 2.
        QCOMPARE(cash->depth(), 1);
        QVERIFY(!cash->typeBadge()); // only the top level names its type
        cash->tap();
        QTRY_COMPARE(cash->childTiles().size(), qsizetype(1));
        AccountTreeTile *till = cash->childTiles().front();
        QCOMPARE(till->depth(), 2);
        QVERIFY(!till->showsArrow());
        QCOMPARE(till->balanceText(), QStringLiteral("1,234,567.89"));
        QCOMPARE(till->balanceColor(), AccountColors::positive);
        // Sales has a child but is not flagged as a parent, so its balance is shown, unlike that
        // of assets.
        QCOMPARE(root(screen, "sales")->balanceText(), QStringLiteral("(1,500.00)"));
        QCOMPARE(root(screen, "sales")->balanceColor(), AccountColors::negative);
        QCOMPARE(root(screen, "blank")->balanceText(), QStringLiteral("0.00"));
        QCOMPARE(root(screen, "blank")->balanceColor(), AccountColors::positive);
        test::settle(2);
        _s->f->screenshot(QStringLiteral("accounts-tree-") + language);

        // A new child shows up without a refresh; an opened branch stays open.
        _s->account({.id = "till2", .code = "1102", .name = "Second till", .parentId = QStringLiteral("cash")});
        // Read through the tile pointer taken before the insert: the branch has to take in the new
        // row without being rebuilt. account() goes through change(), which is what wakes the
        // watch.
        QTRY_COMPARE(cash->childTiles().size(), qsizetype(2));
        QVERIFY(assets->isExpanded());
        // Waited for separately, since the count may follow the child rows a little later.
        QTRY_COMPARE(cash->countText(), QStringLiteral("2"));

        // A leaf opens its detail.
        till->tap();
        QTRY_VERIFY(_s->current<AccountDetailScreen>());
        // Checks the id as well as the screen type, so a tap that opened some other account would
        // fail.
        QCOMPARE(_s->current<AccountDetailScreen>()->accountId(), QStringLiteral("till"));
    }

    // Shop carries its own system flag in addChart(), so both depths show the lock for a flagged
    // row. Assets is the counter-case.
    void systemAccountsAreLockedAtEveryDepth()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QTRY_VERIFY(root(screen, "sales"));
        AccountTreeTile *sales = root(screen, "sales");
        QVERIFY(sales->showsLock());
        // The buttons exist but are hidden. isHidden() tells whether the widget itself was hidden,
        // while isVisible() would also depend on its ancestors.
        QVERIFY(sales->editButton()->isHidden() && sales->deleteButton()->isHidden());
        QTRY_COMPARE(sales->childCount(), std::optional<int>(1));
        // A locked account can still be opened; the lock takes away editing and deleting only.
        sales->tap();
        QTRY_COMPARE(sales->childTiles().size(), qsizetype(1));
        AccountTreeTile *shop = sales->childTiles().front();
        QVERIFY(shop->showsLock());
        QVERIFY(shop->editButton()->isHidden() && shop->deleteButton()->isHidden());
        AccountTreeTile *assets = root(screen, "assets");
        QVERIFY(!assets->showsLock());
        QVERIFY(!assets->editButton()->isHidden() && !assets->deleteButton()->isHidden());
    }

    void aLongLevelComesInWholeAndInOrder()
    {
        // A window that shows a few rows only, and a level far longer than that.
        _s = std::make_unique<AccountSession>(QStringLiteral("en"), false, 1000, 400);
        // Has to stay well above what a 400 pixel high window holds, or the check for a partly
        // filled level below fails.
        constexpr int kChildren = 60;
        _s->account({.id = "assets", .code = "1000", .name = "Assets", .isParent = true});
        // Padded to two digits, so 5 gives "1105" and 42 gives "1142". Without the zero the order
        // as text would differ from the order by number.
        const auto code = [](int i) { return QStringLiteral("11%1").arg(i, 2, 10, QLatin1Char('0')); };
        // Inserted from the last: the level is in code order whatever the order of the rows.
        for (int i = kChildren - 1; i >= 0; --i)
            _s->account({.id = QStringLiteral("leaf-%1").arg(i), .code = code(i), .name = QStringLiteral("Leaf %1").arg(i),
                         .parentId = QStringLiteral("assets")});
        QStringList codes;
        for (int i = 0; i < kChildren; ++i)
            codes << code(i);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QTRY_VERIFY(root(screen, "assets"));
        AccountTreeTile *assets = root(screen, "assets");
        QTRY_COMPARE(assets->childCount(), std::optional<int>(kChildren));
        assets->tap();
        QTRY_VERIFY(!assets->childTiles().isEmpty());
        // Must come right after the first rows appear and before any longer wait. It fails if the
        // whole level is built in one go.
        QVERIFY(assets->childTiles().size() < kChildren); // the first screenful only
        QTRY_COMPARE(assets->childTiles().size(), qsizetype(kChildren));
        QStringList shown;
        for (AccountTreeTile *t : assets->childTiles()) {
            shown << t->account().code;
            // isVisible() also holds for rows scrolled out of view: it tells that each tile was
            // shown, not that it lies on screen.
            QVERIFY(t->isVisible());
        }
        QCOMPARE(shown, codes);
        // Closed while the rest was still coming in, it opens again from its first rows.
        assets->tap();
        // Closing takes effect at once, so there is no wait here.
        QVERIFY(assets->childTiles().isEmpty());
        // Opened and closed again with no wait in between. The settling afterwards gives rows
        // still on their way the time to arrive, and none may land in the closed tile.
        assets->tap();
        assets->tap();
        test::settle(3);
        QVERIFY(assets->childTiles().isEmpty());
        QVERIFY(!assets->isExpanded());
    }

    void searchShowsAFlatListWithinTheType()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->rootTiles().size(), qsizetype(4));
        // Every match at any depth, by code; the type chip narrows it.
        search(screen, QStringLiteral("s"));
        QTRY_VERIFY(!screen->showsTree());
        // The names with an "s" are Assets, Cash, Reserve, Sales and Shop sales. Till has none,
        // and the blank account matches neither by name nor by code.
        QTRY_COMPARE(flatCodes(screen), (QStringList{"1000", "1100", "1900", "4000", "4100"}));
        screen->chips().at(4)->click(); // Revenue
        QTRY_COMPARE(flatCodes(screen), (QStringList{"4000", "4100"}));
        QVERIFY(screen->chips().at(4)->isSelected());
        // The chips are a single choice: picking one releases the first.
        QVERIFY(!screen->chips().at(0)->isSelected());
        // A tapped selected chip stays selected.
        screen->chips().at(4)->click();
        QVERIFY(screen->chips().at(4)->isSelected());
        test::settle(2);
        _s->f->screenshot(QStringLiteral("accounts-search-en"));
        // By code too, and a search that finds nothing shows the empty state.
        search(screen, QStringLiteral("41"));
        // The Revenue chip still applies; of its two accounts only 4100 contains "41".
        QTRY_COMPARE(flatCodes(screen), (QStringList{"4100"}));
        search(screen, QStringLiteral("zzz"));
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        QCOMPARE(screen->emptyState()->titleText()->text(), QStringLiteral("No accounts found"));

        // Cleared: the tree again, with the same type.
        search(screen, QString());
        QTRY_VERIFY(screen->showsTree());
        // Shop sales is revenue too but sits below Sales, so the filtered tree has a single root.
        QTRY_COMPARE(labels(screen->rootTiles()), (QStringList{"Sales"}));
        // The filter and the text outlive the screen.
        search(screen, QStringLiteral("shop"));
        // Waits until the text has reached the provider, which lives in the session's scope and
        // not in the screen, before leaving for another page.
        QTRY_COMPARE(_s->scope().read(accountSearchProvider), QStringLiteral("shop"));
        _s->f->go(QStringLiteral("/dashboard"));
        auto *again = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(again);
        QCOMPARE(again->searchBar()->text(), QStringLiteral("shop"));
        // "shop" finds "Shop sales", so case does not matter. The old screen pointer is not used
        // from here on.
        QTRY_COMPARE(flatCodes(again), (QStringList{"4100"}));
        QVERIFY(again->chips().at(4)->isSelected());
    }

    void searchInArabic()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("ar"));
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        search(screen, QStringLiteral("ال"));
        // The four accounts whose Arabic name contains these letters; those with an English name
        // only drop out.
        QTRY_COMPARE(flatCodes(screen), (QStringList{"1000", "1100", "1101", "4000"}));
        QCOMPARE(screen->chips().at(1)->text(), QStringLiteral("الأصول"));
        test::settle(2);
        _s->f->screenshot(QStringLiteral("accounts-search-ar"));
    }

    // Goes through the outcomes in turn: refused outright, refused after the question, cancelled,
    // and carried out. value() reads the table after each answered question, so the result does
    // not rest on the toast or the tiles alone.
    void deleteAsksAndExplainsRefusals()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QTRY_VERIFY(root(screen, "assets"));

        // A system account is refused before any question.
        Account system = root(screen, "sales")->account();
        // Called directly because the delete button of a system account is hidden and offers
        // nothing to click. The account is a copy, independent of its tile.
        screen->_confirmDelete(system);
        QTRY_COMPARE(_s->toast(), QStringLiteral("Cannot delete a system account."));
        // dialogOpen() looks once; the toast awaited just above shows that the refusal has already
        // run.
        QVERIFY(!_s->dialogOpen());

        // An account with an active child: asked, then refused by the store.
        root(screen, "assets")->deleteButton()->click();
        QVERIFY(_s->answer(true));
        QTRY_COMPARE(_s->toast(), QStringLiteral("Cannot delete an account that has sub-accounts. Please delete the sub-accounts first."));
        // The refusal must leave the row as it was, still active.
        QCOMPARE(_s->value(QStringLiteral("SELECT active FROM accounts WHERE id = 'assets'")), QStringLiteral("1"));

        // Cancelled: nothing changes.
        root(screen, "blank")->deleteButton()->click();
        QVERIFY(_s->answer(false));
        QCOMPARE(_s->value(QStringLiteral("SELECT active FROM accounts WHERE id = 'blank'")), QStringLiteral("1"));

        // A child row deletes the same way, and the row leaves by itself.
        AccountTreeTile *assets = root(screen, "assets");
        assets->tap();
        QTRY_COMPARE(assets->childTiles().size(), qsizetype(1));
        AccountTreeTile *cash = assets->childTiles().front();
        cash->tap();
        QTRY_COMPARE(cash->childTiles().size(), qsizetype(1));
        // Till is the only child here and a leaf, so nothing stands in the way of deleting it.
        cash->childTiles().front()->deleteButton()->click();
        QVERIFY(_s->answer(true));
        // The text after a delete that went through. It differs from the refusal before it, so the
        // wait cannot end on the older toast.
        QTRY_COMPARE(_s->toast(), QStringLiteral("Delete"));
        QTRY_VERIFY(cash->childTiles().isEmpty());
        // Deleting clears the active flag and leaves the row in the table, which is why the query
        // still finds it.
        QCOMPARE(_s->value(QStringLiteral("SELECT active FROM accounts WHERE id = 'till'")), QStringLiteral("0"));
        // Its only child deleted, the parent goes too.
        cash->deleteButton()->click();
        QVERIFY(_s->answer(true));
        QTRY_VERIFY(assets->childTiles().isEmpty());
        // Only active children block a delete: cash can go now that till is inactive, while assets
        // was refused above because cash was still active.
        QCOMPARE(_s->value(QStringLiteral("SELECT active FROM accounts WHERE id = 'cash'")), QStringLiteral("0"));
    }

    void theRefreshKeyReadsTheListShownAnew_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::newRow("the tree") << QString();
        // "o" matches "Shop sales", so the flat list is not empty at the start, and also "Loans",
        // so the new row belongs in the list once it is read again.
        QTest::newRow("the flat list") << QStringLiteral("o");
    }
    void theRefreshKeyReadsTheListShownAnew()
    {
        QFETCH(QString, searchText);
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        addChart(*_s);
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        search(screen, searchText);
        // Reads whichever list is on show, so both data rows can share the checks below.
        const auto shown = [&] {
            QStringList out;
            if (screen->showsTree())
                return labels(screen->rootTiles());
            for (const Account &a : screen->flatAccounts())
                out << a.name;
            return out;
        };
        QTRY_VERIFY(!shown().isEmpty());
        // The tree may still be up just after the text is set; without this wait the flat case
        // could go on with the wrong list.
        QTRY_COMPARE(screen->showsTree(), searchText.isEmpty());
        // customStatement() names no tables, unlike change(), so no watch hears of the insert that
        // follows.
        QVERIFY(!shown().contains(QStringLiteral("Loans")));
        // Written behind the watches' back: nothing tells the lists.
        QCoro::waitFor(_s->db()->customStatement(QStringLiteral("INSERT INTO accounts (id, code, name, type, nature, is_parent, active) "
                                                            "VALUES ('loans', '2000', 'Loans', 'liability', 'credit', 0, 1)")));
        test::settle(3);
        // Shows that the list is really stale. Without this check the row could have come in by
        // itself and the key would prove nothing.
        QVERIFY(!shown().contains(QStringLiteral("Loans")));
        // A shortcut answers in the active window only.
        screen->window()->activateWindow();
        QApplication::setActiveWindow(screen->window());
        QVERIFY(QTest::qWaitForWindowActive(screen->window()));
        // The key event goes to the screen, so it takes the focus first.
        screen->setFocus();
        // Sends the platform's own binding for refresh, not a fixed key.
        QTest::keySequence(screen, QKeySequence::Refresh);
        QTRY_VERIFY(shown().contains(QStringLiteral("Loans")));
        // Refreshing keeps the mode: a search stays a search, and the tree stays a tree.
        QCOMPARE(screen->showsTree(), searchText.isEmpty());
    }

    // addChart() is left out on purpose: with no accounts and no search text the list shows the
    // same empty face as a fruitless search, here with a button that leads on.
    void anEmptyChartLeadsToTheForm()
    {
        _s = std::make_unique<AccountSession>(QStringLiteral("en"));
        auto *screen = _s->open<AccountListScreen>(QStringLiteral("/accounts"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->states()->face(), VListStates::Face::empty);
        QCOMPARE(screen->emptyState()->actionButton()->label(), QStringLiteral("Add Account"));
        screen->emptyState()->actionButton()->click();
        // Waits on the router's path, so the test depends on the route alone and not on the form
        // being loaded.
        QTRY_COMPARE(_s->f->router().currentPath(), QStringLiteral("/accounts/add"));
    }

private:
    // Owns the window and all tiles the tests point to; cleanup() resets it, and a test that needs
    // no window leaves it null.
    std::unique_ptr<AccountSession> _s;
};

VELMORA_TEST_MAIN(AccountListScreenTest)
#include "tst_account_list_screen.moc"
