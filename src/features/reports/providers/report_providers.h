#pragma once

// The report providers: each report's repository, its input (filter, date or side) and its last
// local figures. They are plain providers of the one scope: a report opened again shows the input
// chosen before and its last figures at once, and the figures are computed again only when the
// input changes or a screen invalidates them (refresh, retry), never after a sale or a sync.

#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_controller.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/reports/data/aging_repository.h"
#include "features/reports/data/balance_sheet_repository.h"
#include "features/reports/data/daily_sales_repository.h"
#include "features/reports/data/date_range_filter.h"
#include "features/reports/data/profit_loss_repository.h"
#include "features/reports/data/trial_balance_repository.h"

#include <QFuture>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace velmora {

// ---- the frame ----

// The voucher lines the last voucher pull left unstored because their account was not on the
// device: read once, when first watched, and kept for the run. 0 when absent or unreadable.
QFuture<qint64> readSkippedVoucherLines();

inline const Provider<QFuture<qint64>> skippedVoucherLinesProvider{"skippedVoucherLinesProvider",
                                                                    [](Ref &) { return readSkippedVoucherLines(); }};

// A filter that starts at the first day of the month of the moment it is first read, up to that
// moment.
inline std::shared_ptr<StateController<DateRangeFilter>> monthToDateFilter(Ref &ref)
{
    return std::make_shared<StateController<DateRangeFilter>>(
        DateRangeFilter::monthToDate(ref.read(clockProvider)->now().toLocalTime()));
}

// A report of the figures between a range's ends, as its repository's read gives them: read again
// whenever the range changes.
template <typename Data> class DateRangeReport : public Provider<QFuture<Data>> {
public:
    template <typename Repo>
    using Read = QCoro::Task<Data> (Repo::*)(std::optional<QDateTime>, std::optional<QDateTime>) const;

    template <typename Repo>
    DateRangeReport(std::string name, const Provider<std::shared_ptr<Repo>> &repository,
                    const StateNotifierProvider<StateController<DateRangeFilter>> &range, Read<Repo> read)
        : Provider<QFuture<Data>>(std::move(name), [repository = &repository, range = &range, read](Ref &ref) {
              const DateRangeFilter filter = ref.watch(*range);
              const std::shared_ptr<Repo> repo = ref.read(*repository);
              return toFuture(((*repo).*read)(filter.from, filter.to));
          })
    {
    }
};

// ---- aging ----

inline const Provider<std::shared_ptr<AgingRepository>> agingRepositoryProvider{
    "agingRepositoryProvider", [](Ref &ref) { return std::make_shared<AgingRepository>(ReportSources::of(ref)); }};

inline const StateProvider<AgingType> agingTypeProvider{"agingTypeProvider", AgingType::receivables};

inline const Provider<QFuture<AgingReportData>> agingReportProvider{
    "agingReportProvider", [](Ref &ref) {
        const AgingType type = ref.watch(agingTypeProvider);
        return toFuture(ref.read(agingRepositoryProvider)->getAgingReport(type));
    }};

// ---- trial balance ----

inline const Provider<std::shared_ptr<TrialBalanceRepository>> trialBalanceRepositoryProvider{
    "trialBalanceRepositoryProvider",
    [](Ref &ref) { return std::make_shared<TrialBalanceRepository>(ReportSources::of(ref)); }};

inline const StateProvider<DateRangeFilter> trialBalanceDateFilterProvider{
    "trialBalanceDateFilterProvider", DateRangeFilter{}};

// Cumulative up to the filter's end; its start plays no part in the local figures.
inline const Provider<QFuture<TrialBalanceData>> trialBalanceProvider{
    "trialBalanceProvider", [](Ref &ref) {
        const DateRangeFilter filter = ref.watch(trialBalanceDateFilterProvider);
        return toFuture(ref.read(trialBalanceRepositoryProvider)->getTrialBalance(filter.to));
    }};

// ---- balance sheet ----

inline const Provider<std::shared_ptr<BalanceSheetRepository>> balanceSheetRepositoryProvider{
    "balanceSheetRepositoryProvider",
    [](Ref &ref) { return std::make_shared<BalanceSheetRepository>(ReportSources::of(ref)); }};

inline const StateProvider<std::optional<QDateTime>> balanceSheetDateProvider{"balanceSheetDateProvider", std::nullopt};

inline const Provider<QFuture<BalanceSheetData>> balanceSheetProvider{
    "balanceSheetProvider", [](Ref &ref) {
        const std::optional<QDateTime> asOf = ref.watch(balanceSheetDateProvider);
        return toFuture(ref.read(balanceSheetRepositoryProvider)->getBalanceSheet(asOf));
    }};

// ---- profit and loss ----

inline const Provider<std::shared_ptr<ProfitLossRepository>> profitLossRepositoryProvider{
    "profitLossRepositoryProvider", [](Ref &ref) { return std::make_shared<ProfitLossRepository>(ReportSources::of(ref)); }};

inline const StateProvider<DateRangeFilter> profitLossDateFilterProvider{
    "profitLossDateFilterProvider", DateRangeFilter{}};

inline const DateRangeReport<ProfitLossData> profitLossProvider{
    "profitLossProvider", profitLossRepositoryProvider, profitLossDateFilterProvider, &ProfitLossRepository::getProfitLoss};

// ---- daily sales ----

inline const Provider<std::shared_ptr<DailySalesRepository>> dailySalesRepositoryProvider{
    "dailySalesRepositoryProvider", [](Ref &ref) { return std::make_shared<DailySalesRepository>(ReportSources::of(ref)); }};

inline const StateNotifierProvider<StateController<DateRangeFilter>> dailySalesDateFilterProvider{"dailySalesDateFilterProvider",
                                                                                                 &monthToDateFilter};

// A missing start reads as 1 January of the current year, a missing end as now.
inline const Provider<QFuture<DailySalesData>> dailySalesProvider{
    "dailySalesProvider", [](Ref &ref) {
        const DateRangeFilter filter = ref.watch(dailySalesDateFilterProvider);
        const QDateTime now = ref.read(clockProvider)->now().toLocalTime();
        return toFuture(ref.read(dailySalesRepositoryProvider)->getDailySales(filter.from.value_or(reportYearStart(now)),
                                                                              filter.to.value_or(now)));
    }};

} // namespace velmora
