#include "core/sync/push/direct_create.h"

#include "core/sync/push/direct_send.h"
#include "core/sync/queue/sync_queue_dao.h"

#include <stdexcept>

namespace velmora {

QCoro::Task<HttpResponse> postCreate(TenantClientReader client, QString path, Json body, QString key)
{
    std::shared_ptr<HttpClient> tenant = client ? client() : nullptr;
    if (!tenant)
        throw std::runtime_error("no tenant client");
    HttpRequest request = HttpRequest::post(std::move(path), std::move(body));
    request.withHeader("Idempotency-Key", key.toUtf8());
    auto send = tenant->send(request);
    co_return co_await send;
}

QCoro::Task<void> settleDirectSend(std::shared_ptr<SyncQueueDao> queue, SyncQueueData entry, bool accepted)
{
    if (accepted) {
        auto settle = DirectSend::accepted(std::move(queue), std::move(entry));
        co_await settle;
    } else {
        auto release = DirectSend::released(std::move(queue), std::move(entry));
        co_await release;
    }
}

} // namespace velmora
