#include "features/dashboard/providers/dashboard_providers.h"

#include "core/db/connection.h"
#include "core/sync/engine/sync_providers.h"

namespace velmora {

TableSet DashboardTablesWatch::countedTables()
{
    // The currencies too: the figures are shown at the base currency's places.
    return TableSet{"products", "contacts", "orders", "order_items", "sales_returns", "product_batches", "currencies"};
}

void startDashboardSync(ProviderScope &scope)
{
    std::shared_ptr<SyncEngine> engine = scope.read(syncEngineProvider);
    if (!engine)
        return;
    // The engine skips a cycle while one runs, so pressing again during a sync starts nothing new.
    engine->startSessionTask(QStringLiteral("dashboard sync cycle"), [engine] { return engine->fullSync(); });
}

void refreshDashboard(ProviderScope &scope)
{
    startDashboardSync(scope);
    scope.invalidate(dashboardStatsProvider);
    scope.invalidate(dashboardStatsWithTrendProvider);
    scope.invalidate(recentOrdersProvider);
    scope.invalidate(lowStockProvider);
    scope.invalidate(hourlyRevenueProvider);
    scope.invalidate(prevDayHourlyRevenueProvider);
    scope.invalidate(weeklyRevenueProvider);
    scope.invalidate(prevWeekRevenueProvider);
    scope.invalidate(monthlyDailyRevenueProvider);
    scope.invalidate(orderStatusProvider);
    scope.invalidate(topProductsProvider);
    scope.invalidate(expiringProductsProvider);
}

} // namespace velmora
