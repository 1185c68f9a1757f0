/*
 * Takes one sync_queue row through a send made outside the push. claim runs in the transaction
 * that queued the change and moves the row from pending to in progress, unless an earlier entry
 * has to go first. The copy it yields is what the caller later hands to accepted, released or
 * withdrawn, which work by its id.
 */
#include "core/sync/push/direct_send.h"

#include "core/db/sync_queue_status.h"
#include "core/sync/push/push_local_writes.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

QCoro::Task<std::optional<SyncQueueData>> DirectSend::claim(QueryExecutor tx, QString entityType, QString entityId, QString operation,
                                                            QString idempotencyKey, QDateTime now)
{
    const auto &q = tableOf<SyncQueueTable>();
    auto query = tx.select(q);
    // Only a pending entry qualifies; if several match, the highest id, the one queued last, is
    // taken.
    query.where(q.entityType.equals(entityType) && q.entityId.equals(entityId) && q.operation.equals(operation)
                && q.idempotencyKey.equals(idempotencyKey) && q.status.equals(syncQueueStatusText(SyncQueueStatus::Pending)))
        .orderBy({q.id.desc()})
        .limit(1);
    auto read = query.getSingleOrNull();
    std::optional<SyncQueueData> entry = co_await read;
    if (!entry)
        co_return std::nullopt;
    // One record's entries reach the server in the order they were queued, as the push sends
    // them: sent at once past an earlier entry still waiting (its back-off, a failed try, another
    // push's claim), an approval would overtake the edit before it, or a reversal the approval it
    // reverses. The push then carries this one after the earlier.
    auto earlier = tx.customSelect(QStringLiteral("SELECT 1 FROM sync_queue WHERE entity_type = ? AND entity_id = ? AND id < ? "
                                                  "AND (status IN (?, ?) OR (status = ? AND retry_count < ?)) LIMIT 1"),
                                   {entityType, entityId, entry->id, syncQueueStatusText(SyncQueueStatus::Pending),
                                    syncQueueStatusText(SyncQueueStatus::InProgress), syncQueueStatusText(SyncQueueStatus::Failed),
                                    qint64(kSyncMaxRetries)},
                                   TableSet{tableOf<SyncQueueTable>()});
    // A failed entry blocks only while it has tries left; at kSyncMaxRetries it no longer holds
    // back later ones.
    auto readEarlier = earlier.get();
    if (!(co_await readEarlier).empty())
        co_return std::nullopt;
    // And a give-back after the earlier give-backs of its sale, as the push sends them.
    if (entityType == QLatin1String("refund") || entityType == QLatin1String("sales_return")) {
        // The same SQL expression for both sides of the join: e is this entry, q an earlier one.
        // If entry 9, a pending return, and entry 12, a refund, belong to one sale, 12 is not
        // claimed.
        const QString sale = SyncQueueDao::giveBackSaleSql(QStringLiteral("q"));
        const QString mine = SyncQueueDao::giveBackSaleSql(QStringLiteral("e"));
        // Entries of the same record are left out because the query before covered them, and an
        // entry without a known sale has nothing to wait for. The values are bound in the order of
        // the question marks: statuses and retry limit first, the id last.
        auto before = tx.customSelect(
            QStringLiteral("SELECT 1 FROM sync_queue e JOIN sync_queue q ON q.id < e.id "
                           "AND q.entity_type IN ('refund', 'sales_return') AND NOT (q.entity_type = e.entity_type AND q.entity_id = e.entity_id) "
                           "AND (q.status IN (?, ?) OR (q.status = ? AND q.retry_count < ?)) WHERE e.id = ? AND ")
                + mine + QStringLiteral(" IS NOT NULL AND ") + sale + QStringLiteral(" = ") + mine + QStringLiteral(" LIMIT 1"),
            {syncQueueStatusText(SyncQueueStatus::Pending), syncQueueStatusText(SyncQueueStatus::InProgress),
             syncQueueStatusText(SyncQueueStatus::Failed), qint64(kSyncMaxRetries), entry->id},
            TableSet{tableOf<SyncQueueTable>(), QStringLiteral("orders"), QStringLiteral("sales_returns")});
        auto readBefore = before.get();
        if (!(co_await readBefore).empty())
            co_return std::nullopt;
    }
    auto update = tx.update(q);
    // The status is tested again in the update itself, so the row is taken only if still pending;
    // zero rows written means no claim.
    update.where(q.id.equals(entry->id) && q.status.equals(syncQueueStatusText(SyncQueueStatus::Pending)));
    auto write = update.write(SyncQueueCompanion{.status = syncQueueStatusText(SyncQueueStatus::InProgress),
                                                 .claimedAt = std::optional<QDateTime>(now)});
    if (co_await write == 0)
        co_return std::nullopt;
    // The copy was read before the update and is brought level with the row.
    entry->status = syncQueueStatusText(SyncQueueStatus::InProgress);
    entry->claimedAt = now;
    co_return entry;
}

QCoro::Task<SyncSendOutcome> DirectSend::accepted(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry)
{
    // The payload goes along as it was when claimed, not as the row may read by now.
    auto complete = queue->completeSent(entry.id, entry.payload, &PushLocalWrites::_markEntitySyncedIn);
    co_return co_await complete;
}

QCoro::Task<void> DirectSend::released(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry)
{
    auto release = queue->resetInProgressByIds({entry.id});
    co_await release;
    // Told only after the release is done, so a push started by it can find the entry waiting. The
    // callback may be unset.
    if (queue->onEnqueued)
        queue->onEnqueued();
}

QCoro::Task<void> DirectSend::withdrawn(QueryExecutor on, SyncQueueData entry)
{
    // Deletes by id whatever the status, on the executor given, so it can share a transaction with
    // the undo.
    auto remove = on.customUpdate(QStringLiteral("DELETE FROM sync_queue WHERE id = ?"), {entry.id}, TableSet{QStringLiteral("sync_queue")});
    co_await remove;
}

} // namespace velmora
