#pragma once

// What the dashboard's parts watch: one computed figure per provider, the day, week and month the
// charts show, and the charts' two display choices. Every provider lives as long as the scope: the
// dashboard shows the last figures at once when it is opened again. A figure is computed anew when
// the refresh invalidates it, for the revenue series when its selection changes, and whenever a
// table the figures count is written (a sale, a return, the pull after sign-in): the figures follow
// the tables, a moment after the last write of a burst.

#include "core/db/app_database.h"
#include "core/db/tables_revision.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/task_future.h"
#include "features/dashboard/data/dashboard_repository.h"

#include <QDateTime>
#include <QFuture>

#include <chrono>
#include <memory>
#include <type_traits>
#include <vector>

namespace velmora {

// Counts the writes to the tables the figures read, once each burst of them is over. Every figure
// watches it, so each write that lands recomputes the figures on screen.
class DashboardTablesWatch : public TablesRevision {
public:
    // The tables the figures count.
    static TableSet countedTables();

    DashboardTablesWatch(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock)
        : TablesRevision(std::move(database), std::move(clock), countedTables())
    {
    }
};

inline const StateNotifierProvider<DashboardTablesWatch> dashboardTablesWatchProvider{
    "dashboardTablesWatchProvider", [](Ref &ref) {
        return std::make_shared<DashboardTablesWatch>(ref.watch(appDatabaseProvider), ref.read(clockProvider));
    }};

namespace detail {

// The repository stays alive until its figure is computed, whatever happens to its provider.
template <typename T> QCoro::Task<T> dashboardFigure(std::shared_ptr<DashboardRepository> repository, QCoro::Task<T> task)
{
    Q_UNUSED(repository);
    co_return co_await task;
}

template <typename T, typename... Args>
QFuture<T> computeFigure(Ref &ref, QCoro::Task<T> (DashboardRepository::*method)(Args...) const,
                         std::type_identity_t<Args>... args)
{
    ref.watch(dashboardTablesWatchProvider);
    std::shared_ptr<DashboardRepository> repository = ref.read(dashboardRepositoryProvider);
    auto task = ((*repository).*method)(std::move(args)...);
    return toFuture(dashboardFigure<T>(repository, std::move(task)));
}

inline QDateTime dashboardNow(Ref &ref)
{
    return ref.read(clockProvider)->now();
}

} // namespace detail

using DashboardDateController = StateController<QDateTime>;
using DashboardChoiceController = StateController<int>;

// The day of the hourly chart: local midnight, today when first read.
inline const StateNotifierProvider<DashboardDateController> selectedChartDayProvider{
    "selectedChartDayProvider", [](Ref &ref) {
        return std::make_shared<DashboardDateController>(DashboardCalendar::today(detail::dashboardNow(ref)));
    }};

// The Monday of the weekly chart: the current week's when first read.
inline const StateNotifierProvider<DashboardDateController> selectedChartWeekProvider{
    "selectedChartWeekProvider", [](Ref &ref) {
        return std::make_shared<DashboardDateController>(DashboardCalendar::weekStart(detail::dashboardNow(ref)));
    }};

// The first day of the monthly chart's month: the current month's when first read.
inline const StateNotifierProvider<DashboardDateController> selectedChartMonthProvider{
    "selectedChartMonthProvider", [](Ref &ref) {
        return std::make_shared<DashboardDateController>(DashboardCalendar::monthStart(detail::dashboardNow(ref)));
    }};

// 0: the sales-trend card; any other value: the monthly revenue card.
inline const StateNotifierProvider<DashboardChoiceController> dashboardChartTypeProvider{
    "dashboardChartTypeProvider", [](Ref &) { return std::make_shared<DashboardChoiceController>(0); }};

// 0: the trend card's day view; any other value: its week view.
inline const StateNotifierProvider<DashboardChoiceController> chartPeriodProvider{
    "chartPeriodProvider", [](Ref &) { return std::make_shared<DashboardChoiceController>(0); }};

inline const Provider<QFuture<DashboardStats>> dashboardStatsProvider{
    "dashboardStatsProvider", [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getStats); }};

inline const Provider<QFuture<DashboardStatsWithTrend>> dashboardStatsWithTrendProvider{
    "dashboardStatsWithTrendProvider",
    [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getStatsWithTrend); }};

inline const Provider<QFuture<std::vector<TopProductData>>> topProductsProvider{
    "topProductsProvider", [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getTopSellingProducts); }};

inline const Provider<QFuture<std::vector<OrderStatusData>>> orderStatusProvider{
    "orderStatusProvider",
    [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getOrderStatusDistribution); }};

inline const Provider<QFuture<std::vector<Product>>> lowStockProvider{
    "lowStockProvider", [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getLowStockProducts); }};

inline const Provider<QFuture<std::vector<Order>>> recentOrdersProvider{
    "recentOrdersProvider", [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getRecentOrders); }};

inline const Provider<QFuture<std::vector<ExpiringProductInfo>>> expiringProductsProvider{
    "expiringProductsProvider", [](Ref &ref) { return detail::computeFigure(ref, &DashboardRepository::getExpiringProducts); }};

namespace detail {

// The figure of the day or week a chart has selected, or of the one `daysBefore` days before it.
template <typename T>
QFuture<T> selectedPeriodFigure(Ref &ref, const StateNotifierProvider<DashboardDateController> &selection, int daysBefore,
                                QCoro::Task<T> (DashboardRepository::*method)(QDateTime) const)
{
    QDateTime start = ref.watch(selection);
    if (daysBefore != 0)
        start = DashboardCalendar::addDays(start, -daysBefore);
    return computeFigure(ref, method, start);
}

} // namespace detail

inline const Provider<QFuture<std::vector<HourlyRevenue>>> hourlyRevenueProvider{
    "hourlyRevenueProvider",
    [](Ref &ref) { return detail::selectedPeriodFigure(ref, selectedChartDayProvider, 0, &DashboardRepository::getHourlyRevenue); }};

inline const Provider<QFuture<std::vector<HourlyRevenue>>> prevDayHourlyRevenueProvider{
    "prevDayHourlyRevenueProvider",
    [](Ref &ref) { return detail::selectedPeriodFigure(ref, selectedChartDayProvider, 1, &DashboardRepository::getHourlyRevenue); }};

inline const Provider<QFuture<std::vector<DailyRevenue>>> weeklyRevenueProvider{
    "weeklyRevenueProvider",
    [](Ref &ref) { return detail::selectedPeriodFigure(ref, selectedChartWeekProvider, 0, &DashboardRepository::getWeeklyRevenue); }};

inline const Provider<QFuture<std::vector<DailyRevenue>>> prevWeekRevenueProvider{
    "prevWeekRevenueProvider",
    [](Ref &ref) { return detail::selectedPeriodFigure(ref, selectedChartWeekProvider, 7, &DashboardRepository::getWeeklyRevenue); }};

inline const Provider<QFuture<std::vector<DailyRevenue>>> monthlyDailyRevenueProvider{
    "monthlyDailyRevenueProvider", [](Ref &ref) {
        const QDate month = ref.watch(selectedChartMonthProvider).toLocalTime().date();
        return detail::computeFigure(ref, &DashboardRepository::getDailyRevenue, month.year(), month.month());
    }};

// The dashboard's refresh: starts a sync cycle without waiting for it (a cycle the engine skips
// or that fails changes nothing here), then marks the twelve figures stale, so that the watched
// ones are computed again at once from the local database. The selections stay as they are.
void refreshDashboard(ProviderScope &scope);
// The sync cycle alone, started without waiting (the sync card's button).
void startDashboardSync(ProviderScope &scope);

} // namespace velmora
