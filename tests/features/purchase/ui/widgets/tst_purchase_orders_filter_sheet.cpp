// The purchase order filter sheet over a temporary database, offscreen: what it shows for the empty
// filter, how edits reach the summaries, the badge and the count, Apply, Reset and the close
// button, the amount fields, the custom date span, the supplier pick list and the lookups.
#include "core/platform/clock.h"
#include "features/purchase/ui/widgets/purchase_filter_parts.h"
#include "features/purchase/ui/widgets/purchase_orders_active_chips.h"
#include "features/purchase/ui/widgets/purchase_orders_filter_sheet.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "../purchase_filter_window.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace velmora;
using namespace velmora::test;
using Sheet = PurchaseOrdersFilterSheet;

namespace {

// Holds the page's task next to the sheet, since a test needs both: the sheet to edit, and the
// task to learn what the caller receives. The task gives a state after Apply and nullopt when the
// sheet is closed or dismissed.
struct Opened {
    QCoro::Task<std::optional<PurchaseOrdersFilterState>> task;
    Sheet *sheet = nullptr;
};

// Shows the page, turns the event loop so that the sheet exists, then finds it by type. The state
// is moved into the page, so a test compares against the sheet's pending state and not against
// this argument.
Opened open(PurchaseFilterWindow &w, PurchaseOrdersFilterState state = {})
{
    Opened o{showPurchaseOrdersFilterPage(&w.window, std::move(state))};
    settle(2);
    o.sheet = w.open<Sheet>();
    return o;
}

// Three orders: o1 draft 100, o2 approved 250 (synced), o3 draft 1800; suppliers Acme and Beta.
void seed(PurchaseFilterWindow &w)
{
    w.write(QStringLiteral("INSERT INTO contacts (id, name, is_supplier) VALUES ('s-acme', 'Acme Trading', 1), ('s-beta', 'Beta Foods', 1)"),
            {"contacts"});
    // The values are chosen so that the filters give different counts: two drafts, one order of at
    // least 1500 (o3), three orders in all.
    w.write(QStringLiteral("INSERT INTO purchase_orders (id, po_number, supplier_id, status, date, total_amount, synced) VALUES "
                           "('o1', 'PO-1', 's-acme', 'draft', 100, 100, 0), ('o2', 'PO-2', 's-beta', 'approved', 200, 250, 1), "
                           "('o3', 'PO-3', 's-acme', 'draft', 300, 1800, 0)"),
            {"purchase_orders"});
}

// Gathers the row summaries from top to bottom, so that one comparison covers the whole closed
// sheet.
QStringList summaries(Sheet *sheet)
{
    QStringList out;
    for (int i = 0; i < sheet->rowCount(); ++i)
        out << sheet->row(i)->summary();
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its _data function by name. Every
// test opens its own window and database, so none depends on what another left behind.
class PurchaseOrdersFilterSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Nine criteria read All and the last row shows the default sort, Date. With nothing set there
    // is no badge and nothing to reset.
    void opensWithTheEmptyFilter()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        QCOMPARE(summaries(o.sheet), (QStringList{"All", "All", "All", "All", "All", "All", "All", "All", "All", "Date"}));
        QVERIFY(o.sheet->header()->badge()->isHidden());
        QVERIFY(!o.sheet->footer()->resetButton()->isEnabled());
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(3));
        // The Apply button repeats the match count, so its label is checked after the count has
        // arrived.
        QCOMPARE(o.sheet->footer()->applyButton()->label(), QStringLiteral("Apply (3)"));
        o.sheet->apply();
        // Applying an untouched sheet returns a default state and not nullopt, so a caller can
        // tell "no criteria" from "closed".
        QCOMPARE(result(std::move(o.task)), std::optional<PurchaseOrdersFilterState>(PurchaseOrdersFilterState{}));
    }

    // One sheet is edited step by step, and after each step the pending state, the summary, the
    // badge or the count is checked. The later counts build on the earlier edits, so the order of
    // the steps matters.
    void editsReachSummariesBadgeAndCount()
    {
        PurchaseFilterWindow w;
        seed(w);
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::status);
        auto *chips = qobject_cast<PurchaseFilterChoiceRow *>(o.sheet->body(Sheet::status));
        QVERIFY(chips);
        QCOMPARE(chips->selected(), 0);
        chips->chip(1)->click();
        QCOMPARE(o.sheet->pending().status, std::optional<QString>("draft"));
        QCOMPARE(o.sheet->row(Sheet::status)->summary(), QStringLiteral("Draft"));
        QCOMPARE(o.sheet->header()->badge()->text(), QStringLiteral("1"));
        QVERIFY(!o.sheet->header()->badge()->isHidden());
        QVERIFY(o.sheet->footer()->resetButton()->isEnabled());
        // The drafts are o1 and o3. The count is computed after the edit and not within the click,
        // so it is polled.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(2));
        // The row stays open after its icon took the status colour, and the chosen chip again keeps it.
        QVERIFY(o.sheet->isOpen(Sheet::status));
        // The status body is fetched again after the edit, so the checks below do not depend on
        // the earlier widget still being in use.
        chips = qobject_cast<PurchaseFilterChoiceRow *>(o.sheet->body(Sheet::status));
        QCOMPARE(chips->selected(), 1);
        // A second click on the chosen chip is no toggle; the status stays draft.
        chips->chip(1)->click();
        QCOMPARE(o.sheet->pending().status, std::optional<QString>("draft"));

        // Amounts: 1500 reads short, a text with two points is no bound.
        o.sheet->toggle(Sheet::amount);
        QTest::keyClicks(o.sheet->amountFrom(), QStringLiteral("1500"));
        QCOMPARE(o.sheet->pending().amountRange, (AmountRange{1500, {}}));
        // Thousands are shortened in the summary: 1500 / 1000 gives 1.5k, and a lone lower bound
        // is written with ≥.
        QCOMPARE(o.sheet->row(Sheet::amount)->summary(), QStringLiteral("≥ 1.5k"));
        // Status and amount apply together: of the two drafts, o3 with 1800 reaches 1500 and o1
        // with 100 does not.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(1));
        QCOMPARE(o.sheet->header()->badge()->text(), QStringLiteral("2"));
        o.sheet->amountFrom()->clear();
        QTest::keyClicks(o.sheet->amountFrom(), QStringLiteral("1.2.3"));
        // "1.2" was a valid bound on the way to "1.2.3", so this also shows that a text which
        // stops being a number takes the earlier bound away.
        QCOMPARE(o.sheet->pending().amountRange, AmountRange{});
        QCOMPARE(o.sheet->row(Sheet::amount)->summary(), QStringLiteral("All"));

        // All clears the status.
        chips->chip(0)->click();
        QCOMPARE(o.sheet->pending().status, std::nullopt);
        // With the status cleared and no amount bound left from the step before, all three orders
        // match again.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(3));
        o.sheet->closeSheet();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    void resetThenApplyGivesTheEmptyState()
    {
        PurchaseFilterWindow w;
        seed(w);
        PurchaseOrdersFilterState start;
        start.status = QStringLiteral("draft");
        start.supplierName = {TextMatchMode::contains, QStringLiteral("acme")};
        start.amountRange = {100, {}};
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        // The amount field is filled from the starting state even though its row is still closed,
        // and a whole number gets one decimal.
        QCOMPARE(o.sheet->amountFrom()->text(), QStringLiteral("100.0"));
        o.sheet->toggle(Sheet::supplier);
        auto *supplier = qobject_cast<PurchaseFilterSupplierBody *>(o.sheet->body(Sheet::supplier));
        QVERIFY(supplier);
        QCOMPARE(supplier->nameField()->text(), QStringLiteral("acme"));
        o.sheet->footer()->resetButton()->click();
        QCOMPARE(o.sheet->pending(), PurchaseOrdersFilterState{});
        // Reset leaves the open row open and keeps its widget: the supplier pointer taken before
        // the click is read again below, so its name field must be emptied in place.
        QVERIFY(o.sheet->isOpen(Sheet::supplier));
        QCOMPARE(supplier->nameField()->text(), QString());
        QCOMPARE(o.sheet->amountFrom()->text(), QString());
        QVERIFY(!o.sheet->footer()->resetButton()->isEnabled());
        QVERIFY(o.sheet->header()->badge()->isHidden());
        o.sheet->footer()->applyButton()->click();
        // Reset followed by Apply returns an empty state, the way to hand back a cleared filter;
        // nullopt would look the same as closing the sheet.
        QCOMPARE(result(std::move(o.task)), std::optional<PurchaseOrdersFilterState>(PurchaseOrdersFilterState{}));
    }

    // Reset changes the pending state alone. Until Apply is pressed nothing reaches the caller, so
    // closing afterwards discards the reset as well.
    void resetThenCloseGivesNothing()
    {
        PurchaseFilterWindow w;
        PurchaseOrdersFilterState start;
        start.sort = AmountSort::desc;
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        o.sheet->reset();
        QCOMPARE(o.sheet->pending(), PurchaseOrdersFilterState{});
        o.sheet->header()->closeButton()->click();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    void dismissingGivesNothing()
    {
        PurchaseFilterWindow w;
        Opened o = open(w);
        QVERIFY(o.sheet);
        // Makes an edit first, so that the dismissal has something to throw away. copyWith
        // replaces the named field and leaves the others as they are.
        o.sheet->update(o.sheet->pending().copyWith({.syncFlag = TernaryFlag::no}));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
    }

    // A chosen supplier whose name does not meet the typed text stays listed first.
    void supplierNameNarrowsThePickList()
    {
        PurchaseFilterWindow w;
        seed(w);
        PurchaseOrdersFilterState start;
        start.supplierIds = {QStringLiteral("s-beta")};
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::supplier);
        auto *supplier = qobject_cast<PurchaseFilterSupplierBody *>(o.sheet->body(Sheet::supplier));
        QVERIFY(supplier);
        // The list is read anew on every call, so the retrying comparison below sees the suppliers
        // as soon as they have loaded.
        auto shown = [supplier] {
            QStringList out;
            for (const auto &item : supplier->pickList()->shownItems())
                out << item.label;
            return out;
        };
        // By name Acme would come first; Beta leads because it is already chosen.
        QTRY_COMPARE(shown(), (QStringList{"Beta Foods", "Acme Trading"}));
        QTest::keyClicks(supplier->nameField(), QStringLiteral("ac"));
        QCOMPARE(o.sheet->pending().supplierName.query, QStringLiteral("ac"));
        // "ac" matches Acme whatever the case. Beta does not match and stays because it is chosen.
        QCOMPARE(shown(), (QStringList{"Beta Foods", "Acme Trading"}));
        QTest::keyClicks(supplier->nameField(), QStringLiteral("x"));
        // The key is added to the text already there, giving "acx". That matches no supplier, so
        // the chosen one is all that remains.
        QCOMPARE(shown(), QStringList{"Beta Foods"});
        QCOMPARE(o.sheet->row(Sheet::supplier)->summary(), QStringLiteral("1 picked · Contains 'acx'"));
        // The chosen supplier's own name fails the text: nothing matches.
        QTRY_COMPARE(o.sheet->footer()->matchCount(), std::optional<int>(0));
        supplier->pickList()->rowFor(QStringLiteral("s-beta"));
        // A click on a chosen row takes the choice away, which is why the id list ends up empty.
        QTest::mouseClick(supplier->pickList()->rowFor(QStringLiteral("s-beta")), Qt::LeftButton);
        QCOMPARE(o.sheet->pending().supplierIds, QStringList{});
    }

    // The two rows sit on either side of the limit: 11 categories show 10 chips and offer 1 more,
    // while exactly 10 fit and need no extra chip.
    void lookupsShowTenChipsThenMore_data()
    {
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("chips");
        QTest::addColumn<QString>("more");
        QTest::newRow("eleven") << 11 << 10 << "Show 1 more";
        QTest::newRow("ten") << 10 << 10 << "";
    }
    void lookupsShowTenChipsThenMore()
    {
        QFETCH(int, categories);
        QFETCH(int, chips);
        QFETCH(QString, more);
        PurchaseFilterWindow w;
        // The recursive query counts from 1 up to the bound number and inserts a category for each
        // value. The two-digit padding makes text order agree with number order: "Category 02"
        // sorts before "Category 10", where "Category 2" would not.
        w.write(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "INSERT INTO categories (id, name) SELECT printf('c%02d', i), printf('Category %02d', i) FROM n"),
                {"categories"}, {categories});
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::product);
        // The lookup is nested inside the product body, so it is found by its object name; the
        // name tells it from any other lookup there.
        auto *lookup = o.sheet->body(Sheet::product)->findChild<FilterLookupMultiSelectBase *>(QStringLiteral("categoryLookup"));
        QVERIFY(lookup);
        QTRY_COMPARE(lookup->shownLabels().size(), chips);
        // The extra chip is null when everything fits. Mapping null to an empty text lets both
        // data rows use the same comparison.
        QCOMPARE(lookup->showMoreChip() ? lookup->showMoreChip()->label() : QString(), more);
        // Choosing one puts it into the filter and the product summary.
        lookup->chipFor(QStringLiteral("c03"))->click();
        QCOMPARE(o.sheet->pending().categoryIds, QStringList{"c03"});
        QCOMPARE(o.sheet->row(Sheet::product)->summary(), QStringLiteral("cat"));
    }

    // A body goes when its row closes, and reopening fills a new one from the pending filter.
    void reopeningARowFillsItAnew()
    {
        PurchaseFilterWindow w;
        Opened o = open(w);
        QVERIFY(o.sheet);
        o.sheet->toggle(Sheet::poNumber);
        auto *number = qobject_cast<FilterTextCondition *>(o.sheet->body(Sheet::poNumber));
        QVERIFY(number);
        QTest::keyClicks(number->field(), QStringLiteral("PO-7"));
        // The guarded pointer shows when the old body is really destroyed, which may come after
        // the row has closed; the check on it therefore retries.
        QPointer<QWidget> first(number);
        o.sheet->toggle(Sheet::poNumber);
        QCOMPARE(o.sheet->body(Sheet::poNumber), nullptr);
        QTRY_VERIFY(first.isNull());
        // The typed text lives on in the pending filter, so the closed row can still show it, and
        // the reopened body starts from it.
        QCOMPARE(o.sheet->row(Sheet::poNumber)->summary(), QStringLiteral("Contains 'PO-7'"));
        o.sheet->toggle(Sheet::poNumber);
        number = qobject_cast<FilterTextCondition *>(o.sheet->body(Sheet::poNumber));
        QVERIFY(number);
        QCOMPARE(number->field()->text(), QStringLiteral("PO-7"));
    }

    // A span from the calendar runs from its first day's midnight to its last day's last second; a
    // span of today alone is the Today preset, and Cancel keeps the range.
    void customRangeFromThePicker()
    {
        PurchaseFilterWindow w;
        Opened o = open(w);
        QVERIFY(o.sheet);
        // Today is read from the application's own clock provider and not from the system, so the
        // test and the sheet agree on the date.
        const QDate today = w.scope.read(clockProvider)->now().toLocalTime().date();
        o.sheet->toggle(Sheet::date);
        auto *dates = qobject_cast<PurchaseFilterDateBody *>(o.sheet->body(Sheet::date));
        QVERIFY(dates);
        // Opens the picker, picks two days and confirms or cancels. It captures by reference, so
        // it uses whichever body dates points to at the time of the call; that is why dates is
        // refreshed between spans.
        auto pickSpan = [&](QDate first, QDate last, bool confirm) {
            dates->customChip()->click();
            settle(2);
            auto *picker = w.open<PurchaseDateRangePicker>();
            QVERIFY(picker);
            // The calendar covers January 1 five years back to January 1 of next year. For a today
            // in 2024 that is 2019-01-01 to 2025-01-01.
            QCOMPARE(picker->calendar()->minimumDate(), QDate(today.year() - 5, 1, 1));
            QCOMPARE(picker->calendar()->maximumDate(), QDate(today.year() + 1, 1, 1));
            picker->pick(first);
            picker->pick(last);
            (confirm ? picker->okButton() : picker->cancelButton())->click();
            settle(2);
        };

        // The span covers five days, counting both ends, and ends more than a month ago, so no
        // preset chip should claim it.
        pickSpan(today.addDays(-40), today.addDays(-36), true);
        const DateRange span{QDateTime(today.addDays(-40), QTime(0, 0)), QDateTime(today.addDays(-36), QTime(23, 59, 59))};
        QCOMPARE(o.sheet->pending().dateRange, span);
        const QString days = today.addDays(-40).toString(QStringLiteral("MM/dd")) + QStringLiteral(" — ")
                             + today.addDays(-36).toString(QStringLiteral("MM/dd"));
        // The summary gives month and day without the year, joined by a dash. The chip below shows
        // the same days joined by an arrow, so its text is derived from this one.
        QCOMPARE(o.sheet->row(Sheet::date)->summary(), days);
        // Fetched again after the edit, both for the checks here and for the next pickSpan.
        dates = qobject_cast<PurchaseFilterDateBody *>(o.sheet->body(Sheet::date));
        QVERIFY(dates->customChip()->isSelected());
        QCOMPARE(dates->customChip()->choice().label, QString(days).replace(QStringLiteral(" — "), QStringLiteral(" → ")));
        for (int i = 0; i < 5; ++i)
            QVERIFY(!dates->presetChip(i)->isSelected());

        // Both days are picked before Cancel, so this shows that picks in the calendar do not
        // reach the filter until they are confirmed.
        pickSpan(today.addDays(-3), today.addDays(-1), false);
        QCOMPARE(o.sheet->pending().dateRange, span);

        // Picking the same day twice makes a one-day span, from 00:00:00 to 23:59:59 of today.
        pickSpan(today, today, true);
        QCOMPARE(o.sheet->pending().dateRange, (DateRange{QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59))}));
        QCOMPARE(o.sheet->row(Sheet::date)->summary(), QStringLiteral("Today"));
        dates = qobject_cast<PurchaseFilterDateBody *>(o.sheet->body(Sheet::date));
        // The preset is recognised by the range itself, not by the chip that was clicked. The
        // Custom chip therefore loses its selection and goes back to its plain label.
        QVERIFY(dates->presetChip(1)->isSelected());
        QVERIFY(!dates->customChip()->isSelected());
        QCOMPARE(dates->customChip()->choice().label, QStringLiteral("Custom"));
    }

    // Pictures of the sheet with rows open and of the chip row, in English and Arabic.
    void screenshots_data()
    {
        QTest::addColumn<bool>("arabic");
        QTest::newRow("en") << false;
        QTest::newRow("ar") << true;
    }
    void screenshots()
    {
        QFETCH(bool, arabic);
        PurchaseFilterWindow w(arabic);
        seed(w);
        // The products carry a category, so the product section has data for both its name and its
        // category criteria.
        w.write(QStringLiteral("INSERT INTO products (id, name, selling_price, category_id) VALUES ('p1', 'Milk', 1, 'c1'), "
                               "('p2', 'Rice', 1, 'c1')"),
                {"products"});
        w.write(QStringLiteral("INSERT INTO categories (id, name) VALUES ('c1', 'Dairy'), ('c2', 'Grains')"), {"categories"});
        PurchaseOrdersFilterState start;
        start.status = QStringLiteral("approved");
        start.supplierIds = {QStringLiteral("s-acme")};
        start.productName = {TextMatchMode::contains, QStringLiteral("mi")};
        start.categoryIds = {QStringLiteral("c1")};
        start.amountRange = {100, 1500};
        start.sort = AmountSort::desc;
        // The window owns the chip row. It is put in place before the sheet opens and photographed
        // once the sheet has gone.
        auto *chips = new PurchaseOrdersActiveChips(start, {}, &w.window);
        chips->setGeometry(0, 0, w.window.width(), 48);
        chips->show();
        Opened o = open(w, start);
        QVERIFY(o.sheet);
        // Four rows are opened one after another and stay open together, which makes the picture a
        // long sheet.
        for (int s : {Sheet::status, Sheet::date, Sheet::supplier, Sheet::product})
            o.sheet->toggle(s);
        w.screenshot(o.sheet, QStringLiteral("purchase-orders-filter-") + (arabic ? "ar" : "en"));
        QVERIFY(o.sheet->isOpen(Sheet::product));
        VModalLayer::of(o.sheet)->dismiss();
        QCOMPARE(result(std::move(o.task)), std::nullopt);
        settle(3);
        // Waits out the closing animation so that no part of the sheet is left over the chip row
        // in the second picture.
        QTest::qWait(PurchaseFilterWindow::FilterAnimationMs);
        saveScreenshot(chips, QStringLiteral("purchase-orders-chips-") + (arabic ? "ar" : "en"));
    }
};

// Generates main() for the class above; the moc include has to follow because the Q_OBJECT class
// lives in this source file.
VELMORA_TEST_MAIN(PurchaseOrdersFilterSheetTest)
#include "tst_purchase_orders_filter_sheet.moc"
