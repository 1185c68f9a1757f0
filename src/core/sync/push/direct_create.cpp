/*
 * Settles a claimed queue entry by passing it to one of two DirectSend steps, chosen by whether
 * the request was accepted.
 */
#include "core/sync/push/direct_create.h"

#include "core/sync/push/direct_send.h"
#include "core/sync/queue/sync_queue_dao.h"

namespace velmora {

QCoro::Task<void> settleDirectSend(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry, bool accepted)
{
    if (accepted) {
        // The SyncSendOutcome this yields is dropped.
        auto settle = DirectSend::accepted(std::move(queue), std::move(entry));
        co_await settle;
    } else {
        auto release = DirectSend::released(std::move(queue), std::move(entry));
        co_await release;
    }
}

} // namespace velmora
