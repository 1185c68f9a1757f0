/*
 * Answers each pull call by writing a debug line and finishing normally. It reads no cursor, sends
 * no request and changes no row, and the cancel tokens are ignored.
 */
#include "core/sync/pull_service.h"

#include "core/platform/debug_log.h"

namespace velmora {

QCoro::Task<bool> PendingPullService::syncAll(std::optional<QString>, std::shared_ptr<SyncStateNotifier>, QString,
                                              std::shared_ptr<CancelToken>)
{
    debugLog(QStringLiteral("DataSyncService"), QStringLiteral("not built yet: the full pull brought nothing down"));
    // True is how PullService reports a completed pull; false would tell the caller that it
    // stopped early.
    co_return true;
}

QCoro::Task<void> PendingPullService::syncEntityByName(QString entity, std::shared_ptr<CancelToken>)
{
    debugLog(QStringLiteral("DataSyncService"), QStringLiteral("not built yet: ") + entity + QStringLiteral(" not pulled"));
    // With nothing to await, this co_return is what makes the function a coroutine that yields a
    // Task.
    co_return;
}

QCoro::Task<void> PendingPullService::syncDeletions(std::shared_ptr<CancelToken>)
{
    debugLog(QStringLiteral("DataSyncService"), QStringLiteral("not built yet: no deletions pulled"));
    co_return;
}

QCoro::Task<void> PendingPullService::deleteLocalByServerId(QString entityType, QString serverId, std::shared_ptr<CancelToken>)
{
    debugLog(QStringLiteral("DataSyncService"),
             QStringLiteral("not built yet: ") + entityType + QLatin1Char('/') + serverId + QStringLiteral(" not deleted"));
    co_return;
}

} // namespace velmora
