// The pieces of the order list offscreen: the kanban's columns and their order, the compact line,
// the quick date row's presets, taps and picked range, the filter sheet's date body, the status
// badge's words and tones (the same word wherever the list shows a status), a view mode that is
// kept for the run when it cannot be stored, and the strip's chip of one customer.
#include "core/db/app_database.h"
#include "core/platform/preference_store.h"
#include "core/utils/formatters.h"
#include "features/orders/providers/order_providers.h"
#include "features/orders/providers/orders_view_mode.h"
#include "features/orders/ui/widgets/order_card.h"
#include "features/orders/ui/widgets/order_list_parts.h"
#include "features/orders/ui/widgets/orders_active_chips.h"
#include "features/orders/ui/widgets/orders_filter_bodies.h"
#include "features/orders/ui/widgets/orders_filter_sheet.h"
#include "shared/widgets/v_chip.h"
#include "shared/widgets/v_icon_button.h"
#include "shared/widgets/v_text.h"
#include "support/ui/session_fixture.h"
#include "support/ui/settle.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using test::SessionFixture;

namespace {

// Month and day come first and the time defaults to midnight, so at(3, 4) is 4 March 2026,
// 00:00:00, and at(3, 4, 9, 30) is half past nine that morning. The times are local, as the day
// bounds compared with them are.
QDateTime at(int month, int day, int h = 0, int m = 0, int s = 0, int year = 2026)
{
    return QDateTime(QDate(year, month, day), QTime(h, m, s), Qt::LocalTime);
}

// An invalid QDateTime stands for a bound that is absent: range(at(3, 3), QDateTime()) has a start
// and no end. DateRange{} is the form used below for no dates at all.
DateRange range(const QDateTime &from, const QDateTime &to)
{
    return DateRange{from.isValid() ? std::optional(from) : std::nullopt, to.isValid() ? std::optional(to) : std::nullopt};
}

// The defaults describe an order the server knows as 512 and that is synced. Pass std::nullopt and
// false for one that exists on the device alone. The two are set apart from each other because the
// compact line treats them separately.
Order order(const QString &id, const char *status, std::optional<QString> serverId = QStringLiteral("512"), bool synced = true)
{
    Order o;
    o.id = id;
    o.serverId = std::move(serverId);
    o.orderAmount = 42.5;
    o.paidAmount = 42.5;
    o.orderStatus = QString::fromLatin1(status);
    o.returnStatus = QStringLiteral("none");
    o.paymentMethod = QStringLiteral("cash");
    o.source = QStringLiteral("pos");
    o.synced = synced;
    o.createdAt = at(3, 4, 9, 30);
    return o;
}

// -1: no chip selected; 4: the custom chip.
int selectedQuickChip(const _QuickDateFilterRow &row)
{
    // A second selected chip turns the result into -2 and it stays there, so two chips lit at once
    // fail the comparison instead of passing as the first one found.
    int selected = -1;
    for (int i = 0; i < row.chips().size(); ++i)
        if (row.chips().at(i)->isSelected())
            selected = selected == -1 ? i : -2;
    // The custom chip is not part of chips(), which holds the four presets at 0 to 3, so it is
    // looked at separately and takes the next number.
    if (row.customChip()->isSelected())
        selected = selected == -1 ? 4 : -2;
    return selected;
}

} // namespace

// The data tables carry these types through addColumn and QFETCH, which need them as metatypes.
// The macro specialises a Qt template, so it has to stand outside the anonymous namespace and
// before the first use.
Q_DECLARE_METATYPE(DateRange)
Q_DECLARE_METATYPE(Order)

class OrderListPartsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with the slot of the same name plus _data by name alone and runs it
    // once for each row, so renaming one means renaming both.
    void kanbanOrder_data()
    {
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("columns");
        // Completed moves to the front although a pending order comes first; the two pending
        // orders share one column, and refunded follows because it is first met last.
        QTest::newRow("others after completed, by first appearance")
            << QStringList{"pending", "completed", "pending", "refunded"} << QStringList{"completed", "pending", "refunded"};
        // The fixed order is completed, partial, draft, cancelled, whatever the order of the
        // input. Matching is by exact case here: "Completed" is not "completed" and gets a column
        // of its own at the end, after on_hold, which appeared earlier.
        QTest::newRow("the four first ones in their own order")
            << QStringList{"on_hold", "cancelled", "draft", "partial", "completed", "Completed"}
            << QStringList{"completed", "partial", "draft", "cancelled", "on_hold", "Completed"};
        // The four fixed columns are not shown empty: a status without orders gets no column.
        QTest::newRow("no orders, no columns") << QStringList{} << QStringList{};
    }
    void kanbanOrder()
    {
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, columns);
        std::vector<Order> orders;
        // The position serves as a unique id. The buffer behind qPrintable lives until the end of
        // this statement, which is enough because order() copies it into a QString.
        for (const QString &s : statuses)
            orders.push_back(order(QString::number(orders.size()), qPrintable(s)));
        QCOMPARE(_OrdersBodyByViewMode::kanbanOrder(orders), columns);
    }

    // In Arabic a column other than the board's four reads as its cards' status badge; each column
    // holds its own cards.
    void kanbanColumnsInArabic()
    {
        SessionFixture f({.language = QStringLiteral("ar")});
        std::vector<Order> orders{order("a", "pending"), order("b", "completed"), order("c", "pending"), order("d", "refunded")};
        auto *body = new _OrdersBodyByViewMode(OrdersViewMode::kanban, orders, {}, {}, f.window());
        body->show();
        test::settle(2);
        QStringList labels;
        QList<int> counts;
        for (_KanbanColumn *c : body->kanbanColumns()) {
            labels << c->label();
            counts << int(c->findChildren<OrderCard *>().size());
        }
        // Completed leads although its card is second in the list. The last word is the Arabic
        // badge text for refunded, the same as in statusBadge_data.
        QCOMPARE(labels, (QStringList{"مكتمل", "قيد الانتظار", "استرجاع"}));
        // In the order of the labels: b, then a and c, then d.
        QCOMPARE(counts, (QList<int>{1, 2, 1}));
        delete body;
    }

    // Today's figures as read, or "0" three times when they cannot be read.
    void todayBanner_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("values");
        // The two orders inserted below have amounts 100 and 50: a count of 2, a sum of 150, and
        // 150 / 2 = 75. The pending one counts as well as the completed one.
        QTest::newRow("read") << false << QStringList{"2", Formatters::amount(150), Formatters::amount(75)};
        QTest::newRow("failed") << true << QStringList{"0", "0", "0"};
    }
    void todayBanner()
    {
        QFETCH(bool, fails);
        QFETCH(QStringList, values);
        std::vector<ProviderOverride> overrides;
        // The override has to be in the list before the fixture is built, since the fixture takes
        // the list when it is constructed.
        if (fails)
            overrides.push_back(todayOrderStatsProvider.overrideWith([](Ref &) {
                return QtFuture::makeExceptionalFuture<TodayOrderStats>(std::make_exception_ptr(std::runtime_error("closed")));
            }));
        SessionFixture f({.overrides = std::move(overrides)});
        // The rows carry the present moment in whole seconds since the epoch, so that they fall on
        // the day the banner asks about.
        const qint64 now = QDateTime::currentDateTime().toSecsSinceEpoch();
        QCoro::waitFor(f.scope().read(appDatabaseProvider)
                           ->customStatement(QStringLiteral("INSERT INTO orders (id, order_amount, order_status, created_at) VALUES "
                                                            "('a', 100, 'completed', ?), ('b', 50, 'pending', ?)"),
                                             {now, now}));
        // The banner is made after the rows are stored, so that its first read already finds them.
        auto *banner = new _TodayStatsBanner(f.window());
        banner->show();
        // The figures arrive asynchronously. failed() and values() say something about the read
        // once loading has ended, in the failing row too.
        QTRY_VERIFY(!banner->isLoading());
        QCOMPARE(banner->failed(), fails);
        QCOMPARE(banner->values(), values);
        delete banner;
    }

    void compactLine_data()
    {
        QTest::addColumn<Order>("order");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<bool>("warning");
        // Without a server id the reference is the first eight characters of the order's own id in
        // capitals: 7c0ffee0-... becomes #7C0FFEE0.
        QTest::newRow("not on the server yet") << order("7c0ffee0-0000-4000-8000-00000000aaaa", "pending", std::nullopt, false)
                                               << "#7C0FFEE0" << true;
        // The server id replaces the local one as soon as there is one, but the warning follows
        // the synced flag, so this row has both a server number and a warning.
        QTest::newRow("sent but not synced") << order("7c0ffee0-0000-4000-8000-00000000aaaa", "pending", QStringLiteral("88"), false)
                                             << "#88" << true;
        QTest::newRow("synced") << order("5a1e0000-0000-4000-8000-0000000512aa", "completed") << "#512" << false;
    }
    void compactLine()
    {
        // From here on the name order means the fetched row and hides the helper function of the
        // same name.
        QFETCH(Order, order);
        QFETCH(QString, reference);
        QFETCH(bool, warning);
        SessionFixture f({});
        std::optional<QString> tapped;
        // The callback writes to tapped by reference, so tapped is declared before the body and
        // outlives it.
        auto *body = new _OrdersBodyByViewMode(OrdersViewMode::compact, {order}, [&tapped](const Order &o) { tapped = o.id; }, {},
                                               f.window());
        body->resize(600, 400);
        body->show();
        test::settle(2);
        auto *ref = body->findChild<VText *>(QStringLiteral("compactReference"));
        QVERIFY(ref);
        QCOMPARE(ref->text(), reference);
        QCOMPARE(body->findChild<QWidget *>(QStringLiteral("syncWarning")) != nullptr, warning);
        // The click goes to the middle of the widget that holds the reference, not to the text
        // itself, as a tap on the line would.
        QTest::mouseClick(ref->parentWidget(), Qt::LeftButton);
        test::settle();
        // The callback gets the order with its full id, not the shortened reference shown on the
        // line.
        QCOMPARE(tapped, std::optional<QString>(order.id));
        delete body;
    }

    // The moment is handed in, so the rows do not depend on the clock. Presets are addressed by
    // position: 0 is no dates, 1 today, 2 the week, 3 the month.
    void quickPresets_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        // A range ends on the last second of its last day, 23:59:59, not on the next midnight.
        QTest::newRow("today") << at(3, 4, 15, 20) << 1 << at(3, 4) << at(3, 4, 23, 59, 59);
        QTest::newRow("a week from Monday, on a Monday") << at(3, 2, 8) << 2 << at(3, 2) << at(3, 8, 23, 59, 59);
        // Sunday 8 March closes the week that began on Monday 2 March. Together with the row
        // above, this holds both edges: the first and the last day give the same seven days.
        QTest::newRow("a week from Monday, on a Sunday") << at(3, 8, 22) << 2 << at(3, 2) << at(3, 8, 23, 59, 59);
        QTest::newRow("a month of 28 days") << at(2, 14, 12) << 3 << at(2, 1) << at(2, 28, 23, 59, 59);
        QTest::newRow("December ends on the 31st") << at(12, 15, 12) << 3 << at(12, 1) << at(12, 31, 23, 59, 59);
    }
    void quickPresets()
    {
        QFETCH(QDateTime, now);
        QFETCH(int, preset);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        const QList<QuickDatePreset> presets = _QuickDateFilterRow::presets(now, false);
        QCOMPARE(presets.size(), 4);
        // The first preset has neither bound, which is how a range says that dates do not matter.
        QVERIFY(!presets.front().range.from && !presets.front().range.to);
        // Both sides are optionals, so an absent bound fails the comparison instead of being
        // dereferenced.
        QCOMPARE(presets.at(preset).range.from, std::optional(from));
        QCOMPARE(presets.at(preset).range.to, std::optional(to));
    }

    // Which chip a range selects, what the custom chip reads, and what a tap hands on. `now` is
    // Wednesday 11 March: its week from Monday runs 9 to 15 March, the sheet's from Saturday 7 to 13.
    void quickChips_data()
    {
        QTest::addColumn<DateRange>("current");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("customLabel");
        QTest::addColumn<int>("tap");
        QTest::addColumn<DateRange>("handed");
        // This has to stay the same moment as the one quickChips() hands to the row, because the
        // expected ranges and the sheet's presets are worked out from it.
        const QDateTime now = at(3, 11, 10);
        const DateRange today = range(at(3, 11), at(3, 11, 23, 59, 59));
        const DateRange month = range(at(3, 1), at(3, 31, 23, 59, 59));
        QTest::newRow("no dates: All; Today gives today") << DateRange{} << false << 0 << "Specific date" << 1 << today;
        QTest::newRow("today again switches the dates off") << today << false << 1 << "Specific date" << 1 << DateRange{};
        // 09:00 to 12:00 on 11 March still selects Today: the match looks at the days and not at
        // the times.
        QTest::newRow("other times of the same days still match")
            << range(at(3, 11, 9), at(3, 11, 12)) << false << 1 << "Specific date" << 0 << DateRange{};
        QTest::newRow("All always clears") << month << false << 3 << "Specific date" << 0 << DateRange{};
        QTest::newRow("a picked range, day first") << range(at(3, 3), at(3, 8, 23, 59, 59)) << false << 4 << "03/03 → 08/03" << 3
                                                   << month;
        // The two weeks overlap but differ, 7 to 13 against 9 to 15 March, so no preset matches
        // and the custom chip takes the range. A tap on the row's own week then replaces it with 9
        // to 15.
        QTest::newRow("the sheet's week is a custom range")
            << _DateBody::presets(now, false).at(2).second << true << 4 << "07/03 → 13/03" << 2
            << range(at(3, 9), at(3, 15, 23, 59, 59));
        // 11 March less 30 days is 9 February: 19 days back from the 28th and 11 in March. The row
        // has no such preset, so it shows as custom.
        QTest::newRow("the sheet's last 30 days too")
            << _DateBody::presets(now, false).at(4).second << false << 4 << "09/02 → 11/03" << 1 << today;
        // Without an end there is nothing to match or to write as a range, so the custom chip
        // stays unselected too and keeps its plain words.
        QTest::newRow("a start alone selects nothing") << range(at(3, 3), QDateTime()) << true << -1 << "تاريخ محدد" << 1 << today;
    }
    void quickChips()
    {
        QFETCH(DateRange, current);
        QFETCH(bool, arabic);
        QFETCH(int, selected);
        QFETCH(QString, customLabel);
        QFETCH(int, tap);
        QFETCH(DateRange, handed);
        QWidget host;
        // The row takes its language from the direction of its parent: right to left gives the
        // Arabic labels.
        host.setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        std::optional<DateRange> received;
        // The row is declared after host and received, so it is destroyed before them. The other
        // way round, the parent would delete a child that lives on the stack.
        _QuickDateFilterRow row(current, [&received](DateRange r) { received = std::move(r); }, &host, at(3, 11, 10));
        QCOMPARE(selectedQuickChip(row), selected);
        QCOMPARE(row.customChip()->label(), customLabel);
        QCOMPARE(row.chips().at(1)->label(), arabic ? QStringLiteral("اليوم") : QStringLiteral("Today"));
        row.chips().at(tap)->click();
        // An empty optional means nothing was handed on, which differs from handing on a range
        // without dates; several rows expect the latter.
        QVERIFY(received.has_value());
        QCOMPARE(*received, handed);
    }

    // The custom chip's dialog: the range shown first, the days in order whichever calendar holds
    // the earlier one, whole days handed on; cancelling hands nothing.
    void customChipPicksWholeDays()
    {
        SessionFixture f({});
        std::optional<DateRange> received;
        auto *row = new _QuickDateFilterRow(range(at(3, 3), at(3, 8, 23, 59, 59)), [&received](DateRange r) { received = std::move(r); },
                                            f.window(), at(3, 11, 10));
        row->show();
        row->customChip()->click();
        // A QPointer turns null when its form is destroyed, which is what the wait after cancel()
        // relies on.
        QPointer<_DayRangeForm> form;
        // The inner parentheses hold an assignment: the search is repeated until the dialog is
        // there, and form then points to it.
        QTRY_VERIFY((form = f.window()->findChild<_DayRangeForm *>()));
        QCOMPARE(form->fromCalendar()->selectedDate(), QDate(2026, 3, 3));
        QCOMPARE(form->toCalendar()->selectedDate(), QDate(2026, 3, 8));
        QCOMPARE(form->fromCalendar()->minimumDate(), QDate(2021, 1, 1));
        QCOMPARE(form->fromCalendar()->maximumDate(), QDate(2027, 1, 1));
        form->cancel();
        // Waiting for the old form to go also matters for the next search, which could otherwise
        // find the cancelled form again.
        QTRY_VERIFY(!form);
        QVERIFY(!received.has_value());

        row->customChip()->click();
        QTRY_VERIFY((form = f.window()->findChild<_DayRangeForm *>()));
        // The days are chosen the wrong way round on purpose, the 20th as the start and the 12th
        // as the end. The range handed on runs from the 12th at midnight to the 20th at 23:59:59.
        form->fromCalendar()->setSelectedDate(QDate(2026, 3, 20));
        form->toCalendar()->setSelectedDate(QDate(2026, 3, 12));
        form->accept();
        QTRY_VERIFY(received.has_value());
        QCOMPARE(*received, range(at(3, 12), at(3, 20, 23, 59, 59)));
        delete row;
    }

    // The sheet's date body: a week from Saturday, the month before the custom chip, the custom
    // label month first, and a tap on the chosen preset handing its range again.
    void dateBody_data()
    {
        QTest::addColumn<DateRange>("current");
        QTest::addColumn<QString>("selected"); // "": none
        QTest::addColumn<QString>("customLabel");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<DateRange>("handed");
        const DateRange week = range(at(3, 7), at(3, 13, 23, 59, 59)); // Wednesday 11 March
        // A tap on the chosen week hands the same week again, whereas the quick row clears the
        // dates when its chosen preset is tapped.
        QTest::newRow("the week runs Saturday to Friday") << week << "choice_week" << "Custom" << "choice_week" << week;
        QTest::newRow("the current month")
            << range(at(3, 1), at(3, 31, 23, 59, 59)) << "choice_month" << "Custom" << "choice_all" << DateRange{};
        QTest::newRow("last 30 days") << range(at(2, 9), at(3, 11, 23, 59, 59)) << "choice_last30" << "Custom" << "choice_today"
                                      << range(at(3, 11), at(3, 11, 23, 59, 59));
        // The label reads 5 to 12 March with the month in front; the quick row would write the
        // same days as 05/03 → 12/03.
        QTest::newRow("a picked range, month first")
            << range(at(3, 5), at(3, 12, 23, 59, 59)) << "customDates" << "03/05 → 03/12" << "choice_week" << week;
        // An open range selects no chip, as in the quick row.
        QTest::newRow("a start alone") << range(at(3, 5), QDateTime()) << "" << "Custom" << "choice_all" << DateRange{};
    }
    void dateBody()
    {
        QFETCH(DateRange, current);
        QFETCH(QString, selected);
        QFETCH(QString, customLabel);
        QFETCH(QString, tap);
        QFETCH(DateRange, handed);
        std::optional<DateRange> received;
        QWidget host;
        _DateBody body(current, at(3, 11, 10), [&received](DateRange r) { received = std::move(r); }, &host);
        QStringList chosen;
        // Here chips() includes the custom chip, unlike the quick row's list: the picked range
        // expects customDates among the names collected.
        for (VChip *chip : body.chips())
            if (chip->isSelected())
                chosen << chip->objectName();
        // Comparing whole lists also catches a second selected chip, not just a wrong one.
        QCOMPARE(chosen, selected.isEmpty() ? QStringList{} : QStringList{selected});
        QCOMPARE(body.customChip()->label(), customLabel);
        VChip *tapped = body.findChild<VChip *>(tap);
        QVERIFY(tapped);
        tapped->click();
        QVERIFY(received.has_value());
        QCOMPARE(*received, handed);
    }

    void statusBadge_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<QColor>("tone");
        // The status is matched without regard to case, unlike the board's columns. The colours
        // are given as plain RGB, which QColor takes as opaque.
        QTest::newRow("capitals") << "PENDING" << "Pending" << "قيد الانتظار" << QColor(0xB48A14);
        QTest::newRow("mixed case") << "DeLiVeReD" << "Delivered" << "تم التسليم" << QColor(0x0E8C7C);
        QTest::newRow("processing") << "processing" << "Processing" << "قيد المعالجة" << QColor(0x3D6FA8);
        QTest::newRow("cancelled") << "cancelled" << "Cancelled" << "ملغي" << QColor(0xB4503B);
        // Refunded reads "Refund" and shares its tone with pending, so the tone alone does not
        // tell the two apart.
        QTest::newRow("refunded") << "refunded" << "Refund" << "استرجاع" << QColor(0xB48A14);
        // A status the badge does not know keeps its own spelling in both languages, capitals and
        // underscore included, and gets the neutral tone.
        QTest::newRow("unknown, as stored") << "On_Hold" << "On_Hold" << "On_Hold" << QColor(0x8A847E);
    }
    void statusBadge()
    {
        QFETCH(QString, status);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        QFETCH(QColor, tone);
        // The flag of labelOf is true for English and false for Arabic.
        QCOMPARE(OrderStatusBadge::labelOf(status, true), english);
        QCOMPARE(OrderStatusBadge::labelOf(status, false), arabic);
        QCOMPARE(OrderStatusBadge::toneOf(status), tone);
        SessionFixture f({.language = QStringLiteral("ar")});
        OrderStatusBadge badge(status, false, f.window());
        QCOMPARE(badge.text(), arabic);
    }

    // A status reads one word wherever the list shows it: the board's column, the filter sheet's
    // chip and summary and the chip of the applied filter say what the card's badge says.
    void oneWordPerStatus_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("word");
        QTest::newRow("delivered") << "ar" << "delivered" << "تم التسليم";
        QTest::newRow("cancelled") << "ar" << "cancelled" << "ملغي";
        QTest::newRow("pending") << "en" << "pending" << "Pending";
        // The filter sheet offers no chip for completed, so this row goes through the else branch
        // of the test.
        QTest::newRow("a status of the board alone") << "en" << "completed" << "Completed";
    }
    void oneWordPerStatus()
    {
        QFETCH(QString, language);
        QFETCH(QString, status);
        QFETCH(QString, word);
        SessionFixture f({.language = language});
        const bool rtl = language == u"ar";
        QCOMPARE(OrderStatusBadge(status, false, f.window()).text(), word);
        QCOMPARE(_KanbanColumn(status, {}, {}, f.window()).label(), word);
        const _StatusBody body(std::nullopt, {}, f.window());
        // A status without a chip is accepted for completed alone. For any other status the else
        // branch fails, so a chip that disappears from the sheet does not go unnoticed.
        if (VChip *chip = body.chip(status))
            QCOMPARE(chip->label(), word);
        else
            QCOMPARE(status, QStringLiteral("completed"));
        // This flag is true for Arabic, the opposite of the one labelOf takes.
        QCOMPARE(_FilterSheet::_statusLabel(status, rtl), word);
        const auto chips = OrdersActiveChips::entries(OrdersFilterState::empty().copyWith({.status = status}), rtl);
        // The status is the one thing set on an otherwise empty filter, so it gives exactly one
        // chip and front() is that chip.
        QCOMPARE(chips.size(), size_t(1));
        QCOMPARE(chips.front().label, word);
    }

    // A store that cannot be written still switches the mode for this run; the next start reads
    // what was stored before.
    void unwritablePreferenceStillSwitches()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.ini"));
        PreferenceStore::useFile(path);
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().setString(_OrdersViewModeController::preferenceKey, QStringLiteral("kanban"))));
        // The value has to be on the disk before the file is moved aside, since that file is what
        // the last part of the test reads back.
        QVERIFY(QCoro::waitFor(PreferenceStore::instance().flush()));
        auto first = _OrdersViewModeController::create();
        // The controller loads its stored mode asynchronously, so the state is compared after
        // loading has ended.
        QTRY_VERIFY(first->isLoaded());
        QCOMPARE(first->state(), OrdersViewMode::kanban);
        // The file gives way to a folder of the same name, so that no write can replace it, and
        // comes back afterwards as it was.
        const QString kept = dir.filePath(QStringLiteral("kept.ini"));
        QVERIFY(QFile::rename(path, kept));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("preferences.ini")));
        // The write behind this cannot succeed while the folder is in the way. The result is not
        // looked at: what counts is the state compared two lines below.
        QCoro::waitFor(first->setMode(OrdersViewMode::compact));
        QCoro::waitFor(PreferenceStore::instance().flush());
        QCOMPARE(first->state(), OrdersViewMode::compact);
        // The folder has to go first, because QFile::rename does not replace something that
        // already has the new name.
        QVERIFY(QDir(path).removeRecursively());
        QVERIFY(QFile::rename(kept, path));
        // Read as the next start would, from the disk: the settings of a path already read are
        // cached for the whole process.
        const QString restart = dir.filePath(QStringLiteral("restart.ini"));
        QVERIFY(QFile::copy(path, restart));
        PreferenceStore::useFile(restart);
        auto next = _OrdersViewModeController::create();
        QTRY_VERIFY(next->isLoaded());
        // Kanban, not compact: the switch lived in the first controller and did not reach the
        // file.
        QCOMPARE(next->state(), OrdersViewMode::kanban);
    }

    // One customer's name is read; in Arabic it stands isolated after the prefix; a customer no
    // longer stored keeps "…" and can still be removed.
    void oneCustomerChip_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::newRow("English") << "en" << "c-ali" << "Customer: Ali Hassan";
        // U+2068 and U+2069 open and close a Unicode isolate, so the Latin name keeps its own
        // direction and does not disturb the order of the Arabic text around it.
        QTest::newRow("Arabic") << "ar" << "c-ali" << QString(QStringLiteral("العميل: ") + QChar(0x2068) + "Ali Hassan" + QChar(0x2069));
        // No contact with this id is inserted, so the lookup finds no name.
        QTest::newRow("gone") << "en" << "c-gone" << "Customer: …";
    }
    void oneCustomerChip()
    {
        QFETCH(QString, language);
        QFETCH(QString, id);
        QFETCH(QString, label);
        SessionFixture f({.language = language});
        QCoro::waitFor(f.scope().read(appDatabaseProvider)
                           ->customStatement(QStringLiteral("INSERT INTO contacts (id, name, is_customer) VALUES ('c-ali', 'Ali Hassan', 1)")));
        const OrdersFilterState filter = OrdersFilterState::empty().copyWith({.customerIds = QStringList{id}});
        std::optional<OrdersFilterState> changed;
        auto *chips = new OrdersActiveChips(filter, [&changed](OrdersFilterState next) { changed = std::move(next); }, f.window());
        chips->show();
        // The name is read asynchronously, so the label may take a moment to become the expected
        // one.
        QTRY_COMPARE(chips->shown().front().label, label);
        test::settle(3);
        // For the customer who is gone, the first comparison can pass before the read has
        // finished. The second one, after some time, shows that the label stays as it is.
        QCOMPARE(chips->shown().front().label, label);
        auto *chip = chips->findChild<_ActiveFilterChip *>();
        QVERIFY(chip);
        chip->closeButton()->click();
        QTRY_VERIFY(changed.has_value());
        // Removing the one customer gives back a filter equal to the empty one, with no leftover
        // of the customer list.
        QCOMPARE(*changed, OrdersFilterState::empty());
        delete chips;
    }
};

// Q_OBJECT in a .cpp file needs the generated .moc included after the class is complete, which is
// why the include stands at the very end.
VELMORA_TEST_MAIN(OrderListPartsTest)
#include "tst_order_list_parts.moc"
