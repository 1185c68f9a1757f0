// The live-update channel and the data integrity sweep.

#include "core/platform/debug_log.h"
#include "core/sync/sync_engine.h"

namespace velmora {

QCoro::Task<void> SyncEngine::_tryWebSocketConnection()
{
    debugLog(QStringLiteral("SyncEngine"), QStringLiteral("live channel not built yet: change polling carries on"));
    co_return;
}

QCoro::Task<void> SyncEngine::_dataIntegritySweep()
{
    debugLog(QStringLiteral("SyncEngine"), QStringLiteral("integrity sweep not built yet: polling starts without it"));
    co_return;
}

} // namespace velmora
