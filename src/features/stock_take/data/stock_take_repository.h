#pragma once

// Physical stock counts. A stock take holds one line per active product in its scope, or one per
// active variant of a product that has variants, each with the quantity the system held when it
// was made (in the warehouse it counts, when it names one) and the quantity counted. Completing
// one brings each counted line's stock to its count on the device (the warehouse's row and the
// product's quantity together); a line nobody counted keeps its quantity. The counts reach the
// server with the completion. Every change commits with its outbound queue entry; nothing is sent
// directly.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/query_executor.h"
#include "core/db/tables/products_table.h"
#include "core/db/tables/stock_takes_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

class NumberPoolService;
class SerialLock;
class SyncQueueDao;

namespace StockTakeStatus {
inline constexpr QLatin1String draft{"draft"}; // only pulled stock takes carry it
inline constexpr QLatin1String inProgress{"in_progress"};
inline constexpr QLatin1String completed{"completed"};
inline constexpr QLatin1String cancelled{"cancelled"};
} // namespace StockTakeStatus

namespace StockTakeScope {
inline constexpr QLatin1String full{"full"};
inline constexpr QLatin1String category{"category"};
inline constexpr QLatin1String product{"product"};
} // namespace StockTakeScope

// A refusal of the store, in English; what() is "StockTakeValidationException: " + message.
class StockTakeValidationException : public std::runtime_error {
public:
    explicit StockTakeValidationException(QString message);
    const QString &message() const { return _message; }

private:
    QString _message;
};

struct StockTakeWithItems {
    StockTake stockTake;
    std::vector<StockTakeItem> items; // by product name

    int totalItems() const { return int(items.size()); }
    // A variance that is not a number counts as one. A line nobody counted keeps its quantity: it
    // is matched, not a shortage of all it held.
    int varianceItems() const;
    int matchedItems() const;
};

// A count's variance as it is stored: the count less what the system held, to the millionth, so a
// count of 3.3 matches the 3.3000000000000003 that 1.1 and 2.2 added leave.
double countVariance(double counted, double system);

// A line as the outcome of its stock take reads it: one nobody counted stays at its system
// quantity, with no variance.
double reportedCount(const StockTakeItem &item);
double reportedVariance(const StockTakeItem &item);

enum class StockTakeResyncOutcome { requeued, alreadySynced, notFound, failed };

struct StockTakeResyncResult {
    StockTakeResyncOutcome outcome = StockTakeResyncOutcome::failed;
    std::optional<QString> message; // only with failed

    bool operator==(const StockTakeResyncResult &) const = default;
};

class StockTakeRepository {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;
    using PoolReader = std::function<std::shared_ptr<NumberPoolService>()>;

    using WarehouseReader = std::function<std::optional<QString>()>;

    // `deviceWarehouse`: this device's warehouse, where a stock take that names none moves stock.
    StockTakeRepository(DatabaseReader database, QueueReader queue, PoolReader numberPool, std::shared_ptr<Clock> clock,
                        WarehouseReader deviceWarehouse = {});
    virtual ~StockTakeRepository();

    // Stores an in-progress stock take with its lines and queues "/stock-take/store"; yields its
    // local id. A "category" scope without a category, or a "product" scope naming no product,
    // gives a stock take without lines (which cannot be completed). Any other scope counts all.
    QCoro::Task<QString> create(QDateTime date, std::optional<QString> notes, QString reference, QString scopeType,
                                std::optional<QString> scopeValue, std::optional<QString> warehouseId);
    // Stores the count and its variance, also for an unchanged count; once the server knows the
    // stock take it is queued to "/stock-take/count". Counts are stored in the order they were
    // asked for, so the last one stays. A missing line is no error.
    QCoro::Task<void> updateItemCount(QString itemId, double countedQuantity);
    // in_progress → completed; each counted line's stock becomes its count (in the warehouse the
    // stock take names, else in this device's, the product's quantity moving with it); the lines
    // never counted keep their stock and go to the server as counted at their system quantity.
    QCoro::Task<void> complete(QString id);
    // Any status but completed or cancelled → cancelled; the lines stay.
    QCoro::Task<void> cancel(QString id);
    // Removes the stock take and its lines, unless it is completed. What it queued and has not
    // sent is taken back; one the server has is cancelled there.
    QCoro::Task<void> deleteStockTake(QString id);
    // Re-arms the stock take's waiting entries, or queues its push anew when it has none. Never
    // throws: a failure is the outcome failed.
    QCoro::Task<StockTakeResyncResult> resync(QString id);

    QCoro::Task<std::optional<StockTake>> getById(QString id) const;
    QCoro::Task<std::vector<StockTakeItem>> getItems(QString stockTakeId) const;
    QCoro::Task<std::optional<StockTakeWithItems>> getWithItems(QString id) const;
    // Newest date first; every stock take for no status or an empty one.
    [[nodiscard]] WatchSubscription watchAll(std::optional<QString> status,
                                             std::function<void(std::vector<StockTake>)> onRows,
                                             WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchItems(QString stockTakeId, std::function<void(std::vector<StockTakeItem>)> onRows,
                                               WatchErrorHandler onError = {}) const;
    // The active products by name: what a stock take by product can be made of, whatever filter
    // the catalogue's screens have left on their own lists.
    [[nodiscard]] WatchSubscription watchCountableProducts(std::function<void(std::vector<Product>)> onRows,
                                                           WatchErrorHandler onError = {}) const;

    // A number of the pool, else "ST-DRAFT-" and eight upper-case hexadecimal characters. Never fails.
    QCoro::Task<QString> getNextReference();

private:

    RepositorySources _sources;
    PoolReader _pool;
    std::shared_ptr<Clock> _clock;
    WarehouseReader _deviceWarehouse;
    // Shared with the count writes that are still running.
    std::shared_ptr<SerialLock> _countLock;
};

std::shared_ptr<StockTakeRepository> makeStockTakeRepository(Ref &ref);

inline const Provider<std::shared_ptr<StockTakeRepository>> stockTakeRepositoryProvider{"stockTakeRepositoryProvider",
                                                                                       &makeStockTakeRepository};

} // namespace velmora
