#include "core/sync/push/direct_send.h"

#include "core/db/sync_queue_status.h"
#include "core/sync/push/push_local_writes.h"

namespace velmora {

QCoro::Task<std::optional<SyncQueueData>> DirectSend::claim(QueryExecutor tx, QString entityType, QString entityId, QString operation,
                                                            QString idempotencyKey, QDateTime now)
{
    const auto &q = tableOf<SyncQueueTable>();
    auto query = tx.select(q);
    query.where(q.entityType.equals(entityType) && q.entityId.equals(entityId) && q.operation.equals(operation)
                && q.idempotencyKey.equals(idempotencyKey) && q.status.equals(syncQueueStatusText(SyncQueueStatus::Pending)))
        .orderBy({q.id.desc()})
        .limit(1);
    auto read = query.getSingleOrNull();
    std::optional<SyncQueueData> entry = co_await read;
    if (!entry)
        co_return std::nullopt;
    auto update = tx.update(q);
    update.where(q.id.equals(entry->id) && q.status.equals(syncQueueStatusText(SyncQueueStatus::Pending)));
    auto write = update.write(SyncQueueCompanion{.status = syncQueueStatusText(SyncQueueStatus::InProgress),
                                                 .claimedAt = std::optional<QDateTime>(now)});
    if (co_await write == 0)
        co_return std::nullopt;
    entry->status = syncQueueStatusText(SyncQueueStatus::InProgress);
    entry->claimedAt = now;
    co_return entry;
}

QCoro::Task<SyncSendOutcome> DirectSend::accepted(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry)
{
    auto complete = queue->completeSent(entry.id, entry.payload, &PushLocalWrites::_markEntitySyncedIn);
    co_return co_await complete;
}

QCoro::Task<void> DirectSend::released(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry)
{
    auto release = queue->resetInProgressByIds({entry.id});
    co_await release;
    if (queue->onEnqueued)
        queue->onEnqueued();
}

QCoro::Task<void> DirectSend::withdrawn(QueryExecutor on, SyncQueueData entry)
{
    auto remove = on.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {entry.id}, TableSet{QStringLiteral("sync_queue")});
    co_await remove;
}

} // namespace velmora
