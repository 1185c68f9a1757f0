#include "features/dashboard/providers/dashboard_providers.h"

#include "core/db/connection.h"
#include "core/sync/engine/sync_providers.h"

namespace velmora {

TableSet DashboardTablesWatch::countedTables()
{
    // The currencies too: the figures are shown at the base currency's places.
    return TableSet{"products", "contacts", "orders", "order_items", "sales_returns", "product_batches", "currencies"};
}

DashboardTablesWatch::DashboardTablesWatch(std::shared_ptr<AppDatabase> database, std::shared_ptr<Clock> clock)
    : StateNotifier<int>(0)
    , _connection(database ? database->connection() : nullptr)
    , _quiet(std::make_unique<ClockTimer>(std::move(clock)))
{
    _quiet->setSingleShot(true);
    _quiet->setInterval(kQuiet);
    QObject::connect(_quiet.get(), &ClockTimer::timeout, _quiet.get(), [this] { setState(state() + 1); });
    if (_connection)
        _watcher = _connection->addWatcher(countedTables(), [this] { _changed(); });
}

DashboardTablesWatch::~DashboardTablesWatch()
{
    if (_connection && _watcher)
        _connection->removeWatcher(_watcher);
}

void DashboardTablesWatch::_changed()
{
    // Each write pushes the recount back until the writes stop, but a steady trickle of them does
    // not hold it back for longer than kLongest.
    const qint64 now = _quiet->clock()->nowMs();
    if (!_quiet->isActive())
        _burstStartMs = now;
    if (now - _burstStartMs < kLongest.count())
        _quiet->start();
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
