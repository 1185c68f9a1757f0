#include "features/purchase/data/purchase_records.h"

namespace velmora::purchase_records {

namespace {

struct Kinds {
    QueuedEntity order{QStringLiteral("purchase_order"),
                       {QStringLiteral("/purchase/order/store")},
                       {QStringLiteral("/purchase/order/update")},
                       {QStringLiteral("/purchase/order/cancel")}};
    QueuedRoute orderApproval{QStringLiteral("/purchase/order/approve")};
    QueuedEntity invoice{QStringLiteral("purchase_invoice"), {QStringLiteral("/purchase/invoice/store")},
                         {QStringLiteral("/purchase/invoice/approve")}};
    QueuedEntity payment{QStringLiteral("supplier_payment"), {QStringLiteral("/purchase/payment/store")},
                         {QStringLiteral("/purchase/payment/reverse")}};
    QueuedEntity goodsReceipt{QStringLiteral("grn"), {QStringLiteral("/purchase/grn/store")}, {QStringLiteral("/purchase/grn/confirm")}};
};

// Built on first use: texts at namespace scope are made before main, in no set order against
// other statics that may read them.
const Kinds &kinds()
{
    static const Kinds described;
    return described;
}

} // namespace

const QueuedEntity &order() { return kinds().order; }
const QueuedRoute &orderApproval() { return kinds().orderApproval; }
const QueuedEntity &invoice() { return kinds().invoice; }
const QueuedEntity &payment() { return kinds().payment; }
const QueuedEntity &goodsReceipt() { return kinds().goodsReceipt; }

QCoro::Task<void> enqueueText(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, const QueuedEntity &entity, QString id,
                              QString operation, const QueuedRoute &route, QString payload, SyncEnqueueOptions options)
{
    // The descriptions may be temporaries: what the entry needs is copied before the first suspension.
    auto enqueue = queue->enqueue(executor, entity.type, std::move(id), std::move(operation), std::move(payload), route.endpoint,
                                  route.method, std::move(options));
    co_await enqueue;
}

} // namespace velmora::purchase_records
