#pragma once

#include "core/api/api_settings.h"
#include "core/api/http_client.h"
#include "core/auth/auth_state.h"
#include "core/platform/clock.h"
#include "core/platform/task_group.h"

#include <memory>

namespace velmora {

// The client of the signed-in tenant's REST interface. Built for one sign-in state: its base
// address and headers (the bearer token among them) are fixed when it is built.
//
// Before a failure reaches the caller it may be met here:
// - 429: one repeat after the "retry-after" wait (5 to 30 seconds, 5 when missing or not a whole
//   number); a failing repeat hands the caller the first 429. The request's cancel token ends the
//   wait too.
// - 401: one token refresh through "/refresh-token" per client at a time; with a new token the
//   request is repeated, and when no token comes (or the repeat fails) the user is signed out and
//   the caller gets the first 401. A refresh that ends after its sign-in has (a sign-out, another
//   sign-in) stores nothing and signs nobody out; the caller gets the first 401.
class TenantHttpClient : public HttpClient {
public:
    static std::shared_ptr<TenantHttpClient> create(const ApiSettings &settings, const AuthState &state,
                                                    std::shared_ptr<AuthNotifier> auth);
    TenantHttpClient(ConstructionKey key, HttpClientOptions options, ApiSettings settings, AuthState state,
                     std::weak_ptr<AuthNotifier> auth);

    // The standard headers for a sign-in state, in the order they are sent.
    static HttpHeaders standardHeaders(const AuthState &state);
    // The wait in seconds that a "retry-after" value asks for, bounded to 5..30.
    static int retryAfterSeconds(const QByteArray &value);

    bool refreshUnderWay() const { return _refreshing; }

    // The clock of the rate-limit wait (the real one unless set).
    void setClock(std::shared_ptr<Clock> clock) { _clock = std::move(clock); }
    // The group that owns the sign-out after a failed refresh (one of the client's own unless
    // set). It must outlive the client: the sign-out rebuilds the client that started it.
    void setBackgroundTasks(std::shared_ptr<TaskGroup> tasks) { _tasks = std::move(tasks); }

protected:
    QCoro::Task<HttpResponse> onFailure(HttpRequest request, HttpException failure) override;

private:
    QCoro::Task<HttpResponse> _retryAfterRateLimit(HttpRequest request, HttpException failure);
    QCoro::Task<HttpResponse> _refreshAndRepeat(HttpRequest request, HttpException failure);

    ApiSettings _settings;
    AuthState _state;
    std::weak_ptr<AuthNotifier> _auth;
    bool _refreshing = false;
    std::shared_ptr<Clock> _clock = std::make_shared<SystemClock>();
    std::shared_ptr<TaskGroup> _tasks = std::make_shared<TaskGroup>(QStringLiteral("tenant client"));
};

} // namespace velmora
