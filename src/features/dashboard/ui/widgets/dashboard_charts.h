#pragma once

// The dashboard's three charts on QtCharts. Each is told its figures and draws them; what it shows
// follows the rules of dashboard_chart_rules.h. The charts run left to right in either language,
// with their value labels at the left edge.
//
// - AreaChartView: a period's revenue as a filled curve over the period before it, dashed.
// - MonthBarsView: one thin bar per day of a month.
// - OrderDonutView: the order statuses as a ring with the total in its hole.

#include "features/dashboard/providers/dashboard_chart_rules.h"

#include <QChartView>
#include <QColor>
#include <QPointF>

#include <functional>
#include <optional>
#include <vector>

class QAreaSeries;
class QBarSeries;
class QBarSet;
class QLineSeries;
class QPieSeries;
class QPieSlice;
class QValueAxis;
class QAbstractAxis;
class QBarCategoryAxis;

namespace velmora {

struct ChartColors {
    QColor primary, onPrimary, surface, muted, grid, faint;

    static ChartColors of(const QWidget *widget);
};

// A figure as the charts paint it (an axis value, a tooltip, a total, a best seller's revenue):
// one left-to-right run whatever the line's direction, so an Arabic currency symbol before it stays
// before it, as it is written, instead of the bidirectional order putting the digits first.
QString chartFigure(const QString &figure);

// Draws `text` in a small rounded box centred above `anchor`, kept inside `bounds`.
void paintChartTooltip(QPainter &painter, const QString &text, const QPointF &anchor, const QRectF &bounds,
                       const ChartColors &colors);

// The frame of the two charts of amounts: a transparent view running left to right, a value axis at
// the left over a horizontal one, both drawn by the view rather than by QtCharts, the dashed grid
// behind the plot, and the plot laid out beside the value labels of its scale.
class ScaledChartView : public QChartView {
    Q_OBJECT
public:
    const ChartScale &scale() const { return _scale; }

protected:
    ScaledChartView(const QString &name, QWidget *parent);

    // Adds both axes to `chart`, their lines, labels and grid hidden.
    void _addAxes(QChart *chart, QAbstractAxis *x, QValueAxis *y);
    // Ends construction once the series exist: shows `chart` and gives it the theme's colours.
    void _adopt(QChart *chart);
    virtual void _restyle() = 0;
    void _layoutPlot();

    void resizeEvent(QResizeEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void changeEvent(QEvent *event) override;

    ChartScale _scale;

private:
    bool _adopted = false;
};

class AreaChartView : public ScaledChartView {
    Q_OBJECT
public:
    using LabelFunction = std::function<QString(int)>;

    explicit AreaChartView(QWidget *parent = nullptr);

    // The previous points are drawn only when there are some.
    void setData(std::vector<QPointF> current, std::vector<QPointF> previous, QString symbol, LabelFunction labels,
                 int lastX);

    const std::vector<QPointF> &currentPoints() const { return _current; }
    bool showsPrevious() const;
    // The x labels drawn below the chart, one per whole x (empty where there is none).
    QStringList horizontalLabels() const;
    // The curve as drawn: points sampled along the monotone cubic.
    QLineSeries *currentLine() const { return _upper; }
    QLineSeries *previousLine() const { return _previous; }
    QAreaSeries *area() const { return _area; }

    // The pointer at a horizontal position in the chart's values: the nearest current point is
    // touched; -1 and an empty text without one.
    void touchAt(double x);
    void clearTouch();
    int touchedIndex() const { return _touched; }
    QString tooltipText() const;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void _restyle() override;
    double _valueX(double pixelX) const;
    QPointF _pixel(const QPointF &value) const;

    QValueAxis *_xAxis = nullptr;
    QValueAxis *_yAxis = nullptr;
    QLineSeries *_upper = nullptr;
    QAreaSeries *_area = nullptr;
    QLineSeries *_previous = nullptr;
    std::vector<QPointF> _current;
    std::vector<QPointF> _previousPoints;
    QString _symbol;
    LabelFunction _labels;
    int _lastX = 1;
    int _touched = -1;
};

class MonthBarsView : public ScaledChartView {
    Q_OBJECT
public:
    explicit MonthBarsView(QWidget *parent = nullptr);

    void setData(const std::vector<DailyRevenue> &days, QString symbol);

    int barCount() const { return int(_amounts.size()); }
    QBarSet *bars() const { return _set; }
    // The day numbers written under the bars.
    QStringList dayLabels() const;
    int touchedIndex() const { return _touched; }
    // Empty for a bar of 0 or below.
    QString tooltipText() const;

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
    void _restyle() override;
    void _onHovered(bool status, int index);

    QBarCategoryAxis *_xAxis = nullptr;
    QValueAxis *_yAxis = nullptr;
    QBarSeries *_series = nullptr;
    QBarSet *_set = nullptr;
    std::vector<Money> _amounts;
    QString _symbol;
    int _touched = -1;
};

class OrderDonutView : public QChartView {
    Q_OBJECT
public:
    explicit OrderDonutView(QWidget *parent = nullptr);

    // An empty list draws a complete faint ring with 0 in its hole.
    void setData(const std::vector<OrderStatusData> &statuses);

    int total() const { return _total; }
    QPieSeries *series() const { return _series; }
    int touchedIndex() const { return _touched; }
    // The share shown on the touched section ("30%"); empty when none is touched.
    QString touchedText() const;
    QString centreCaption() const;

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void changeEvent(QEvent *event) override;

private:
    void _setTouched(int index);
    void _restyle();

    QPieSeries *_series = nullptr;
    std::vector<OrderStatusData> _statuses;
    int _total = 0;
    int _touched = -1;
};

} // namespace velmora
