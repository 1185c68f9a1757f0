#pragma once

// A request the server answers once per idempotency key, sent at once by the store that made the
// change (a direct create, approval or reversal) through the scope's current tenant client. It
// throws what the client throws, and "no tenant client" once the sign-in that gave one has gone;
// the caller leaves the change's queue entry to the push then.

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace velmora {

class HttpClient;
struct HttpRequest;
struct HttpResponse;

using TenantClientReader = std::function<std::shared_ptr<HttpClient>()>;

QCoro::Task<HttpResponse> sendKeyed(TenantClientReader client, HttpRequest request, QString key);

} // namespace velmora
