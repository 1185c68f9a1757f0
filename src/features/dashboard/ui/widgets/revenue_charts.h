#pragma once

// The revenue area of the dashboard: a switch between the sales-trend card (a day hour by hour or
// a week day by day, against the period before) and the monthly card (a bar per day of a month).
// Only the card shown, and only the trend card's view shown, reads its figures; the choices and the
// periods live in the state holders of dashboard_providers.h, so they survive leaving the dashboard.

#include "features/dashboard/providers/dashboard_chart_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QStackedWidget;

namespace velmora {

class AreaChartView;
class ChartArea;
class ChartEmptyState;
class MonthBarsView;
class PeriodNavRow;
class ProviderScope;
class SegmentedToggle;
class TotalPillView;
class VText;

enum class TrendPeriod { day, week };

// One view of the trend card: the navigation, the chart and the total of the chosen day or week.
class TrendPeriodView : public QWidget {
    Q_OBJECT
public:
    TrendPeriodView(TrendPeriod period, QWidget *parent = nullptr);

    TrendPeriod period() const { return _period; }
    PeriodNavRow *navigation() const { return _nav; }
    ChartArea *chartArea() const { return _area; }
    AreaChartView *chart() const { return _chart; }
    bool showsEmptyState() const;
    QString emptyText() const;
    TotalPillView *total() const { return _total; }

    void stepEarlier();
    void stepLater();

private:
    void _showNavigation();
    void _showFigures();
    QDateTime _selection() const;

    TrendPeriod _period;
    ProviderScope *_scope;
    PeriodNavRow *_nav;
    ChartArea *_area;
    QStackedWidget *_content;
    AreaChartView *_chart;
    ChartEmptyState *_empty;
    TotalPillView *_total;
    QString _symbol;
    std::optional<std::vector<Money>> _current;
    std::optional<std::vector<Money>> _previous;
    std::optional<QDateTime> _shownSelection;
    bool _currentFailed = false;
};

class SalesTrendChart : public QWidget {
    Q_OBJECT
public:
    explicit SalesTrendChart(QWidget *parent = nullptr);

    SegmentedToggle *periodToggle() const { return _toggle; }
    TrendPeriodView *view() const { return _view; }
    QString title() const;
    QString subtitle() const;

private:
    void _showPeriod(int period);

    ProviderScope *_scope;
    VText *_title;
    VText *_subtitle;
    SegmentedToggle *_toggle;
    QWidget *_viewHolder;
    QPointer<TrendPeriodView> _view;
    std::optional<TrendPeriod> _shownPeriod;
};

class MonthlyRevenueChart : public QWidget {
    Q_OBJECT
public:
    explicit MonthlyRevenueChart(QWidget *parent = nullptr);

    PeriodNavRow *navigation() const { return _nav; }
    ChartArea *chartArea() const { return _area; }
    MonthBarsView *chart() const { return _chart; }
    bool showsEmptyState() const;
    TotalPillView *total() const { return _total; }
    QString title() const;

    void stepEarlier();
    void stepLater();

private:
    void _showNavigation();

    ProviderScope *_scope;
    VText *_title;
    PeriodNavRow *_nav;
    ChartArea *_area;
    QStackedWidget *_content;
    MonthBarsView *_chart;
    ChartEmptyState *_empty;
    TotalPillView *_total;
    QString _symbol;
    std::optional<std::vector<DailyRevenue>> _days;
    std::optional<QDateTime> _shownMonth;
};

class RevenueChartsSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit RevenueChartsSwitcher(QWidget *parent = nullptr);

    SegmentedToggle *chartToggle() const { return _toggle; }
    SalesTrendChart *trendCard() const { return qobject_cast<SalesTrendChart *>(_card.data()); }
    MonthlyRevenueChart *monthlyCard() const { return qobject_cast<MonthlyRevenueChart *>(_card.data()); }

private:
    void _showChart(int type);

    ProviderScope *_scope;
    SegmentedToggle *_toggle;
    QWidget *_holder;
    QPointer<QWidget> _card;
    std::optional<bool> _showingTrend;
};

} // namespace velmora
