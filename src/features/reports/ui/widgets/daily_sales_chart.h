#pragma once

#include "features/reports/data/daily_sales_repository.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <vector>

QT_BEGIN_NAMESPACE
class QBarCategoryAxis;
class QBarSet;
class QChartView;
QT_END_NAMESPACE

namespace velmora {

// The bars of the newest days of a daily sales report (at most 14, the oldest first in reading
// direction), each scaled to the largest day of the whole report and never shorter than a stub.
class DailySalesChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxBars = 14;
    static constexpr qreal kDrawingHeight = 160;
    static constexpr qreal kTallestBar = 140;
    static constexpr qreal kStub = 2;

    struct Bar {
        QDate day;
        qreal height = 0; // in the drawing's units, kStub to kTallestBar
        QString label;    // the day of the month
        QString tooltip;  // "yyyy-MM-dd", a line break, the day's sales
    };
    // What is drawn for the days, newest first as a report lists them.
    static QList<Bar> barsFor(const std::vector<DailySalesEntry> &days);

    DailySalesChart(const std::vector<DailySalesEntry> &days, QColor barColor, QWidget *parent = nullptr);

    const QList<Bar> &bars() const { return _bars; }
    QChartView *view() const { return _view; }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Lays the bars in the widget's reading direction, again when the direction changes.
    void _applyDirection();

    QList<Bar> _bars;
    QList<int> _shown; // the index in _bars of each bar drawn, left to right
    QChartView *_view = nullptr;
    QBarSet *_set = nullptr;
    QBarCategoryAxis *_xAxis = nullptr;
};

} // namespace velmora
