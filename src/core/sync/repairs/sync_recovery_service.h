#pragma once

// Puts back on the road the products and variants that a document waits for: an order or a stock
// take cannot reach the server while a product or variant its lines name never has. A parent that
// still has a queue entry gets it reset to pending; a variant without any entry gets a new create;
// a product without one cannot be rebuilt here and is only reported.

#include "core/db/app_database.h"
#include "core/platform/provider_scope.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class SyncRecoveryService {
public:
    using DatabaseSource = std::function<std::shared_ptr<AppDatabase>()>;
    using QueueSource = std::function<std::shared_ptr<SyncQueueDao>()>;

    SyncRecoveryService(DatabaseSource database, QueueSource queue);

    // How many products and variants of the document's lines were put back on the road. A
    // database failure reaches the caller; what was reset before it stays reset.
    QCoro::Task<int> requeueOrderDependencies(QString orderId);
    QCoro::Task<int> requeueStockTakeDependencies(QString stockTakeId);
    // True when a queue entry of the product was reset.
    QCoro::Task<bool> requeueProduct(QString productId);
    // True when a queue entry of the variant was reset or a create of it was queued.
    QCoro::Task<bool> requeueVariant(QString variantId);

    // Not null and not blank.
    static bool _hasServerId(const std::optional<QString> &serverId);

private:
    // Products first, then variants, each in the order its id first occurs.
    QCoro::Task<int> _requeueItemDeps(QStringList productIds, QStringList variantIds);
    QCoro::Task<int> _requeueLinesOf(QString table, QString ownerColumn, QString ownerId);

    DatabaseSource _database;
    QueueSource _queue;
};

inline const Provider<std::shared_ptr<SyncRecoveryService>> syncRecoveryServiceProvider{
    "syncRecoveryServiceProvider", [](Ref &ref) {
        ProviderScope *scope = &ref.scope();
        return std::make_shared<SyncRecoveryService>([scope] { return scope->read(appDatabaseProvider); },
                                                     [scope] { return scope->read(syncQueueDaoProvider); });
    }};

} // namespace velmora
