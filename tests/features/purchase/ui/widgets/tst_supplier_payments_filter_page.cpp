// The filter sheet of the supplier payment list in a signed-in session: what each row says of the
// pending filter, the amount fields, the date presets by the clock, the range dialog, Reset, the
// count on Apply, and that only Apply changes the list.
#include "core/platform/clock.h"
#include "features/purchase/ui/screens/supplier_payment_list_screen.h"
#include "features/purchase/ui/widgets/supplier_filter_widgets.h"
#include "features/purchase/ui/widgets/supplier_payments_filter_page.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "../supplier_payment_session.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QLineEdit>

using namespace velmora;
using namespace velmora::test;

// Each test starts its own session, opens the payment list through openList and the sheet through
// openSheet, then works the sheet's widgets or its update(). Two filters are in play: the sheet's
// pending() one, which each edit changes, and the screen's filter(), which the checks expect to
// stay as it was until Apply. Summaries, header count and chips are read right after an edit,
// while match counts and reloaded payments are waited for. Payment rows are written before the
// list is opened, and tests that depend on today's date put a ManualClock into the session.
Q_DECLARE_METATYPE(velmora::SupplierPaymentsFilterState)
Q_DECLARE_METATYPE(velmora::SupplierPaymentsFilterSheet::Section)

namespace {

using Filter = SupplierPaymentsFilterState;
using Sheet = SupplierPaymentsFilterSheet;

// Formats to the second, so milliseconds at the end of a day take no part in a comparison. A
// missing bound becomes "none" and shows as such in a failure.
QString stamp(const std::optional<QDateTime> &t)
{
    return t ? t->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("none");
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, and QFETCH finds a column by
// its exact name. A renamed column must therefore be changed in both.
class SupplierPaymentsFilterPageTest : public QObject {
    Q_OBJECT

    static SupplierPaymentListScreen *openList(SupplierPaymentSession &s)
    {
        s.go(QStringLiteral("/supplier-payments"));
        // Null when another screen is current, which is why callers check the result with QVERIFY
        // before using it.
        auto *screen = qobject_cast<SupplierPaymentListScreen *>(s.currentScreen());
        // The result of the wait is dropped because the QTest check macros return without a value
        // and cannot stand in a function that returns a pointer. After a timeout the screen is
        // returned still loading, and the caller's own checks fail.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->showsLoading(); });
        return screen;
    }
    // The sheet the list's filter button opens.
    static Sheet *openSheet(SupplierPaymentSession &s, SupplierPaymentListScreen *screen)
    {
        screen->filterAction()->click();
        Sheet *sheet = nullptr;
        (void)QTest::qWaitFor([&] {
            // Polled, as the modal need not exist when click() returns. The lambda writes the
            // outer pointer, so a timeout leaves null for the caller to catch.
            const auto open = s.openModals<Sheet>();
            sheet = open.isEmpty() ? nullptr : open.front();
            return sheet != nullptr;
        });
        settle(2);
        return sheet;
    }
    // Supplier, account and date are the same for each row, so tests can tell payments apart only
    // by id, amount, method and synced.
    static void payment(SupplierPaymentSession &s, const QString &id, double amount, const QString &method, bool synced)
    {
        s.write(QStringLiteral("supplier_payments"),
                QStringLiteral("INSERT INTO supplier_payments (id, supplier_id, payment_account_id, amount, payment_method, payment_date, synced) "
                               "VALUES (?, 'sup-1', 'acc-cash', ?, ?, ?, ?)"),
                {id, amount, method, QDateTime(QDate(2026, 3, 10), QTime(9, 0)), synced});
    }

private Q_SLOTS:
    void anEmptyFilterSaysAllEverywhere_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("apply");
        // The 3 in the Apply text is the number of payments the test writes, so the two must
        // change together.
        QTest::newRow("English") << "en" << "All" << "Date" << "Apply (3)";
        QTest::newRow("Arabic") << "ar" << "الكل" << "تاريخ" << "تطبيق (3)";
    }
    void anEmptyFilterSaysAllEverywhere()
    {
        QFETCH(QString, language);
        QFETCH(QString, all);
        QFETCH(QString, sort);
        QFETCH(QString, apply);
        SupplierPaymentSession s({.language = language});
        // The rows differ in method and sync state so that a criterion wrongly set at the start
        // would lower the count: with sync at yes, for example, only p-1 and p-3 would be left.
        payment(s, "p-1", 10, "cash", true);
        payment(s, "p-2", 20, "bank", false);
        payment(s, "p-3", 30, "check", true);
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        for (Sheet::Section section : {Sheet::number, Sheet::date, Sheet::supplier, Sheet::method, Sheet::link, Sheet::sync, Sheet::amount})
            QCOMPARE(sheet->summaryOf(section), all);
        // Sort has no "All" state, so it is compared apart from the other sections. Its default
        // reads as Date and still leaves the active count at 0.
        QCOMPARE(sheet->summaryOf(Sheet::sort), sort);
        QCOMPARE(sheet->header()->activeCount(), 0);
        QVERIFY(!sheet->footer()->resetButton()->isEnabled());
        // The count is an optional that is filled in later. It has to arrive before the label is
        // compared, since the label contains it.
        QTRY_COMPARE(sheet->footer()->matchCount(), std::optional<int>(3));
        QCOMPARE(sheet->footer()->applyButton()->label(), apply);
        // These rows are opened only for the screenshot, after the checks are done.
        sheet->toggle(Sheet::date);
        sheet->toggle(Sheet::method);
        sheet->toggle(Sheet::amount);
        settle(4);
        s.screenshotShown(sheet, QStringLiteral("supplier-payments-filter-sheet-") + language);
    }

    void eachRowSummarisesItsCriterion_data()
    {
        QTest::addColumn<Filter>("filter");
        QTest::addColumn<Sheet::Section>("section");
        QTest::addColumn<QString>("summary");
        // AmountRange takes the minimum first, and {} leaves a bound open. 2000 / 1000 gives "2k"
        // without a decimal, while 1500 in the next row gives "1.5k".
        QTest::newRow("a minimum in thousands") << Filter().copyWith({.amountRange = AmountRange{2000.0, {}}}) << Sheet::amount << "≥ 2k";
        QTest::newRow("a maximum with a fraction of a thousand")
            << Filter().copyWith({.amountRange = AmountRange{{}, 1500.0}}) << Sheet::amount << "≤ 1.5k";
        // Below a thousand a fraction is written with two decimals (12.5 becomes "12.50") and a
        // whole amount with none (99).
        QTest::newRow("both bounds under a thousand")
            << Filter().copyWith({.amountRange = AmountRange{12.5, 99.0}}) << Sheet::amount << "12.50 — 99";
        // The picked order counts: check comes before cash in the list and so in the text.
        QTest::newRow("the methods in the order picked")
            << Filter().copyWith({.paymentMethods = QStringList{"check", "cash"}}) << Sheet::method << "Check · Cash";
        // Picked ids and a typed name belong to one section. The ids are only counted, here 2, and
        // the name condition follows after the dot.
        QTest::newRow("picked and typed suppliers")
            << Filter().copyWith({.supplierIds = QStringList{"sup-1", "sup-2"}, .supplierName = TextFilter{TextMatchMode::contains, "ac"}})
            << Sheet::supplier << "2 picked · Contains 'ac'";
        // The value ends in a blank that the summary leaves out.
        QTest::newRow("a number condition") << Filter().copyWith({.number = TextFilter{TextMatchMode::startsWith, "SP "}}) << Sheet::number
                                            << "Starts with 'SP'";
        QTest::newRow("a range of days")
            << Filter().copyWith({.dateRange = pickedDayRange(QDate(2026, 3, 2), QDate(2026, 3, 5))}) << Sheet::date << "03/02 — 03/05";
        QTest::newRow("prepayments") << Filter().copyWith({.linkFlag = TernaryFlag::no}) << Sheet::link << "Prepayment";
        QTest::newRow("highest first") << Filter().copyWith({.sort = AmountSort::desc}) << Sheet::sort << "Highest";
    }
    void eachRowSummarisesItsCriterion()
    {
        QFETCH(Filter, filter);
        QFETCH(Sheet::Section, section);
        QFETCH(QString, summary);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // Hands the filter over directly instead of working the editors, so only the summaries are
        // under test here.
        sheet->update(filter);
        QCOMPARE(sheet->summaryOf(section), summary);
        // Compared with the filter's own count, so header and filter must agree on what counts as
        // active, including the row that sets only the sort.
        QCOMPARE(sheet->header()->activeCount(), filter.activeCount());
        QVERIFY(sheet->footer()->resetButton()->isEnabled());
    }

    void theAmountFieldsSetTheBounds_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<std::optional<double>>("min");
        QTest::addColumn<std::optional<double>>("max");
        QTest::newRow("both") << "12.5" << "99" << std::optional<double>(12.5) << std::optional<double>(99.0);
        QTest::newRow("a minimum alone") << "2000" << "" << std::optional<double>(2000.0) << std::optional<double>();
        // The two bounds are read independently: an unreadable From gives no minimum, and 50 still
        // becomes the maximum.
        QTest::newRow("two points are no number") << "1.2.3" << "50" << std::optional<double>() << std::optional<double>(50.0);
        QTest::newRow("a point alone is no number") << "." << "" << std::optional<double>() << std::optional<double>();
    }
    void theAmountFieldsSetTheBounds()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(std::optional<double>, min);
        QFETCH(std::optional<double>, max);
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // The section is opened first so that the fields are shown before keys are sent to them.
        sheet->toggle(Sheet::amount);
        settle(2);
        // Keys arrive one at a time, so "1.2.3" passes through "1" and "1.2". The expected empty
        // minimum means that no bound from such a beginning may stay behind.
        QTest::keyClicks(sheet->amountFrom(), from);
        QTest::keyClicks(sheet->amountTo(), to);
        QCOMPARE(sheet->pending().amountRange.min, min);
        QCOMPARE(sheet->pending().amountRange.max, max);
        // Both bounds together count as one criterion: 12.5 and 99 give 1, and a lone "." gives 0.
        QCOMPARE(sheet->header()->activeCount(), min || max ? 1 : 0);
        // What was typed stays as it was typed.
        QCOMPARE(sheet->amountFrom()->text(), from);
    }

    // The week runs from Saturday to Friday, whichever of its days it is.
    void theWeekPresetRunsSaturdayToFriday_data()
    {
        QTest::addColumn<QDateTime>("now");
        // The first and last day of one week, each close to midnight. Both rows must give the same
        // range, so a start reckoned from the wrong weekday fails in at least one of them.
        QTest::newRow("on a Saturday morning") << QDateTime(QDate(2026, 3, 14), QTime(0, 30));
        QTest::newRow("on a Friday night") << QDateTime(QDate(2026, 3, 20), QTime(23, 50));
    }
    void theWeekPresetRunsSaturdayToFriday()
    {
        QFETCH(QDateTime, now);
        // The session takes its time from this clock, so the preset depends on the row's date and
        // not on the day the test runs.
        SupplierPaymentSession s({.language = QStringLiteral("en"),
                                  .overrides = {clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<ManualClock>(now)))}});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        sheet->toggle(Sheet::date);
        settle(2);
        const QList<ToneChoiceChip *> presets = sheet->dateBody()->presetChips();
        QCOMPARE(presets.size(), 5);
        // Checks the label before index 2 is used, so a reordered preset list fails here and not
        // in the dates below.
        QCOMPARE(presets.at(2)->label(), QStringLiteral("Week"));
        presets.at(2)->click();
        QCOMPARE(stamp(sheet->pending().dateRange.from), QStringLiteral("2026-03-14 00:00:00"));
        // The end is the last second of Friday and not the start of Saturday.
        QCOMPARE(stamp(sheet->pending().dateRange.to), QStringLiteral("2026-03-20 23:59:59"));
        QCOMPARE(sheet->summaryOf(Sheet::date), QStringLiteral("03/14 — 03/20"));
        // The chips are fetched again after the click, so the check does not rest on the list
        // taken before it.
        QVERIFY(sheet->dateBody()->presetChips().at(2)->isSelected());
        QVERIFY(!sheet->dateBody()->customChip()->isSelected());
        // A range that matches a preset leaves the custom chip with its plain label and without
        // dates.
        QCOMPARE(sheet->dateBody()->customChip()->label(), QStringLiteral("Custom"));
    }

    void aRangeFromTheDialogIsWholeDays()
    {
        SupplierPaymentSession s({.language = QStringLiteral("ar"),
                                  .overrides = {clockProvider.overrideWithValue(
                                      std::shared_ptr<Clock>(std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 18), QTime(11, 0)))))}});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        sheet->toggle(Sheet::date);
        settle(2);
        sheet->dateBody()->customChip()->click();
        DateRangeDialog *dialog = nullptr;
        // The assignment sits inside the polled expression, so it is repeated until the dialog is
        // open and the pointer is set.
        QTRY_VERIFY((dialog = s.openModals<DateRangeDialog>().isEmpty() ? nullptr : s.openModals<DateRangeDialog>().front()));
        dialog->fromCalendar()->setSelectedDate(QDate(2026, 3, 5));
        // Set after From and three days before it, to bring about the reversed range that
        // confirm() has to settle.
        dialog->toCalendar()->setSelectedDate(QDate(2026, 3, 2));
        s.screenshotShown(dialog, QStringLiteral("supplier-payments-date-range-ar"));
        dialog->confirm();
        // A To day before the From day is taken as the From day.
        QTRY_COMPARE(stamp(sheet->pending().dateRange.from), QStringLiteral("2026-03-05 00:00:00"));
        QCOMPARE(stamp(sheet->pending().dateRange.to), QStringLiteral("2026-03-05 23:59:59"));
        // Once the range is custom its days replace the chip's label, written in Western digits in
        // the Arabic session too.
        QCOMPARE(sheet->dateBody()->customChip()->label(), QStringLiteral("03/05 → 03/05"));
        QVERIFY(sheet->dateBody()->customChip()->isSelected());

        // Today picked from the dialog is the Today preset.
        sheet->update(sheet->pending().copyWith({.dateRange = pickedDayRange(QDate(2026, 3, 18), QDate(2026, 3, 18))}));
        // The clock stands at 18 March, 11:00, so this one-day range equals preset 1. A preset
        // lights up by the value of the range, however it was set.
        QVERIFY(sheet->dateBody()->presetChips().at(1)->isSelected());
        QVERIFY(!sheet->dateBody()->customChip()->isSelected());
        QCOMPARE(sheet->dateBody()->customChip()->label(), QStringLiteral("مخصّص"));
    }

    void resetEmptiesTheFieldsAndKeepsTheRowsOpen()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        // Filters the list before the sheet is opened, so the sheet has to take over four
        // criteria: number, supplier name, method and amount.
        screen->_applyFilter(Filter().copyWith({.number = TextFilter{TextMatchMode::contains, "SP"},
                                                .supplierName = TextFilter{TextMatchMode::contains, "acme"},
                                                .paymentMethods = QStringList{"bank"},
                                                .amountRange = AmountRange{5.0, 50.0}}));
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // A bound taken from the filter is written as a real, "5.0", whereas typed text is left as
        // typed.
        QCOMPARE(sheet->amountFrom()->text(), QStringLiteral("5.0"));
        QCOMPARE(sheet->supplierBody()->nameField()->text(), QStringLiteral("acme"));
        sheet->toggle(Sheet::number);
        sheet->toggle(Sheet::amount);
        QCOMPARE(sheet->header()->activeCount(), 4);
        sheet->footer()->resetButton()->click();
        QVERIFY(sheet->pending().isEmpty());
        QCOMPARE(sheet->header()->activeCount(), 0);
        QVERIFY(!sheet->footer()->resetButton()->isEnabled());
        QCOMPARE(sheet->numberInput()->field()->text(), QString());
        QCOMPARE(sheet->supplierBody()->nameField()->text(), QString());
        QCOMPARE(sheet->amountFrom()->text(), QString());
        QCOMPARE(sheet->amountTo()->text(), QString());
        // Chip 1 is the bank method, which the filter above had selected.
        QVERIFY(!sheet->methodChips().at(1)->isSelected());
        // Reset clears values only. Both rows were opened before it and must still be open, or the
        // user would lose their place.
        QVERIFY(sheet->isExpanded(Sheet::number));
        QVERIFY(sheet->isExpanded(Sheet::amount));
        // Nothing reaches the list before Apply.
        QCOMPARE(screen->filter().activeCount(), 4);
    }

    void onlyApplyChangesTheList()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        payment(s, "p-cash", 10, "cash", true);
        payment(s, "p-bank", 20, "bank", false);
        payment(s, "p-bank-2", 30, "bank", true);
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        // Of the three payments, p-cash and p-bank-2 are synced, so the list shows 2.
        const Filter kept = Filter().copyWith({.syncFlag = TernaryFlag::yes});
        screen->_applyFilter(kept);
        QTRY_COMPARE(screen->payments().size(), size_t(2));

        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        sheet->syncToggle()->chip(TernaryFlag::any)->click();
        sheet->methodChips().at(1)->click();
        QCOMPARE(sheet->pending().paymentMethods, QStringList{"bank"});
        // Bank with any sync state matches p-bank and p-bank-2. That is 2 again, the same as the
        // list, so after closing it is the filter comparison that shows nothing was taken over.
        QTRY_COMPARE(sheet->footer()->matchCount(), std::optional<int>(2));
        sheet->header()->closeButton()->click();
        QTRY_VERIFY(s.openModals<Sheet>().isEmpty());
        QCOMPARE(screen->filter(), kept);
        QCOMPARE(screen->payments().size(), size_t(2));

        sheet = openSheet(s, screen);
        QVERIFY(sheet);
        // A reopened sheet starts from the list's filter. The method picked before closing is
        // gone.
        QCOMPARE(sheet->pending(), kept);
        sheet->methodChips().at(1)->click();
        // Synced and bank together leave only p-bank-2.
        QTRY_COMPARE(sheet->footer()->matchCount(), std::optional<int>(1));
        sheet->footer()->applyButton()->click();
        QTRY_VERIFY(s.openModals<Sheet>().isEmpty());
        QTRY_COMPARE(screen->filter(), kept.copyWith({.paymentMethods = QStringList{"bank"}}));
        QTRY_COMPARE(screen->payments().size(), size_t(1));
        QCOMPARE(screen->payments().front().id, QStringLiteral("p-bank-2"));
        // The list's filter button counts criteria, sync and method, not payments.
        QCOMPARE(screen->filterAction()->activeCount(), 2);
    }

    void pickingASupplierFromTheList()
    {
        SupplierPaymentSession s({.language = QStringLiteral("en")});
        SupplierPaymentListScreen *screen = openList(s);
        QVERIFY(screen);
        Sheet *sheet = openSheet(s, screen);
        QVERIFY(sheet);
        sheet->toggle(Sheet::supplier);
        // Toggles the supplier by id on the section's body. The second call with the same id takes
        // it out again and brings the summary back to "All".
        sheet->supplierBody()->toggle(QStringLiteral("sup-2"));
        QCOMPARE(sheet->pending().supplierIds, QStringList{"sup-2"});
        QCOMPARE(sheet->summaryOf(Sheet::supplier), QStringLiteral("1 picked"));
        sheet->supplierBody()->toggle(QStringLiteral("sup-2"));
        QVERIFY(sheet->pending().supplierIds.isEmpty());
        QCOMPARE(sheet->summaryOf(Sheet::supplier), QStringLiteral("All"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this .cpp file, and it
// must come after the class.
VELMORA_TEST_MAIN(SupplierPaymentsFilterPageTest)
#include "tst_supplier_payments_filter_page.moc"
