#pragma once

// What the stock list and the catalogue's low-stock marks watch: the list with its search and
// order, the summary, the low-stock list and the device's low-stock threshold.

#include "core/db/stream_notifier.h"
#include "core/platform/provider_scope.h"
#include "core/platform/state_provider.h"
#include "core/platform/task_future.h"
#include "features/warehouses/data/stock_repository.h"
#include "shared/filters/repository_streams.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <memory>
#include <vector>

namespace velmora {

// The quantity at or under which a product counts as low on stock; 10 until the stored value has
// been read, and whatever setThreshold last set after that.
class LowStockThresholdNotifier : public StateNotifier<qint64> {
public:
    static inline const QString preferenceKey = QStringLiteral("low_stock_threshold");
    static constexpr qint64 kDefault = 10;

    // Starts reading the stored threshold at once, without waiting for it.
    LowStockThresholdNotifier();
    ~LowStockThresholdNotifier() override;
    void dispose() override;

    // A negative threshold is ignored; zero is accepted. The state changes at once; the task
    // completes once the preference is written.
    QCoro::Task<void> setThreshold(qint64 threshold);

private:
    QCoro::Task<void> _load(std::shared_ptr<bool> alive);

    bool _chosen = false; // a threshold set before the stored one was read wins
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

inline const StateNotifierProvider<LowStockThresholdNotifier> lowStockThresholdProvider{
    "lowStockThresholdProvider", [](Ref &) { return std::make_shared<LowStockThresholdNotifier>(); }};

inline const StateProvider<QString> stockSearchProvider{"stockSearchProvider", QString()};
inline const StateProvider<StockSort> stockSortProvider{"stockSortProvider", StockSort::name};
inline const StateProvider<bool> stockLowOnlyProvider{"stockLowOnlyProvider", false};

using StockListNotifier = StreamNotifier<std::vector<Product>>;

// The stock list of the current search and order, watched anew whenever either changes.
inline const StateNotifierProvider<StockListNotifier> stockListProvider{
    "stockListProvider", [](Ref &ref) {
        auto repository = ref.read(stockRepositoryProvider);
        const QString search = ref.watch(stockSearchProvider);
        const StockSort sort = ref.watch(stockSortProvider);
        return StockListNotifier::create(
            [repository, search, sort](std::function<void(std::vector<Product>)> onData, WatchErrorHandler onError) {
                return repository->watchStock(search, sort, std::move(onData), std::move(onError));
            });
    }};

// The rows a delivery of the stock list brings at once (more than a tall screen shows); the rest
// come a page of the same size at a time.
inline constexpr int kStockPageRows = 60;

using StockWindowNotifier = StreamNotifier<StockWindow>;

// The stock screen's list: all products by the search and order chosen, or only those low on
// stock (by the threshold, fewest first), its count and first rows.
inline const StateNotifierProvider<StockWindowNotifier> stockWindowProvider{
    "stockWindowProvider", [](Ref &ref) {
        auto repository = ref.read(stockRepositoryProvider);
        StockListQuery query;
        if (ref.watch(stockLowOnlyProvider)) {
            query.lowAtOrBelow = ref.watch(lowStockThresholdProvider);
        } else {
            query.search = ref.watch(stockSearchProvider);
            query.sort = ref.watch(stockSortProvider);
        }
        return StockWindowNotifier::create([repository, query](std::function<void(StockWindow)> onData, WatchErrorHandler onError) {
            return repository->watchStockWindow(query, kStockPageRows, std::move(onData), std::move(onError));
        });
    }};

// Computed once per threshold; a caller that changed stock invalidates it.
inline const Provider<QFuture<StockSummary>> stockSummaryProvider{
    "stockSummaryProvider", [](Ref &ref) {
        const qint64 threshold = ref.watch(lowStockThresholdProvider);
        return toFuture(ref.read(stockRepositoryProvider)->getStockSummary(threshold));
    }};

inline const RepositoryStream<std::vector<Product>> lowStockListProvider{
    "lowStockListProvider", stockRepositoryProvider, lowStockThresholdProvider, &StockRepository::watchLowStock};

} // namespace velmora
