#pragma once

// The revenue area of the dashboard: a switch between the sales-trend card (a day hour by hour or
// a week day by day, against the period before) and the monthly card (a bar per day of a month).
// Only the card shown, and only the trend card's view shown, reads its figures; the choices and the
// periods live in the state holders of dashboard_providers.h, so they survive leaving the dashboard.

#include "features/dashboard/providers/dashboard_chart_rules.h"
#include "shared/widgets/material_icon.h"

#include <QDateTime>
#include <QPointer>
#include <QStackedWidget>
#include <QWidget>

#include <optional>
#include <vector>

class QVBoxLayout;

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

// What both revenue charts show under their navigation: the chart, or its "no sales" face, in the
// area that waits and fails, then the total pill. A chart names its drawing and its empty icon;
// the faces do the showing.
class RevenueChartFaces {
public:
    // Builds the faces at the end of `column`, in `host`; `chart` is made inside them.
    template <typename C> C *build(QVBoxLayout *column, QWidget *host, MaterialIcon emptyIcon, const QString &emptyText)
    {
        _content = new QStackedWidget(host);
        auto *chart = new C(_content);
        _chart = chart;
        _place(column, host, emptyIcon, emptyText);
        return chart;
    }

    ChartArea *area() const { return _area; }
    TotalPillView *total() const { return _total; }
    // The chart's place shows the empty face.
    bool showsEmpty() const;
    QString emptyText() const;

    // The spinner, and no total.
    void showWaiting(const QString &symbol);
    void showFailure(const QString &text, const QString &symbol);
    // The chart, or the empty face without a sale, then the total.
    void showFigures(bool anySale, const TotalPill &pill, const QString &symbol);

private:
    void _place(QVBoxLayout *column, QWidget *host, MaterialIcon emptyIcon, const QString &emptyText);

    QStackedWidget *_content = nullptr;
    QWidget *_chart = nullptr;
    ChartEmptyState *_empty = nullptr;
    ChartArea *_area = nullptr;
    TotalPillView *_total = nullptr;
};

// One view of the trend card: the navigation, the chart and the total of the chosen day or week.
class TrendPeriodView : public QWidget {
    Q_OBJECT
public:
    TrendPeriodView(TrendPeriod period, QWidget *parent = nullptr);

    TrendPeriod period() const { return _period; }
    PeriodNavRow *navigation() const { return _nav; }
    ChartArea *chartArea() const { return _faces.area(); }
    AreaChartView *chart() const { return _chart; }
    bool showsEmptyState() const { return _faces.showsEmpty(); }
    QString emptyText() const { return _faces.emptyText(); }
    TotalPillView *total() const { return _faces.total(); }

    void stepEarlier();
    void stepLater();

private:
    void _showNavigation();
    void _showFigures();
    QDateTime _selection() const;

    TrendPeriod _period;
    ProviderScope *_scope;
    PeriodNavRow *_nav;
    RevenueChartFaces _faces;
    AreaChartView *_chart;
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
    ChartArea *chartArea() const { return _faces.area(); }
    MonthBarsView *chart() const { return _chart; }
    bool showsEmptyState() const { return _faces.showsEmpty(); }
    TotalPillView *total() const { return _faces.total(); }
    QString title() const;

    void stepEarlier();
    void stepLater();

private:
    void _showNavigation();

    ProviderScope *_scope;
    VText *_title;
    PeriodNavRow *_nav;
    RevenueChartFaces _faces;
    MonthBarsView *_chart;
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
