#include "core/sync/sync_maintenance.h"

#include "core/platform/debug_log.h"

namespace velmora {

SyncTrace syncTrace;

QCoro::Task<void> SyncTrace::init(QString deviceId, std::optional<QString> tenantDomain)
{
    _deviceId = std::move(deviceId);
    _tenantDomain = std::move(tenantDomain);
    debugLog(QStringLiteral("SyncTrace"), QStringLiteral("not built yet: records nothing (device ") + _deviceId +
                                              QStringLiteral(", tenant ") + _tenantDomain.value_or(QStringLiteral("none")) +
                                              QStringLiteral(")"));
    co_return;
}

QCoro::Task<void> RepairMigration::runIfNeeded(ProviderScope *)
{
    debugLog(QStringLiteral("RepairMigration"),
             QStringLiteral("not built yet: no one-time repairs run and no start-up sync cycle follows"));
    co_return;
}

QCoro::Task<void> AutoReconciler::runIfNeeded(ProviderScope *)
{
    debugLog(QStringLiteral("AutoReconciler"), QStringLiteral("not built yet: the outbound queue is not cleaned up"));
    co_return;
}

} // namespace velmora
