/*
 * Draws the dashboard's area chart, month bars and order donut with Qt Charts, which paints the
 * series, while grid lines, labels, tooltips and the donut's centre are painted by hand from the
 * plot area. The two views with axes share a base class whose scale sets the value axis, the left
 * margin and the painted labels, so they must change together. Each constructor builds its chart
 * and hands it to the view, and setData then fills it. Hovering stores an index in _touched and
 * asks for a repaint; new data resets that index. Colours are read again when the palette or style
 * changes.
 */
#include "features/dashboard/ui/widgets/dashboard_charts.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/app_metrics.h"
#include "core/utils/formatters.h"
#include "shared/extensions/responsive_context.h"
#include "shared/widgets/capsule_paint.h"
#include "shared/widgets/v_kit_support.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Pixels kept free around the plot area. The left edge has no constant, because it follows the
// widest value label.
constexpr qreal kTopInset = 10;
constexpr qreal kRightInset = 10;
constexpr qreal kBottomLabels = 22;
constexpr qreal kLabelGap = 6;
// Passed to monotoneCurve for both lines, so the current and previous periods are smoothed alike.
constexpr int kCurveSamples = 12;

QFont axisFont()
{
    return kit::fontOf(kit::textStyle(AppTypeSize::caption - 1, 500, 1.2, QColor(), 0, true));
}

// The view's own first chart is only let go of, not deleted, when another takes its place.
void adoptChart(QChartView *view, QChart *chart)
{
    QChart *first = view->chart();
    view->setChart(chart);
    // Adopting the chart the view already holds must not delete it.
    if (first != chart)
        delete first;
}

QChart *bareChart()
{
    // Made without a parent; the view takes ownership once adoptChart sets it.
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(450);
    return chart;
}

void hideAxisDecor(QAbstractAxis *axis)
{
    // The axes stay in the chart to map values to positions, while what the user reads is painted
    // by hand.
    axis->setLabelsVisible(false);
    axis->setLineVisible(false);
    axis->setTitleVisible(false);
    axis->setShadesVisible(false);
}

QPen dashedGrid(const QColor &color)
{
    QPen pen(color, 1);
    pen.setStyle(Qt::DashLine);
    // Dash lengths count in pen widths, so at width 1 this is 4 pixels drawn and 4 left open.
    // Setting the pattern also turns the pen into a custom dash.
    pen.setDashPattern({4, 4});
    return pen;
}

// The room the widest value label needs at the left edge.
qreal labelColumnWidth(const ChartScale &scale)
{
    // Measured in the font that paintValueLabels draws with, or the labels would not fit the
    // margin. A widest label of 31.4 gives 32 + 12 = 44, with one gap on either side of the text.
    const QFontMetricsF m(axisFont());
    qreal w = 0;
    for (const ChartTick &t : scale.ticks)
        w = std::max(w, m.horizontalAdvance(t.label));
    return std::ceil(w) + 2 * kLabelGap;
}

// The dashed lines at 0 and every quarter of the scale's top, drawn from the plot area as it is at
// each paint. The chart's own grid lines are not used: with a plot area set by hand, the chart lays
// them out once and leaves them at that size after a resize or a new card.
void paintGridLines(QPainter &p, const QRectF &plot, const ChartColors &colors)
{
    p.save();
    // Rounded positions without antialiasing keep the one-pixel lines sharp.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(dashedGrid(colors.grid));
    for (int quarter = 0; quarter <= 4; ++quarter) {
        // With the plot's bottom at 210 and a height of 200, the lines fall at 210, 160, 110, 60
        // and 10.
        const qreal y = std::round(plot.bottom() - quarter * plot.height() / 4);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    p.restore();
}

void paintValueLabels(QPainter &p, const ChartScale &scale, const QRectF &plot, const ChartColors &colors)
{
    // The font and pen stay set on return: the callers draw their horizontal labels with them, and
    // restore the painter afterwards.
    p.setFont(axisFont());
    p.setPen(colors.muted);
    const QFontMetricsF m(p.font());
    for (const ChartTick &t : scale.ticks) {
        // Values count up from the bottom edge: 100 on a scale topped at 400, in a plot 200 high
        // with its bottom at 210, lands at 160. The scale's top must not be 0.
        const qreal y = plot.bottom() - t.value / scale.top * plot.height();
        const QRectF box(0, y - m.height() / 2, plot.left() - kLabelGap, m.height());
        p.drawText(box, Qt::AlignRight | Qt::AlignVCenter, chartFigure(t.label));
    }
}

} // namespace

QString chartFigure(const QString &figure)
{
    return figure.isEmpty() ? figure : BidiText::leftToRight(figure);
}

ChartColors ChartColors::of(const QWidget *widget)
{
    const ResponsiveContext ctx(widget);
    const auto theme = ctx.theme();
    const ColorScheme &c = theme->colorScheme;
    // Filled by position, so this order has to match the order of the struct's fields.
    return {c.primary, c.onPrimary, c.surface, c.onSurfaceVariant, c.outlineVariant, c.surfaceContainerHighest};
}

void paintChartTooltip(QPainter &p, const QString &text, const QPointF &anchor, const QRectF &bounds, const ChartColors &colors)
{
    p.save();
    p.setLayoutDirection(Qt::LeftToRight);
    const QFont font = kit::fontOf(kit::textStyle(AppTypeSize::small, 600, 1.2, colors.onPrimary, 0, true));
    p.setFont(font);
    const QFontMetricsF m(font);
    const QSizeF size(m.horizontalAdvance(text) + 16, m.height() + 8);
    // Centred over the anchor with a gap of 10. The size includes 8 pixels of padding at each side
    // and 4 above and below.
    QRectF box(anchor.x() - size.width() / 2, anchor.y() - size.height() - 10, size.width(), size.height());
    if (box.left() < bounds.left())
        box.moveLeft(bounds.left());
    // Checked after the left edge, so a box wider than the bounds keeps its right edge inside.
    if (box.right() > bounds.right())
        box.moveRight(bounds.right());
    // Without room above, the box goes under the anchor: at y 20 a box 22 high would start at -12,
    // so it starts at 30 instead.
    if (box.top() < bounds.top())
        box.moveTop(anchor.y() + 10);
    p.setRenderHint(QPainter::Antialiasing);
    kit::fillTextBox(p, box, AppCorner::tag, kit::withOpacity(colors.primary, 0.95), font, colors.onPrimary, text);
    p.restore();
}

// ---- ScaledChartView ----

ScaledChartView::ScaledChartView(const QString &name, QWidget *parent) : QChartView(parent)
{
    setObjectName(name);
    // A chart's axis runs left to right in either language.
    setLayoutDirection(Qt::LeftToRight);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
}

void ScaledChartView::_addAxes(QChart *chart, QAbstractAxis *x, QValueAxis *y)
{
    hideAxisDecor(x);
    hideAxisDecor(y);
    x->setGridLineVisible(false);
    y->setGridLineVisible(false); // drawn by drawBackground
    // Axes must belong to the chart before a series is attached to them, so the constructors call
    // this before any attachAxis.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
}

void ScaledChartView::_adopt(QChart *chart)
{
    // Comes last in a derived constructor, because _restyle uses the series made there. From that
    // constructor the call already reaches the derived class's _restyle; from the base constructor
    // it would not.
    _adopted = true;
    adoptChart(this, chart);
    _restyle();
}

void ScaledChartView::_layoutPlot()
{
    // With a label column of 44, a view of 400 by 200 gets a plot of 346 by 168. The floor of 10
    // keeps the plot from vanishing or turning negative in a tiny view.
    const qreal left = labelColumnWidth(_scale);
    chart()->setPlotArea(QRectF(left, kTopInset, std::max<qreal>(width() - left - kRightInset, 10),
                                std::max<qreal>(height() - kTopInset - kBottomLabels, 10)));
}

void ScaledChartView::resizeEvent(QResizeEvent *event)
{
    // The base class fits the chart to the new size first; the plot area set by hand then has to
    // follow.
    QChartView::resizeEvent(event);
    _layoutPlot();
}

void ScaledChartView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    // The style sheet set while the view is made sends a change before the series exist.
    if (_adopted && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        _restyle();
}

void ScaledChartView::drawBackground(QPainter *painter, const QRectF &rect)
{
    // The grid goes on after the base background and before the series, so the curves and bars
    // cover it.
    QChartView::drawBackground(painter, rect);
    paintGridLines(*painter, chart()->plotArea(), ChartColors::of(this));
}

// ---- AreaChartView ----

AreaChartView::AreaChartView(QWidget *parent) : ScaledChartView(QStringLiteral("areaChart"), parent)
{
    // Lets plain hovering, with no button held, reach mouseMoveEvent.
    setMouseTracking(true);
    QChart *c = bareChart();
    _xAxis = new QValueAxis(c);
    _yAxis = new QValueAxis(c);
    _addAxes(c, _xAxis, _yAxis);

    _upper = new QLineSeries(c);
    // _upper is the top edge of the area and is not added to the chart itself; the area series
    // carries the axes.
    _area = new QAreaSeries(_upper);
    c->addSeries(_area);
    _area->attachAxis(_xAxis);
    _area->attachAxis(_yAxis);
    _previous = new QLineSeries;
    c->addSeries(_previous);
    _previous->attachAxis(_xAxis);
    _previous->attachAxis(_yAxis);
    _previous->setVisible(false);
    _adopt(c);
}

void AreaChartView::_restyle()
{
    const ChartColors colors = ChartColors::of(this);
    _area->setPen(QPen(colors.primary, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The coordinates run from 0 to 1 over the filled shape's own box, so the fade starts at its
    // highest point and ends at its bottom, whatever its size in pixels.
    QLinearGradient fill(0, 0, 0, 1);
    fill.setCoordinateMode(QGradient::ObjectBoundingMode);
    fill.setColorAt(0, kit::withOpacity(colors.primary, 0.32));
    fill.setColorAt(1, kit::withOpacity(colors.primary, 0.0));
    _area->setBrush(fill);
    QPen previous(kit::withOpacity(colors.muted, 0.55), 1.5, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    // In pen widths of 1.5, this is 6 pixels drawn and 4.5 open.
    previous.setDashPattern({4, 3});
    _previous->setPen(previous);
}

void AreaChartView::setData(std::vector<QPointF> current, std::vector<QPointF> previous, QString symbol, LabelFunction labels,
                            int lastX)
{
    _current = std::move(current);
    _previousPoints = std::move(previous);
    _symbol = std::move(symbol);
    _labels = std::move(labels);
    // At least 1, so that a range starting at 0 has some width.
    _lastX = std::max(lastX, 1);
    // Both periods share one scale, so their heights can be compared: peaks of 80 and 120 give a
    // largest of 120. Starting from 0 means negative values do not count.
    double largest = 0;
    for (const QPointF &p : _current)
        largest = std::max(largest, p.y());
    for (const QPointF &p : _previousPoints)
        largest = std::max(largest, p.y());
    _scale = ChartScale::of(largest, _symbol);
    // The first current point is the left end, so the points must come in rising x order. _pixel
    // and _valueX use the same start and have to stay in step with this range.
    _xAxis->setRange(_current.empty() ? 0 : _current.front().x(), _lastX);
    _yAxis->setRange(0, _scale.top);

    // The smoothed samples go to the series, while _current keeps the real points, so touches and
    // tooltips land on actual figures and not on samples in between.
    const std::vector<QPointF> curve = monotoneCurve(_current, kCurveSamples);
    _upper->replace(QList<QPointF>(curve.begin(), curve.end()));
    const std::vector<QPointF> before = monotoneCurve(_previousPoints, kCurveSamples);
    _previous->replace(QList<QPointF>(before.begin(), before.end()));
    _previous->setVisible(!_previousPoints.empty());
    // The old index would point into the data just replaced.
    _touched = -1;
    // New value labels may be wider or narrower, which moves the plot's left edge without any
    // resize event.
    _layoutPlot();
    viewport()->update();
}

bool AreaChartView::showsPrevious() const
{
    return _previous->isVisible();
}

QStringList AreaChartView::horizontalLabels() const
{
    QStringList out;
    // Every x from 0 gets an entry, empty where nothing is labelled, so a position in the list
    // equals its x.
    for (int x = 0; x <= _lastX; ++x)
        out << (_labels ? _labels(x) : QString());
    return out;
}

QPointF AreaChartView::_pixel(const QPointF &value) const
{
    const QRectF plot = chart()->plotArea();
    const double x0 = _current.empty() ? 0 : _current.front().x();
    const double span = std::max(double(_lastX) - x0, 1e-9);
    // With points from x 0 to 6 in a plot starting at 44 and 300 wide, x 3 lands at 44 + 150 =
    // 194. The tiny minimum span avoids dividing by zero when the first point sits at _lastX.
    return {plot.left() + (value.x() - x0) / span * plot.width(), plot.bottom() - value.y() / _scale.top * plot.height()};
}

double AreaChartView::_valueX(double pixelX) const
{
    const QRectF plot = chart()->plotArea();
    const double x0 = _current.empty() ? 0 : _current.front().x();
    // The inverse of _pixel: 194 turns back into 3 in that plot. The result is not clamped, so a
    // pointer over the margins gives a value outside the range.
    return x0 + (pixelX - plot.left()) / std::max(plot.width(), 1e-9) * (double(_lastX) - x0);
}

void AreaChartView::touchAt(double x)
{
    // Takes a chart value, not a pixel. Moves that stay nearest to the same point stop at the next
    // test, without a repaint.
    const int index = nearestPointIndex(_current, x);
    if (index == _touched)
        return;
    _touched = index;
    viewport()->update();
}

void AreaChartView::clearTouch()
{
    if (_touched < 0)
        return;
    _touched = -1;
    viewport()->update();
}

QString AreaChartView::tooltipText() const
{
    if (_touched < 0 || _touched >= int(_current.size()))
        return QString();
    return chartFigure(Formatters::amount(_current[size_t(_touched)].y(), {.symbol = _symbol}));
}

void AreaChartView::mouseMoveEvent(QMouseEvent *event)
{
    QChartView::mouseMoveEvent(event);
    touchAt(_valueX(event->position().x()));
}

void AreaChartView::mousePressEvent(QMouseEvent *event)
{
    QChartView::mousePressEvent(event);
    // A press counts as well, so a tap without any movement before it also shows the tooltip.
    touchAt(_valueX(event->position().x()));
}

void AreaChartView::leaveEvent(QEvent *event)
{
    QChartView::leaveEvent(event);
    clearTouch();
}

void AreaChartView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    const ChartColors colors = ChartColors::of(this);
    const QRectF plot = chart()->plotArea();
    painter->save();
    paintValueLabels(*painter, _scale, plot, colors);
    // Reads the font that paintValueLabels has just set, so that call must come first.
    const QFontMetricsF m(painter->font());
    for (int x = 0; x <= _lastX; ++x) {
        const QString label = _labels ? _labels(x) : QString();
        if (label.isEmpty())
            continue;
        const qreal px = _pixel(QPointF(x, 0)).x();
        const qreal w = m.horizontalAdvance(label) + 4;
        painter->drawText(QRectF(px - w / 2, plot.bottom() + 4, w, kBottomLabels - 4), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    if (_touched >= 0 && _touched < int(_current.size())) {
        const QPointF point = _pixel(_current[size_t(_touched)]);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(dashedGrid(colors.primary));
        painter->drawLine(QPointF(point.x(), plot.top()), QPointF(point.x(), plot.bottom()));
        // A point outside the plot, such as a negative value below the axis, gets no dot; the
        // guide line and tooltip still appear.
        if (plot.contains(point)) {
            painter->setPen(QPen(colors.surface, 2));
            painter->setBrush(colors.primary);
            painter->drawEllipse(point, 4.5, 4.5);
        }
        // Held to the plot's height, so the tooltip of such a point sits at the nearest edge.
        const QPointF anchor(point.x(), std::clamp(point.y(), plot.top(), plot.bottom()));
        paintChartTooltip(*painter, tooltipText(), anchor, QRectF(rect), colors);
    }
    painter->restore();
}

// ---- MonthBarsView ----

MonthBarsView::MonthBarsView(QWidget *parent) : ScaledChartView(QStringLiteral("monthBars"), parent)
{
    QChart *c = bareChart();
    _xAxis = new QBarCategoryAxis(c);
    _yAxis = new QValueAxis(c);
    _addAxes(c, _xAxis, _yAxis);
    _series = new QBarSeries(c);
    // Each bar fills 55% of its day's slot.
    _series->setBarWidth(0.55);
    _set = new QBarSet(QString());
    _series->append(_set);
    c->addSeries(_series);
    _series->attachAxis(_xAxis);
    _series->attachAxis(_yAxis);
    connect(_set, &QBarSet::hovered, this, &MonthBarsView::_onHovered);
    _adopt(c);
}

void MonthBarsView::_restyle()
{
    const ChartColors colors = ChartColors::of(this);
    _set->setColor(colors.primary);
    _set->setBorderColor(colors.primary);
}

void MonthBarsView::setData(const std::vector<DailyRevenue> &days, QString symbol)
{
    _symbol = std::move(symbol);
    _amounts.clear();
    double largest = 0;
    QStringList categories;
    QList<qreal> values;
    for (size_t i = 0; i < days.size(); ++i) {
        // The exact amount is kept for the tooltip; the double made from it serves for drawing.
        _amounts.push_back(days[i].amount);
        // Bar heights are drawing positions; the figures shown stay money.
        const double height = days[i].amount.toDouble();
        largest = std::max(largest, height);
        // The label is the position, not a date from the entry: the first entry is day 1, so the
        // days must come in order without gaps.
        categories << QString::number(i + 1);
        // A negative day draws no bar below the axis: the scale starts at 0.
        values << std::max(height, 0.0);
    }
    _scale = ChartScale::of(largest, _symbol);
    // The categories depend on the number of days alone, so they are rebuilt when that changes, as
    // from 30 to 31, and left alone otherwise.
    if (_xAxis->categories() != categories) {
        _xAxis->clear();
        _xAxis->append(categories);
    }
    _yAxis->setRange(0, _scale.top);
    // With an equal count the values change in place; otherwise the set is emptied and filled
    // again, so that bars and categories match in number.
    if (_set->count() == values.size()) {
        for (int i = 0; i < values.size(); ++i)
            _set->replace(i, values[i]);
    } else {
        _set->remove(0, _set->count());
        _set->append(values);
    }
    _touched = -1;
    _layoutPlot();
    viewport()->update();
}

QStringList MonthBarsView::dayLabels() const
{
    QStringList out;
    const int n = barCount();
    // Uses the same rule as drawForeground, so this list matches the painted labels.
    for (int d = 1; d <= n; ++d)
        if (monthDayLabelled(d, n))
            out << QString::number(d);
    return out;
}

QString MonthBarsView::tooltipText() const
{
    // The range is tested before the amount is read. A day at zero or below has no bar and so no
    // tooltip.
    if (_touched < 0 || _touched >= barCount() || !_amounts[size_t(_touched)].isPositive())
        return QString();
    return chartFigure(Formatters::amount(_amounts[size_t(_touched)], _symbol));
}

void MonthBarsView::_onHovered(bool status, int index)
{
    // Leaving a bar also reports its index, so the status decides whether it counts.
    const int next = status ? index : -1;
    if (next == _touched)
        return;
    _touched = next;
    viewport()->update();
}

void MonthBarsView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    const ChartColors colors = ChartColors::of(this);
    const QRectF plot = chart()->plotArea();
    painter->save();
    paintValueLabels(*painter, _scale, plot, colors);
    const int n = barCount();
    // A plot 310 wide with 31 days gives slots of 10, with day 1 centred 5 from the left and day
    // 31 at 305. No days gives 0 instead of a division by zero.
    const qreal slot = n > 0 ? plot.width() / n : 0;
    const QFontMetricsF m(painter->font());
    for (int d = 1; d <= n; ++d) {
        if (!monthDayLabelled(d, n))
            continue;
        const qreal cx = plot.left() + (d - 0.5) * slot;
        const QString label = QString::number(d);
        const qreal w = m.horizontalAdvance(label) + 4;
        painter->drawText(QRectF(cx - w / 2, plot.bottom() + 4, w, kBottomLabels - 4), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    const QString tip = tooltipText();
    if (!tip.isEmpty()) {
        const double amount = _amounts[size_t(_touched)].toDouble();
        // _touched counts from 0, hence + 0.5 where the day loop has - 0.5. A non-empty tip
        // already means a valid index and a positive amount.
        const QPointF anchor(plot.left() + (_touched + 0.5) * slot, plot.bottom() - amount / _scale.top * plot.height());
        paintChartTooltip(*painter, tip, anchor, QRectF(rect), colors);
    }
    painter->restore();
}

// ---- OrderDonutView ----

OrderDonutView::OrderDonutView(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("orderDonut"));
    setLayoutDirection(Qt::LeftToRight);
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    QChart *c = bareChart();
    _series = new QPieSeries(c);
    // Hole and pie are both fractions of the chart's area: in a square of 200 the outer diameter
    // is 176 and the hole 124, which leaves a ring 26 thick.
    _series->setHoleSize(0.62);
    _series->setPieSize(0.88);
    // From the top, clockwise.
    _series->setPieStartAngle(0);
    _series->setPieEndAngle(360);
    c->addSeries(_series);
    connect(_series, &QPieSeries::hovered, this, [this](QPieSlice *slice, bool state) {
        // The slices are appended in the order of _statuses, so this index fits both lists.
        _setTouched(state ? int(_series->slices().indexOf(slice)) : -1);
    });
    adoptChart(this, c);
}

void OrderDonutView::_restyle()
{
    // Slices get their colours when they are made, so a new theme builds them again. setData
    // writes _statuses while taking its argument by reference, hence the copy. Any touched slice
    // is let go.
    setData(std::vector<OrderStatusData>(_statuses));
}

void OrderDonutView::setData(const std::vector<OrderStatusData> &statuses)
{
    _statuses = statuses;
    _touched = -1;
    _total = 0;
    for (const OrderStatusData &s : _statuses)
        _total += s.count;
    const ChartColors colors = ChartColors::of(this);
    // This deletes the old slices, so the view remembers an index and not a slice pointer.
    _series->clear();
    if (_statuses.empty() || _total <= 0) {
        // Slices that add up to 0 would draw nothing, so a single one of value 1 makes a full,
        // faint ring.
        QPieSlice *ring = _series->append(QString(), 1);
        ring->setColor(colors.faint);
        ring->setBorderColor(colors.faint);
        ring->setBorderWidth(0);
    } else {
        for (const OrderStatusData &s : _statuses) {
            // The angle comes from the count and the label from the percentage: counts of 3 and 1
            // take 270 and 90 degrees.
            QPieSlice *slice = _series->append(wholePercentText(s.percentage), s.count);
            slice->setColor(orderStatusColor(s.status, colors.primary));
            // The small gap between sections is the card's colour showing through.
            slice->setBorderColor(colors.surface);
            slice->setBorderWidth(2);
            slice->setLabelVisible(false);
            slice->setLabelColor(colors.onPrimary);
            slice->setLabelFont(kit::fontOf(kit::textStyle(AppTypeSize::small, 700, 1.2, colors.onPrimary)));
            slice->setLabelPosition(QPieSlice::LabelInsideNormal);
            slice->setExplodeDistanceFactor(0.07);
        }
    }
    viewport()->update();
}

void OrderDonutView::_setTouched(int index)
{
    // With no statuses the one slice is the placeholder ring, which must not move out.
    if (_statuses.empty())
        index = -1;
    if (index == _touched)
        return;
    const QList<QPieSlice *> slices = _series->slices();
    // The old slice goes back before the new one moves out, so one at most stands out with its
    // label.
    if (_touched >= 0 && _touched < slices.size()) {
        slices[_touched]->setExploded(false);
        slices[_touched]->setLabelVisible(false);
    }
    _touched = index;
    if (_touched >= 0 && _touched < slices.size()) {
        slices[_touched]->setExploded(true);
        slices[_touched]->setLabelVisible(true);
    }
    viewport()->update();
}

QString OrderDonutView::touchedText() const
{
    const QList<QPieSlice *> slices = _series->slices();
    if (_touched < 0 || _touched >= slices.size())
        return QString();
    return slices[_touched]->label();
}

QString OrderDonutView::centreCaption() const
{
    return ResponsiveContext(this).text(QStringLiteral("Orders"), QStringLiteral("الطلبات"));
}

void OrderDonutView::changeEvent(QEvent *event)
{
    QChartView::changeEvent(event);
    // The style sheet set while the view is made sends a change before the series exist.
    if (_series && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        _restyle();
}

void OrderDonutView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QChartView::drawForeground(painter, rect);
    const ChartColors colors = ChartColors::of(this);
    const KitColors k = kit::colors(this);
    const QRectF plot = chart()->plotArea();
    // The same test as in setData, so the faded number and caption go with the placeholder ring.
    const bool empty = _statuses.empty() || _total <= 0;
    painter->save();
    const QColor strong = empty ? kit::faded(k.muted, 0.6) : k.text;
    const QFont big = kit::fontOf(kit::textStyle(AppTypeSize::heading + 4, 800, 1.1, strong, 0, true));
    const QFont small = kit::fontOf(kit::textStyle(AppTypeSize::caption, 500, 1.2, colors.muted));
    const QFontMetricsF bm(big);
    const QFontMetricsF sm(small);
    // Number and caption are centred as one block: heights of 30 and 14 make 44, so the number
    // starts 22 above the centre and the caption 8 below it.
    const qreal blockHeight = bm.height() + sm.height();
    const QPointF c = plot.center();
    painter->setFont(big);
    painter->setPen(strong);
    painter->drawText(QRectF(c.x() - 60, c.y() - blockHeight / 2, 120, bm.height()), Qt::AlignCenter, QString::number(_total));
    painter->setFont(small);
    painter->setPen(empty ? kit::faded(colors.muted, 0.6) : colors.muted);
    painter->setLayoutDirection(layoutDirection());
    painter->drawText(QRectF(c.x() - 60, c.y() - blockHeight / 2 + bm.height(), 120, sm.height()), Qt::AlignCenter, centreCaption());
    painter->restore();
}

} // namespace velmora
