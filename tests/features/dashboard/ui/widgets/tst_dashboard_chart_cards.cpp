// The dashboard's chart cards inside the signed-in dashboard: the trend card's navigation writes
// the chosen day and week and the figures follow, a day without sales shows the empty chart with
// the fall against the day before, the month card steps across a year's end, and the status donut
// and best-seller bars show the last 30 days.
#include "../dashboard_session.h"
#include "core/theme/dashboard_colors.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/ui/widgets/dashboard_charts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/revenue_charts.h"
#include "features/dashboard/ui/widgets/status_and_top_products.h"
#include "support/test_main.h"

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QPieSeries>
#include <QTest>
#include <QTextLayout>

#include <ctime>

using namespace velmora;
using test::berlin;
using test::DashboardSession;

namespace {

// Where a dashed line at ¼, ½ or ¾ of the scale is missing from the first or the last tenth of the
// plot, as drawn; empty when every one is there.
QString gridGaps(QChartView *view)
{
    const QImage image = view->grab().toImage();
    const QRectF plot = view->chart()->plotArea();
    const QColor grid = ChartColors::of(view).grid;
    const auto isGrid = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - grid.red()) + std::abs(c.green() - grid.green()) + std::abs(c.blue() - grid.blue()) < 24;
    };
    QStringList gaps;
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const int y = qRound(plot.bottom() - quarter * plot.height() / 4);
        const int tenth = int(plot.width() / 10);
        for (const auto &[from, where] : {std::pair{int(plot.left()) + 1, "start"}, std::pair{int(plot.right()) - tenth, "end"}}) {
            bool seen = false;
            for (int x = from; x < from + tenth && !seen; ++x)
                for (int dy = -1; dy <= 1 && !seen; ++dy)
                    seen = isGrid(x, y + dy);
            if (!seen)
                gaps << QString::number(quarter) + QStringLiteral("/4 at the ") + QLatin1String(where);
        }
    }
    return gaps.join(QStringLiteral(", "));
}

// Whether an Arabic currency symbol is drawn before the figure it leads, as written: left of the
// first digit on a line of that direction. Bidirectional order alone puts the digits first.
bool symbolLeadsFigure(const QString &shown, Qt::LayoutDirection direction)
{
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(2000);
    layout.endLayout();
    const qsizetype symbol = shown.indexOf(QChar(0x0631));
    qsizetype digit = -1;
    for (qsizetype i = 0; i < shown.size() && digit < 0; ++i)
        if (shown.at(i).isDigit())
            digit = i;
    return symbol >= 0 && digit >= 0 && line.cursorToX(int(symbol)) <= line.cursorToX(int(digit));
}

} // namespace

class DashboardChartCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // Nothing sold today, 500 yesterday: the empty chart, and a pill of 0 falling by 100 %.
    void dayNavigationAndAnEmptyDay()
    {
        DashboardSession s;
        s.order(500, berlin(2026, 3, 10, 11));
        s.order(200, berlin(2026, 3, 9, 18));
        s.open();
        SalesTrendChart *trend = s.screen()->revenueCharts()->trendCard();
        QVERIFY(trend);
        TrendPeriodView *view = trend->view();
        QCOMPARE(view->navigation()->label(), QStringLiteral("Today"));
        QVERIFY(!view->navigation()->laterButton()->isEnabled());
        QTRY_VERIFY(view->showsEmptyState());
        QCOMPARE(view->emptyText(), QStringLiteral("No sales data for this period"));
        QTRY_COMPARE(view->total()->text(), QStringLiteral("Total: 0.00"));
        QCOMPARE(view->total()->changeText(), QStringLiteral("100.0%"));
        QCOMPARE(view->total()->changeColor(), DashboardColors::totalFalling);

        view->stepEarlier();
        test::settle();
        QCOMPARE(s.f->scope().read(selectedChartDayProvider), berlin(2026, 3, 10));
        view = trend->view();
        QCOMPARE(view->navigation()->label(), QStringLiteral("Yesterday"));
        QVERIFY(view->navigation()->laterButton()->isEnabled());
        QTRY_VERIFY(!view->showsEmptyState() && view->chartArea()->isShowingChart());
        // 500 against the 200 of the day before.
        QTRY_COMPARE(view->total()->text(), QStringLiteral("Total: 500.00"));
        // Until the day before arrives the pill goes by the previous figures it had.
        QTRY_COMPARE(view->total()->changeText(), QStringLiteral("150.0%"));
        QCOMPARE(view->total()->changeColor(), DashboardColors::totalRising);
        QCOMPARE(view->chart()->currentLine()->count() > 0, true);
        QVERIFY(view->chart()->previousLine()->isVisible());

        view->stepEarlier();
        test::settle();
        QCOMPARE(trend->view()->navigation()->label(), QStringLiteral("2026/03/09"));
    }

    // The dashed lines at the quarters run across the whole plot whatever happened to the card:
    // the switch to the month card, a wider window, a refresh.
    void gridLinesSpanThePlot_data()
    {
        QTest::addColumn<int>("chart");
        QTest::addColumn<QString>("then");
        QTest::newRow("month card after the switch") << 1 << "";
        QTest::newRow("month card in a wider window") << 1 << "resize";
        QTest::newRow("month card after a refresh") << 1 << "refresh";
        QTest::newRow("trend card in a wider window") << 0 << "resize";
        QTest::newRow("trend card after a refresh") << 0 << "refresh";
    }
    void gridLinesSpanThePlot()
    {
        QFETCH(int, chart);
        QFETCH(QString, then);
        DashboardSession s;
        s.fill();
        s.open();
        s.f->scope().notifier(dashboardChartTypeProvider)->set(chart);
        test::settle();
        if (then == u"resize")
            s.f->window()->resize(s.f->window()->width() + 260, s.f->window()->height());
        else if (then == u"refresh")
            s.refresh();
        test::settle(2);
        RevenueChartsSwitcher *charts = s.screen()->revenueCharts();
        QChartView *view = chart == 0 ? static_cast<QChartView *>(charts->trendCard()->view()->chart())
                                      : static_cast<QChartView *>(charts->monthlyCard()->chart());
        QTRY_VERIFY(view->isVisible() && view->width() > 300);
        QCOMPARE(gridGaps(view), QString());
    }

    void weekViewKeepsTheChosenDay()
    {
        DashboardSession s;
        s.open();
        SalesTrendChart *trend = s.screen()->revenueCharts()->trendCard();
        trend->view()->stepEarlier();
        test::settle();
        s.f->scope().notifier(chartPeriodProvider)->set(1);
        test::settle();
        TrendPeriodView *week = trend->view();
        QCOMPARE(week->period(), TrendPeriod::week);
        QCOMPARE(trend->subtitle(), QStringLiteral("vs last period"));
        QCOMPARE(week->navigation()->label(), QStringLiteral("9/3 - 15/3"));
        QVERIFY(!week->navigation()->laterButton()->isEnabled());
        week->stepEarlier();
        test::settle();
        QCOMPARE(trend->view()->navigation()->label(), QStringLiteral("2/3 - 8/3"));
        QVERIFY(trend->view()->navigation()->laterButton()->isEnabled());
        // The day chosen before stays chosen.
        QCOMPARE(s.f->scope().read(selectedChartDayProvider), berlin(2026, 3, 10));
    }

    void monthCardStepsAcrossTheYear()
    {
        DashboardSession s;
        s.order(300, berlin(2025, 12, 31, 23, 30));
        s.open();
        s.f->scope().notifier(dashboardChartTypeProvider)->set(1);
        test::settle();
        MonthlyRevenueChart *month = s.screen()->revenueCharts()->monthlyCard();
        QVERIFY(month);
        QCOMPARE(month->navigation()->label(), QStringLiteral("March 2026"));
        QVERIFY(!month->navigation()->laterButton()->isEnabled());
        // A month of zeros: the empty chart and no total.
        QTRY_VERIFY(month->showsEmptyState());
        QVERIFY(month->total()->text().isEmpty());
        for (int i = 0; i < 3; ++i) {
            month->stepEarlier();
            test::settle();
        }
        QCOMPARE(month->navigation()->label(), QStringLiteral("December 2025"));
        QTRY_COMPARE(month->total()->text(), QStringLiteral("Total: 300.00"));
        QVERIFY(month->total()->changeText().isEmpty());
        month->stepLater();
        test::settle();
        QCOMPARE(month->navigation()->label(), QStringLiteral("January 2026"));
        QCOMPARE(s.f->scope().read(selectedChartMonthProvider), berlin(2026, 1, 1));
    }

    void statusDonutAndBestSellers()
    {
        DashboardSession s;
        for (int i = 0; i < 6; ++i)
            s.order(10, berlin(2026, 3, 2 + i, 10));
        for (int i = 0; i < 3; ++i)
            s.order(10, berlin(2026, 3, 2 + i, 11), QStringLiteral("pending"));
        s.order(10, berlin(2026, 3, 2, 12), QStringLiteral("cancelled"));
        // Older than 30 days: in neither card.
        const QString old = s.order(999, berlin(2026, 1, 5, 12));
        const QString tea = s.product(QStringLiteral("Tea"), 40);
        const QString mugs = s.product(QStringLiteral("Mugs"), 40);
        s.line(s.order(0, berlin(2026, 3, 8, 9)), tea, 2.7, 100);
        s.line(s.order(0, berlin(2026, 3, 8, 10)), mugs, 1, 10);
        s.line(old, mugs, 50, 100);
        s.open();
        OrderStatusChart *status = s.screen()->statusAndTopProducts()->statusChart();
        QTRY_VERIFY(status->chartArea()->isShowingChart());
        // Six completed plus the two orders that only carry lines.
        QCOMPARE(status->donut()->total(), 12);
        QCOMPARE(status->donut()->series()->count(), 3);
        QCOMPARE(status->legend().size(), 3);
        QCOMPARE(status->legend().at(1)->label(), QStringLiteral("Pending"));
        QCOMPARE(status->legend().at(1)->count(), 3);

        TopProductsChart *top = s.screen()->statusAndTopProducts()->topProducts();
        QTRY_VERIFY(!top->isLoading());
        QCOMPARE(top->rows().size(), 2);
        QCOMPARE(top->rows().at(0)->name(), QStringLiteral("Tea"));
        // 2.7 units: all of them counted as sold, and 2.7 × price as revenue.
        QCOMPARE(top->rows().at(0)->soldText(), QStringLiteral("2.7 sold"));
        QCOMPARE(top->rows().at(0)->revenueText(), QStringLiteral("270.00"));
        QCOMPARE(top->rows().at(0)->share(), 1.0);
        // 10 of 270 is below the least bar.
        QCOMPARE(top->rows().at(1)->share(), 0.05);
        QVERIFY(s.screen()->statusAndTopProducts()->isSideBySide());
    }

    // An amount after an Arabic currency symbol keeps its order wherever a chart paints it: the
    // tooltip (laid out left to right), the total pill and a best seller's revenue, in both
    // languages.
    void chartFiguresKeepTheirSymbolFirst_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Arabic") << "ar";
    }
    void chartFiguresKeepTheirSymbolFirst()
    {
        QFETCH(QString, language);
        DashboardSession s(language);
        s.open();
        const QString symbol = QStringLiteral("ر.س");

        auto *area = new AreaChartView(s.screen());
        area->setData({QPointF(0, 1234.5), QPointF(1, 10)}, {}, symbol, [](int) { return QString(); }, 1);
        area->touchAt(0);
        QVERIFY2(symbolLeadsFigure(area->tooltipText(), Qt::LeftToRight), qPrintable(area->tooltipText()));

        auto *pill = new TotalPillView(s.screen());
        pill->setPill(TotalPill{.shown = true, .total = Money::fromDouble(575.5)}, symbol);
        QCOMPARE(pill->text(), (language == u"en" ? QStringLiteral("Total: ") : QStringLiteral("الإجمالي: ")) + symbol + QStringLiteral("575.50"));
        QVERIFY2(symbolLeadsFigure(pill->shownAmount(), Qt::LeftToRight), qPrintable(pill->shownAmount()));

        TopProductData tea;
        tea.name = QStringLiteral("Tea");
        tea.quantity = 2;
        tea.revenue = Money::fromDouble(120);
        auto *row = new ProductBarRow(1, tea, tea.revenue, symbol, s.screen());
        QCOMPARE(row->revenueText(), symbol + QStringLiteral("120.00"));
        QVERIFY2(symbolLeadsFigure(row->shownRevenue(), Qt::LeftToRight), qPrintable(row->shownRevenue()));
    }
};

VELMORA_TEST_MAIN(DashboardChartCardsTest)
#include "tst_dashboard_chart_cards.moc"
