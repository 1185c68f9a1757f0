#pragma once

// The two steps of a create sent at once after its transaction (DirectSend claimed its entry
// there): the POST under the create's idempotency key, through the tenant client of the moment,
// and the claimed entry settled by how the request went.
//
//     bool sent = false;
//     try {
//         auto posting = postCreate(_sources.client, kCollection, payload, key);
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

using TenantClientReader = std::function<std::shared_ptr<HttpClient>()>;

// The server's answer to the POST of `body` to `path` with the key in "Idempotency-Key", so a
// repeat of the request is booked once. Fails (std::runtime_error) when there is no tenant client
// (signed out, its scope gone), else as the request does.
QCoro::Task<HttpResponse> postCreate(TenantClientReader client, QString path, Json body, QString key);

// Accepted: the entry completes (DirectSend::accepted); otherwise it waits for the push
// (DirectSend::released).
QCoro::Task<void> settleDirectSend(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry, bool accepted);

} // namespace velmora
