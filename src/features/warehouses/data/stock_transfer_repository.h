#pragma once

// Stock moved between two warehouses: created as a draft (no stock moves), confirmed (taken from
// the source), received (added to the destination) or cancelled (an in-transit transfer gives the
// source its stock back). Only the warehouses' stock rows move; a product's overall quantity never
// does. Each step commits its rows and its outbound queue entry together; nothing is sent directly.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/query_executor.h"
#include "core/db/tables/stock_transfers_table.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class NumberPoolService;
class SyncQueueDao;

// One requested line of a new transfer.
struct TransferLine {
    QString productId;
    std::optional<QString> variantId; // none: a product without variants
    double quantity = 0.0;
};

namespace StockTransferStatus {
inline constexpr QLatin1String draft{"draft"};
inline constexpr QLatin1String inTransit{"in_transit"};
inline constexpr QLatin1String received{"received"};
inline constexpr QLatin1String cancelled{"cancelled"};
} // namespace StockTransferStatus

class StockTransferRepository {
public:
    using DatabaseReader = RepositorySources::DatabaseReader;
    using QueueReader = RepositorySources::QueueReader;
    using PoolReader = std::function<std::shared_ptr<NumberPoolService>()>;

    StockTransferRepository(DatabaseReader database, QueueReader queue, PoolReader numberPool,
                            std::shared_ptr<Clock> clock);
    virtual ~StockTransferRepository() = default;

    // Stores a draft and queues "/stock-transfers/store". Refused with WarehouseException, in this
    // order: the same warehouse on both sides, no line, a line of 0 or less, a warehouse missing,
    // an inactive destination, a product missing (a number has been drawn by then and stays used).
    // Without a pool number the transfer is numbered "TRF-DRAFT-" + 8 characters, not sent.
    QCoro::Task<StockTransfer> createTransfer(QString fromWarehouseId, QString toWarehouseId,
                                              std::vector<TransferLine> lines,
                                              std::optional<QString> notes = std::nullopt);
    // draft → in_transit: every line's quantity leaves the source (which may go below zero).
    QCoro::Task<void> confirmTransfer(QString id);
    // in_transit → received: every line's quantity reaches the destination.
    QCoro::Task<void> receiveTransfer(QString id);
    // draft or in_transit → cancelled; an in-transit transfer's quantities go back to the source.
    QCoro::Task<void> cancelTransfer(QString id);

    QCoro::Task<std::optional<StockTransfer>> getById(QString id) const;
    QCoro::Task<std::vector<StockTransferItem>> getItems(QString transferId) const;
    // The transfers not deleted, newest first; with a status that is not empty, only those in it.
    [[nodiscard]] WatchSubscription watchTransfers(std::optional<QString> status,
                                                   std::function<void(std::vector<StockTransfer>)> onRows,
                                                   WatchErrorHandler onError = {}) const;
    [[nodiscard]] WatchSubscription watchItems(QString transferId,
                                               std::function<void(std::vector<StockTransferItem>)> onRows,
                                               WatchErrorHandler onError = {}) const;

private:
    QCoro::Task<QString> _nextTransferNumber(QString localId) const;
    QCoro::Task<void> _step(const char *owner, QString id, int step) const;

    RepositorySources _sources;
    PoolReader _pool;
    std::shared_ptr<Clock> _clock;
};

std::shared_ptr<StockTransferRepository> makeStockTransferRepository(Ref &ref);

inline const Provider<std::shared_ptr<StockTransferRepository>> stockTransferRepositoryProvider{
    "stockTransferRepositoryProvider", &makeStockTransferRepository};

} // namespace velmora
