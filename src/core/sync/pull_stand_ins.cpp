// The entity pulls not written yet: each pulls nothing and says so. Writing one means deleting its
// line here and defining the method in a file of its own.
#include "core/sync/document_pull_frame.h"

#include "core/platform/debug_log.h"

namespace velmora {

namespace {

QCoro::Task<void> notBuilt(QString pull)
{
    debugLog(QStringLiteral("DataSync"), pull + QStringLiteral(": not built yet, nothing pulled"));
    co_return;
}

} // namespace

QCoro::Task<void> DataSyncService::syncRoles() { return notBuilt(QStringLiteral("syncRoles")); }

QCoro::Task<void> DataSyncService::syncEmployees() { return notBuilt(QStringLiteral("syncEmployees")); }

QCoro::Task<void> DataSyncService::syncSubscriptionTypes() { return notBuilt(QStringLiteral("syncSubscriptionTypes")); }

QCoro::Task<void> DataSyncService::syncContacts() { return notBuilt(QStringLiteral("syncContacts")); }

QCoro::Task<void> DataSyncService::syncSalaries() { return notBuilt(QStringLiteral("syncSalaries")); }

QCoro::Task<void> DataSyncService::syncAttendance() { return notBuilt(QStringLiteral("syncAttendance")); }

QCoro::Task<void> DataSyncService::syncFixedAssets() { return notBuilt(QStringLiteral("syncFixedAssets")); }

QCoro::Task<void> DataSyncService::syncPartners() { return notBuilt(QStringLiteral("syncPartners")); }

QCoro::Task<void> DataSyncService::syncCustomerSubscriptions() { return notBuilt(QStringLiteral("syncCustomerSubscriptions")); }

QCoro::Task<void> DataSyncService::syncSubscriptionInvoices() { return notBuilt(QStringLiteral("syncSubscriptionInvoices")); }

} // namespace velmora
