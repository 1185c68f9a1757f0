#pragma once

// The providers of the reports that ask the server first: each repository (made anew with every
// tenant client, so no request goes out with a previous sign-in's token or address), its filter and
// its last figures. Figures are computed again only when a filter changes or a screen invalidates
// them, never after a sale or a sync.

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/inventory_report_repository.h"
#include "features/reports/data/purchased_goods_repository.h"
#include "features/reports/data/sales_performance_repository.h"
#include "features/reports/data/sold_goods_repository.h"
#include "features/reports/providers/report_providers.h"

#include <QFuture>

#include <memory>

namespace velmora {

// ---- sales performance ----

inline const Provider<std::shared_ptr<SalesPerformanceRepository>> salesPerformanceRepositoryProvider{
    "salesPerformanceRepositoryProvider",
    [](Ref &ref) { return std::make_shared<SalesPerformanceRepository>(ServerFirstSources::of(ref)); }};

inline const StateNotifierProvider<StateController<DateRangeFilter>> salesPerformanceDateFilterProvider{
    "salesPerformanceDateFilterProvider", &monthToDateFilter};

inline const StateProvider<QString> salesPerformanceSortProvider{
    "salesPerformanceSortProvider", QStringLiteral("desc")};

// A missing start reads as 1 January of the current year, a missing end as now.
inline const Provider<QFuture<SalesPerformanceData>> salesPerformanceProvider{
    "salesPerformanceProvider", [](Ref &ref) {
        const DateRangeFilter filter = ref.watch(salesPerformanceDateFilterProvider);
        const QString sort = ref.watch(salesPerformanceSortProvider);
        const QDateTime now = ref.read(clockProvider)->now().toLocalTime();
        return toFuture(ref.read(salesPerformanceRepositoryProvider)
                            ->getSalesPerformance(filter.from.value_or(reportYearStart(now)), sort, filter.to.value_or(now)));
    }};

// ---- sold goods ----

inline const Provider<std::shared_ptr<SoldGoodsRepository>> soldGoodsRepositoryProvider{
    "soldGoodsRepositoryProvider", [](Ref &ref) { return std::make_shared<SoldGoodsRepository>(ServerFirstSources::of(ref)); }};

inline const StateNotifierProvider<StateController<DateRangeFilter>> soldGoodsDateFilterProvider{"soldGoodsDateFilterProvider",
                                                                                                &monthToDateFilter};

inline const DateRangeReport<SoldGoodsData> soldGoodsProvider{
    "soldGoodsProvider", soldGoodsRepositoryProvider, soldGoodsDateFilterProvider, &SoldGoodsRepository::getSoldGoods};

// ---- purchased goods ----

inline const Provider<std::shared_ptr<PurchasedGoodsRepository>> purchasedGoodsRepositoryProvider{
    "purchasedGoodsRepositoryProvider",
    [](Ref &ref) { return std::make_shared<PurchasedGoodsRepository>(ServerFirstSources::of(ref)); }};

inline const StateNotifierProvider<StateController<DateRangeFilter>> purchasedGoodsDateFilterProvider{
    "purchasedGoodsDateFilterProvider", &monthToDateFilter};

inline const DateRangeReport<PurchasedGoodsData> purchasedGoodsProvider{
    "purchasedGoodsProvider", purchasedGoodsRepositoryProvider, purchasedGoodsDateFilterProvider,
    &PurchasedGoodsRepository::getPurchasedGoods};

// ---- inventory ----

inline const Provider<std::shared_ptr<InventoryReportRepository>> inventoryReportRepositoryProvider{
    "inventoryReportRepositoryProvider",
    [](Ref &ref) { return std::make_shared<InventoryReportRepository>(ServerFirstSources::of(ref)); }};

// The empty text for all, else "ok", "low" or "out".
inline const StateProvider<QString> inventoryStatusFilterProvider{"inventoryStatusFilterProvider", QString()};

inline const Provider<QFuture<InventoryReportData>> inventoryReportProvider{
    "inventoryReportProvider", [](Ref &ref) {
        const QString status = ref.watch(inventoryStatusFilterProvider);
        return toFuture(ref.read(inventoryReportRepositoryProvider)
                            ->getInventoryReport(status.isEmpty() ? std::nullopt : std::optional<QString>(status)));
    }};

} // namespace velmora
