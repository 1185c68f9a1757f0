// The supplier dues report in a signed-in session: the total and its colour over the suppliers
// shown, each supplier's card, the report through a filter and its sheet, and the way to one
// supplier's lines.
#include "core/router/app_router.h"
#include "core/router/ui/page_app_bar.h"
#include "core/theme/ledger_accents.h"
#include "core/utils/formatters.h"
#include "features/purchase/ui/screens/supplier_due_detail_screen.h"
#include "features/purchase/ui/screens/supplier_dues_screen.h"
#include "features/purchase/ui/widgets/supplier_dues_active_chips.h"
#include "features/purchase/ui/widgets/supplier_dues_filter_page.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

namespace {

// One entry of a test's book, written in the data rows as supplier, debit, credit. book() turns
// each into a voucher; the balance it adds is credit minus debit, so {"sup-1", 0, 100} means 100
// owed to sup-1 and {"sup-2", 50, 0} means sup-2 was paid 50 too much.
struct Line {
    QString supplier;
    double debit;
    double credit;
};

} // namespace

// Needed for whole lists of lines to serve as a QTest data column. It has to follow the struct and
// precede the first use of the column.
Q_DECLARE_METATYPE(QList<Line>)

class SupplierDuesScreenTest : public QObject {
    Q_OBJECT

    // The book holds only these lines, each in its own approved voucher.
    static void book(SupplierPaymentSession &s, const QList<Line> &lines)
    {
        // Removes the session's own entries, items first and then the vouchers they belong to, so
        // the totals rest on the given lines alone. Tests that skip book() work with those entries
        // instead.
        s.exec(QStringLiteral("DELETE FROM voucher_items"));
        s.exec(QStringLiteral("DELETE FROM vouchers"));
        // Numbers the vouchers v-1, v-2 and so on, which keeps their ids apart when a supplier or
        // an amount repeats.
        int n = 0;
        for (const Line &line : lines)
            s.journal(QStringLiteral("v-") + QString::number(++n), line.supplier, line.debit, line.credit);
    }
    static SupplierDuesScreen *open(SupplierPaymentSession &s)
    {
        s.go(QStringLiteral("/supplier-dues"));
        auto *screen = qobject_cast<SupplierDuesScreen *>(s.currentScreen());
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        // Lets the page settle after loading. A null screen is passed on for the test to check.
        settle(2);
        return screen;
    }
    static SupplierDueCard *cardOf(SupplierDuesScreen *screen, const QString &id)
    {
        // Looks a card up by supplier and not by position, so callers don't depend on the sort
        // order. Gives null when that supplier has no card.
        for (SupplierDueCard *card : screen->cards())
            if (card->due().contactId == id)
                return card;
        return nullptr;
    }
    static SupplierDuesFilterSheet *openSheet(SupplierPaymentSession &s, SupplierDuesScreen *screen)
    {
        screen->filterAction()->click();
        // Remains null if the wait runs out, which callers check. Every opening yields its own
        // sheet, so a pointer from an earlier one mustn't be used after that sheet has closed.
        SupplierDuesFilterSheet *sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            const auto open = s.openModals<SupplierDuesFilterSheet>();
            sheet = open.isEmpty() ? nullptr : open.front();
            return sheet != nullptr;
        });
        settle(2);
        return sheet;
    }

private Q_SLOTS:
    // The total is the net of the balances shown, while the count looks at suppliers one by one,
    // so the two can disagree. The amounts are expected without a sign, leaving the colour to tell
    // owed from overpaid.
    void theTotalAndItsColour_data()
    {
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("owed");
        QTest::addColumn<int>("owing");
        // 100 owed to sup-1 less 50 overpaid to sup-2 nets to 50 owed. Only sup-1 counts as a
        // supplier with dues.
        QTest::newRow("owed and overpaid net to what is owed") << QList<Line>{{"sup-1", 0, 100}, {"sup-2", 50, 0}} << 50.0 << true << 1;
        // The net is -30, shown as 30 in the settled colour, with no supplier owed anything.
        QTest::newRow("overpaid overall reads as nothing owed") << QList<Line>{{"sup-2", 30, 0}} << 30.0 << false << 0;
        // 0.005 less 0.009 is -0.004, so the total reads as settled. The count is still 1, because
        // the 0.005 owed to sup-1 counts as a due however small it is.
        QTest::newRow("a hundredth either side of nothing is settled")
            << QList<Line>{{"sup-1", 0, 0.005}, {"sup-2", 0.009, 0}} << 0.004 << false << 1;
        // With a single line of 0.02 the total must take the owed colour, so the margin for
        // rounding has to stay below that.
        QTest::newRow("two hundredths are owed") << QList<Line>{{"sup-1", 0, 0.02}} << 0.02 << true << 1;
    }
    void theTotalAndItsColour()
    {
        QFETCH(QList<Line>, lines);
        QFETCH(double, total);
        QFETCH(bool, owed);
        QFETCH(int, owing);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        book(s, lines);
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->totalText(), Formatters::amount(total));
        QCOMPARE(screen->totalColor(), owed ? QColor(LedgerAccents::owed) : QColor(LedgerAccents::settled));
        QCOMPARE(screen->countText(), QString::number(owing) + QStringLiteral(" suppliers with dues"));
        // Holds because each row names a supplier once. Overpaid suppliers get a card too,
        // although the count above leaves them out.
        QCOMPARE(screen->cards().size(), lines.size());
    }

    void aCardSaysWhereTheSupplierStands_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("statuses");
        // The statuses stand in the order of the cards: owed, even, overpaid.
        QTest::newRow("English") << "en" << QStringList{"Owes", "Settled", "Overpaid"};
        QTest::newRow("Arabic") << "ar" << QStringList{"مستحق", "مسدد", "مدفوع بزيادة"};
    }
    void aCardSaysWhereTheSupplierStands()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, statuses);
        SupplierPaymentSession s({.language = language});
        // The balances are 300.75 - 50 = 250.75 for sup-1, 10 - 10 = 0 for sup-3 and 0 - 30 = -30
        // for sup-2, so sup-2 has to come last although its printed amount is larger than that of
        // sup-3.
        book(s, {{"sup-1", 50, 300.75}, {"sup-3", 10, 10}, {"sup-2", 30, 0}});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        // Highest balance first.
        QCOMPARE(screen->cards().size(), 3);
        const QList<QColor> colours{LedgerAccents::owed, LedgerAccents::settled, LedgerAccents::link};
        const QStringList ids{"sup-1", "sup-3", "sup-2"};
        // The last amount is 30 and not -30: the card drops the sign and leaves it to the status
        // and its colour.
        const QList<double> amounts{250.75, 0, 30};
        for (int i = 0; i < 3; ++i) {
            SupplierDueCard *card = screen->cards().at(i);
            QCOMPARE(card->due().contactId, ids.at(i));
            QCOMPARE(card->statusText(), statuses.at(i));
            QCOMPARE(card->statusColor(), colours.at(i));
            QCOMPARE(card->amountText(), Formatters::amount(amounts.at(i)));
        }
        // The letter for sup-1 is the first of Acme Trading. The card of sup-3 must show a
        // question mark in that place.
        QCOMPARE(cardOf(screen, "sup-1")->letter(), QStringLiteral("A"));
        QCOMPARE(cardOf(screen, "sup-3")->letter(), QStringLiteral("?"));
        s.screenshot(QStringLiteral("supplier-dues-") + language);
    }

    void aFilterKeepingNothingLeavesNothingOwed()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        // Checked first so that the settled colour below is known to come from the filter and not
        // from a report that owed nothing anyway.
        QCOMPARE(screen->totalColor(), QColor(LedgerAccents::owed));
        // The comparisons that follow don't poll, so the filter must take effect before this call
        // returns.
        screen->_applyFilter(SupplierDuesFilterState().copyWith({.supplierName = TextFilter{TextMatchMode::equals, "nobody"}}));
        QVERIFY(screen->showsEmptyState());
        // The total covers the suppliers shown, not the whole book, so hiding them all brings it
        // to nothing. The supplier page does the opposite: its panel ignores the filter.
        QCOMPARE(screen->totalText(), Formatters::amount(0));
        QCOMPARE(screen->totalColor(), QColor(LedgerAccents::settled));
        QCOMPARE(screen->countText(), QStringLiteral("0 suppliers with dues"));
        QCOMPARE(screen->filterAction()->activeCount(), 1);
        // One chip describes the filter in words, with the value in quotes, and a last one clears
        // everything.
        QCOMPARE(screen->activeChips()->labels(), (QStringList{"Supplier Equals 'nobody'", "Clear all"}));
    }

    void theSheetNarrowsTheReportOnlyOnApply()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        QCOMPARE(screen->cards().size(), 2);

        SupplierDuesFilterSheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // The sheet shows how many suppliers its choices would keep; with none made, that is both
        // of them.
        QCOMPARE(sheet->footer()->matchCount(), std::optional<int>(2));
        QCOMPARE(sheet->balanceChips().size(), 4);
        // The balance chips are reached by position: 0 is selected when nothing is chosen, 1 is
        // owing and 2 is overpaid. Changing their order breaks these tests.
        sheet->balanceChips().at(2)->click();
        QCOMPARE(sheet->pending().balanceStatus, BalanceStatus::overpaid);
        QCOMPARE(sheet->header()->activeCount(), 1);
        sheet->header()->closeButton()->click();
        QTRY_VERIFY(s.openModals<SupplierDuesFilterSheet>().isEmpty());
        // The choice lived only in the sheet's pending filter, so closing the sheet drops it and
        // the report stays whole.
        QVERIFY(screen->filter().isEmpty());
        QCOMPARE(screen->cards().size(), 2);

        sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // A reopened sheet starts from the filter applied to the report, which is still empty, and
        // not from what was left pending earlier.
        QVERIFY(sheet->pending().isEmpty());
        sheet->balanceChips().at(2)->click();
        // The section is opened and given time to settle before typing, so that its field is there
        // to receive the keys.
        sheet->toggle(SupplierDuesFilterSheet::outstanding);
        settle(2);
        QTest::keyClicks(sheet->rangeFrom(), QStringLiteral("10"));
        QCOMPARE(sheet->header()->activeCount(), 2);
        sheet->footer()->applyButton()->click();
        QTRY_COMPARE(screen->filter().balanceStatus, BalanceStatus::overpaid);
        // An overpaid balance is below nothing, so a minimum of 10 keeps none.
        QVERIFY(screen->showsEmptyState());
        // The status and the minimum count as two filters even though together they match nobody.
        QCOMPARE(screen->filterAction()->activeCount(), 2);

        sheet = openSheet(s, screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->footer()->matchCount(), std::optional<int>(0));
        // The typed 10 was stored as a number and comes back with a decimal.
        QCOMPARE(sheet->rangeFrom()->text(), QStringLiteral("10.0"));
        // Opened before the reset so that the check further down can tell whether resetting folds
        // the section. It mustn't: reset clears the values and leaves the layout as the user had
        // it.
        sheet->toggle(SupplierDuesFilterSheet::outstanding);
        sheet->footer()->resetButton()->click();
        QVERIFY(sheet->pending().isEmpty());
        QCOMPARE(sheet->rangeFrom()->text(), QString());
        QVERIFY(!sheet->balanceChips().at(2)->isSelected());
        // Having no choice is itself shown as a selected chip, the first one, so reset has to move
        // the selection there and not merely clear the third.
        QVERIFY(sheet->balanceChips().at(0)->isSelected());
        QVERIFY(sheet->isExpanded(SupplierDuesFilterSheet::outstanding));
        // Applying an empty filter is how the report is widened again, so both suppliers must
        // return.
        sheet->footer()->applyButton()->click();
        QTRY_VERIFY(screen->filter().isEmpty());
        QCOMPARE(screen->cards().size(), 2);
    }

    void theSheetInBothLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("balanceSummary");
        QTest::newRow("English") << "en" << "Owes";
        QTest::newRow("Arabic") << "ar" << "مستحق";
    }
    void theSheetInBothLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, balanceSummary);
        SupplierPaymentSession s({.language = language});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        SupplierDuesFilterSheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        sheet->toggle(SupplierDuesFilterSheet::supplier);
        sheet->toggle(SupplierDuesFilterSheet::balance);
        sheet->balanceChips().at(1)->click();
        // The section's summary has to follow the pending choice at once, in the sheet's language,
        // before anything is applied.
        QCOMPARE(sheet->summaryOf(SupplierDuesFilterSheet::balance), balanceSummary);
        settle(4);
        s.screenshotShown(sheet, QStringLiteral("supplier-dues-filter-sheet-") + language);
    }

    void aCardOpensTheSuppliersLines()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        // Checked on its own so that a missing card fails the test here instead of being
        // dereferenced on the next line.
        QVERIFY(cardOf(screen, "sup-1"));
        cardOf(screen, "sup-1")->tap();
        QTRY_COMPARE(s.router().currentPath(), QStringLiteral("/supplier-dues/sup-1"));
        settle(2);
        auto *detail = qobject_cast<SupplierDueDetailScreen *>(s.currentScreen());
        QVERIFY(detail);
        QCOMPARE(detail->contactId(), QStringLiteral("sup-1"));
        // The name must travel along with the tap: a page opened by its path alone shows the
        // report's title instead.
        QCOMPARE(detail->appBar()->title(), QStringLiteral("Acme Trading"));
    }

    void aNewVisitReadsTheJournalAgain()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierDuesScreen *screen = open(s);
        QVERIFY(screen);
        // This total comes from the entries the session starts with, as the book isn't replaced
        // here. Changing those entries means changing both totals in this test.
        QCOMPARE(screen->totalText(), Formatters::amount(220.75));
        // Credits 100 more to sup-2 while the report is already open. The screen isn't told of it;
        // pressing F5 is what makes it read again.
        s.journal(QStringLiteral("v-late"), QStringLiteral("sup-2"), 0, 100);
        // A shortcut reaches only the active window.
        s.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.window()));
        QTest::keyClick(screen, Qt::Key_F5);
        // 220.75 + 100 = 320.75. Polled because the key press merely starts the read, and the
        // count below can be compared directly once the new total is there.
        QTRY_COMPARE(screen->totalText(), Formatters::amount(320.75));
        QCOMPARE(screen->countText(), QStringLiteral("2 suppliers with dues"));
    }
};

VELMORA_TEST_MAIN(SupplierDuesScreenTest)
#include "tst_supplier_dues_screen.moc"
