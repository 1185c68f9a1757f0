// The order list's filter sheet and its chips: the one-line summaries of each criterion in both
// languages, the sheet editing a working copy (choices undone by All, a malformed amount, Reset
// emptying the text fields, the match count on Apply, closing without a result), and the chips
// that name and remove single criteria.
#include "core/db/app_database.h"
#include "features/orders/ui/widgets/orders_active_chips.h"
#include "features/orders/ui/widgets/orders_filter_sheet.h"
#include "shared/filters/ui/filter_criterion_editors.h"
#include "shared/filters/ui/filter_sheet_frame.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QLineEdit>
#include <QTest>

using namespace velmora;
using test::SessionFixture;
using Section = _FilterSheet::_Section;

// Feeds filters to the sheet and the chips and compares the wording, the edited state and the
// reported result. The table-driven tests ask for summaries, date labels and chip entries
// directly, while the others start a SessionFixture and click through real widgets. An opened
// sheet is watched through _pending(), its working copy, and its outcome arrives through the task
// that open() assigns: a filter after Apply, nothing after the close button. The chips report
// instead through a callback that receives the whole new filter. The metatype declaration lets
// filters be columns of the test tables, so it stands before their first use.
Q_DECLARE_METATYPE(velmora::OrdersFilterState)

namespace {

// The query is kept exactly as given, blanks included, so that trimming is left to the code under
// test: " abc " must come out as 'abc', and "  " must give no chip.
TextFilter text(const char *query, TextMatchMode mode = TextMatchMode::contains)
{
    return TextFilter{mode, QString::fromUtf8(query)};
}

// Month comes first, and the year is fixed at 2024. Without a time the result is midnight, so a
// range that covers its last day whole has to pass 23, 59, 59.
QDateTime day(int month, int d, int h = 0, int m = 0, int s = 0)
{
    return QDateTime(QDate(2024, month, d), QTime(h, m, s), Qt::LocalTime);
}

} // namespace

class OrdersFilterSheetTest : public QObject {
    Q_OBJECT

    static void exec(SessionFixture &f, const QString &sql)
    {
        QCoro::waitFor(f.scope().read(appDatabaseProvider)->customStatement(sql));
    }
    // The task is handed out through the reference because it must stay alive while the sheet is
    // used and is awaited only at the end. Null means that no sheet appeared within two seconds.
    static _FilterSheet *open(SessionFixture &f, const OrdersFilterState &filter, QCoro::Task<std::optional<OrdersFilterState>> &task)
    {
        task = showOrdersFilterPage(f.window(), filter);
        _FilterSheet *sheet = nullptr;
        if (!QTest::qWaitFor([&] { return (sheet = f.window()->findChild<_FilterSheet *>()) != nullptr; }, 2000))
            return nullptr;
        return sheet;
    }
    // Looks inside a single row, since a name such as choice_all need not be unique in the sheet.
    // An empty name matches the first child of type T. Tests open the row with _toggle and settle
    // before they look for its editor, and a miss gives null.
    template <typename T> static T *inRow(_FilterSheet *sheet, Section s, const QString &name = {})
    {
        return sheet->row(s)->findChild<T *>(name);
    }

private Q_SLOTS:
    void summaries_data()
    {
        QTest::addColumn<OrdersFilterState>("filter");
        // The section travels as an int and is cast back in summaries().
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("summary");
        const OrdersFilterState none = OrdersFilterState::empty();
        QTest::newRow("unset") << none << int(Section::amount) << false << "All";
        QTest::newRow("unset, Arabic") << none << int(Section::sort) << true << "الكل";
        // From a thousand up, amounts are shortened to at most one decimal: 1500 gives 1.5k, 2000
        // gives 2k without ".0", and 1234 gives 1.2k. Below that a whole number stays bare and a
        // fraction gets two decimals, so 20 and 99.5 read "20 — 99.50".
        QTest::newRow("a minimum of 1500") << none.copyWith({.amountRange = AmountRange{1500.0, {}}}) << int(Section::amount) << false << "≥ 1.5k";
        QTest::newRow("20 to 99.5") << none.copyWith({.amountRange = AmountRange{20.0, 99.5}}) << int(Section::amount) << false << "20 — 99.50";
        QTest::newRow("whole thousands and hundreds") << none.copyWith({.amountRange = AmountRange{2000.0, {}}}) << int(Section::amount) << false
                                                      << "≥ 2k";
        QTest::newRow("1234 and a maximum only") << none.copyWith({.amountRange = AmountRange{{}, 1234.0}}) << int(Section::amount) << false
                                                 << "≤ 1.2k";
        // Picked ids are counted, not named, and come before the condition on the name.
        QTest::newRow("picked customers and a name")
            << none.copyWith({.customerIds = QStringList{"a", "b"}, .customerName = text(" abc ")}) << int(Section::customer) << false
            << "2 picked · Contains 'abc'";
        QTest::newRow("a category and a brand") << none.copyWith({.categoryIds = QStringList{"k"}, .brandIds = QStringList{"b"}})
                                                << int(Section::product) << false << "cat · brand";
        // Here the single category carries its count, which the English row leaves out.
        QTest::newRow("a category and a brand, Arabic") << none.copyWith({.categoryIds = QStringList{"k"}, .brandIds = QStringList{"b"}})
                                                        << int(Section::product) << true << "1 تصنيف · علامة";
        // Four parts are set but only the first two are spelled out; the other two, category and
        // brand, shrink to "+2".
        QTest::newRow("four product parts")
            << none.copyWith({.productIds = QStringList{"p"}, .productName = text("tea", TextMatchMode::startsWith),
                              .categoryIds = QStringList{"k"}, .brandIds = QStringList{"b"}})
            << int(Section::product) << false << "1 picked · Starts with 'tea' · +2";
        // Three sources collapse to a count, while the two of the next row are named, in the order
        // they were chosen.
        QTest::newRow("three sources") << none.copyWith({.sources = QStringList{"pos", "pos_web", "online_store"}}) << int(Section::source)
                                       << false << "3 sources";
        QTest::newRow("two sources") << none.copyWith({.sources = QStringList{"pos_mobile", "pos"}}) << int(Section::source) << true
                                     << "جوال · POS";
        QTest::newRow("payment methods") << none.copyWith({.paymentMethods = QStringList{"bank_transfer", "cash"}}) << int(Section::paymentMethod)
                                         << false << "Transfer · Cash";
        QTest::newRow("a status") << none.copyWith({.status = QStringLiteral("delivered")}) << int(Section::status) << true << "تم التسليم";
        // A status without a label of its own is shown as it is stored instead of disappearing
        // from the summary.
        QTest::newRow("an unknown status as stored") << none.copyWith({.status = QStringLiteral("on_hold")}) << int(Section::status) << false
                                                     << "on_hold";
        QTest::newRow("sync pending") << none.copyWith({.syncFlag = TernaryFlag::no}) << int(Section::sync) << false << "Pending";
        QTest::newRow("with a coupon") << none.copyWith({.couponFlag = TernaryFlag::yes}) << int(Section::coupon) << true << "بقسيمة";
        QTest::newRow("sort desc") << none.copyWith({.sort = AmountSort::desc}) << int(Section::sort) << false << "Highest";
    }
    void summaries()
    {
        QFETCH(OrdersFilterState, filter);
        QFETCH(int, section);
        QFETCH(bool, arabic);
        QFETCH(QString, summary);
        _FilterSheet sheet(filter);
        // The sheet takes its language from its layout direction, so this is what makes the Arabic
        // rows Arabic.
        sheet.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(sheet.summary(Section(section)), summary);
    }

    void dateSummary_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("summary");
        QTest::newRow("the whole month") << day(5, 15, 12) << day(5, 1) << day(5, 31, 23, 59, 59) << "This month";
        // A range that starts today is "Today" before anything else: on 1 May the range of the
        // whole month matches both labels, and "Today" wins.
        QTest::newRow("the whole month on its first day") << day(5, 1, 9) << day(5, 1) << day(5, 31, 23, 59, 59) << "Today";
        // Only the start is compared with today; the end five days later changes nothing.
        QTest::newRow("today, whatever the end") << day(5, 15, 9) << day(5, 15) << day(5, 20) << "Today";
        QTest::newRow("another range") << day(5, 15, 9) << day(3, 5) << day(3, 12, 23, 59, 59) << "03/05 — 03/12";
        // Without an end there is no pair of dates to print, so the label falls back to "Custom".
        QTest::newRow("a start only") << day(5, 15, 9) << day(3, 5) << QDateTime() << "Custom";
    }
    void dateSummary()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QString, summary);
        // An invalid date in the table stands for a missing end and must become an empty optional,
        // not a range ending at an invalid time.
        const DateRange range{from, to.isValid() ? std::optional<QDateTime>(to) : std::nullopt};
        // The current time is an argument, so the result does not depend on the day the test runs.
        QCOMPARE(_FilterSheet::_dateLabel(range, now, false), summary);
    }

    // The Saturday-based week of the sheet: on a Wednesday it runs from the Saturday before.
    void sheetWeekStartsOnSaturday()
    {
        // 15 May 2024 is a Wednesday, so the week runs from Saturday 11 May to the last second of
        // Friday 17 May. The presets are read by position: reordering the list means changing the
        // indexes here.
        const auto presets = _FilterSheet::datePresets(day(5, 15, 10), false);
        QCOMPARE(presets.at(2).second.from, std::optional<QDateTime>(day(5, 11)));
        QCOMPARE(presets.at(2).second.to, std::optional<QDateTime>(day(5, 17, 23, 59, 59)));
        // The preset at index 4 reaches back to 15 April, a month before the given day, and starts
        // at midnight although the given time is ten o'clock.
        QCOMPARE(presets.at(4).second.from, std::optional<QDateTime>(day(4, 15)));
    }

    void editingTheWorkingCopy()
    {
        SessionFixture f({});
        // One order of two is confirmed, so the count on Apply has to go from 2 to 1 when that
        // status is chosen.
        exec(f, QStringLiteral("INSERT INTO orders (id, order_amount, order_status) VALUES ('a', 10, 'pending'), ('b', 20, 'confirmed')"));
        // A placeholder that finishes at once without a value, until open() replaces it. The value
        // comes in as a parameter because parameters are copied into the coroutine's frame,
        // whereas captures would die with the temporary lambda.
        QCoro::Task<std::optional<OrdersFilterState>> task = [](std::optional<OrdersFilterState> v) -> QCoro::Task<std::optional<OrdersFilterState>> {
            co_return v;
        }(std::nullopt);
        _FilterSheet *sheet = open(f, OrdersFilterState::empty(), task);
        QVERIFY(sheet);
        // Counts on sort being the last section and on the values running from 0 without gaps.
        for (int s = 0; s <= int(Section::sort); ++s)
            QCOMPARE(sheet->row(Section(s))->summary(), QStringLiteral("All"));
        QCOMPARE(sheet->header()->activeCount(), 0);
        QVERIFY(!sheet->footer()->resetButton()->canPress());
        // The number of matches comes from the database and may arrive after the sheet is shown,
        // hence the retry.
        QTRY_COMPARE(sheet->footer()->applyButton()->label(), QStringLiteral("Apply (2)"));

        // A chosen status, then All: no status criterion.
        sheet->_toggle(Section::status);
        test::settle();
        inRow<VChip>(sheet, Section::status, QStringLiteral("choice_confirmed"))->click();
        test::settle();
        QCOMPARE(sheet->_pending().status, std::optional<QString>(QStringLiteral("confirmed")));
        QTRY_COMPARE(sheet->footer()->applyButton()->label(), QStringLiteral("Apply (1)"));
        QVERIFY(sheet->footer()->resetButton()->canPress());
        inRow<VChip>(sheet, Section::status, QStringLiteral("choice_all"))->click();
        test::settle();
        QVERIFY(!sheet->_pending().status.has_value());

        // Two points are no number: no maximum; emptying a field removes its bound.
        sheet->_toggle(Section::amount);
        test::settle();
        auto *range = inRow<FilterRangeBody>(sheet, Section::amount);
        QVERIFY(range);
        QTest::keyClicks(range->fromField(), QStringLiteral("1500"));
        // Typed key by key, the text passes through "1.2", a valid number, before it ends as
        // "1.2.3". The maximum taken on the way must be dropped again, not kept as the last good
        // value.
        QTest::keyClicks(range->toField(), QStringLiteral("1.2.3"));
        test::settle();
        QCOMPARE(sheet->_pending().amountRange, (AmountRange{1500.0, std::nullopt}));
        QCOMPARE(sheet->row(Section::amount)->summary(), QStringLiteral("≥ 1.5k"));
        range->fromField()->selectAll();
        QTest::keyClick(range->fromField(), Qt::Key_Backspace);
        test::settle();
        // The other field still holds "1.2.3", which sets no bound, so with the minimum gone the
        // range as a whole is inactive.
        QVERIFY(!sheet->_pending().amountRange.isActive());

        // Reset empties the name fields along with the rest; the sheet stays open.
        sheet->_toggle(Section::customer);
        test::settle();
        auto *name = inRow<FilterTextCondition>(sheet, Section::customer);
        QVERIFY(name);
        QTest::keyClicks(name->field(), QStringLiteral("ali"));
        test::settle();
        QCOMPARE(sheet->_pending().customerName.query, QStringLiteral("ali"));
        // The status went back to All and the amount lost its bounds, which leaves the customer's
        // name as the one criterion.
        QCOMPARE(sheet->header()->activeCount(), 1);
        sheet->footer()->resetButton()->click();
        test::settle(2);
        QCOMPARE(sheet->_pending(), OrdersFilterState::empty());
        // The editor is looked up again and not taken from name, so the check holds even if the
        // reset built the row anew.
        QVERIFY(inRow<FilterTextCondition>(sheet, Section::customer)->field()->text().isEmpty());
        QVERIFY(f.window()->findChild<_FilterSheet *>());

        // Closed without Apply: nothing comes back.
        sheet->header()->closeButton()->click();
        // Waits for the sheet's own coroutine to end. The task is moved because it is used up
        // here.
        const std::optional<OrdersFilterState> result = QCoro::waitFor(std::move(task));
        QVERIFY(!result.has_value());
    }

    void appliedCopyComesBack()
    {
        SessionFixture f({});
        QCoro::Task<std::optional<OrdersFilterState>> task = [](std::optional<OrdersFilterState> v) -> QCoro::Task<std::optional<OrdersFilterState>> {
            co_return v;
        }(std::nullopt);
        const OrdersFilterState start = OrdersFilterState::empty().copyWith({.amountRange = AmountRange{50.0, {}}});
        _FilterSheet *sheet = open(f, start, task);
        QVERIFY(sheet);
        // The stored minimum of 50 is written into the field with its decimal, as "50.0".
        QCOMPARE(sheet->minField()->text(), QStringLiteral("50.0"));
        QVERIFY(sheet->maxField()->text().isEmpty());
        sheet->_toggle(Section::paymentMethod);
        test::settle();
        // Every tap toggles its method, so the choice goes from cash to cash and card, then to
        // card alone. The chip is looked up again for each tap, after the sheet has settled.
        for (const char *tap : {"choice_cash", "choice_card", "choice_cash"}) {
            inRow<VChip>(sheet, Section::paymentMethod, QString::fromLatin1(tap))->click();
            test::settle();
        }
        QCOMPARE(sheet->_pending().paymentMethods, QStringList{QStringLiteral("card")});
        sheet->footer()->applyButton()->click();
        const std::optional<OrdersFilterState> result = QCoro::waitFor(std::move(task));
        QVERIFY(result.has_value());
        // The minimum the sheet was opened with was not touched and has to come back beside the
        // new payment method.
        QCOMPARE(*result, start.copyWith({.paymentMethods = QStringList{"card"}}));
    }

    void chipLabels_data()
    {
        QTest::addColumn<OrdersFilterState>("filter");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QStringList>("labels");
        const OrdersFilterState none = OrdersFilterState::empty();
        QTest::newRow("the empty filter") << none << false << QStringList{};
        QTest::newRow("an order number of blanks") << none.copyWith({.orderNumber = text("  ")}) << false << QStringList{};
        QTest::newRow("an order number") << none.copyWith({.orderNumber = text("10", TextMatchMode::startsWith)}) << false
                                         << QStringList{"# Starts with '10'"};
        QTest::newRow("two customers") << none.copyWith({.customerIds = QStringList{"a", "b"}}) << true << QStringList{"عملاء (2)"};
        // The time of day is dropped, so an end at 23:59:59 on 12 March still reads 03/12.
        QTest::newRow("a day range, month first")
            << none.copyWith({.dateRange = DateRange{day(3, 5), day(3, 12, 23, 59, 59)}}) << false << QStringList{"03/05 → 03/12"};
        QTest::newRow("an end only") << none.copyWith({.dateRange = DateRange{{}, day(3, 12)}}) << false << QStringList{"Custom"};
        // Chips round to whole amounts, 99.6 to 100, whereas the sheet's summary keeps two
        // decimals.
        QTest::newRow("amounts rounded") << none.copyWith({.amountRange = AmountRange{99.6, 250.0}}) << false << QStringList{"Amount: 100 – 250"};
        QTest::newRow("a minimum alone") << none.copyWith({.amountRange = AmountRange{50.0, {}}}) << false << QStringList{"Amount: ≥ 50"};
        QTest::newRow("methods in the order chosen") << none.copyWith({.paymentMethods = QStringList{"card", "cash"}}) << false
                                                     << QStringList{"Card · Cash"};
        QTest::newRow("sources and a full return, Arabic")
            << none.copyWith({.sources = QStringList{"online_store"}, .returnStatus = QStringLiteral("full")}) << true
            << QStringList{"متجر", "مرتجع كامل"};
        // Criteria that are set separately give separate labels, while several values of one
        // criterion share a single label, as "Card · Cash" does.
        QTest::newRow("sort and sync") << none.copyWith({.syncFlag = TernaryFlag::yes, .sort = AmountSort::asc}) << false
                                       << QStringList{"Synced", "Lowest"};
    }
    void chipLabels()
    {
        QFETCH(OrdersFilterState, filter);
        QFETCH(bool, arabic);
        QFETCH(QStringList, labels);
        QStringList shown;
        // The entries are worked out from the filter alone, without a database, so these rows
        // cover no label that needs a name looked up.
        for (const auto &e : OrdersActiveChips::entries(filter, arabic))
            shown << e.label;
        QCOMPARE(shown, labels);
    }

    void chipsRemoveOneCriterionOrAll()
    {
        SessionFixture f({});
        exec(f, QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('c-ali', 'Ali Hassan', 1)"));
        const OrdersFilterState filter = OrdersFilterState::empty().copyWith(
            {.status = QStringLiteral("pending"), .customerIds = QStringList{"c-ali"}, .sort = AmountSort::desc});
        // The optional tells "not called yet" from "called with an empty filter", which is just
        // what clearing everything reports.
        std::optional<OrdersFilterState> changed;
        auto *chips = new OrdersActiveChips(filter, [&changed](OrdersFilterState f) { changed = std::move(f); }, f.window());
        chips->show();
        // Read straight after show(), before the event loop has run: the customer's name is not
        // loaded yet and an ellipsis takes its place. The next line waits for the name from the
        // contacts table.
        QCOMPARE(chips->shown().at(1).label, QStringLiteral("Customer: …"));
        QTRY_COMPARE(chips->shown().at(1).label, QStringLiteral("Customer: Ali Hassan"));
        chips->findChild<QWidget *>(QStringLiteral("activeChip_status"))->findChild<VIconButton *>()->click();
        QTRY_VERIFY(changed.has_value());
        // A field left out of copyWith keeps its value, so emptying the status takes a flag of its
        // own. The customer and the sort must survive.
        QCOMPARE(*changed, filter.copyWith({.clearStatus = true}));
        // Emptied so that the next wait cannot be satisfied by the first report.
        changed.reset();
        chips->findChild<VChip *>(QStringLiteral("clearAllChip"))->click();
        QTRY_VERIFY(changed.has_value());
        QCOMPARE(*changed, OrdersFilterState::empty());
        // Deleted by hand because the callback refers to the local variable changed, which is
        // destroyed before the fixture and its window.
        delete chips;

        // No callback is needed, as an empty filter offers nothing to remove.
        auto *none = new OrdersActiveChips(OrdersFilterState::empty(), {}, f.window());
        QVERIFY(none->shown().empty());
        // Asks whether the chips would show if the window did, so the answer does not hinge on the
        // window itself being visible.
        QVERIFY(!none->isVisibleTo(f.window()));
        delete none;
    }
};

VELMORA_TEST_MAIN(OrdersFilterSheetTest)
#include "tst_orders_filter_sheet.moc"
