// The statement filter sheet and the active chips: the summaries of the empty filter, a range
// picked as today's date, Reset then close, the amount fields, the apply count; the chips' labels,
// what removing one keeps, and Clear all.
#include "../contact_ui_fixture.h"
#include "core/router/ui/router_view.h"
#include "features/contacts/ui/widgets/contact_statement_active_chips.h"
#include "features/contacts/ui/widgets/contact_statement_filter_sheet.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using test::ContactUiFixture;
using Section = _StatementFilterSheet::_Section;

// Checks the filter sheet and the chips row both through static helpers fed with plain values and
// through live widgets in a ContactUiFixture window. In the sheet, _update and the amount fields
// change a pending copy, which the summaries, the header count and the reset button follow; the
// awaiting caller receives it only through the apply button. In the chips row, a remove button
// hands a reduced filter to a callback, and setFilter replaces what is displayed. The declaration
// here lets the filter state be a column of test data.
Q_DECLARE_METATYPE(velmora::ContactStatementFilterState)

namespace {

// Midnight unless a time is given. The ends of days are written as 23:59:59 with no milliseconds,
// and the presets are compared with exactly that.
QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

} // namespace

class ContactStatementFilterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theEmptyFilterSummarisesAsAll_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("date");
        QTest::newRow("English") << "en" << "All" << "Date";
        QTest::newRow("Arabic") << "ar" << "الكل" << "تاريخ";
    }
    void theEmptyFilterSummarisesAsAll()
    {
        QFETCH(QString, language);
        QFETCH(QString, all);
        QFETCH(QString, date);
        ContactUiFixture f(language);
        auto *sheet = new _StatementFilterSheet({}, 7, f.view());
        sheet->resize(600, 700);
        sheet->show();
        // Sort is left out of this loop because its unset state is a real order, by date, and is
        // summarised by that name instead of "All".
        for (Section s : {Section::date, Section::txnKind, Section::paymentStatus, Section::amount})
            QCOMPARE(sheet->summary(s), all);
        QCOMPARE(sheet->summary(Section::sort), date);
        QCOMPARE(sheet->header()->activeCount(), 0);
        // With nothing set there is nothing to reset, so the button is disabled.
        QVERIFY(!sheet->footer()->resetButton()->isEnabled());
        // The 7 is the count passed to the constructor; it appears in the footer unchanged.
        QCOMPARE(sheet->footer()->matchCount(), std::optional<int>(7));
        sheet->_toggle(Section::date);
        const QList<VChip *> chips = sheet->dateChips();
        QCOMPARE(chips.size(), 5);
        // The first chip stands for no date limit, so an empty filter selects it and leaves the
        // other four unselected.
        QVERIFY(chips[0]->isSelected());
        for (int i = 1; i < 5; ++i)
            QVERIFY(!chips[i]->isSelected());
        sheet->_toggle(Section::txnKind);
        f.screenshot(QStringLiteral("statement-filter-sheet-") + language);
        delete sheet;
    }

    void aRangeOfTodaySelectsToday()
    {
        ContactUiFixture f;
        auto *sheet = new _StatementFilterSheet({}, 0, f.view());
        sheet->show();
        // Today is taken from the sheet's own clock helper, so the test and the sheet agree on the
        // date.
        const QDate today = deviceNow(sheet).date();
        sheet->_update(sheet->_pending().copyWith(dayRange(today, today)));
        sheet->_toggle(Section::date);
        const QList<VChip *> chips = sheet->dateChips();
        QVERIFY(chips[1]->isSelected());
        // Selection follows from the range itself, not from how it was entered: a range equal to a
        // preset lights that preset, and Custom stays off.
        QVERIFY(!chips[4]->isSelected());
        QCOMPARE(chips[4]->label(), QStringLiteral("Custom"));
        const QString md = today.toString(QStringLiteral("MM/dd"));
        // A single day is still written as a range, with the same date at both ends.
        QCOMPARE(sheet->summary(Section::date), md + QStringLiteral(" → ") + md);
        // The two bounds count as one active criterion.
        QCOMPARE(sheet->header()->activeCount(), 1);
        delete sheet;
    }

    void presetsAndCustomRanges_data()
    {
        QTest::addColumn<QDateTime>("from"); // invalid: no bound
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("selected"); // -1: none
        QTest::addColumn<QString>("summary");
        QTest::addColumn<bool>("custom");
        // The month runs to its last day, 31 March, although the fixed "now" below is 5 March.
        QTest::newRow("month") << at(2024, 3, 1) << at(2024, 3, 31, 23, 59, 59) << 2 << "03/01 → 03/31" << false;
        // Thirty days before 5 March 2024 is 4 February, as that February has 29 days. Counting
        // both ends gives 26 days in February and 5 in March, which is 31.
        QTest::newRow("last 30 spans 31 days") << at(2024, 2, 4) << at(2024, 3, 5, 23, 59, 59) << 3 << "02/04 → 03/05" << false;
        QTest::newRow("other days") << at(2024, 1, 2) << at(2024, 1, 9, 23, 59, 59) << -1 << "01/02 → 01/09" << true;
        // A range with one bound matches no preset and does not count as an active custom range
        // either, yet its summary reads "Custom".
        QTest::newRow("a start only") << at(2024, 1, 2) << QDateTime() << -1 << "Custom" << false;
    }
    void presetsAndCustomRanges()
    {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        // An invalid QDateTime in the table becomes an absent bound here.
        const DateRange range{from.isValid() ? std::optional<QDateTime>(from) : std::nullopt,
                              to.isValid() ? std::optional<QDateTime>(to) : std::nullopt};
        QFETCH(int, selected);
        QFETCH(QString, summary);
        QFETCH(bool, custom);
        // A fixed moment in mid-afternoon: the presets must still begin at midnight and end at
        // 23:59:59, whatever the time of day.
        const QDateTime now = at(2024, 3, 5, 15, 30);
        const auto presets = _StatementFilterSheet::datePresets(now, false);
        QCOMPARE(presets[3].second.from, std::optional<QDateTime>(at(2024, 2, 4)));
        QCOMPARE(presets[2].second.to, std::optional<QDateTime>(at(2024, 3, 31, 23, 59, 59)));
        // Stays -1 when no preset fits. A range that counts as custom is never compared with the
        // presets, which is how the "other days" row ends at -1.
        int matched = -1;
        for (int i = 0; i < presets.size(); ++i)
            if (!_StatementFilterSheet::customActive(range, now) && _StatementFilterSheet::rangesMatch(range, presets[i].second))
                matched = i;
        QCOMPARE(matched, selected);
        QCOMPARE(_StatementFilterSheet::dateSummary(range, false), summary);
        QCOMPARE(_StatementFilterSheet::customActive(range, now), custom);
    }

    void resetThenCloseReturnsNothingAndApplyReturnsTheCopy()
    {
        ContactUiFixture f;
        ContactStatementFilterState start;
        start.txnKind = VoucherTxnKind::payment;
        {
            auto showing = showContactStatementFilterPage(f.view(), start, 3);
            _StatementFilterSheet *sheet = nullptr;
            // The macro repeats the assignment until the sheet exists, since the page may not be
            // in the window as soon as the call returns.
            QTRY_VERIFY((sheet = f.window()->findChild<_StatementFilterSheet *>()));
            QVERIFY(sheet->footer()->resetButton()->isEnabled());
            sheet->footer()->resetButton()->click();
            // Reset empties the pending copy and leaves the sheet open; nothing has reached the
            // caller yet.
            QVERIFY(sheet->_pending().isEmpty());
            QVERIFY(!sheet->footer()->resetButton()->isEnabled());
            sheet->header()->closeButton()->click();
            const auto result = QCoro::waitFor(std::move(showing));
            // No value means "keep the filter you had". An applied empty filter would be a value
            // that is empty, so callers have to tell the two apart.
            QVERIFY(!result.has_value());
        }
        // The first sheet must have left the window, or the search in the next block could find it
        // again.
        QTRY_VERIFY(!f.window()->findChild<_StatementFilterSheet *>());
        {
            auto showing = showContactStatementFilterPage(f.view(), start, 3);
            _StatementFilterSheet *sheet = nullptr;
            QTRY_VERIFY((sheet = f.window()->findChild<_StatementFilterSheet *>()));
            // The arguments are positional, and nullopt keeps a field as it is. Only the payment
            // status changes, so the payment kind from the start filter is still in the result
            // below.
            sheet->_update(sheet->_pending().copyWith(std::nullopt, std::nullopt, std::nullopt, PaymentStatus::paid));
            sheet->footer()->applyButton()->click();
            const auto result = QCoro::waitFor(std::move(showing));
            QVERIFY(result.has_value());
            QCOMPARE(result->paymentStatus, PaymentStatus::paid);
            QCOMPARE(result->txnKind, VoucherTxnKind::payment);
        }
    }

    void amountFieldsReadAsTyped()
    {
        ContactUiFixture f;
        ContactStatementFilterState start;
        start.amountRange = AmountRange{250.0, std::nullopt};
        auto *sheet = new _StatementFilterSheet(start, 0, f.view());
        sheet->show();
        sheet->_toggle(Section::amount);
        QLineEdit *from = sheet->minField();
        QLineEdit *to = sheet->maxField();
        QVERIFY(from && to);
        // The field shows a whole amount with one decimal, unlike the summaries, which round to
        // whole numbers.
        QCOMPARE(from->text(), QStringLiteral("250.0"));
        from->clear();
        // The trailing point is an unfinished number, but it is already read as 12; the pending
        // copy follows each key, not the end of editing.
        QTest::keyClicks(from, QStringLiteral("12."));
        QCOMPARE(sheet->_pending().amountRange.min, std::optional<double>(12.0));
        QTest::keyClicks(to, QStringLiteral("250.75"));
        // Rounded for display: 250.75 is shown as 251.
        QCOMPARE(sheet->summary(Section::amount), QStringLiteral("12 — 251"));
        // No check relates the bounds.
        from->selectAll();
        // A minimum of 900 above the maximum of 250.75 is taken as typed, neither swapped nor
        // refused.
        QTest::keyClicks(from, QStringLiteral("900"));
        QCOMPARE(sheet->_pending().amountRange.min, std::optional<double>(900.0));
        from->selectAll();
        QTest::keyClick(from, Qt::Key_Backspace);
        // Clearing the field removes the bound instead of setting it to 0, and the summary then
        // changes from a range to "≤ 251".
        QCOMPARE(sheet->_pending().amountRange.min, std::optional<double>());
        QCOMPARE(sheet->summary(Section::amount), QStringLiteral("≤ 251"));
        delete sheet;
    }

    void chipsNameEachCriterion_data()
    {
        QTest::addColumn<ContactStatementFilterState>("filter");
        QTest::addColumn<QStringList>("labels");
        ContactStatementFilterState amounts;
        amounts.amountRange = AmountRange{100.0, 250.75};
        ContactStatementFilterState minimum;
        minimum.amountRange = AmountRange{40.0, std::nullopt};
        ContactStatementFilterState sorted;
        sorted.sort = AmountSort::desc;
        ContactStatementFilterState endOnly;
        endOnly.dateRange = DateRange{std::nullopt, at(2024, 3, 5, 23, 59, 59)};
        ContactStatementFilterState journal;
        journal.txnKind = VoucherTxnKind::journal;
        journal.paymentStatus = PaymentStatus::unpaid;
        // Two bounds share one chip. Its dash is the shorter one, not the long dash of the sheet's
        // summary, so the two texts are not interchangeable.
        QTest::newRow("amounts rounded") << amounts << QStringList{"100 – 251"};
        QTest::newRow("a minimum") << minimum << QStringList{"≥ 40"};
        QTest::newRow("a sort only") << sorted << QStringList{"Highest"};
        // With one bound missing there is no range to write, so the label falls back to "Custom".
        QTest::newRow("an end only") << endOnly << QStringList{"Custom"};
        QTest::newRow("kind and status") << journal << QStringList{"Journal", "Unpaid"};
    }
    void chipsNameEachCriterion()
    {
        QFETCH(ContactStatementFilterState, filter);
        QFETCH(QStringList, labels);
        ContactUiFixture f;
        // Declared after the fixture and so destroyed before it: the chips leave their parent
        // first, and the view does not delete a stack object. The empty callback is enough because
        // no chip is clicked.
        ContactStatementActiveChips chips(filter, {}, f.view());
        QCOMPARE(chips.labels(), labels);
        // Clear all is there even when a single criterion is set.
        QVERIFY(chips.clearAllChip());
    }

    void removingAChipKeepsTheOthers()
    {
        ContactUiFixture f;
        ContactStatementFilterState full;
        full.dateRange = DateRange{std::nullopt, at(2024, 3, 5)};
        full.amountRange = AmountRange{1.0, 2.0};
        full.txnKind = VoucherTxnKind::invoice;
        full.paymentStatus = PaymentStatus::paid;
        full.sort = AmountSort::asc;
        std::optional<ContactStatementFilterState> handed;
        ContactStatementActiveChips chips(full, [&](ContactStatementFilterState next) { handed = next; }, f.view());
        // Five criteria give five chips, as the two amount bounds share one. The indexes used
        // below depend on their order.
        QCOMPARE(chips.chips().size(), 5);
        chips.chips()[2]->removeButton()->click(); // the kind
        QVERIFY(handed);
        ContactStatementFilterState expected = full;
        expected.txnKind = VoucherTxnKind::any;
        // Comparing the whole state also catches a removal that disturbs some other field.
        QCOMPARE(*handed, expected);
        chips.chips()[0]->removeButton()->click(); // the date: both ends go
        QVERIFY(!handed->dateRange.from && !handed->dateRange.to);
        QCOMPARE(handed->sort, AmountSort::asc);
        chips.clearAllChip()->tap();
        QVERIFY(handed->isEmpty());

        // With an empty filter the row has no chips, the Clear all pointer is null and the height
        // is 0, so the row takes no space in the page.
        chips.setFilter({});
        QVERIFY(chips.chips().isEmpty());
        QVERIFY(!chips.clearAllChip());
        QCOMPARE(chips.height(), 0);
    }

    void chipsInArabic()
    {
        ContactUiFixture f(QStringLiteral("ar"));
        ContactStatementFilterState journal;
        journal.txnKind = VoucherTxnKind::journal;
        auto *chips = new ContactStatementActiveChips(journal, {}, f.view());
        QCOMPARE(chips->labels(), QStringList{QStringLiteral("قيود")});
        QCOMPARE(chips->clearAllChip()->label(), QStringLiteral("مسح الكل"));
        // The sheet words this kind more fully than the chip does, so each has its own expected
        // text.
        QCOMPARE(_StatementFilterSheet::kindLabel(VoucherTxnKind::journal, true), QStringLiteral("قيود يومية"));
        delete chips;
    }
};

VELMORA_TEST_MAIN(ContactStatementFilterTest)
#include "tst_contact_statement_filter.moc"
