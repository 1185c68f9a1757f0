#pragma once

// The second step of a create sent at once after its transaction (DirectSend claimed its entry
// there): after the POST under the create's idempotency key (sendKeyed), the claimed entry is
// settled by how the request went.
//
//     bool sent = false;
//     try {
//         auto posting = sendKeyed(_sources.client, HttpRequest::post(kCollection, payload), key);
//         const HttpResponse answer = co_await posting;
//         ...write what the answer says...
//         sent = true;
//     } catch (...) { ...log... }
//     auto settling = settleDirectSend(queue, *claimed, sent);
//     co_await settling;

#include "core/api/http_client.h"
#include "core/db/tables/sync_queue_table.h"
#include "core/platform/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

class SyncQueueDao;

// Accepted: the entry completes (DirectSend::accepted); otherwise it waits for the push
// (DirectSend::released).
QCoro::Task<void> settleDirectSend(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry, bool accepted);

} // namespace velmora
