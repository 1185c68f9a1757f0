/*
 * Both start-up tasks write one debug line and finish at once, awaiting nothing; the scope they
 * are given goes unused, so a null one makes no difference.
 */
#include "core/sync/sync_maintenance.h"

#include "core/platform/debug_log.h"

namespace velmora {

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
