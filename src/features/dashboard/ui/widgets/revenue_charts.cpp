/*
 * Draws the dashboard's revenue charts and keeps them in step with the chosen day, week or month.
 * RevenueChartsSwitcher shows one card, SalesTrendChart or MonthlyRevenueChart, and
 * SalesTrendChart in turn shows one TrendPeriodView. Toggles and arrows only write to a provider;
 * the watch on that provider then updates labels and views, and the figures arrive through
 * watchFigure. Each chart remembers which period its figures belong to, which tells a refresh from
 * a move to another period. The waiting, failed, empty and filled looks are shared through
 * RevenueChartFaces.
 */
#include "features/dashboard/ui/widgets/revenue_charts.h"

#include "core/l10n/app_localizations.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/theme/app_metrics.h"
#include "core/utils/while_alive.h"
#include "features/currency/providers/currency_providers.h"
#include "features/dashboard/providers/dashboard_providers.h"
#include "features/dashboard/ui/widgets/dashboard_charts.h"
#include "features/dashboard/ui/widgets/dashboard_parts.h"
#include "features/dashboard/ui/widgets/figure_watch.h"
#include "shared/extensions/responsive_context.h"
#include "shared/layouts/box_layout.h"
#include "shared/widgets/card_column.h"
#include "shared/widgets/v_kit_support.h"
#include "shared/widgets/v_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kRevenueChartHeight = 220;

QString noSalesText(const QWidget *w)
{
    return ResponsiveContext(w).text(QStringLiteral("No sales data for this period"),
                                     QStringLiteral("لا توجد بيانات مبيعات لهذه الفترة"));
}

QDateTime nowOf(ProviderScope *scope)
{
    // The scope's clock decides what counts as now; only without a scope is the system's time
    // read, in UTC.
    return scope ? scope->read(clockProvider)->now() : QDateTime::currentDateTimeUtc();
}

std::vector<Money> amountsOf(const std::vector<HourlyRevenue> &hours)
{
    // One slot for each hour of the day, so the index is the hour and hours without a row stay at
    // zero. A single row for hour 9 gives 24 amounts with only index 9 filled; a row outside 0 to
    // 23 is dropped.
    std::vector<Money> out(24, Money());
    for (const HourlyRevenue &h : hours)
        if (h.hour >= 0 && h.hour < 24)
            out[size_t(h.hour)] = h.amount;
    return out;
}

std::vector<Money> amountsOf(const std::vector<DailyRevenue> &days)
{
    // Unlike the hours, days are not placed by their date: the index is the position in the list,
    // so the order in which the provider delivers them is the order on the axis.
    std::vector<Money> out;
    out.reserve(days.size());
    for (const DailyRevenue &d : days)
        out.push_back(d.amount);
    return out;
}

// A chart's points are drawing positions only: the figures written beside them stay money.
std::vector<QPointF> pointsOf(const std::vector<Money> &amounts)
{
    // The index becomes x and the amount y: a third amount of 12.5 gives the point (2, 12.5).
    std::vector<QPointF> out;
    out.reserve(amounts.size());
    for (size_t i = 0; i < amounts.size(); ++i)
        out.emplace_back(double(i), amounts[i].toDouble());
    return out;
}

Money sumOf(const std::vector<Money> &amounts)
{
    Money sum;
    for (const Money &a : amounts)
        sum += a;
    return sum;
}

VText *cardTitle(QWidget *parent)
{
    return new VText(QString(), kit::textStyle(AppTypeSize::caption, 700, 1.4, kit::colors(parent).muted, 0.55), parent);
}

// A chart's card filling `owner`, named `name`: the header row stands first in the column; the
// chart's parts go in the header and the column after it, parented to the body.
struct ChartCard {
    QWidget *body;
    QVBoxLayout *column;
    QHBoxLayout *header;
};

ChartCard chartCard(QWidget *owner, const char *name)
{
    owner->setObjectName(QLatin1String(name));
    const CardColumn card = fillWithCardColumn(owner, 12, {.padding = QMargins(16, 16, 16, 14)});
    auto *header = new QHBoxLayout;
    card.column->addLayout(header);
    return {card.body, card.column, header};
}

// Fades a newly shown card in.
void fadeIn(QWidget *widget)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    // Set before the effect is installed, so the card is not painted at full strength before the
    // fade begins.
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    // Belongs to the widget, so a card that is replaced within the 200 ms takes its running fade
    // with it.
    auto *fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setDuration(200);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QPropertyAnimation::finished, widget, whileAlive(widget, [widget] {
        // A chart paints itself best without an effect over it.
        widget->setGraphicsEffect(nullptr);
    }));
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// ---- RevenueChartFaces ----

void RevenueChartFaces::_place(QVBoxLayout *column, QWidget *host, MaterialIcon emptyIcon, const QString &emptyText)
{
    // The chart and the empty state are two pages of _content, and _area wraps that stack and adds
    // the loading and failure looks. Both _content and _chart have to be set before this runs.
    _content->addWidget(_chart);
    _empty = new ChartEmptyState(emptyIcon, _content);
    _content->addWidget(_empty);
    _area = new ChartArea(_content, kRevenueChartHeight, host);
    column->addWidget(_area);
    _total = new TotalPillView(host);
    column->addWidget(_total, 0, Qt::AlignHCenter);
    _empty->setText(emptyText);
    _area->showLoading();
}

bool RevenueChartFaces::showsEmpty() const
{
    // Waiting and failure leave the current page of _content as it was, so the page alone could
    // still be the empty one from earlier; the area has to be showing its content as well.
    return _area->isShowingChart() && _content->currentWidget() == _empty;
}

QString RevenueChartFaces::emptyText() const
{
    return _empty->text();
}

void RevenueChartFaces::showWaiting(const QString &symbol)
{
    _area->showLoading();
    // The total is emptied too, or the sum of the earlier period would stand under the spinner.
    _total->setPill({}, symbol);
}

void RevenueChartFaces::showFailure(const QString &text, const QString &symbol)
{
    _area->showFailure(text);
    _total->setPill({}, symbol);
}

void RevenueChartFaces::showFigures(bool anySale, const TotalPill &pill, const QString &symbol)
{
    // A period without a sale is a valid answer and not a failure: it gets the empty page, and its
    // total is still set below.
    _content->setCurrentWidget(anySale ? _chart : static_cast<QWidget *>(_empty));
    _area->showChart();
    _total->setPill(pill, symbol);
}

// ---- TrendPeriodView ----

TrendPeriodView::TrendPeriodView(TrendPeriod period, QWidget *parent) : QWidget(parent), _period(period), _scope(ProviderScope::of(this))
{
    auto *column = columnIn(this, {}, 10);
    _nav = new PeriodNavRow([this] { stepEarlier(); }, [this] { stepLater(); }, this);
    column->addWidget(_nav);
    _chart = _faces.build<AreaChartView>(column, this, MaterialIcon::showChart, noSalesText(this));

    // With no providers to follow, the view stays in the loading look it was built with.
    if (!_scope)
        return;
    const auto &selection = _period == TrendPeriod::day ? selectedChartDayProvider : selectedChartWeekProvider;
    _scope->watch(this, selection, std::function<void(const QDateTime &)>(whileAlive(this, [this](const QDateTime &) { _showNavigation(); })));
    _scope->watch(this, baseCurrencySymbolProvider, std::function<void(const QString &)>(whileAlive(this, [this](const QString &symbol) {
                      _symbol = symbol;
                      _showFigures();
                  })));

    // Day and week deliver different row types. Both are reduced to a plain list of amounts before
    // they get here, so one pair of handlers serves either period.
    const std::function<void(bool, bool, std::optional<std::vector<Money>>)> onCurrent =
        whileAlive(this, [this](bool loading, bool failed, std::optional<std::vector<Money>> amounts) {
            if (loading) {
                // A refresh of the period shown keeps its figures until the new ones arrive; another
                // period shows the spinner and no total meanwhile.
                if (_shownSelection && *_shownSelection == _selection() && _current)
                    return;
                // Both are cleared so that _showFigures cannot act while waiting: a currency
                // symbol arriving now would otherwise bring back the earlier figures or the
                // failure text over the spinner.
                _current.reset();
                _currentFailed = false;
                _faces.showWaiting(_symbol);
                return;
            }
            _currentFailed = failed;
            _current = failed ? std::nullopt : std::move(amounts);
            // Kept beside the figures for the next loading report to compare with. After a failure
            // it is set as well, but _current is empty then, so a new attempt shows the spinner.
            _shownSelection = _selection();
            _showFigures();
        });
    const std::function<void(std::optional<std::vector<Money>>)> onPrevious =
        whileAlive(this, [this](std::optional<std::vector<Money>> amounts) {
            if (!amounts)
                return;
            // The two periods may answer in either order. If this one comes first, _showFigures
            // returns for want of _current and runs again when that arrives.
            _previous = std::move(amounts);
            _showFigures();
        });
    if (_period == TrendPeriod::day) {
        watchFigure<std::vector<HourlyRevenue>>(this, hourlyRevenueProvider, [onCurrent](const auto &state) {
            // `last` can also be set while loading or after a failure, left from an earlier
            // success; only in the ready state are these the figures of the present computation.
            onCurrent(state.loading(), state.failed(), state.ready() ? std::optional(amountsOf(*state.last)) : std::nullopt);
        });
        watchFigure<std::vector<HourlyRevenue>>(this, prevDayHourlyRevenueProvider, [onPrevious](const auto &state) {
            if (state.ready())
                onPrevious(amountsOf(*state.last));
        });
    } else {
        watchFigure<std::vector<DailyRevenue>>(this, weeklyRevenueProvider, [onCurrent](const auto &state) {
            onCurrent(state.loading(), state.failed(), state.ready() ? std::optional(amountsOf(*state.last)) : std::nullopt);
        });
        watchFigure<std::vector<DailyRevenue>>(this, prevWeekRevenueProvider, [onPrevious](const auto &state) {
            if (state.ready())
                onPrevious(amountsOf(*state.last));
        });
    }
}

QDateTime TrendPeriodView::_selection() const
{
    if (!_scope)
        return {};
    return _scope->read(_period == TrendPeriod::day ? selectedChartDayProvider : selectedChartWeekProvider);
}

void TrendPeriodView::_showNavigation()
{
    if (!_scope)
        return;
    // Today is worked out anew at each change of the selection, not kept, so the label and the
    // later arrow do not rest on the day the view was built.
    const QDateTime today = DashboardCalendar::today(nowOf(_scope));
    const QDateTime chosen = _selection();
    if (_period == TrendPeriod::day) {
        _nav->setLabel(dayNavLabel(chosen, today, *ResponsiveContext(this).l10n()));
        _nav->setLaterEnabled(dayCanGoLater(chosen, today));
    } else {
        _nav->setLabel(weekNavLabel(chosen));
        _nav->setLaterEnabled(weekCanGoLater(chosen, today));
    }
}

void TrendPeriodView::_showFigures()
{
    // Tested before _current, which is empty after a failure: the other way round the failure text
    // would never be shown.
    if (_currentFailed) {
        _faces.showFailure(noSalesText(this), _symbol);
        return;
    }
    if (!_current)
        return;
    // One amount above zero is enough. A period of zeros and negative amounts counts as having no
    // sale, though its total is still summed for the pill.
    const bool anySale = std::any_of(_current->begin(), _current->end(), [](const Money &a) { return a.isPositive(); });
    if (anySale) {
        const bool rtl = ResponsiveContext(this).isRtl();
        AreaChartView::LabelFunction labels;
        if (_period == TrendPeriod::day)
            labels = [](int x) { return hourAxisLabel(x); };
        else
            labels = [rtl](int x) { return weekdayAxisLabel(x, rtl); };
        // The last argument is the highest x position: 24 hours run from 0 to 23, seven days from
        // 0 to 6. As long as the previous period has not answered, its line gets no points.
        _chart->setData(pointsOf(*_current), _previous ? pointsOf(*_previous) : std::vector<QPointF>{}, _symbol, labels,
                        _period == TrendPeriod::day ? 23 : 6);
    }
    _faces.showFigures(anySale, trendTotalPill(sumOf(*_current), _previous ? sumOf(*_previous) : Money()), _symbol);
}

void TrendPeriodView::stepEarlier()
{
    if (!_scope)
        return;
    const auto &selection = _period == TrendPeriod::day ? selectedChartDayProvider : selectedChartWeekProvider;
    // Nothing is redrawn here; label and figures follow through the watches set up in the
    // constructor. A week moves by whole sevens, so the 17th becomes the 10th and the weekday
    // stays the same.
    _scope->notifier(selection)->set(DashboardCalendar::addDays(_selection(), _period == TrendPeriod::day ? -1 : -7));
}

void TrendPeriodView::stepLater()
{
    // The button's state, kept by _showNavigation, is the one limit on going later, so it also
    // holds for a call that does not come from a click.
    if (!_scope || !_nav->laterButton()->isEnabled())
        return;
    const auto &selection = _period == TrendPeriod::day ? selectedChartDayProvider : selectedChartWeekProvider;
    _scope->notifier(selection)->set(DashboardCalendar::addDays(_selection(), _period == TrendPeriod::day ? 1 : 7));
}

// ---- SalesTrendChart ----

SalesTrendChart::SalesTrendChart(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    const ChartCard card = chartCard(this, "salesTrendChart");
    QWidget *body = card.body;
    QHBoxLayout *header = card.header;
    header->setSpacing(8);
    auto *titles = columnIn(nullptr, {}, 2);
    _title = cardTitle(body);
    titles->addWidget(_title);
    _subtitle = new VText(QString(), kit::textStyle(AppTypeSize::small, 400, 1.4, kit::colors(body).muted), body);
    titles->addWidget(_subtitle);
    header->addLayout(titles, 1);
    const ResponsiveContext ctx(body);
    _toggle = new SegmentedToggle({{ctx.text(QStringLiteral("Day"), QStringLiteral("يوم")), std::nullopt},
                                   {ctx.text(QStringLiteral("Week"), QStringLiteral("أسبوع")), std::nullopt}},
                                  0,
                                  whileAlive(this, [this](int index) {
                                      // The choice is only stored; _showPeriod, called by the
                                      // watch below, then changes the view.
                                      if (_scope)
                                          _scope->notifier(chartPeriodProvider)->set(index);
                                  }),
                                  body);
    _toggle->setObjectName(QStringLiteral("periodToggle"));
    header->addWidget(_toggle, 0, Qt::AlignTop);
    _viewHolder = new QWidget(body);
    auto *holder = new QVBoxLayout(_viewHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    card.column->addWidget(_viewHolder);
    _title->setText(dashboardCardTitle(ctx.text(QStringLiteral("Sales Trend"), QStringLiteral("اتجاه المبيعات"))));

    if (_scope) {
        _scope->watch(this, chartPeriodProvider, std::function<void(const int &)>(whileAlive(this, [this](const int &period) { _showPeriod(period); })));
    } else {
        _showPeriod(0);
    }
}

void SalesTrendChart::_showPeriod(int period)
{
    // Any value other than 0 counts as the week.
    const TrendPeriod next = period == 0 ? TrendPeriod::day : TrendPeriod::week;
    _toggle->setSelected(next == TrendPeriod::day ? 0 : 1);
    const ResponsiveContext ctx(this);
    _subtitle->setText(next == TrendPeriod::day ? ctx.text(QStringLiteral("vs yesterday"), QStringLiteral("مقارنة بالأمس"))
                                                : ctx.text(QStringLiteral("vs last period"), QStringLiteral("مقارنة بالفترة السابقة")));
    // The same period again must not rebuild the view, which would throw away its figures and
    // start with the spinner. Before the first call _shownPeriod matches neither period, so a view
    // is made then.
    if (_shownPeriod == next)
        return;
    _shownPeriod = next;
    // Deleted at once and not later, so the holder's layout never has two views in it. Answers
    // still on their way to the old view are dropped by watchFigure.
    if (_view)
        delete _view.data();
    _view = new TrendPeriodView(next, _viewHolder);
    _viewHolder->layout()->addWidget(_view);
}

QString SalesTrendChart::title() const
{
    return _title->text();
}

QString SalesTrendChart::subtitle() const
{
    return _subtitle->text();
}

// ---- MonthlyRevenueChart ----

MonthlyRevenueChart::MonthlyRevenueChart(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    const ChartCard card = chartCard(this, "monthlyRevenueChart");
    QWidget *body = card.body;
    QHBoxLayout *header = card.header;
    _nav = new PeriodNavRow(whileAlive(this, [this] { stepEarlier(); }), whileAlive(this, [this] { stepLater(); }), body);
    header->addWidget(_nav, 0);
    _title = cardTitle(body);
    _title->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    header->addWidget(_title, 1, Qt::AlignVCenter);
    _chart = _faces.build<MonthBarsView>(card.column, body, MaterialIcon::barChart, noSalesText(this));
    const ResponsiveContext ctx(this);
    _title->setText(dashboardCardTitle(ctx.text(QStringLiteral("Monthly Revenue"), QStringLiteral("الإيرادات الشهرية"))));
    if (!_scope)
        return;

    // Run by both the currency and the figure watch, in whichever order they report: without
    // figures it does nothing, and a new symbol redraws the figures already held.
    const std::function<void()> show = whileAlive(this, [this] {
        if (!_days)
            return;
        const bool anySale = std::any_of(_days->begin(), _days->end(), [](const DailyRevenue &d) { return d.amount.isPositive(); });
        if (anySale)
            _chart->setData(*_days, _symbol);
        _faces.showFigures(anySale, monthTotalPill(sumOf(*_days)), _symbol);
    });
    _scope->watch(this, selectedChartMonthProvider, std::function<void(const QDateTime &)>(whileAlive(this, [this](const QDateTime &) { _showNavigation(); })));
    _scope->watch(this, baseCurrencySymbolProvider, std::function<void(const QString &)>(whileAlive(this, [this, show](const QString &symbol) {
                      _symbol = symbol;
                      show();
                  })));
    watchFigure<std::vector<DailyRevenue>>(this, monthlyDailyRevenueProvider, whileAlive(this, [this, show](const auto &state) {
        // _scope needs no test here, since the constructor returns before this watch when there is
        // none.
        const QDateTime month = _scope->read(selectedChartMonthProvider);
        if (state.loading()) {
            // A refresh of the month on show keeps its bars until the new ones arrive.
            if (_days && _shownMonth == month)
                return;
            // Without figures a change of the currency symbol cannot draw the earlier month again
            // while the new one loads.
            _days.reset();
            _faces.showWaiting(_symbol);
            return;
        }
        if (state.failed()) {
            // Figures and month are both forgotten, so the next loading report shows the spinner
            // instead of leaving the failure text in place.
            _days.reset();
            _shownMonth.reset();
            _faces.showFailure(noSalesText(this), _symbol);
            return;
        }
        _days = *state.last;
        _shownMonth = month;
        show();
    }));
}

void MonthlyRevenueChart::_showNavigation()
{
    if (!_scope)
        return;
    const QDateTime month = _scope->read(selectedChartMonthProvider);
    const QDateTime today = DashboardCalendar::today(nowOf(_scope));
    _nav->setLabel(monthNavLabel(month, ResponsiveContext(this).isRtl()));
    _nav->setLaterEnabled(monthCanGoLater(month, today));
}

void MonthlyRevenueChart::stepEarlier()
{
    // Months differ in length, so the step is made by calendar month and not by a number of days.
    if (_scope)
        _scope->notifier(selectedChartMonthProvider)->set(DashboardCalendar::addMonths(_scope->read(selectedChartMonthProvider), -1));
}

void MonthlyRevenueChart::stepLater()
{
    if (_scope && _nav->laterButton()->isEnabled())
        _scope->notifier(selectedChartMonthProvider)->set(DashboardCalendar::addMonths(_scope->read(selectedChartMonthProvider), 1));
}

QString MonthlyRevenueChart::title() const
{
    return _title->text();
}

// ---- RevenueChartsSwitcher ----

RevenueChartsSwitcher::RevenueChartsSwitcher(QWidget *parent) : QWidget(parent), _scope(ProviderScope::of(this))
{
    setObjectName(QStringLiteral("revenueCharts"));
    auto *column = columnIn(this, {}, 10);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    const ResponsiveContext ctx(this);
    _toggle = new SegmentedToggle({{ctx.text(QStringLiteral("Sales Trend"), QStringLiteral("اتجاه المبيعات")), MaterialIcon::showChart},
                                   {ctx.text(QStringLiteral("Monthly Revenue"), QStringLiteral("الإيرادات الشهرية")),
                                    MaterialIcon::barChart}},
                                  0,
                                  whileAlive(this, [this](int index) {
                                      if (_scope)
                                          _scope->notifier(dashboardChartTypeProvider)->set(index);
                                  }),
                                  this);
    _toggle->setObjectName(QStringLiteral("chartToggle"));
    row->addWidget(_toggle);
    column->addLayout(row);
    _holder = new QWidget(this);
    auto *holder = new QVBoxLayout(_holder);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_holder);
    if (_scope) {
        _scope->watch(this, dashboardChartTypeProvider, std::function<void(const int &)>(whileAlive(this, [this](const int &type) { _showChart(type); })));
    } else {
        _showChart(0);
    }
}

void RevenueChartsSwitcher::_showChart(int type)
{
    const bool trend = type == 0;
    // Set even when the card stays the same, so the toggle follows the provider whoever changed
    // it.
    _toggle->setSelected(trend ? 0 : 1);
    // _showingTrend holds no value before the first call and so equals neither choice, which lets
    // the first card be built.
    if (_showingTrend == trend)
        return;
    // Has to be read before the assignment below. The first card appears at once; only a later
    // switch fades in.
    const bool first = !_showingTrend.has_value();
    _showingTrend = trend;
    // The old card goes with its views and watches. The chosen period and month are held by the
    // providers and not by the card, so the new card takes its selection from there.
    if (_card)
        delete _card.data();
    _card = trend ? static_cast<QWidget *>(new SalesTrendChart(_holder)) : static_cast<QWidget *>(new MonthlyRevenueChart(_holder));
    _holder->layout()->addWidget(_card);
    if (!first)
        fadeIn(_card);
}

} // namespace velmora
