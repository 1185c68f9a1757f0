/*
 * Puts a record's create, update or delete into the outbound queue, and takes back what a record
 * deleted here had queued. Creates and withdrawals end in the enqueueRecord overload with options,
 * which turns the payload into text and awaits the queue. Everything runs on the caller's
 * executor, so entries share its transaction.
 */
#include "core/db/queued_entity.h"

#include "core/sync/queue/sync_queue_dao.h"
#include "core/sync/queue/sync_queue_withdrawal.h"

namespace velmora {

QCoro::Task<void> enqueueRecord(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString entityType,
                                QString id, QString operation, QueuedRoute route, Json payload)
{
    // The header only forward-declares SyncEnqueueOptions, so the defaults are built here, where
    // the type is complete.
    return enqueueRecord(executor, std::move(queue), std::move(entityType), std::move(id), std::move(operation),
                         std::move(route), std::move(payload), SyncEnqueueOptions{});
}

QCoro::Task<void> enqueueRecord(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString entityType,
                                QString id, QString operation, QueuedRoute route, Json payload,
                                SyncEnqueueOptions options)
{
    // The queue must not be null; this coroutine's own pointer keeps it alive until the entry is
    // written.
    auto enqueue = queue->enqueue(executor, std::move(entityType), std::move(id), std::move(operation),
                                  toJsonText(payload), std::move(route.endpoint), std::move(route.method),
                                  std::move(options));
    co_await enqueue;
}

QCoro::Task<void> QueuedEntity::queueCreate(QueryExecutor executor, std::shared_ptr<SyncQueueDao> queue, QString id,
                                            Json payload, SyncEnqueueOptions options) const
{
    return enqueueRecord(executor, std::move(queue), type, std::move(id), QString(SyncOperation::create), create,
                         std::move(payload), std::move(options));
}

QCoro::Task<bool> withdrawUnsent(Transaction tx, std::shared_ptr<SyncQueueDao> queue, QueuedEntity entity, QString id)
{
    // Withdrawing comes first, so the delete queued below is not yet among the entries it looks
    // at.
    auto withdraw = withdrawUnsentEntries(tx, entity.type, id);
    const SyncWithdrawal taken = co_await withdraw;
    if (taken.inFlight == 0)
        co_return false;
    // The local id goes as text even when all digits, whereas deleteQueued sends a server id "42"
    // as the number 42.
    const Json payload = {{"id", id.toStdString()}};
    auto enqueue = entity.queueRemove(tx, std::move(queue), id, payload);
    co_await enqueue;
    co_return true;
}

} // namespace velmora
