// The two return lists: the status chips that narrow them, the cards with their badge and the
// other party's name, the way to a return and to a new one, the lists following a reversal made
// elsewhere at once, and the permission the routes ask for.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/utils/formatters.h"
#include "core/theme/return_colors.h"
#include "features/returns/data/return_repository.h"
#include "features/returns/providers/return_providers.h"
#include "features/returns/ui/screens/return_detail_screen.h"
#include "features/returns/ui/screens/return_list_screen.h"
#include "features/returns/ui/widgets/return_card.h"
#include "features/returns/ui/widgets/return_status_chip.h"
#include "shared/widgets/adaptive_item_grid.h"
#include "shared/widgets/v_empty_state.h"
#include "shared/widgets/v_floating_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"
#include "../return_session.h"

#include "support/ui/drawn_text.h"

#include <QTest>

using namespace velmora;
using velmora::test::ReturnSession;
using velmora::test::finish;
using velmora::test::result;

namespace {

// One return of the kind, written as the store and the pulls leave it.
void addReturn(ReturnSession &s, bool sales, const QString &id, const QString &number, const QString &status, int day,
               std::optional<QString> contactId = std::nullopt, double total = 0)
{
    // Just the table name is spliced into the statement, from one of two literals, and the values
    // are bound. A missing contact is stored as SQL null. Every return falls in March 2024 at ten
    // o'clock, so the day alone decides which is newer; it must be a valid day of that month.
    s.exec(QStringLiteral("INSERT INTO ") + (sales ? QStringLiteral("sales_returns") : QStringLiteral("purchase_returns"))
               + QStringLiteral(" (id, return_number, return_date, status, contact_id, total_amount) VALUES (?, ?, ?, ?, ?, ?)"),
           {id, number, QDateTime(QDate(2024, 3, day), QTime(10, 0)), status, contactId ? SqlValue(*contactId) : SqlValue(), total});
}

// Keeps the order in which the screen holds its rows, so comparing with a list checks the sorting
// as well as the filtering.
QStringList numbersOf(const ReturnListScreen *screen)
{
    QStringList out;
    for (const ReturnListRow &r : screen->rows())
        out << r.returnNumber;
    return out;
}

// Gives null while no card carries the number. Callers that wait for a card repeat the lookup
// inside QTRY_VERIFY and test the pointer before reading its data, so a card that is not there yet
// means another try and no crash.
ReturnCard *cardOf(const ReturnListScreen *screen, const QString &number)
{
    for (ReturnCard *card : screen->cards())
        if (card->data().returnNumber == number)
            return card;
    return nullptr;
}

} // namespace

// Each run builds its own ReturnSession, data rows included, so stored returns, the chosen chip
// and the route do not carry over from one run to the next.
class ReturnListScreensTest : public QObject {
    Q_OBJECT

    static ReturnListScreen *list(ReturnSession &s) { return s.screen<ReturnListScreen>(); }

private Q_SLOTS:
    // In Arabic a negative total keeps its sign before its figures, and a party's name beginning
    // with a sign keeps the sign in front.
    void anArabicCardDrawsFiguresAsWritten()
    {
        ReturnSession s(QStringLiteral("ar"));
        s.exec(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('c-eq', '=Acme Trading', 1)"));
        // The total is below zero and the name begins with a sign, the two texts that
        // right-to-left layout could reorder.
        addReturn(s, true, QStringLiteral("r1"), QStringLiteral("SR-0001"), QStringLiteral("draft"), 1, QStringLiteral("c-eq"), -9.94);
        s.open(QStringLiteral("/returns/sales"));
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        // The card may be there before its party's name is, so both are waited for. The null test
        // has to come first in the condition.
        QTRY_VERIFY(cardOf(screen, QStringLiteral("SR-0001")) && cardOf(screen, QStringLiteral("SR-0001"))->data().contactName);
        ReturnCard *card = cardOf(screen, QStringLiteral("SR-0001"));
        // The texts are gathered as drawn, not as stored. The checks below look for a whole run
        // equal to the text, so "9.94-", or a sign drawn in a run of its own, would fail, and the
        // message then lists the runs that were drawn.
        QStringList runs;
        for (const test::DrawnRun &run : test::drawnRuns(card))
            runs << run.text;
        QVERIFY2(runs.contains(QStringLiteral("-9.94")), qPrintable(runs.join(QStringLiteral(" | "))));
        QVERIFY2(runs.contains(QStringLiteral("=Acme Trading")), qPrintable(runs.join(QStringLiteral(" | "))));
        s.screenshot(QStringLiteral("returns/arabic-refund-card"));
    }

    void chipsNarrowTheListAndCardsShowEachReturn_data()
    {
        // Both kinds run in both languages through one body, so a label or route that is right for
        // sales but wrong for purchases fails in its own named row.
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("language");
        QTest::newRow("sales, English") << true << QStringLiteral("en");
        QTest::newRow("sales, Arabic") << true << QStringLiteral("ar");
        QTest::newRow("purchase, English") << false << QStringLiteral("en");
        QTest::newRow("purchase, Arabic") << false << QStringLiteral("ar");
    }
    void chipsNarrowTheListAndCardsShowEachReturn()
    {
        QFETCH(bool, sales);
        QFETCH(QString, language);
        const bool arabic = language == QLatin1String("ar");
        ReturnSession s(language);
        const QString party = sales ? ReturnSession::kCustomer : ReturnSession::kSupplier;
        const QString prefix = sales ? QStringLiteral("SR-") : QStringLiteral("PR-");
        // The four returns are stored with days 1, 3, 2 and 4. Neither the order of insertion nor
        // that of the numbers matches the dates, so the order checked below can come from sorting
        // by date alone.
        addReturn(s, sales, QStringLiteral("r1"), prefix + QStringLiteral("0001"), QStringLiteral("draft"), 1, party, 1250.5);
        addReturn(s, sales, QStringLiteral("r2"), prefix + QStringLiteral("0002"), QStringLiteral("approved"), 3);
        addReturn(s, sales, QStringLiteral("r3"), prefix + QStringLiteral("0003"), QStringLiteral("reversed"), 2,
                  QStringLiteral("gone-contact"));
        // A status outside draft, approved and reversed, used further down to check the fallback
        // label and colour.
        addReturn(s, sales, QStringLiteral("r4"), prefix + QStringLiteral("0004"), QStringLiteral("posted"), 4);
        s.open(sales ? QStringLiteral("/returns/sales") : QStringLiteral("/returns/purchase"));
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        QCOMPARE(screen->appBar()->title(), sales ? (arabic ? QStringLiteral("مرتجعات المبيعات") : QStringLiteral("Sales Returns"))
                                                  : (arabic ? QStringLiteral("مرتجعات المشتريات") : QStringLiteral("Purchase Returns")));
        QCOMPARE(screen->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        // The rows may arrive after the screen opens, so the count is waited for before the order
        // is compared.
        QTRY_COMPARE(screen->rows().size(), size_t(4));
        // Newest first: days 4, 3, 2, 1 belong to 0004, 0002, 0003, 0001.
        QCOMPARE(numbersOf(screen), (QStringList{prefix + "0004", prefix + "0002", prefix + "0003", prefix + "0001"}));

        // The chips are reached by position from here on: 0 is View All, 1 draft, 2 approved, 3
        // reversed. Other tests in this class use the same positions, so a new or moved chip means
        // changing them too.
        const auto chips = screen->statusChips();
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips[0]->label(), arabic ? QStringLiteral("عرض الكل") : QStringLiteral("View All"));
        QCOMPARE(chips[3]->label(), arabic ? QStringLiteral("معكوس") : QStringLiteral("Reversed"));
        QVERIFY(chips[0]->isSelected());
        QCOMPARE(chips[1]->colour(), std::optional<QColor>(ReturnColors::draft));

        // Each card: its number, its status in its colour, its party's name when the device holds it.
        QTRY_VERIFY(cardOf(screen, prefix + "0001") && cardOf(screen, prefix + "0001")->data().contactName);
        ReturnCard *draft = cardOf(screen, prefix + "0001");
        // The name comes from the contact row the session already holds, found through the id
        // stored with the return.
        QCOMPARE(*draft->data().contactName, sales ? QStringLiteral("Sara Khalil") : QStringLiteral("Nile Traders"));
        QCOMPARE(draft->statusLabel(), arabic ? QStringLiteral("مسودة") : QStringLiteral("Draft"));
        QCOMPARE(draft->statusColour(), ReturnColors::draft);
        // The expected amount and date come from the same formatters as the app, so this pins
        // which value and which formatter the card uses, not how the digits look.
        QCOMPARE(draft->amountText(), Formatters::amount(1250.5));
        QCOMPARE(draft->dateText(), Formatters::date(QDateTime(QDate(2024, 3, 1), QTime(10, 0))));
        ReturnCard *unknown = cardOf(screen, prefix + "0004");
        QVERIFY(unknown);
        // A status the app has no label for is shown as stored, in Arabic as in English, and takes
        // the neutral colour.
        QCOMPARE(unknown->statusLabel(), QStringLiteral("posted"));
        QCOMPARE(unknown->statusColour(), ReturnColors::other);
        QVERIFY(!unknown->data().contactName);
        // A missing name cannot be waited for: before the lookup ends, a name still on its way
        // looks the same as none. Settling first gives it time to turn up and fail the check.
        test::settle(3);
        QVERIFY(!cardOf(screen, prefix + "0003")->data().contactName); // its contact was deleted
        s.screenshot((sales ? QStringLiteral("sales-return-list-") : QStringLiteral("purchase-return-list-")) + language);

        // Draft, twice: still draft; only View All clears it. A status no chip names shows under View All only.
        chips[1]->click();
        // Each click settles by itself. If a second click cleared the filter, all four returns
        // would be back by the time the numbers are compared; without the second settle, the
        // one-row list left by the first click could pass at once.
        test::settle(2);
        chips[1]->click();
        test::settle(2);
        QTRY_COMPARE(numbersOf(screen), QStringList{prefix + "0001"});
        QVERIFY(chips[1]->isSelected());
        QVERIFY(!chips[0]->isSelected());
        s.screenshot((sales ? QStringLiteral("sales-return-list-draft-") : QStringLiteral("purchase-return-list-draft-")) + language);
        // Moving straight from one status to another replaces the filter: 0002 shows and the draft
        // is gone.
        chips[2]->click();
        QTRY_COMPARE(numbersOf(screen), QStringList{prefix + "0002"});
        chips[0]->click();
        // Back to four, which includes the posted return that the draft and approved filters left
        // out.
        QTRY_COMPARE(screen->rows().size(), size_t(4));
        QVERIFY(chips[0]->isSelected());
    }

    // The lists no longer offer a contact whose delete waits for the server, but a return made
    // with it still names it until the row is really gone.
    void aPartyWhoseDeleteWaitsKeepsItsName_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("sales") << true;
        QTest::newRow("purchase") << false;
    }
    void aPartyWhoseDeleteWaitsKeepsItsName()
    {
        QFETCH(bool, sales);
        ReturnSession s;
        const QString party = sales ? ReturnSession::kCustomer : ReturnSession::kSupplier;
        // The contact is marked as waiting for its delete but its row stays in the table, which is
        // the state the name lookup must still accept.
        s.exec(QStringLiteral("UPDATE contacts SET pending_deletion = 1, deletion_enqueued_at = 1 WHERE id = ?"), {party});
        addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("RT-1"), QStringLiteral("draft"), 1, party);
        s.open(sales ? QStringLiteral("/returns/sales") : QStringLiteral("/returns/purchase"));
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        // Waits for the name itself, since a card without one would be the failure this test looks
        // for.
        QTRY_VERIFY(cardOf(screen, QStringLiteral("RT-1")) && cardOf(screen, QStringLiteral("RT-1"))->data().contactName);
        QCOMPARE(*cardOf(screen, QStringLiteral("RT-1"))->data().contactName,
                 sales ? QStringLiteral("Sara Khalil") : QStringLiteral("Nile Traders"));
    }

    // With nothing to show, filtered or not, the same empty state.
    void emptyListShowsItsEmptyState_data()
    {
        // The two columns separate the ways a list comes to be empty: no returns stored at all, or
        // one stored that the chosen chip hides.
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("no sales returns") << true << false;
        QTest::newRow("no reversed sales return") << true << true;
        QTest::newRow("no purchase returns") << false << false;
    }
    void emptyListShowsItsEmptyState()
    {
        QFETCH(bool, sales);
        QFETCH(bool, filtered);
        ReturnSession s(QStringLiteral("ar"));
        // The one stored return is a draft, so the Reversed chip leaves nothing to show.
        if (filtered)
            addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("SR-1"), QStringLiteral("draft"), 1);
        s.open(sales ? QStringLiteral("/returns/sales") : QStringLiteral("/returns/purchase"));
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        if (filtered) {
            // The row must be seen before the chip is pressed. Otherwise the empty state could be
            // that of a list not yet loaded, and the test would pass without the filter having
            // hidden anything.
            QTRY_COMPARE(screen->rows().size(), size_t(1));
            screen->statusChips()[3]->click();
        }
        QTRY_VERIFY(screen->showsEmptyState());
        QCOMPARE(screen->emptyState()->titleText()->text(),
                 sales ? QStringLiteral("لا توجد مرتجعات مبيعات") : QStringLiteral("لا توجد مرتجعات مشتريات"));
        // The picture's name says nothing of a filter, so taking it in both sales runs would use
        // one name twice.
        if (!filtered)
            s.screenshot(sales ? QStringLiteral("sales-return-list-empty-ar") : QStringLiteral("purchase-return-list-empty-ar"));
    }

    // The list follows its table: a return reversed elsewhere leaves the approved list at once.
    void reversalMovesAReturnBetweenListsAtOnce()
    {
        ReturnSession s;
        // The product the return line refers to; it is stored before the return is made.
        s.exec(QStringLiteral("INSERT INTO products (id, name, selling_price, quantity) VALUES ('p1', 'Cup', 3, 10)"));
        // The repository is read from the session's own scope, so its writes go through the same
        // providers that the open screen watches.
        auto returns = s.scope().read(returnRepositoryProvider);
        // The return is made through the repository and not by a plain insert, because approving
        // and reversing need a complete one with its line. The line is given by position, so its
        // figures must keep the order that ReturnItemInput expects.
        const QString id = result(returns->createSalesReturn(
            {.items = {{QStringLiteral("p1"), QStringLiteral("Cup"), 2, 3, 1, 0, 0}}, .returnDate = QDateTime::currentDateTime()}));
        // Approved before the screen opens, so that the return starts out on the approved list it
        // is later to leave.
        finish(returns->approveSalesReturn(id));
        s.open(QStringLiteral("/returns/sales"));
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        // The approved filter is set and its one row seen before the reversal, so the empty state
        // below can only come from that row leaving.
        screen->statusChips()[2]->click();
        QTRY_COMPARE(screen->rows().size(), size_t(1));

        // Nothing is reopened or refreshed between this write and the checks: the open screen has
        // to notice the change itself.
        finish(returns->reverseSalesReturn(id));
        QTRY_VERIFY(screen->showsEmptyState());
        screen->statusChips()[3]->click();
        QTRY_COMPARE(screen->rows().size(), size_t(1));
        QCOMPARE(screen->rows()[0].id, id);
        // Rows and cards are waited for separately, since the data can be there before the widgets
        // that draw it.
        QTRY_VERIFY(!screen->cards().isEmpty());
        QCOMPARE(screen->cards()[0]->statusColour(), ReturnColors::reversed);
    }

    // A card opens its return; the add button a new, empty form; the filter is there on coming back.
    void cardsOpenTheirReturnAndAddOpensTheForm_data()
    {
        QTest::addColumn<bool>("sales");
        QTest::newRow("sales") << true;
        QTest::newRow("purchase") << false;
    }
    void cardsOpenTheirReturnAndAddOpensTheForm()
    {
        QFETCH(bool, sales);
        ReturnSession s;
        // Approved, so that it stays visible under the chip pressed below.
        addReturn(s, sales, QStringLiteral("r1"), QStringLiteral("RT-1"), QStringLiteral("approved"), 1);
        const QString base = sales ? QStringLiteral("/returns/sales") : QStringLiteral("/returns/purchase");
        s.open(base);
        ReturnListScreen *screen = list(s);
        QVERIFY(screen);
        screen->statusChips()[2]->click();
        QTRY_VERIFY(!screen->cards().isEmpty());
        // Sends a press and a release to the middle of the card, so the card's own mouse handling
        // is tested along with the route it leads to.
        QTest::mouseClick(screen->cards()[0], Qt::LeftButton);
        QTRY_COMPARE(s.location(), base + QStringLiteral("/r1"));
        QTRY_VERIFY(s.screen<ReturnDetailScreen>());

        // Going back must find the list with its filter still set. The screen is asked for again
        // instead of using the earlier pointer, so the test does not depend on the same widget
        // having been kept.
        s.session->router().pop();
        QTRY_VERIFY(list(s));
        QVERIFY(list(s)->statusChips()[2]->isSelected());
        list(s)->addButton()->click();
        QTRY_COMPARE(s.location(), base + QStringLiteral("/create"));
        QTRY_VERIFY(s.screen<ReturnFormScreen>());
        // A new form has no lines, even though a stored return was opened just before.
        QCOMPARE(s.screen<ReturnFormScreen>()->lines().size(), size_t(0));
    }

    void withoutTheReturnsRightTheRoutesLeadToTheDashboard_data()
    {
        // One list, one detail and one form path, drawn from both kinds. No return r1 is stored:
        // this test looks at where the route leads, not at what the screen shows.
        QTest::addColumn<QString>("path");
        QTest::newRow("sales list") << QStringLiteral("/returns/sales");
        QTest::newRow("sales detail") << QStringLiteral("/returns/sales/r1");
        QTest::newRow("purchase form") << QStringLiteral("/returns/purchase/create");
    }
    void withoutTheReturnsRightTheRoutesLeadToTheDashboard()
    {
        QFETCH(QString, path);
        ReturnSession s;
        // Role 1 is the owner's, who passes every check.
        s.session->setProfile(2, {ModulePermission::dashboard, ModulePermission::order});
        // The profile is set before the path is opened, so the route is judged by these rights. It
        // holds the order right but not the returns right, which shows that another module's right
        // does not open these paths.
        s.open(path);
        QTRY_COMPARE(s.location(), QStringLiteral("/dashboard"));
        QVERIFY(!s.screen<ReturnListScreen>());
        // The same role with the returns right in place of the order right. The same path now
        // holds, so the role number was not what sent it to the dashboard.
        s.session->setProfile(2, {ModulePermission::dashboard, ModulePermission::returns});
        s.open(path);
        QTRY_COMPARE(s.location(), path);
    }
};

// The class is declared in a .cpp file, so its generated meta-object code has to be included here,
// after the class. Without it the Q_OBJECT class does not link.
VELMORA_TEST_MAIN(ReturnListScreensTest)
#include "tst_return_list_screens.moc"
