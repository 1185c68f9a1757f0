#pragma once

// Repairs a sale that the server does not have yet, one order at a time: send it again under the
// same identity (retry), or replace it by an identical copy under a new local id and a new
// idempotency key (recreate). Both end by starting a push without waiting for it.

#include "core/db/app_database.h"
#include "core/db/repository_sources.h"
#include "core/db/query_executor.h"
#include "core/db/tables/orders_table.h"
#include "core/platform/json.h"
#include "core/platform/provider_scope.h"
#include "features/orders/data/sale_sources.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class SyncEngine;
class SyncQueueDao;
class SyncRecoveryService;

enum class OrderSyncActionOutcome { requeued, alreadySynced, notFound, failed };
// "OrderSyncActionOutcome." + the value's name.
QString orderSyncActionOutcomeText(OrderSyncActionOutcome outcome);

struct OrderSyncActionResult {
    OrderSyncActionOutcome outcome = OrderSyncActionOutcome::failed;
    std::optional<QString> message;   // only with failed
    std::optional<QString> newOrderId; // only after a recreate

    bool operator==(const OrderSyncActionResult &) const = default;
};

// What the server said of an order it refused: rejected when a refusal time is stored; the reason
// as stored (as text, whatever its type), empty without one.
struct OrderRejection {
    bool rejected = false;
    QString reason;

    bool operator==(const OrderRejection &) const = default;
};

// Read at each call.
struct OrderSyncSources {
    Reader<std::shared_ptr<AppDatabase>> database;
    Reader<std::shared_ptr<SyncQueueDao>> queue;
    Reader<std::shared_ptr<SyncEngine>> engine;
    Reader<std::shared_ptr<SyncRecoveryService>> recovery;
};

class OrderSyncActions : private SaleStore<OrderSyncSources> {
public:
    using Sources = OrderSyncSources;

    explicit OrderSyncActions(Sources sources);

    // The order's newest queue entry back at pending, or, with none left, its create queued again
    // from the stored rows. A synced order with a server id is left alone; a refund is refused (it
    // travels with its sale). Only a failure to read the order reaches the caller.
    QCoro::Task<OrderSyncActionResult> retrySync(QString orderId);
    // In one transaction: a copy of the order and its lines under a new id, everything that names
    // the old id moved to the new one (its voucher, its refunds, its returns), the old rows and
    // their queue entries gone, and the copy's create queued. Refuses a refund, and an order the
    // server already has (the copy would be a second sale). Only a failure to read the order
    // reaches the caller.
    QCoro::Task<OrderSyncActionResult> recreateOrder(QString orderId);

    // None when no order has the id.
    QCoro::Task<std::optional<OrderRejection>> readRejection(QString orderId) const;

    // The create request of a stored sale, as the counter would have sent it, without totals,
    // currency, reserved number or order-level warehouse.
    static QCoro::Task<Json> _buildMinimalRetryPayload(QueryExecutor db, Order order,
                                                       std::optional<QString> overrideLocalId = std::nullopt,
                                                       std::optional<QString> overrideIdempotencyKey = std::nullopt);
    static QCoro::Task<std::optional<QString>> _readIdempotencyKey(QueryExecutor db, QString orderId);

private:
    void _startPush() const;
};

std::shared_ptr<OrderSyncActions> makeOrderSyncActions(Ref &ref);

inline const Provider<std::shared_ptr<OrderSyncActions>> orderSyncActionsProvider{"orderSyncActionsProvider",
                                                                                 &makeOrderSyncActions};

} // namespace velmora
