#pragma once

// The purchase records the outbound queue carries, each described once: the type its entries
// carry and the server's route for each of its operations. A purchase order's approval, its
// receipt and the status an invoice leaves it in all go to its approval route; the server names
// reversing a payment an update of it.

#include "core/db/queued_entity.h"
#include "core/db/query_executor.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace velmora::purchase_records {

const QueuedEntity &order();
const QueuedRoute &orderApproval();
const QueuedEntity &invoice();
const QueuedEntity &payment();
const QueuedEntity &goodsReceipt();

// Queues `operation` of the record `id` on `route`, with a payload already written out as JSON.
QCoro::Task<void> enqueueText(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, const QueuedEntity &entity, QString id,
                              QString operation, const QueuedRoute &route, QString payload, SyncEnqueueOptions options = {});

} // namespace velmora::purchase_records
