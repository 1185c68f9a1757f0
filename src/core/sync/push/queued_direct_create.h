#pragma once

// The queue entry of a create the device may send at once (DirectSend): queued with the record's
// rows, in their transaction and under the create's idempotency key, so that a process stopped
// while the request is on the wire still has it to send; and, when the create is to be sent at
// once, claimed there for that send.
//
//     // in the create's transaction, after its rows:
//     auto queuing = queueDirectCreate(tx, queue, {.entityType = kEntity, .id = id, .endpoint = kCollection,
//                                                  .payload = payload, .key = key, .now = now, .sendDirectly = online});
//     co_return co_await queuing; // the claimed entry, for settleDirectSend after the commit

#include "core/db/query_executor.h"
#include "core/db/sync_queue_status.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/platform/json.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

struct DirectCreate {
    QString entityType;
    QString id;
    // Sent with POST.
    QString endpoint;
    Json payload;
    QString key;
    QDateTime now;
    qint64 priority = kSyncPriorityDefault;
    // False: the entry waits for the push, and nothing is claimed.
    bool sendDirectly = false;
};

// The claimed entry, or none when the create is left to the push (see DirectSend::claim).
QCoro::Task<std::optional<SyncQueueData>> queueDirectCreate(QueryExecutor tx, std::shared_ptr<SyncQueueDao> queue, DirectCreate create);

} // namespace velmora
