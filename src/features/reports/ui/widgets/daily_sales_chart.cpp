/*
 * Turns a list of daily sales into a bar chart with a tooltip per bar. barsFor computes heights
 * and texts from the days alone, the constructor builds a chart with no values in it, and
 * _applyDirection fills it, then refills it when the layout direction changes. _bars stays in
 * order from oldest to newest, while _shown maps each drawn position to an index in it, so
 * hovering finds the right tooltip in either direction.
 */
#include "features/reports/ui/widgets/daily_sales_chart.h"

#include "features/reports/data/report_sources.h"
#include "features/reports/ui/widgets/report_widgets.h"
#include "shared/extensions/responsive_context.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace velmora {

// Relies on the newest day coming first: it takes the front of the list and walks it backwards. Of
// 20 days, entries 13 down to 0 become bars, and 14 to 19 count for the scale alone.
QList<DailySalesChart::Bar> DailySalesChart::barsFor(const std::vector<DailySalesEntry> &days)
{
    QList<Bar> bars;
    // front() below needs at least one day.
    if (days.empty())
        return bars;
    // Scaled to the largest of every day, not only the days drawn.
    Money largest = days.front().totalSales;
    for (const DailySalesEntry &day : days)
        largest = std::max(largest, day.totalSales);
    const double maximum = largest.toDouble();
    const int drawn = int(std::min<size_t>(days.size(), kMaxBars));
    for (int i = drawn - 1; i >= 0; --i) {
        const DailySalesEntry &day = days[size_t(i)];
        // With a largest day of 400, a day of 100 gets 100 / 400 * 140 = 35. When no day is above
        // zero the division is skipped.
        const qreal height = maximum > 0 ? day.totalSales.toDouble() / maximum * kTallestBar : 0;
        Bar bar;
        // Converted first, because the date of a moment in UTC can differ by a day from the local
        // one.
        bar.day = day.saleDate.toLocalTime().date();
        // A day without sales, or with a negative total, is raised to the stub of 2 and so can
        // still be seen and hovered.
        bar.height = std::clamp<qreal>(height, kStub, kTallestBar);
        bar.label = QString::number(bar.day.day());
        bar.tooltip = ReportText::date(day.saleDate) + QLatin1Char('\n') + reportAmountText(day.totalSales);
        bars.append(bar);
    }
    return bars;
}

DailySalesChart::DailySalesChart(const std::vector<DailySalesEntry> &days, QColor barColor, QWidget *parent)
    : QWidget(parent), _bars(barsFor(days))
{
    setObjectName(QStringLiteral("dailySalesChart"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without days there is no chart: view() stays null, and so do the pointers that
    // _applyDirection() checks.
    if (_bars.isEmpty())
        return;
    const auto theme = ResponsiveContext(this).theme();

    auto *set = new QBarSet(QString());
    set->setColor(barColor);
    set->setBorderColor(barColor);
    _set = set;
    auto *series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.6);

    auto *chart = new QChart;
    chart->addSeries(series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *xAxis = new QBarCategoryAxis;
    xAxis->setGridLineVisible(false);
    xAxis->setLineVisible(false);
    xAxis->setLabelsColor(theme->kit.muted);
    xAxis->setLabelsFont(theme->textTheme.labelSmall.font());
    auto *yAxis = new QValueAxis;
    // A fixed range keeps the chart from rescaling the computed heights; the tallest bar, 140 of
    // 160, leaves 20 free above it.
    yAxis->setRange(0, kDrawingHeight);
    yAxis->setVisible(false);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // An axis has to be added to the chart before a series can be attached to it.
    series->attachAxis(xAxis);
    series->attachAxis(yAxis);
    _xAxis = xAxis;

    // The index is the drawn position, not the one in _bars: with 14 bars from right to left,
    // position 0 is bar 13. The range check keeps any other index away from at().
    connect(set, &QBarSet::hovered, this, [this](bool status, int index) {
        if (status && index >= 0 && index < _shown.size())
            QToolTip::showText(QCursor::pos(), _bars.at(_shown.at(index)).tooltip);
        else
            QToolTip::hideText();
    });

    // The view takes ownership of the chart, and the chart of its series and axes, so _set and
    // _xAxis are borrowed pointers that must not be deleted here.
    _view = new QChartView(chart, this);
    // The bars are laid in reading order by hand: neither the view nor the chart mirrors them.
    _view->setLayoutDirection(Qt::LeftToRight);
    chart->setLayoutDirection(Qt::LeftToRight);
    _view->setRenderHint(QPainter::Antialiasing);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setStyleSheet(QStringLiteral("background: transparent;"));
    _view->setMinimumHeight(int(kDrawingHeight) + 40);
    layout->addWidget(_view);
    // The first fill; up to here the set has no values and the axis no categories.
    _applyDirection();
}

void DailySalesChart::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        _applyDirection();
    QWidget::changeEvent(event);
}

void DailySalesChart::_applyDirection()
{
    if (!_set || !_xAxis)
        return;
    // Reading direction: the oldest day drawn comes first, on the right in Arabic. A category axis
    // cannot be reversed, so the bars are laid in the order they are seen.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QList<int> order;
    // Three bars give 0, 1, 2 from left to right and 2, 1, 0 from right to left.
    for (int i = 0; i < _bars.size(); ++i)
        order << (rtl ? int(_bars.size()) - 1 - i : i);
    // Skips the refill when nothing moves. The first call gets past it, as _shown is still empty
    // and there is at least one bar.
    if (order == _shown)
        return;
    _shown = order;
    // Bars and categories are matched by position, so both are emptied and refilled in the same
    // order.
    if (_set->count() > 0)
        _set->remove(0, _set->count());
    _xAxis->clear();
    QStringList categories;
    for (int i : _shown) {
        const Bar &bar = _bars.at(i);
        _set->append(bar.height);
        // The axis keeps one of equal names; days of the same number a month apart stay apart.
        QString label = bar.label;
        // The zero-width space cannot be seen: a second "5" still reads 5 but is a different
        // string, and a third gets two of them.
        while (categories.contains(label))
            label += QChar(0x200B);
        categories << label;
    }
    _xAxis->append(categories);
}

} // namespace velmora
