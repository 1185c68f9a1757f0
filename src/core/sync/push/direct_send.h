#pragma once

// A record's change sent to the server at once by the feature that made it, rather than left for
// the next push: a create made online, an approval of a record the server holds. The change's
// queue entry is stored with the rows, in their transaction, and claimed there for this send
// (in progress, so a push leaves it alone). A process that stops while the request is on the wire
// therefore leaves an entry the push sends after the restart, once it counts the claim as orphaned
// (SyncQueueDao::resetOrphanedInProgress); the server answers the repeated key once.
//
//     // in the write's transaction, after enqueue():
//     auto claiming = DirectSend::claim(tx, type, id, operation, key, now);
//     *claimed = co_await claiming;
//     // after the commit, when there is a claim:
//     try { ...send...; write what the answer says; co_await DirectSend::accepted(queue, *claimed); }
//     catch (...) { co_await DirectSend::released(queue, *claimed); }

#include "core/db/query_executor.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace velmora {

class DirectSend {
public:
    DirectSend() = delete;

    // On the transaction that queued it: the record's pending entry of that operation under the
    // key, claimed for the direct send. None when there is no such entry (its create was folded
    // into one a push is sending right now): that push carries it, and nothing is sent directly.
    static QCoro::Task<std::optional<SyncQueueData>> claim(QueryExecutor tx, QString entityType, QString entityId, QString operation,
                                                           QString idempotencyKey, QDateTime now);

    // The server accepted the request: the entry completes and the record is marked synced, as an
    // accepted push would (a change folded in meanwhile puts it back at pending, to be sent next).
    // What the answer says beyond that (the server id) the caller writes before this.
    static QCoro::Task<SyncSendOutcome> accepted(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry);

    // The request failed, whatever the failure: the entry waits for the push, which the queue is
    // told of. An entry no longer in progress (a push took it over meanwhile) is left as it is.
    static QCoro::Task<void> released(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry);

    // The direct request was refused and the feature undid the change on the device: its entry goes.
    static QCoro::Task<void> withdrawn(QueryExecutor on, SyncQueueData entry);
};

} // namespace velmora
