/*
 * Enqueues the create on the caller's transaction and, only when sendDirectly is set, claims it
 * there under the same type, id, operation and key. The entry has to be queued before the claim,
 * which is made for that entry.
 */
#include "core/sync/push/queued_direct_create.h"

#include "core/sync/push/direct_send.h"

namespace velmora {

QCoro::Task<std::optional<SyncQueueData>> queueDirectCreate(QueryExecutor tx, std::shared_ptr<SyncQueueDao> queue, DirectCreate create)
{
    auto enqueue = queue->enqueue(tx, create.entityType, create.id, QString(SyncOperation::create), toJsonText(create.payload),
                                  create.endpoint, QStringLiteral("POST"),
                                  {.idempotencyKey = create.key, .priority = create.priority});
    co_await enqueue;
    if (!create.sendDirectly)
        co_return std::nullopt;
    auto claim = DirectSend::claim(tx, create.entityType, create.id, QString(SyncOperation::create), create.key, create.now);
    co_return co_await claim;
}

} // namespace velmora
