#pragma once

#include "core/api/api_settings.h"
#include "core/api/http_client.h"
#include "core/api/tenant_client.h"
#include "core/auth/auth_state.h"
#include "core/platform/clock.h"
#include "core/platform/provider_scope.h"
#include "core/platform/task_group.h"

#include <memory>

namespace velmora {

// The client of the signed-in tenant: built anew at every change of the sign-in state (a request
// already under way finishes on the client that started it). Paths are relative to
// "https://" + tenant domain + "/api/v1".
inline const Provider<std::shared_ptr<HttpClient>> tenantClientProvider{
    "tenantClientProvider", [](Ref &ref) -> std::shared_ptr<HttpClient> {
        const AuthState state = ref.watch(authStateProvider);
        auto client = TenantHttpClient::create(ref.read(apiSettingsProvider), state, ref.readNotifier(authStateProvider));
        client->setClock(ref.read(clockProvider));
        client->setBackgroundTasks(ref.read(backgroundTasksProvider));
        return client;
    }};

// The client of the central registration interface: no token, no failure handling, built once.
std::shared_ptr<HttpClient> makeCentralClient(const ApiSettings &settings);

inline const Provider<std::shared_ptr<HttpClient>> centralClientProvider{
    "centralClientProvider",
    [](Ref &ref) -> std::shared_ptr<HttpClient> { return makeCentralClient(ref.read(apiSettingsProvider)); }};

} // namespace velmora
