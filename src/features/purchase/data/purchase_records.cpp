#include "features/purchase/data/purchase_records.h"

namespace velmora::purchase_records {

const QueuedEntity &order()
{
    static const QueuedEntity kind{QStringLiteral("purchase_order"),
                                   {QStringLiteral("/purchase/order/store")},
                                   {QStringLiteral("/purchase/order/update")},
                                   {QStringLiteral("/purchase/order/cancel")}};
    return kind;
}

const QueuedRoute &orderApproval()
{
    static const QueuedRoute route{QStringLiteral("/purchase/order/approve")};
    return route;
}

const QueuedEntity &invoice()
{
    static const QueuedEntity kind{QStringLiteral("purchase_invoice"),
                                   {QStringLiteral("/purchase/invoice/store")},
                                   {QStringLiteral("/purchase/invoice/approve")},
                                   {}};
    return kind;
}

const QueuedEntity &payment()
{
    static const QueuedEntity kind{QStringLiteral("supplier_payment"),
                                   {QStringLiteral("/purchase/payment/store")},
                                   {QStringLiteral("/purchase/payment/reverse")},
                                   {}};
    return kind;
}

const QueuedEntity &goodsReceipt()
{
    static const QueuedEntity kind{QStringLiteral("grn"),
                                   {QStringLiteral("/purchase/grn/store")},
                                   {QStringLiteral("/purchase/grn/confirm")},
                                   {}};
    return kind;
}

QCoro::Task<void> enqueueText(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, const QueuedEntity &entity, QString id,
                              QString operation, const QueuedRoute &route, QString payload, SyncEnqueueOptions options)
{
    // The description may be a temporary: what the entry needs is copied before the first suspension.
    auto enqueue = queue->enqueue(executor, entity.type, std::move(id), std::move(operation), std::move(payload), route.endpoint,
                                  route.method, std::move(options));
    co_await enqueue;
}

} // namespace velmora::purchase_records
