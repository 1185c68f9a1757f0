/*
 * Reads the tenant client at the moment of sending, puts the key in the Idempotency-Key header and
 * returns the client's answer; without a client it throws before anything is sent.
 */
#include "core/sync/push/keyed_send.h"

#include "core/api/http_client.h"

#include <stdexcept>

namespace velmora {

QCoro::Task<HttpResponse> sendKeyed(TenantClientReader client, HttpRequest request, QString key)
{
    const std::shared_ptr<HttpClient> tenant = client ? client() : nullptr;
    if (!tenant)
        throw std::runtime_error("no tenant client");
    request.withHeader("Idempotency-Key", key.toUtf8());
    auto send = tenant->send(std::move(request));
    co_return co_await send;
}

} // namespace velmora
