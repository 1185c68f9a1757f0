// The five report screens in a signed-in session with the fake tenant on 127.0.0.1: the local
// figures first, the server's after a pull (with the source strip saying so, and a tap on it going
// back), a failed pull told in a message with the figures kept, the pull button following the
// connectivity, the skipped-lines warning, and the date range picked in its dialog.
#include "core/platform/preference_store.h"
#include "features/reports/providers/report_frame_texts.h"
#include "features/reports/providers/report_providers.h"
#include "features/reports/providers/server_first_report_providers.h"
#include "features/reports/report_test_support.h"
#include "features/reports/ui/report_session.h"
#include "features/reports/ui/screens/aging_report_screen.h"
#include "features/reports/ui/screens/balance_sheet_screen.h"
#include "features/reports/ui/screens/daily_sales_screen.h"
#include "features/reports/ui/screens/profit_loss_screen.h"
#include "features/reports/ui/screens/trial_balance_screen.h"
#include "features/reports/ui/widgets/daily_sales_chart.h"
#include "features/reports/ui/widgets/pull_from_server_button.h"
#include "features/reports/ui/widgets/report_date_dialog.h"
#include "features/reports/ui/widgets/report_frame.h"
#include "features/reports/ui/widgets/report_source_indicator.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/widgets/v_button.h"
#include "shared/widgets/v_text.h"
#include "support/test_main.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCalendarWidget>
#include <QChartView>
#include <QTableView>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// The figure of a screen that tells its local figures from the server's.
using Probe = std::function<QString(QWidget *)>;

// Reads the last row, which is where the trial balance's expected totals are looked for. A missing
// table gives a text no figure equals, so the comparison fails with a readable message instead of
// a crash.
QString lastCell(ReportTable *table, int column)
{
    return table ? table->cellText(table->rowCount() - 1, column) : QStringLiteral("(no table)");
}

// The day a calendar draws as chosen: the number in its selected cell (0 when none is).
int highlightedDay(QCalendarWidget *calendar)
{
    // The grid is found by the object name Qt gives it inside QCalendarWidget. Without a child of
    // that name the list of chosen cells stays empty and the answer is 0.
    auto *view = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
    const QModelIndexList chosen = view ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    // Exactly one selected cell is accepted: none, or several, leave no single day to name and
    // count as 0.
    if (chosen.size() != 1)
        return 0;
    const QString shown = chosen.front().data(Qt::DisplayRole).toString();
    // The cell's text is compared both with plain digits and with the digits of the calendar's
    // locale, since an Arabic locale may write 15 as ١٥. Only the day number is told; the month is
    // not part of the answer.
    for (int day = 1; day <= 31; ++day)
        if (shown == QString::number(day) || shown == calendar->locale().toString(day))
            return day;
    return 0;
}

// One row of the tests shared by the five screens: where the screen is, what the fake server
// answers for it, and the one figure that shows which source is drawn.
struct Report {
    QString route;
    // The name the fake tenant keeps answers and request counts under. It need not match the
    // route: "/reports/profit-loss" is served by "profit-loss-v2" and "/reports/aging" by
    // "aging-receivables".
    QString endpoint;
    Json server;
    // Casts the widget to the screen class of its own route and uses the result at once, so it may
    // be called only with the screen opened from this row's route, after that screen was found.
    Probe probe;
    // What the probe gives for the rows that fill() writes. A change to those rows changes this
    // figure too.
    QString local;
    // What the probe gives for the JSON in server. It has to differ from local, as 777.00 does
    // from 1480.00, or a pull that changed nothing would pass.
    QString pulled;
};

// Builds the rows anew on each call, so a test may alter its copy of the JSON. The trial balance
// has to stay first: several tests take reports().front().server as its answer.
QList<Report> reports()
{
    // Each probe cuts one amount out of what its screen shows: the profit is the text after the
    // last space of the third summary entry, the sales figure the text after the last bar of the
    // first. The value() calls give an empty string for a missing entry, so a short list fails the
    // comparison. The local daily sales of 160.00 are the 120 of 1 March and the 40 of 2 March.
    return {
        {QStringLiteral("/reports/trial-balance"), QStringLiteral("trial-balance"),
         Json{{"entries", Json::array({Json{{"account_code", "1110"}, {"account_name", "Cash"}, {"debit_balance", 777}}})},
              {"total_debit", 777},
              {"total_credit", 777},
              {"is_balanced", true}},
         [](QWidget *w) { return lastCell(qobject_cast<TrialBalanceScreen *>(w)->table(), 2); }, QStringLiteral("1480.00"),
         QStringLiteral("777.00")},
        {QStringLiteral("/reports/balance-sheet"), QStringLiteral("balance-sheet"),
         Json{{"asset_accounts", Json::array({Json{{"account_code", "1110"}, {"account_name", "Cash"}, {"balance", 640}}})},
              {"total_assets", 640},
              {"total_equity", 640},
              {"is_balanced", true}},
         [](QWidget *w) { return qobject_cast<BalanceSheetScreen *>(w)->sectionTotal(QStringLiteral("assets")); }, QStringLiteral("1430.00"),
         QStringLiteral("640.00")},
        {QStringLiteral("/reports/profit-loss"), QStringLiteral("profit-loss-v2"),
         Json{{"revenue_accounts", Json::array({Json{{"account_code", "4100"}, {"account_name", "Sales"}, {"amount", 90}}})},
              {"total_revenue", 90},
              {"total_expenses", 0},
              {"net_profit", 90}},
         [](QWidget *w) { return qobject_cast<ProfitLossScreen *>(w)->summary().value(2).section(u' ', -1); }, QStringLiteral("430.00"),
         QStringLiteral("90.00")},
        {QStringLiteral("/reports/aging"), QStringLiteral("aging-receivables"),
         Json{{"data", Json::array({Json{{"customer", Json{{"name", "Server Customer"}}}, {"days_1_30", 999}, {"total", 999}}})}},
         [](QWidget *w) { return qobject_cast<AgingReportScreen *>(w)->grandTotal().value(0); }, QStringLiteral("250.00"),
         QStringLiteral("999.00")},
        {QStringLiteral("/reports/daily-sales"), QStringLiteral("daily-sales"),
         Json{{"daily", Json::array({Json{{"sale_date", "2025-03-01"}, {"net_revenue", 555}, {"voucher_count", 5}}})},
              {"totals", Json{{"net_revenue", 555}, {"voucher_count", 5}}}},
         [](QWidget *w) { return qobject_cast<DailySalesScreen *>(w)->summary().value(0).section(u'|', -1); }, QStringLiteral("160.00"),
         QStringLiteral("555.00")},
    };
}

// A report's date action: the filter it sets, and what the strip and the action's tooltip then say.
struct DateAction {
    // Also decides which screen class is opened; the test reaches it only through
    // ReportScreenBase, so a report needs no probe here.
    QString route;
    // Sets the filter to 1 to 31 March 2025 (a report as of a day: to 15 March).
    std::function<void(ProviderScope &)> choose;
    // Whether the filter holds nothing; null for a report without a clear action.
    std::function<bool(ProviderScope &)> isCleared;
    // The strip's whole text, compared exactly, in the language of the row. The dates keep the
    // form 2025-03-01 in Arabic as well.
    QString named;
    // Expected on the date button once something is chosen; it names the kind of choice, not the
    // dates.
    QString tooltip;
};

// Makes the choose step for any report filtered by a range. The returned function keeps a
// reference to the provider, not a copy, and runs later from the test's data row, so it must be
// given a provider that outlives the row and never a temporary.
std::function<void(ProviderScope &)> chooseMarch(const StateNotifierProvider<StateController<DateRangeFilter>> &filter)
{
    return [&filter](ProviderScope &scope) { scope.notifier(filter)->set(DateRangeFilter{local(2025, 3, 1), local(2025, 3, 31)}); };
}

} // namespace

// Lets QTest carry these types in data columns and QFETCH them. The macro specialises a Qt
// template, so it has to stand after the complete type and outside the anonymous namespace.
Q_DECLARE_METATYPE(Report)
Q_DECLARE_METATYPE(DateAction)

class ReportScreensTest : public QObject {
    Q_OBJECT

    // The ledger and shop of the test rows, a customer owing 250 from ten days ago, and the daily
    // report set to 1 and 2 March 2025.
    static void fill(ReportSession &s)
    {
        // The rows go in before the screen is opened, so its first reading already finds them. The
        // account "ar" and the contact "dana" are written ahead of the voucher that names them.
        s.rows->ledger();
        s.rows->shop();
        s.rows->account(QStringLiteral("ar"), QStringLiteral("1120"), QStringLiteral("asset"), QStringLiteral("debit"), 0, false,
                        QStringLiteral("accounts_receivable"));
        s.rows->contact(QStringLiteral("dana"), QStringLiteral("Dana"), true);
        // Balanced: 250 debit on "ar" against 250 credit on "sales". Its date is counted back from
        // the clock so the debt stays ten days old whenever the test runs. A range fixed to March
        // 2025 therefore leaves it out, which is part of why the trial balance reads 1480.00
        // without a range and 1200.00 with one.
        s.rows->voucher(QStringLiteral("owed"), QDateTime::currentDateTime().addDays(-10),
                        {{QStringLiteral("ar"), 250, 0}, {QStringLiteral("sales"), 0, 250}}, QStringLiteral("approved"),
                        QStringLiteral("dana"));
        // Two fixed days keep the sales figures independent of today's date. A test that wants
        // another range has to set it after fill(), or this one replaces it.
        s.scope().notifier(dailySalesDateFilterProvider)->set(DateRangeFilter{local(2025, 3, 1), local(2025, 3, 2)});
    }

    // Null when the screen on show is not a report screen, for example when the route led
    // elsewhere; callers check it before going on.
    static ReportScreenBase *current(ReportSession &s) { return s.screen<ReportScreenBase>(); }

    // Only starts the pull: the answer arrives later, so a caller has to wait with QTRY_ for the
    // source or the toast to change before reading figures.
    static void pull(ReportScreenBase *screen)
    {
        VButton *button = screen->frame()->pullButton()->button();
        // A click on a disabled or hidden button would do nothing, so the helper waits for it
        // first. If the wait runs out, the macro returns from this helper only and the calling
        // test runs on to its own checks.
        QTRY_VERIFY(button->isEnabled() && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Goes back from the server's figures to the local ones. It settles before returning, which is
    // why the caller can compare the source at once without a retrying check.
    static void tapChip(ReportScreenBase *screen)
    {
        QWidget *chip = screen->frame()->indicator()->chip();
        QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
        settle(2);
    }

private Q_SLOTS:
    // Runs once, ahead of the test functions. They compare calendar days such as "Sat, Mar 1" and
    // "from=2025-03-01", and the day a moment falls on depends on the time zone.
    void initTestCase() { pinReportTimeZone(); }

    // Five reports in two languages give ten rows, named like "trial-balance en", so a failure
    // tells both.
    void eachReportShowsTheServersFiguresAfterAPull_data()
    {
        QTest::addColumn<Report>("report");
        QTest::addColumn<QString>("language");
        for (const Report &r : reports()) {
            for (const char *language : {"en", "ar"})
                QTest::addRow("%s %s", qPrintable(r.endpoint), language) << r << QString::fromLatin1(language);
        }
    }
    void eachReportShowsTheServersFiguresAfterAPull()
    {
        QFETCH(Report, report);
        QFETCH(QString, language);
        ReportSession s({.language = language});
        fill(s);
        // The answer is marked as computed 90 minutes ago, and the strip is expected to say whole
        // hours: 1 h. The half hour in hand on either side keeps a slow run from turning it into 2
        // h.
        s.reports->setReport(report.endpoint, report.server, QDateTime::currentDateTimeUtc().addSecs(-90 * 60));
        s.go(report.route);
        ReportScreenBase *screen = current(s);
        QVERIFY(screen);
        // The figures load after the screen opens, so the probe is read only once the frame shows
        // content.
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        QCOMPARE(report.probe(screen), report.local);
        const bool arabic = language == u"ar";
        // The strip reads in the language shown.
        QCOMPARE(screen->frame()->indicator()->sourceText(), arabic ? QStringLiteral("المصدر: محلي") : QStringLiteral("Source: this device"));
        QCOMPARE(screen->isRightToLeft(), arabic);
        const QString name = QStringLiteral("reports/") + report.endpoint + QLatin1Char('-') + language;
        s.screenshot(name + QStringLiteral("-local"));

        pull(screen);
        // The source turning to server marks the arrival of the answer; settling afterwards gives
        // the widgets time to take the new figures before the probe reads them.
        QTRY_COMPARE(screen->frame()->indicator()->source(), ReportSource::server);
        settle(2);
        QCOMPARE(report.probe(screen), report.pulled);
        // One request after one click also shows that opening the screen did not ask the server by
        // itself.
        QCOMPARE(s.reports->requestCount(report.endpoint), 1);
        QCOMPARE(screen->frame()->indicator()->sourceText(), arabic ? QStringLiteral("المصدر: السيرفر") : QStringLiteral("Source: server"));
        QCOMPARE(screen->frame()->indicator()->freshnessText(), arabic ? QStringLiteral("محسوب قبل 1 ساعة") : QStringLiteral("Computed 1 h ago"));
        QVERIFY(!screen->frame()->pullButton()->isLoading());
        s.screenshot(name + QStringLiteral("-server"));

        // The way back has to restore the very figure seen before the pull, so the server's answer
        // must not have replaced the local rows.
        tapChip(screen);
        QCOMPARE(screen->frame()->indicator()->source(), ReportSource::local);
        QCOMPARE(report.probe(screen), report.local);
    }

    // English only, because the toast is compared by its English text.
    void aFailedPullIsToldAndTheFiguresStay_data()
    {
        QTest::addColumn<Report>("report");
        for (const Report &r : reports())
            QTest::newRow(qPrintable(r.endpoint)) << r;
    }
    void aFailedPullIsToldAndTheFiguresStay()
    {
        QFETCH(Report, report);
        ReportSession s({});
        fill(s);
        // The server is reached but refuses, with 403 and a JSON message. The user is expected to
        // see the app's own sentence rather than the word "Forbidden".
        s.reports->setAnswer(report.endpoint, ScriptedResponse::json(403, Json{{"message", "Forbidden"}}));
        s.go(report.route);
        ReportScreenBase *screen = current(s);
        QVERIFY(screen);
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        pull(screen);
        // The toast marks the end of the failed pull. Only then do the checks below mean
        // something: before it, the source would still be local simply because no answer had come,
        // and the button could still be loading.
        QTRY_VERIFY(s.toasts().contains(QStringLiteral("Could not pull — showing the figures on this device")));
        QCOMPARE(screen->frame()->indicator()->source(), ReportSource::local);
        QCOMPARE(report.probe(screen), report.local);
        QVERIFY(!screen->frame()->pullButton()->isLoading());
    }

    void thePullButtonFollowsTheConnectivity()
    {
        // Offline is set before the screen exists, so this covers the state a screen opens in;
        // switching the monitor later covers the change while it is open. No rows are filled, as
        // only the button matters here.
        ReportSession s({.online = false});
        s.go(QStringLiteral("/reports/trial-balance"));
        ReportScreenBase *screen = current(s);
        QVERIFY(screen);
        // This local name hides the helper pull() for the rest of the function.
        PullFromServerButton *pull = screen->frame()->pullButton();
        QVERIFY(!pull->button()->isEnabled());
        QCOMPARE(pull->currentTooltip(), QStringLiteral("Offline — showing the figures on this device"));
        // The open screen has to hear of the change by itself: nothing reopens or refreshes it
        // between here and the check.
        s.monitor->setOnline(true);
        QTRY_VERIFY(pull->button()->isEnabled());
        QCOMPARE(pull->currentTooltip(), QStringLiteral("Pull the server's figures for more accuracy"));
    }

    void skippedVoucherLinesAreWarnedOfUnderLocalFiguresOnly()
    {
        ReportSession s({});
        // The count is stored before the screen opens, and the same 3 has to come back in the
        // warning's text.
        QVERIFY(result(PreferenceStore::instance().setInt(QStringLiteral("sync_skipped_voucher_lines"), 3)));
        fill(s);
        s.reports->setReport(QStringLiteral("trial-balance"), reports().front().server);
        s.go(QStringLiteral("/reports/trial-balance"));
        ReportScreenBase *screen = current(s);
        QVERIFY(screen);
        ReportSourceIndicator *indicator = screen->frame()->indicator();
        QTRY_VERIFY(indicator->showsWarning());
        QCOMPARE(indicator->warningText(), QStringLiteral("Entries missing on this device (3) — pull from the server"));
        s.screenshot(QStringLiteral("reports/skipped-lines-warning"));
        // The warning concerns vouchers absent from this device, so it must go once the server's
        // figures are on show, although the stored count is still 3.
        pull(screen);
        QTRY_COMPARE(indicator->source(), ReportSource::server);
        QVERIFY(!indicator->showsWarning());
    }

    // A name the server sends is drawn as the characters it holds: markup in it is not obeyed.
    void theServersNamesAreShownAsPlainText()
    {
        ReportSession s({});
        fill(s);
        // The whole string, tags included, has to be found later. A label that obeyed the markup
        // would show just "Cash link" and not match.
        const QString name = QStringLiteral("<b>Cash</b> <a href=\"x\">link</a>");
        Json server = reports().front().server;
        // Changes the name in a copy of the first report's answer; the amounts stay as they were.
        server["entries"][0]["account_name"] = name.toStdString();
        s.reports->setReport(QStringLiteral("trial-balance"), server);
        s.go(QStringLiteral("/reports/trial-balance"));
        auto *screen = s.screen<TrialBalanceScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        pull(screen);
        QTRY_COMPARE(screen->sourceSwitch().source(), ReportSource::server);
        settle(2);
        bool shown = false;
        // Looks through the visible texts of the whole screen, so the check does not depend on
        // which cell or row holds the name.
        for (VText *text : screen->findChildren<VText *>()) {
            if (text->isVisible() && text->shownText(10000).contains(name))
                shown = true;
        }
        QVERIFY(shown);
    }

    // Each calendar of the range picker highlights the day it holds, in either language (whose
    // weeks start on different days), when it opens and after a day is picked.
    void rangePickerHighlightsItsDays_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void rangePickerHighlightsItsDays()
    {
        QFETCH(QString, language);
        ReportSession s({.language = language});
        s.go(QStringLiteral("/reports/trial-balance"));
        auto *screen = s.screen<TrialBalanceScreen>();
        QVERIFY(screen);
        QTest::mouseClick(screen->rangeButton(), Qt::LeftButton);
        ReportDatePicker *picker = nullptr;
        // The macro evaluates its expression repeatedly, so the assignment inside fills picker as
        // soon as the dialog exists. The dialog is searched from the window because it is not part
        // of the report screen.
        QTRY_VERIFY((picker = s.window()->findChild<ReportDatePicker *>()));
        settle(2);
        for (QCalendarWidget *calendar : {picker->fromCalendar(), picker->toCalendar()}) {
            QCOMPARE(highlightedDay(calendar), calendar->selectedDate().day());
            // One day back is enough to move the highlight, and from the 1st it also turns the
            // page to the last day of the month before. The drawn cell has to follow the date held
            // in both cases.
            calendar->setSelectedDate(calendar->selectedDate().addDays(-1));
            QCOMPARE(highlightedDay(calendar), calendar->selectedDate().day());
        }
        s.screenshot(QStringLiteral("report-range-picker-") + language);
    }

    void aNewRangeKeepsTheServersFiguresUntilRefreshed()
    {
        ReportSession s({});
        fill(s);
        // The fake answers with the same 777 whatever range is asked, so the table alone cannot
        // show that a range was sent; the recorded query at the end does.
        s.reports->setReport(QStringLiteral("trial-balance"), reports().front().server);
        s.go(QStringLiteral("/reports/trial-balance"));
        auto *screen = s.screen<TrialBalanceScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
        pull(screen);
        QTRY_COMPARE(screen->sourceSwitch().source(), ReportSource::server);

        // The range is picked in the dialog: 1 to 31 March 2025.
        QTest::mouseClick(screen->rangeButton(), Qt::LeftButton);
        ReportDatePicker *picker = nullptr;
        QTRY_VERIFY((picker = s.window()->findChild<ReportDatePicker *>()));
        // The days are set on the calendars directly, but they reach the filter only through the
        // OK button, which is clicked like a user would.
        picker->fromCalendar()->setSelectedDate(QDate(2025, 3, 1));
        picker->toCalendar()->setSelectedDate(QDate(2025, 3, 31));
        QTest::mouseClick(picker->okButton(), Qt::LeftButton);
        // The expected range stands in its own parentheses because the commas within its braces
        // would otherwise be read as separating macro arguments.
        QTRY_COMPARE(s.scope().read(trialBalanceDateFilterProvider),
                     (DateRangeFilter{local(2025, 3, 1), local(2025, 3, 31)}));
        settle(2);
        QVERIFY(screen->rangeStrip()->isVisible());
        // Choosing a range neither drops the pulled figures nor asks again: 777.00 stays although
        // it was computed without a range.
        QCOMPARE(screen->sourceSwitch().source(), ReportSource::server);
        QCOMPARE(lastCell(screen->table(), 2), QStringLiteral("777.00"));

        // Refreshing shows the local figures of the new range.
        QTest::mouseClick(screen->frame()->refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(screen->sourceSwitch().source(), ReportSource::local);
        // The local total for March alone; over all dates the same rows give 1480.00, so this
        // figure also proves that the range was applied.
        QTRY_COMPARE(lastCell(screen->table(), 2), QStringLiteral("1200.00"));
        // A pull now asks for the range.
        pull(screen);
        // Two requests in all: the first pull and this one, none from picking the range or
        // refreshing. Waiting for the second matters, since last() would otherwise still be the
        // first request, sent before the range was chosen.
        QTRY_COMPARE(s.reports->requestCount(QStringLiteral("trial-balance")), 2);
        QCOMPARE(s.reports->requests(QStringLiteral("trial-balance")).last().query.toString(),
                 QStringLiteral("from=2025-03-01&to=2025-03-31"));
    }

    // The strip names the range or the day chosen in the screen's language; where the report can
    // clear it, the strip and the clear action show only while something is chosen, and the clear
    // action empties the filter.
    void theDateStripNamesWhatIsChosen_data()
    {
        QTest::addColumn<DateAction>("action");
        QTest::addColumn<QString>("language");
        // Makes the isCleared check for a range filter. Like chooseMarch() it keeps a reference to
        // the provider, which has to outlive the data row.
        const auto rangeCleared = [](const StateNotifierProvider<StateController<DateRangeFilter>> &filter) {
            return [&filter](ProviderScope &scope) { return scope.read(filter).isEmpty(); };
        };
        // The balance sheet is as of one day, so its filter is an optional date and cleared means
        // it has no value. Both language rows share these functions and differ only in the
        // expected texts.
        const DateAction dayAction{QStringLiteral("/reports/balance-sheet"),
                                   [](ProviderScope &scope) { scope.notifier(balanceSheetDateProvider)->set(local(2025, 3, 15)); },
                                   [](ProviderScope &scope) { return !scope.read(balanceSheetDateProvider).has_value(); },
                                   QStringLiteral("As of: 2025-03-15"), QStringLiteral("As of Date")};
        QTest::newRow("trial balance") << DateAction{QStringLiteral("/reports/trial-balance"), chooseMarch(trialBalanceDateFilterProvider),
                                                     rangeCleared(trialBalanceDateFilterProvider),
                                                     QStringLiteral("From: 2025-03-01  To: 2025-03-31"), QStringLiteral("Date Range")}
                                       << "en";
        QTest::newRow("profit and loss, Arabic")
            << DateAction{QStringLiteral("/reports/profit-loss"), chooseMarch(profitLossDateFilterProvider),
                          rangeCleared(profitLossDateFilterProvider), QStringLiteral("من: 2025-03-01  إلى: 2025-03-31"),
                          QStringLiteral("نطاق التاريخ")}
            << "ar";
        QTest::newRow("balance sheet") << dayAction << "en";
        QTest::newRow("balance sheet, Arabic") << DateAction{dayAction.route, dayAction.choose, dayAction.isCleared,
                                                             QStringLiteral("بتاريخ: 2025-03-15"), QStringLiteral("التاريخ")}
                                               << "ar";
        // The empty braces leave isCleared without a function, by which the test knows that this
        // report must have no clear button.
        QTest::newRow("daily sales") << DateAction{QStringLiteral("/reports/daily-sales"), chooseMarch(dailySalesDateFilterProvider), {},
                                                   QStringLiteral("From: 2025-03-01  To: 2025-03-31"), QStringLiteral("Date Range")}
                                     << "en";
        QTest::newRow("sold goods, Arabic") << DateAction{QStringLiteral("/reports/sold-goods"), chooseMarch(soldGoodsDateFilterProvider), {},
                                                          QStringLiteral("من: 2025-03-01  إلى: 2025-03-31"), QStringLiteral("نطاق التاريخ")}
                                            << "ar";
    }
    void theDateStripNamesWhatIsChosen()
    {
        QFETCH(DateAction, action);
        QFETCH(QString, language);
        // Offline, so that no report is still asking the server when the session closes.
        ReportSession s({.language = language, .online = false});
        s.go(action.route);
        ReportScreenBase *screen = current(s);
        QVERIFY(screen && screen->rangeButton() && screen->rangeStrip());
        // True when the row supplies a check for an empty filter; it selects the expectations
        // about the clear button below.
        const bool clearable = bool(action.isCleared);
        QCOMPARE(screen->clearButton() != nullptr, clearable);
        if (clearable) {
            QVERIFY(!screen->rangeStrip()->isVisible());
            QVERIFY(!screen->clearButton()->isVisible());
        }
        // The filter is set through its provider and not the dialog, so one path serves both
        // ranges and single days; the dialog has its own tests.
        action.choose(s.scope());
        QTRY_COMPARE(screen->rangeStrip()->text(), action.named);
        QVERIFY(screen->rangeStrip()->isVisible());
        QCOMPARE(screen->rangeButton()->toolTip(), action.tooltip);
        if (clearable) {
            QVERIFY(screen->clearButton()->isVisible());
            QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
            // Both sides are checked: the click has to empty the filter itself, and the strip and
            // the button have to vanish as a result.
            QTRY_VERIFY(action.isCleared(s.scope()));
            QTRY_VERIFY(!screen->rangeStrip()->isVisible());
            QVERIFY(!screen->clearButton()->isVisible());
        }
        // Waits for the report to finish loading before the session is destroyed at the end of the
        // function.
        QTRY_COMPARE(screen->frame()->state(), ReportFrame::State::content);
    }

    // The oldest day drawn comes first in reading direction: 1 March (120) on the left in English
    // and on the right in Arabic, beside 2 March (40). Told from the drawn picture, so a mirroring
    // of the chart on top of the reversed axis shows.
    void dailySalesBarsRunInReadingDirection_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void dailySalesBarsRunInReadingDirection()
    {
        QFETCH(QString, language);
        ReportSession s({.language = language});
        fill(s);
        s.go(QStringLiteral("/reports/daily-sales"));
        auto *screen = s.screen<DailySalesScreen>();
        QVERIFY(screen);
        QTRY_VERIFY(screen->chart() && screen->chart()->view());
        QChartView *view = screen->chart()->view();
        // value(0) gives null for a chart without series, which the next check catches.
        auto *series = qobject_cast<QBarSeries *>(view->chart()->series().value(0));
        QVERIFY(series && !series->barSets().isEmpty());
        // Alpha is masked off here and in each pixel, so only red, green and blue are compared.
        // The match is exact: pixels blended at a bar's edge do not count.
        const QRgb bar = series->barSets().front()->color().rgb() & RGB_MASK;
        settle(2);
        const QImage picture = view->grab().toImage();
        // The tallest column of bar colour, by its x.
        int tallestX = -1, tallest = 0;
        for (int x = 0; x < picture.width(); ++x) {
            int height = 0;
            for (int y = 0; y < picture.height(); ++y)
                height += (picture.pixel(x, y) & RGB_MASK) == bar ? 1 : 0;
            // Strictly greater, so among equally tall columns the leftmost x is kept. The bar of
            // 120 is three times as tall as that of 40, so the winning column belongs to 1 March.
            if (height > tallest) {
                tallest = height;
                tallestX = x;
            }
        }
        QVERIFY(tallestX >= 0);
        // The chart has two days, one in each half of the picture, so the half alone tells which
        // way they run.
        const bool onTheRight = tallestX > picture.width() / 2;
        QCOMPARE(onTheRight, language == u"ar");
    }

    void dailySalesDaysOpenToTheirDetails()
    {
        ReportSession s({});
        fill(s);
        s.go(QStringLiteral("/reports/daily-sales"));
        auto *screen = s.screen<DailySalesScreen>();
        QVERIFY(screen);
        QTRY_COMPARE(screen->dayCards().size(), 2);
        QCOMPARE(screen->summaryColumns(), 4);
        // The cards run newest first, unlike the bars of the chart: 1 March is the last of the
        // two.
        DailySalesDayCard *first = screen->dayCards().last();
        QCOMPARE(first->headerTexts(), (QStringList{"Sat, Mar 1", "2 orders", "120.00"}));
        QTest::mouseClick(first->header(), Qt::LeftButton, {}, first->header()->rect().center());
        QVERIFY(first->isExpanded());
        // The average follows from the header: 120.00 over 2 orders is 60.00. Rows are compared in
        // order, including the "Payment Methods" heading, which has no amount.
        QCOMPARE(first->detailRows(), (QStringList{"Tax|12.00", "Discount|7.00", "Average Order|60.00", "Payment Methods",
                                                   "Card|50.00 (1)", "Cash|100.00 (1)"}));
        s.screenshot(QStringLiteral("reports/daily-sales-day-open"));
    }
};

VELMORA_TEST_MAIN(ReportScreensTest)
#include "tst_report_screens.moc"
