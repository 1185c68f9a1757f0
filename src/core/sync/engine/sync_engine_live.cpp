// The start of the live-update channel at the end of a cycle, and the data integrity sweep that
// every start of polling runs first.

#include "core/platform/debug_log.h"
#include "core/sync/repairs/data_integrity_sweep.h"
#include "core/sync/engine/sync_engine.h"
#include "core/sync/live/web_socket_service.h"

namespace velmora {

QCoro::Task<void> SyncEngine::_tryWebSocketConnection()
{
    if (!_services.liveChannel)
        co_return;
    std::shared_ptr<WebSocketService> channel = _services.liveChannel();
    if (!channel)
        co_return;
    const AuthState auth = _services.auth ? _services.auth() : AuthState::signedOut();
    if (!auth.isSignedIn())
        co_return;
    const QString domain = *auth.tenantDomain;
    auto check = channel->checkFeatureFlag(domain);
    if (!co_await check) {
        debugLog(QStringLiteral("SyncEngine"), QStringLiteral("WebSocket not enabled for this tenant"));
        co_return;
    }
    // The slug is the tenant domain's first label.
    const QString slug = domain.section(QLatin1Char('.'), 0, 0);
    auto connect = channel->connect(domain, slug);
    co_await connect;
    debugLog(QStringLiteral("SyncEngine"), QStringLiteral("WebSocket connection initiated"));
}

QCoro::Task<void> SyncEngine::_dataIntegritySweep()
{
    std::shared_ptr<AppDatabase> db = _services.database ? _services.database() : nullptr;
    if (!db)
        co_return;
    auto sweep = DataIntegritySweep::run(db);
    co_await sweep;
}

} // namespace velmora
